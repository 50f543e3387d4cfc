/*
 * Checks the outlines that the shape and arc builders produce, point by point, so a change in
 * rounding, point order or piece count fails a test. Calls that take a Point with double radii
 * work in 64ths: a radius of 1 spans 64 coordinate units, while the Set calls use their doubles
 * unscaled. A third value of 2 in an expected point marks a cubic control point. An arc is cut
 * into pieces of at most a quarter turn, and a piece adds two control points and an end, so n
 * pieces give 3n points, plus one if the start is appended too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/Result.h"
#include "geometry/Path.h"
#include "geometry/Shapes.h"

using namespace OrvalisCore;

namespace {

constexpr double kPi = std::numbers::pi;

// Stores bare points: AppendPoint drops the curve flag through ToPoint, and MayHaveCurves reports
// that control points cannot be kept. The arc tests use it to check that the builders then append
// nothing.
class PlainContour : public ContourBase<Point> {
public:
    bool MayHaveCurves() const override { return false; }
    void AppendPoint(const OutlinePoint& p) override { iPoints.push_back(p.ToPoint()); }
    OutlinePoint* OutlinePointData() override { return nullptr; }
    // Contours also have a member function named Point, so the qualified name makes clear that the
    // type is meant.
    OrvalisCore::Point* PointData() override { return iPoints.data(); }
};

// Copies through the MContour interface into a vector, so that one comparison covers the count,
// the order and the flags of the points.
std::vector<OutlinePoint> PointsOf(const MContour& c) {
    std::vector<OutlinePoint> out;
    for (size_t i = 0; i < c.PointCount(); ++i) out.push_back(c.Point(i));
    return out;
}

// Turns a thrown Result into its code. A call that does not throw gives 0, so a missing exception
// shows up as a mismatch with the expected code; an exception of another type passes through and
// fails the test.
uint32_t Thrown(auto&& f) {
    try {
        f();
    } catch (const Result& r) {
        return r.Code();
    }
    return 0;
}

}  // namespace

TEST(Shapes, Circles) {
    Contour c = Contour::Circle(Point(0, 0), 1);
    EXPECT_TRUE(c.Closed());
    // Starts at the top and passes through (-64, 0) first, with the start repeated as the 13th
    // point: 1 + 4 * 3. Control points lie 64 * 0.5523 = 35.3 from the axis, rounded to 35.
    EXPECT_EQ(PointsOf(c), (std::vector<OutlinePoint>{{0, -64},
                                                      {-35, -64, 2},
                                                      {-64, -35, 2},
                                                      {-64, 0},
                                                      {-64, 35, 2},
                                                      {-35, 64, 2},
                                                      {0, 64},
                                                      {35, 64, 2},
                                                      {64, 35, 2},
                                                      {64, 0},
                                                      {64, -35, 2},
                                                      {35, -64, 2},
                                                      {0, -64}}));
    Contour s;
    s.AppendPoint({1, 1});
    // The earlier point (1, 1) has to disappear, since SetCircle replaces the contents. Rounding
    // comes after the arithmetic: the first control point is 100.4 - 10 * 0.5523 = 94.9, so 95,
    // not 100 - 6.
    s.SetCircle(100.4, -50.5, 10);
    ASSERT_EQ(s.PointCount(), 13u);
    EXPECT_TRUE(s.Closed());
    EXPECT_EQ(s.Point(0), OutlinePoint(100, -61));  // -60.5 rounds away from zero
    EXPECT_EQ(s.Point(1), OutlinePoint(95, -61, 2));
    EXPECT_EQ(s.Point(9), OutlinePoint(110, -51));

    // Here the radius is scaled by 64, to 6.4e10. SetCircle does not scale, so the overflow case
    // below needs a centre that is too large by itself.
    EXPECT_EQ(Thrown([] { Contour::Circle(Point(0, 0), 1e9); }), ErrorCode::Overflow);
    EXPECT_EQ(Thrown([&] { s.SetCircle(0, 0, NAN); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(Thrown([&] { s.SetCircle(3e9, 0, 1); }), ErrorCode::Overflow);
    EXPECT_EQ(s.Point(0), OutlinePoint(100, -61));  // unchanged

    // An ellipse of equal radii is the arc code's circle: four pieces from angle 0.
    Contour e = Contour::Ellipse(Point(64, 0), 1, 1, 0);
    EXPECT_TRUE(e.Closed());
    ASSERT_EQ(e.PointCount(), 13u);
    EXPECT_EQ(e.Point(0), OutlinePoint(128, 0));
    EXPECT_EQ(e.Point(1), OutlinePoint(128, 35, 2));
    EXPECT_EQ(e.Point(3), OutlinePoint(64, 64));
    EXPECT_EQ(e.Point(12), OutlinePoint(128, 0));
    // Turning the ellipse does not move the start away from the x axis direction. With the major
    // axis now along y, the first point is therefore 64 from the centre and the end of the first
    // quarter is 128 from it.
    Contour turned = Contour::Ellipse(Point(0, 0), 2, 1, kPi / 2);
    EXPECT_EQ(turned.Point(0), OutlinePoint(64, 0));  // the minor axis end, then the major
    EXPECT_EQ(turned.Point(3), OutlinePoint(0, 128));
}

TEST(Shapes, Rectangles) {
    // Unlike the circle, a rectangle does not repeat its first corner at the end. Sizes are
    // scaled, so 2 by 3 becomes 128 by 192.
    EXPECT_EQ(PointsOf(Contour::Rectangle(Point(64, 128), 2, 3)),
              (std::vector<OutlinePoint>{{64, 128}, {192, 128}, {192, 320}, {64, 320}}));
    // Repeated corners are skipped.
    EXPECT_EQ(PointsOf(Contour::Rectangle(Point(64, 128), 0, 3)), (std::vector<OutlinePoint>{{64, 128}, {64, 320}}));
    EXPECT_EQ(Contour::RoundedRectangle(Point(64, 128), 2, 3, 0, 1), Contour::Rectangle(Point(64, 128), 2, 3));

    Contour r = Contour::RoundedRectangle(Point(0, 0), 10, 6, 2, 1);
    EXPECT_TRUE(r.Closed());
    ASSERT_EQ(r.PointCount(), 16u);
    const OutlinePoint onCurve[] = {{0, 64},    {128, 0},   {512, 0},   {640, 64},
                                    {640, 320}, {512, 384}, {128, 384}, {0, 320}};
    // A corner takes four points: curve start, two controls, curve end. The index therefore steps
    // through 0, 3, 4, 7, 8, 11, 12, 15, for example i = 3 gives 1 * 4 + 1 * 3 = 7. The radii are
    // 128 across and 64 down.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.Point(i / 2 * 4 + i % 2 * 3), onCurve[i]) << i;
    EXPECT_EQ(r.Point(1), OutlinePoint(0, 29, 2));  // 64 - 64 * 0.5523
}

TEST(Shapes, RegularPolygonAndThickLine) {
    Contour p;
    // Two sides enclose no area, so the contour stays empty.
    p.SetRegularPolygon(0, 0, 10, 2);
    EXPECT_EQ(p.PointCount(), 0u);
    p.SetRegularPolygon(5, 5, 10, 4);
    EXPECT_TRUE(p.Closed());
    EXPECT_EQ(PointsOf(p), (std::vector<OutlinePoint>{{15, 5}, {5, 15}, {-5, 5}, {5, -5}}));

    Contour t;
    // A radius of 0.5 still gives square corners. The outline lies half the width, 10, to either
    // side of the line and ends by repeating its first point.
    t.SetThickLine(0, 0, 100, 0, 20, 0.5);
    EXPECT_TRUE(t.Closed());
    EXPECT_EQ(PointsOf(t), (std::vector<OutlinePoint>{{0, -10}, {100, -10}, {100, 10}, {0, 10}, {0, -10}}));
    t.SetThickLine(0, 0, 100, 0, 20, 50);  // the radius is limited to half the width
    // Four corners of four points plus the repeated start. With the radius cut to 10, the two
    // curves at an end of the line meet on its axis, which is why points 0 and 8 are (0, 0) and
    // (100, 0).
    ASSERT_EQ(t.PointCount(), 17u);
    EXPECT_EQ(t.Point(0), OutlinePoint(0, 0));
    EXPECT_EQ(t.Point(1), OutlinePoint(0, -6, 2));
    EXPECT_EQ(t.Point(2), OutlinePoint(4, -10, 2));
    EXPECT_EQ(t.Point(3), OutlinePoint(10, -10));
    EXPECT_EQ(t.Point(4), OutlinePoint(90, -10));
    EXPECT_EQ(t.Point(8), OutlinePoint(100, 0));
    EXPECT_EQ(t.Point(16), t.Point(0));
    t.SetThickLine(0, 0, 4, 0, 20, 50);  // and to half the length
    // Half of length 4 is 2, less than half the width, so the curve ends at x = 2.
    EXPECT_EQ(t.Point(3), OutlinePoint(2, -10));
    t.SetThickLine(7, 7, 7, 7, 20, 5);  // no length: nothing to outline
    EXPECT_EQ(t.PointCount(), 0u);
    EXPECT_EQ(Thrown([&] { t.SetThickLine(0, 0, NAN, 0, 1, 1); }), ErrorCode::InvalidArgument);
}

TEST(Shapes, CircularArcs) {
    Contour a;
    a.AppendPoint({640, 0});
    // The last argument says whether the start is appended. It is false here because the contour
    // already ends at (640, 0), and true would repeat that point.
    a.AppendCircularArc(Point(0, 0), Point(640, 0), Point(0, 640), ArcDirection::Shorter, false);
    EXPECT_EQ(PointsOf(a), (std::vector<OutlinePoint>{{640, 0}, {640, 353, 2}, {353, 640, 2}, {0, 640}}));
    // Just over a quarter: two pieces, the end reached by rotation.
    Contour b;
    b.AppendCircularArc(Point(0, 0), Point(640, 0), Point(-1, 640), ArcDirection::Shorter, true);
    ASSERT_EQ(b.PointCount(), 7u);
    EXPECT_EQ(b.Point(0), OutlinePoint(640, 0));
    EXPECT_EQ(b.Point(6), OutlinePoint(-1, 640));
    // The other way round: three quarters and a bit, clockwise.
    Contour c;
    // Shorter would be the quarter turn through positive x and y; Longer goes through (0, -640)
    // instead. Three pieces without the start give nine points.
    c.AppendCircularArc(Point(0, 0), Point(640, 0), Point(0, 640), ArcDirection::Longer, false);
    ASSERT_EQ(c.PointCount(), 9u);
    EXPECT_EQ(c.Point(2), OutlinePoint(0, -640));
    EXPECT_EQ(c.Point(8), OutlinePoint(0, 640));

    struct Degenerate {
        Point start, end;
        size_t count;
    } cases[] = {
        {{64, 0}, {64, 0}, 0},   // start = end: nothing
        {{0, 0}, {64, 0}, 1},    // start at the centre: the end only
        {{64, 0}, {128, 0}, 1},  // no sweep: a line to the end
    };
    for (const Degenerate& d : cases) {
        Contour e;
        e.AppendCircularArc(Point(0, 0), d.start, d.end, ArcDirection::Shorter, false);
        EXPECT_EQ(e.PointCount(), d.count);
    }

    Contour s;
    // The fourth argument picks the side: 3 passes through negative y, 1 through positive y. The
    // first control point is -36 here while its counterpart near the end is -35, so these values
    // are not to be made symmetrical by hand.
    s.AppendSemicircle(Point(0, 0), Point(64, 0), Point(-64, 0), 3, false);
    EXPECT_EQ(PointsOf(s), (std::vector<OutlinePoint>{
                               {64, -36, 2}, {35, -64, 2}, {0, -64}, {-35, -64, 2}, {-64, -35, 2}, {-64, 0}}));
    Contour u;
    u.AppendSemicircle(Point(0, 0), Point(64, 0), Point(-64, 0), 1, true);
    EXPECT_EQ(PointsOf(u), (std::vector<OutlinePoint>{
                               {64, 0}, {64, 36, 2}, {35, 64, 2}, {0, 64}, {-35, 64, 2}, {-64, 35, 2}, {-64, 0}}));

    // Plain-point storage takes no curves.
    PlainContour plain;
    // Two of these calls would otherwise append a start as well. Even the straight end points are
    // left out, so the contour stays empty.
    plain.AppendCircularArc(Point(0, 0), Point(640, 0), Point(0, 640), ArcDirection::Shorter, true);
    plain.AppendSemicircle(Point(0, 0), Point(64, 0), Point(-64, 0), 3, true);
    plain.AppendArcPiece(0, 0, 1, 0, 0, -1, 1, true, false, true);
    EXPECT_EQ(plain.PointCount(), 0u);
}

TEST(Shapes, ArcPieces) {
    Contour p;
    p.AppendArcPiece(0, 0, 1, 0, 0, -1, 1, true, false, true);
    EXPECT_EQ(PointsOf(p), (std::vector<OutlinePoint>{{64, 0}, {64, -35, 2}, {35, -64, 2}, {0, -64}}));
    Contour half;
    // Opposite radii span half a turn, which takes two pieces joined at (0, -64).
    half.AppendArcBetweenRadii(0, 0, 1, 0, -1, 0, 1, true, false, true);
    ASSERT_EQ(half.PointCount(), 7u);
    EXPECT_EQ(half.Point(3), OutlinePoint(0, -64));
    EXPECT_EQ(half.Point(6), OutlinePoint(-64, 0));
    Contour narrow;
    narrow.AppendArcBetweenRadii(1, 1, 1, 0, 0.6, 0.8, 1, false, false, false);
    ASSERT_EQ(narrow.PointCount(), 3u);
    // The end is the centre plus the radius vector, scaled: 1.6 * 64 = 102.4 and 1.8 * 64 = 115.2.
    // The angle is about 53 degrees, so one piece is enough.
    EXPECT_EQ(narrow.Point(2), OutlinePoint(102, 115));
    Contour same;
    // The two radii nearly coincide, so the start alone is appended; the end, at 64.64, would have
    // rounded to a separate point at 65.
    same.AppendArcBetweenRadii(0, 0, 1, 0, 1.01, 0.005, 1, true, false, true);
    EXPECT_EQ(PointsOf(same), (std::vector<OutlinePoint>{{64, 0}}));
    Contour flat;  // radii longer than the radius: no arc, a line
    flat.AppendArcPiece(0, 0, 2, 0, 2, 0.5, 1, true, false, true);
    EXPECT_EQ(PointsOf(flat), (std::vector<OutlinePoint>{{128, 0}, {128, 32}}));
}

TEST(Shapes, EllipticalArcs) {
    PointFP centre;
    double a0, a1;
    // Half the chord is 1 and the radius 2, so the centre lies sqrt(4 - 1) from the midpoint (1,
    // 0), on the side chosen by the flag. From (1, sqrt(3)) the start is in direction (-1,
    // -sqrt(3)), which is -120 degrees.
    ASSERT_TRUE(EllipticalArcCentre({0, 0}, {2, 0}, 2, 2, 0, true, centre, a0, a1));
    EXPECT_NEAR(centre.x, 1, 1e-12);
    EXPECT_NEAR(centre.y, std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(a0, -2 * kPi / 3, 1e-12);
    EXPECT_NEAR(a1, -kPi / 3, 1e-12);
    ASSERT_TRUE(EllipticalArcCentre({0, 0}, {2, 0}, 2, 2, 0, false, centre, a0, a1));
    EXPECT_NEAR(centre.y, -std::sqrt(3.0), 1e-12);
    // The diameter 1.99 falls 0.01 short of the chord, less than 1/64 = 0.0156, so the midpoint
    // serves as the centre. At 0.99 the gap is 0.02 and no centre is found.
    ASSERT_TRUE(EllipticalArcCentre({0, 0}, {2, 0}, 0.995, 0.995, 0, false, centre, a0, a1));  // within 1/64
    EXPECT_EQ(centre, PointFP(1, 0));
    EXPECT_FALSE(EllipticalArcCentre({0, 0}, {2, 0}, 0.99, 0.99, 0, false, centre, a0, a1));
    EXPECT_FALSE(EllipticalArcCentre({0, 0}, {0, 0}, 1, 1, 0, false, centre, a0, a1));
    // The ellipse frame: radii 2 and 1, turned a quarter, through (0, 2) and (0, -2).
    ASSERT_TRUE(EllipticalArcCentre({0, 2}, {0, -2}, 2, 1, kPi / 2, true, centre, a0, a1));
    EXPECT_NEAR(centre.x, 0, 1e-12);
    EXPECT_NEAR(centre.y, 0, 1e-12);

    Contour c;
    c.AppendPoint({0, 0});
    // The chord 128 equals the diameter, so both ways round are half turns and the sixth argument
    // alone decides between (64, -64) and (64, 64).
    c.AppendEllipticalArc(Point(0, 0), 1, 1, 0, false, true, Point(128, 0), false);
    ASSERT_EQ(c.PointCount(), 7u);
    EXPECT_EQ(c.Point(3), OutlinePoint(64, -64));  // the increasing way round
    EXPECT_EQ(c.Point(6), OutlinePoint(128, 0));
    Contour d;
    d.AppendEllipticalArc(Point(0, 0), 1, 1, 0, false, false, Point(128, 0), true);
    ASSERT_EQ(d.PointCount(), 7u);
    EXPECT_EQ(d.Point(0), OutlinePoint(0, 0));
    EXPECT_EQ(d.Point(3), OutlinePoint(64, 64));

    struct Degenerate {
        double rx, ry;
        Point end;
        size_t count;
    } cases[] = {
        {1, 1, {0, 0}, 0},        // start = end: nothing
        {0.5, 0.5, {128, 0}, 1},  // too small to reach: a line to the end
        {0, 1, {128, 0}, 1},      // zero radius: a line
        {1, 0, {128, 0}, 1},
    };
    for (const Degenerate& g : cases) {
        Contour e;
        e.AppendEllipticalArc(Point(0, 0), g.rx, g.ry, 0, false, true, g.end, false);
        ASSERT_EQ(e.PointCount(), g.count);
        // An empty contour has no point 0 to read. A wrong count ends the test at the assertion
        // above, before this access.
        if (g.count) {
            EXPECT_EQ(e.Point(0), OutlinePoint(g.end));
        }
    }

    // Centre form: a quarter is one piece, a little more is two; a zero radius is a line.
    struct Arc {
        double rx, ry, start, end;
        ArcDirection direction;
        size_t count;
    } arcs[] = {
        {1, 1, 0, kPi / 2, ArcDirection::Shorter, 4},
        {1, 1, 0, kPi / 2 + 0.001, ArcDirection::Shorter, 7},
        {1, 1, 0, kPi / 2, ArcDirection::Longer, 10},
        {1, 1, 0, kPi / 2, ArcDirection::Decreasing, 10},
        {1, 1, kPi / 2, 0, ArcDirection::Increasing, 10},
        {1, 1, 0, 40 * kPi, ArcDirection::Longer, 13},  // angles far out still make one turn at most
        {0, 1, 0, kPi / 2, ArcDirection::Shorter, 2},
        {1, 1, 1, 1, ArcDirection::Shorter, 2},
    };
    // Counts include the start: 4, 7, 10 and 13 stand for one to four pieces. From 0 to a quarter,
    // Longer and Decreasing both cover three quarters, hence 10. A count of 2 is a line from start
    // to end, used for a zero radius or equal angles.
    for (const Arc& a : arcs) {
        Contour e;
        e.AppendArc(Point(0, 0), a.rx, a.ry, 0, a.start, a.end, a.direction, true);
        EXPECT_EQ(e.PointCount(), a.count) << a.start << " " << a.end;
    }
    Contour zero;
    // With no x radius the quarter collapses onto a vertical line, from the centre at angle 0 to
    // 64 below it in y at kPi / 2.
    zero.AppendArc(Point(64, 64), 0, 1, 0, 0, kPi / 2, ArcDirection::Shorter, true);
    EXPECT_EQ(PointsOf(zero), (std::vector<OutlinePoint>{{64, 64}, {64, 128}}));
    EXPECT_EQ(Thrown([&] { zero.AppendArc(Point(0, 0), 1, 1, 0, NAN, 1, ArcDirection::Shorter, true); }),
              ErrorCode::InvalidArgument);
}
