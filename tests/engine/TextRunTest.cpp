// Runs of text measured and drawn with DejaVu Sans through an engine: widths against
// FreeType's own advances, spacing, maximum advance, alternate fonts, baselines, paths
// with their turns and justification, and the codes a run ends with.
#include "graphics/text/TextRun.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "../graphics/text/FontTestSupport.h"
#include "FreeTypeAdvance.h"
#include "FreeTypeEngine.h"
#include "ResultCode.h"
#include "base/Result.h"
#include "engine/Engine.h"
#include "geometry/FlatPath.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/GraphicsContext.h"
#include "graphics/MonoBitmapGraphicsContext.h"
#include "graphics/text/Font.h"
#include "graphics/text/FreeTypeTypeface.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::FreeTypeAdvance;
using OrvalisTest::FreeTypeEngine;

namespace {

FontSpec Sized(double size, uint32_t style = 0) {
    FontSpec spec;
    spec.size.Set(size);
    spec.familyName = String("DejaVu Sans");
    spec.styleFlags = style;
    return spec;
}

double SansAdvance(const std::u16string& text, double size) {
    return FreeTypeAdvance(OrvalisTest::kDejaVuSans, text, size);
}

// A straight or bent baseline through whole-pixel points.
TFlatPath Polyline(std::initializer_list<Point> points) {
    Outline outline;
    Contour& contour = outline.AppendContour();
    for (const Point& p : points) contour.AppendPoint(OutlinePoint(Point(p.x * 64, p.y * 64)));
    return TFlatPath(outline, 6, 0.1, nullptr);
}

// Records the glyph images drawn: where, and with which paint colour; the n-th drawing
// (counting from 1) can be made to fail.
class TRecordingContext : public GraphicsContext {
public:
    struct Drawn {
        Point topLeft;
        TColor color;
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> coverage;  // of 8-bit images, row after row
    };

    TRecordingContext() : GraphicsContext(nullptr, Rect(0, 0, 32767, 32767), nullptr) {}
    int32_t DrawBitmap(const OrvalisCore::Bitmap& image, const Point& topLeft) override {
        Drawn d{topLeft, Color(), image.Width(), image.Height(), {}};
        if (image.Type() == OrvalisCore::Bitmap::kAlpha8 && keepImages)
            for (uint32_t y = 0; y < image.Height(); ++y)
                d.coverage.insert(d.coverage.end(), image.Row(y), image.Row(y) + image.Width());
        drawn.push_back(std::move(d));
        return int32_t(drawn.size()) == failAt ? 7 : 0;
    }
    int32_t FillPath(const MPath&) override { return 0; }
    int32_t DrawTexture(const Texture&, const Point2<double>&, const TAffineTransform&) override { return 7; }
    int32_t Clear() override { return 0; }

    std::vector<Drawn> drawn;
    int32_t failAt = 0;
    bool keepImages = false;
};

// An 8-bit canvas that glyph coverages are added into, saturating.
struct TCanvas {
    int32_t width, height;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(width) * size_t(height));

    void Add(int32_t left, int32_t top, uint32_t w, uint32_t h, const uint8_t* rows, int32_t pitch) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const int32_t px = left + int32_t(x), py = top + int32_t(y);
                ASSERT_TRUE(px >= 0 && px < width && py >= 0 && py < height) << px << "," << py;
                uint8_t& p = pixels[size_t(py) * size_t(width) + size_t(px)];
                p = uint8_t(std::min(255, p + rows[ptrdiff_t(y) * pitch + x]));
            }
    }
};

