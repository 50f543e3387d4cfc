// The graphics context base: state and change flags, the clip box, solid and dashed
// strokes (patterns finer than a quarter pixel as one fainter stroke), fill-and-stroke,
// rectangles and projected integer points, seen through a context that records what
// reaches its drawing operations.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "../support/ResultCode.h"
#include "base/Result.h"
#include "geometry/AffineTransform.h"
#include "geometry/FastPath.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/GraphicsContext.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// Records every fill (with the paint it had) and every stroke of a path without dashes,
// the strokes as their centre lines: dashes arrive there one by one.
class RecordingContext : public GraphicsContext {
public:
    explicit RecordingContext(const Rect& bounds = Rect(0, 0, 100, 100), bool perspective = false)
        : GraphicsContext(nullptr, bounds, nullptr), iPerspective(perspective) {}

    int32_t DrawBitmap(const OrvalisCore::Bitmap&, const Point&) override { return 0; }
    int32_t FillPath(const MPath& path) override {
        if (failFills) throw Result(ErrorCode::Overflow);
        fills.push_back(path.OpenCopy());
        fillPaints.push_back(Paint());
        return fillCode;
    }
    int32_t DrawTexture(const Texture&, const Point2<double>&, const TAffineTransform&) override { return 0; }
    int32_t Clear() override { return 0; }
    bool IsPerspective() const override { return iPerspective; }
    int32_t StrokePath(const MPath& path, const TAffineTransform* transform, bool clip) override {
        if (!Stroke().dashArray) strokes.push_back(path.OpenCopy());
        return GraphicsContext::StrokePath(path, transform, clip);
    }
    int32_t ProjectPoint(Point2<double>& p, int32_t) override {
        p = Point2<double>(p.x * 1.5, p.y * 1.5);
        return iPerspective ? 0 : 6;
    }

    using GraphicsContext::ClearChangeFlags;

    std::vector<Outline> fills;
    std::vector<TPaint> fillPaints;
    std::vector<Outline> strokes;
    int32_t fillCode = 0;
    bool failFills = false;

private:
    bool iPerspective;
};

Outline Polyline(const std::vector<Point>& pixels, bool closed = false) {
    Outline o;
    Contour& c = o.AppendContour();
    for (const Point& p : pixels) c.AppendPoint(OutlinePoint(p.x * 64, p.y * 64));
    c.SetClosed(closed);
    return o;
}

// Contours of outline points given in pixels, their types kept.
Outline Contours(const std::vector<std::vector<OutlinePoint>>& contours) {
    Outline o;
    for (const std::vector<OutlinePoint>& points : contours) {
        Contour& c = o.AppendContour();
        for (const OutlinePoint& p : points) c.AppendPoint(OutlinePoint(p.x * 64, p.y * 64, p.type));
    }
    return o;
}

double LengthInPixels(const Outline& o) { return o.Length() / 64; }

std::shared_ptr<const DashArray> Dashes(std::vector<double> v) { return std::make_shared<DashArray>(std::move(v)); }

TStroke DashedPen(std::vector<double> dashes, int32_t cap = TStroke::ButtCap, double width = 2) {
    TStroke pen;
    pen.width = width;
    pen.lineCap = cap;
    pen.dashArray = Dashes(std::move(dashes));
    return pen;
}

// The pixel centre of a recorded dot (a fill of a closed outline).
PointFP CentreOf(const Outline& o) {
    const Rect b = o.Bounds();
    return PointFP((b.minX + b.maxX) / 128.0, (b.minY + b.maxY) / 128.0);
}

}  // namespace

