// The label pass for points: the repeat grid, the eight places around a point and the
// abbreviated text after them, icons that hold back or keep their text, labels handed to a
// bitmap observer instead of the map, glyph pixels against FreeType's own rendering of
// DejaVu Sans, a missing typeface ending the drawing, label groups, the triangle towards a
// point, and the "_c" reference point of areas labelled once.

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../engine/FreeTypeAdvance.h"
#include "../../engine/FreeTypeEngine.h"
#include "../ColorContextFixture.h"
#include "MapDrawFixture.h"
#include "base/Abbreviation.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PerspectiveCamera.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "style/Icon.h"
#include "style/LayerStyle.h"
#include "style/MapDrawParam.h"
#include "style/ObjectStyle.h"

using namespace OrvalisCore;
using OrvalisTest::Bytes;
using OrvalisTest::ColorContext;

namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kGreen = 0xFF00FF00;

// A square icon of 10 x 10 pixels around its point, tested as its rectangle.
class TSquareIcon : public CIcon {
public:
    int32_t Draw(GraphicsContext& context, const Point& p, TColor color) override {
        context.SetColor(color.Alpha() ? color : TColor(kGreen));
        return context.FillRect(Rect(p.x - 5, p.y - 5, p.x + 5, p.y + 5));
    }
    int32_t TestOverlap(CLabelGraphicsContext& context, const Point& p, bool clip) override {
        return context.TestRectOverlap(Rect(p.x - 5, p.y - 5, p.x + 5, p.y + 5), clip, 1);
    }
    Rect Bounds() override { return Rect(-5, -5, 5, 5); }
    int32_t DrawTransformed(const TIconDrawParam&, const TAffineTransform&) override { return 0; }
    double PathStartOffset() override { return 0; }
};

struct TObserved {
    Rect rect;
    Point position;
    std::unique_ptr<OrvalisCore::Bitmap> bitmap;
};

class TRecorder : public MBitmapObserver {
public:
    void BitmapDrawn(const OrvalisCore::Bitmap& bitmap, const Rect& rect, const Point& position) override {
        auto copy = std::make_unique<OrvalisCore::Bitmap>(bitmap);
        seen.push_back({rect, position, std::move(copy)});
    }
    std::vector<TObserved> seen;
};

// A white map of points in layer "poi" whose labels are their "name" attribute in DejaVu
// Sans of 20 pixels, black, on the alphabetic baseline.
struct TLabelMap {
    std::shared_ptr<CEngine> engine;
    OrvalisTest::TDrawTestMap map;
    ColorContext target;
    C32BitColorBitmapGraphicsContext labels;
    TObjectStyle* poi;
    CMapDrawParam param;

    TLabelMap(int32_t w, int32_t h, bool fonts = true)
        : engine(fonts ? OrvalisTest::FreeTypeEngine({kDejaVuSans}) : OrvalisTest::FreeTypeEngine({})),
          map(w, h),
          target(w, h),
          labels(engine, w, h) {
        map.textEngine = engine.get();
        map.drawingResources = engine;
        map.SetLabelContext(labels);
        map.style->background = TPaint{kWhite, nullptr};
        poi = &map.AddLayer(u"poi", 0);
        poi->hasLabel = true;
        TLabelStyle& label = poi->label;
        label.enabled = true;
        label.font.familyName = String("DejaVu Sans");
        label.font.size.size = 20;
        label.textCase = TextCase::None;
        label.labelFormat = String("name");
        label.shaping = false;
        label.baseline = 0;
        label.color = kBlack;
        label.glow = 0;
    }
    void Point(int32_t x, int32_t y, const std::u16string& name) {
        map.Add(MapObjectType::Point, u"poi", {OrvalisCore::Point(x, y)}, u"name=" + name);
    }
    void Draw() { map.Draw(target, &param); }
};

Point2<double> Centre(const Rect& r) { return {(double(r.minX) + r.maxX) / 2, (double(r.minY) + r.maxY) / 2}; }

}  // namespace

