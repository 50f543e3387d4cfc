// Reachable-area outlines: TraceAreaOutline over 10^4 to 10^6 road lines beside marking the
// same lines into the grid alone (the floor: every cell a line passes, with the four
// neighbours of each), so that the cost of tracing and straightening shows as the ratio.
#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "geometry/Path.h"
#include "routing/route/AreaOutline.h"

using namespace OrvalisCore;

namespace {

// Streets of 50 to 400 m in every direction, spread over a square of 30 km (about 940
// cells of 32 m a side), as a search reaching a city and its surroundings records them.
const Outline& Roads(int64_t count) {
    static std::map<int64_t, Outline> cache;
    Outline& lines = cache[count];
    if (lines.ContourCount() == 0) {
        std::mt19937 random(113);
        std::uniform_int_distribution<int32_t> coordinate(0, 30000 * 32);
        std::uniform_int_distribution<int32_t> step(-400 * 32, 400 * 32);
        for (int64_t i = 0; i < count; ++i) {
            Contour& road = lines.AppendContour();
            const Point p(coordinate(random), coordinate(random));
            road.AppendPoint(ToOutlinePoint(p));
            road.AppendPoint(ToOutlinePoint(Point(p.x + step(random), p.y + step(random))));
        }
    }
    return lines;
}

void BM_TraceAreaOutline(benchmark::State& state) {
    const Outline& lines = Roads(state.range(0));
    size_t points = 0;
    for (auto _ : state) {
        const Outline area = TraceAreaOutline(lines);
        points = area.PointCount();
        benchmark::DoNotOptimize(points);
    }
    if (points == 0) state.SkipWithError("no outline");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MarkLinesOnly(benchmark::State& state) {
    const Outline& lines = Roads(state.range(0));
    for (auto _ : state) {
        TAreaGrid grid(lines.Bounds());
        grid.MarkLines(lines);
        benchmark::DoNotOptimize(grid.Filled(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_TraceAreaOutline)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkLinesOnly)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);