TEST(GraphicsContext, StartingStateAndSetters) {
    RecordingContext c(Rect(0, 0, 100, 50));
    EXPECT_EQ(c.Clip(), Rect(0, 0, 100, 50));
    EXPECT_EQ(c.Color(), TColor(0xFF000000));
    EXPECT_EQ(c.BackgroundColor(), TColor(0));
    EXPECT_EQ(c.ChangeFlags(), -1);
    const TStroke& pen = c.Stroke();
    EXPECT_EQ(pen.width, 1.0);
    EXPECT_EQ(pen.lineCap, TStroke::RoundCap);
    EXPECT_EQ(pen.lineJoin, TStroke::RoundJoin);
    EXPECT_EQ(pen.miterLimit, 2.0);
    EXPECT_FALSE(pen.dashArray);
    // The clip widened by the pen width (1) in 26.6.
    EXPECT_EQ(c.ClipBox(), Rect(-64, -64, 101 * 64, 51 * 64));

    // Each setter marks its flag only when something changes.
    struct Case {
        const char* what;
        std::function<void(RecordingContext&)> set;
        int32_t flags;
    };
    const std::vector<Case> cases = {
        {"same colour", [](RecordingContext& x) { x.SetColor(0xFF000000); }, 0},
        {"colour", [](RecordingContext& x) { x.SetColor(0x80112233); }, GraphicsContext::PaintChanged},
        {"same paint", [](RecordingContext& x) { x.SetPaint(TPaint{}); }, 0},
        {"same alpha", [](RecordingContext& x) { x.SetAlpha(255); }, 0},
        {"alpha", [](RecordingContext& x) { x.SetAlpha(3); }, GraphicsContext::PaintChanged},
        {"same clip", [](RecordingContext& x) { x.SetClip(Rect(-5, -5, 200, 200)); }, 0},
        {"clip", [](RecordingContext& x) { x.SetClip(Rect(10, 10, 20, 20)); }, GraphicsContext::ClipChanged},
        {"pen", [](RecordingContext& x) { x.SetStroke(DashedPen({1, 2})); }, 0},
        {"same background", [](RecordingContext& x) { x.SetBackgroundColor(0); }, 0},
        {"background", [](RecordingContext& x) { x.SetBackgroundColor(0xFFFFFFFF); },
         GraphicsContext::BackgroundChanged},
    };
    for (const Case& k : cases) {
        RecordingContext x(Rect(0, 0, 100, 50));
        x.ClearChangeFlags();
        k.set(x);
        EXPECT_EQ(x.ChangeFlags(), k.flags) << k.what;
    }

    c.SetAlpha(0x180);  // only the low byte counts
    EXPECT_EQ(c.Color(), TColor(0x80000000));
    c.SetStroke(DashedPen({1}, TStroke::ButtCap, 3.5));  // rounds to 4
    EXPECT_EQ(c.ClipBox(), Rect(-4 * 64, -4 * 64, 104 * 64, 54 * 64));
    TGraphicsParam param;
    param.clip = Rect(-10, 5, 60, 500);
    param.paint.color = 0x12345678;
    c.SetGraphicsParam(param);
    EXPECT_EQ(c.Clip(), Rect(0, 5, 60, 50));
    EXPECT_EQ(c.Color(), TColor(0x12345678));
    EXPECT_FALSE(c.Stroke().dashArray);
    EXPECT_EQ(c.ClipBox(), Rect(-64, 4 * 64, 61 * 64, 51 * 64));
}

