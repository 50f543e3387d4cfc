// The scanline rasterizer against FreeType's gray rasterizer (FT_Outline_Render with a
// span callback, non-zero rule) on the same 26.6 outlines, and against coverage worked out
// by hand: pixel values, clipping, band splitting, overflow and huge coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "FreeTypeOutline.h"
#include "geometry/Path.h"
#include "graphics/ScanlineRasterizer.h"

namespace OrvalisCore {
namespace {

constexpr int32_t kOverflow = 0x47520003;

// Records spans as an 8-bit image over the clip and checks what the rasterizer promises:
// at most 32 spans a call, sorted, disjoint, inside the clip, rows in increasing order.
class TCoverageRaster final : public MRaster {
public:
    explicit TCoverageRaster(const Rect& clip) : iClip(clip), iPixels(size_t(clip.Width()) * size_t(clip.Height())) {}

    void DrawSpans(int32_t y, int32_t count, const TRasterSpan* spans) override {
        ++calls;
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 32);
        EXPECT_GE(y, lastY);
        lastY = y;
        EXPECT_TRUE(y >= iClip.minY && y < iClip.maxY) << y;
        int32_t end = INT32_MIN;
        for (int32_t i = 0; i < count; ++i) {
            const TRasterSpan& s = spans[i];
            spanList.push_back({y, s});
            EXPECT_GE(s.x, end);
            EXPECT_GE(s.x, iClip.minX);
            EXPECT_LE(int64_t(s.x) + s.length, iClip.maxX);
            EXPECT_GT(s.length, 0);
            EXPECT_TRUE(s.coverage > 0 && s.coverage <= 255);
            end = s.x + s.length;
            if (y < iClip.minY || y >= iClip.maxY) continue;
            for (int32_t x = std::max(s.x, iClip.minX); x < std::min(end, iClip.maxX); ++x) {
                uint8_t& p = At(x, y);
                EXPECT_EQ(p, 0) << "pixel drawn twice at " << x << "," << y;
                p = uint8_t(s.coverage);
            }
        }
    }
    const Rect* ClipRect() override { return &iClip; }

    uint8_t& At(int32_t x, int32_t y) { return iPixels[size_t(y - iClip.minY) * iClip.Width() + (x - iClip.minX)]; }
    const std::vector<uint8_t>& Pixels() const { return iPixels; }

    struct Drawn {
        int32_t y;
        TRasterSpan span;
    };
    std::vector<Drawn> spanList;
    int calls = 0;
    int32_t lastY = INT32_MIN;

private:
    Rect iClip;
    std::vector<uint8_t> iPixels;
};

// Spans as an 8-bit image over the clip, without checks: for drawing many paths quickly.
class TImageRaster final : public MRaster {
public:
    explicit TImageRaster(const Rect& clip) : iClip(clip), iPixels(size_t(clip.Width()) * size_t(clip.Height())) {}
    void DrawSpans(int32_t y, int32_t count, const TRasterSpan* spans) override {
        uint8_t* row = iPixels.data() + size_t(y - iClip.minY) * size_t(iClip.Width());
        for (int32_t i = 0; i < count; ++i)
            std::memset(row + (spans[i].x - iClip.minX), spans[i].coverage, size_t(spans[i].length));
    }
    const Rect* ClipRect() override { return &iClip; }
    const std::vector<uint8_t>& Pixels() const { return iPixels; }

private:
    Rect iClip;
    std::vector<uint8_t> iPixels;
};

// A rasterizer over the engine's 64 KB buffer, or another size.
struct TBufferedRasterizer {
    explicit TBufferedRasterizer(size_t bytes = 65536) : buffer(bytes / 16 + 1), rasterizer(buffer.data(), bytes) {}
    struct alignas(16) Block {
        uint8_t bytes[16];
    };
    std::vector<Block> buffer;
    TScanlineRasterizer rasterizer;
};

std::vector<uint8_t> Render(const MPath& path, const Rect& clip, size_t bufferBytes = 65536) {
    TBufferedRasterizer r(bufferBytes);
    TCoverageRaster raster(clip);
    r.rasterizer.Render(path, raster);
    return raster.Pixels();
}

// A FreeType library for as long as a test needs it.
struct TFreeType {
    TFreeType() { EXPECT_EQ(FT_Init_FreeType(&library), 0); }
    ~TFreeType() { FT_Done_FreeType(library); }
    FT_Library library{};
};

// FreeType's anti-aliased rendering of an outline (non-zero rule) into an image over the clip.
std::vector<uint8_t> RenderWithFreeType(FT_Library library, const FT_Outline& outline, const Rect& clip) {
    std::vector<uint8_t> image(size_t(clip.Width()) * size_t(clip.Height()));
    if (outline.n_contours <= 0) return image;
    struct Target {
        std::vector<uint8_t>* image;
        Rect clip;
    } target{&image, clip};
    FT_Raster_Params params{};
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = [](int y, int count, const FT_Span* spans, void* user) {
        auto* t = static_cast<Target*>(user);
        uint8_t* row = t->image->data() + size_t(y - t->clip.minY) * size_t(t->clip.Width());
        for (int i = 0; i < count; ++i) std::memset(row + (spans[i].x - t->clip.minX), spans[i].coverage, spans[i].len);
    };
    params.user = &target;
    params.clip_box = {clip.minX, clip.minY, clip.maxX, clip.maxY};
    FT_Outline copy = outline;
    copy.flags = FT_OUTLINE_NONE;  // non-zero winding
    EXPECT_EQ(FT_Outline_Render(library, &copy, &params), 0);
    return image;
}

// The same for one of our paths.
std::vector<uint8_t> RenderWithFreeType(FT_Library library, const MPath& path, const Rect& clip) {
    OrvalisTest::TFreeTypeOutline o(path);
    return RenderWithFreeType(library, o.outline, clip);
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

Outline Polygon(std::initializer_list<Point> points) {
    Outline o;
    Contour& c = o.AppendContour();
    for (const Point& p : points) c.AppendPoint(OutlinePoint(p));
    c.SetClosed(true);
    return o;
}

Outline Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool anticlockwise = false) {
    return anticlockwise ? Polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}})
                         : Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

