#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/Result.h"
#include "geometry/PointProjector.h"
#include "geometry/Path.h"
#include "geometry/PathWalker.h"

using namespace OrvalisCore;

namespace OrvalisCore {
void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
void PrintTo(const Rect& r, std::ostream* out) {
    *out << "(" << r.minX << ", " << r.minY << ", " << r.maxX << ", " << r.maxY << ")";
}
}  // namespace OrvalisCore

namespace {

Outline MakePath(const std::vector<std::vector<Point>>& contours, bool closed = false) {
    Outline path;
    for (const auto& points : contours) {
        Contour& c = path.AppendContour();
        for (const Point& p : points) c.AppendPoint(OutlinePoint(p));
        c.SetClosed(closed);
    }
    return path;
}

Outline Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return MakePath({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, true);
}

using Spans = std::array<Rect, 3>;

}  // namespace

TEST(PathWalker, ForwardAlongContours) {
    const Outline corner = MakePath({{{0, 0}, {10, 0}, {10, 10}}});
    struct Case {
        std::vector<double> steps;
        Point position;
        bool walked;
    } cases[] = {
        {{15}, {10, 5}, true},
        {{5, 10}, {10, 5}, true},
        {{0}, {0, 0}, true},
        {{-3}, {0, 0}, true},
        {{NAN}, {0, 0}, true},
        {{20}, {10, 10}, true},
        {{100}, {10, 10}, false},  // ends at the end of the last segment
        {{3.3}, {3, 0}, true},
        {{12.5}, {10, 3}, true},   // 2.5 rounds half away from zero
    };
    for (const Case& c : cases) {
        TPathWalker walker(corner);
        bool walked = true;
        for (double d : c.steps) walked = walker.Forward(d);
        EXPECT_EQ(walked, c.walked) << c.steps[0];
        EXPECT_EQ(walker.Position(), c.position) << c.steps[0];
    }

    TPathWalker walker(corner);
    EXPECT_EQ(walker.Angle(), std::atan2(-10.0, 0.0));
    walker.Forward(11);
    EXPECT_EQ(walker.PointIndex(), 1u);
    EXPECT_EQ(walker.Dx(), 0);
    EXPECT_EQ(walker.Dy(), 10);
    EXPECT_EQ(walker.Angle(), 0);

    // Gaps between contours do not count; a contour of one point is passed over.
    const Outline pieces = MakePath({{{0, 0}, {10, 0}}, {{50, 50}}, {{100, 0}, {100, 10}}});
    TPathWalker across(pieces);
    EXPECT_TRUE(across.Forward(15));
    EXPECT_EQ(across.Position(), Point(100, 5));
    EXPECT_EQ(across.ContourIndex(), 2u);
}

TEST(PathWalker, EmptyPath) {
    const Outline empty;
    TPathWalker walker(empty);
    EXPECT_EQ(walker.Position(), Point(0, 0));
    EXPECT_FALSE(walker.Forward(1));
    EXPECT_TRUE(walker.Forward(0));
    EXPECT_EQ(walker.Position(), Point(0, 0));
    EXPECT_FALSE(walker.NextContour());
    walker.MoveToNearestPoint(PointFP(5, 5));
    EXPECT_EQ(walker.Position(), Point(0, 0));

    const Outline emptyContours = MakePath({{}, {}});
    TPathWalker second(emptyContours);
    EXPECT_FALSE(second.Forward(1));
    second.MoveToNearestPoint(PointFP(5, 5));
    EXPECT_EQ(second.Position(), Point(0, 0));
}

TEST(PathWalker, NearestPointAndNextContour) {
    const Outline lines = MakePath({{{0, 0}, {100, 0}}, {{0, 50}, {40, 50}, {40, 90}}});
    TPathWalker walker(lines);
    walker.MoveToNearestPoint(PointFP(45, 60.2));
    EXPECT_EQ(walker.ContourIndex(), 1u);
    EXPECT_EQ(walker.PointIndex(), 1u);
    EXPECT_EQ(walker.Position(), Point(40, 60));
    EXPECT_EQ(walker.Distance(), 10);
    EXPECT_EQ(walker.View().PointCount(), 3u);
    EXPECT_TRUE(walker.Forward(20));
    EXPECT_EQ(walker.Position(), Point(40, 80));

    walker.MoveToNearestPoint(PointFP(30, -4));
    EXPECT_EQ(walker.ContourIndex(), 0u);
    EXPECT_EQ(walker.Position(), Point(30, 0));
    EXPECT_TRUE(walker.NextContour());
    EXPECT_EQ(walker.ContourIndex(), 1u);
    EXPECT_EQ(walker.Position(), Point(0, 50));
    // On the last contour: to its last segment once, then no further.
    EXPECT_TRUE(walker.NextContour());
    EXPECT_EQ(walker.PointIndex(), 1u);
    EXPECT_EQ(walker.Position(), Point(40, 50));
    EXPECT_FALSE(walker.NextContour());

    // Inside a closed contour the point is its own nearest point.
    const Outline square = Square(0, 0, 100, 100);
    TPathWalker inside(square);
    inside.MoveToNearestPoint(PointFP(30.4, 60.5));
    EXPECT_EQ(inside.Position(), Point(30, 61));
}