TEST(GraphicsContext, ClipOfPerspectiveContextsAndUnboundedClipBox) {
    // A perspective context keeps a clip larger than its bounds; the unbounded clip keeps
    // an unbounded box whatever the pen.
    RecordingContext c(Rect(0, 0, 100, 100), true);
    c.SetClip(Rect(-1000, -1000, 5000, 5000));
    EXPECT_EQ(c.Clip(), Rect(-1000, -1000, 5000, 5000));
    c.SetClip(Rect::Everything());
    TStroke wide;
    wide.width = 1e9;
    c.SetStroke(wide);
    EXPECT_EQ(c.ClipBox(), Rect::Everything());
    // Near the ends of the range the box saturates instead of wrapping.
    c.SetClip(Rect(INT32_MIN, 0, 10, INT32_MAX));
    EXPECT_EQ(c.ClipBox(), Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    // Disjoint clips of plain contexts leave an empty clip.
    RecordingContext plain;
    plain.SetClip(Rect(200, 200, 300, 300));
    EXPECT_TRUE(plain.Clip().IsEmpty());
}

TEST(GraphicsContext, FillRectAndProjectIntPoint) {
    RecordingContext c;
    EXPECT_EQ(c.FillRect(Rect(1, 2, 3, 4)), 0);
    ASSERT_EQ(c.fills.size(), 1u);
    const ContourView v = c.fills[0].Contour(0);
    ASSERT_EQ(v.PointCount(), 4u);
    EXPECT_EQ(v.Point(0).ToPoint(), Point(64, 128));
    EXPECT_EQ(v.Point(1).ToPoint(), Point(192, 128));
    EXPECT_EQ(v.Point(2).ToPoint(), Point(192, 256));
    EXPECT_EQ(v.Point(3).ToPoint(), Point(64, 256));
    EXPECT_EQ(CodeOf([&] { c.FillRect(Rect(0, 0, 40000000, 1)); }), ErrorCode::Overflow);

    // ProjectPoint's result rounded half away from zero, and its code passed on.
    RecordingContext p(Rect(0, 0, 10, 10), true);
    Point q(3, -3);  // 4.5 and -4.5
    EXPECT_EQ(p.ProjectIntPoint(q, 0), 0);
    EXPECT_EQ(q, Point(5, -5));
    RecordingContext failing;
    q = Point(1, 1);
    EXPECT_EQ(failing.ProjectIntPoint(q, 6), 6);
}

TEST(GraphicsContext, SolidStrokeFillsTheEnvelope) {
    RecordingContext c;
    const Outline line = Polyline({{10, 10}, {50, 10}});
    TStroke pen;
    pen.width = 4;
    pen.lineCap = TStroke::ButtCap;
    c.SetStroke(pen);
    ASSERT_EQ(c.StrokePath(line, nullptr, true), 0);
    ASSERT_EQ(c.fills.size(), 1u);
    EXPECT_EQ(c.fills[0].Bounds(), Rect(10 * 64, 8 * 64, 50 * 64, 12 * 64));

    // The identity counts as no transform; another moves the outline, its translation in
    // pixels.
    const TAffineTransform identity;
    ASSERT_EQ(c.StrokePath(line, &identity, true), 0);
    EXPECT_EQ(c.fills[1].Bounds(), c.fills[0].Bounds());
    const TAffineTransform moved(2, 0, 0, 1, 5, -3);
    ASSERT_EQ(c.StrokePath(line, &moved, true), 0);
    EXPECT_EQ(c.fills[2].Bounds(), Rect(25 * 64, 5 * 64, 105 * 64, 9 * 64));

    // With clip the outline is made only where it can reach the clip box: a line far
    // outside leaves little to fill.
    const Outline far = Polyline({{-1000000, 50}, {1000000, 50}});
    ASSERT_EQ(c.StrokePath(far, nullptr, true), 0);
    const Rect clipped = c.fills.back().Bounds();
    EXPECT_GE(clipped.minX, c.ClipBox().minX - 64 * 64);
    EXPECT_LE(clipped.maxX, c.ClipBox().maxX + 64 * 64);
    ASSERT_EQ(c.StrokePath(far, nullptr, false), 0);
    EXPECT_EQ(c.fills.back().Bounds().minX, -1000000 * 64);

    // A fill's code is the stroke's.
    c.fillCode = 6;
    EXPECT_EQ(c.StrokePath(line, nullptr, true), 6);
}

TEST(GraphicsContext, DashesFollowThePattern) {
    struct Case {
        const char* what;
        std::vector<double> dashes;
        Outline path;
        std::vector<double> lengths;  // of the dashes stroked, in order
    };
    constexpr int32_t quadratic = PointType::Quadratic, cubic = PointType::Cubic;
    const std::vector<Case> cases = {
        // Dashes of 10 run across the vertices of 3-pixel segments.
        {"across vertices",
         {10, 5},
         Polyline({{0, 0}, {3, 0}, {3, 3}, {6, 3}, {6, 6}, {9, 6}, {9, 9}, {12, 9}}),
         {10, 6}},
        // A gap of 0 is one pixel.
        {"no gap", {5, 0}, Polyline({{0, 0}, {20, 0}}), {5, 5, 5, 2}},
        // Elements run on from one segment to the next, and an odd count repeats with
        // dash and gap swapped.
        {"odd count", {3}, Polyline({{0, 0}, {5, 0}, {5, 10}}), {3, 3, 3}},
        {"negative gap", {4, -2}, Polyline({{0, 0}, {11, 0}}), {4, 4, 1}},
        // A dash still open where its contour's walk stops (a quadratic control point
        // followed by a cubic one) ends there, at (120, 40), and does not run on to the
        // start of the next contour, whose walk stops alike after its move.
        {"open at the end of its contour",
         {1000, 10},
         Contours({{{20, 40}, {120, 40}, {150, 100, quadratic}, {170, 60, cubic}, {250, 40}},
                   {{200, 200}, {210, 220, quadratic}, {230, 210, cubic}, {240, 200}}}),
         {100}},
    };
    for (const Case& k : cases) {
        RecordingContext c(Rect(0, 0, 256, 256));
        c.SetStroke(DashedPen(k.dashes));
        ASSERT_EQ(c.StrokePath(k.path, nullptr, true), 0) << k.what;
        std::vector<double> lengths;
        for (const Outline& o : c.strokes) lengths.push_back(LengthInPixels(o));
        ASSERT_EQ(lengths.size(), k.lengths.size()) << k.what;
        for (size_t i = 0; i < lengths.size(); ++i) EXPECT_NEAR(lengths[i], k.lengths[i], 0.02) << k.what << " " << i;
        // The pattern is back in the pen.
        EXPECT_TRUE(c.Stroke().dashArray) << k.what;
    }

    // The first dash of the polyline bends with it: its points include the vertices.
    RecordingContext c;
    c.SetStroke(DashedPen({10, 5}));
    c.StrokePath(Polyline({{0, 0}, {3, 0}, {3, 3}, {6, 3}, {6, 6}}), nullptr, true);
    ASSERT_FALSE(c.strokes.empty());
    EXPECT_EQ(c.strokes[0].Contour(0).PointCount(), 5u);  // start, three vertices, the end
}

TEST(GraphicsContext, TransformedDashesAreMadeOnlyNearTheClip) {
    // A line of ten million pixels under a scale of 2 on a 100-pixel context: only the
    // dashes within the clip carried back through the transform (about 50 pixels, 10
    // periods of 5) are made, not half a million.
    RecordingContext c;
    c.SetStroke(DashedPen({3, 2}));
    const TAffineTransform scale(2, 0, 0, 2, 0, 0);
    ASSERT_EQ(c.StrokePath(Polyline({{0, 10}, {10000000, 10}}), &scale, true), 0);
    EXPECT_GE(c.strokes.size(), 10u);
    EXPECT_LE(c.strokes.size(), 12u);
    // A transform without an inverse keeps the whole pattern (none of it is visible).
    RecordingContext flat;
    flat.SetStroke(DashedPen({3, 2}));
    const TAffineTransform singular(2, 0, 0, 0, 0, 0);
    ASSERT_EQ(flat.StrokePath(Polyline({{0, 10}, {100, 10}}), &singular, true), 0);
    EXPECT_EQ(flat.strokes.size(), 20u);
}

TEST(GraphicsContext, DashesThatCannotReachTheClipOnlyMoveThePatternOn) {
    // A line of 90,000 units ending at the origin, on a 64-pixel context under a rotation
    // by 30 degrees and then a squeeze along x to 1 / 125,000, as the SVG document that
    // found this drew its lines: the whole line lies in the clip carried back through the
    // transform (a box millions of units wide), yet only its last 128 units reach the
    // picture. Only the dashes near those are stroked (all 12,858 were, one per period of
    // 7), and they lie where the pattern puts them: at whole periods from the start at
    // x = 90,000, so dashes start at x = 1 + 7k and the last one runs from 1 to 0. Dots of
    // a pattern [0, 7] are left out alike and lie at the same places.
    const double angle = std::acos(-1.0) / 6, squeeze = 64 / 8e6;
    const TAffineTransform view(squeeze * std::cos(angle), std::sin(angle), -squeeze * std::sin(angle), std::cos(angle),
                                0, 0);
    struct Case {
        std::vector<double> dashes;
        int32_t cap, join;
    };
    const Case cases[] = {{{5, 2}, TStroke::ButtCap, TStroke::MiterJoin},
                          {{0, 7}, TStroke::RoundCap, TStroke::RoundJoin}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dashes[0]);
        RecordingContext c(Rect(0, 0, 64, 64));
        TStroke pen = DashedPen(k.dashes, k.cap, 1);
        pen.lineJoin = k.join;
        pen.miterLimit = 4;
        c.SetStroke(pen);
        ASSERT_EQ(c.StrokePath(Polyline({{90000, 0}, {0, 0}}), &view, false), 0);
        // 19 start on the picture's 128 units, a few more within the pen's reach.
        EXPECT_GE(c.fills.size(), 19u);
        EXPECT_LE(c.fills.size(), 30u);
        std::vector<double> starts;
        if (k.dashes[0] > 0) {
            for (const Outline& o : c.strokes) starts.push_back(o.Contour(0).Point(0).x / 64.0);
            ASSERT_FALSE(c.strokes.empty());
            EXPECT_NEAR(LengthInPixels(c.strokes.back()), 1, 0.02);
        } else {
            // Dots are filled on the device, where y is x / 2 along the line.
            for (const Outline& o : c.fills) starts.push_back(CentreOf(o).y / std::sin(angle));
        }
        ASSERT_FALSE(starts.empty());
        EXPECT_NEAR(starts.back(), 1, 0.05);
        for (double x : starts) EXPECT_NEAR(std::remainder(x - 1, 7), 0, 0.05) << x;
    }
}

