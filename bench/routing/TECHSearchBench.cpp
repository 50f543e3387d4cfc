// The TECH router on a street grid of 2500 crossings with road classes (100 m apart; minor
// streets, a quarter of them one-way, arterials every tenth line, fast roads every fortieth) as a turn-expanded network
// (a node per direction of travel along a road, an arc per turn), contracted here in a greedy order with witness
// searches (edge-based graphs keep few witnesses, so shortcuts are several per node) and written into a map:
// point-to-point queries between stored nodes and between waypoints (attachment included), cold (a fresh router, empty
// caches) and warm (caches filled by earlier queries), with the nodes and arcs read per query as counters; beside
// Boost.Graph's Dijkstra on the same directed-road graph (stopped at the goal).
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BoostGoalSearch.h"
#include "Ovm1ContractionHierarchyMap.h"
#include "Ovm1TechGrid.h"
#include "Ovm1TestMap.h"
#include "base/InputStream.h"
#include "formats/ovm1/Database.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/RouterStatistics.h"
#include "routing/routers/TECHRouter.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using namespace BenchRouting;
using Router::CTECHRouter;

namespace {

// 50 x 50 crossings, so that a run of every benchmark stays short: contracting the
// turn-expanded network takes about a minute at 100 x 100 and grows faster than the
// network. ORVALIS_TECH_BENCH_SIDE sets another side.
int Side() {
    const char* side = std::getenv("ORVALIS_TECH_BENCH_SIDE");
    int value = 0;
    if (side) std::from_chars(side, side + std::strlen(side), value);
    return value >= 2 && value <= 1000 ? value : 50;
}

struct TSetUp {
    TSetUp() {
        grid = ChClassedStreetGrid(Side(), 5);
        Ovm1TechNetwork network = TechStreetNetwork(grid, (3u << 6) | 3, 6);
        plainArcs = network.arcs.size();
        ContractTech(network);
        arcs = network.arcs.size();
        Ovm1TestMap map;
        Ovm1TechTable table;
        table.networks = {std::make_shared<const Ovm1TechNetwork>(network)};
        const std::vector<Ovm1RouteSection> sections{{nullptr, kChDefaultProfile, 0, {}, {}}};
        map.extra = [&](Ovm1Builder& b) { b.AddTable(15, TurnExpandedTable(sections, 4, false, table)); };
        bytes = map.Build();
        for (const uint64_t node : table.placements->at(0).nodes) nodes.push_back(int64_t(node));
        stream = std::make_unique<MemoryInputStream>(bytes.data(), bytes.size());
        db = std::make_unique<CType1MapDataBase>(*stream, 1);

        graph = std::make_unique<BoostGraph>(network.nodes.size());
        for (const Ovm1TechArc& arc : network.arcs)
            if (!arc.shortcut)
                boost::add_edge(arc.from, arc.to, uint64_t(arc.cost) + network.nodes[arc.to].cost, *graph);

        std::mt19937 random(9);
        std::uniform_int_distribution<size_t> node(0, network.nodes.size() - 1), crossing(0, grid.nodes.size() - 1);
        for (int q = 0; q < 64; ++q) {
            queries.emplace_back(node(random), node(random));
            crossings.emplace_back(crossing(random), crossing(random));
        }
    }
    std::unique_ptr<CTECHRouter> Router() const {
        return std::make_unique<CTECHRouter>(nullptr, std::vector<CMapDataBase*>{db.get()}, 15);
    }

    ChRoads grid;
    size_t plainArcs = 0, arcs = 0;
    Bytes bytes;
    std::vector<int64_t> nodes;  // references of the nodes in the map
    std::unique_ptr<MemoryInputStream> stream;
    std::unique_ptr<CType1MapDataBase> db;
    std::unique_ptr<BoostGraph> graph;  // made in place: copying one trips GCC's warnings in Boost
    std::vector<std::pair<size_t, size_t>> queries, crossings;
};

TSetUp& SetUp() {
    static TSetUp setUp;
    return setUp;
}

// One query between stored nodes, or between waypoints on crossings.
void Query(CTECHRouter& router, const TSetUp& s, size_t q, bool waypoints, Router::TRouterStatistics& total) {
    uint64_t cost = 0;
    Router::TRouterStatistics statistics;
    try {
        if (waypoints) {
            const auto [a, b] = s.crossings[q % s.crossings.size()];
            TRouterWaypoint from, to;
            from.point = {s.grid.nodes[a].x, s.grid.nodes[a].y};
            to.point = {s.grid.nodes[b].x, s.grid.nodes[b].y};
            router.CalculatePath(from, to, false, &cost, &statistics);
        } else {
            const auto [a, b] = s.queries[q % s.queries.size()];
            Router::CTECHRouterForProfile& data = router.ForProfile();
            data.ResetSearch();  // the counters and the closed flags, not the caches
            data.SearchBetweenNodes(data.GetNode(s.nodes[a], false), data.GetNode(s.nodes[b], false), &cost,
                                    &statistics);
        }
    } catch (const Result&) {
    }
    benchmark::DoNotOptimize(cost);
    total.arcsRead += statistics.arcsRead;
    total.arcsRequested += statistics.arcsRequested;
    total.nodesRead += statistics.nodesRead;
}

void Report(benchmark::State& state, const TSetUp& s, const Router::TRouterStatistics& total) {
    const double n = double(state.iterations());
    state.counters["arcsRead"] = double(total.arcsRead) / n;
    state.counters["arcsRequested"] = double(total.arcsRequested) / n;
    state.counters["nodesRead"] = double(total.nodesRead) / n;
    state.counters["nodes"] = double(s.nodes.size());
    state.counters["plainArcs"] = double(s.plainArcs);
    state.counters["arcs"] = double(s.arcs);
}

void BM_TECHQueryCold(benchmark::State& state) {
    TSetUp& s = SetUp();
    const bool waypoints = state.range(0) != 0;
    Router::TRouterStatistics total;
    size_t q = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CTECHRouter> router = s.Router();
        state.ResumeTiming();
        Query(*router, s, q++, waypoints, total);
        state.PauseTiming();
        router.reset();
        state.ResumeTiming();
    }
    Report(state, s, total);
}
BENCHMARK(BM_TECHQueryCold)->ArgName("waypoints")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TECHQueryWarm(benchmark::State& state) {
    TSetUp& s = SetUp();
    const bool waypoints = state.range(0) != 0;
    std::unique_ptr<CTECHRouter> router = s.Router();
    Router::TRouterStatistics total;
    for (size_t q = 0; q < s.queries.size(); ++q) Query(*router, s, q, waypoints, total);  // fills the caches
    total = {};
    size_t q = 0;
    for (auto _ : state) Query(*router, s, q++, waypoints, total);
    Report(state, s, total);
}
BENCHMARK(BM_TECHQueryWarm)->ArgName("waypoints")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TECHBoostDijkstraQuery(benchmark::State& state) {
    TSetUp& s = SetUp();
    const size_t n = s.nodes.size();
    std::vector<uint64_t> distance(n);
    std::vector<size_t> previous(n);
    size_t q = 0;
    for (auto _ : state) {
        const auto [a, b] = s.queries[q++ % s.queries.size()];
        BoostDijkstraToGoal(*s.graph, a, b, distance, previous);
        benchmark::DoNotOptimize(distance[b]);
    }
    state.counters["nodes"] = double(n);
}
BENCHMARK(BM_TECHBoostDijkstraQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