TEST(InteriorLabelPositions, SquareGivesWidestSpansNearTheCentroid) {
    const Outline square = Square(0, 0, 1000, 1000);
    // Scan lines y = 0, 64, ... 960 each give the span 0 .. 1000, scored 1000 - 2 |y - 500|;
    // label boxes reach 64 above and below, so spans two lines apart do not collide.
    Spans spans = square.FindInteriorLabelPositions(nullptr, 400, 1, 1, PointFP(0, 1), nullptr, nullptr);
    EXPECT_EQ(spans, (Spans{Rect(0, 512, 1000, 512), Rect(0, 384, 1000, 384), Rect(0, 640, 1000, 640)}));

    // A label of more than four times the width fits nowhere.
    EXPECT_EQ(square.FindInteriorLabelPositions(nullptr, 4004, 1, 1, PointFP(0, 1), nullptr, nullptr), Spans{});
    EXPECT_EQ(Outline().FindInteriorLabelPositions(nullptr, 10, 1, 1, PointFP(0, 1), nullptr, nullptr), Spans{});

    // Only one place in a strip two lines high (the first line taken blocks the better
    // second one): the rest stay zero.
    const Outline strip = Square(0, 0, 1000, 100);
    spans = strip.FindInteriorLabelPositions(nullptr, 400, 1, 1, PointFP(0, 1), nullptr, nullptr);
    EXPECT_EQ(spans, (Spans{Rect(0, 0, 1000, 0), Rect(), Rect()}));

    // Around the origin the best line is taken too: free places block nothing.
    const Outline centred = Square(-500, -500, 500, 500);
    spans = centred.FindInteriorLabelPositions(nullptr, 400, 1, 1, PointFP(0, 1), nullptr, nullptr);
    EXPECT_EQ(spans[0], Rect(-500, 12, 500, 12));
}

TEST(InteriorLabelPositions, ClipBoundsAndBadInput) {
    const Outline square = Square(0, 0, 1000, 1000);
    const Rect away(5000, 5000, 6000, 6000);
    EXPECT_EQ(square.FindInteriorLabelPositions(nullptr, 100, 1, 1, PointFP(0, 1), nullptr, &away), Spans{});

    // Half the square: lines 0 .. 448 of the lower half, centred on y = 250.
    const Rect lower(0, 0, 1000, 500);
    Spans spans = square.FindInteriorLabelPositions(nullptr, 100, 1, 1, PointFP(0, 1), nullptr, &lower);
    EXPECT_EQ(spans[0], Rect(0, 256, 1000, 256));
    for (const Rect& s : spans) EXPECT_LT(s.minY, 500);

    // Given bounds limit the lines.
    const Rect band(0, 700, 1000, 900);
    spans = square.FindInteriorLabelPositions(nullptr, 100, 1, 1, PointFP(0, 1), &band, nullptr);
    for (const Rect& s : spans) {
        EXPECT_TRUE(s == Rect() || s.minY >= 700) << s.minY;
    }

    // A comb of 100 teeth crosses each line 200 times; the crossings past the first 64 (in
    // path order, left to right along the teeth) are ignored.
    Outline comb;
    Contour& c = comb.AppendContour();
    for (int32_t t = 0; t < 100; ++t) {
        c.AppendPoint({t * 200, 0});
        c.AppendPoint({t * 200, 1000});
        c.AppendPoint({t * 200 + 100, 1000});
        c.AppendPoint({t * 200 + 100, 0});
    }
    c.AppendPoint({19900, -100});
    c.AppendPoint({0, -100});
    c.SetClosed(true);
    spans = comb.FindInteriorLabelPositions(nullptr, 100, 1, 1, PointFP(0, 1), nullptr, nullptr);
    int teeth = 0;
    for (const Rect& s : spans) {
        EXPECT_TRUE(s.minY < 0 || s.maxX <= 32 * 200) << s.maxX;
        teeth += s.minY >= 0 && s != Rect();
    }
    EXPECT_GT(teeth, 0);  // without the bound the teeth nearest the centroid, far right, would win

    // Zero area and extreme coordinates give defined results.
    const Outline line = MakePath({{{0, 0}, {1000, 0}, {0, 0}}}, true);
    EXPECT_EQ(line.FindInteriorLabelPositions(nullptr, 100, 1, 1, PointFP(0, 1), nullptr, nullptr), Spans{});
    const Outline huge = Square(INT32_MIN, INT32_MIN + 1000000, INT32_MAX, INT32_MIN + 1000640);
    spans = huge.FindInteriorLabelPositions(nullptr, 100, INT32_MAX, INT32_MAX, PointFP(0, 1), nullptr, nullptr);
    EXPECT_EQ(spans[0].minX, INT32_MIN);
    EXPECT_EQ(spans[0].maxX, INT32_MAX);
}