TEST(GraphicsContext, EachContourRestartsThePattern) {
    RecordingContext c;
    c.SetStroke(DashedPen({5, 5}));
    Outline two = Polyline({{0, 0}, {8, 0}});
    Contour& second = two.AppendContour();
    second.AppendPoint(OutlinePoint(0, 20 * 64));
    second.AppendPoint(OutlinePoint(8 * 64, 20 * 64));
    ASSERT_EQ(c.StrokePath(two, nullptr, true), 0);
    ASSERT_EQ(c.strokes.size(), 2u);
    for (const Outline& o : c.strokes) EXPECT_NEAR(LengthInPixels(o), 5, 0.02);
    EXPECT_EQ(c.strokes[1].Contour(0).Point(0).ToPoint(), Point(0, 20 * 64));
    // A closed contour is dashed round to its start.
    RecordingContext r;
    r.SetStroke(DashedPen({30, 10}));
    r.StrokePath(Polyline({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true), nullptr, true);
    ASSERT_EQ(r.strokes.size(), 2u);
    EXPECT_NEAR(LengthInPixels(r.strokes[1]), 30, 0.02);
}

TEST(GraphicsContext, DashesOfNoLengthShowOnlyTheirCaps) {
    // [0, 4] puts a dot every 4 pixels; round caps draw discs, square caps squares along
    // the line, butt caps nothing.
    for (int32_t cap : {TStroke::RoundCap, TStroke::SquareCap, TStroke::ButtCap}) {
        RecordingContext c;
        c.SetStroke(DashedPen({0, 4}, cap, 2));
        ASSERT_EQ(c.StrokePath(Polyline({{10, 10}, {30, 10}}), nullptr, true), 0);
        EXPECT_TRUE(c.strokes.empty());
        if (cap == TStroke::ButtCap) {
            EXPECT_TRUE(c.fills.empty());
            continue;
        }
        ASSERT_EQ(c.fills.size(), 5u) << cap;
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(CentreOf(c.fills[i]), PointFP(10 + 4.0 * double(i), 10)) << cap;
            EXPECT_EQ(c.fills[i].Bounds().Width(), 128) << cap;
        }
    }
    // Along a diagonal a square dot turns with the line: its corners lie on the axes
    // through its centre.
    RecordingContext d;
    d.SetStroke(DashedPen({0, 100}, TStroke::SquareCap, 2));
    d.StrokePath(Polyline({{10, 10}, {30, 30}}), nullptr, true);
    ASSERT_EQ(d.fills.size(), 1u);
    EXPECT_NEAR(double(d.fills[0].Bounds().Width()), 2 * std::sqrt(2.0) * 64, 2);
}