// FreeType's own rendering of the text on a straight baseline from (x, y), turned by an
// angle: each glyph's outline scaled to the size and turned, moved to its pen position
// (FreeType's advances summed, in 64ths of a pixel rounded down) and rendered alone, then
// added into the canvas.
TCanvas FreeTypeRun(const std::u16string& text, double size, double x, double y, int32_t width, int32_t height,
                    double cosine = 1, double sine = 0, double letterSpacing = 0, double wordSpacing = 0) {
    TCanvas canvas{width, height};
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    if (FT_New_Face(library, OrvalisTest::kDejaVuSans.c_str(), 0, &face) == 0) {
        FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72);
        // Outlines in font units scaled to 64ths of a pixel and turned by the angle,
        // clockwise on the screen (anticlockwise with y upwards).
        const double k = size * 64 / face->units_per_EM * 65536;
        const FT_Matrix turn{FT_Fixed(std::lround(k * cosine)), FT_Fixed(std::lround(k * sine)),
                             FT_Fixed(std::lround(-k * sine)), FT_Fixed(std::lround(k * cosine))};
        double along = 0;
        for (char16_t unit : text) {
            const FT_UInt index = FT_Get_Char_Index(face, unit);
            FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP);
            FT_Outline_Transform(&face->glyph->outline, &turn);
            const double penX = x + along * cosine, penY = y + along * sine;
            std::vector<uint8_t> one(size_t(width) * size_t(height));
            FT_Bitmap target{};
            target.rows = unsigned(height);
            target.width = unsigned(width);
            target.pitch = width;
            target.buffer = one.data();
            target.num_grays = 256;
            target.pixel_mode = FT_PIXEL_MODE_GRAY;
            // The bitmap's origin is its bottom-left corner, y upwards.
            FT_Outline_Translate(&face->glyph->outline, FT_Pos(std::floor(penX * 64)),
                                 FT_Pos(height * 64 - std::floor(penY * 64)));
            FT_Outline_Get_Bitmap(library, &face->glyph->outline, &target);
            canvas.Add(0, 0, uint32_t(width), uint32_t(height), one.data(), width);
            FT_Fixed advance = 0;
            FT_Get_Advance(face, index, FT_LOAD_NO_HINTING, &advance);
            along += double(advance) / 65536 + letterSpacing + (unit == u' ' ? wordSpacing : 0);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return canvas;
}

class TextRunTest : public ::testing::Test {
protected:
    std::shared_ptr<CEngine> engine = FreeTypeEngine({OrvalisTest::kDejaVuSans, OrvalisTest::kDejaVuSansBold});

    TextMetrics Run(const Font& font, const std::u16string& text, const TextDrawParam& param, int32_t expectedCode = 0,
                    GraphicsContext* context = nullptr, PointFP start = {0, 0}) {
        TextMetrics m;
        EXPECT_EQ(font.DrawText(context, Text(text.c_str()), start, param, m), expectedCode) << "text " << text.size();
        return m;
    }
};

}  // namespace

TEST_F(TextRunTest, EmptyTextsAndMissingEngines) {
    TextMetrics m;
    m.count = 9;
    // No engine: Result 32 whatever the text.
    EXPECT_EQ(CodeOf([&] { Font().DrawText(nullptr, Text(u""), {0, 0}, TextDrawParam(), m); }), ErrorCode::NullFont);
    EXPECT_EQ(m.count, 0);
    // An engine without fonts: an empty text is drawn as nothing, any other is 32.
    Font bare(std::make_shared<CEngine>(), FontSpec());
    EXPECT_EQ(bare.DrawText(nullptr, Text(u""), {0, 0}, TextDrawParam(), m), 0);
    EXPECT_EQ(CodeOf([&] { bare.DrawText(nullptr, Text(u"A"), {0, 0}, TextDrawParam(), m); }), ErrorCode::NullFont);
}

