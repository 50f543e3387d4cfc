// Clipping a polyline of a million points to a rectangle, and the union of 10,000 small
// polygons, each beside Clipper doing the same work on the same integer paths alone.
#include <benchmark/benchmark.h>

#include <clipper.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/Path.h"

using namespace OrvalisCore;

namespace {

// Times two jobs, clipping an open line to a rectangle and uniting closed hexagons, each once
// through Outline and once through ClipperLib. Both benchmarks of a pair draw their input from the
// same generator with a fixed seed, and that input is built, and for Clipper converted, before the
// timed loop. Inside the loop only the library's own work runs, and the result is made anew on
// each pass. The counters give the input rate and the size of the last result, so that a pair can
// be compared for speed and for outcome.
constexpr size_t kLinePoints = 1'000'000;
constexpr int kPolygons = 10'000;

// A wandering line in map units, as a long road or coast would be, crossing in and out of
// the rectangle below many times.
const Outline& WanderingLine() {
    // Built on the first call and then shared by both line benchmarks, which call this before
    // their loops, so the building is never timed.
    static const Outline line = [] {
        std::mt19937 rng(1);
        std::normal_distribution<double> turn(0, 0.3);
        Outline o;
        Contour& c = o.AppendContour();
        double x = 0, y = 0, heading = 0;
        while (c.PointCount() < kLinePoints) {
            // The heading accumulates small random turns (standard deviation 0.3 radian, about 17
            // degrees), which makes the line wander instead of jitter around one spot.
            heading += turn(rng);
            x += 40 * std::cos(heading);
            y += 40 * std::sin(heading);
            // The position stays in double and only the stored copy is truncated, so rounding does
            // not build up along the line. A million steps of 40 reach at most 40,000,000, well
            // within int32_t.
            c.AppendPoint(OutlinePoint(int32_t(x), int32_t(y)));
        }
        return o;
    }();
    return line;
}

// Centred on the line's starting point; crossing its 40,000 units takes at least 1,000 steps of
// 40.
const Rect kClip(-20000, -20000, 20000, 20000);

// Copies the points alone. Whether the path is open or closed is not carried over; the caller
// states it in the last argument of AddPath or AddPaths.
ClipperLib::Path ToClipper(const ContourView& c) {
    ClipperLib::Path p;
    p.reserve(c.PointCount());
    for (size_t i = 0; i < c.PointCount(); ++i) p.emplace_back(c.Point(i).x, c.Point(i).y);
    return p;
}

void ClipLineToRect(benchmark::State& state) {
    const Outline& line = WanderingLine();
    size_t pieces = 0;
    for (auto _ : state) {
        Outline clipped = line.ClipToRect(kClip);
        pieces = clipped.ContourCount();
        benchmark::DoNotOptimize(pieces);
    }
    // The benchmark library multiplies an iteration-invariant rate by the iterations and divides
    // by the time: 10 passes in 0.5 s would show 20,000,000 points/s.
    state.counters["points/s"] = benchmark::Counter(double(kLinePoints), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pieces"] = double(pieces);
}

// Clipper's intersection of the open line with the rectangle.
void ClipperClipLineToRect(benchmark::State& state) {
    const ClipperLib::Path line = ToClipper(WanderingLine().Contour(0));
    const ClipperLib::Path rect = {
        {kClip.minX, kClip.minY}, {kClip.maxX, kClip.minY}, {kClip.maxX, kClip.maxY}, {kClip.minX, kClip.maxY}};
    size_t pieces = 0;
    for (auto _ : state) {
        ClipperLib::Clipper clipper;
        // Clipper accepts an open path only as subject, so the line must be the subject and the
        // rectangle the clip.
        clipper.AddPath(line, ClipperLib::ptSubject, false);
        clipper.AddPath(rect, ClipperLib::ptClip, true);
        // With open paths Clipper can only deliver into a PolyTree; Execute into plain Paths
        // throws.
        ClipperLib::PolyTree tree;
        clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        pieces = size_t(tree.Total());
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["points/s"] = benchmark::Counter(double(kLinePoints), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pieces"] = double(pieces);
}

// Small hexagons scattered over a square, some overlapping; split into two paths.
void SmallPolygons(Outline& first, Outline& second) {
    std::mt19937 rng(2);
    std::uniform_int_distribution<int32_t> centre(0, 2'000'000);
    std::uniform_int_distribution<int32_t> radius(500, 5000);
    for (int i = 0; i < kPolygons; ++i) {
        // Even numbers go to the first outline and odd ones to the second, 5,000 hexagons each.
        Contour& c = (i % 2 ? second : first).AppendContour();
        c.SetClosed(true);
        c.SetRegularPolygon(centre(rng), centre(rng), radius(rng), 6);
    }
}

void UnionOfPolygons(benchmark::State& state) {
    Outline a, b;
    SmallPolygons(a, b);
    size_t contours = 0;
    for (auto _ : state) {
        Outline u = a.Clip(ClipOperation::Union, b);
        contours = u.ContourCount();
        benchmark::DoNotOptimize(contours);
    }
    state.counters["polygons/s"] = benchmark::Counter(kPolygons, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["contours"] = double(contours);
}

void ClipperUnionOfPolygons(benchmark::State& state) {
    Outline a, b;
    SmallPolygons(a, b);
    ClipperLib::Paths pa, pb;
    // Converted before the loop, so the copying does not count against Clipper.
    for (size_t i = 0; i < a.ContourCount(); ++i) pa.push_back(ToClipper(a.Contour(i)));
    for (size_t i = 0; i < b.ContourCount(); ++i) pb.push_back(ToClipper(b.Contour(i)));
    size_t contours = 0;
    for (auto _ : state) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(pa, ClipperLib::ptSubject, true);
        clipper.AddPaths(pb, ClipperLib::ptClip, true);
        ClipperLib::PolyTree tree;
        // Even-odd filling applies to each set by itself: where two hexagons of pa overlap, the
        // spot is outside pa and is filled only if pb covers it.
        clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        // Total counts outer contours and holes alike.
        contours = size_t(tree.Total());
        benchmark::DoNotOptimize(contours);
    }
    state.counters["polygons/s"] = benchmark::Counter(kPolygons, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["contours"] = double(contours);
}

}  // namespace

BENCHMARK(ClipLineToRect)->Unit(benchmark::kMillisecond);
BENCHMARK(ClipperClipLineToRect)->Unit(benchmark::kMillisecond);
BENCHMARK(UnionOfPolygons)->Unit(benchmark::kMillisecond);
BENCHMARK(ClipperUnionOfPolygons)->Unit(benchmark::kMillisecond);