namespace {

// A context whose "perspective" doubles distances from the origin on the display.
class DoublingContext : public MPointProjector {
public:
    bool IsPerspective() const override { return true; }
    bool EnablePerspective(bool on) override {
        ++switches;
        bool previous = perspective;
        perspective = on;
        return previous;
    }
    int32_t UnprojectPoint(Point2<double>& p, int32_t bits) override {
        EXPECT_EQ(bits, 6);
        p = p * 0.5;
        return 0;
    }
    int32_t ProjectPoint(Point2<double>& p, int32_t) override {
        p = p * 2.0;
        return 0;
    }

    bool perspective = false;
    int switches = 0;
};

}  // namespace

TEST(InteriorLabelPositions, TurnedAndPerspectiveSearches) {
    // Up (1, 0): the spans run along (0, 1), down the length of a tall rectangle; the
    // search lines lie 64 apart across it (x = 200, 136, 72, 8).
    const Outline tall = Square(0, 0, 200, 2000);
    Spans spans = tall.FindInteriorLabelPositions(nullptr, 400, 1, 1, PointFP(1, 0), nullptr, nullptr);
    EXPECT_EQ(spans, (Spans{Rect(72, 0, 72, 2000), Rect(200, 0, 200, 2000), Rect()}));

    // Turned by 45 degrees: the spans run along (1, 1) through a diamond's long axis.
    const Outline diamond = MakePath({{{0, 0}, {1000, 1000}, {900, 1100}, {-100, 100}}}, true);
    const double s2 = std::numbers::sqrt2 / 2;
    spans = diamond.FindInteriorLabelPositions(nullptr, 400, 1, 1, PointFP(s2, s2), nullptr, nullptr);
    const Rect& best = spans[0];
    EXPECT_NEAR(best.maxX - best.minX, best.maxY - best.minY, 2);
    EXPECT_GT(std::abs(best.maxX - best.minX), 600);

    // Through a perspective context: the search runs on the flat plane and the spans are
    // projected back; the context's setting is restored.
    DoublingContext context;
    const Outline square = Square(0, 0, 2000, 2000);
    spans = square.FindInteriorLabelPositions(&context, 400, 1, 1, PointFP(0, 1), nullptr, nullptr);
    EXPECT_EQ(context.switches, 2);
    EXPECT_FALSE(context.perspective);
    EXPECT_EQ(spans[0], Rect(0, 1024, 2000, 1024));
}

TEST(SmoothCorners, GentleCornersGetControlPoints) {
    // A regular octagon turns by 45 degrees at each corner: every edge is smoothed, its
    // control point where the tangents at its two corners meet.
    Outline octagon;
    Contour& c = octagon.AppendContour();
    const double r = 10000;
    for (int i = 0; i < 8; ++i) {
        double a = i * std::numbers::pi / 4;
        c.AppendPoint({int32_t(std::lround(r * std::cos(a))), int32_t(std::lround(r * std::sin(a)))});
    }
    c.SetClosed(true);
    EXPECT_TRUE(octagon.CanSmoothCorners());
    Outline smooth = octagon.SmoothCorners();
    ASSERT_EQ(smooth.ContourCount(), 1u);
    ContourView v = smooth.Contour(0);
    ASSERT_EQ(v.PointCount(), 16u);
    EXPECT_TRUE(v.Closed());
    const double expected = r / std::cos(std::numbers::pi / 8);
    for (size_t i = 0; i < 16; ++i) {
        OutlinePoint p = v.Point(i);
        EXPECT_EQ(p.type, i % 2 ? PointType::Quadratic : PointType::OnCurve);
        if (i % 2) {
            EXPECT_NEAR(std::hypot(p.x, p.y), expected, 2) << i;
        }
    }

    // Square corners are sharp; short contours are copied unchanged.
    const Outline square = Square(0, 0, 100, 100);
    EXPECT_FALSE(square.CanSmoothCorners());
    EXPECT_EQ(square.SmoothCorners(), square);
    const Outline two = MakePath({{{0, 0}, {10, 10}}});
    EXPECT_EQ(two.SmoothCorners(), two);

    // Along an open polyline the edges at the ends stay straight; the inner edge between
    // two gentle left turns is smoothed, its tangents running along the end edges.
    const Outline bend = MakePath({{{0, 0}, {1000, 0}, {2000, 300}, {2800, 1000}}});
    Outline bent = bend.SmoothCorners();
    ContourView b = bent.Contour(0);
    ASSERT_EQ(b.PointCount(), 5u);
    EXPECT_EQ(b.Point(2).type, PointType::Quadratic);
    const OutlinePoint control = b.Point(2);
    EXPECT_EQ(control.y, 0);  // on the line of the first edge
}