TEST_F(TextRunTest, WidthsAreFreeTypesAdvances) {
    struct Case {
        std::u16string text;
        double size;
    } cases[] = {{u"Hamburg", 10}, {u"Stra\u00DFe 12", 13.5}, {u"\u03A9mega \u0416uk", 20}, {u"WAVE jj", 37}};
    for (const Case& c : cases) {
        Font font(engine, Sized(c.size));
        const double reference = SansAdvance(c.text, c.size);
        TextMetrics m = Run(font, c.text, TextDrawParam(), 0, nullptr, {100, 50});
        EXPECT_NEAR(m.advance, reference, 1e-3) << c.size;
        EXPECT_DOUBLE_EQ(m.endX, m.advance);
        EXPECT_EQ(m.endY, 0);
        EXPECT_EQ(m.count, int64_t(c.text.size()));
        // Measured at (100, 50): the images lie around the baseline there.
        EXPECT_GE(m.bounds.minX, 99);
        EXPECT_LE(m.bounds.maxX, 100 + std::ceil(reference) + 2);
        EXPECT_LT(m.bounds.minY, 50);
        EXPECT_GT(m.bounds.maxY, 50 - c.size);
    }
    // A rotated font runs along its rotation.
    FontSpec spec = Sized(20);
    spec.size.transform.Rotate(std::numbers::pi / 6);
    TextMetrics m = Run(Font(engine, spec), u"Hamburg", TextDrawParam());
    const double reference = SansAdvance(u"Hamburg", 20);
    EXPECT_NEAR(m.endX, reference * std::cos(std::numbers::pi / 6), 1e-3);
    EXPECT_NEAR(m.endY, reference * std::sin(std::numbers::pi / 6), 1e-3);
}

TEST_F(TextRunTest, SpacingWidensAllButTheLastUnit) {
    struct Case {
        std::u16string text;
        double letter, word, added;
    } cases[] = {{u"ab", 2, 0, 2}, {u"a b", 2, 3, 2 + 5}, {u"ab ", 1, 5, 2}, {u"a", 4, 4, 0}};
    Font font(engine, Sized(16));
    for (const Case& c : cases) {
        TextDrawParam param;
        param.letterSpacing = c.letter;
        param.wordSpacing = c.word;
        EXPECT_NEAR(Run(font, c.text, param).advance, SansAdvance(c.text, 16) + c.added, 1e-3) << c.letter;
    }
    // In "ab" only the 'b' moves: by the spacing.
    TRecordingContext plain, spaced;
    TextDrawParam param;
    Run(font, u"ab", param, 0, &plain);
    param.letterSpacing = 2;
    Run(font, u"ab", param, 0, &spaced);
    ASSERT_EQ(spaced.drawn.size(), 2u);
    EXPECT_EQ(spaced.drawn[0].topLeft, plain.drawn[0].topLeft);
    EXPECT_EQ(spaced.drawn[1].topLeft.x, plain.drawn[1].topLeft.x + 2);
}

TEST_F(TextRunTest, MaximumAdvanceStopsBeforeAGlyph) {
    Font font(engine, Sized(20));
    TRecordingContext context;
    TextDrawParam param;
    param.maximumAdvance = 0;
    TextMetrics m = Run(font, u"Hamburg", param, 0, &context);
    EXPECT_EQ(m.count, 0);
    EXPECT_TRUE(m.bounds.IsEmpty());
    EXPECT_TRUE(context.drawn.empty());
    // Room for "Ha" and not for the 'm'.
    param.maximumAdvance = int32_t(std::ceil(SansAdvance(u"Ha", 20)));
    ASSERT_LT(param.maximumAdvance, SansAdvance(u"Ham", 20));
    m = Run(font, u"Hamburg", param, 0, &context);
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(context.drawn.size(), 2u);
    EXPECT_NEAR(m.endX, SansAdvance(u"Ha", 20), 1e-3);
}

