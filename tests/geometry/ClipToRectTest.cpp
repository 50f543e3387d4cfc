// Clipping contours to rectangles: the band and run clippers, the line-crossing collector
// and the walks that feed them. Areas and lengths are checked against Clipper's own
// clipping of the same integer paths.
#include <gtest/gtest.h>

#include <chrono>
#include <clipper.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "ContourFixtures.h"
#include "geometry/ClipToRect.h"
#include "geometry/FlattenTraverser.h"
#include "geometry/Path.h"
#include "geometry/ViewTransform.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

ClipperLib::Path ToClipper(const MPath& path, size_t i) {
    ClipperLib::Path out;
    for (const OutlinePoint& p : PointsOf(path, i)) out.emplace_back(p.x, p.y);
    return out;
}

ClipperLib::Path RectPath(const Rect& r) {
    return {{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}};
}

// The area of a closed contour or its intersection with r, by Clipper.
double ClipperArea(const MPath& path, const Rect* r) {
    ClipperLib::Clipper clipper;
    for (size_t i = 0; i < path.ContourCount(); ++i) clipper.AddPath(ToClipper(path, i), ClipperLib::ptSubject, true);
    ClipperLib::Paths solution;
    if (r) {
        clipper.AddPath(RectPath(*r), ClipperLib::ptClip, true);
        clipper.Execute(ClipperLib::ctIntersection, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    } else {
        clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    }
    double area = 0;
    for (const ClipperLib::Path& p : solution) area += std::fabs(ClipperLib::Area(p));
    return area;
}

double LengthOf(const ClipperLib::Path& p) {
    double length = 0;
    for (size_t i = 1; i < p.size(); ++i)
        length += std::hypot(double(p[i].X - p[i - 1].X), double(p[i].Y - p[i - 1].Y));
    return length;
}

// A star-shaped random polygon around (cx, cy).
Contour RandomPolygon(std::mt19937& rng, double cx, double cy, double radius, int corners) {
    std::uniform_real_distribution<double> r(0.2 * radius, radius);
    std::vector<OutlinePoint> points;
    for (int i = 0; i < corners; ++i) {
        double a = 2 * M_PI * i / corners, d = r(rng);
        points.emplace_back(int32_t(std::lround(cx + d * std::cos(a))), int32_t(std::lround(cy + d * std::sin(a))));
    }
    return Closed(points);
}

// The walk's transcript: a band clipper whose band holds everything writes every point it
// is fed, control points with their types.
std::vector<OutlinePoint> Transcript(const MPath& path) {
    std::vector<OutlinePointFP> out;
    const RectFP everything(-1e10, -1e10, 1e10, 1e10);
    TBandClipper band(out, everything, true, -1e10, 1e10);
    path.Traverse(band, nullptr);
    std::vector<OutlinePoint> points;
    for (const OutlinePointFP& p : out) points.emplace_back(int32_t(p.x), int32_t(p.y), p.type);
    return points;
}

struct MoveLineRecorder : TFlattenTraverser {
    std::vector<std::pair<char, PointFP>> steps;
    void MoveTo(const PointFP& p) override { steps.emplace_back('M', p); }
    void LineTo(const PointFP& p) override { steps.emplace_back('L', p); }
};

}  // namespace

TEST(ClipState, Cases) {
    const Rect clip(0, 0, 100, 100);
    const Point plain[] = {{0, 0}, {100, 50}, {101, 50}};
    struct Case {
        Outline path;
        Rect clip;
        int32_t state;
    } cases[] = {
        {MakeOutline({Closed({{0, 0}, {100, 0}, {100, 100}})}), clip, 0},  // on the border is inside
        {MakeOutline({Closed({{0, 0}, {150, 0, 2}, {100, 100, 2}, {50, 50}})}), clip, 2},
        {MakeOutline({Closed({{0, 0}, {50, 0, 1}, {50, 50}}), Open({{-1, 0}, {5, 5}})}), clip, 2},  // any control
        {MakeOutline({Closed({{0, 0}, {50, 0, 1}, {50, 50}})}), clip, 0},
        {MakeOutline({Open({{-1, 0}, {5, 5}})}), clip, 1},
        {MakeOutline({Closed({{0, 0}, {150, 0, 2}, {100, 100, 2}, {50, 50}})}), Rect::Everything(), 0},
        {MakeOutline({Open({{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}})}), Rect::Everything(), 0},
        {Outline(), clip, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].path.ClipState(cases[i].clip), cases[i].state) << i;
        EXPECT_EQ(cases[i].path.NeedsClipping(cases[i].clip), cases[i].state != 0) << i;
    }
    // Plain points never hold curves.
    EXPECT_EQ(ContourView(plain, 2, false).ClipState(clip), 0);
    EXPECT_EQ(ContourView(plain, 3, false).ClipState(clip), 1);
}

