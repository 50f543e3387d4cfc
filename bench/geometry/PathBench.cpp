// Flattening and point reduction on paths of a million points, in points per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/Path.h"
#include "geometry/Traverse.h"

using namespace OrvalisCore;

namespace {

// Measures flattening of curves, flattening of a line without curves, and point reduction on a
// bare array and on a Contour. All four start from the same seeded walk, prepared before the timed
// loop. The two reductions change their data in place, so they restore it on each pass with the
// timer paused. Rates count input points, whatever the number of points that come out.
constexpr size_t kPoints = 1'000'000;

// A wandering line in map units, as a long road or coast would be.
std::vector<Point> RandomWalk() {
    std::mt19937 rng(1);
    std::normal_distribution<double> turn(0, 0.3);
    std::vector<Point> points;
    points.reserve(kPoints);
    double x = 0, y = 0, heading = 0;
    while (points.size() < kPoints) {
        heading += turn(rng);
        x += 40 * std::cos(heading);
        y += 40 * std::sin(heading);
        // Truncates only the stored copy; x and y keep their fractions for the next step.
        points.emplace_back(int32_t(x), int32_t(y));
    }
    return points;
}

// The same line with two of every three points made quadratic or cubic control points,
// as in glyph outlines and SVG paths (in 1/64 units).
Outline CurvedPath() {
    std::vector<Point> walk = RandomWalk();
    Outline o;
    Contour& c = o.AppendContour();
    for (size_t i = 0; i < walk.size(); ++i) {
        // The pattern repeats every six points: 0 plain, 1 and 2 cubic, 3 plain, 4 quadratic, 5
        // plain. The next group starts plain, so 5 to 6 is a straight piece. The last index,
        // 999,999, leaves remainder 3, so the path does not end on a control point.
        int32_t type = i % 6 == 1 || i % 6 == 2 ? PointType::Cubic : i % 6 == 4 ? PointType::Quadratic : 0;
        c.AppendPoint(OutlinePoint(walk[i].x * 64, walk[i].y * 64, type));
    }
    return o;
}

void FlattenCurves(benchmark::State& state) {
    Outline path = CurvedPath();
    // The argument is in the scaled coordinates: 16 there is a quarter of a unit of the walk.
    double tolerance = double(state.range(0));
    size_t out = 0;
    for (auto _ : state) {
        Outline flat = path.Flatten(tolerance);
        out = flat.PointCount();
        benchmark::DoNotOptimize(out);
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["output"] = double(out);
}

void FlattenLines(benchmark::State& state) {
    std::vector<Point> walk = RandomWalk();
    // These points carry no curve types, so this measures what Flatten costs when there is nothing
    // to subdivide.
    ContourView view(walk.data(), walk.size(), false);
    for (auto _ : state) {
        Outline flat = view.Flatten(1);
        benchmark::DoNotOptimize(flat.PointCount());
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}

void Reduce(benchmark::State& state) {
    const std::vector<Point> walk = RandomWalk();
    std::vector<Point> work;
    double threshold = double(state.range(0));
    size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // ReducePoints overwrites the array, so without a fresh copy later passes would reduce
        // points already reduced. As work outlives the loop, its memory is reused after the first
        // pass.
        work = walk;
        state.ResumeTiming();
        kept = ReducePoints(work.data(), work.size(), false, threshold);
        benchmark::DoNotOptimize(kept);
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["kept"] = double(kept);
}

void ReduceContour(benchmark::State& state) {
    std::vector<Point> walk = RandomWalk();
    Contour source;
    source.AppendContour(ContourView(walk.data(), walk.size(), true));
    source.SetClosed(true);
    for (auto _ : state) {
        state.PauseTiming();
        // A new copy for the same reason as in Reduce, but c lives inside the loop, so its
        // destruction falls in the timed part.
        Contour c = source;
        state.ResumeTiming();
        c.ReducePoints(400);
        benchmark::DoNotOptimize(c.PointCount());
    }
    state.counters["points/s"] = benchmark::Counter(double(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Each Arg is a separate run, read back through state.range(0).
BENCHMARK(FlattenCurves)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(FlattenLines)->Unit(benchmark::kMillisecond);
BENCHMARK(Reduce)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReduceContour)->Unit(benchmark::kMillisecond);
