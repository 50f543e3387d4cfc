// The 32-bit colour context: premultiplied blending checked against pixman's OVER, the
// four sinks, path and rectangle fills, dashes in pixels, and the label layer's priority
// writes and overlap tests (transparent sources leaving reservations as they are).
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <pixman.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "../support/ResultCode.h"
#include "../support/StrokeCountingResources.h"
#include "../support/TestTexture.h"
#include "ColorContextFixture.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PaintServer.h"
#include "graphics/Raster32.h"
#include "graphics/Texture.h"

using namespace OrvalisCore;
using OrvalisTest::TestTexture;
using OrvalisTest::CodeOf;

namespace {

using Bytes = OrvalisTest::Bytes;
using Context = OrvalisTest::ColorContext;

// pixman's OVER of a premultiplied source (our byte order) through a coverage mask onto
// a destination pixel: the reference the blending is held to.
Bytes PixmanOver(const Bytes& source, uint8_t coverage, const Bytes& dest) {
    auto word = [](const Bytes& b) { return uint32_t(b[0]) << 24 | uint32_t(b[3]) << 16 | uint32_t(b[2]) << 8 | b[1]; };
    uint32_t s = word(source), d = word(dest);
    uint8_t m[4] = {coverage, 0, 0, 0};
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &s, 4);
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, 1, 1, reinterpret_cast<uint32_t*>(m), 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &d, 4);
    pixman_image_composite32(PIXMAN_OP_OVER, src, coverage == 255 ? nullptr : mask, dst, 0, 0, 0, 0, 0, 0, 1, 1);
    pixman_image_unref(src);
    pixman_image_unref(mask);
    pixman_image_unref(dst);
    return {uint8_t(d >> 24), uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16)};
}

void ExpectWithin(const Bytes& ours, const Bytes& reference, int tolerance, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_LE(std::abs(int(ours[i]) - int(reference[i])), tolerance) << what << " byte " << i;
}

Outline Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Outline o;
    Contour& c = o.AppendContour();
    c.AppendPoint(OutlinePoint(x0, y0));
    c.AppendPoint(OutlinePoint(x1, y0));
    c.AppendPoint(OutlinePoint(x1, y1));
    c.AppendPoint(OutlinePoint(x0, y1));
    c.SetClosed(true);
    return o;
}

// Colours a pixel by its column: premultiplied, alpha 128 on odd columns.
class StripeServer final : public PaintServer {
public:
    TColor ColorAt(int32_t x, int32_t) const override { return x & 1 ? TColor(0x80400020) : TColor(0xFF00FF00); }
    std::shared_ptr<const OrvalisCore::Bitmap> TileBitmap() const override { return nullptr; }
    std::shared_ptr<PaintServer> BlendedCopy(TColor) const override { return nullptr; }
};


}  // namespace

