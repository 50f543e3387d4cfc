// The contraction-hierarchy router on a street grid with a road hierarchy (crossings 100 m
// apart; minor streets, a quarter of them one-way, arterials along every tenth row and
// column, a fast road along every fortieth), contracted here in an order chosen by edge
// difference with bounded witness searches and written into a map: point-to-point queries
// cold (a fresh router, empty caches), warm (caches filled by earlier queries of the same
// pairs) and warm on pairs not searched before, with the nodes settled and the nodes and
// arcs read per query as counters; beside Boost.Graph's Dijkstra on the same roads and arc
// costs (stopped at the goal), the same bidirectional search over the same contracted arcs
// in flat arrays (the floor), the floor also giving the path unpacked into road arcs as the
// router's query does (checked to be the router's), and the A* router on the same roads.
//
// The grid has 316 x 316 crossings (10^5); ORVALIS_BENCH_LARGE=1 makes it 1000 x 1000
// (10^6, a few minutes to set up), ORVALIS_CH_BENCH_SIDE another side.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "BoostGoalSearch.h"
#include "ContractedGrid.h"
#include "FlatHierarchySearch.h"
#include "Ovm1ContractionHierarchyMap.h"
#include "base/InputStream.h"
#include "formats/ovm1/Database.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/AStarRouter.h"
#include "routing/routers/ContractionHierarchyRouter.h"
#include "routing/routers/RouterStatistics.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using Router::CContractionHierarchyRouter;