TEST_F(TextRunTest, AlternateFontsSwitchTypefaceAndColour) {
    const double size = 18;
    Font font(engine, Sized(size));
    FontSpec boldSpec = Sized(size, FontStyle::Bold);
    boldSpec.textColor = 0xFF0000FF;  // red
    FontSpec plainSpec = Sized(size);
    plainSpec.textColor = 0x8000FF00;  // half-transparent green
    const Font alternates[] = {Font(engine, boldSpec), Font(engine, plainSpec)};
    ASSERT_NE(alternates[0].Typeface(), font.Typeface());
    const double sansA = SansAdvance(u"A", size);
    const double boldA = FreeTypeAdvance(OrvalisTest::kDejaVuSansBold, u"A", size);
    ASSERT_GT(boldA, sansA + 1);

    struct Case {
        std::u16string text;
        uint64_t alternateCount;
        int64_t count;
        double advance;
        std::vector<TColor> colors;  // of the drawn glyphs
    } cases[] = {
        // Past the count: back to the main typeface and the caller's paint.
        {u"\uF001A", 1, 2, sansA, {0xFF000000}},
        {u"\uF000A\uF0FFA", 1, 4, boldA + sansA, {0xFF0000FF, 0xFF000000}},
        {u"\uF001A\uF005A", 2, 4, 2 * sansA, {0x8000FF00, 0xFF000000}},
        {u"\uF000AA", 2, 3, 2 * boldA, {0xFF0000FF, 0xFF0000FF}},
    };
    for (const Case& c : cases) {
        TextDrawParam param;
        param.alternateFonts = alternates;
        param.alternateFontCount = c.alternateCount;
        TRecordingContext context;
        const TextMetrics m = Run(font, c.text, param, 0, &context);
        EXPECT_EQ(m.count, c.count);
        EXPECT_NEAR(m.advance, c.advance, 1e-3);
        ASSERT_EQ(context.drawn.size(), c.colors.size());
        for (size_t i = 0; i < c.colors.size(); ++i) EXPECT_EQ(context.drawn[i].color, c.colors[i]) << i;
        EXPECT_EQ(context.Color(), TColor(0xFF000000));  // the paint comes back
    }
    // The ring records the main font's glyphs with colour 0, the others with theirs.
    TextDrawParam param;
    param.alternateFonts = alternates;
    param.alternateFontCount = 1;
    TRecordingContext context;
    const int32_t index = engine->GlyphRing().Index();
    Run(font, u"A\uF000A", param, 0, &context);
    EXPECT_EQ(engine->GlyphRing().Entry(index).color, TColor(0));
    EXPECT_EQ(engine->GlyphRing().Entry((index + 1) % TGlyphRing::kSize).color, TColor(0xFF0000FF));
    EXPECT_EQ(engine->GlyphRing().Entry(index).position, context.drawn[0].topLeft);
    // Without alternate fonts the switches are skipped and not counted.
    EXPECT_EQ(Run(font, u"\uF000A\uF0FF", TextDrawParam()).count, 1);
}

TEST_F(TextRunTest, EndingCodes) {
    Font font(engine, Sized(20));
    const double a = SansAdvance(u"A", 20);
    struct Case {
        std::u16string text;
        int32_t code;
        int64_t count;
        double endX;
    } cases[] = {
        {u"A\uE000B", TextRunCode::NoGlyph, 1, a},  // private use: no typeface has it
        {u"A\u0007\u200B\u200FB", 0, 2, a + SansAdvance(u"B", 20)},  // controls and zero widths skipped
        // Units are looked up one by one: a surrogate (Cs) has no glyph.
        {std::u16string{0xD83D, 0xDE00, 'A'}, TextRunCode::NoGlyph, 0, 0},
        {std::u16string{'A', 0xDFFF}, TextRunCode::NoGlyph, 1, a},
    };
    for (const Case& c : cases) {
        const TextMetrics m = Run(font, c.text, TextDrawParam(), c.code);
        EXPECT_EQ(m.count, c.count);
        EXPECT_NEAR(m.endX, c.endX, 1e-3);
    }
    // A glyph that cannot be drawn ends the run with its code, the end after the glyphs
    // before it.
    TRecordingContext context;
    context.failAt = 2;
    const TextMetrics m = Run(font, u"ABC", TextDrawParam(), 7, &context);
    EXPECT_EQ(m.count, 1);
    EXPECT_NEAR(m.endX, a, 1e-3);
}