void Append(Outline& to, const Outline& from) {
    for (const Contour& c : from.Contours()) to.Contours().push_back(c);
}

TEST(ScanlineRasterizer, SquareOfTenPixelsGivesTenFullSpans) {
    TBufferedRasterizer r;
    TCoverageRaster raster(Rect(0, 0, 100, 100));
    r.rasterizer.Render(Square(0, 0, 640, 640), raster);
    ASSERT_EQ(raster.spanList.size(), 10u);
    for (int32_t y = 0; y < 10; ++y) {
        EXPECT_EQ(raster.spanList[size_t(y)].y, y);
        EXPECT_EQ(raster.spanList[size_t(y)].span.x, 0);
        EXPECT_EQ(raster.spanList[size_t(y)].span.length, 10);
        EXPECT_EQ(raster.spanList[size_t(y)].span.coverage, 255);
    }
}

TEST(ScanlineRasterizer, PixelValuesWorkedOutByHand) {
    struct Case {
        const char* what;
        Outline path;
        Point pixel;
        int coverage;
    };
    Outline sameWinding = Square(0, 0, 640, 640);
    Append(sameWinding, Square(320, 320, 960, 960));
    Outline opposite = Square(0, 0, 640, 640);
    Append(opposite, Square(320, 320, 960, 960, true));
    const Case cases[] = {
        // A vertical edge through the middle of the pixel: cover 64, area 4096.
        {"edge at mid-pixel", Square(32, 0, 640, 640), {0, 3}, 128},
        {"inside beside it", Square(32, 0, 640, 640), {1, 3}, 255},
        {"quarter pixel", Square(0, 0, 32, 32), {0, 0}, 64},
        {"same winding overlap", sameWinding, {7, 7}, 255},
        {"same winding outside overlap", sameWinding, {2, 2}, 255},
        {"opposite winding overlap", opposite, {7, 7}, 0},
        {"opposite winding outside overlap", opposite, {2, 2}, 255},
        {"opposite winding other square", opposite, {12, 12}, 255},
        // Half a pixel cut by a diagonal through its corners.
        {"diagonal", Polygon({{0, 0}, {640, 0}, {640, 640}}), {4, 4}, 128},
        {"below diagonal", Polygon({{0, 0}, {640, 0}, {640, 640}}), {5, 4}, 255},
    };
    for (const Case& c : cases) {
        Rect clip(0, 0, 20, 20);
        std::vector<uint8_t> image = Render(c.path, clip);
        EXPECT_EQ(image[size_t(c.pixel.y) * 20 + size_t(c.pixel.x)], c.coverage) << c.what;
    }
}

