// Building the turn-expanded network from 10^5 and 10^6 road pieces (time, and bytes per
// road node held by nodes, turns and labels; most of the time is the road graph's own
// build), beside the floor: Boost.Graph building the line graph of the same network (a
// vertex per road node, an edge per turn) from a list of its turns. Then one search across
// a network of 10^5 pieces, beside Boost.Graph's Dijkstra over the line graph of the same
// network with its waypoints attached (edge weight: node cost plus turn cost).
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/TurnExpandedRouter.h"

using namespace OrvalisCore;

namespace {

using OrvalisBench::RoadLattice;

std::unique_ptr<Router::CTurnExpandedRouter> Build(CMapDataBase& db) {
    return std::make_unique<Router::CTurnExpandedRouter>(nullptr, std::vector<CMapDataBase*>{&db}, nullptr, false,
                                                         Router::TRouterMessageCallback{});
}

// The turns of the last network built for each size, so that the floor need not build it again.
struct TTurns {
    size_t nodes = 0;
    std::vector<std::pair<uint32_t, uint32_t>> turns;
};
std::map<int64_t, TTurns>& LastTurns() {
    static std::map<int64_t, TTurns> turns;
    return turns;
}

TTurns TurnsOf(const Router::CTurnExpandedRouter& router) {
    TTurns t;
    t.nodes = router.Nodes().size();
    t.turns.reserve(router.Arcs().size());
    for (const Router::CRoadNodeArc& arc : router.Arcs()) t.turns.emplace_back(arc.from, arc.to);
    return t;
}

void BM_TurnExpandedBuild(benchmark::State& state) {
    const auto db = RoadLattice(size_t(state.range(0)));
    size_t nodes = 0, bytes = 0;
    for (auto _ : state) {
        const auto router = Build(*db);
        state.PauseTiming();
        LastTurns()[state.range(0)] = TurnsOf(*router);
        state.ResumeTiming();
        nodes = router->Nodes().size();
        bytes = router->Nodes().capacity() * sizeof(Router::CRoadNode) +
                router->Arcs().capacity() * sizeof(Router::CRoadNodeArc) +
                router->LabelCapacity() * sizeof(Router::CRoadNodeLabel);
        benchmark::DoNotOptimize(router.get());
    }
    state.counters["road nodes"] = double(nodes);
    state.counters["bytes per node"] = double(bytes) / double(nodes ? nodes : 1);
}
BENCHMARK(BM_TurnExpandedBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TurnExpandedLineGraphBoostFloor(benchmark::State& state) {
    if (!LastTurns().count(state.range(0))) {
        const auto db = RoadLattice(size_t(state.range(0)));
        LastTurns()[state.range(0)] = TurnsOf(*Build(*db));
    }
    const TTurns t = std::move(LastTurns()[state.range(0)]);
    LastTurns().erase(state.range(0));
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    for (auto _ : state) {
        Graph graph(t.turns.begin(), t.turns.end(), t.nodes);
        benchmark::DoNotOptimize(&graph);
    }
    state.counters["road nodes"] = double(t.nodes);
}
BENCHMARK(BM_TurnExpandedLineGraphBoostFloor)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr size_t kSearchPieces = 100000;

// The network of the search benchmarks and the corners a route crosses between.
struct TSearchNetwork {
    std::unique_ptr<CMemoryMapDataBase> db = RoadLattice(kSearchPieces);
    std::unique_ptr<Router::CTurnExpandedRouter> router = Build(*db);
    TRouterWaypoint start, end;
    TSearchNetwork() {
        const int32_t far = (int32_t(std::sqrt(double(kSearchPieces) * 0.75)) - 2) * 320;
        start.point = Point(1000, 1000);
        end.point = Point(far, far);
    }
};
TSearchNetwork& SearchNetwork() {
    static TSearchNetwork network;
    return network;
}

void BM_TurnExpandedSearch(benchmark::State& state) {
    TSearchNetwork& n = SearchNetwork();
    uint64_t cost = 0;
    for (auto _ : state) {
        n.router->CalculatePath(n.start, n.end, false, &cost, nullptr);
        benchmark::DoNotOptimize(cost);
    }
    state.counters["road nodes"] = double(n.router->Nodes().size());
    state.counters["expanded"] = double(n.router->NodesExpanded());
}
BENCHMARK(BM_TurnExpandedSearch)->Unit(benchmark::kMillisecond);

void BM_TurnExpandedSearchBoostFloor(benchmark::State& state) {
    TSearchNetwork& n = SearchNetwork();
    uint64_t cost = 0;
    n.router->CalculatePath(n.start, n.end, false, &cost, nullptr);
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, uint64_t>>;
    const auto& nodes = n.router->Nodes();
    const TCompiledRouteProfile& profile = n.router->CompiledProfile();
    Graph graph(nodes.size());
    for (const Router::CRoadNodeArc& arc : n.router->Arcs()) {
        Router::CRoadNode from = nodes[arc.from];
        const uint32_t nodeCost = from.Cost(profile);
        const uint32_t turnCost = uint32_t(GetTurnCostAndTime(arc.turnFlags, profile).first);
        // Roads that need restricted access are left to the ends of a route: here, away from
        // the waypoints' own nodes, they are left out.
        Router::CRoadNode to = nodes[arc.to];
        to.Cost(profile);
        const auto barred = [&](const Router::CRoadNode& node, uint32_t index) {
            return node.restrictedAccess && index != n.router->StartNode() && index != n.router->TargetNode();
        };
        if (nodeCost != 0xFFFFFFFF && turnCost != 0xFFFFFFFF && !barred(from, arc.from) && !barred(to, arc.to))
            boost::add_edge(arc.from, arc.to, uint64_t(nodeCost) + turnCost, graph);
    }
    std::vector<uint64_t> distance(nodes.size());
    for (auto _ : state) {
        boost::dijkstra_shortest_paths(
            graph, n.router->StartNode(),
            boost::distance_map(
                boost::make_iterator_property_map(distance.begin(), boost::get(boost::vertex_index, graph)))
                .distance_inf(UINT64_MAX)
                .distance_zero(uint64_t(0)));
        benchmark::DoNotOptimize(distance.data());
    }
    if (distance[n.router->TargetNode()] != cost)
        state.SkipWithError(
            ("the costs differ: " + std::to_string(distance[n.router->TargetNode()]) + " " + std::to_string(cost))
                .c_str());
    state.counters["road nodes"] = double(nodes.size());
}
BENCHMARK(BM_TurnExpandedSearchBoostFloor)->Unit(benchmark::kMillisecond);

}  // namespace