TEST_F(TextRunTest, BaselineKinds) {
    // Pixel size 20, cap-height ratio 0.7: "hanging" moves the pen down 14 pixels.
    TTypefaceMetrics metrics;
    metrics.pixelSize = 20;
    metrics.capY = -14;
    metrics.descentY = 5;
    metrics.xHeightY = -10;
    const double expected[] = {0, -5, 14, 7, 4.5, 5, 14, -5, 7, 0};
    for (int32_t kind = 0; kind <= 9; ++kind) EXPECT_EQ(BaselineOffset(metrics, kind), expected[kind]) << kind;
    EXPECT_EQ(BaselineOffset(metrics, -1), 0);

    Font font(engine, Sized(20));
    const double capY = font.Metrics().capY;
    TextDrawParam param;
    const TextMetrics alphabetic = Run(font, u"H", param);
    param.baselineKind = BaselineKind::Hanging;
    param.baselineOffset = 3;
    const TextMetrics hanging = Run(font, u"H", param);
    EXPECT_EQ(hanging.endY, -capY + 3);
    EXPECT_EQ(hanging.bounds.minY, alphabetic.bounds.minY - capY + 3);
    EXPECT_EQ(hanging.advance, alphabetic.advance);
    // Under a rotation the offset turns with the baseline, still in pixels.
    FontSpec turned = Sized(20);
    turned.size.transform.Rotate(std::numbers::pi / 2);
    const TextMetrics down = Run(Font(engine, turned), u"H", param);
    EXPECT_NEAR(down.endX, capY - 3, 1e-9);
    EXPECT_NEAR(down.endY, alphabetic.advance, 1e-9);
}

TEST_F(TextRunTest, AlongPaths) {
    Font font(engine, Sized(20));
    const double hamburg = SansAdvance(u"Hamburg", 20);
    TFlatPath straight = Polyline({{0, 0}, {200, 0}});
    TextDrawParam param;
    param.baselinePath = &straight;
    TextMetrics m = Run(font, u"Hamburg", param, 0, nullptr, {5, 7});
    EXPECT_NEAR(m.advance, hamburg, 1e-3);
    EXPECT_NEAR(m.endX, hamburg, 1e-3);
    EXPECT_NEAR(m.endY, 0, 1e-9);
    EXPECT_GE(m.bounds.minX, 4);
    EXPECT_LT(m.bounds.minY, 7);
    // From the end of the path: upside down, ending short of its start.
    param.startDistance = 10;
    param.flags = TextDrawParam::FromPathEnd;
    m = Run(font, u"Hamburg", param);
    EXPECT_NEAR(m.endX, 190 - hamburg, 1e-3);
    EXPECT_GT(m.bounds.maxY, 10);  // capitals hang below the path
    param.flags = 0;

    // A right angle: the 'm' is centred past the corner at 30.
    TFlatPath corner = Polyline({{0, 0}, {30, 0}, {30, 200}});
    param.baselinePath = &corner;
    param.startDistance = 0;
    param.maximumTurn = 0.5;
    m = Run(font, u"Hamburg", param, TextRunCode::SharpTurn);
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.endX, 0);  // no end position
    EXPECT_NEAR(m.advance, SansAdvance(u"Ha", 20), 1e-3);
    // Allowed to turn, the glyph after an outward turn keeps clear of the one before by
    // the lower of their heights above the baseline.
    TFlatPath up = Polyline({{0, 0}, {30, 0}, {30, -200}});
    param.baselinePath = &up;
    param.maximumTurn = 1;
    m = Run(font, u"Ham", param);
    const double above = 20 * std::min(font.GetGlyph('a', font.Typeface())->Ascent(),
                                       font.GetGlyph('m', font.Typeface())->Ascent());
    EXPECT_NEAR(m.advance, SansAdvance(u"Ham", 20) + above, 1e-3);
    EXPECT_NEAR(m.endX, 30, 1e-3);
    EXPECT_NEAR(m.endY, -(m.advance - 30), 1e-3);
    // Turning back is refused whatever the maximum turn.
    TFlatPath back = Polyline({{0, 0}, {30, 0}, {0, 1}});
    param.baselinePath = &back;
    EXPECT_EQ(Run(font, u"Ham", param, TextRunCode::SharpTurn).count, 2);
    // A path that ends before the centre of the next glyph.
    TFlatPath shortPath = Polyline({{0, 0}, {20, 0}});
    param.baselinePath = &shortPath;
    m = Run(font, u"Hamburg", param, TextRunCode::PathEnded);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(m.endX, 0);
}