TEST(ClipToRect, WorkedContours) {
    // The closing line of the first pass repeats the first point.
    Outline square = Closed({{0, 0}, {100, 0}, {100, 100}, {0, 100}}).ClipToRect(Rect(50, -10, 150, 110));
    ASSERT_EQ(square.ContourCount(), 1u);
    EXPECT_TRUE(square.Contour(0).Closed());
    EXPECT_EQ(PointsOf(square, 0), (std::vector<OutlinePoint>{{50, 0}, {100, 0}, {100, 100}, {50, 100}, {50, 0}}));

    Outline line = Open({{0, 50}, {200, 50}}).ClipToRect(Rect(50, 0, 150, 100));
    ASSERT_EQ(line.ContourCount(), 1u);
    EXPECT_FALSE(line.Contour(0).Closed());
    EXPECT_EQ(PointsOf(line, 0), (std::vector<OutlinePoint>{{50, 50}, {150, 50}}));

    // Leaving and entering again gives two runs.
    Outline runs = Open({{10, 10}, {200, 10}, {200, 90}, {10, 90}}).ClipToRect(Rect(0, 0, 100, 100));
    ASSERT_EQ(runs.ContourCount(), 2u);
    EXPECT_EQ(PointsOf(runs, 0), (std::vector<OutlinePoint>{{10, 10}, {100, 10}}));
    EXPECT_EQ(PointsOf(runs, 1), (std::vector<OutlinePoint>{{100, 90}, {10, 90}}));

    // Wholly inside: points and curves kept, the first point repeated at the end.
    std::vector<OutlinePoint> curvy = {{10, 10}, {50, 0, 2}, {90, 20, 2}, {90, 50}, {60, 90, 1}, {20, 60}};
    Outline inside = Closed(curvy).ClipToRect(Rect(0, 0, 100, 100));
    ASSERT_EQ(inside.ContourCount(), 1u);
    std::vector<OutlinePoint> expected = curvy;
    expected.push_back(curvy[0]);
    EXPECT_EQ(PointsOf(inside, 0), expected);

    // Wholly outside: nothing, open or closed; an inverted or empty rectangle holds nothing.
    EXPECT_EQ(Closed({{200, 200}, {300, 200}, {300, 300}}).ClipToRect(Rect(0, 0, 100, 100)).ContourCount(), 0u);
    EXPECT_EQ(Open({{200, 200}, {300, 200}}).ClipToRect(Rect(0, 0, 100, 100)).ContourCount(), 0u);
    for (const Rect& empty : {Rect(100, 100, 0, 0), Rect(0, 50, 100, 50), Rect(50, 0, 50, 100)}) {
        EXPECT_EQ(Closed({{0, 0}, {100, 0}, {100, 100}}).ClipToRect(empty).ContourCount(), 0u);
        EXPECT_EQ(Open({{0, 0}, {100, 100}}).ClipToRect(empty).ContourCount(), 0u);
    }
    // A contour of one point gives nothing.
    EXPECT_EQ(Closed({{5, 5}}).ClipToRect(Rect(0, 0, 100, 100)).ContourCount(), 0u);
}

TEST(ClipToRect, PolygonAreasAgreeWithClipper) {
    std::mt19937 rng(7);
    const Rect rects[] = {Rect(-300000, -200000, 250000, 400000), Rect(0, 0, 1000000, 1000000),
                          Rect(-50000, -1000000, 50000, 1000000)};
    for (int i = 0; i < 40; ++i) {
        Contour polygon = RandomPolygon(rng, 0, 0, 1000000, 5 + i % 30);
        for (const Rect& r : rects) {
            Outline clipped = polygon.ClipToRect(r);
            ASSERT_LE(clipped.ContourCount(), 1u);
            double expected = ClipperArea(polygon, &r);
            double area = clipped.ContourCount() ? std::fabs(clipped.Area()) : 0;
            // Crossings are rounded to whole units.
            EXPECT_NEAR(area, expected, 2.0 * (r.Width() + r.Height())) << i;
            for (const OutlinePoint& p : clipped.ContourCount() ? PointsOf(clipped, 0) : std::vector<OutlinePoint>())
                ASSERT_TRUE(r.Contains(p.ToPoint()));
        }
    }
}

