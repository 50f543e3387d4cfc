/*
 * Tests integer and floating-point rectangles, the clipping of lines to them, and point sets
 * described by pointers and a stride. The cases concentrate on borders: shared edges, empty
 * rectangles, halves in rounding, and lines that pass just outside a corner. The last test feeds
 * RequireCoordSet descriptions that cannot belong to real arrays and expects them to be refused
 * with InvalidArgument.
 */
#include "base/Rect.h"

#include <gtest/gtest.h>

#include "base/CoordSet.h"
#include "base/Result.h"

#include <cmath>
#include <limits>

using namespace OrvalisCore;

TEST(Rect, IntersectsAndCombine) {
    // Rectangles that merely share an edge do not intersect.
    EXPECT_FALSE(Rect(0, 0, 10, 10).Intersects(Rect(10, 0, 20, 10)));
    EXPECT_TRUE(Rect(0, 0, 10, 10).Intersects(Rect(9, 9, 20, 20)));

    Rect r;
    // A default rectangle is empty: combined with another it takes on that one's bounds, and
    // adding an empty one changes nothing.
    r.Combine(Rect(5, 5, 6, 6));
    EXPECT_EQ(r, Rect(5, 5, 6, 6));
    r.Combine(Rect());
    EXPECT_EQ(r, Rect(5, 5, 6, 6));

    Rect p;
    // Combining with a point behaves differently: the default rectangle's corner at the origin is
    // kept.
    p.Combine(Point(5, 7));
    EXPECT_EQ(p, Rect(0, 0, 5, 7));

    Rect i(0, 0, 10, 10);
    i.Intersection(Rect(20, 20, 30, 30));
    EXPECT_TRUE(i.IsEmpty());
    EXPECT_TRUE(Rect(0, 0, 5, 5).OnEdgeLine(Point(3, 5)));
    EXPECT_FALSE(Rect(0, 0, 5, 5).OnEdgeLine(Point(3, 4)));
}

TEST(Rect, FromRectFPClampsAndRounds) {
    // Coordinates beyond the int32_t range become its limits, and halves round away from zero, so
    // -2.5 becomes -3.
    EXPECT_EQ(Rect(RectFP(-1e20, -2.5, 1e20, 2.5)), Rect(INT32_MIN, -3, INT32_MAX, 3));
    EXPECT_EQ(RectFP(-2.5, 2.4, 2.5, -0.5).Rounded(), Rect(-3, 2, 3, -1));
}

TEST(Rect, ClipLine) {
    RectFP box(0, 0, 10, 10);
    PointFP a, b;
    ASSERT_TRUE(box.ClipLine({-5, 5}, {15, 5}, &a, &b));
    EXPECT_EQ(a, PointFP(0, 5));
    EXPECT_EQ(b, PointFP(10, 5));
    EXPECT_FALSE(box.ClipLine({-5, -5}, {-1, 20}, &a, &b));
    ASSERT_TRUE(box.ClipLine({0, -3}, {0, 13}, &a, &b));
    EXPECT_EQ(a, PointFP(0, 0));
    EXPECT_EQ(b, PointFP(0, 10));
    // A box without width is hit by no line, even one that crosses its position. The output
    // pointers may be null.
    EXPECT_FALSE(RectFP(5, 0, 5, 10).ClipLine({0, 5}, {10, 5}, nullptr, nullptr));
    // The line is y = x + 11, already at 11 where it reaches x = 0. Its bounding box overlaps the
    // rectangle, so comparing bounds alone would wrongly accept it.
    EXPECT_FALSE(box.ClipLine({-5, 6}, {6, 17}, nullptr, nullptr));  // passes the corner outside

    Point ia, ib;
    // The line rises 3 over 10 units, so it enters at x = 0 with y = 1.5.
    ASSERT_TRUE(Rect(0, 0, 10, 10).ClipLine(Point(-5, 0), Point(5, 3), &ia, &ib));
    EXPECT_EQ(ia, Point(0, 2));  // 1.5 rounds away from zero
    EXPECT_EQ(ib, Point(5, 3));
    // Outputs may alias the inputs.
    PointFP c(-5, 5), d(15, 5);
    ASSERT_TRUE(box.ClipLine(c, d, &c, &d));
    EXPECT_EQ(d, PointFP(10, 5));
}

