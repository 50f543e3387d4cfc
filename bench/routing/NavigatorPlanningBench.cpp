// Route planning through waypoints on a road lattice of 20000 pieces (about 1.2 km a side):
// CreateBestRoute for 5, 8 and 12 waypoints (free ends, n tries) beside the floor, the
// router calls it needs made directly (every directional pair cost once, then the legs of
// the route in the order found).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "base/Result.h"
#include "routing/route/Navigator.h"
#include "routing/routers/AStarRouter.h"

using namespace OrvalisCore;

namespace {

struct TPlanningMap {
    TPlanningMap() : db(OrvalisBench::RoadLattice(20000)) {
        navigator = std::make_unique<CNavigator>(
            nullptr, std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{db.get()}, false));
        // Waypoints that reach and are reached from the centre: none on a small cut-off cluster.
        std::mt19937 random(5);
        TRouterWaypoint centre;
        centre.point = Point(60 * 320, 60 * 320);
        while (candidates.size() < 12) {
            TRouterWaypoint w;
            w.point = Point(int32_t(random() % (120 * 320)), int32_t(random() % (120 * 320)));
            try {
                navigator->GetRouter().CalculatePath(centre, w, false, nullptr, nullptr);
                navigator->GetRouter().CalculatePath(w, centre, false, nullptr, nullptr);
            } catch (const Result&) {
                continue;
            }
            candidates.push_back(w);
        }
    }
    std::unique_ptr<CMemoryMapDataBase> db;
    std::unique_ptr<CNavigator> navigator;
    std::vector<TRouterWaypoint> candidates;
};

TPlanningMap& Map() {
    static TPlanningMap map;
    return map;
}

void BM_CreateBestRoute(benchmark::State& state) {
    TPlanningMap& m = Map();
    const std::vector<TRouterWaypoint> w(m.candidates.begin(), m.candidates.begin() + state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(m.navigator->CreateBestRoute(RouteProfile(), w, false, false, 0));
}
BENCHMARK(BM_CreateBestRoute)->Arg(5)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_RouterCallsAlone(benchmark::State& state) {
    TPlanningMap& m = Map();
    const size_t n = size_t(state.range(0));
    const std::vector<TRouterWaypoint> w(m.candidates.begin(), m.candidates.begin() + state.range(0));
    Router::CRouter& router = m.navigator->GetRouter();
    router.SetProfile(RouteProfile(), false);
    for (auto _ : state) {
        uint64_t cost = 0;
        for (size_t a = 0; a < n; ++a)
            for (size_t b = 0; b < n; ++b)
                if (a != b) router.CalculatePath(w[a], w[b], false, &cost, nullptr);
        benchmark::DoNotOptimize(cost);
        benchmark::DoNotOptimize(m.navigator->CreateRoute(RouteProfile(), w, false, nullptr));
    }
}
BENCHMARK(BM_RouterCallsAlone)->Arg(5)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace
