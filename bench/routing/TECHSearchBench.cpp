// The TECH router on street grids of 10^4 and 10^5 crossings with road classes (100 m
// apart; minor streets, a quarter of them one-way, arterials every tenth line, fast roads
// every fortieth) as turn-expanded networks (a node per direction of travel along a road,
// an arc per turn), contracted here minor streets first, each level in a greedy order with witness searches
// (edge-based graphs keep few witnesses, so shortcuts are several per node) and written
// into a map: point-to-point queries between stored nodes and between waypoints
// (attachment included), cold (a fresh router, empty caches) and warm (caches filled by
// earlier queries), with the nodes settled and the nodes and arcs looked up and read per
// query as counters; beside Boost.Graph's Dijkstra on the same directed-road graph (the
// line graph of the roads, turns as its edges), stopped at the goal, which also reports
// the processor seconds the contraction took.
#include <benchmark/benchmark.h>

#include <array>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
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

// Grid sides: about 10^4 crossings, and 10^5 as well with ORVALIS_BENCH_LARGE=1 (its
// contraction takes minutes, too long for every CI run); ORVALIS_TECH_BENCH_SIDE runs one
// other side instead.
std::vector<int> Sides() {
    const char* side = std::getenv("ORVALIS_TECH_BENCH_SIDE");
    int value = 0;
    if (side) std::from_chars(side, side + std::strlen(side), value);
    if (value >= 2 && value <= 1000) return {value};
    const char* large = std::getenv("ORVALIS_BENCH_LARGE");
    if (large && std::strcmp(large, "1") == 0) return {100, 316};
    return {100};
}

void BySide(benchmark::internal::Benchmark* b) {
    for (const int side : Sides()) b->Arg(side);
}

void BySideAndWaypoints(benchmark::internal::Benchmark* b) {
    b->ArgNames({"side", "waypoints"});
    for (const int side : Sides())
        for (const int waypoints : {0, 1}) b->Args({side, waypoints});
}

struct TSetUp {
    explicit TSetUp(int side) {
        grid = ChClassedStreetGrid(side, 5);
        Ovm1TechNetwork network = TechStreetNetwork(grid, (3u << 6) | 3, 6);
        plainArcs = network.arcs.size();
        const std::clock_t began = std::clock();  // processor time: the machine may be shared
        ContractTech(network, TechNodeLevels(grid, network));
        contractSeconds = double(std::clock() - began) / CLOCKS_PER_SEC;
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
    double contractSeconds = 0;
    Bytes bytes;
    std::vector<int64_t> nodes;  // references of the nodes in the map
    std::unique_ptr<MemoryInputStream> stream;
    std::unique_ptr<CType1MapDataBase> db;
    std::unique_ptr<BoostGraph> graph;  // made in place: copying one trips GCC's warnings in Boost
    std::vector<std::pair<size_t, size_t>> queries, crossings;
};

// Made once per side, when a benchmark of that side first runs.
TSetUp& SetUp(int side) {
    static std::map<int, std::unique_ptr<TSetUp>> setUps;
    std::unique_ptr<TSetUp>& setUp = setUps[side];
    if (!setUp) setUp = std::make_unique<TSetUp>(side);
    return *setUp;
}

// What the queries of a run looked up and read, summed.
struct TTotals {
    int64_t settled = 0, nodesRequested = 0, nodesRead = 0, arcsRequested = 0, arcsRead = 0;
};

// One query between stored nodes, or between waypoints on crossings.
void Query(CTECHRouter& router, const TSetUp& s, size_t q, bool waypoints, TTotals& total) {
    uint64_t cost = 0;
    Router::TRouterStatistics statistics;
    Router::CTECHRouterForProfile& data = router.ForProfile();
    try {
        if (waypoints) {
            const auto [a, b] = s.crossings[q % s.crossings.size()];
            TRouterWaypoint from, to;
            from.point = {s.grid.nodes[a].x, s.grid.nodes[a].y};
            to.point = {s.grid.nodes[b].x, s.grid.nodes[b].y};
            router.CalculatePath(from, to, false, &cost, &statistics);
        } else {
            const auto [a, b] = s.queries[q % s.queries.size()];
            data.ResetSearch();  // the counters and the closed flags, not the caches
            data.SearchBetweenNodes(data.GetNode(s.nodes[a], false), data.GetNode(s.nodes[b], false), &cost,
                                    &statistics);
        }
    } catch (const Result&) {
    }
    benchmark::DoNotOptimize(cost);
    const std::array<size_t, 2> settled = data.SettledCounts();
    total.settled += int64_t(settled[0] + settled[1]);
    total.nodesRequested += statistics.nodesRequested;
    total.nodesRead += statistics.nodesRead;
    total.arcsRequested += statistics.arcsRequested;
    total.arcsRead += statistics.arcsRead;
}

void Report(benchmark::State& state, const TSetUp& s, const TTotals& total) {
    const double n = double(state.iterations());
    state.counters["settled"] = double(total.settled) / n;
    state.counters["nodesRequested"] = double(total.nodesRequested) / n;
    state.counters["nodesRead"] = double(total.nodesRead) / n;
    state.counters["arcsRequested"] = double(total.arcsRequested) / n;
    state.counters["arcsRead"] = double(total.arcsRead) / n;
    state.counters["nodes"] = double(s.nodes.size());
    state.counters["plainArcs"] = double(s.plainArcs);
    state.counters["arcs"] = double(s.arcs);
}

void BM_TECHQueryCold(benchmark::State& state) {
    TSetUp& s = SetUp(int(state.range(0)));
    const bool waypoints = state.range(1) != 0;
    TTotals total;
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
BENCHMARK(BM_TECHQueryCold)->Apply(BySideAndWaypoints)->Unit(benchmark::kMicrosecond);

void BM_TECHQueryWarm(benchmark::State& state) {
    TSetUp& s = SetUp(int(state.range(0)));
    const bool waypoints = state.range(1) != 0;
    std::unique_ptr<CTECHRouter> router = s.Router();
    TTotals total;
    for (size_t q = 0; q < s.queries.size(); ++q) Query(*router, s, q, waypoints, total);  // fills the caches
    total = {};
    size_t q = 0;
    for (auto _ : state) Query(*router, s, q++, waypoints, total);
    Report(state, s, total);
}
BENCHMARK(BM_TECHQueryWarm)->Apply(BySideAndWaypoints)->Unit(benchmark::kMicrosecond);

void BM_TECHBoostDijkstraQuery(benchmark::State& state) {
    TSetUp& s = SetUp(int(state.range(0)));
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
    state.counters["contractSeconds"] = s.contractSeconds;
}
BENCHMARK(BM_TECHBoostDijkstraQuery)->Apply(BySide)->ArgName("side")->Unit(benchmark::kMicrosecond);

}  // namespace