TEST(ColorBitmapGraphicsContext, SizesAndTheWorkedBlends) {
    Context tiny(0, -5);
    EXPECT_EQ(tiny.Bitmap()->Width(), 1u);
    EXPECT_EQ(tiny.Bitmap()->Height(), 1u);
    EXPECT_EQ(tiny.Bitmap()->Type(), OrvalisCore::Bitmap::kArgb);
    EXPECT_EQ(tiny.Bounds(), Rect(0, 0, 1, 1));
    EXPECT_EQ(CodeOf([] { Context(32768, 1); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(CodeOf([] { Context(1, 40000); }), ErrorCode::InvalidArgument);

    // Half-transparent red over transparent and over opaque white, by rectangle and by path.
    for (bool byPath : {false, true}) {
        Context c(2, 1);
        c.Set(1, 0, {255, 255, 255, 255});
        c.SetColor(0x800000FF);
        if (byPath)
            c.FillPath(Square(0, 0, 128, 64));
        else
            c.FillRect(Rect(0, 0, 2, 1));
        EXPECT_EQ(c.At(0, 0), (Bytes{128, 0, 0, 128})) << byPath;
        EXPECT_EQ(c.At(1, 0), (Bytes{255, 127, 127, 255})) << byPath;
    }
}

TEST(ColorBitmapGraphicsContext, BlendingMatchesPixmanOver) {
    // Sources from every sink (opaque paints at a coverage, paints at an alpha and a
    // coverage) over a spread of destinations, against pixman within 1 per byte (2 under
    // partial coverage).
    const std::vector<Bytes> dests = {
        {0, 0, 0, 0}, {255, 255, 255, 255}, {255, 10, 200, 30}, {128, 100, 0, 128}, {1, 1, 0, 0}, {200, 7, 150, 199}};
    const std::vector<uint32_t> colours = {0xFF0000FF, 0xFF123456, 0x80FFFFFF, 0x40204080, 0x01FF00FF, 0xC0000000};
    const std::vector<int32_t> coverages = {255, 254, 128, 77, 1};
    for (uint32_t colour : colours) {
        const TColor c(colour);
        const uint32_t a = c.Alpha();
        const Bytes premultiplied = {uint8_t(a), uint8_t(Pixel32::Mul(a, c.Blue())), uint8_t(Pixel32::Mul(a, c.Green())),
                                     uint8_t(Pixel32::Mul(a, c.Red()))};
        for (int32_t coverage : coverages) {
            for (const Bytes& dest : dests) {
                Bytes pixel = dest;
                const TRasterSpan span{0, 1, coverage};
                const Rect clip(0, 0, 1, 1);
                if (a == 255) {
                    TFast32BitRaster fast(pixel.data(), 4, &clip, c.Red(), c.Green(), c.Blue());
                    fast.DrawSpans(0, 1, &span);
                } else {
                    T32BitRasterBase<TStandardBlender> any(pixel.data(), 4, &clip, a, c.Red(), c.Green(), c.Blue(),
                                                           nullptr);
                    any.DrawSpans(0, 1, &span);
                }
                const std::string what = fmt::format("{:08x} at {} over {}", colour, coverage, fmt::join(dest, ","));
                // Partial coverage is taken into the alpha before premultiplying, which
                // rounds once more than pixman's mask does.
                ExpectWithin(pixel, PixmanOver(premultiplied, uint8_t(coverage), dest), coverage == 255 ? 1 : 2, what);
            }
        }
    }
}

TEST(ColorBitmapGraphicsContext, PaintServersAndAlpha) {
    // Server colours scaled by the paint's alpha and the coverage, then blended.
    Context c(4, 2);
    for (int32_t x = 0; x < 4; ++x) c.Set(x, 1, {255, 0, 0, 255});
    TPaint paint;
    paint.color = 0xFF000000;
    paint.server = std::make_shared<StripeServer>();
    c.SetPaint(paint);
    c.FillRect(Rect(0, 0, 4, 2));
    EXPECT_EQ(c.At(0, 0), (Bytes{255, 0, 255, 0}));
    EXPECT_EQ(c.At(1, 0), (Bytes{128, 64, 0, 32}));
    ExpectWithin(c.At(1, 1), PixmanOver({128, 64, 0, 32}, 255, {255, 0, 0, 255}), 1, "server over red");
    c.Clear();
    EXPECT_TRUE(c.AllZero());
    c.SetAlpha(128);  // the server keeps its colours, scaled by the alpha
    c.FillPath(Square(0, 0, 4 * 64, 64));
    ExpectWithin(c.At(0, 0), {128, 0, 128, 0}, 1, "scaled server");
    ExpectWithin(c.At(1, 0), {64, 32, 0, 16}, 1, "scaled server, odd column");

    // A paint of alpha 0 without a server draws nothing, but brings the cache up to date.
    Context z(3, 3);
    z.SetColor(0x00FFFFFF);
    EXPECT_EQ(z.FillPath(Square(0, 0, 192, 192)), 0);
    EXPECT_EQ(z.FillRect(Rect(0, 0, 3, 3)), 0);
    EXPECT_TRUE(z.AllZero());
    EXPECT_EQ(z.ChangeFlags(), 0);
}

TEST(ColorBitmapGraphicsContext, PathFillsKeepToTheClip) {
    Context c(20, 20);
    c.SetColor(0xFF336699);
    c.SetClip(Rect(5, 5, 15, 15));
    c.FillPath(Square(-640, -640, 40 * 64, 40 * 64));
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            EXPECT_EQ(c.At(x, y), inside ? Bytes({255, 0x33, 0x66, 0x99}) : Bytes({0, 0, 0, 0})) << x << "," << y;
        }
    // A path half across a pixel column covers it half: 128 over nothing.
    Context h(4, 1);
    h.SetColor(0xFFFFFFFF);
    h.FillPath(Square(0, 0, 96, 64));
    EXPECT_EQ(h.At(0, 0), (Bytes{255, 255, 255, 255}));
    ExpectWithin(h.At(1, 0), {128, 128, 128, 128}, 1, "half pixel");
    EXPECT_EQ(h.At(2, 0), (Bytes{0, 0, 0, 0}));
}

TEST(ColorBitmapGraphicsContext, DashesAndFillAndStrokeInPixels) {
    // [5, 0]: dashes of 5 pixels with gaps of one across a 2-pixel butt-capped line.
    Context c(30, 4);
    TStroke pen;
    pen.width = 2;
    pen.lineCap = TStroke::ButtCap;
    pen.dashArray = std::make_shared<DashArray>(DashArray{5, 0});
    c.SetStroke(pen);
    c.SetColor(0xFF0000FF);
    Outline line;
    Contour& l = line.AppendContour();
    l.AppendPoint(OutlinePoint(0, 2 * 64));
    l.AppendPoint(OutlinePoint(23 * 64, 2 * 64));
    ASSERT_EQ(c.StrokePath(line, nullptr, true), 0);
    std::string row;
    for (int32_t x = 0; x < 25; ++x) row += c.At(x, 1)[0] == 255 ? '#' : c.At(x, 1)[0] == 0 ? '.' : '?';
    EXPECT_EQ(row, "#####.#####.#####.#####..");

    // Both paints invisible: nothing drawn, 0.
    Context f(10, 10);
    f.SetColor(0);
    TPaint border;
    border.color = 0x00FF0000;
    EXPECT_EQ(f.FillAndStroke(Square(64, 64, 512, 512), border, nullptr), 0);
    EXPECT_TRUE(f.AllZero());
    border.color = 0xFFFF0000;
    TStroke pen2;
    pen2.width = 2;
    f.SetStroke(pen2);
    EXPECT_EQ(f.FillAndStroke(Square(64, 64, 512, 512), border, nullptr), 0);
    EXPECT_EQ(f.At(1, 4)[0], 255);  // on the border
    EXPECT_EQ(f.At(4, 4)[0], 0);    // inside, not filled
}

TEST(ColorBitmapGraphicsContext, TransformedDashesStopAtTheClip) {
    // A dashed line ten million pixels long under a scale of 2 draws what its first 40
    // pixels draw: the dashes beyond the clip, carried back through the transform, are
    // not made (it took millions of dash outlines).
    TStroke pen;
    pen.width = 2;
    pen.lineCap = TStroke::ButtCap;
    pen.dashArray = std::make_shared<DashArray>(DashArray{3, 2});
    const TAffineTransform scale(2, 0, 0, 2, 1, 0);
    auto draw = [&](int32_t length) {
        auto c = std::make_unique<Context>(64, 16);
        c->SetStroke(pen);
        c->SetColor(0xFF0000FF);
        Outline line;
        Contour& l = line.AppendContour();
        l.AppendPoint(OutlinePoint(0, 3 * 64));
        l.AppendPoint(OutlinePoint(length * 64, 3 * 64));
        EXPECT_EQ(c->StrokePath(line, &scale, false), 0);
        return c;
    };
    auto shortLine = draw(40);
    auto longLine = draw(10000000);
    std::string row;
    for (int32_t x = 0; x < 64; ++x) {
        EXPECT_EQ(longLine->At(x, 6), shortLine->At(x, 6)) << x;
        row += shortLine->At(x, 6)[0] == 255 ? '#' : '.';
    }
    EXPECT_EQ(row, ".######....######....######....######....######....######....###");
}

TEST(ColorBitmapGraphicsContext, DashesLeftOutsideTheClipChangeNoPixel) {
    // Dashed lines beside a 64-pixel clip, from touching it to 15 units away, and zigzags
    // whose sharp corners point at it, under a rotation by 30 degrees and a scale of 1.25:
    // what the clip shows equals what a 192-pixel context without that clip, which leaves
    // none of these dashes out, draws there. So every dash whose outline reaches in (its
    // caps, the corners of its miters cut at the limit, its dots) is stroked. The lines
    // lie in the clip carried back through the transform, whose box is larger, so the
    // pattern runs along them alike in both.
    const double angle = std::acos(-1.0) / 6, scale = 1.25;
    const double cs = scale * std::cos(angle), sn = scale * std::sin(angle);
    const TAffineTransform view(cs, sn, -sn, cs, 96 - 96 * cs + 96 * sn, 96 - 96 * sn - 96 * cs);
    TAffineTransform back = view;
    back.Invert();
    // The clip's corners carried back, in order round it, and the box around them.
    std::vector<PointFP> corner;
    RectFP box(INFINITY, INFINITY, -INFINITY, -INFINITY);
    for (const PointFP& p : {PointFP(64, 64), PointFP(128, 64), PointFP(128, 128), PointFP(64, 128)}) {
        PointFP q = p;
        back.Transform(q);
        corner.push_back(q);
        box.Combine(q);
    }
    const PointFP centre = (corner[0] + corner[2]) * 0.5;
    Outline figure;
    auto add = [&](const std::vector<PointFP>& points) {
        Contour& c = figure.AppendContour();
        for (const PointFP& p : points) c.AppendPoint(OutlinePoint(Round(p.x * 64), Round(p.y * 64)));
    };
    for (size_t side = 0; side < 4; ++side) {
        const PointFP a = corner[side], b = corner[(side + 1) % 4];
        const PointFP along = (b - a) * (1 / std::hypot(b.x - a.x, b.y - a.y));
        PointFP out(-along.y, along.x);
        if ((a.x - centre.x) * out.x + (a.y - centre.y) * out.y < 0) out = out * -1;
        // Lines along the side, as far as the box lets them run.
        for (double d = 0; d <= 15; d += 0.75) {
            const PointFP p = a + out * d;
            PointFP from, to;
            if (box.ClipLine(p - along * 1000, p + along * 1000, &from, &to)) add({from, to});
        }
        // A zigzag 4 to 12 units out with corners 3 units apart, an angle of about 20
        // degrees at each, beyond a miter limit of 4.
        std::vector<PointFP> zigzag;
        for (int32_t i = -30; i <= 30; ++i) {
            const PointFP p = (a + b) * 0.5 + along * (1.5 * i) + out * (i % 2 ? 4.0 : 12.0);
            if (p.x > box.minX && p.x < box.maxX && p.y > box.minY && p.y < box.maxY) zigzag.push_back(p);
        }
        add(zigzag);
    }
    struct Case {
        double width;
        int32_t cap, join;
        double miterLimit;
        DashArray dashes;
    };
    const Case cases[] = {
        {4, TStroke::SquareCap, TStroke::MiterJoin, 4, {7, 3}},
        {6, TStroke::ButtCap, TStroke::BevelJoin, 2, {5, 4, 1, 4}},
        {3, TStroke::RoundCap, TStroke::RoundJoin, 2, {0, 5}},
        {8, TStroke::SquareCap, TStroke::RoundJoin, 2, {0, 9}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "width " << k.width << " cap " << k.cap << " join " << k.join);
        TStroke pen;
        pen.width = k.width;
        pen.lineCap = k.cap;
        pen.lineJoin = k.join;
        pen.miterLimit = k.miterLimit;
        pen.dashArray = std::make_shared<DashArray>(k.dashes);
        Context whole(192, 192), clipped(192, 192);
        clipped.SetClip(Rect(64, 64, 128, 128));
        for (Context* c : {&whole, &clipped}) {
            c->SetStroke(pen);
            c->SetColor(0xC0204080);
            ASSERT_EQ(c->StrokePath(figure, &view, false), 0);
        }
        int32_t drawn = 0, differing = 0;
        for (int32_t y = 64; y < 128; ++y)
            for (int32_t x = 64; x < 128; ++x) {
                drawn += whole.At(x, y) != Bytes{0, 0, 0, 0};
                if (whole.At(x, y) != clipped.At(x, y) && differing++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << fmt::format("{}", whole.At(x, y)) << " vs "
                                  << fmt::format("{}", clipped.At(x, y));
            }
        EXPECT_EQ(differing, 0);
        // The outlines reach into the clip along its edges.
        EXPECT_GT(drawn, 200);
    }
}

TEST(ColorBitmapGraphicsContext, ADashEndsWithItsContour) {
    // A dash of 1000 still open where the line (20, 40)-(120, 40) ends, the rest of that
    // contour cut short by a quadratic control point followed by a cubic one, and then a
    // contour from (200, 200) whose walk stops alike right after its move: the dash ends at
    // (120, 40), the last point of its own contour. Nothing is drawn between (120, 40) and
    // (200, 200), where the path has no line, and a clip that leaves the first contour out
    // shows what a context without that clip shows there; without a transform and under a
    // slight shear.
    Outline path;
    Contour& line = path.AppendContour();
    for (const OutlinePoint& p :
         {OutlinePoint(20, 40), OutlinePoint(120, 40), OutlinePoint(150, 100, PointType::Quadratic),
          OutlinePoint(170, 60, PointType::Cubic), OutlinePoint(250, 40)})
        line.AppendPoint(OutlinePoint(p.x * 64, p.y * 64, p.type));
    Contour& stub = path.AppendContour();
    for (const OutlinePoint& p : {OutlinePoint(200, 200), OutlinePoint(210, 220, PointType::Quadratic),
                                  OutlinePoint(230, 210, PointType::Cubic), OutlinePoint(240, 200)})
        stub.AppendPoint(OutlinePoint(p.x * 64, p.y * 64, p.type));
    const TAffineTransform shear(1, 0, 0.1, 1, 0, 0);
    for (const TAffineTransform* view : {static_cast<const TAffineTransform*>(nullptr), &shear}) {
        SCOPED_TRACE(view ? "shear" : "no transform");
        TStroke pen;
        pen.width = 2;
        pen.lineCap = TStroke::ButtCap;
        pen.dashArray = std::make_shared<DashArray>(DashArray{1000, 10});
        Context whole(256, 256), clipped(256, 256);
        const Rect clip(130, 60, 256, 256);
        clipped.SetClip(clip);
        for (Context* c : {&whole, &clipped}) {
            c->SetStroke(pen);
            c->SetColor(0xC0204080);
            ASSERT_EQ(c->StrokePath(path, view, true), 0);
        }
        auto pixel = [&](double x, double y) {
            PointFP p(x, y);
            if (view) view->Transform(p);
            return Point(int32_t(std::floor(p.x)), int32_t(std::floor(p.y)));
        };
        const Point onLine = pixel(70, 40.5);
        EXPECT_NE(whole.At(onLine.x, onLine.y), (Bytes{0, 0, 0, 0}));
        int32_t inked = 0;
        for (int32_t t = 0; t <= 50; ++t) {
            const Point q = pixel(140 + t, 80 + 2 * t);
            inked += whole.At(q.x, q.y) != Bytes{0, 0, 0, 0};
        }
        EXPECT_EQ(inked, 0);
        int32_t differing = 0;
        for (int32_t y = clip.minY; y < clip.maxY; ++y)
            for (int32_t x = clip.minX; x < clip.maxX; ++x) differing += whole.At(x, y) != clipped.At(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST(ColorBitmapGraphicsContext, APatternRunsOnWhereThePictureCutsItsLine) {
    // The same dashed paths in a 256-pixel picture, which cuts them (they start left of it,
    // above it, or leave it and come back), and 400 pixels right and down in a 1024-pixel
    // picture that holds them whole: the small picture shows exactly the pixels the large one
    // shows there. Where the picture cut a contour into pieces, each piece started the
    // pattern again: from 34 to 2145 pixels differed (from 37 pixels left every dash lay
    // where a gap should be).
    constexpr int32_t kShift = 400;
    const int32_t q = PointType::Quadratic, cubic = PointType::Cubic;
    const double angle = std::acos(-1.0) / 6;
    // Under a rotation by 30 degrees and a scale of 1.5; squeezed along x, where lines along x
    // are too finely dashed to walk and those along y are dashed in full.
    const TAffineTransform turn(1.5 * std::cos(angle), 1.5 * std::sin(angle), -1.5 * std::sin(angle),
                                1.5 * std::cos(angle), 80, 40);
    const TAffineTransform squeeze(0.02, 0, 0, 1.2, 100, 0);
    struct Case {
        const char* what;
        DashArray dashes;
        double width;
        int32_t cap;
        std::vector<std::vector<OutlinePoint>> contours;  // in pixels before the transform
        bool closed;
        const TAffineTransform* view;
    };
    const Case cases[] = {
        {"from 300 pixels left", {10, 10}, 2, TStroke::ButtCap, {{{-300, 100}, {200, 100}}}, false, nullptr},
        {"from 37 pixels left", {10, 10}, 3, TStroke::ButtCap, {{{-37, 101}, {200, 101}}}, false, nullptr},
        {"a slant from above", {7, 3, 1, 3}, 4, TStroke::ButtCap, {{{-150, -200}, {230, 250}}}, false, nullptr},
        {"out and back in", {9, 4}, 3, TStroke::RoundCap,
         {{{-100, 128}, {50, -80}, {120, 300}, {200, -40}, {400, 150}}, {{30, 300}, {30, 20}, {600, 20}}}, false,
         nullptr},
        {"curves", {6, 3}, 2, TStroke::SquareCap,
         {{{-60, 128}, {40, -300, cubic}, {160, -300, cubic}, {200, 128}, {300, 200, q}, {128, 400, q}, {100, 200}}},
         false, nullptr},
        {"a closed contour", {12, 5}, 2, TStroke::ButtCap, {{{-40, -30}, {180, -30}, {180, 120}, {-40, 120}}}, true,
         nullptr},
        {"turned and scaled", {5, 2, 0, 2}, 1.5, TStroke::RoundCap, {{{-200, 60}, {120, 60}, {60, -150}}}, false, &turn},
        {"squeezed", {6, 5}, 3, TStroke::ButtCap,
         {{{-30000, 20}, {10000, 20}, {10000, 120}, {-5000, 120}, {-5000, 260}, {20000, 260}}}, false, &squeeze},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TStroke pen;
        pen.width = k.width;
        pen.lineCap = k.cap;
        pen.lineJoin = TStroke::RoundJoin;
        pen.dashArray = std::make_shared<DashArray>(k.dashes);
        Context small(256, 256), large(1024, 1024);
        for (Context* c : {&small, &large}) {
            const int32_t by = c == &large ? kShift : 0;
            // Under a transform the shift goes into its translation.
            const int32_t moved = k.view ? 0 : by;
            Outline path;
            for (const std::vector<OutlinePoint>& points : k.contours) {
                Contour& contour = path.AppendContour();
                contour.SetClosed(k.closed);
                for (const OutlinePoint& p : points)
                    contour.AppendPoint(OutlinePoint((p.x + moved) * 64, (p.y + moved) * 64, p.type));
            }
            TAffineTransform view = k.view ? *k.view : TAffineTransform();
            view.tx += by;
            view.ty += by;
            c->SetStroke(pen);
            c->SetColor(0xC0204080);
            ASSERT_EQ(c->StrokePath(path, k.view ? &view : nullptr, true), 0);
        }
        int32_t drawn = 0, differing = 0;
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; ++x) {
                drawn += small.At(x, y) != Bytes{0, 0, 0, 0};
                differing += small.At(x, y) != large.At(x + kShift, y + kShift);
            }
        EXPECT_EQ(differing, 0) << "of " << drawn;
        EXPECT_GT(drawn, 100);
    }
}

TEST(ColorBitmapGraphicsContext, PartsOfALineContinueItsPattern) {
    // A dashed line that leaves the picture and comes back, and a second line, stroked whole
    // and as the parts of them near the picture, each begun where it lies along its line
    // (StrokePathFrom): the same pixels.
    const std::vector<std::vector<Point>> whole{{{-300, 40}, {-20, 45}, {200, 50}, {700, 60}, {650, 160}, {60, 170}},
                                                {{30, 230}, {240, 200}}};
    auto length = [](const std::vector<Point>& line, size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += std::hypot(double(line[i + 1].x - line[i].x), double(line[i + 1].y - line[i].y));
        return sum;
    };
    // From the second point (the first line is cut away), to the fourth; from the fifth on
    // (the line between, 450 pixels right of the picture, is cut away); the second line whole.
    const std::vector<std::pair<size_t, size_t>> parts{{1, 3}, {4, 5}};
    const std::vector<double> starts{length(whole[0], 0, 1), length(whole[0], 0, 4), 0};
    auto path = [](const std::vector<Point>& points, size_t from, size_t to, Outline& out) {
        Contour& contour = out.AppendContour();
        for (size_t i = from; i <= to; ++i) contour.AppendPoint(OutlinePoint(points[i].x * 64, points[i].y * 64));
    };
    Outline all, cut;
    for (const std::vector<Point>& line : whole) path(line, 0, line.size() - 1, all);
    for (const auto& [from, to] : parts) path(whole[0], from, to, cut);
    path(whole[1], 0, 1, cut);
    TStroke pen;
    pen.width = 3;
    pen.lineCap = TStroke::ButtCap;
    pen.dashArray = std::make_shared<DashArray>(DashArray{7, 4, 1, 4});
    Context a(256, 256), b(256, 256);
    for (Context* c : {&a, &b}) {
        c->SetStroke(pen);
        c->SetColor(0xC0204080);
    }
    ASSERT_EQ(a.StrokePath(all, nullptr, true), 0);
    ASSERT_EQ(b.StrokePathFrom(cut, starts.data(), true), 0);
    int32_t drawn = 0, differing = 0;
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            drawn += a.At(x, y) != Bytes{0, 0, 0, 0};
            differing += a.At(x, y) != b.At(x, y);
        }
    EXPECT_EQ(differing, 0) << "of " << drawn;
    EXPECT_GT(drawn, 500);
}

namespace {

// A path of lines in pixels: each inner vector one contour.
using PixelPath = std::vector<std::vector<PointFP>>;

Outline OutlineOfPixels(const PixelPath& path) {
    Outline o;
    for (const std::vector<PointFP>& points : path) {
        Contour& c = o.AppendContour();
        for (const PointFP& p : points) c.AppendPoint(OutlinePoint(Round(p.x * 64), Round(p.y * 64)));
    }
    return o;
}

// Cuts a path at a distance along it (its contours one after the other): the lines before
// that point, the lines after it, and the point.
void CutPathAt(const PixelPath& path, double at, PixelPath& before, PixelPath& after, PointFP& cut) {
    double walked = 0;
    for (const std::vector<PointFP>& points : path) {
        std::vector<PointFP> head, tail;
        for (size_t i = 1; i < points.size(); ++i) {
            const PointFP a = points[i - 1], b = points[i];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            if (walked + length <= at) {
                if (head.empty()) head.push_back(a);
                head.push_back(b);
            } else if (walked >= at) {
                if (tail.empty()) tail.push_back(a);
                tail.push_back(b);
            } else {
                cut = a + (b - a) * ((at - walked) / length);
                if (head.empty()) head.push_back(a);
                head.push_back(cut);
                tail = {cut, b};
            }
            walked += length;
        }
        if (head.size() > 1) before.push_back(head);
        if (tail.size() > 1) after.push_back(tail);
    }
}

}  // namespace

TEST(ColorBitmapGraphicsContext, PastTheDashStepBudgetTheRestIsStrokedSolid) {
    // A pattern of a dash of 3 and a gap of 2 with 16,383 dots of no length 0.0001 apart,
    // which butt caps leave undrawn: 32,768 steps and one dash every 6.6383 pixels, so the
    // 2^20 steps the whole path may take are spent after 32 periods, 212.43 pixels. What
    // follows is stroked solid: the picture equals the path's dashes up to that point and a
    // solid stroke of the rest after it, but near the point itself, and one stroke more
    // than the dashes is made. Each line of the serpentine takes fewer steps than that,
    // so a bound per line let it all be dashed (89 dashes); a line that took more was left
    // bare after its 2^20 steps, a dash under way there going on from where it stopped
    // straight to the points of the next line.
    DashArray dots;
    for (int32_t i = 0; i < 16383; ++i) dots.insert(dots.end(), {0, 1e-4});
    DashArray dashFirst{3, 2}, dashLast = dots;
    dashFirst.insert(dashFirst.end(), dots.begin(), dots.end());
    dashLast.insert(dashLast.end(), {3, 2});
    const double period = 5 + 16383e-4;
    PixelPath serpentine(1);
    for (int32_t row = 0; row < 10; ++row) {
        const double y = 10 + 10 * row;
        serpentine[0].push_back(PointFP(row % 2 ? 60 : 10, y));
        serpentine[0].push_back(PointFP(row % 2 ? 10 : 60, y));
    }
    struct Case {
        const char* what;
        const DashArray* dashes;
        DashArray undotted;  // the same dashes and gaps without the dots
        PixelPath path;
        double solidFrom;  // along the path
        double seam;       // pixels near the point where the solid part starts that may differ
        int32_t strokes;
    };
    const Case cases[] = {
        {"lines each under the bound", &dashFirst, {3, 2 + 16383e-4}, serpentine, 32 * period, 3, 33},
        {"one line past the bound, then more",
         &dashFirst,
         {3, 2 + 16383e-4},
         {{{10, 20}, {290, 20}, {290, 60}}, {{10, 80}, {290, 80}}},
         32 * period,
         3,
         33},
        // Short lines end among the dots, each leaving an element under way, which goes on
        // along the next line without taking another step: lines cost no steps of their
        // own, so that a path of many lines under an ordinary pattern is dashed to its end.
        {"elements under way from the lines before",
         &dashLast,
         {0, 16383e-4, 3, 2},
         {{{10, 20}, {10.5, 20}, {11, 20}, {11.5, 20}, {12, 20}, {290, 20}, {290, 60}}},
         32 * period,
         3,
         33},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TStroke pen;
        pen.width = 3;
        pen.lineCap = TStroke::ButtCap;
        pen.dashArray = std::make_shared<DashArray>(*k.dashes);
        const auto engine = std::make_shared<OrvalisTest::StrokeCountingResources>();
        C32BitColorBitmapGraphicsContext drawn(engine, 300, 120);
        drawn.SetStroke(pen);
        drawn.SetColor(0xC0204080);
        ASSERT_EQ(drawn.StrokePath(OutlineOfPixels(k.path), nullptr, true), 0);
        EXPECT_EQ(engine->strokes, k.strokes);

        // The dashes before the point, made with few steps, and the rest solid.
        PixelPath before, after;
        PointFP seam;
        CutPathAt(k.path, k.solidFrom, before, after, seam);
        Context expected(300, 120);
        expected.SetColor(0xC0204080);
        pen.dashArray = std::make_shared<DashArray>(k.undotted);
        expected.SetStroke(pen);
        ASSERT_EQ(expected.StrokePath(OutlineOfPixels(before), nullptr, true), 0);
        pen.dashArray = nullptr;
        expected.SetStroke(pen);
        ASSERT_EQ(expected.StrokePath(OutlineOfPixels(after), nullptr, true), 0);

        int32_t differing = 0;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 300; ++x) {
                if (std::hypot(x + 0.5 - seam.x, y + 0.5 - seam.y) < k.seam) continue;
                const uint8_t* p = drawn.Bitmap()->Row(uint32_t(y)) + size_t(x) * 4;
                const Bytes got{p[0], p[1], p[2], p[3]};
                if (got != expected.At(x, y) && differing++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << fmt::format("{}", got) << " vs "
                                  << fmt::format("{}", expected.At(x, y));
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST(ColorBitmapGraphicsContext, PriorityWritesAndRectangleTests) {
    Context c(20, 20);
    c.WriteRectPriority(Rect(0, 0, 10, 10), 5);
    c.WriteRectPriority(Rect(0, 0, 10, 10), 3);  // lower: 5 stays
    EXPECT_EQ(c.At(4, 4), (Bytes{0, 0, 0, 5}));
    c.Set(12, 12, {255, 1, 2, 3});
    c.WriteRectPriority(Rect(10, 10, 20, 20), 9);  // drawn pixels take no priority
    EXPECT_EQ(c.At(12, 12), (Bytes{255, 1, 2, 3}));
    EXPECT_EQ(c.At(13, 12), (Bytes{0, 0, 0, 9}));

    struct Case {
        Rect rect;
        bool clip;
        uint8_t priority;
        int32_t answer;
    };
    const std::vector<Case> cases = {
        {Rect(0, 0, 10, 10), false, 6, 0},    // 5 below 6: free
        {Rect(0, 0, 10, 10), false, 5, 1},    // 5 reaches 5
        {Rect(-1, 0, 10, 10), false, 6, 2},   // reaches out
        {Rect(-1, 0, 10, 10), true, 6, 0},    // cut to (0, 0, 10, 10)
        {Rect(-5, -5, 0, 0), true, 6, 0},     // nothing left
        {Rect(12, 12, 13, 13), false, 255, 1},  // drawn
        {Rect(15, 15, 21, 16), false, 255, 2},
        {Rect(INT32_MIN, 0, INT32_MAX, 1), true, 6, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.TestRectOverlap(k.rect, k.clip, k.priority), k.answer)
            << k.rect.minX << "," << k.rect.minY << " " << int(k.priority);
    c.Clear();
    EXPECT_EQ(c.TestRectOverlap(Rect(0, 0, 20, 20), false, 1), 0);
}

TEST(ColorBitmapGraphicsContext, TransparentSourcesKeepLabelReservations) {
    // A fully transparent source over a reserved pixel draws nothing and keeps its
    // priority: from a paint server, by rectangle and by path (full and partial coverage),
    // and from a bitmap. A source that is not transparent takes the pixel.
    class TransparentServer final : public PaintServer {
    public:
        TColor ColorAt(int32_t, int32_t) const override { return TColor(0); }
        std::shared_ptr<const OrvalisCore::Bitmap> TileBitmap() const override { return nullptr; }
        std::shared_ptr<PaintServer> BlendedCopy(TColor) const override { return nullptr; }
    };
    const std::vector<std::pair<const char*, std::function<void(Context&)>>> draws = {
        {"server rectangle",
         [](Context& c) {
             c.SetPaint(TPaint{0xFF000000, std::make_shared<TransparentServer>()});
             c.FillRect(Rect(0, 0, 8, 8));
         }},
        {"server path",
         [](Context& c) {
             c.SetPaint(TPaint{0x80000000, std::make_shared<TransparentServer>()});
             c.FillPath(Square(16, 16, 8 * 64 - 16, 8 * 64 - 16));  // edges at a quarter pixel
         }},
        {"bitmap", [](Context& c) { c.DrawBitmap(OrvalisCore::Bitmap(96, 8, 8, 0), Point(0, 0)); }},
    };
    for (const auto& [what, draw] : draws) {
        Context c(8, 8);
        c.WriteRectPriority(Rect(0, 0, 8, 8), 5);
        draw(c);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(c.At(x, y), (Bytes{0, 0, 0, 5})) << what << " " << x << "," << y;
        EXPECT_EQ(c.TestRectOverlap(Rect(0, 0, 8, 8), false, 5), 1) << what;
    }
    Context c(2, 1);
    c.WriteRectPriority(Rect(0, 0, 2, 1), 5);
    c.SetColor(0x01000000);
    c.FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(c.At(0, 0), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(c.At(1, 0), (Bytes{0, 0, 0, 5}));
}

TEST(ColorBitmapGraphicsContext, RowsBlendAsPixelByPixel) {
    // Long runs are blended several pixels at a time; they must give the bytes that single
    // pixels give. Destinations and sources of random bytes (valid premultiplied pixels,
    // empty ones and reserved ones) in runs of opaque, transparent and mixed pixels.
    uint32_t seed = 7;
    auto next = [&] { return (seed = seed * 1664525 + 1013904223) >> 24; };
    auto pixel = [&](uint32_t kind) -> Bytes {
        const uint8_t a = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(next());
        if (a == 0) return {0, 0, 0, uint8_t(kind == 0 && next() < 64 ? next() : 0)};
        return {a, uint8_t(next() * a / 255), uint8_t(next() * a / 255), uint8_t(next() * a / 255)};
    };
    constexpr int32_t kWidth = 37, kHeight = 9;
    auto randomContext = [&](Context& c) {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) c.Set(x, y, pixel(next() & 3));
    };
    auto same = [](Context& a, Context& b, const std::string& what) {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) ASSERT_EQ(a.At(x, y), b.At(x, y)) << what << " " << x << "," << y;
    };
    for (const uint32_t alpha : {255u, 128u, 1u}) {
        // Bitmaps: whole, and one column at a time.
        for (const uint32_t type : {Bitmap::kArgb, Bitmap::kAlpha8}) {
            OrvalisCore::Bitmap source(type, kWidth, kHeight, 0);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    const uint32_t kind = uint32_t(x / 8) & 3;  // runs of each kind
                    const Bytes b = pixel(kind == 3 ? next() & 3 : kind);
                    if (type == Bitmap::kArgb)
                        std::memcpy(source.Row(uint32_t(y)) + x * 4, b.data(), 4);
                    else
                        source.Row(uint32_t(y))[x] = b[0];
                }
            Context whole(kWidth, kHeight), columns(kWidth, kHeight);
            randomContext(whole);
            std::memcpy(columns.Bitmap()->Data(), whole.Bitmap()->Data(), size_t(kWidth) * kHeight * 4);
            for (Context* c : {&whole, &columns}) c->SetColor(TColor(alpha << 24 | 0x3080C0));
            whole.DrawBitmap(source, Point(0, 0));
            for (int32_t x = 0; x < kWidth; ++x) {
                const OrvalisCore::Bitmap column = source.CopyRect(Rect(x, 0, x + 1, kHeight));
                columns.DrawBitmap(column, Point(x, 0));
            }
            same(whole, columns, fmt::format("bitmap type {} alpha {}", type, alpha));
        }
        // A path filled over whole rows against the same rectangle filled pixel by pixel.
        Context path(kWidth, kHeight), rect(kWidth, kHeight);
        randomContext(path);
        std::memcpy(rect.Bitmap()->Data(), path.Bitmap()->Data(), size_t(kWidth) * kHeight * 4);
        for (Context* c : {&path, &rect}) c->SetColor(TColor(alpha << 24 | 0x3080C0));
        path.FillPath(Square(64, 64, (kWidth - 1) * 64, (kHeight - 1) * 64));
        for (int32_t y = 1; y < kHeight - 1; ++y)
            for (int32_t x = 1; x < kWidth - 1; ++x) rect.FillRect(Rect(x, y, x + 1, y + 1));
        same(path, rect, fmt::format("path alpha {}", alpha));
    }
}

TEST(ColorBitmapGraphicsContext, PathPriorities) {
    Context c(20, 20);
    // Every pixel a span names counts, whatever its coverage: a sliver of 1/64 pixel.
    const Outline sliver = Square(5 * 64, 5 * 64, 5 * 64 + 1, 6 * 64);
    EXPECT_EQ(c.TestPathOverlap(sliver, 1), 0);
    c.Set(5, 5, {1, 0, 0, 0});
    EXPECT_EQ(c.TestPathOverlap(sliver, 1), 1);
    c.Clear();
    c.WritePathPriority(sliver, 7);
    EXPECT_EQ(c.At(5, 5), (Bytes{0, 0, 0, 7}));
    EXPECT_EQ(c.TestPathOverlap(sliver, 8), 0);
    EXPECT_EQ(c.TestPathOverlap(sliver, 7), 1);
    c.WritePathPriority(Square(0, 0, 20 * 64, 20 * 64), 300);  // priorities above 255 are 255
    EXPECT_EQ(c.At(0, 0), (Bytes{0, 0, 0, 255}));
}

TEST(ColorBitmapGraphicsContext, BitmapAndTextureTests) {
    Context c(10, 10);
    c.Set(3, 3, {255, 0, 0, 0});
    using B = OrvalisCore::Bitmap;
    struct Case {
        uint32_t type;
        int32_t answer;  // a 2 x 2 bitmap at (2, 2) whose pixel (1, 1) is set, over (3, 3) drawn
    };
    for (const Case& k : std::vector<Case>{{B::kMono, 1}, {B::kAlpha8, 1}, {B::kPaletted, 1}, {B::kArgb, 1},
                                           {B::kBgr, 1}}) {
        B b(k.type, 2, 2, 0);
        b.Row(1)[k.type == B::kMono ? 0 : (b.BitsPerPixel() / 8)] = k.type == B::kMono ? 0x40 : 0xFF;
        EXPECT_EQ(c.TestBitmapOverlap(b, Point(2, 2), false), k.answer) << k.type;
        // Moved one pixel, the set pixel misses.
        EXPECT_EQ(c.TestBitmapOverlap(b, Point(1, 2), false), 0) << k.type;
        EXPECT_EQ(c.TestBitmapOverlap(b, Point(9, 9), false), 2) << k.type;
        EXPECT_EQ(c.TestBitmapOverlap(b, Point(-1, 2), true), 0) << k.type;
    }
    EXPECT_EQ(CodeOf([&] { c.TestBitmapOverlap(B(B::kAlpha16, 2, 2, 0), Point(0, 0), true); }),
              ErrorCode::Unimplemented);
    // A BGR bitmap is opaque everywhere: any drawn pixel under it overlaps.
    EXPECT_EQ(c.TestBitmapOverlap(B(B::kBgr, 1, 1, 0), Point(3, 3), false), 1);
    Context empty(10, 10);
    EXPECT_EQ(empty.TestBitmapOverlap(B(B::kBgr, 4, 4, 0), Point(0, 0), false), 0);

    // A texture's transformed quadrilateral, tested at priority 1.
    B b(B::kArgb, 2, 2, 0);
    TestTexture texture(b);
    const TAffineTransform doubled(2, 0, 0, 2, 0, 0);
    EXPECT_EQ(c.TestTextureOverlap(texture, PointFP(0, 0), doubled, false), 1);   // (0..4) covers (3, 3)
    EXPECT_EQ(c.TestTextureOverlap(texture, PointFP(5, 5), doubled, false), 0);
    EXPECT_EQ(c.TestTextureOverlap(texture, PointFP(7, 7), doubled, false), 2);   // reaches 11
    EXPECT_EQ(c.TestTextureOverlap(texture, PointFP(7, 7), doubled, true), 0);
    empty.WriteRectPriority(Rect(6, 6, 7, 7), 1);
    EXPECT_EQ(empty.TestTextureOverlap(texture, PointFP(5.4, 5.4), doubled, false), 1);
}
