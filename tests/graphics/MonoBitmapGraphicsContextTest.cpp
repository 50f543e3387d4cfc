// The 8-bit monochrome context: grey levels and alpha, coverage against FreeType's gray
// rasterizer (FT_Outline_Render into an 8-bit bitmap, within 1), rectangles, bitmaps, paint
// servers, Bitmap::FillPath and the masks of Bitmap::ClipToPath drawn with it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../support/ResultCode.h"
#include "base/Result.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/MonoBitmapGraphicsContext.h"
#include "graphics/PaintServer.h"
#include "graphics/Texture.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// The path's coverage as FreeType's gray rasterizer gives it (non-zero winding), in a
// bitmap of width x height with row 0 at the top: FreeType's y runs up, so it is flipped.
std::vector<uint8_t> FreeTypeCoverage(const MPath& path, int32_t width, int32_t height) {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    for (size_t c = 0; c < path.ContourCount(); ++c) {
        const ContourView contour = path.Contour(c);
        for (size_t i = 0; i < contour.PointCount(); ++i) {
            const OutlinePoint p = contour.Point(i);
            points.push_back({p.x, FT_Pos(height) * 64 - p.y});
            tags.push_back(p.type == PointType::Quadratic ? FT_CURVE_TAG_CONIC
                           : p.type == PointType::Cubic   ? FT_CURVE_TAG_CUBIC
                                                          : FT_CURVE_TAG_ON);
        }
        ends.push_back(short(points.size() - 1));
    }
    FT_Outline outline{};
    outline.n_contours = short(ends.size());
    outline.n_points = short(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    outline.flags = FT_OUTLINE_NONE;

    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    FT_Bitmap target{};
    target.rows = unsigned(height);
    target.width = unsigned(width);
    target.pitch = width;
    target.buffer = pixels.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Raster_Params params{};
    params.target = &target;
    params.flags = FT_RASTER_FLAG_AA;
    FT_Library library;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_Outline_Render(library, &outline, &params), 0);
    FT_Done_FreeType(library);
    return pixels;
}

Contour Polygon(std::initializer_list<std::pair<double, double>> pixels) {
    Contour c;
    c.SetClosed(true);
    for (auto [x, y] : pixels) c.AppendPoint(OutlinePoint(int32_t(x * 64), int32_t(y * 64)));
    return c;
}

Contour Square(double x0, double y0, double x1, double y1) { return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

const uint8_t* Pixels(C8BitMonoBitmapGraphicsContext& context) { return context.Bitmap()->Data(); }

// A server whose colour depends on x: opaque white left of x = 4, half-transparent
// (premultiplied) grey from there.
class Stripes : public PaintServer {
public:
    TColor ColorAt(int32_t x, int32_t) const override { return x < 4 ? TColor(0xFFFFFFFF) : TColor(0x80404040); }
    std::shared_ptr<const Bitmap> TileBitmap() const override { return nullptr; }
    std::shared_ptr<PaintServer> BlendedCopy(TColor) const override { return std::make_shared<Stripes>(); }
};

}  // namespace

TEST(MonoBitmapGraphicsContext, ColoursBecomeGreyLevels) {
    const struct {
        TColor color;
        uint8_t before;
        uint8_t grey;
    } cases[] = {
        {0xFF00FF00, 0, 149},  // green: 150 x 255 >> 8
        {0xFF0000FF, 0, 76},   // red
        {0xFFFF0000, 0, 28},   // blue
        {0xFFFFFFFF, 0, 255},  // white
        {0x80FFFFFF, 0, 128},  // white at alpha 128 over 0
        {0x80FFFFFF, 200, 228},  // ... over 200
        {0x80000000, 200, 100},  // black at alpha 128 over 200: 200 + ((128 x -200 + 255) >> 8)
        {0x00FFFFFF, 77, 77},    // transparent
    };
    for (const auto& c : cases) {
        C8BitMonoBitmapGraphicsContext context(nullptr, 8, 8);
        std::memset(context.Bitmap()->Data(), c.before, 64);
        context.SetColor(c.color);
        EXPECT_EQ(context.FillPath(Square(1, 1, 5, 5)), 0);
        EXPECT_EQ(Pixels(context)[3 * 8 + 3], c.grey) << std::hex << c.color.Value();
        EXPECT_EQ(Pixels(context)[7 * 8 + 7], c.before);  // outside the path
        // The rectangle fill gives the same.
        C8BitMonoBitmapGraphicsContext rect(nullptr, 8, 8);
        std::memset(rect.Bitmap()->Data(), c.before, 64);
        rect.SetColor(c.color);
        EXPECT_EQ(rect.FillRect(Rect(1, 1, 5, 5)), 0);
        EXPECT_EQ(std::vector<uint8_t>(Pixels(rect), Pixels(rect) + 64),
                  std::vector<uint8_t>(Pixels(context), Pixels(context) + 64));
    }
}