TEST(PointLabels, OneCopyOfATextInEachRepeatCell) {
    // A 400-pixel view with cells of 200 centred on it: borders at x, y = 100 and 300.
    TLabelMap f(400, 400);
    f.poi->label.duplicate = 200;
    TRecorder observer;
    f.labels.SetBitmapObserver(&observer);
    const struct {
        int32_t x, y;
        const char16_t* name;
    } points[] = {{150, 150, u"X"}, {200, 200, u"X"}, {250, 250, u"X"}, {150, 250, u"X"}, {40, 40, u"X"},
                  {60, 220, u"X"},  {350, 350, u"X"}, {200, 150, u"Y"}, {240, 60, u"X"}};
    for (const auto& p : points) f.Point(p.x, p.y, p.name);
    f.Draw();
    // Cells by the centre of each label drawn: X once in each of the five cells it is in,
    // and Y, another text, beside it.
    std::map<std::pair<int, int>, int> perCell;
    for (const TObserved& o : observer.seen) {
        const Point2<double> c = Centre(o.rect);
        ++perCell[{int(c.x + 100) / 200, int(c.y + 100) / 200}];
    }
    EXPECT_EQ(observer.seen.size(), 6u);
    EXPECT_EQ(perCell[std::make_pair(1, 1)], 2);  // X and Y
    for (auto cell : {std::make_pair(0, 0), std::make_pair(0, 1), std::make_pair(2, 2), std::make_pair(1, 0)})
        EXPECT_EQ(perCell[cell], 1) << cell.first << "," << cell.second;
}

TEST(PointLabels, TakenPlacesSendTheLabelOnThenAbbreviated) {
    {
        // The first label takes the right of its point; the second one's right runs into it,
        // so it goes left.
        TLabelMap f(200, 60);
        TRecorder observer;
        f.labels.SetBitmapObserver(&observer);
        f.Point(100, 30, u"WWW");
        f.Point(90, 30, u"ab");
        f.Draw();
        ASSERT_EQ(observer.seen.size(), 2u);
        EXPECT_GE(observer.seen[0].rect.minX, 100);
        EXPECT_LE(observer.seen[1].rect.maxX, 90);
        EXPECT_GE(observer.seen[1].rect.minX, 90 - 25);
        EXPECT_LE(observer.seen[1].rect.maxY, 30 + 1);  // on the point's baseline
    }
    {
        // "Main Avenue" fits none of the eight places of a 100-pixel view; abbreviated it
        // fits above the point, centred on it.
        TLabelMap f(100, 60);
        f.poi->label.flags = LabelFlag::Abbreviate;
        f.engine->AddAbbreviation(String("Avenue"), String("Av."), AbbreviationRule::Anywhere);
        TRecorder observer;
        f.labels.SetBitmapObserver(&observer);
        f.Point(50, 30, u"Main Avenue");
        f.Draw();
        String shortened(u"Main Avenue");
        shortened.Abbreviate(f.engine->AbbreviationDictionary(), false);
        ASSERT_NE(shortened.ToUtf8(), "Main Avenue");
        ASSERT_GT(OrvalisTest::FreeTypeAdvance(kDejaVuSans, u"Main Avenue", 20), 100);
        ASSERT_EQ(observer.seen.size(), 1u);
        const Rect r = observer.seen[0].rect;
        const std::u16string text(reinterpret_cast<const char16_t*>(shortened.Data()), shortened.Length());
        EXPECT_NEAR(r.Width(), OrvalisTest::FreeTypeAdvance(kDejaVuSans, text, 20), 3);
        EXPECT_NEAR(Centre(r).x, 50, 3);
        EXPECT_LE(r.maxY, 30);
        // Without abbreviation it is not placed at all.
        TLabelMap g(100, 60);
        g.poi->label.flags = 0;
        TRecorder none;
        g.labels.SetBitmapObserver(&none);
        g.Point(50, 30, u"Main Avenue");
        g.Draw();
        EXPECT_TRUE(none.seen.empty());
    }
}

TEST(PointLabels, IconsHoldBackTheirTextOrKeepIt) {
    TLabelMap f(200, 100);
    f.poi->icon = std::make_shared<TSquareIcon>();
    f.poi->iconColor = kGreen;
    TRecorder observer;
    f.labels.SetBitmapObserver(&observer);
    f.Point(50, 50, u"A");
    f.Point(53, 52, u"B");                                      // its icon overlaps the first: neither icon nor text
    f.Point(150, 50, u"A text far wider than the whole view");  // icon fits, text does not
    f.Draw();
    std::vector<Rect> icons, texts;
    for (const TObserved& o : observer.seen)
        (o.rect.Width() == 10 && o.rect.Height() == 10 ? icons : texts).push_back(o.rect);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0], Rect(45, 45, 55, 55));
    EXPECT_EQ(icons[1], Rect(145, 45, 155, 55));
    ASSERT_EQ(texts.size(), 1u);
    // "A" right of its icon, one pixel clear of the box.
    EXPECT_GE(texts[0].minX, 55);
    EXPECT_LE(texts[0].maxX, 80);
}

