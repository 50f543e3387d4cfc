// The curve-aware walk of contours, flattening, cubic halving and point reduction. The
// walk is checked against FreeType's outline decomposer on random outlines.
#include <ft2build.h>

#include "geometry/Traverse.h"
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "FreeTypeOutline.h"
#include "geometry/Line.h"
#include "geometry/Path.h"
#include "geometry/PathWalk.h"

using namespace OrvalisCore;

namespace {

// One step of a walk: 'M'ove, 'L'ine, 'Q'uadratic, 'C'ubic, with its points.
struct Step {
    char kind;
    // Control points come first and the end point last: 2 numbers for a move or line, 4 for a
    // quadratic, 6 for a cubic. They are 64 bits wide, enough for both walkers' coordinates.
    std::vector<int64_t> xy;
    bool operator==(const Step&) const = default;
};

// Lets GoogleTest print the steps when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Step& s) {
    os << s.kind;
    for (int64_t v : s.xy) os << ' ' << v;
    return os;
}

// Records the walk's steps, leaving out lines that do not move.
struct Recorder {
    std::vector<Step> steps;
    // Where the last step ended; Add compares new lines with it.
    int64_t x = 0, y = 0;
    void Add(char kind, std::vector<int64_t> xy) {
        // Dropping such lines makes two walks equal even if just one of them emits a closing line
        // of no length. Moves and curves are kept even when they end where they began.
        if (kind == 'L' && xy[0] == x && xy[1] == y) return;
        // Must be read before xy is moved into the step below.
        x = xy[xy.size() - 2];
        y = xy[xy.size() - 1];
        steps.push_back({kind, std::move(xy)});
    }
    void Move(const OutlinePoint& p) { Add('M', {p.x, p.y}); }
    void Line(const OutlinePoint& p) { Add('L', {p.x, p.y}); }
    void Quadratic(const OutlinePoint& c, const OutlinePoint& e) { Add('Q', {c.x, c.y, e.x, e.y}); }
    void Cubic(const OutlinePoint& c1, const OutlinePoint& c2, const OutlinePoint& e) {
        Add('C', {c1.x, c1.y, c2.x, c2.y, e.x, e.y});
    }
};

// Recorder has no base class: the walker calls its Move, Line, Quadratic and Cubic by name, so
// their signatures must fit what it passes.
std::vector<Step> Walk(const std::vector<OutlinePoint>& points, bool closed) {
    Recorder r;
    WalkOutlinePoints(points.data(), points.size(), closed, r);
    return r.steps;
}

// FreeType's decomposition of the same points as one contour; false when FreeType
// rejects the outline.
bool FreeTypeWalk(const std::vector<OutlinePoint>& points, std::vector<Step>& steps) {
    OrvalisTest::FreeTypeOutline ft(points);
    Recorder r;
    // The zeroed shift and delta make FreeType pass coordinates on unscaled.
    FT_Outline_Funcs funcs{};
    // These lambdas capture nothing, so they convert to plain C function pointers; the recorder
    // travels through the user pointer instead. Returning 0 lets the decomposition go on, anything
    // else would stop it.
    funcs.move_to = [](const FT_Vector* to, void* user) {
        static_cast<Recorder*>(user)->Add('M', {to->x, to->y});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        static_cast<Recorder*>(user)->Add('L', {to->x, to->y});
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        static_cast<Recorder*>(user)->Add('Q', {c->x, c->y, to->x, to->y});
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        static_cast<Recorder*>(user)->Add('C', {c1->x, c1->y, c2->x, c2->y, to->x, to->y});
        return 0;
    };
    // FreeType may have reported some steps before it fails, so steps is assigned only after
    // success.
    if (FT_Outline_Decompose(&ft.outline, &funcs, &r) != 0) return false;
    steps = r.steps;
    return true;
}