TEST(MonoBitmapGraphicsContext, CoverageAgreesWithFreeType) {
    // Our rasterizer's cells hold 1/64 of a pixel, FreeType's 1/256: where every edge
    // crosses rows and columns on the 1/64 grid (axis-parallel edges at any 1/64 position,
    // slopes of 1, 2 and 1/2 through grid points) both give the exact coverage, and the
    // context's bytes agree with FreeType's within 1. Elsewhere (a self-crossing star, a
    // circle of cubic arcs, a quadratic lens, slivers) each edge pixel may differ by a
    // few levels, and the total coverage agrees within 1 percent.
    Outline ring;  // a rectangle with a hole wound the other way
    ring.Contours().push_back(Square(4.25, 4.75, 55.5, 50.875));
    ring.Contours().push_back(Polygon({{20.5, 15.25}, {20.5, 40.125}, {45.875, 40.125}, {45.875, 15.25}}));
    Outline overlap;  // wound the same way: the overlap is covered once, not twice
    overlap.Contours().push_back(Square(2.5, 2.5, 30.25, 30.75));
    overlap.Contours().push_back(Square(20.125, 10.5, 50.5, 40.25));
    Outline slopes;  // a diamond and a triangle of slopes 1/2, -1 and 2
    slopes.Contours().push_back(Polygon({{30, 5.5}, {54.5, 30}, {30, 54.5}, {5.5, 30}}));
    slopes.Contours().push_back(Polygon({{10.25, 30.5}, {50.25, 50.5}, {30.25, 70.5}}));

    Outline star;
    star.Contours().push_back(Polygon({{30, 2}, {41.5, 58}, {2.5, 20}, {57.5, 20}, {18.5, 58}}));
    Outline curves;
    curves.Contours().push_back(Contour::Circle(Point(20 * 64 + 17, 22 * 64 + 40), 15.3));
    Contour lens;
    lens.SetClosed(true);
    lens.AppendPoint(OutlinePoint(35 * 64, 40 * 64));
    lens.AppendPoint(OutlinePoint(47 * 64, 10 * 64, PointType::Quadratic));
    lens.AppendPoint(OutlinePoint(59 * 64, 40 * 64));
    lens.AppendPoint(OutlinePoint(47 * 64, 62 * 64 + 13, PointType::Quadratic));
    curves.Contours().push_back(lens);
    Outline slivers;  // thin and steep edges, partly outside the bitmap
    slivers.Contours().push_back(Polygon({{-10, 3.1}, {70, 3.6}, {70, 4.0}, {-10, 3.2}}));
    slivers.Contours().push_back(Polygon({{30.1, -5}, {30.3, -5}, {31.9, 70}, {31.6, 70}}));
    slivers.Contours().push_back(Polygon({{5, 30}, {60, 33}, {5, 36.5}}));

    const struct {
        const char* name;
        const Outline& path;
        bool onGrid;
    } cases[] = {{"ring", ring, true},  {"overlap", overlap, true}, {"slopes", slopes, true},
                 {"star", star, false}, {"curves", curves, false},  {"slivers", slivers, false}};
    for (const auto& c : cases) {
        C8BitMonoBitmapGraphicsContext context(nullptr, 60, 64);
        context.SetColor(0xFFFFFFFF);
        ASSERT_EQ(context.FillPath(c.path), 0);
        const std::vector<uint8_t> expected = FreeTypeCoverage(c.path, 60, 64);
        int differing = 0;
        int64_t ours = 0, theirs = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const int a = Pixels(context)[i], b = expected[i];
            ours += a;
            theirs += b;
            if (c.onGrid && std::abs(a - b) > 1 && ++differing <= 5)
                ADD_FAILURE() << c.name << " at (" << i % 60 << ", " << i / 60 << "): " << a << " against " << b;
        }
        EXPECT_NEAR(double(ours), double(theirs), double(theirs) * 0.01) << c.name;
        EXPECT_GT(theirs, 255 * 100) << c.name;
        // Bitmap::FillPath draws the same coverage with a rasterizer of its own.
        Bitmap mask(Bitmap::kAlpha8, 60, 64, 0);
        mask.FillPath(c.path, 255, 255, 255);
        EXPECT_EQ(0, std::memcmp(mask.Data(), Pixels(context), 60 * 64)) << c.name;
    }
}

