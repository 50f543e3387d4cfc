/*
 * Checks the line and segment functions on tables of small cases that can be worked out by hand.
 * Most tables hold one segment on the x axis from 0 to 10 and vary the other line or the point.
 * Intersection and segment distance share their position codes: 1 before the start, 2 on the
 * segment or its ends, 3 beyond the end, and 0 for both when the lines are parallel.
 */
#include <gtest/gtest.h>

#include "geometry/Line.h"

using namespace OrvalisCore;

TEST(Line, IntegerIntersection) {
    const Point p0(0, 0), p1(10, 0);
    struct Case {
        Point q0, q1;
        uint32_t result;
        Point crossing;
        // codes[0] places the crossing on p, codes[1] on q. The line from (3, 2) to (4, 1) meets p
        // at (5, 0): 2 for p, but u = 2 is past the end of q and gives 3.
        int32_t codes[2];
    } cases[] = {
        {{5, -5}, {5, 5}, 0, {5, 0}, {2, 2}},
        {{20, -5}, {20, 5}, 0, {20, 0}, {3, 2}},
        {{-5, -5}, {-5, 5}, 0, {-5, 0}, {1, 2}},
        {{10, 5}, {10, 15}, 0, {10, 0}, {2, 1}},  // at the end of p, before the start of q
        {{0, 0}, {0, 7}, 0, {0, 0}, {2, 2}},      // both ends: t = 0 and u = 0
        {{3, 2}, {4, 1}, 0, {5, 0}, {2, 3}},
        {{0, 3}, {10, 3}, 19, {0, 0}, {0, 0}},  // parallel: crossing p0
        {{2, 0}, {12, 0}, 19, {0, 0}, {0, 0}},  // coincident
        {{0, -1}, {3, 1}, 0, {2, 0}, {2, 2}},   // 1.5 rounds away from zero
    };
    for (const Case& c : cases) {
        // No row expects these values, so an output left unwritten shows up as a mismatch.
        Point crossing(99, 99);
        int32_t codes[2] = {-1, -1};
        EXPECT_EQ(LineIntersection(crossing, p0, p1, c.q0, c.q1, codes).Code(), c.result);
        EXPECT_EQ(crossing, c.crossing) << c.q0.x << "," << c.q0.y;
        EXPECT_EQ(codes[0], c.codes[0]);
        EXPECT_EQ(codes[1], c.codes[1]);
    }
    // A crossing beyond the int32 range is reported, not wrapped.
    Point crossing;
    // The first line climbs at 45 degrees and reaches y = 10 at x = INT32_MAX + 9; x is held at
    // the limit.
    EXPECT_EQ(
        LineIntersection(crossing, Point(INT32_MAX - 1, 0), Point(INT32_MAX, 1), Point(0, 10), Point(1, 10), nullptr)
            .Code(),
        ErrorCode::Overflow);
    EXPECT_EQ(crossing.x, INT32_MAX);

    double x, y;
    EXPECT_EQ(LineIntersection(x, y, 0, 0, 10, 0, 0, 3, 10, 3, nullptr).Code(), ErrorCode::ParallelLines);
    EXPECT_EQ(PointFP(x, y), PointFP(10, 0));  // the double form leaves p1
    EXPECT_EQ(LineIntersection(x, y, 0, 0, 10, 0, 0, -1, 3, 1, nullptr).Code(), 0u);
    EXPECT_EQ(PointFP(x, y), PointFP(1.5, 0));
}

TEST(Line, Distances) {
    struct Case {
        // squared is to the segment, toLine to the endless line: (-3, 4) is 9 + 16 = 25 from the
        // end (0, 0) but 16 from the axis.
        double px, py, squared, nx, ny, toLine;
    } cases[] = {
        {5, 5, 25, 5, 0, 25},
        {-3, 4, 25, 0, 0, 16},
        {13, -4, 25, 10, 0, 16},
        {7, 0, 0, 7, 0, 0},
    };
    for (const Case& c : cases) {
        double nx, ny;
        EXPECT_DOUBLE_EQ(SquaredDistanceToSegment(0, 0, 10, 0, c.px, c.py, &nx, &ny), c.squared);
        EXPECT_EQ(PointFP(nx, ny), PointFP(c.nx, c.ny));
        EXPECT_DOUBLE_EQ(SquaredDistanceToLine(0, 0, 10, 0, c.px, c.py), c.toLine);
    }
    EXPECT_DOUBLE_EQ(SquaredDistanceToLine(0, 0, 10, 10, 10, 0), 50);
    EXPECT_DOUBLE_EQ(SquaredDistanceToSegment(2, 2, 2, 2, 5, 6), 25);  // a segment of one point
}

TEST(Line, SegmentToSegmentDistance) {
    const PointFP p0(0, 0), p1(10, 0);
    struct Case {
        PointFP q0, q1;
        double squared;
        PointFP onP, onQ;
        // The codes describe where the endless lines cross, even when the distance is between
        // ends. In the last row they meet at (12, 0), past p and before q0, while the distance is
        // 4 * 4 + 2 * 2 = 20.
        int32_t codes[2];
    } cases[] = {
        {{5, -5}, {5, 5}, 0, {5, 0}, {5, 0}, {2, 2}},     // crossing
        {{2, 3}, {8, 3}, 9, {2, 0}, {2, 3}, {0, 0}},      // parallel: q0 to p first
        {{-4, 3}, {-2, 3}, 13, {0, 0}, {-2, 3}, {0, 0}},  // parallel, q1 to p is nearest
        {{5, 2}, {5, 10}, 4, {5, 0}, {5, 2}, {2, 1}},     // crossing on p only
        {{-3, -4}, {-3, 4}, 9, {0, 0}, {-3, 0}, {1, 2}},  // crossing on q only
        {{14, 2}, {20, 8}, 20, {10, 0}, {14, 2}, {3, 1}},
    };
    for (const Case& c : cases) {
        PointFP onP, onQ;
        int32_t codes[2];
        EXPECT_DOUBLE_EQ(SegmentToSegmentDistance(p0, p1, c.q0, c.q1, &onP, &onQ, codes), c.squared);
        EXPECT_EQ(onP, c.onP);
        EXPECT_EQ(onQ, c.onQ);
        EXPECT_EQ(codes[0], c.codes[0]);
        EXPECT_EQ(codes[1], c.codes[1]);
    }
}

TEST(Line, PointsAlongAndTangents) {
    double x, y;
    PointAlongLine(5, 5, 9, 9, 0, x, y);
    EXPECT_EQ(PointFP(x, y), PointFP(5, 5));
    PointAlongLine(3, 4, 3, 4, 2, x, y);
    EXPECT_EQ(PointFP(x, y), PointFP(5, 4));
    PointAlongLine(0, 0, 3, 4, 10, x, y);
    EXPECT_EQ(PointFP(x, y), PointFP(6, 8));

    TLineSegment s(0, 0, 3, 4);
    // -1 marks a length not yet worked out; the PointAtDistance call below fills it in.
    EXPECT_EQ(s.length, -1);
    EXPECT_EQ(s.PointAtDistance(-5), PointFP(-3, -4));  // extrapolates
    EXPECT_EQ(s.length, 5);
    EXPECT_EQ(TLineSegment(1, 1, 1, 1).PointAtDistance(2), PointFP(3, 1));

    TLineSegment h(0, 0, 10, 0);
    // The last two arguments are the number of points to test and the distance, which must be
    // exceeded: exactly 1 away is not farther than 1.
    EXPECT_FALSE(h.AnyPointFartherThan(5, 9, 5, 9, 0, 1));
    EXPECT_FALSE(h.AnyPointFartherThan(5, 1, 5, 9, 1, 1));  // only the first point counts
    EXPECT_TRUE(h.AnyPointFartherThan(5, 1, 5, 9, 2, 1));
    EXPECT_TRUE(h.AnyPointFartherThan(-2, 0, 0, 0, 1, 1));   // before the start: to the start
    EXPECT_FALSE(h.AnyPointFartherThan(11, 0, 0, 0, 1, 1));  // beyond the end: to the end

    struct Box {
        Point a, b, p;
        bool inside;
    } boxes[] = {{{0, 0}, {10, 5}, {10, 5}, true},
                 {{10, 5}, {0, 0}, {3, 2}, true},
                 {{0, 0}, {10, 5}, {11, 2}, false},
                 {{0, 5}, {10, 0}, {5, -1}, false}};
    for (const Box& c : boxes) EXPECT_EQ(PointInSegmentBounds(c.a, c.b, c.p), c.inside);

    Point t;
    // The result is the vertex plus 512 times the sum of both sides' unit directions: straight on
    // gives 10 + 1024, a right-angle turn (10 + 512, 0 + 512).
    VertexTangentPoint(t, Point(0, 0), Point(10, 0), Point(20, 0));
    EXPECT_EQ(t, Point(1034, 0));
    VertexTangentPoint(t, Point(0, 0), Point(10, 0), Point(10, 10));
    EXPECT_EQ(t, Point(522, 512));
    VertexTangentPoint(t, Point(4, 4), Point(4, 4), Point(4, 4));  // zero lengths run along +x
    EXPECT_EQ(t, Point(1028, 4));
    PointFP f;
    VertexTangentPoint(f, PointFP(0, 0), PointFP(0, 3), PointFP(4, 3));
    EXPECT_EQ(f, PointFP(512, 515));
}