TEST(PointLabels, ObserverGetsEveryBitmapAndTheMapNone) {
    // Icons, a triangle, a wrapped text box with a glow, and plain labels.
    auto scene = [](TLabelMap& f) {
        f.poi->icon = std::make_shared<TSquareIcon>();
        f.poi->label.glow = 0xFFFFFF00;
        f.poi->label.glowWidth = 1.5;
        f.poi->label.triangleColor = 0xFF0000FF;
        f.poi->label.triangleSize = 4;
        f.poi->label.wrapWidth = 40;
        TObjectStyle& area = f.map.AddLayer(u"area", 1);
        area.fill = TPaint{0xFF808080, nullptr};
        f.map.Add(MapObjectType::Polygon, u"area", {{0, 80}, {200, 80}, {200, 120}, {0, 120}});
        f.Point(40, 40, u"Hg");
        f.Point(120, 60, u"Two words");
        f.Point(150, 100, u"Q");
    };
    TLabelMap plain(200, 120);
    scene(plain);
    plain.Draw();
    TLabelMap observed(200, 120);
    scene(observed);
    TRecorder observer;
    observed.labels.SetBitmapObserver(&observer);
    observed.Draw();
    TLabelMap objects(200, 120);
    scene(objects);
    objects.param.drawLabels = false;
    objects.Draw();

    // The map keeps no label pixels.
    EXPECT_EQ(std::memcmp(observed.target.Bitmap()->Data(), objects.target.Bitmap()->Data(),
                          objects.target.Bitmap()->RowBytes() * 120),
              0);
    ASSERT_GE(observer.seen.size(), 6u);  // three icons, three labels, boxes and triangles
    // The bitmaps laid on the map at their rectangles give the map drawn with its labels,
    // to within 2 per channel.
    observed.target.SetAlpha(255);
    for (const TObserved& o : observer.seen) {
        EXPECT_EQ(o.rect.Width(), int64_t(o.bitmap->Width()));
        EXPECT_EQ(o.rect.Height(), int64_t(o.bitmap->Height()));
        observed.target.DrawBitmap(*o.bitmap, Point(o.rect.minX, o.rect.minY));
    }
    int32_t worst = 0;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 200; ++x)
            for (size_t k = 0; k < 4; ++k)
                worst = std::max(worst, std::abs(int32_t(observed.target.At(x, y)[k]) - plain.target.At(x, y)[k]));
    EXPECT_LE(worst, 2);
    // And the labels did draw: the plain map differs from the objects alone.
    EXPECT_NE(std::memcmp(plain.target.Bitmap()->Data(), objects.target.Bitmap()->Data(),
                          objects.target.Bitmap()->RowBytes() * 120),
              0);
}

TEST(PointLabels, GlyphPixelsAgreeWithFreeType) {
    TLabelMap f(100, 60);
    f.Point(20, 40, u"Hg");
    f.Draw();

    // FreeType renders the unhinted glyphs at the same pen positions: the first on the
    // point (the right-hand place of a bare point starts there), each next one an unhinted
    // advance further, with the pen's fraction passed as a translation.
    std::vector<int32_t> reference(100 * 60, 255);
    FT_Library library;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, kDejaVuSans.c_str(), 0, &face), 0);
    FT_Set_Char_Size(face, 20 * 64, 0, 72, 72);
    double pen = 20;
    for (char16_t c : std::u16string(u"Hg")) {
        const double whole = std::floor(pen);
        FT_Vector delta{FT_Pos(std::lround((pen - whole) * 64)), 0};
        FT_Set_Transform(face, nullptr, &delta);
        ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
        const FT_GlyphSlot slot = face->glyph;
        for (unsigned y = 0; y < slot->bitmap.rows; ++y)
            for (unsigned x = 0; x < slot->bitmap.width; ++x) {
                const int32_t px = int32_t(whole) + slot->bitmap_left + int32_t(x),
                              py = 40 - slot->bitmap_top + int32_t(y);
                if (px >= 0 && px < 100 && py >= 0 && py < 60)
                    reference[size_t(py * 100 + px)] -= slot->bitmap.buffer[y * unsigned(slot->bitmap.pitch) + x];
            }
        pen += double(slot->linearHoriAdvance) / 65536;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Grey levels agree to within 8 at every pixel and 0.5 on average; the ink to 1%.
    int64_t sum = 0, ink = 0, referenceInk = 0;
    int32_t worst = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const int32_t ours = f.target.At(x, y)[3], theirs = std::max(0, reference[size_t(y * 100 + x)]);
            worst = std::max(worst, std::abs(ours - theirs));
            sum += std::abs(ours - theirs);
            ink += 255 - ours;
            referenceInk += 255 - theirs;
        }
    EXPECT_LE(worst, 8);
    EXPECT_LE(double(sum) / (100 * 60), 0.5);
    EXPECT_NEAR(double(ink), double(referenceInk), 0.01 * double(referenceInk));
    EXPECT_GT(referenceInk, 255 * 50);
}