TEST(MonoBitmapGraphicsContext, BitmapsAndServers) {
    // A 1-bit bitmap at x = 1: its first byte's top bit lands at x = 1.
    Bitmap mono(Bitmap::kMono, 10, 2, 0);
    mono.Data()[0] = 0xA0;   // pixels 0 and 2 of row 0
    mono.Row(1)[1] = 0x40;   // pixel 9 of row 1: outside the 8-pixel target at x = 1
    C8BitMonoBitmapGraphicsContext context(nullptr, 8, 4);
    context.SetColor(0x80FFFFFF);
    ASSERT_EQ(context.DrawBitmap(mono, Point(1, 1)), 0);
    EXPECT_EQ(Pixels(context)[8 + 1], 128);
    EXPECT_EQ(Pixels(context)[8 + 2], 0);
    EXPECT_EQ(Pixels(context)[8 + 3], 128);
    EXPECT_EQ(std::count(Pixels(context), Pixels(context) + 32, 0), 30);

    // Type 8: values as coverage, under the paint alpha.
    Bitmap alpha(Bitmap::kAlpha8, 3, 1, 0);
    alpha.Data()[0] = 255, alpha.Data()[1] = 64, alpha.Data()[2] = 0;
    context.Clear();
    EXPECT_EQ(std::count(Pixels(context), Pixels(context) + 32, 0), 32);
    context.SetColor(0xFFFFFFFF);
    ASSERT_EQ(context.DrawBitmap(alpha, Point(-1, 0)), 0);  // cut on the left
    EXPECT_EQ(Pixels(context)[0], 64);
    EXPECT_EQ(Pixels(context)[1], 0);
    context.SetColor(0x80FFFFFF);
    ASSERT_EQ(context.DrawBitmap(alpha, Point(4, 2)), 0);
    EXPECT_EQ(Pixels(context)[2 * 8 + 4], 128);
    EXPECT_EQ(Pixels(context)[2 * 8 + 5], 32);  // (128 x 64 + 255) >> 8
    // Far outside, also beyond the int32 range of its far edge.
    EXPECT_EQ(context.DrawBitmap(alpha, Point(INT32_MAX - 1, INT32_MAX - 1)), 0);

    EXPECT_EQ(CodeOf([&] { context.DrawBitmap(Bitmap(Bitmap::kArgb, 2, 2, 0), Point(0, 0)); }), 7u);
    EXPECT_EQ(CodeOf([&] { context.DrawBitmap(Bitmap(Bitmap::kPaletted, 2, 2, 0), Point(0, 0)); }), 7u);

    // A paint server's colours and alphas, its paint alpha ignored.
    TPaint striped;
    striped.color = 0x10000000;
    striped.server = std::make_shared<Stripes>();
    C8BitMonoBitmapGraphicsContext served(nullptr, 8, 2);
    std::memset(served.Bitmap()->Data(), 100, 16);
    served.SetPaint(striped);
    ASSERT_EQ(served.FillRect(Rect(0, 0, 8, 1)), 0);
    EXPECT_EQ(Pixels(served)[0], 255);
    EXPECT_EQ(Pixels(served)[5], 100 + ((128 * (GreyLevel(64, 64, 64) - 100) + 255) >> 8));
    ASSERT_EQ(served.FillPath(Square(0, 1, 8, 2)), 0);
    EXPECT_EQ(Pixels(served)[8 + 2], 255);
    EXPECT_EQ(Pixels(served)[8 + 6], Pixels(served)[5]);
}

