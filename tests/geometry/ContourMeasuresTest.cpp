// Contour measures and tests: orientation, containment, nearest points, distances and
// relations, points along contours, rectangle tests, and the same on contours of doubles.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "ContourFixtures.h"
#include "geometry/ContourMeasures.h"
#include "geometry/Path.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Anticlockwise from the minimum corner, without repeating the first point. Segment 0 is the
// bottom edge, and the closing edge from (0, 10) to (0, 0) is segment 3; the expected segments and
// positions below depend on this order.
const std::vector<OutlinePoint> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// The result starts at the former last point, so the reversed kSquare begins at (0, 10) and its
// segments are numbered differently.
std::vector<OutlinePoint> Reversed(std::vector<OutlinePoint> p) { return {p.rbegin(), p.rend()}; }

// Runs anticlockwise from the minimum corner, like kSquare. The caller keeps x + side and y + side
// within int32_t.
Contour Square(int32_t x, int32_t y, int32_t side) {
    return Closed({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

}  // namespace

TEST(ContourMeasures, EvenOddContainment) {
    // Points on an edge fall on one side or the other by the edge's direction.
    struct Case {
        double x, y;
        // In both directions the top edge (y = 10) counts as inside and the bottom edge (y = 0) as
        // outside. The vertical edges change with direction: (0, 5) and (10, 5) are outside the
        // forward square and inside the reversed one.
        bool forward, reversed;
    } cases[] = {
        {5, 5, true, true},    {5, 10, true, true},   {15, 5, false, false},
        {0, 5, false, true},   {10, 5, false, true},  {5, 0, false, false},
        {10, 10, false, true}, {-1, 5, false, false}, {9.99, 9.99, true, true},
    };
    Contour forward = Closed(kSquare), reversed = Closed(Reversed(kSquare));
    Contour open = Open(kSquare);  // the closing edge counts whatever the flag
    // The same squares in doubles, to hold the double version to the same table as the integer
    // one, edge cases included.
    std::vector<PointFP> fp, rfp;
    for (const OutlinePoint& p : kSquare) fp.emplace_back(p.x, p.y);
    rfp.assign(fp.rbegin(), fp.rend());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(forward.Contains(c.x, c.y), c.forward);
        EXPECT_EQ(open.Contains(c.x, c.y), c.forward);
        EXPECT_EQ(reversed.Contains(c.x, c.y), c.reversed);
        EXPECT_EQ(ContourFPView(fp, true).Contains({c.x, c.y}), c.forward);
        // The view is marked open here and closed above, which shows that containment on doubles
        // disregards the flag as well.
        EXPECT_EQ(ContourFPView(rfp, false).Contains({c.x, c.y}), c.reversed);
    }
    // Two points enclose no area, so even a point on the segment between them is not contained.
    EXPECT_FALSE(Closed({{0, 0}, {10, 0}}).Contains(5, 0));
    // Several contours: the parity over all of them, so a hole is outside.
    Outline withHole = MakeOutline({Square(0, 0, 100), Square(25, 25, 50)});
    // (10, 10) lies in the outer square alone, an odd count of one. (50, 50) lies in both squares,
    // an even count of two, and is outside although both run in the same direction.
    EXPECT_TRUE(withHole.Contains(10, 10));
    EXPECT_FALSE(withHole.Contains(50, 50));
    EXPECT_FALSE(Outline().Contains(0, 0));
}

TEST(ContourMeasures, Orientation) {
    struct Case {
        std::vector<OutlinePoint> points;
        bool closed;
        bool anticlockwise;
        // 0 is expected for an open contour and for one of two points, 2 for closed anticlockwise
        // ones and 1 for the remaining closed ones. Three coinciding points therefore give 1,
        // although they have no direction. IsAnticlockwise disregards the closed flag: the open
        // square is still anticlockwise.
        int32_t orientation;
    } cases[] = {
        {kSquare, true, true, 2},
        {Reversed(kSquare), true, false, 1},
        {kSquare, false, true, 0},
        // Repeats of the lowest-leftmost point are skipped both ways.
        {{{0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true, true, 2},
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 0}}, true, false, 1},
        {{{0, 0}, {10, 10}}, true, false, 0},
        {{{3, 3}, {3, 3}, {3, 3}}, true, false, 1},
        // Coordinates at the ends of the range.
        {{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}}, true, true, 2},
    };
    // The last case has sides of 2^32 - 1, so coordinate differences do not fit in int32_t and the
    // product of two of them does not fit in int64_t. The index is streamed to tell which case
    // failed.
    for (size_t i = 0; i < std::size(cases); ++i) {
        Contour c = MakeContour(cases[i].points, cases[i].closed);
        EXPECT_EQ(c.IsAnticlockwise(), cases[i].anticlockwise) << i;
        EXPECT_EQ(c.Orientation(), cases[i].orientation) << i;
    }
}