namespace {

int Side() {
    const char* side = std::getenv("ORVALIS_CH_BENCH_SIDE");
    int value = 0;
    if (side) std::from_chars(side, side + std::strlen(side), value);
    if (value >= 2 && value <= 1000) return value;
    const char* large = std::getenv("ORVALIS_BENCH_LARGE");
    return large && std::strcmp(large, "1") == 0 ? 1000 : 316;
}

using BenchRouting::BoostGraph;

// A written map, open.
struct TOpened {
    explicit TOpened(Bytes b) : bytes(std::move(b)), stream(bytes.data(), bytes.size()), db(stream, 1) {}
    Bytes bytes;
    MemoryInputStream stream;
    CType1MapDataBase db;
};

// The router's costs of the roads, read from a network without shortcuts of one road of
// each length, direction and class the grid has (the cost of a road depends on nothing else).
std::vector<uint32_t> RoadCosts(const ChRoads& roads, const ChRoadStyle& style) {
    std::map<std::tuple<uint32_t, bool, uint8_t>, size_t> kinds;
    ChRoads sample;
    for (const ChRoad& r : roads.roads) {
        if (!kinds.emplace(std::tuple{r.length, r.oneWay, r.roadClass}, sample.roads.size()).second) continue;
        const size_t a = sample.nodes.size();
        sample.nodes.push_back({1000, 1000 + int32_t(3200 * sample.roads.size())});
        sample.nodes.push_back({1000 + int32_t(32 * r.length), 1000 + int32_t(3200 * sample.roads.size())});
        sample.roads.push_back({a, a + 1, r.length, r.oneWay, r.roadClass});
    }
    ChTestMap flat = MakeChMap(Ovm1TestMap(), ChRoadLines(sample),
                               [&](const std::vector<uint64_t>&) { return ChFlatNetwork(sample, style); });
    TOpened opened(std::move(flat.bytes));
    CContractionHierarchyRouter router(nullptr, {&opened.db}, 14);
    std::vector<uint32_t> costs;
    for (const ChRoad& r : roads.roads) {
        const size_t i = kinds.at({r.length, r.oneWay, r.roadClass});
        costs.push_back(router.ForProfile().GetArc(int64_t(flat.layout.arcs[0][i]), false)->cost);
    }
    return costs;
}

// The contracted arcs as the floor search takes them: at the node listing them, usable
// forwards from it unless a one-way arc leads into it, backwards unless one leads out.
std::vector<BenchRouting::FlatHierarchy::Arc> FlatArcs(const ChNetwork& network, const std::vector<uint32_t>& costs,
                                                       const ChRoadStyle& style) {
    const ChProfileRecord& r = network.records[0];
    std::vector<BenchRouting::FlatHierarchy::Arc> arcs;
    for (size_t v = 0; v < r.nodes.size(); ++v)
        for (const ChRef& ref : r.nodes[v].arcs) {
            const ChArc& arc = r.arcs[ref.value];
            const uint32_t start = uint32_t(arc.start.value), end = uint32_t(arc.end.value);
            const bool oneWay = (arc.type & style.oneWayBit) != 0;
            const uint32_t cost = arc.roadObject ? costs[*arc.roadObject] : arc.cost;
            const bool out = v == start;
            arcs.push_back(
                {uint32_t(v), out ? end : start, cost, out || !oneWay, !out || !oneWay, uint32_t(ref.value)});
        }
    return arcs;
}

// The network's arcs by index, as the floor unpacks shortcuts: their ends and halves.
std::vector<BenchRouting::FlatHierarchy::NetworkArc> FlatNetworkArcs(const ChNetwork& network) {
    std::vector<BenchRouting::FlatHierarchy::NetworkArc> arcs;
    for (const ChArc& arc : network.records[0].arcs) {
        arcs.push_back({uint32_t(arc.start.value), uint32_t(arc.end.value)});
        if (!arc.roadObject) {
            arcs.back().first = uint32_t(arc.first.value);
            arcs.back().second = uint32_t(arc.second.value);
        }
    }
    return arcs;
}

struct TSetUp {
    TSetUp() {
        const int side = Side();
        roads = ChClassedStreetGrid(side, 5);
        // Minor streets of 20 km/h, arterials of 90 and fast roads of 130 in the default profile.
        const ChRoadStyle style{FeatureInfo(FeatureType(10)).Value(),
                                FeatureInfo::OneWayBit,
                                kChDefaultProfile,
                                {FeatureInfo(FeatureType(4)).Value(), FeatureInfo(FeatureType(0)).Value()}};
        costs = RoadCosts(roads, style);
        const ChNetwork network = ChContractedNetwork(roads, style, costs, {});
        arcs = network.records[0].arcs.size();
        floor = std::make_unique<BenchRouting::FlatHierarchy>(roads.nodes.size(), FlatArcs(network, costs, style),
                                                              FlatNetworkArcs(network));
        ChTestMap map =
            MakeChMap(Ovm1TestMap(), ChRoadLines(roads), [&](const std::vector<uint64_t>&) { return network; });
        for (const uint64_t node : map.layout.nodes[0]) nodes.push_back(int64_t(node));
        for (const uint64_t arc : map.layout.arcs[0]) arcReferences.push_back(int64_t(arc));
        contracted = std::make_unique<TOpened>(std::move(map.bytes));

        graph = std::make_unique<BoostGraph>(roads.nodes.size());
        for (size_t i = 0; i < roads.roads.size(); ++i) {
            boost::add_edge(roads.roads[i].a, roads.roads[i].b, uint64_t(costs[i]), *graph);
            if (!roads.roads[i].oneWay) boost::add_edge(roads.roads[i].b, roads.roads[i].a, uint64_t(costs[i]), *graph);
        }

        // The same roads for the A* router, which builds its graph from the lines.
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        memory = std::make_unique<CMemoryMapDataBase>(param);
        for (const ChRoad& r : roads.roads) {
            Outline outline;
            Contour& contour = outline.AppendContour();
            for (const size_t end : {r.a, r.b})
                contour.AppendPoint(OutlinePoint(Point{roads.nodes[end].x, roads.nodes[end].y}));
            FeatureInfo info(FeatureType(r.roadClass == 0 ? 10 : r.roadClass == 1 ? 4 : 0));
            if (r.oneWay) info = FeatureInfo::FromValue(info.Value() | FeatureInfo::OneWayBit);
            uint64_t id = 0;
            memory->InsertMapObject(1, String("road"), outline, String(""), info, id, false);
        }
        astar = std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{memory.get()}, false);

        std::mt19937 random(9);
        std::uniform_int_distribution<size_t> pick(0, roads.nodes.size() - 1);
        // 256 pairs; 64 beyond 10^5 crossings, where checking each against Dijkstra takes
        // a third of a second.
        const int pairs = side > 316 ? 64 : 256;
        for (int q = 0; q < pairs; ++q) queries.emplace_back(pick(random), pick(random));
        for (size_t q = 0; q < kNewPairs; ++q) newPairs.emplace_back(pick(random), pick(random));
        for (size_t q = 0; q < kNewPairs; ++q) warmUpPairs.emplace_back(pick(random), pick(random));
        // What the queries must find: the hierarchy is checked before it is timed. Each
        // search stops at its goal (whole searches from 256 origins took minutes at 10^6).
        std::vector<uint64_t> distance(roads.nodes.size());
        std::vector<size_t> previous(roads.nodes.size());
        for (const auto& [a, b] : queries) {
            BenchRouting::BoostDijkstraToGoal(*graph, a, b, distance, previous);
            expected.push_back(distance[b]);
        }
    }