TEST(ScanlineRasterizer, ClipCutsAndNothingOutsideIsDrawn) {
    TBufferedRasterizer r;
    // Bounds that reach the clip only within the one-pixel margin draw nothing.
    {
        TCoverageRaster raster(Rect(10, 10, 50, 50));
        r.rasterizer.Render(Square(0, 0, 640, 640), raster);
        r.rasterizer.Render(Square(3200, 3200, 3840, 3840), raster);
        r.rasterizer.Render(Square(3200, 0, 3840, 600), raster);
        EXPECT_EQ(raster.calls, 0);
    }
    // A square reaching left of the clip starts its spans at the clip and gives the
    // first column its full cover; right and below, the clip cuts it.
    {
        TCoverageRaster raster(Rect(10, 5, 30, 25));
        r.rasterizer.Render(Square(-64000, 0, 64000, 20 * 64 + 32), raster);
        for (const auto& d : raster.spanList) {
            EXPECT_EQ(d.span.x, 10);
            EXPECT_EQ(d.span.length, 20);
            EXPECT_EQ(d.span.coverage, d.y == 20 ? 128 : 255);
        }
        EXPECT_EQ(raster.spanList.size(), 16u);  // rows 5 .. 20
    }
    // An empty clip draws nothing.
    {
        TCoverageRaster raster(Rect(10, 10, 10, 50));
        r.rasterizer.Render(Square(0, 0, 6400, 6400), raster);
        EXPECT_EQ(raster.calls, 0);
    }
}

// Counts the traversals of a path: one for its bounds, one for every band drawn.
class TCountingPath final : public MPath {
public:
    explicit TCountingPath(Outline outline) : iOutline(std::move(outline)) {}
    size_t ContourCount() const override { return iOutline.ContourCount(); }
    ContourView Contour(size_t i) const override {
        ++walks;
        return iOutline.Contour(i);
    }
    bool MayHaveCurves() const override { return true; }
    mutable int walks = 0;

private:
    Outline iOutline;
};

TEST(ScanlineRasterizer, TallDrawingUsesThirtyNineBands) {
    TBufferedRasterizer r;
    TCountingPath small(Square(0, 0, 64, 64 * 10));
    TCoverageRaster smallRaster(Rect(0, 0, 4, 20000));
    r.rasterizer.Render(small, smallRaster);
    const int perDrawing = small.walks - 1;  // the bounds, beside one band

    TCountingPath tall(Square(0, 0, 64, 64 * 20000));
    TCoverageRaster raster(Rect(0, 0, 4, 20000));
    r.rasterizer.Render(tall, raster);
    EXPECT_EQ(tall.walks - perDrawing, 39);
    // Every row is drawn, the last band's rows included.
    ASSERT_EQ(raster.spanList.size(), 20000u);
    for (int32_t y = 0; y < 20000; ++y) EXPECT_EQ(raster.spanList[size_t(y)].y, y);
}

TEST(ScanlineRasterizer, SingleRowOverflowThrowsAfterEarlierBandsAreDrawn) {
    // 256 bytes: 16 listed cells, 32 dense cells, bands of 2 rows.
    TBufferedRasterizer r(256);
    EXPECT_EQ(r.rasterizer.ListCapacity(), 16);
    EXPECT_EQ(r.rasterizer.BandSize(), 2);
    // A full square over rows 0..3, then a sloped sliver in row 6 that crosses 40 cells.
    Outline path = Square(0, 0, 40 * 64, 4 * 64);
    Append(path, Polygon({{0, 6 * 64}, {40 * 64, 6 * 64 + 60}, {0, 6 * 64 + 60}}));
    TCoverageRaster raster(Rect(0, 0, 64, 64));
    try {
        r.rasterizer.Render(path, raster);
        ADD_FAILURE() << "no overflow";
    } catch (int code) {
        EXPECT_EQ(code, kOverflow);
    }
    EXPECT_EQ(raster.At(5, 3), 255);  // the bands before the overflow stay drawn
}