TEST(ContourMeasures, DistanceFromPoint) {
    Contour square = Closed(kSquare);
    PointFP nearest;
    double along = -1, position = -1;
    bool left = false;
    size_t segment = 99;
    // A closed contour is measured as an area by default: a point inside is at distance 0 and is
    // its own nearest point, with segment 0 reported.
    EXPECT_EQ(square.DistanceFromPoint({5, 5}, &nearest, &along, &left, &segment, &position), 0);
    EXPECT_EQ(nearest, PointFP(5, 5));
    EXPECT_EQ(segment, 0u);

    // As a line: equal distances to later segments do not replace the first.
    EXPECT_EQ(square.DistanceFromPoint({5, 5}, &nearest, &along, &left, &segment, &position, true), 5);
    EXPECT_EQ(nearest, PointFP(5, 0));
    EXPECT_EQ(segment, 0u);
    // A position is the segment index plus the fraction along that segment: (5, 0) is halfway
    // along segment 0, so 0 + 5/10. The along value is the length from the start of the contour, 5
    // here.
    EXPECT_EQ(position, 0.5);
    EXPECT_EQ(along, 5);
    // The interior of an anticlockwise contour is on the left of its edges.
    EXPECT_TRUE(left);

    // The closing edge counts for a closed contour, not for an open one, and a closed
    // contour ending on its first point has no zero-length closing segment.
    EXPECT_EQ(square.DistanceFromPoint({-2, 5}, &nearest, &along, &left, &segment, &position), 2);
    EXPECT_EQ(segment, 3u);
    // The nearest point (0, 5) is halfway along the closing segment 3, hence 3.5. Three full sides
    // and half of the fourth give 30 + 5 = 35 along.
    EXPECT_EQ(position, 3.5);
    EXPECT_EQ(along, 35);
    EXPECT_FALSE(left);
    // Open: the ends of the first and last segments are equally near; the first wins.
    EXPECT_NEAR(Open(kSquare).DistanceFromPoint({-2, 5}, nullptr, nullptr, nullptr, &segment), std::hypot(2, 5), 1e-12);
    EXPECT_EQ(segment, 0u);
    std::vector<OutlinePoint> repeated = kSquare;
    repeated.push_back(kSquare[0]);
    // The repeated first point makes (0, 10) to (0, 0) a stored segment, still number 3. A
    // zero-length closing segment would have been number 4.
    EXPECT_EQ(Closed(repeated).DistanceFromPoint({-2, 5}, nullptr, nullptr, nullptr, &segment, nullptr, true), 2);
    EXPECT_EQ(segment, 3u);

    // No points and one point.
    left = true;
    // Without points there is nothing to be near, and each out value is still written: left was
    // set to true above to show that the call resets it.
    EXPECT_EQ(Contour().DistanceFromPoint({1, 1}, &nearest, &along, &left, &segment, &position), DBL_MAX);
    EXPECT_EQ(nearest, PointFP(DBL_MAX, DBL_MAX));
    EXPECT_EQ(segment, SIZE_MAX);
    EXPECT_FALSE(left);
    // A single point gives a real distance and nearest point, but there is no segment, so the
    // index is SIZE_MAX. Callers must check it before using it as an index.
    EXPECT_EQ(Open({{3, 4}}).DistanceFromPoint({0, 0}, &nearest, &along, nullptr, &segment, &position), 5);
    EXPECT_EQ(nearest, PointFP(3, 4));
    EXPECT_EQ(segment, SIZE_MAX);

    // Paths: the nearest contour with its index; an empty path leaves the outs alone.
    Outline two = MakeOutline({Square(0, 0, 10), Square(100, 0, 10)});
    size_t contour = 9;
    // The second square spans x from 100 to 110. Its right edge is segment 1, from (110, 0) to
    // (110, 10), so the distance is 120 - 110 = 10 and the position 1 + 0.5.
    EXPECT_EQ(two.DistanceFromPoint({120, 5}, &nearest, &contour, &segment, &position), 10);
    EXPECT_EQ(contour, 1u);
    EXPECT_EQ(nearest, PointFP(110, 5));
    EXPECT_EQ(position, 1.5);
    contour = 9;
    EXPECT_EQ(Outline().DistanceFromPoint({0, 0}, &nearest, &contour), DBL_MAX);
    EXPECT_EQ(contour, 9u);
}