TEST_F(TextRunTest, JustificationAlongAPath) {
    // Natural advance 50 at pixel size 10 on a path of 100 with maximum stretch 1.5:
    // min(75, 100 - 2 x 10) - 50 = 25 pixels spread.
    Font font(engine, Sized(10));
    ASSERT_EQ(font.PixelSize(), 10);
    const std::u16string text = u"ab cd";
    TFlatPath path = Polyline({{0, 0}, {100, 0}});
    TextDrawParam param;
    param.baselinePath = &path;
    param.letterSpacing = (50 - SansAdvance(text, 10)) / 4;
    ASSERT_NEAR(Run(font, text, param).advance, 50, 1e-9);
    struct Case {
        double stretch, startDistance, advance, endX;
    } cases[] = {
        {1.5, 0, 75, 75},
        {1.5, 3, 75, 12.5 + 75},  // a positive start centres the run on the path
        {4, 0, 80, 80},           // the path's length less two pixel sizes limits it
        {0.5, 0, 50, 50},         // nothing to spare
    };
    for (const Case& c : cases) {
        param.maximumStretch = c.stretch;
        param.startDistance = c.startDistance;
        param.flags = TextDrawParam::Justify;
        const TextMetrics m = Run(font, text, param);
        EXPECT_NEAR(m.advance, c.advance, 1e-9) << c.stretch;
        EXPECT_NEAR(m.endX, c.endX, 1e-9) << c.stretch;
    }
}

TEST_F(TextRunTest, ThreeThousandGlyphsAllDrawn) {
    // The ring keeps 1025 entries: a drainer draws them before undrawn ones are overwritten.
    struct Drainer : MGlyphRingDrainer {
        TGlyphRing* ring = nullptr;
        int64_t drawn = 0;
        void DrawQueuedGlyphs() override {
            drawn += ring->Undrawn();
            ring->MarkDrawn();
        }
    } drainer;
    drainer.ring = &engine->GlyphRing();
    engine->GlyphRing().SetDrainer(&drainer);
    Font font(engine, Sized(6));
    TRecordingContext context;
    const int64_t hits = engine->GlyphCacheHits(), misses = engine->GlyphCacheMisses();
    const TextMetrics m = Run(font, std::u16string(3000, u'x'), TextDrawParam(), 0, &context);
    EXPECT_EQ(engine->GlyphCacheMisses() - misses, 1);  // one glyph made, then found in the cache
    EXPECT_EQ(engine->GlyphCacheHits() - hits, 2999);
    engine->GlyphRing().SetDrainer(nullptr);
    EXPECT_EQ(m.count, 3000);
    EXPECT_EQ(context.drawn.size(), 3000u);
    EXPECT_EQ(drainer.drawn + engine->GlyphRing().Undrawn(), 3000);
    EXPECT_NEAR(m.advance, 3000 * SansAdvance(u"x", 6), 1e-2);
}