TEST(PointLabels, MissingTypefaceEndsTheDrawing) {
    // An attribute word is tested against the label font while the format is evaluated, an
    // expression only when the text is drawn: both end the drawing instead of leaving the
    // label out of a map reported as drawn.
    for (const char* format : {"name", "(name)", "'at ' name"}) {
        SCOPED_TRACE(format);
        TLabelMap f(100, 60, false);
        f.poi->label.labelFormat = String(format);
        TObjectStyle& area = f.map.AddLayer(u"area", 1);
        area.fill = TPaint{0xFF808080, nullptr};
        f.map.Add(MapObjectType::Polygon, u"area", {{0, 0}, {100, 0}, {100, 10}, {0, 10}});
        f.Point(20, 40, u"Hg");
        try {
            f.Draw();
            ADD_FAILURE() << "no Result";
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), 32u);
        }
        // The objects were drawn before the labels, and nothing of a label reached the map.
        EXPECT_EQ(f.target.At(50, 5), (Bytes{0xFF, 0x80, 0x80, 0x80}));
        EXPECT_EQ(f.target.At(25, 35), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    }
}

TEST(PointLabels, LabelLayersEndALabelGroup) {
    // Two labels on one point: in one group the second has to move; after a label layer the
    // group's labels are on the map and the next group starts on a clear label layer.
    for (const int32_t kind : {LayerKind::Ordinary, LayerKind::Label}) {
        TLabelMap f(200, 60);
        f.map.style->layers[0]->kind = kind;
        f.map.AddLayer(u"poi2", 1) = *f.poi;
        TRecorder observer;
        f.labels.SetBitmapObserver(&observer);
        f.Point(100, 30, u"AAA");
        f.map.Add(MapObjectType::Point, u"poi2", {Point(100, 30)}, u"name=AAA");
        f.Draw();
        ASSERT_EQ(observer.seen.size(), 2u) << kind;
        EXPECT_EQ(observer.seen[0].rect == observer.seen[1].rect, kind == LayerKind::Label) << kind;
    }
}