TEST(ContourMeasures, DistanceToAndRelation) {
    struct Case {
        Contour a, b;
        // Swapping the two contours swaps Contains and Inside and leaves the distance alone.
        // Closed contours count as areas, so one within the other is at distance 0, even when the
        // inner one is a single point. An empty contour is Apart at DBL_MAX.
        int32_t relation;
        double distance;
    } cases[] = {
        {Open({{0, 0}, {10, 10}}), Open({{0, 10}, {10, 0}}), PathRelation::Touching, 0},
        {Square(0, 0, 10), Square(15, 0, 10), PathRelation::Apart, 5},
        {Square(0, 0, 100), Square(10, 10, 10), PathRelation::Contains, 0},
        {Square(10, 10, 10), Square(0, 0, 100), PathRelation::Inside, 0},
        {Square(0, 0, 10), Contour(), PathRelation::Apart, DBL_MAX},
        {Open({{5, 5}}), Square(0, 0, 10), PathRelation::Inside, 0},
        {Square(0, 0, 10), Open({{5, 5}}), PathRelation::Contains, 0},
        {Open({{20, 5}}), Square(0, 0, 10), PathRelation::Apart, 10},
        {Square(0, 0, 10), Square(10, 0, 10), PathRelation::Touching, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        double d = -1;
        // The member returns the relation and writes the distance through the pointer.
        // ContourDistance below does the reverse, as does DistanceTo on an Outline, so the two
        // results are easy to mix up.
        EXPECT_EQ(cases[i].a.DistanceTo(cases[i].b, &d), cases[i].relation) << i;
        EXPECT_EQ(d, cases[i].distance) << i;
        int32_t relation = 0;
        EXPECT_EQ(ContourDistance(cases[i].a, cases[i].b, nullptr, nullptr, &relation), cases[i].distance) << i;
        EXPECT_EQ(relation, cases[i].relation) << i;
        PathDistanceInfo info = ContourDistanceRecord(cases[i].a, cases[i].b);
        EXPECT_EQ(info.relation, cases[i].relation) << i;
        // Paths of one contour each answer the same.
        EXPECT_EQ(MakeOutline({cases[i].a}).DistanceInfo(MakeOutline({cases[i].b})).relation, cases[i].relation) << i;
    }
    Contour square = Square(0, 0, 10);
    PointFP p, q;
    EXPECT_EQ(square.DistanceTo(square, nullptr, &p, &q), PathRelation::Touching);
    EXPECT_EQ(p, PointFP(0, 0));
    // The squares overlap in y from 2 to 10, so many pairs of points are equally near. The gap in
    // x, 15 - 10 = 5, is the same for each pair, and the test checks just that.
    EXPECT_EQ(Square(0, 0, 10).DistanceTo(Square(15, 2, 10), nullptr, &p, &q), PathRelation::Apart);
    EXPECT_EQ(q.x - p.x, 5);

    // Paths of several contours.
    Outline inner = MakeOutline({Square(10, 10, 5), Square(30, 30, 5)});
    Outline outer = MakeOutline({Square(0, 0, 100), Square(200, 0, 10)});
    int32_t relation = 0;
    // Both small squares lie in the first outer square. The second outer square contains nothing,
    // and the relation is Inside all the same.
    EXPECT_EQ(inner.DistanceTo(outer, nullptr, nullptr, &relation), 0);
    EXPECT_EQ(relation, PathRelation::Inside);
    EXPECT_EQ(MakeOutline({Square(0, 0, 100)}).DistanceTo(inner, nullptr, nullptr, &relation), 0);
    EXPECT_EQ(relation, PathRelation::Contains);
    // The facing pairs are 13 - 10 = 3 and 75 - 60 = 15 apart, and the smallest distance over the
    // pairs is the result.
    EXPECT_EQ(MakeOutline({Square(0, 0, 10), Square(0, 50, 10)})
                  .DistanceTo(MakeOutline({Square(13, 0, 10), Square(0, 75, 10)}), nullptr, nullptr, &relation),
              3);
    EXPECT_EQ(relation, PathRelation::Apart);
    EXPECT_EQ(Outline().DistanceTo(inner, &p, nullptr, &relation), DBL_MAX);
    EXPECT_EQ(relation, PathRelation::Apart);
    EXPECT_EQ(p, PointFP(DBL_MAX, DBL_MAX));
}

TEST(ContourMeasures, PointsAlongTheContour) {
    Contour line = Open({{0, 0}, {10, 0}, {10, 10}});
    struct Case {
        // A positive offset moves the point to the left of the segment's direction: at distance 15
        // the line runs up through (10, 5), so offset 2 gives (8, 5). Distances outside the length
        // of 20 are clamped to the ends, and distance 10, exactly on the corner, belongs to the
        // earlier segment 0.
        double distance, offset;
        PointFP point;
        int32_t segment;
    } cases[] = {
        {5, 0, {5, 0}, 0},    {15, 0, {10, 5}, 1}, {15, 2, {8, 5}, 1}, {5, 2, {5, 2}, 0},
        {25, 0, {10, 10}, 1}, {0, 3, {0, 3}, 0},   {-4, 0, {0, 0}, 0}, {10, 0, {10, 0}, 0},
    };
    for (const Case& c : cases) {
        int32_t segment = 99;
        EXPECT_EQ(line.PointAtDistance(c.distance, c.offset, &segment), c.point) << c.distance << " " << c.offset;
        EXPECT_EQ(segment, c.segment) << c.distance;
    }
    int32_t segment = 0;
    EXPECT_EQ(Contour().PointAtDistance(5, 1, &segment), PointFP(0, 0));
    EXPECT_EQ(segment, -1);
    // A single point has no direction, and the offset is applied along y as if the line ran along
    // x: (4, 4) becomes (4, 5). Segment -1 says there is none.
    EXPECT_EQ(Open({{4, 4}}).PointAtDistance(5, 1, &segment), PointFP(4, 5));
    EXPECT_EQ(segment, -1);

    struct Position {
        // The whole part picks the segment, the fraction the place on it, and the result is
        // rounded to integers: 0.25 gives x = 2.5, stored as 3. Position 2.5 is past the end of
        // the open line, which stops at (10, 10), but halfway along the triangle's closing edge,
        // at (5, 5). Position 7 ends at the start point when closed.
        double position;
        OutlinePoint open, closed;
    } positions[] = {
        {1, {10, 0}, {10, 0}},   {0.25, {3, 0}, {3, 0}},  {1.5, {10, 5}, {10, 5}}, {-1, {0, 0}, {0, 0}},
        {2, {10, 10}, {10, 10}}, {2.5, {10, 10}, {5, 5}}, {7, {10, 10}, {0, 0}},   {0.05, {1, 0}, {1, 0}},
    };
    Contour triangle = Closed({{0, 0}, {10, 0}, {10, 10}});
    for (const Position& p : positions) {
        EXPECT_EQ(line.PointAtPosition(p.position), p.open) << p.position;
        EXPECT_EQ(triangle.PointAtPosition(p.position), p.closed) << p.position;
    }
    EXPECT_EQ(Open({{0, 0}, {-3, 0}}).PointAtPosition(0.5), OutlinePoint(-2, 0));  // half away from zero
    // A position exactly on a point returns that point with its type.
    EXPECT_EQ(Open({{0, 0}, {5, 9, 2}}).PointAtPosition(1), OutlinePoint(5, 9, 2));

    double start = 1, end = 1;
    // Both directions look from an end into the line. The start looks along x, angle 0; the last
    // segment runs up, so from (10, 10) the line is seen downwards, at -pi/2.
    line.EndDirections(5, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_DOUBLE_EQ(end, -M_PI / 2);
    Open({{0, 0}}).EndDirections(5, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

TEST(ContourMeasures, PrincipalAxis) {
    PointFP centroid, axis;
    // A long rectangle along x, then the same turned by 90 degrees.
    EXPECT_TRUE(Closed({{0, 0}, {100, 0}, {100, 10}, {0, 10}}).PrincipalAxis(centroid, axis));
    EXPECT_EQ(centroid, PointFP(50, 5));
    // An axis has no preferred sign, so (1, 0) and (-1, 0) are equally right and the absolute
    // value is compared.
    EXPECT_NEAR(std::fabs(axis.x), 1, 1e-12);
    EXPECT_NEAR(axis.y, 0, 1e-12);
    EXPECT_TRUE(Closed({{0, 0}, {10, 0}, {10, 100}, {0, 100}}).PrincipalAxis(centroid, axis));
    EXPECT_NEAR(axis.x, 0, 1e-12);
    EXPECT_NEAR(std::fabs(axis.y), 1, 1e-12);
    // A two-point open line has no principal axis here, yet axis is written: it held a vertical
    // direction from the call before and comes back as (1, 0).
    EXPECT_FALSE(Open({{0, 0}, {10, 0}}).PrincipalAxis(centroid, axis));
    EXPECT_EQ(axis, PointFP(1, 0));
}

TEST(ContourMeasures, RectangleTests) {
    struct Case {
        Contour c;
        // The starting corner and the direction do not matter. A fifth point is accepted when it
        // equals the first in type as well as coordinates; with (0, 0, 1) the contour is no
        // rectangle.
        bool rectangle;
        Rect rect;
    } cases[] = {
        {Closed(kSquare), true, {0, 0, 10, 10}},
        {Closed({{10, 10}, {10, 0}, {0, 0}, {0, 10}}), true, {0, 0, 10, 10}},
        {Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), true, {0, 0, 10, 10}},
        {Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 1}}), false, {}},
        {Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0, 1}}), false, {}},
        {Open(kSquare), false, {}},
        {Closed({{0, 0}, {10, 0}, {10, 10}, {1, 10}}), false, {}},
        {Closed({{0, 0}, {10, 0}, {10, 10}}), false, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Filled with values no case expects, so a match shows that the call wrote the rectangle.
        // It is compared just for contours that are rectangles.
        Rect r(-1, -1, -1, -1);
        EXPECT_EQ(cases[i].c.IsRectangle(&r), cases[i].rectangle) << i;
        if (cases[i].rectangle) {
            EXPECT_EQ(r, cases[i].rect) << i;
        }
        EXPECT_EQ(MakeOutline({cases[i].c}).IsRect(), cases[i].rectangle) << i;
    }

    struct Meet {
        Contour c;
        Rect r;
        // The two answers are listed separately because the quick test is not a superset of the
        // exact one: a line along y = 10 meets the rectangle, but MayIntersectRect answers false.
        // Its false therefore does not rule out contact along a maximum edge.
        bool intersects, may;
    } meets[] = {
        {Closed(kSquare), {5, 5, 6, 6}, true, true},  // the rectangle inside
        {Closed(kSquare), {2, 2, 3, 3}, true, true},
        {Closed(kSquare), {10, 10, 20, 20}, true, true},  // a corner on its minimum corner
        {Closed(kSquare), {11, 0, 20, 20}, false, false},
        {Open(kSquare), {2, 2, 3, 3}, false, false},  // no containment for open contours
        {Open({{-5, 5}, {15, 5}}), {0, 0, 10, 10}, true, true},
        {Open({{-5, 15}, {15, 15}}), {0, 0, 10, 10}, false, false},
        {Open({{-5, 10}, {15, 10}}), {0, 0, 10, 10}, true, false},  // on the edge: the test widens only maxima
        {Open({{5, 5}}), {0, 0, 10, 10}, true, true},
        {Open({{10, 5}}), {0, 0, 10, 10}, false, false},
        {Contour(), {0, 0, 10, 10}, false, false},
        {Closed({{-10, -10}, {20, -10}, {20, 20}, {-10, 20}}), {0, 0, 10, 10}, true, true},
    };
    for (size_t i = 0; i < std::size(meets); ++i) {
        EXPECT_EQ(meets[i].c.IntersectsRect(meets[i].r), meets[i].intersects) << i;
        EXPECT_EQ(meets[i].c.MayIntersectRect(meets[i].r), meets[i].may) << i;
        std::vector<PointFP> fp;
        // A contour is passed as a path here, and its points are contour 0.
        for (const OutlinePoint& p : PointsOf(meets[i].c, 0)) fp.emplace_back(p.x, p.y);
        EXPECT_EQ(ContourFPView(fp, meets[i].c.Closed()).IntersectsRect(RectFP(meets[i].r)), meets[i].intersects) << i;
    }
    // A margin widens every side except those at the ends of the range.
    Outline far = MakeOutline({Open({{15, 5}})});
    EXPECT_FALSE(far.MayIntersectRect(Rect(0, 0, 10, 10)));
    // The margin moves the maximum x from 10 to 16, past the point at 15.
    EXPECT_TRUE(far.MayIntersectRect(Rect(0, 0, 10, 10), 6));
    EXPECT_TRUE(far.MayIntersectRect(Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), 6));
    // Two sides are within 2 of the integer limits, where adding 1000 would overflow, while the
    // maximum x of 10 must still be widened to reach the point at 15.
    EXPECT_TRUE(far.MayIntersectRect(Rect(INT32_MIN + 2, 0, 10, INT32_MAX - 1), 1000));
}