    ChRoads roads;
    std::vector<uint32_t> costs;  // of the roads
    size_t arcs = 0;
    std::vector<int64_t> nodes;          // references of the nodes in the map
    std::vector<int64_t> arcReferences;  // of the arcs, a road's arc at the road's index
    std::unique_ptr<TOpened> contracted;
    std::unique_ptr<BenchRouting::FlatHierarchy> floor;
    std::unique_ptr<BoostGraph> graph;  // made in place: copying one trips GCC's warnings in Boost
    std::unique_ptr<CMemoryMapDataBase> memory;
    std::unique_ptr<AStar::CRouter> astar;
    std::vector<std::pair<size_t, size_t>> queries;
    // Pairs after those, each asked once by the "new pairs" benchmarks after as many other
    // pairs filled the caches: warm caches, but nothing kept from an earlier search of the
    // same pair.
    static constexpr size_t kNewPairs = 4096;
    std::vector<std::pair<size_t, size_t>> newPairs, warmUpPairs;
    std::vector<uint64_t> expected;  // cost of each query, all ones when there is no way
};

TSetUp& SetUp() {
    static TSetUp setUp;
    return setUp;
}

// The query's cost.
uint64_t Query(CContractionHierarchyRouter& router, const TSetUp& s, std::pair<size_t, size_t> pair,
               Router::TRouterStatistics& total, size_t& settled) {
    const auto [a, b] = pair;
    uint64_t cost = 0;
    Router::TRouterStatistics statistics;
    try {
        router.ResetSearch();  // the counters, not the caches
        router.ForProfile().SearchBetweenNodes(s.nodes[a], s.nodes[b], &cost, &statistics);
    } catch (const Result&) {
    }
    benchmark::DoNotOptimize(cost);
    settled += router.ForProfile().NodesSettled();
    total.arcsRead += statistics.arcsRead;
    total.arcsRequested += statistics.arcsRequested;
    total.nodesRead += statistics.nodesRead;
    return cost;
}

void Report(benchmark::State& state, const TSetUp& s, const Router::TRouterStatistics& total, size_t settled) {
    const double n = double(state.iterations());
    state.counters["settled"] = double(settled) / n;
    state.counters["shortcutsPerRoad"] = double(s.arcs - s.roads.roads.size()) / double(s.roads.roads.size());
    state.counters["arcsRead"] = double(total.arcsRead) / n;
    state.counters["arcsRequested"] = double(total.arcsRequested) / n;
    state.counters["nodesRead"] = double(total.nodesRead) / n;
    state.counters["nodes"] = double(s.nodes.size());
    state.counters["arcs"] = double(s.arcs);
}

void BM_ContractionHierarchyQueryCold(benchmark::State& state) {
    TSetUp& s = SetUp();
    Router::TRouterStatistics total;
    size_t q = 0, settled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto router =
            std::make_unique<CContractionHierarchyRouter>(nullptr, std::vector<CMapDataBase*>{&s.contracted->db}, 14);
        state.ResumeTiming();
        Query(*router, s, s.queries[q++ % s.queries.size()], total, settled);
        state.PauseTiming();
        router.reset();
        state.ResumeTiming();
    }
    Report(state, s, total, settled);
}
BENCHMARK(BM_ContractionHierarchyQueryCold)->Unit(benchmark::kMicrosecond);

void BM_ContractionHierarchyQueryWarm(benchmark::State& state) {
    TSetUp& s = SetUp();
    CContractionHierarchyRouter router(nullptr, {&s.contracted->db}, 14);
    Router::TRouterStatistics total;
    size_t settled = 0;
    // Fills the caches, and checks the costs.
    for (size_t q = 0; q < s.queries.size(); ++q) {
        if (Query(router, s, s.queries[q], total, settled) != s.expected[q]) {
            state.SkipWithError("a cost differs from Dijkstra's");
            return;
        }
    }
    total = {};
    settled = 0;
    size_t q = 0;
    for (auto _ : state) Query(router, s, s.queries[q++ % s.queries.size()], total, settled);
    Report(state, s, total, settled);
}
BENCHMARK(BM_ContractionHierarchyQueryWarm)->Unit(benchmark::kMicrosecond);