TEST(CoordSet, ContainsAndDistance) {
    const double square[] = {0, 0, 10, 0, 10, 10, 0, 10};
    // Coordinates alternate between x and y, so the y pointer starts one double later and the
    // stride, in bytes, spans a pair.
    CoordSet set{square, square + 1, 2 * sizeof(double), 4};
    double nx, ny;
    EXPECT_EQ(set.DistanceTo(true, 5, 5, nx, ny), 0);
    // The first argument closes the ring. Points inside a closed ring have distance 0; from
    // outside, nx and ny receive the nearest point on it.
    EXPECT_EQ(set.DistanceTo(true, 15, 5, nx, ny), 5);
    EXPECT_EQ(nx, 10);
    EXPECT_EQ(ny, 5);
    EXPECT_EQ(set.DistanceTo(false, 5, -1, nx, ny), 1);
    // With the closing edge along x = 0 the distance would be 1; without it the nearest points are
    // the corners.
    EXPECT_DOUBLE_EQ(set.DistanceTo(false, -1, 5, nx, ny), std::hypot(1.0, 5.0));  // open: no closing edge
    EXPECT_TRUE(set.Contains(1, 1));
    EXPECT_FALSE(set.Contains(11, 1));

    // Separate x and y arrays.
    const double xs[] = {0, 4, 0}, ys[] = {0, 0, 4};
    CoordSet tri{xs, ys, sizeof(double), 3};
    EXPECT_TRUE(tri.Contains(1, 1));
    EXPECT_FALSE(tri.Contains(3, 3));

    CoordSet empty{};
    // With no points there is no nearest one, so the distance and nx come back as the largest
    // double.
    EXPECT_EQ(empty.DistanceTo(false, 0, 0, nx, ny), std::numeric_limits<double>::max());
    EXPECT_EQ(nx, std::numeric_limits<double>::max());
}

// The refused sets have counts above the limit, strides that are negative when read as signed,
// offsets too large to address, or a null array with a point to read. With a stride of 2^62, the
// third point would lie 2^63 bytes on. A stride of 0 lets the largest count be tested on a small
// array, since no further memory is described.
TEST(CoordSet, RequireCoordSetRefusesWhatNoSetCanBe) {
    const double xy[] = {0, 0, 10, 0, 10, 10};
    constexpr size_t kPair = 2 * sizeof(double);
    const struct {
        const char* what;
        CoordSet set;
        bool accepted;
    } cases[] = {
        {"three points", {xy, xy + 1, kPair, 3}, true},
        {"no points, no arrays", {nullptr, nullptr, kPair, 0}, true},
        {"the most points, all one", {xy, xy + 1, 0, kMaxCoordSetCount}, true},
        {"a count of -1", {xy, xy + 1, kPair, uint64_t(-1)}, false},
        {"a count of 2^63", {xy, xy + 1, kPair, uint64_t(1) << 63}, false},
        {"a count of 2^40", {xy, xy + 1, kPair, uint64_t(1) << 40}, false},
        {"one point too many", {xy, xy + 1, 0, kMaxCoordSetCount + 1}, false},
        {"a stride of -16", {xy, xy + 1, size_t(-16), 1}, false},
        {"points beyond any address", {xy, xy + 1, size_t(1) << 62, 3}, false},
        {"a null array", {xy, nullptr, kPair, 1}, false},
    };
    for (const auto& c : cases) {
        // Only a Result is caught, so an exception of another type fails the test.
        bool accepted = true;
        try {
            RequireCoordSet(c.set);
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), ErrorCode::InvalidArgument) << c.what;
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.what;
    }
}