// Shapes that make lists overflow and bands split: stars, rings of circles, glyph-like
// outlines of conics and cubics.
std::vector<Outline> TestShapes() {
    std::vector<Outline> shapes;
    std::mt19937 random(7);
    // Self-intersecting stars, non-zero rule.
    for (int n : {5, 7, 23, 101}) {
        Outline o;
        Contour& c = o.AppendContour();
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * i * (n / 2) / n;
            c.AppendPoint(OutlinePoint(int32_t(std::lround(3000 + 2800 * std::cos(a))),
                                       int32_t(std::lround(3100 + 2900 * std::sin(a)))));
        }
        c.SetClosed(true);
        shapes.push_back(o);
    }
    // Random polygons with edges in every direction.
    for (int k = 0; k < 4; ++k) {
        Outline o;
        std::uniform_int_distribution<int32_t> coordinate(-200, 6500);
        for (int contour = 0; contour < 3; ++contour) {
            Contour& c = o.AppendContour();
            for (int i = 0; i < 40; ++i) {
                // One draw at a time: compilers evaluate arguments in different orders.
                const int32_t x = coordinate(random);
                c.AppendPoint(OutlinePoint(x, coordinate(random)));
            }
            c.SetClosed(true);
        }
        shapes.push_back(o);
    }
    // Circles and ellipses of cubic arcs, a ring (hole drawn the other way).
    {
        Outline o;
        o.Contours().push_back(Contour::Circle(Point(3000, 3000), 40));
        o.Contours().push_back(Contour::Ellipse(Point(2500, 3500), 20, 8, 0.3));
        shapes.push_back(o);
    }
    // Quadratic outlines with implied on-curve points, starting on a control point.
    {
        Outline o;
        Contour& c = o.AppendContour();
        const OutlinePoint pts[] = {{200, 3000, 1},  {300, 300, 1},   {3000, 200, 1},  {5800, 300, 1},
                                    {5900, 3000, 1}, {5800, 5800, 1}, {3000, 5900, 0}, {300, 5800, 1}};
        for (const OutlinePoint& p : pts) c.AppendPoint(p);
        c.SetClosed(true);
        Contour& hole = o.AppendContour();
        const OutlinePoint holePts[] = {{3000, 1500, 0}, {1500, 1500, 1}, {1500, 3000, 0}, {1500, 4500, 1},
                                        {3000, 4500, 0}, {4500, 4500, 1}, {4500, 3000, 0}, {4500, 1500, 1}};
        for (const OutlinePoint& p : holePts) hole.AppendPoint(p);
        hole.SetClosed(true);
        shapes.push_back(o);
    }
    // A cubic S with control points beyond the chord, and a cusp.
    {
        Outline o;
        Contour& c = o.AppendContour();
        const OutlinePoint pts[] = {{500, 500, 0},   {6000, 100, 2},  {100, 6000, 2}, {5600, 5600, 0},
                                    {5600, 6200, 0}, {-500, 6200, 2}, {6500, 200, 2}, {500, 1200, 0}};
        for (const OutlinePoint& p : pts) c.AppendPoint(p);
        c.SetClosed(true);
        shapes.push_back(o);
    }
    return shapes;
}

TEST(ScanlineRasterizer, SplitBandsAndListsDrawLikeOneDenseBand) {
    const Rect clip(-8, -8, 110, 110);
    for (const Outline& shape : TestShapes()) {
        std::vector<uint8_t> reference = Render(shape, clip, size_t(1) << 20);  // one dense band
        for (size_t bytes : {size_t(65536), size_t(4096), size_t(1024)})
            EXPECT_EQ(Render(shape, clip, bytes), reference) << bytes << " bytes";
    }
}

TEST(ScanlineRasterizer, ClippedDrawingIsACropOfTheWhole) {
    // Cells left of the clip share one column and curves outside the band are drawn
    // straight: neither may change a pixel inside the clip.
    const Rect whole(-8, -8, 110, 110);
    const Rect windows[] = {
        {40, -8, 60, 110}, {-8, 50, 110, 51}, {70, 20, 110, 30}, {-8, -8, 3, 110}, {50, 50, 51, 51}};
    for (const Outline& shape : TestShapes()) {
        std::vector<uint8_t> all = Render(shape, whole);
        for (const Rect& w : windows) {
            std::vector<uint8_t> part = Render(shape, w);
            for (int32_t y = w.minY; y < w.maxY; ++y)
                for (int32_t x = w.minX; x < w.maxX; ++x)
                    ASSERT_EQ(part[size_t((y - w.minY) * w.Width() + (x - w.minX))],
                              all[size_t((y - whole.minY) * whole.Width() + (x - whole.minX))])
                        << x << "," << y;
        }
    }
}

