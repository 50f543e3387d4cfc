// Cost matrices of the turn-expanded router over a lattice of 10^4 road pieces (about
// 2 x 10^4 road nodes), n x n random points on 1, 2, 4 and 8 threads: entries per second,
// the peak memory each worker adds, and the speed-up against the same matrix on one thread
// (the ideal being the number of threads used). Beside them, single-path searches
// (CalculatePath) between the same points: one entry each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "base/Result.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/TurnExpandedRouter.h"

using namespace OrvalisCore;

namespace {

constexpr size_t kPieces = 10000;

struct TMatrixNetwork {
    std::unique_ptr<CMemoryMapDataBase> db = OrvalisBench::RoadLattice(kPieces);
    Router::CTurnExpandedRouter router{nullptr, {db.get()}, nullptr, false, Router::TRouterMessageCallback{}};
    int32_t span = (int32_t(std::sqrt(double(kPieces) * 0.75)) + 1) * 320;

    std::vector<Point> Points(size_t count, uint32_t seed) const {
        std::mt19937 random(seed);
        std::vector<Point> points;
        for (size_t i = 0; i < count; ++i)
            points.emplace_back(int32_t(random() % uint32_t(span)), int32_t(random() % uint32_t(span)));
        return points;
    }
};

TMatrixNetwork& Network() {
    static TMatrixNetwork network;
    return network;
}

// Seconds of one matrix on one thread, by its side.
std::map<int64_t, double>& OneThread() {
    static std::map<int64_t, double> seconds;
    return seconds;
}

void BM_TurnExpandedMatrix(benchmark::State& state) {
    TMatrixNetwork& n = Network();
    const size_t side = size_t(state.range(0));
    const std::vector<Point> starts = n.Points(side, 1), ends = n.Points(side, 2);
    n.router.SetCostMatrixThreadLimit(size_t(state.range(1)));
    double seconds = 0;
    long peakKb = 0;
    size_t routes = 0;
    for (auto _ : state) {
        OrvalisBench::ResetPeak();
        const long before = OrvalisBench::MemoryKb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const auto matrix = n.router.GetCostMatrix(starts, ends, TRoadMatchParams());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peakKb = std::max(peakKb, OrvalisBench::MemoryKb("VmHWM:") - before);
        routes = 0;
        for (const auto& entry : matrix) routes += entry.first >= 0;
        benchmark::DoNotOptimize(matrix.data());
    }
    const double perCall = seconds / double(state.iterations());
    const size_t threads = n.router.LastCostMatrixThreads();
    if (threads == 1) OneThread()[state.range(0)] = perCall;
    state.counters["entries/s"] =
        benchmark::Counter(double(side * side) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = double(threads);
    state.counters["routes"] = double(routes);
    state.counters["peak MB per worker"] = double(peakKb) / 1024 / double(threads);
    if (const auto it = OneThread().find(state.range(0)); it != OneThread().end() && perCall > 0) {
        state.counters["speed-up"] = it->second / perCall;
        state.counters["of ideal"] = it->second / perCall / double(threads);
    }
}
BENCHMARK(BM_TurnExpandedMatrix)
    ->ArgsProduct({{10, 50, 100, 200}, {1, 2, 4, 8}})
    ->ArgNames({"points", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// n x n single searches between the same points (the first n of each list).
void BM_TurnExpandedSinglePaths(benchmark::State& state) {
    TMatrixNetwork& n = Network();
    const size_t side = size_t(state.range(0));
    const std::vector<Point> starts = n.Points(side, 1), ends = n.Points(side, 2);
    size_t routes = 0;
    for (auto _ : state) {
        routes = 0;
        for (const Point& a : starts)
            for (const Point& b : ends) {
                TRouterWaypoint from, to;
                from.point = a;
                to.point = b;
                try {
                    n.router.CalculatePath(from, to, false, nullptr, nullptr);
                    ++routes;
                } catch (const Result&) {
                }
            }
    }
    state.counters["entries/s"] =
        benchmark::Counter(double(side * side) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["routes"] = double(routes);
}
BENCHMARK(BM_TurnExpandedSinglePaths)->ArgName("points")->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