void BM_ContractionHierarchyFlatFloor(benchmark::State& state) {
    TSetUp& s = SetUp();
    for (size_t q = 0; q < s.queries.size(); ++q) {
        size_t settled = 0;
        const auto [a, b] = s.queries[q];
        if (s.floor->Query(uint32_t(a), uint32_t(b), settled) != s.expected[q]) {
            state.SkipWithError("a cost of the floor differs from Dijkstra's");
            return;
        }
    }
    size_t q = 0, settled = 0;
    for (auto _ : state) {
        const auto [a, b] = s.queries[q++ % s.queries.size()];
        benchmark::DoNotOptimize(s.floor->Query(uint32_t(a), uint32_t(b), settled));
    }
    state.counters["settled"] = double(settled) / double(state.iterations());
}
BENCHMARK(BM_ContractionHierarchyFlatFloor)->Unit(benchmark::kMicrosecond);

// The warm query on pairs it has not searched before (caches filled by as many other
// pairs), each pair once; costs checked against the floor's after timing.
void BM_ContractionHierarchyQueryWarmNewPairs(benchmark::State& state) {
    TSetUp& s = SetUp();
    CContractionHierarchyRouter router(nullptr, {&s.contracted->db}, 14);
    Router::TRouterStatistics total;
    size_t settled = 0;
    for (const auto& pair : s.warmUpPairs) Query(router, s, pair, total, settled);
    total = {};
    settled = 0;
    std::vector<uint64_t> costs;
    size_t q = 0;
    for (auto _ : state) costs.push_back(Query(router, s, s.newPairs[q++ % s.newPairs.size()], total, settled));
    for (size_t i = 0; i < costs.size(); ++i) {
        size_t floorSettled = 0;
        const auto [a, b] = s.newPairs[i % s.newPairs.size()];
        uint64_t expected = s.floor->Query(uint32_t(a), uint32_t(b), floorSettled);
        if (expected == UINT64_MAX) expected = costs[i];  // no way: the router answers with a code
        if (costs[i] != expected) {
            state.SkipWithError("a cost differs from the floor's");
            return;
        }
    }
    Report(state, s, total, settled);
}
BENCHMARK(BM_ContractionHierarchyQueryWarmNewPairs)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(TSetUp::kNewPairs);

// The floor on the same new pairs.
void BM_ContractionHierarchyFlatFloorNewPairs(benchmark::State& state) {
    TSetUp& s = SetUp();
    size_t q = 0, settled = 0;
    for (auto _ : state) {
        const auto [a, b] = s.newPairs[q++ % s.newPairs.size()];
        benchmark::DoNotOptimize(s.floor->Query(uint32_t(a), uint32_t(b), settled));
    }
    state.counters["settled"] = double(settled) / double(state.iterations());
}
BENCHMARK(BM_ContractionHierarchyFlatFloorNewPairs)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(TSetUp::kNewPairs);

using FloorStep = BenchRouting::FlatHierarchy::Step;

// The floor's road arcs lead from a to b, each travelled from where the one before it
// ended (a one-way road from its tail), and their costs add up to `cost`; none when there
// is no way.
bool FloorPathHolds(const TSetUp& s, std::pair<size_t, size_t> pair, uint64_t cost,
                    const std::vector<FloorStep>& steps) {
    if (cost == UINT64_MAX) return steps.empty();
    size_t at = pair.first;
    uint64_t sum = 0;
    for (const FloorStep& step : steps) {
        if (step.arc >= s.roads.roads.size() || step.from != at) return false;
        const ChRoad& road = s.roads.roads[step.arc];
        if (road.a != at && (road.b != at || road.oneWay)) return false;
        at = road.a == at ? road.b : road.a;
        sum += s.costs[step.arc];
    }
    return at == pair.second && sum == cost;
}

// The floor's query with its path, over the pairs in turn; nodes settled and road arcs per
// query as counters.
void TimeFloorWithPath(benchmark::State& state, TSetUp& s, const std::vector<std::pair<size_t, size_t>>& pairs,
                       std::vector<FloorStep>& steps) {
    size_t q = 0, settled = 0, roadArcs = 0;
    for (auto _ : state) {
        const auto [a, b] = pairs[q++ % pairs.size()];
        benchmark::DoNotOptimize(s.floor->QueryPath(uint32_t(a), uint32_t(b), settled, steps));
        roadArcs += steps.size();
    }
    const double n = double(state.iterations());
    state.counters["settled"] = double(settled) / n;
    state.counters["roadArcs"] = double(roadArcs) / n;
}