// A glyph's outline as FreeType loads it (26.6, unhinted), moved by an offset.
Outline GlyphOutline(const char* file, FT_ULong code, int pixels, const Point& offset) {
    FT_Library library;
    FT_Face face;
    Outline o;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    if (FT_New_Face(library, file, 0, &face) != 0) {
        ADD_FAILURE() << file << " is missing (scripts/install-deps.sh installs it)";
        FT_Done_FreeType(library);
        return o;
    }
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)), 0);
    EXPECT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    o = OrvalisTest::OutlineFromFreeType(face->glyph->outline, offset);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return o;
}

int64_t Sum(const std::vector<uint8_t>& image) {
    int64_t sum = 0;
    for (uint8_t v : image) sum += v;
    return sum;
}

TEST(ScanlineRasterizer, MatchesFreeTypeGrayRasterizer) {
    // Our cells hold 1/64 of a pixel and floor each edge's crossings, FreeType's hold 1/256,
    // so an edge pixel may differ by up to 8 of 255, and one more where the two round the
    // coverage apart (seen on the random polygons drawn with x and y swapped). Curves are compared with FreeType's
    // drawing of the true curve (flattened to 1/20 unit): ours lie within a sixteenth of a
    // pixel of it, which adds up to 18. Over the whole image the coverage agrees with
    // FreeType's drawing of the same outline within 1 percent (negative windings round up
    // here, down there).
    const Rect clip(-8, -8, 110, 110);
    std::vector<Outline> shapes = TestShapes();
    shapes.push_back(GlyphOutline("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", '@', 90, Point(64 * 2, 64 * 20)));
    shapes.push_back(
        GlyphOutline("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 'g', 100, Point(64 * 30, 64 * 30)));
    shapes.push_back(
        GlyphOutline("/usr/share/fonts/opentype/urw-base35/C059-Roman.otf", '&', 100, Point(64 * 5, 64 * 20)));
    shapes.push_back(
        GlyphOutline("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 'S', 100, Point(64 * 20, 64 * 5)));
    TFreeType freeType;
    for (size_t i = 0; i < shapes.size(); ++i) {
        std::vector<uint8_t> ours = Render(shapes[i], clip);
        std::vector<uint8_t> reference = RenderWithFreeType(freeType.library, shapes[i], clip);
        std::vector<uint8_t> trueCurve = RenderWithFreeType(freeType.library, shapes[i].Flatten(0.05), clip);
        EXPECT_LE(MaxDifference(ours, trueCurve), shapes[i].HasCurves() ? 26 : 9) << "shape " << i;
        EXPECT_NEAR(double(Sum(ours)), double(Sum(reference)), double(Sum(reference)) * 0.01) << "shape " << i;
        EXPECT_GT(Sum(reference), 255 * 200) << "shape " << i;
    }
}

TEST(ScanlineRasterizer, GlyphsAgreeWithFreeType) {
    // Glyph outlines are drawn as FreeType's gray rasterizer draws them: both flatten a
    // conic into the same number of equal chords. Every glyph of DejaVu Sans at 12, 16 and
    // 24 pixels and the rasterizer benchmark's glyphs at 16 and 64 (unhinted outlines), over
    // each glyph's box in whole pixels: no pixel more than 8 apart, and the mean difference
    // over all the boxes of a size under 1. What remains is the cells' precision (1/64 of a
    // pixel here, 1/256 there) and the chords' ends (rounded to 1/64 here, floored to 1/256
    // there). FreeType flattens cubics far more coarsely (its pixels of the benchmark's
    // Nimbus Sans glyphs lie up to 47 from those of the true curve, 2.8 apart on average at
    // 16 pixels), so cubic glyphs are held to FreeType's drawing of the outline flattened
    // finely instead, as the other curve tests are: within 20, and 1.5 on average.
    const char* const dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* const nimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    const char* const benchText = "Hamburgefonstiv@&%ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const struct {
        const char* file;
        int pixels;
        const char* text;  // null: every glyph of the font
        bool trueCurve;    // compared with the outline flattened finely
        int worst;
        double mean;
    } sizes[] = {{dejaVu, 12, nullptr, false, 8, 1.0},  {dejaVu, 16, nullptr, false, 8, 1.0},
                 {dejaVu, 24, nullptr, false, 8, 1.0},  {dejaVu, 64, benchText, false, 8, 1.0},
                 {nimbus, 16, benchText, true, 20, 1.5}, {nimbus, 64, benchText, true, 20, 1.5}};
    TFreeType freeType;
    TBufferedRasterizer r;
    for (const auto& size : sizes) {
        FT_Face face;
        ASSERT_EQ(FT_New_Face(freeType.library, size.file, 0, &face), 0)
            << size.file << " is missing (scripts/install-deps.sh installs it)";
        const std::unique_ptr<FT_FaceRec, decltype(&FT_Done_Face)> faceOwner(face, FT_Done_Face);
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, FT_UInt(size.pixels)), 0);
        std::vector<FT_UInt> glyphs;
        for (const char* c = size.text; c && *c; ++c) glyphs.push_back(FT_Get_Char_Index(face, FT_ULong(*c)));
        for (FT_UInt g = 0; !size.text && g < FT_UInt(face->num_glyphs); ++g) glyphs.push_back(g);
        int worst = 0;
        FT_UInt worstGlyph = 0;
        int64_t sum = 0, pixels = 0;
        size_t drawn = 0;
        for (FT_UInt g : glyphs) {
            ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0) << g;
            const FT_Outline& outline = face->glyph->outline;
            if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || outline.n_contours <= 0) continue;
            FT_BBox box;
            FT_Outline_Get_CBox(&outline, &box);
            const Rect inner(int32_t(box.xMin >> 6), int32_t(box.yMin >> 6), int32_t((box.xMax + 63) >> 6),
                             int32_t((box.yMax + 63) >> 6));
            if (inner.IsEmpty()) continue;
            // Drawn with a pixel to spare on every side, as text is: the clip cuts nothing off.
            const Rect clip(inner.minX - 1, inner.minY - 1, inner.maxX + 1, inner.maxY + 1);
            const Outline path = OrvalisTest::OutlineFromFreeType(outline, Point(0, 0));
            TImageRaster ours(clip);
            r.rasterizer.Render(path, ours);
            const std::vector<uint8_t> theirs = size.trueCurve
                                                    ? RenderWithFreeType(freeType.library, path.Flatten(0.05), clip)
                                                    : RenderWithFreeType(freeType.library, outline, clip);
            for (size_t i = 0; i < theirs.size(); ++i) {
                const int d = std::abs(int(ours.Pixels()[i]) - int(theirs[i]));
                sum += d;
                if (d > worst) worst = d, worstGlyph = g;
            }
            pixels += int64_t(inner.Width()) * inner.Height();
            ++drawn;
        }
        EXPECT_LE(worst, size.worst) << size.file << " at " << size.pixels << " px, glyph " << worstGlyph;
        EXPECT_LT(double(sum) / double(pixels), size.mean) << size.file << " at " << size.pixels << " px";
        EXPECT_GE(drawn, size.text ? glyphs.size() : 5000u) << size.pixels << " px";
    }
}