TEST(ClipToRect, CurvesStayCurves) {
    const Rect r(0, 0, 64 * 100, 64 * 100);
    struct Case {
        Contour contour;
        int32_t controlType;
    } cases[] = {
        {Contour::Circle(Point(64 * 80, 64 * 30), 50), PointType::Cubic},
        {Closed({{-2000, 3200}, {3200, -4000, 1}, {8400, 3200}, {3200, 10400, 1}}), PointType::Quadratic},
        {Closed({{-2000, 3200}, {3200, -4000, 1}, {8400, 3200, 1}, {3200, 10400, 1}}), PointType::Quadratic},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Contour& c = cases[i].contour;
        Outline clipped = c.ClipToRect(r);
        ASSERT_EQ(clipped.ContourCount(), 1u) << i;
        bool curves = false;
        for (const OutlinePoint& p : PointsOf(clipped, 0)) {
            curves |= p.type == cases[i].controlType;
            if (p.type == PointType::OnCurve) {
                EXPECT_TRUE(Rect(r.minX - 1, r.minY - 1, r.maxX + 1, r.maxY + 1).Contains(p.ToPoint())) << i;
            }
        }
        EXPECT_TRUE(curves) << i;
        // The flattened clipped contour covers what the flattened contour covers inside r.
        Outline flat = c.Flatten(0.5);
        double expected = ClipperArea(flat, &r);
        double area = ClipperArea(clipped.Flatten(0.5), nullptr);
        EXPECT_NEAR(area, expected, expected * 0.002) << i;
    }
}

TEST(ClipToRect, RunLengthsAgreeWithClipper) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> coordinate(-1000000, 1000000);
    const Rect r(-400000, -300000, 500000, 600000);
    for (int i = 0; i < 40; ++i) {
        std::vector<OutlinePoint> points;
        for (int k = 0; k < 3 + i; ++k) points.push_back(OutlinePoint{coordinate(rng), coordinate(rng)});
        Contour line = Open(points);
        Outline runs = line.ClipToRect(r);
        double length = runs.Length();

        ClipperLib::Clipper clipper;
        clipper.AddPath(ToClipper(line, 0), ClipperLib::ptSubject, false);
        clipper.AddPath(RectPath(r), ClipperLib::ptClip, true);
        ClipperLib::PolyTree tree;
        clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        ClipperLib::Paths open;
        ClipperLib::OpenPathsFromPolyTree(tree, open);
        double expected = 0;
        for (const ClipperLib::Path& p : open) expected += LengthOf(p);
        EXPECT_NEAR(length, expected, 2.0 * double(points.size())) << i;
        for (size_t c = 0; c < runs.ContourCount(); ++c) {
            EXPECT_FALSE(runs.Contour(c).Closed());
            for (const OutlinePoint& p : PointsOf(runs, c)) ASSERT_TRUE(r.Contains(p.ToPoint()));
        }
    }
}

TEST(ClipToRect, OpenCurvesAreCutAtTheEdges) {
    // A cubic bulging out of the top and back, and a quadratic leaving at the right.
    Contour line = Open({{10, 10}, {30, 300, 2}, {70, 300, 2}, {90, 10}, {150, 50, 1}, {190, 10}});
    Outline runs = line.ClipToRect(Rect(0, 0, 100, 100));
    // The cubic's two halves leave and enter at the top; the second run goes on into the
    // quadratic, which is cut at the right.
    ASSERT_EQ(runs.ContourCount(), 2u);
    int controls = 0;
    for (size_t c = 0; c < runs.ContourCount(); ++c)
        for (const OutlinePoint& p : PointsOf(runs, c)) {
            EXPECT_TRUE(Rect(0, 0, 101, 101).Contains(p.ToPoint())) << c;
            controls += p.type != PointType::OnCurve;
        }
    EXPECT_EQ(controls, 5);
    EXPECT_EQ(PointsOf(runs, 0).front(), OutlinePoint(10, 10));
    EXPECT_EQ(PointsOf(runs, 0).back().y, 100);
    EXPECT_EQ(PointsOf(runs, 1).front().y, 100);
    EXPECT_EQ(PointsOf(runs, 1).back().x, 100);
}