TEST(MonoBitmapGraphicsContext, SizesAndUnsupportedDrawing) {
    C8BitMonoBitmapGraphicsContext tiny(nullptr, 0, -5);
    EXPECT_EQ(tiny.Bitmap()->Width(), 1u);
    EXPECT_EQ(tiny.Bitmap()->Height(), 1u);
    EXPECT_EQ(tiny.Bitmap()->Type(), uint32_t(Bitmap::kAlpha8));
    EXPECT_EQ(tiny.Bounds(), Rect(0, 0, 1, 1));
    EXPECT_EQ(CodeOf([] { C8BitMonoBitmapGraphicsContext wide(nullptr, 32768, 1); }), 15u);

    class NoTexture : public Texture {
    public:
        const OrvalisCore::Bitmap* Bitmap() const override { return nullptr; }
        Rect Bounds() const override { return Rect(); }
        bool IsEmpty() const override { return true; }
    } texture;
    EXPECT_EQ(CodeOf([&] { tiny.DrawTexture(texture, Point2<double>(0, 0), TAffineTransform()); }), 7u);
}

TEST(MonoBitmapGraphicsContext, BitmapFillPath) {
    // The buffer of its own rasterizer: the bitmap's size, at least 10000 bytes.
    EXPECT_EQ(MaskFillBufferBytes(2, 2), 10000u);
    EXPECT_EQ(MaskFillBufferBytes(200, 150), 30000u);

    Bitmap small(Bitmap::kAlpha8, 2, 2, 0);
    small.FillPath(Square(0, 0, 1, 2), 0, 255, 0);
    EXPECT_EQ(small.Data()[0], 149);
    EXPECT_EQ(small.Data()[1], 0);
    EXPECT_EQ(small.Data()[2], 149);

    EXPECT_EQ(CodeOf([] { Bitmap(Bitmap::kMono, 8, 8, 0).FillPath(Square(0, 0, 1, 1), 255, 255, 255); }), 15u);
    EXPECT_EQ(CodeOf([] { Bitmap(Bitmap::kArgb, 8, 8, 0).FillPath(Square(0, 0, 1, 1), 255, 255, 255); }), 15u);
    EXPECT_EQ(CodeOf([] { Bitmap(Bitmap::kAlpha8, 32768, 1, 0).FillPath(Square(0, 0, 1, 1), 255, 255, 255); }), 15u);
    EXPECT_EQ(CodeOf([] { Bitmap(Bitmap::kAlpha8, 1, 32767, 0).FillPath(Square(0, 0, 1, 1), 255, 255, 255); }), 0u);
}

TEST(MonoBitmapGraphicsContext, ClipToPathMasksWithTheCoverage) {
    // Bytes stay where the path covers at least half a pixel (128 of 255), the rest
    // becomes 0, and the result is trimmed. Two squares wound the same way overlap:
    // non-zero winding keeps the overlap.
    Bitmap raster(Bitmap::kAlpha8, 16, 16, 0);
    for (uint32_t i = 0; i < 256; ++i) raster.Data()[i] = uint8_t(i | 1);
    Outline two;
    two.Contours().push_back(Square(2, 2, 8, 6.5));
    two.Contours().push_back(Square(5, 4, 10.25, 9.75));
    Rect pixels;
    const Bitmap clipped = raster.ClipToPath(two, pixels);
    EXPECT_EQ(pixels, Rect(2, 2, 10, 10));
    Bitmap coverage(Bitmap::kAlpha8, 16, 16, 0);
    coverage.FillPath(two, 255, 255, 255);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const bool kept = coverage.Row(uint32_t(y))[x] >= 128;
            const bool inside = pixels.Contains(Point(x, y)) && x < pixels.maxX && y < pixels.maxY;
            if (!inside) {
                EXPECT_FALSE(kept) << x << "," << y;
                continue;
            }
            EXPECT_EQ(clipped.Row(uint32_t(y - pixels.minY))[x - pixels.minX], kept ? raster.Row(uint32_t(y))[x] : 0)
                << x << "," << y;
        }
    EXPECT_NE(clipped.Row(4 - 2)[6 - 2], 0);  // in both squares

    // A path outside: the empty bitmap and an empty rectangle.
    const Bitmap none = raster.ClipToPath(Square(20, 0, 30, 10), pixels);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(pixels.IsEmpty());
    // A raster too large for the mask.
    EXPECT_EQ(CodeOf([&] { Bitmap(Bitmap::kAlpha8, 40000, 1, 0).ClipToPath(Square(0, 0, 1, 1), pixels); }), 15u);
}