// The exact area of a convex polygon inside each pixel, by clipping it to the pixel.
std::vector<double> ExactCoverage(const std::vector<PointFP>& polygon, const Rect& clip) {
    std::vector<double> image(size_t(clip.Width()) * size_t(clip.Height()));
    auto cut = [](const std::vector<PointFP>& in, bool alongY, double v, bool keepAbove) {
        std::vector<PointFP> out;
        for (size_t i = 0; i < in.size(); ++i) {
            const PointFP& a = in[i];
            const PointFP& b = in[(i + 1) % in.size()];
            double av = alongY ? a.y : a.x, bv = alongY ? b.y : b.x;
            bool aIn = keepAbove ? av >= v : av <= v, bIn = keepAbove ? bv >= v : bv <= v;
            if (aIn) out.push_back(a);
            if (aIn != bIn) {
                double t = (v - av) / (bv - av);
                out.push_back(PointFP(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
            }
        }
        return out;
    };
    for (int32_t y = clip.minY; y < clip.maxY; ++y)
        for (int32_t x = clip.minX; x < clip.maxX; ++x) {
            std::vector<PointFP> p =
                cut(cut(cut(cut(polygon, false, x * 64.0, true), false, (x + 1) * 64.0, false), true, y * 64.0, true),
                    true, (y + 1) * 64.0, false);
            double area = 0;
            for (size_t i = 0; i < p.size(); ++i)
                area += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
            image[size_t(y - clip.minY) * clip.Width() + size_t(x - clip.minX)] = std::fabs(area) / 2 / 16;
        }
    return image;
}

TEST(ScanlineRasterizer, ConvexPolygonsWithinEightOfTheirExactArea) {
    // Coverage 256 is a whole pixel, so exact values are area / 16 in 26.6 units. An edge's
    // crossings of rows and columns are floored to 1/64 pixel, each moving a pixel's
    // coverage by up to 4, so each pixel lies within 8 of it (255 for a whole pixel).
    const std::vector<std::vector<Point>> polygons = {
        {{130, 70}, {3900, 1500}, {1700, 3950}},
        {{1700, 3950}, {3900, 1500}, {130, 70}},  // the other way round
        {{-300, 2000}, {2000, -300}, {4300, 2000}, {2000, 4300}},
        {{10, 10}, {4000, 13}, {4003, 70}, {13, 61}},  // a sliver along x
        {{1000, 5}, {1063, 5}, {1050, 4000}},          // a sliver along y
    };
    const Rect clip(-2, -2, 66, 66);
    for (const auto& polygon : polygons) {
        Outline o;
        Contour& c = o.AppendContour();
        std::vector<PointFP> exactPolygon;
        for (const Point& p : polygon) {
            c.AppendPoint(OutlinePoint(p));
            exactPolygon.push_back(PointFP(p.x, p.y));
        }
        c.SetClosed(true);
        std::vector<uint8_t> ours = Render(o, clip);
        std::vector<double> exact = ExactCoverage(exactPolygon, clip);
        for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], std::min(exact[i], 255.0), 8) << i;
    }
}