TEST(GraphicsContext, DegenerateDashArraysEndInBoundedTime) {
    // Elements of no length or below 1e-5 over a line far longer than the clip: only the dots
    // near the clip are made, and the whole path has a bounded number of steps. So too with
    // a pen whose corners have no bound (a miter limit of 0), and nothing with an empty clip.
    for (const std::vector<double>& dashes : std::vector<std::vector<double>>{{0}, {0, 0, 0}, {1e-9}, {1e-300, -5}}) {
        for (const int32_t join : {TStroke::RoundJoin, TStroke::BevelJoin}) {
            RecordingContext c;
            TStroke pen = DashedPen(dashes, TStroke::RoundCap);
            pen.lineJoin = join;
            pen.miterLimit = join == TStroke::RoundJoin ? 2 : 0;
            c.SetStroke(pen);
            ASSERT_EQ(c.StrokePath(Polyline({{-30000000, 50}, {30000000, 50}, {30000000, 60}}), nullptr, false), 0);
            EXPECT_LT(c.fills.size(), 400u);
            EXPECT_GT(c.fills.size(), 50u);
            RecordingContext empty;
            empty.SetClip(Rect(50, 50, 40, 40));
            empty.SetStroke(pen);
            ASSERT_EQ(empty.StrokePath(Polyline({{-30000000, 50}, {30000000, 50}}), nullptr, false), 0);
            EXPECT_TRUE(empty.fills.empty());
        }
    }
    // An empty array draws nothing.
    RecordingContext e;
    e.SetStroke(DashedPen({}));
    EXPECT_EQ(e.StrokePath(Polyline({{0, 0}, {50, 0}}), nullptr, true), 0);
    EXPECT_TRUE(e.fills.empty());
}