TEST(PointLabels, TriangleFromThePointToItsLabel) {
    TLabelMap f(120, 60);
    f.poi->label.triangleColor = 0xFF0000FF;  // red
    f.poi->label.triangleSize = 6;
    TRecorder observer;
    f.labels.SetBitmapObserver(&observer);
    f.Point(50, 30, u"Hg");
    f.Draw();
    // One bitmap for the triangle, one for the glyphs, which start beyond the triangle.
    ASSERT_EQ(observer.seen.size(), 2u);
    EXPECT_EQ(observer.seen[0].rect, Rect(50, 27, 57, 33));
    EXPECT_GE(observer.seen[1].rect.minX, 56);
    // Drawn on the map: red from the point to the text.
    TLabelMap g(120, 60);
    g.poi->label.triangleColor = 0xFF0000FF;
    g.poi->label.triangleSize = 6;
    g.Point(50, 30, u"Hg");
    g.Draw();
    EXPECT_EQ(g.target.At(54, 30), (Bytes{0xFF, 0, 0, 0xFF}));
    EXPECT_EQ(g.target.At(54, 25), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(AreaLabels, ReferencePointOfOnceAreas) {
    // An area larger than the view, labelled only while its "_c" point is visible; a "_c"
    // that is not two integers, or whose display position leaves int32, is no reference
    // point, and the area is labelled as one without.
    const struct {
        const char16_t* c;
        bool drawn;
    } cases[] = {{u"50 50", true},          {u"50x50", true},       {u"-5 50", false},
                 {u"500 500", false},       {u"500", true},         {u"abc", true},
                 {u"99999999999 50", true}, {u"40000000 50", true}, {u"-40000000 -5", true}};
    for (const auto& c : cases) {
        TLabelMap f(200, 100);
        TObjectStyle& park = f.map.AddLayer(u"park", 1);
        park.hasLabel = true;
        park.label = f.poi->label;
        park.label.once = 0x7FFFFFFF;
        TRecorder observer;
        f.labels.SetBitmapObserver(&observer);
        f.map.Add(MapObjectType::Polygon, u"park", {{-100, -100}, {300, -100}, {300, 200}, {-100, 200}},
                  std::u16string(u"name=Park|_c=") + c.c);
        f.Draw();
        EXPECT_EQ(!observer.seen.empty(), c.drawn) << std::string(c.c, c.c + std::char_traits<char16_t>::length(c.c));
    }
}

TEST(PointLabels, FontColoursOfTheFormatReplayed) {
    // "AB" in the label's black, then a font term's red for "CD": the replayed glyphs keep
    // their recorded colours, each in its own part of the label.
    TLabelMap f(160, 60);
    f.poi->label.labelFormat = String("name {text-color:#ff0000} ref");
    f.map.Add(MapObjectType::Point, u"poi", {Point(20, 40)}, u"name=AB|ref=CD");
    f.Draw();
    const double split = 20 + OrvalisTest::FreeTypeAdvance(kDejaVuSans, u"AB", 20);
    int32_t dark = 0, red = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            const Bytes p = f.target.At(x, y);  // alpha, blue, green, red
            if (p[3] < 96 && p[2] < 96) {
                ++dark;
                EXPECT_LT(x, split) << x << "," << y;
            } else if (p[3] > 200 && p[2] < 96) {
                ++red;
                EXPECT_GT(x, split) << x << "," << y;
            }
        }
    EXPECT_GT(dark, 20);
    EXPECT_GT(red, 20);
}

TEST(PointLabels, UprightOnTheScreenInPerspective) {
    // A point on the flat map seen by a camera: its label starts at the point's place on the
    // screen, upright and unscaled, and is laid onto the screen as it is.
    TPerspectiveCamera camera;
    camera.x = 36;
    camera.y = 190;
    camera.z = 110;
    camera.declination = 40;
    camera.fieldOfView = 60;
    camera.viewport = RectFP(0, 0, 128, 128);
    double x = 64, y = 80, z = 0;
    ASSERT_EQ(TPerspectiveTransform(camera).Project(x, y, z), 0);

    TLabelMap f(128, 128);
    TRecorder observer;
    f.labels.SetBitmapObserver(&observer);
    f.Point(64, 80, u"Hg");
    CPerspectiveGraphicsContext flat(f.target, camera);
    f.map.Draw(flat, &f.param);
    ASSERT_EQ(observer.seen.size(), 1u);
    const Rect r = observer.seen[0].rect;
    // "H" starts a pixel or two right of the pen; the "g" hangs below the baseline.
    EXPECT_NEAR(r.minX, x, 3);
    EXPECT_LT(r.minY, y - 10);
    EXPECT_GT(r.maxY, y + 2);
    EXPECT_NEAR(r.Width(), OrvalisTest::FreeTypeAdvance(kDejaVuSans, u"Hg", 20), 4);
    EXPECT_EQ(observer.seen[0].position, Point(int32_t(std::lround(x)), int32_t(std::lround(y))));

    TLabelMap g(128, 128);
    g.Point(64, 80, u"Hg");
    CPerspectiveGraphicsContext flatToo(g.target, camera);
    g.map.Draw(flatToo, &g.param);
    int32_t ink = 0;
    for (int32_t py = r.minY; py < r.maxY; ++py)
        for (int32_t px = r.minX; px < r.maxX; ++px) ink += g.target.At(px, py)[3] < 128;
    EXPECT_GT(ink, 40);
}