// Collects what a flattening traverser draws.
class LineRecorder : public TFlattenTraverser {
public:
    // Takes the tolerance already squared, as its base does.
    explicit LineRecorder(double squaredTolerance) : TFlattenTraverser(squaredTolerance) {}
    void MoveTo(const PointFP& p) override { points.push_back(p), moves++; }
    void LineTo(const PointFP& p) override { points.push_back(p); }
    std::vector<PointFP> points;
    int moves = 0;
};

// The Bernstein form, for three control points (quadratic) or else four (cubic). At t = 0.5 a
// quadratic weighs its points 1/4, 1/2 and 1/4.
PointFP Bezier(const std::vector<PointFP>& c, double t) {
    double u = 1 - t;
    if (c.size() == 3) return c[0] * (u * u) + c[1] * (2 * u * t) + c[2] * (t * t);
    return c[0] * (u * u * u) + c[1] * (3 * u * u * t) + c[2] * (3 * u * t * t) + c[3] * (t * t * t);
}

std::vector<OutlinePoint> Points(const MPath& path, size_t contour) {
    ContourView v = path.Contour(contour);
    std::vector<OutlinePoint> out;
    for (size_t i = 0; i < v.PointCount(); ++i) out.push_back(v.Point(i));
    return out;
}

}  // namespace