TEST(GraphicsContext, DashArraysWithEndlessElements) {
    // An element of infinite length (a style sheet's length times a line width beyond the
    // range of a double) is a dash or a gap that never ends; the pattern then never repeats.
    // Its dash share was infinity over infinity, a NaN rounded to an integer at the end of the
    // path (undefined behaviour: the sanitizers stop the program); the map-drawing fuzz target
    // reached it through an area border dashed 0.5, 0, 1e310 in units of its width of 2.
    constexpr double kEndless = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> dashes;
        bool closed;
        std::vector<double> lengths;  // of the dashes stroked, in order
    };
    const Case cases[] = {
        {{1, 0, kEndless}, true, {1, 78}},  // a gap of no length is one pixel
        {{kEndless}, false, {40}},
        {{kEndless, 2}, false, {40}},
        {{3, kEndless}, false, {3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dashes[0] << " " << k.dashes.size());
        RecordingContext c;
        c.SetStroke(DashedPen(k.dashes, TStroke::RoundCap));
        const Outline path = k.closed ? Polyline({{10, 10}, {30, 10}, {30, 30}, {10, 30}}, true)
                                      : Polyline({{10, 10}, {30, 10}, {30, 30}});
        ASSERT_EQ(c.StrokePath(path, nullptr, true), 0);
        std::vector<double> lengths;
        for (const Outline& o : c.strokes) lengths.push_back(LengthInPixels(o));
        ASSERT_EQ(lengths.size(), k.lengths.size());
        for (size_t i = 0; i < lengths.size(); ++i) EXPECT_NEAR(lengths[i], k.lengths[i], 0.02) << i;
    }
}

TEST(GraphicsContext, DashesFinerThanAQuarterPixelDrawAsAFainterLine) {
    // Ten segments of 9,000,000 units dashed [5, 2], drawn 64 pixels wide: each period is
    // under a ten-thousandth of a pixel along the lines, so they are one solid stroke in
    // the paint's alpha times 5 / 7, not thirteen million dashes.
    {
        RecordingContext c;
        c.SetPaint(TPaint{0xFF000000, nullptr});
        c.SetStroke(DashedPen({5, 2}, TStroke::ButtCap, 1));
        std::vector<Point> zigzag;
        for (int32_t i = 0; i <= 10; ++i) zigzag.push_back(Point(i % 2 ? 9000000 : 0, 0));
        const TAffineTransform view(64 / 9e6, 0, 0, 64 / 9.0, 0, 0);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(c.StrokePath(Polyline(zigzag), &view, false), 0);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
        ASSERT_EQ(c.strokes.size(), 1u);
        EXPECT_EQ(c.strokes[0].Contour(0).PointCount(), 11u);
        ASSERT_EQ(c.fillPaints.size(), 1u);
        EXPECT_EQ(c.fillPaints[0].color.Alpha(), 182u);  // 255 x 5 / 7
        EXPECT_EQ(c.Paint().color.Alpha(), 255u);
        EXPECT_TRUE(c.Stroke().dashArray);
    }
    // Without a transform the period is in pixels: under a quarter pixel one stroke, the
    // dash share counting caps (a pen width for round and square caps); at a quarter pixel
    // or more every dash.
    struct Case {
        std::vector<double> dashes;
        int32_t cap;
        size_t strokes;
        uint32_t alpha;  // of the fills
    };
    const Case cases[] = {
        {{0.1, 0.1}, TStroke::ButtCap, 1, 128},
        {{0.05, 0.15}, TStroke::ButtCap, 1, 64},
        {{0.05}, TStroke::ButtCap, 1, 128},  // dash and gap swap: half
        {{0.01, 0.2}, TStroke::RoundCap, 1, 255},
        {{0.125, 0.125}, TStroke::ButtCap, 80, 255},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dashes[0] << " cap " << k.cap);
        RecordingContext c;
        c.SetPaint(TPaint{0xFF000000, nullptr});
        c.SetStroke(DashedPen(k.dashes, k.cap, 2));
        ASSERT_EQ(c.StrokePath(Polyline({{10, 10}, {30, 10}}), nullptr, true), 0);
        EXPECT_EQ(c.strokes.size(), k.strokes);
        ASSERT_FALSE(c.fillPaints.empty());
        for (const TPaint& paint : c.fillPaints) EXPECT_EQ(paint.color.Alpha(), k.alpha);
    }
    // A faint line carries the pattern's phase on: 1000 units along x under a scale of
    // 0.001 hold 100 periods of [6, 4], so the line up after it starts a dash; 1003 units
    // leave 3 of the first dash for it.
    for (const int32_t run : {1000, 1003}) {
        RecordingContext c;
        c.SetStroke(DashedPen({6, 4}));
        const TAffineTransform squeeze(0.001, 0, 0, 1, 0, 0);
        ASSERT_EQ(c.StrokePath(Polyline({{0, 0}, {run, 0}, {run, 23}}), &squeeze, true), 0);
        std::vector<double> lengths;
        for (const Outline& o : c.strokes) lengths.push_back(LengthInPixels(o));
        const std::vector<double> expected = run == 1000 ? std::vector<double>{6, 6, 3, double(run)}
                                                         : std::vector<double>{3, 6, 6, double(run)};
        ASSERT_EQ(lengths.size(), expected.size()) << run;
        for (size_t i = 0; i < lengths.size(); ++i) EXPECT_NEAR(lengths[i], expected[i], 0.02) << run << " " << i;
    }
}