// The router's last path is the floor's: the same road arcs in the same order, each
// travelled from the same node.
bool SameAsRouter(CContractionHierarchyRouter& router, const TSetUp& s, const std::vector<FloorStep>& steps) {
    const auto& path = router.ForProfile().Path();
    if (path.size() != steps.size()) return false;
    for (size_t i = 0; i < steps.size(); ++i)
        if (path[i].arc->reference != s.arcReferences[steps[i].arc] ||
            path[i].from->reference != s.nodes[steps[i].from])
            return false;
    return true;
}

// The floor with the path unpacked into road arcs, as the router's query gives it. Checked
// first: Dijkstra's costs, a path that holds, and the router's path (samePaths: the share
// of pairs where it is the floor's; equal costs may tie, and the two searches break ties
// differently).
void BM_ContractionHierarchyFlatFloorWithPath(benchmark::State& state) {
    TSetUp& s = SetUp();
    CContractionHierarchyRouter router(nullptr, {&s.contracted->db}, 14);
    std::vector<FloorStep> steps;
    size_t same = 0;
    for (size_t q = 0; q < s.queries.size(); ++q) {
        size_t settled = 0;
        Router::TRouterStatistics total;
        const auto [a, b] = s.queries[q];
        const uint64_t cost = s.floor->QueryPath(uint32_t(a), uint32_t(b), settled, steps);
        if (cost != s.expected[q] || !FloorPathHolds(s, s.queries[q], cost, steps)) {
            state.SkipWithError("a path of the floor differs from Dijkstra's cost or does not hold");
            return;
        }
        if (Query(router, s, s.queries[q], total, settled) != cost) {
            state.SkipWithError("a cost of the router differs from the floor's");
            return;
        }
        same += SameAsRouter(router, s, steps);
    }
    TimeFloorWithPath(state, s, s.queries, steps);
    state.counters["samePaths"] = double(same) / double(s.queries.size());
}
BENCHMARK(BM_ContractionHierarchyFlatFloorWithPath)->Unit(benchmark::kMicrosecond);

// The same on the new pairs; their paths checked after timing.
void BM_ContractionHierarchyFlatFloorWithPathNewPairs(benchmark::State& state) {
    TSetUp& s = SetUp();
    std::vector<FloorStep> steps;
    TimeFloorWithPath(state, s, s.newPairs, steps);
    for (const auto& pair : s.newPairs) {
        size_t unused = 0;
        const uint64_t cost = s.floor->QueryPath(uint32_t(pair.first), uint32_t(pair.second), unused, steps);
        if (!FloorPathHolds(s, pair, cost, steps)) {
            state.SkipWithError("a path of the floor does not hold");
            return;
        }
    }
}
BENCHMARK(BM_ContractionHierarchyFlatFloorWithPathNewPairs)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(TSetUp::kNewPairs);

void BM_BoostDijkstraQuery(benchmark::State& state) {
    TSetUp& s = SetUp();
    const size_t n = s.roads.nodes.size();
    std::vector<uint64_t> distance(n);
    std::vector<size_t> previous(n);
    size_t q = 0;
    for (auto _ : state) {
        const auto [a, b] = s.queries[q++ % s.queries.size()];
        BenchRouting::BoostDijkstraToGoal(*s.graph, a, b, distance, previous);
        benchmark::DoNotOptimize(distance[b]);
    }
    state.counters["nodes"] = double(n);
}
BENCHMARK(BM_BoostDijkstraQuery)->Unit(benchmark::kMicrosecond);

void BM_AStarRouterQueryOnSameRoads(benchmark::State& state) {
    TSetUp& s = SetUp();
    size_t q = 0;
    for (auto _ : state) {
        const auto [a, b] = s.queries[q++ % s.queries.size()];
        TRouterWaypoint from, to;
        from.point = {s.roads.nodes[a].x, s.roads.nodes[a].y};
        to.point = {s.roads.nodes[b].x, s.roads.nodes[b].y};
        uint64_t cost = 0;
        try {
            s.astar->CalculatePath(from, to, true, &cost, nullptr);
        } catch (const Result&) {
        }
        benchmark::DoNotOptimize(cost);
    }
    state.counters["nodes"] = double(s.roads.nodes.size());
}
BENCHMARK(BM_AStarRouterQueryOnSameRoads)->Unit(benchmark::kMicrosecond);

}  // namespace