// Two quadratic control points in a row imply a point at their mean: (10,10) and (20,0) give
// (15,5). A closed contour that opens with a control point starts at its last point if that is on
// the curve, otherwise at the mean of the two: (-3,4) and (10,10) give (3.5,7), truncated to
// (3,7). An invalid sequence of types ends the walk with the steps so far, without a closing line.
TEST(Traverse, WalkOfCurvedContours) {
    struct Case {
        std::string name;
        std::vector<OutlinePoint> points;
        bool closed;
        std::vector<Step> steps;
    } cases[] = {
        {"implied midpoint",
         {{0, 0}, {10, 10, 1}, {20, 0, 1}, {30, 10}},
         false,
         {{'M', {0, 0}}, {'Q', {10, 10, 15, 5}}, {'Q', {20, 0, 30, 10}}}},
        {"closing line",
         {{0, 0}, {10, 10, 1}, {20, 0}, {30, 10}},
         true,
         {{'M', {0, 0}}, {'Q', {10, 10, 20, 0}}, {'L', {30, 10}}, {'L', {0, 0}}}},
        {"closing curve, no closing line",
         {{0, 0}, {10, 0}, {10, 10, 1}},
         true,
         {{'M', {0, 0}}, {'L', {10, 0}}, {'Q', {10, 10, 0, 0}}}},
        {"starts at the last point",
         {{10, 10, 1}, {20, 0}, {30, 5}, {0, 0}},
         true,
         {{'M', {0, 0}}, {'Q', {10, 10, 20, 0}}, {'L', {30, 5}}, {'L', {0, 0}}}},
        {"starts between the last and first control points",
         {{10, 10, 1}, {20, 0}, {-3, 4, 1}},
         true,
         {{'M', {3, 7}}, {'Q', {10, 10, 20, 0}}, {'Q', {-3, 4, 3, 7}}}},
        {"cubic and cubic closing at the start",
         {{0, 0}, {0, 10, 2}, {10, 10, 2}, {10, 0}, {5, -5, 2}, {0, -5, 2}},
         true,
         {{'M', {0, 0}}, {'C', {0, 10, 10, 10, 10, 0}}, {'C', {5, -5, 0, -5, 0, 0}}}},
        {"type above 2 ends the walk", {{0, 0}, {5, 5}, {6, 6, 3}, {7, 7}}, true, {{'M', {0, 0}}, {'L', {5, 5}}}},
        {"quadratic followed by cubic ends the walk",
         {{0, 0}, {5, 5, 1}, {6, 6, 2}, {7, 7, 2}, {8, 8}},
         true,
         {{'M', {0, 0}}}},
        {"lone cubic control point ends the walk", {{0, 0}, {5, 5}, {6, 6, 2}}, true, {{'M', {0, 0}}, {'L', {5, 5}}}},
        {"one point: nothing", {{1, 1}}, true, {}},
        // Midpoints and the starting midpoint keep 64 bits: no wrap near the int32 ends.
        {"extreme coordinates",
         {{INT32_MIN + 1, INT32_MAX, 1}, {INT32_MAX, INT32_MAX, 1}, {INT32_MIN, INT32_MIN, 1}},
         true,
         {{'M', {-2147483647, 0}},  // the means truncate toward zero
          {'Q', {INT32_MIN + 1, INT32_MAX, 0, INT32_MAX}},
          {'Q', {INT32_MAX, INT32_MAX, 0, 0}},
          {'Q', {INT32_MIN, INT32_MIN, -2147483647, 0}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Walk(c.points, c.closed), c.steps) << c.name;
}

TEST(Traverse, SameStepsAsFreeType) {
    // The fixed seed gives the same sequence of engine values on each run.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> length(2, 12), kind(0, 99), small(-1000, 1000), pick(0, 3);
    const int32_t extremes[] = {INT32_MAX, INT32_MAX - 1, INT32_MAX - 1000, INT32_MIN, INT32_MIN + 1, INT32_MIN + 999};
    // About one coordinate in four is near an end of the int32 range, where a mean computed in 32
    // bits would wrap.
    auto coordinate = [&]() -> int32_t { return pick(rng) == 0 ? extremes[kind(rng) % 6] : small(rng); };
    int compared = 0;
    // Stops after 3000 comparisons, or after 20000 attempts if too many outlines are skipped.
    for (int n = 0; n < 20000 && compared < 3000; ++n) {
        std::vector<OutlinePoint> points(length(rng));
        for (OutlinePoint& p : points) {
            // Of 100 values, 45 give a point on the curve, 35 a quadratic control point and 20 a
            // cubic one.
            int k = kind(rng);
            p = OutlinePoint{coordinate(), coordinate(), k < 45 ? 0 : k < 80 ? 1 : 2};  // braces: drawn in order
        }
        std::vector<Step> reference;
        if (points[0].type == PointType::Cubic || !FreeTypeWalk(points, reference)) continue;
        // The walk is closed because FreeType treats each contour as closed.
        ASSERT_EQ(Walk(points, true), reference) << "case " << n;
        ++compared;
    }
    // Keeps the test from passing when nearly all outlines were skipped.
    EXPECT_GE(compared, 1000);
}

TEST(Traverse, PlainPoints) {
    const Point square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    LineRecorder r(1);
    TraversePoints(r, square, 4, true);
    // The closed square gets its first point again as a fifth.
    EXPECT_EQ(r.points, (std::vector<PointFP>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    const Point back[] = {{0, 0}, {10, 0}, {0, 0}};
    LineRecorder s(1);
    TraversePoints(s, back, 3, true);  // already back at the start: no closing line
    EXPECT_EQ(s.points.size(), 3u);
    // The recorder still holds the three earlier points, so an unchanged count shows that a single
    // point draws nothing, not even a move.
    TraversePoints(s, back, 1, true);
    EXPECT_EQ(s.points.size(), 3u);
}

TEST(Flatten, LinesFollowTheCurveWithinTolerance) {
    // Degenerate curves are one line to the exact end.
    for (std::vector<PointFP> c :
         {std::vector<PointFP>{{0, 0}, {5, 0}, {10, 0}}, std::vector<PointFP>{{0, 0}, {0, 0}, {10, 10}, {10, 10}},
          std::vector<PointFP>{{3, 3}, {3, 3}, {3, 3}}}) {
        LineRecorder r(0.01);
        // The first argument is the degree, one less than the number of control points. The start
        // point is not reported, so a straight curve yields just its end.
        r.FlattenCurve(int32_t(c.size() - 1), c.data());
        EXPECT_EQ(r.points, std::vector<PointFP>{c.back()});
    }

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coordinate(-5000, 5000);
    for (double tolerance : {0.25, 1.0, 16.0}) {
        for (int n = 0; n < 60; ++n) {
            // Odd rounds test cubics, even ones quadratics.
            std::vector<PointFP> c(n % 2 ? 4 : 3);
            for (PointFP& p : c) p = PointFP{double(coordinate(rng)), double(coordinate(rng))};
            LineRecorder r(tolerance * tolerance);
            // Stands in for the MoveTo that would come before the curve in a walk.
            r.SetCurrentPoint(c[0]);
            r.FlattenCurve(int32_t(c.size() - 1), c.data());
            ASSERT_EQ(r.points.back(), c.back());
            // The recorder lacks the start point, so it is put in front to form the first segment.
            std::vector<PointFP> line = {c[0]};
            line.insert(line.end(), r.points.begin(), r.points.end());
            // Every point of the curve lies within the tolerance of the lines.
            for (int i = 0; i <= 1000; ++i) {
                PointFP p = Bezier(c, i / 1000.0);
                double best = INFINITY;
                // Takes the nearest of all segments, since the parameter i / 1000 does not tell
                // which segment covers that part of the curve.
                for (size_t k = 1; k < line.size(); ++k)
                    best = std::fmin(
                        best, SquaredDistanceToSegment(line[k - 1].x, line[k - 1].y, line[k].x, line[k].y, p.x, p.y));
                // The small factor leaves room for floating-point rounding.
                ASSERT_LE(std::sqrt(best), tolerance * 1.000001) << "curve " << n << " at " << i;
            }
        }
    }

    // A huge curve and no tolerance at all: a thousandth of a unit, so the lines end.
    struct Counter : TFlattenTraverser {
        Counter() : TFlattenTraverser(0) {}
        void MoveTo(const PointFP&) override {}
        void LineTo(const PointFP& p) override { last = p, ++lines; }
        PointFP last;
        size_t lines = 0;
    } counter;
    std::vector<PointFP> big = {{-2e9, -2e9}, {2e9, -2e9}, {2e9, 2e9}, {-2e9, 2e9}};
    counter.FlattenCurve(3, big.data());
    EXPECT_EQ(counter.last, big.back());
    EXPECT_LT(counter.lines, 10000000u);
}

TEST(Flatten, Paths) {
    const Point square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Point single[] = {{4, 4}};
    Outline flat = ContourView(square, 4, true).Flatten(1);
    ASSERT_EQ(flat.ContourCount(), 1u);
    EXPECT_TRUE(flat.Contour(0).Closed());
    // The start is written out again at the end although the contour is also marked closed.
    EXPECT_EQ(Points(flat, 0), (std::vector<OutlinePoint>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    // A single point has no line to draw, so no contour is produced for it.
    EXPECT_EQ(ContourView(single, 1, false).Flatten(1).ContourCount(), 0u);

    // A closed circle of radius 1000: every point is on-curve and close to the circle.
    Contour circle;
    circle.SetCircle(0, 0, 1000);
    Outline o;
    o.Contours().push_back(circle);
    // This further contour gets no points, and the single contour expected after flattening shows
    // that it is left out.
    o.AppendContour();
    for (double tolerance : {0.5, 4.0}) {
        Outline f = o.Flatten(tolerance);
        ASSERT_EQ(f.ContourCount(), 1u);
        EXPECT_FALSE(f.HasCurves());
        EXPECT_TRUE(f.Contour(0).Closed());
        std::vector<OutlinePoint> p = Points(f, 0);
        EXPECT_EQ(p.front(), p.back());
        // The extra 1 allows for points lying on whole units.
        for (const OutlinePoint& q : p) EXPECT_NEAR(std::hypot(q.x, q.y), 1000, tolerance + 1);
        // With its ends on the circle, a chord that strays at most 0.5 from radius 1000 spans
        // about 0.063 radians, which takes some 99 chords; a tolerance of 4 takes some 35. The
        // limits of 40 and 16 are loose lower bounds.
        EXPECT_GT(p.size(), tolerance < 1 ? 40u : 16u);
    }
    // Tolerances below 0.001 are 0.001.
    EXPECT_EQ(o.Flatten(0), o.Flatten(0.0009));
    EXPECT_GT(o.Flatten(0).PointCount(), o.Flatten(0.5).PointCount());
}

TEST(Traverse, BisectCubicBezier) {
    struct Case {
        Point in[4];
        // Points 0 to 3 are the first half and 3 to 6 the second, sharing the middle point. For
        // the arch of size 80 the means are (0,40), (40,80), (80,40), then (20,60), (60,60), then
        // (40,60). Halves round down, not toward zero as in the walk: -1 and 0 give -1.
        Point out[7];
    } cases[] = {
        {{{0, 0}, {0, 0}, {1, 1}, {1, 1}}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}, {1, 1}}},
        {{{-1, 0}, {0, 0}, {0, 0}, {0, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {{{0, 0}, {0, 80}, {80, 80}, {80, 0}}, {{0, 0}, {0, 40}, {20, 60}, {40, 60}, {60, 60}, {80, 40}, {80, 0}}},
        {{{INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MIN}},
         {{INT32_MAX, INT32_MIN},
          {INT32_MAX, -1},
          {1073741823, 1073741823},
          {-1, 1073741823},
          {-1073741825, 1073741823},
          {INT32_MIN, -1},
          {INT32_MIN, INT32_MIN}}},
    };
    for (const Case& c : cases) {
        TCubicBezierSplit s{};
        // The split works in place: the curve goes into the first four points and the result fills
        // all seven.
        std::copy(c.in, c.in + 4, s.points);
        BisectCubicBezier(s);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(s.points[i], c.out[i]) << i;
    }
}

TEST(ReducePoints, AccumulatedArea) {
    struct Case {
        std::vector<Point> in;
        // An open line keeps both its ends whatever the threshold; a closed contour has no such
        // fixed points and can shrink to nothing.
        bool closed;
        // A point stays when its area reaches the threshold: the triangle (0,0), (10,10), (20,0)
        // has area 100, so 100 keeps the middle point and 101 drops it.
        double threshold;
        // In the zigzag with threshold 2, (1,1) adds area 1 and is dropped, then (2,0) adds 1
        // more, reaches 2 and is kept, and the sum starts again. In the square with threshold 51,
        // (10,10) leaves a sum of 50; (0,10) then lies between (10,0) and (10,0) again, adds
        // nothing and is dropped as well.
        std::vector<Point> out;
    } cases[] = {
        {{{0, 0}, {10, 0}, {20, 0}}, false, 0.001, {{0, 0}, {20, 0}}},
        {{{0, 0}, {10, 10}, {20, 0}}, false, 100, {{0, 0}, {10, 10}, {20, 0}}},
        {{{0, 0}, {10, 10}, {20, 0}}, false, 101, {{0, 0}, {20, 0}}},
        {{{0, 0}, {10, 10}}, false, 1000, {{0, 0}, {10, 10}}},
        {{{0, 0}, {10, 10}, {20, 0}}, true, 101, {}},  // a small closed contour vanishes
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 50, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        // The last candidate's successor is the first kept point, (10, 0).
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 51, {{10, 0}}},
        // Areas accumulate from the last kept point.
        {{{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 0}}, false, 2, {{0, 0}, {2, 0}, {4, 0}, {6, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Point> p = c.in;
        // The kept points are moved to the front of the array and their number returned, so the
        // rest is cut off here.
        p.resize(ReducePoints(p.data(), p.size(), c.closed, c.threshold));
        EXPECT_EQ(p, c.out);

        // The same through a writable contour of OutlinePoints, types kept.
        Contour contour;
        for (const Point& q : c.in) contour.AppendPoint(OutlinePoint(q, 2));
        // Must come before the reduction, which treats closed and open contours differently.
        contour.SetClosed(c.closed);
        contour.ReducePoints(c.threshold);
        // Stops here on a wrong count, so that the loop below does not read past the contour's
        // end.
        ASSERT_EQ(contour.PointCount(), c.out.size());
        for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(contour.Point(i), OutlinePoint(c.out[i], 2));
    }
}