TEST(GraphicsContext, DashArrayComesBackWhenAStrokeThrows) {
    RecordingContext c;
    c.SetStroke(DashedPen({5, 5}));
    c.failFills = true;
    EXPECT_EQ(CodeOf([&] { c.StrokePath(Polyline({{0, 0}, {50, 0}}), nullptr, true); }), ErrorCode::Overflow);
    ASSERT_TRUE(c.Stroke().dashArray);
    EXPECT_EQ(c.Stroke().dashArray->size(), 2u);
    // A failing dash ends the stroke with its code.
    c.failFills = false;
    c.fillCode = 6;
    EXPECT_EQ(c.StrokePath(Polyline({{0, 0}, {50, 0}}), nullptr, true), 6);
    EXPECT_EQ(c.fills.size(), 1u);
}

TEST(GraphicsContext, FillAndStroke) {
    const Outline square = Polyline({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, true);
    TPaint border;
    border.color = 0xFF0000FF;
    struct Case {
        const char* what;
        TColor fill;
        TColor border;
        size_t fills;   // the fill's and the stroke's
        size_t strokes;
    };
    const std::vector<Case> cases = {
        {"both", 0xFF00FF00, 0xFF0000FF, 2, 1},
        {"fill only", 0xFF00FF00, 0x00FFFFFF, 1, 0},
        {"border only", 0x00FFFFFF, 0xFF0000FF, 1, 1},
        {"neither", 0x00FFFFFF, 0x00FFFFFF, 0, 0},
    };
    for (const Case& k : cases) {
        RecordingContext c;
        c.SetColor(k.fill);
        TPaint b;
        b.color = k.border;
        EXPECT_EQ(c.FillAndStroke(square, b, nullptr), 0) << k.what;
        EXPECT_EQ(c.fills.size(), k.fills) << k.what;
        EXPECT_EQ(c.strokes.size(), k.strokes) << k.what;
        if (k.strokes) {
            EXPECT_EQ(c.fillPaints.back().color, k.border) << k.what;
        }
        EXPECT_EQ(c.Color(), k.fill) << k.what;  // restored
    }
    // A transform moves the fill (translation in pixels); a failing fill ends it.
    RecordingContext c;
    const TAffineTransform moved(1, 0, 0, 1, 100, 0);
    EXPECT_EQ(c.FillAndStroke(square, border, &moved), 0);
    EXPECT_EQ(c.fills[0].Bounds(), Rect(110 * 64, 10 * 64, 120 * 64, 20 * 64));
    EXPECT_GE(c.fills[1].Bounds().minX, 109 * 64);
    c.fillCode = 6;
    EXPECT_EQ(c.FillAndStroke(square, border, nullptr), 6);
    EXPECT_EQ(c.fills.size(), 3u);
}