TEST(ClipToRect, ExtremeCoordinatesTerminate) {
    // Non-monotone cubics spanning the whole int32 range against a small rectangle, and
    // closed contours through the corners of the range.
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    const Contour contours[] = {
        Closed({{lo, lo}, {hi, hi, 2}, {lo, hi, 2}, {hi, lo}, {hi, hi, 2}, {lo, lo, 2}}),
        Closed({{lo, 0}, {hi, hi, 2}, {hi, lo, 2}, {lo, 1}}),
        Closed({{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}}),
        Closed({{lo, lo}, {hi, hi, 1}, {lo, hi, 1}, {hi, lo, 1}}),
        Open({{lo, lo}, {hi, hi, 2}, {lo, hi, 2}, {hi, lo}, {lo, 5, 1}, {hi, 7}}),
        Closed({{0, 0}, {0, 0, 2}, {0, 0, 2}, {0, 0}}),
    };
    const Rect rects[] = {Rect(-10, -10, 10, 10), Rect(lo, lo, hi, hi - 1), Rect(0, lo, 1, hi)};
    auto start = std::chrono::steady_clock::now();
    for (const Contour& c : contours)
        for (const Rect& r : rects) {
            // Curves kept whole are tested for meeting the rectangle and left as they are.
            const Outline whole = c.ClipToRect(r, CurvesAtEdges::KeptWhole);
            EXPECT_LE(whole.ContourCount(), 4u);
            Outline clipped = c.ClipToRect(r);
            for (size_t i = 0; i < clipped.ContourCount(); ++i)
                for (const OutlinePoint& p : PointsOf(clipped, i))
                    if (p.type == PointType::OnCurve) {
                        EXPECT_GE(int64_t(p.x), int64_t(r.minX) - 1);
                        EXPECT_LE(int64_t(p.x), int64_t(r.maxX) + 1);
                    }
        }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(LineCrossings, CrossingsWithSegmentStarts) {
    Contour square = Closed({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    TLineCrossings crossings(Point(-50, 40), Point(150, 40));
    square.Traverse(crossings, nullptr);
    using C = TLineCrossings::Crossing;
    EXPECT_EQ(crossings.Crossings(), (std::vector<C>{{{100, 40}, {100, 0}}, {{0, 40}, {0, 100}}}));

    // Through a vertex the second crossing at the same point is not recorded again.
    TLineCrossings corner(Point(-50, 0), Point(50, 100));
    Closed({{0, 50}, {50, 0}, {100, 50}}).Traverse(corner, nullptr);
    EXPECT_EQ(corner.Crossings(), (std::vector<C>{{{0, 50}, {0, 50}}}));

    // Curves are passed over: the line runs on from the point before the curve.
    TLineCrossings skip(Point(50, -10), Point(50, 200));
    Open({{0, 0}, {20, 100, 1}, {40, 0}, {100, 10}}).Traverse(skip, nullptr);
    EXPECT_EQ(skip.Crossings(), (std::vector<C>{{{50, 5}, {0, 0}}}));
}

TEST(ClipTraverse, WalkSteps) {
    struct Case {
        Outline path;
        std::vector<OutlinePoint> transcript;
    } cases[] = {
        // One point: no step at all.
        {MakeOutline({Closed({{5, 5}})}), {}},
        // A closed contour ending on its first point gets no closing line.
        {MakeOutline({Closed({{0, 0}, {10, 0}, {10, 10}, {0, 0}})}), {{0, 0}, {10, 0}, {10, 10}, {0, 0}}},
        {MakeOutline({Closed({{0, 0}, {10, 0}, {10, 10}})}), {{0, 0}, {10, 0}, {10, 10}, {0, 0}}},
        // Ending in a control point: a quadratic step back to the start, no line.
        {MakeOutline({Closed({{0, 0}, {10, 0}, {10, 10, 1}})}), {{0, 0}, {10, 0}, {10, 10, 1}, {0, 0}}},
        // Starting with a control point and ending on-curve: the walk starts at the end.
        {MakeOutline({Closed({{10, 10, 1}, {20, 0}, {0, 0}})}), {{0, 0}, {10, 10, 1}, {20, 0}, {0, 0}}},
        {MakeOutline({Open({{0, 0}, {5, 9, 2}, {6, 9, 2}, {10, 0}})}), {{0, 0}, {5, 9, 2}, {6, 9, 2}, {10, 0}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Transcript(cases[i].path), cases[i].transcript) << i;

    // The full-range clip walks the contour itself; a real clip walks its clipped pieces.
    Contour square = Closed({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const Rect everything = Rect::Everything();
    for (const Rect* clip : {static_cast<const Rect*>(nullptr), &everything}) {
        MoveLineRecorder r;
        square.Traverse(r, clip);
        ASSERT_EQ(r.steps.size(), 5u);
        EXPECT_EQ(r.steps[4].second, PointFP(0, 0));
    }
    MoveLineRecorder clipped;
    const Rect half(50, -10, 150, 110);
    square.Traverse(clipped, &half);
    ASSERT_EQ(clipped.steps.size(), 5u);
    EXPECT_EQ(clipped.steps[0], std::make_pair('M', PointFP(50, 0)));
    EXPECT_EQ(clipped.steps[3], std::make_pair('L', PointFP(50, 100)));

    // The run clipper through the path driver, with a clip of its own first.
    Outline runs;
    const Rect inner(0, 0, 100, 100), outer(20, 20, 80, 80);
    TRunClipper runner(runs, inner);
    Open({{0, 50}, {200, 50}}).Traverse(runner, &outer);
    ASSERT_EQ(runs.ContourCount(), 1u);
    EXPECT_EQ(PointsOf(runs, 0), (std::vector<OutlinePoint>{{20, 50}, {80, 50}}));
}

TEST(SplitByLine, SidesOfADirectedLine) {
    Contour square = Closed({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    Outline parts;
    // Upwards through x = 40: the left side is x < 40.
    EXPECT_EQ(square.SplitByLine(parts, PointFP(40, 0), PointFP(0, 1)), 1u);
    ASSERT_EQ(parts.ContourCount(), 2u);
    EXPECT_EQ(parts.Contour(0).Bounds(), Rect(0, 0, 40, 100));
    EXPECT_EQ(parts.Contour(1).Bounds(), Rect(40, 0, 100, 100));
    EXPECT_NEAR(std::fabs(parts.Contour(0).Area()), 4000, 1);
    // A line missing the contour leaves it whole on one side.
    Outline whole;
    EXPECT_EQ(square.SplitByLine(whole, PointFP(0, -10), PointFP(1, 0)), 1u);
    EXPECT_EQ(whole.ContourCount(), 1u);
    Outline none;
    EXPECT_EQ(Contour().SplitByLine(none, PointFP(0, 0), PointFP(1, 0)), 0u);
    // Turning a far contour leaves int32.
    Outline far;
    EXPECT_EQ(CodeOf([&] {
                  Closed({{INT32_MAX, INT32_MAX}, {INT32_MAX - 1, INT32_MAX}, {INT32_MAX, 0}})
                      .SplitByLine(far, PointFP(0, 0), PointFP(1, 1));
              }),
              ErrorCode::Overflow);
}

// Curves of open contours kept whole: the run holds the curve's own points where any of it
// reaches the rectangle, even when none of its points and none of the lines between them lie
// in it, and nothing where it passes the rectangle by; lines are cut at the edges as before.
// Cut, the same curve becomes pieces whose points are rounded; a contour whose points do not
// make curves is cut as before.
TEST(ClipToRect, OpenCurvesKeptWhole) {
    const Rect r(0, 0, 1000, 1000);
    const Contour corner = Open({{-100, 900}, {-100, -100, 1}, {900, -100}});
    Outline whole = corner.ClipToRect(r, CurvesAtEdges::KeptWhole);
    ASSERT_EQ(whole.ContourCount(), 1u);
    EXPECT_EQ(PointsOf(whole, 0), PointsOf(corner, 0));
    Outline cut = corner.ClipToRect(r);
    ASSERT_EQ(cut.ContourCount(), 1u);
    EXPECT_NE(PointsOf(cut, 0), PointsOf(corner, 0));

    // Round the corner outside, from a line that ends inside, and on through a line that
    // leaves: the first line is cut where it enters, the curve kept, the last line cut.
    const Contour passing = Open({{-500, 500}, {-300, -300, 2}, {300, -300, 2}, {500, -500}});
    EXPECT_EQ(passing.ClipToRect(r, CurvesAtEdges::KeptWhole).ContourCount(), 0u);
    const Contour mixed = Open({{500, 2000}, {500, 500}, {500, -200, 2}, {1200, 0, 2}, {1200, 500}, {2000, 500}});
    Outline runs = mixed.ClipToRect(r, CurvesAtEdges::KeptWhole);
    ASSERT_EQ(runs.ContourCount(), 1u);
    EXPECT_EQ(PointsOf(runs, 0),
              (std::vector<OutlinePoint>{{500, 1000}, {500, 500}, {500, -200, 2}, {1200, 0, 2}, {1200, 500}}));

    // A cubic control point that is not one of two: read as the walks read it.
    const Contour odd = Open({{-100, 500}, {500, 1500, 2}, {1100, 500}});
    const Outline oddWhole = odd.ClipToRect(r, CurvesAtEdges::KeptWhole), oddCut = odd.ClipToRect(r);
    ASSERT_EQ(oddWhole.ContourCount(), oddCut.ContourCount());
    for (size_t i = 0; i < oddCut.ContourCount(); ++i) EXPECT_EQ(PointsOf(oddWhole, i), PointsOf(oddCut, i));
    for (size_t i = 0; i < oddCut.ContourCount(); ++i)
        EXPECT_EQ(PointsOf(odd.ClipToRect(r, CurvesAtEdges::AllKeptWhole), i), PointsOf(oddCut, i));
}

// Every segment kept whole, lines too: each run holds the segments that reach the rectangle
// (edges included) with their own points, and begins with the segment before its first; a
// segment that passes the rectangle by ends the run. Plain and curved contours alike.
TEST(ClipToRect, OpenSegmentsKeptWhole) {
    const Rect r(0, 0, 1000, 1000);
    struct Case {
        const char* name;
        std::vector<OutlinePoint> points;
        std::vector<std::vector<OutlinePoint>> runs;
    } cases[] = {
        {"a line across", {{-5000, 300}, {7000, 700}}, {{{-5000, 300}, {7000, 700}}}},
        {"in from afar, out, round and back in",
         {{-9000, -9000}, {-3000, 500}, {500, 500}, {3000, 2000}, {3000, 3000}, {-2000, 3000}, {500, 900}},
         {{{-9000, -9000}, {-3000, 500}, {500, 500}, {3000, 2000}}, {{3000, 3000}, {-2000, 3000}, {500, 900}}}},
        {"a line on the edge, then lines past the corner",
         {{0, -500}, {0, 1500}, {-100, 1500}, {-600, 1200}, {-1200, 500}},
         {{{0, -500}, {0, 1500}}}},
        {"a line, then a cubic round the corner, then a line",
         {{-3000, 2000}, {-100, 900}, {-100, -100, 2}, {-100, -100, 2}, {900, -100}, {900, -4000}},
         {{{-3000, 2000}, {-100, 900}, {-100, -100, 2}, {-100, -100, 2}, {900, -100}}}},
        {"a curve passing by, then a line in",
         {{-500, 500}, {-300, -300, 1}, {300, -300, 1}, {500, -500}, {500, 500}},
         {{{-500, 500}, {-300, -300, 1}, {300, -300, 1}, {500, -500}, {500, 500}}}},
        {"nothing inside", {{-500, -100}, {2000, -100}, {2000, 2000}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outline runs = Open(c.points).ClipToRect(r, CurvesAtEdges::AllKeptWhole);
        ASSERT_EQ(runs.ContourCount(), c.runs.size());
        for (size_t i = 0; i < c.runs.size(); ++i) EXPECT_EQ(PointsOf(runs, i), c.runs[i]) << i;
        bool plain = true;
        for (const OutlinePoint& p : c.points) plain = plain && p.type == 0;
        if (!plain) continue;
        // The same as plain points.
        std::vector<Point> points;
        for (const OutlinePoint& p : c.points) points.push_back(p.ToPoint());
        Outline plainRuns = ContourView(points.data(), points.size(), false).ClipToRect(r, CurvesAtEdges::AllKeptWhole);
        ASSERT_EQ(plainRuns.ContourCount(), c.runs.size());
        for (size_t i = 0; i < c.runs.size(); ++i) EXPECT_EQ(PointsOf(plainRuns, i), c.runs[i]) << i;
    }
}

// Runs cut in doubles and converted to display units lie on the contour: a quadratic round
// the corner of a rectangle and a cubic out of its edge and back, with lines before and
// after, through a view that scales by 3 and turns by 30 degrees: each curve of the runs,
// brought back to map units, runs where the contour's curve runs (to within the display
// unit), and its ends lie in the rectangle.
TEST(ClipToRect, RunsInDisplayUnitsFollowTheCurves) {
    const RectFP rect(0, 0, 1000, 1000);
    TAffineTransform scale;
    scale.Scale(3, 3);
    scale.Rotate(0.5235987755982988);
    TViewTransform view(0, &scale);
    // The quadratic comes in at the left edge; the cubic bulges out of the right edge and back.
    const Contour curves = Open({{-300, 2500},
                                 {-100, 900},
                                 {-100, -100, 1},
                                 {700, 300},
                                 {1500, 100, 2},
                                 {1500, 900, 2},
                                 {700, 700},
                                 {700, 2000}});
    Outline runs;
    AppendRunsInDisplayUnits(runs, curves.View(), rect, view);
    ASSERT_EQ(runs.ContourCount(), 2u);
    auto toMap = [&](const OutlinePoint& p) {
        PointFP m;
        view.DisplayToMap(PointFP(p.x, p.y), m, true);
        return m;
    };
    // The distance from a point to the nearest of 20,000 samples of a segment of the contour.
    auto distanceTo = [](const PointFP& q, const std::vector<PointFP>& controls) {
        double nearest = 1e300;
        for (int j = 0; j <= 20000; ++j) {
            const double t = j / 20000.0;
            std::vector<PointFP> w = controls;
            for (size_t level = w.size() - 1; level > 0; --level)
                for (size_t i = 0; i < level; ++i)
                    w[i] = PointFP(w[i].x + t * (w[i + 1].x - w[i].x), w[i].y + t * (w[i + 1].y - w[i].y));
            nearest = std::min(nearest, std::hypot(w[0].x - q.x, w[0].y - q.y));
        }
        return nearest;
    };
    const std::vector<PointFP> quadratic{{-100, 900}, {-100, -100}, {700, 300}};
    const std::vector<PointFP> cubic{{700, 300}, {1500, 100}, {1500, 900}, {700, 700}};
    size_t curvesSeen = 0;
    for (size_t c = 0; c < runs.ContourCount(); ++c) {
        const std::vector<OutlinePoint> points = PointsOf(runs, c);
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            if (points[i + 1].type == PointType::OnCurve) continue;
            const size_t degree = points[i + 1].type == PointType::Quadratic ? 2 : 3;
            ASSERT_LT(i + degree, points.size());
            std::vector<PointFP> piece;
            for (size_t k = 0; k <= degree; ++k) piece.push_back(toMap(points[i + k]));
            const std::vector<PointFP>& source = degree == 2 ? quadratic : cubic;
            for (int j = 0; j <= 16; ++j) {
                const double t = j / 16.0;
                std::vector<PointFP> w = piece;
                for (size_t level = degree; level > 0; --level)
                    for (size_t k = 0; k < level; ++k)
                        w[k] = PointFP(w[k].x + t * (w[k + 1].x - w[k].x), w[k].y + t * (w[k + 1].y - w[k].y));
                // A display unit is a third of a map unit: within half of one, and the
                // samples' spacing.
                EXPECT_LT(distanceTo(w[0], source), 0.3) << c << " " << i << " at " << t;
            }
            for (const PointFP& end : {piece.front(), piece.back()}) {
                EXPECT_TRUE(end.x > -0.5 && end.x < 1000.5 && end.y > -0.5 && end.y < 1000.5) << end.x << " " << end.y;
            }
            ++curvesSeen;
            i += degree - 1;
        }
    }
    EXPECT_EQ(curvesSeen, 3u);  // the quadratic, and the cubic leaving and coming back
}