TEST_F(TextRunTest, GlyphImagesMatchFreeTypesRendering) {
    // The images drawn, added up, against FreeType rendering the same glyphs at the same
    // pen positions: within 1 per pixel.
    struct Case {
        std::u16string text;
        double size, x, y;
    } cases[] = {{u"Hamburg Stra\u00DFe", 16, 3.3, 20}, {u"WAVE ffi 0.5", 11, 0.7, 14.9}, {u"Qg", 40, 1, 40}};
    for (const Case& c : cases) {
        Font font(engine, Sized(c.size));
        TRecordingContext context;
        context.keepImages = true;
        const TextMetrics m = Run(font, c.text, TextDrawParam(), 0, &context, {c.x, c.y});
        const int32_t width = m.bounds.maxX + 2, height = m.bounds.maxY + 2;
        TCanvas drawn{width, height};
        for (const auto& d : context.drawn)
            drawn.Add(d.topLeft.x, d.topLeft.y, d.width, d.height, d.coverage.data(), int32_t(d.width));
        const TCanvas reference = FreeTypeRun(c.text, c.size, c.x, c.y, width, height);
        int32_t worst = 0, inked = 0;
        for (size_t i = 0; i < drawn.pixels.size(); ++i) {
            worst = std::max(worst, std::abs(drawn.pixels[i] - reference.pixels[i]));
            inked += reference.pixels[i] != 0;
        }
        EXPECT_LE(worst, 1) << c.size;
        EXPECT_GT(inked, 20 * int32_t(c.text.size()));
    }
}

TEST_F(TextRunTest, GlyphImagesAlongAPathMatchFreeTypesRendering) {
    // A straight path falling at atan(3 / 4): every glyph turned by it, placed at the run's
    // advance along it. FreeType renders each glyph turned by the same angle there.
    const std::u16string text = u"Hamburger Stra\u00DFe";
    Font font(engine, Sized(15));
    TFlatPath path = Polyline({{0, 0}, {160, 120}});
    TextDrawParam param;
    param.baselinePath = &path;
    TRecordingContext context;
    context.keepImages = true;
    const TextMetrics m = Run(font, text, param, 0, &context, {6.2, 18.7});
    const double advance = SansAdvance(text, 15);
    EXPECT_NEAR(m.endX, advance * 0.8, 1e-3);
    EXPECT_NEAR(m.endY, advance * 0.6, 1e-3);
    const int32_t width = m.bounds.maxX + 2, height = m.bounds.maxY + 2;
    TCanvas drawn{width, height};
    for (const auto& d : context.drawn)
        drawn.Add(d.topLeft.x, d.topLeft.y, d.width, d.height, d.coverage.data(), int32_t(d.width));
    const TCanvas reference = FreeTypeRun(text, 15, 6.2, 18.7, width, height, 0.8, 0.6);
    int32_t worst = 0, inked = 0;
    for (size_t i = 0; i < drawn.pixels.size(); ++i) {
        worst = std::max(worst, std::abs(drawn.pixels[i] - reference.pixels[i]));
        inked += reference.pixels[i] != 0;
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(inked, 20 * int32_t(text.size()));
}

TEST_F(TextRunTest, DrawnIntoTheMonochromeContext) {
    // White text drawn into a grey-level bitmap: the pixels are FreeType's coverage. The
    // glyphs are spaced apart so that no two images share a pixel.
    const std::u16string text = u"Hamburg 42";
    Font font(engine, Sized(16));
    TextDrawParam param;
    param.letterSpacing = 3;
    param.wordSpacing = 2;
    C8BitMonoBitmapGraphicsContext context(engine, 200, 40);
    context.SetColor(0xFFFFFFFF);
    const TextMetrics m = Run(font, text, param, 0, &context, {4.4, 25.3});
    EXPECT_EQ(m.count, int64_t(text.size()));
    const TCanvas reference = FreeTypeRun(text, 16, 4.4, 25.3, 200, 40, 1, 0, param.letterSpacing, param.wordSpacing);
    const OrvalisCore::Bitmap& pixels = *context.Bitmap();
    int32_t worst = 0, inked = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const int32_t want = reference.pixels[size_t(y) * 200 + size_t(x)];
            worst = std::max(worst, std::abs(pixels.Row(uint32_t(y))[x] - want));
            inked += want != 0;
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(inked, 200);
}