TEST(ScanlineRasterizer, HugeCoordinatesCrossTheClipExactly) {
    // Triangles whose corners lie near the ends of the int32 range: a diagonal through
    // pixel corners halves the pixels it crosses; an edge rising one pixel in 2^21 runs
    // through the middle of row 0 (within 4: its crossings are floored to 1/64 pixel). The
    // same shapes turned by 90 degrees test the columns.
    const int32_t m = INT32_MAX - 63;
    struct Case {
        Outline path;
        bool turned;
    };
    std::vector<Case> cases;
    for (bool turned : {false, true}) {
        auto p = [&](int64_t x, int64_t y) {
            return turned ? Point(int32_t(y), int32_t(x)) : Point(int32_t(x), int32_t(y));
        };
        cases.push_back({Polygon({p(-m, -m), p(m, m), p(m, -m)}), turned});
    }
    for (const Case& c : cases) {
        TCoverageRaster raster(Rect(-5, -5, 20, 20));
        TBufferedRasterizer r;
        r.rasterizer.Render(c.path, raster);
        for (int32_t y = -5; y < 20; ++y)
            for (int32_t x = -5; x < 20; ++x) {
                const int expected = x == y ? 128 : (c.turned ? x < y : x > y) ? 255 : 0;
                ASSERT_EQ(raster.At(x, y), expected) << x << "," << y;
            }
    }
    for (bool turned : {false, true}) {
        const int32_t far = 1 << 30;
        auto p = [&](int64_t x, int64_t y) {
            return turned ? Point(int32_t(y), int32_t(x)) : Point(int32_t(x), int32_t(y));
        };
        // y = 32 + x / 2^21 (26.6), the region above the line.
        Outline path = Polygon({p(-far, 32 - 512), p(far, 32 + 512), p(far, far), p(-far, far)});
        TCoverageRaster raster(Rect(-5, -5, 20, 20));
        TBufferedRasterizer r;
        r.rasterizer.Render(path, raster);
        for (int32_t y = -5; y < 20; ++y)
            for (int32_t x = -5; x < 20; ++x) {
                const int32_t row = turned ? x : y;
                const int got = raster.At(x, y);
                if (row == 0)
                    EXPECT_NEAR(got, 128, 4) << x << "," << y;
                else
                    ASSERT_EQ(got, row > 0 ? 255 : 0) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace OrvalisCore
