/*
 * Tests splitting, cutting and clipping of quadratic and cubic Bezier curves. These calls
 * overwrite the control points passed in with the part that is kept, so loops over a table work on
 * copies. A cut searches for the place where a coordinate reaches a value, and a clip shortens the
 * curve to a rectangle. The stretches inside a rectangle come back as parameter ranges instead,
 * which are checked against dense sampling and then cut out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/Bezier.h"

using namespace OrvalisCore;

TEST(Bezier, Split) {
    PointFP a(0, 0), b(0, 100), c(100, 100), d(100, 0);
    // True keeps the part before the parameter, false the part after it. At 0.25 the legs give (0,
    // 25), (25, 100) and (100, 75), these give (6.25, 43.75) and (43.75, 93.75), and those the
    // split point (15.625, 56.25), which both parts share.
    SplitCubic(a, b, c, d, 0.25, true);
    EXPECT_EQ(b, PointFP(0, 25));
    EXPECT_EQ(c, PointFP(6.25, 43.75));
    EXPECT_EQ(d, PointFP(15.625, 56.25));
    PointFP e(0, 0), f(0, 100), g(100, 100), h(100, 0);
    SplitCubic(e, f, g, h, 0.25, false);
    EXPECT_EQ(e, PointFP(15.625, 56.25));
    EXPECT_EQ(f, PointFP(43.75, 93.75));
    EXPECT_EQ(g, PointFP(100, 75));
    EXPECT_EQ(h, PointFP(100, 0));

    // Integer points round half away from zero.
    Point p0(0, 0), p1(1, 1), p2(2, 0);
    SplitQuadratic(p0, p1, p2, 0.5, true);
    EXPECT_EQ(p1, Point(1, 1));  // (0.5, 0.5)
    EXPECT_EQ(p2, Point(1, 1));  // (1, 0.5)
    Point q0(0, 0), q1(-1, -1), q2(-2, 0);
    SplitQuadratic(q0, q1, q2, 0.5, false);
    EXPECT_EQ(q0, Point(-1, -1));  // (-1, -0.5)
    EXPECT_EQ(q1, Point(-2, -1));  // (-1.5, -0.5)
    EXPECT_EQ(q2, Point(-2, 0));
}

TEST(Bezier, CutAtCoordinate) {
    // A value not strictly between the ends changes nothing.
    PointFP a(0, 0), b(0, 0), c(100, 0), d(100, 0);
    EXPECT_FALSE(CutCubicAtX(a, b, c, d, 0, true));
    EXPECT_FALSE(CutCubicAtX(a, b, c, d, 100, true));
    // Each y is 0, so no value lies strictly between the ends.
    EXPECT_FALSE(CutCubicAtY(a, b, c, d, 0, true));
    EXPECT_FALSE(CutCubicAtX(a, b, c, d, NAN, true));
    EXPECT_EQ(d, PointFP(100, 0));

    ASSERT_TRUE(CutCubicAtX(a, b, c, d, 50, true));
    EXPECT_EQ(a, PointFP(0, 0));
    // The search may stop up to a quarter unit off; with integer points rounding then gives 50
    // exactly.
    EXPECT_NEAR(d.x, 50, 0.25);
    Point i0(0, 0), i1(0, 0), i2(100, 0), i3(100, 0);
    ASSERT_TRUE(CutCubicAtX(i0, i1, i2, i3, 50, true));
    EXPECT_EQ(i3, Point(50, 0));

    Point q0(0, 0), q1(50, 100), q2(100, 0);
    // x runs as 100t, so the cut is at t = 0.5, where y = 200 x 0.5 x 0.5 = 50; the second part is
    // kept and starts there.
    ASSERT_TRUE(CutQuadraticAtX(q0, q1, q2, 50, false));
    EXPECT_EQ(q0, Point(50, 50));
    EXPECT_EQ(q1, Point(75, 50));
    EXPECT_EQ(q2, Point(100, 0));

    // Decreasing coordinates search the other way.
    struct Case {
        PointFP p[4];
        bool onX;
        double value;
    } cases[] = {
        {{{100, 0}, {60, 30}, {20, 40}, {0, 70}}, true, 30},
        {{{100, 0}, {60, 30}, {20, 40}, {0, 70}}, false, 55},
        {{{0, 1000}, {10, 600}, {20, 100}, {30, -900}}, false, -123.4},
    };
    for (const Case& c : cases) {
        for (bool first : {true, false}) {
            PointFP p[4] = {c.p[0], c.p[1], c.p[2], c.p[3]};
            ASSERT_TRUE(c.onX ? CutCubicAtX(p[0], p[1], p[2], p[3], c.value, first)
                              : CutCubicAtY(p[0], p[1], p[2], p[3], c.value, first));
            const PointFP& cut = first ? p[3] : p[0];
            EXPECT_NEAR(c.onX ? cut.x : cut.y, c.value, 0.25);
        }
        PointFP q[3] = {c.p[0], c.p[1], c.p[3]};
        ASSERT_TRUE(c.onX ? CutQuadraticAtX(q[0], q[1], q[2], c.value, true)
                          : CutQuadraticAtY(q[0], q[1], q[2], c.value, true));
        EXPECT_NEAR(c.onX ? q[2].x : q[2].y, c.value, 0.25);
    }

    // Beyond the precision of the coordinates the search still ends.
    PointFP h0(0, 0), h1(1e300, 0), h2(3e300, 0);
    // Neighbouring doubles near 1.7e300 lie some 1e284 apart, so a search that waited for a
    // quarter unit might never end. The result is therefore checked relative to its size.
    EXPECT_TRUE(CutQuadraticAtX(h0, h1, h2, 1.7e300, true));
    EXPECT_NEAR(h2.x / 1.7e300, 1, 1e-12);
}

TEST(Bezier, ClipToRect) {
    Point a(-10, 0), b(0, 10), c(10, 0);
    // x is -10 + 20t, so the curve enters at t = 0.5, where y = 20 x 0.5 x 0.5 = 5.
    ASSERT_TRUE(ClipQuadraticToRect(a, b, c, Rect(0, 0, 20, 20)));
    EXPECT_EQ(a, Point(0, 5));
    EXPECT_EQ(c, Point(10, 0));

    Point l0(-30, 0), l1(-20, 10), l2(-10, 5);
    EXPECT_FALSE(ClipQuadraticToRect(l0, l1, l2, Rect(0, 0, 20, 20)));  // wholly left
    Point t0(0, 0), t1(10, 0), t2(20, 0);
    EXPECT_FALSE(ClipQuadraticToRect(t0, t1, t2, Rect(0, 0, 20, 20)));  // along the edge: no open overlap

    // Most of these are straight runs, taken in both directions: the clipped curve must keep its
    // direction, so its start is the entry point even when that lies on the far edge.
    struct Case {
        Point p[4];
        Point start, end;
    } cases[] = {
        {{{-50, 10}, {0, 10}, {100, 10}, {150, 10}}, {0, 10}, {100, 10}},
        {{{150, 10}, {100, 10}, {0, 10}, {-50, 10}}, {100, 10}, {0, 10}},
        {{{50, -40}, {50, 0}, {50, 10}, {50, 60}}, {50, 0}, {50, 20}},
        {{{50, 60}, {50, 30}, {50, 0}, {50, -40}}, {50, 20}, {50, 0}},
        {{{10, 5}, {20, 6}, {30, 7}, {40, 8}}, {10, 5}, {40, 8}},  // inside: unchanged
    };
    for (const Case& k : cases) {
        Point p[4] = {k.p[0], k.p[1], k.p[2], k.p[3]};
        ASSERT_TRUE(ClipCubicToRect(p[0], p[1], p[2], p[3], Rect(0, 0, 100, 20)));
        EXPECT_EQ(p[0], k.start);
        EXPECT_EQ(p[3], k.end);
    }
    Point below[4] = {{10, -30}, {20, -20}, {30, -10}, {40, 0}};
    // Only the end point reaches the edge y = 0, which is no open overlap.
    EXPECT_FALSE(ClipCubicToRect(below[0], below[1], below[2], below[3], Rect(0, 0, 100, 20)));
}

// The stretches of random quadratics and cubics inside a rectangle against 4,000 samples of
// each: every sample inside a stretch (a 10^-6 of the parameter from its ends) lies in the
// rectangle, every sample outside all of them lies outside; and each stretch cut out is the
// curve itself: its points at s are the curve's at start + s (end - start).
TEST(Bezier, StretchesInsideARectangle) {
    const RectFP rect(-100, -50, 100, 50);
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> coordinate(-300, 300);
    // Evaluates the curve by repeated interpolation of neighbouring points, so the check does not
    // lean on the functions under test.
    auto at = [](const PointFP* p, int degree, double t) {
        PointFP w[4];
        for (int i = 0; i <= degree; ++i) w[i] = p[i];
        for (int level = degree; level > 0; --level)
            for (int i = 0; i < level; ++i)
                w[i] = PointFP(w[i].x + t * (w[i + 1].x - w[i].x), w[i].y + t * (w[i + 1].y - w[i].y));
        return w[0];
    };
    auto inside = [&](const PointFP& p) {
        return p.x >= rect.minX && p.x <= rect.maxX && p.y >= rect.minY && p.y <= rect.maxY;
    };
    size_t stretches = 0, several = 0;
    for (int k = 0; k < 400; ++k) {
        const int degree = 2 + k % 2;
        PointFP p[4];
        for (int i = 0; i <= degree; ++i) {
            // Drawn in two statements, because the order in which arguments are evaluated is not
            // fixed and x and y could change places between compilers.
            const double x = coordinate(rng);
            const double y = coordinate(rng);
            p[i] = PointFP(x, y);
        }
        TCurveSpan spans[kMaxCurveSpans];
        const size_t count = CurveSpansInRect(p, degree, rect, spans);
        stretches += count;
        several += count > 1;
        for (size_t i = 0; i < count; ++i) {
            // Spans must come in rising order, none of them empty, with a gap between neighbours;
            // two that merely touch would fail.
            ASSERT_LT(spans[i].start, spans[i].end) << k;
            if (i > 0) {
                ASSERT_LT(spans[i - 1].end, spans[i].start) << k;
            }
        }
        for (int j = 0; j <= 4000; ++j) {
            const double t = j / 4000.0;
            bool within = false, nearEnd = false;
            for (size_t i = 0; i < count; ++i) {
                within = within || (t > spans[i].start + 1e-6 && t < spans[i].end - 1e-6);
                nearEnd = nearEnd || std::fabs(t - spans[i].start) <= 1e-6 || std::fabs(t - spans[i].end) <= 1e-6;
            }
            // Near the end of a span rounding decides on which side a sample falls, so such
            // samples prove nothing.
            if (nearEnd) continue;
            const PointFP q = at(p, degree, t);
            // A point on an edge line counts as inside; the curve may run along it.
            const bool onEdge = std::fabs(q.x - rect.minX) < 1e-9 || std::fabs(q.x - rect.maxX) < 1e-9 ||
                                std::fabs(q.y - rect.minY) < 1e-9 || std::fabs(q.y - rect.maxY) < 1e-9;
            if (!onEdge) {
                ASSERT_EQ(inside(q), within) << k << " at " << t;
            }
        }
        for (size_t i = 0; i < count; ++i) {
            PointFP piece[4];
            CurveBetween(p, degree, spans[i], piece);
            // Two polynomials of degree three or less that agree at four parameters are the same,
            // so five points are enough to compare the whole piece.
            for (const double s : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                const PointFP a = at(piece, degree, s),
                              b = at(p, degree, spans[i].start + s * (spans[i].end - spans[i].start));
                EXPECT_NEAR(a.x, b.x, 1e-9) << k;
                EXPECT_NEAR(a.y, b.y, 1e-9) << k;
            }
        }
    }
    // The cases cover curves that miss, cross once and come back.
    EXPECT_GT(stretches, 100u);
    // Guards the random data: without enough curves that leave and return, the order and gaps of
    // spans would go untested.
    EXPECT_GT(several, 10u);

    // Inside whole, missing, and touching a corner only.
    const PointFP whole[3] = {{-10, 0}, {0, 40}, {10, 0}};
    TCurveSpan spans[kMaxCurveSpans];
    ASSERT_EQ(CurveSpansInRect(whole, 2, rect, spans), 1u);
    EXPECT_EQ(spans[0].start, 0);
    EXPECT_EQ(spans[0].end, 1);
    const PointFP around[3] = {{-200, 40}, {-120, 80}, {-40, 120}};
    // The points lie on a straight line whose bounding box overlaps the rectangle, but at x = -100
    // it is already at y = 90, beyond the edge at 50.
    EXPECT_EQ(CurveSpansInRect(around, 2, rect, spans), 0u);
    const PointFP touching[3] = {{-100, 100}, {-100, 50}, {-150, 50}};
    EXPECT_EQ(CurveSpansInRect(touching, 2, rect, spans), 0u);
}