TEST(ContourMeasures, DoublePolygonsAndPolylines) {
    const std::vector<PointFP> triangle = {{1, 1}, {8, 2}, {4, 7}};
    const RectFP r(0, 0, 10, 10);
    auto inside = ClipPolygonToRect(triangle, r);
    ASSERT_EQ(inside.size(), 1u);
    // A polygon wholly inside comes back with its points in the same order and from the same
    // start.
    EXPECT_EQ(inside[0], triangle);
    EXPECT_TRUE(ClipPolygonToRect(std::vector<PointFP>{{11, 1}, {18, 2}, {14, 7}}, r).empty());
    // The point is inside the rectangle, but a single point is no polygon and gives no piece.
    EXPECT_TRUE(ClipPolygonToRect(std::vector<PointFP>{{1, 1}}, r).empty());
    auto cut = ClipPolygonToRect(std::vector<PointFP>{{-10, -10}, {5, -10}, {5, 5}, {-10, 5}}, r);
    ASSERT_EQ(cut.size(), 1u);
    // The common part is the square from (0, 0) to (5, 5). The comparison also fixes the starting
    // point and the order of the result, not just its shape.
    EXPECT_EQ(cut[0], (std::vector<PointFP>{{5, 0}, {5, 5}, {0, 5}, {0, 0}}));

    // The line leaves through (5, 10) and returns through (8, 10). The stretch at y = 15 is
    // dropped and not replaced by a run along the edge, so two pieces remain, with the crossing
    // points added as their ends.
    auto pieces = ClipPolylineToRect(std::vector<PointFP>{{-5, 5}, {5, 5}, {5, 15}, {8, 15}, {8, 5}, {9, 5}}, r);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], (std::vector<PointFP>{{0, 5}, {5, 5}, {5, 10}}));
    EXPECT_EQ(pieces[1], (std::vector<PointFP>{{8, 10}, {8, 5}, {9, 5}}));
    // One box around both pieces: x from 0 in the first to 9 in the second, y from 5 to 10. An
    // empty list gives a default RectFP.
    EXPECT_EQ(PolylineListBounds(pieces), RectFP(0, 5, 9, 10));
    EXPECT_EQ(PolylineListBounds({}), RectFP());
    EXPECT_EQ(PolylineBounds(triangle), RectFP(1, 1, 8, 7));
    EXPECT_EQ(PolylineBounds({}), RectFP());
}
