// The A* router on perturbed street grids of 10^5 and 10^6 crossings (rows and columns of
// roads, 100 m apart, each crossing moved up to 30 m, five road types), without turn costs:
// point-to-point queries beside Boost.Graph's astar_search on the same nodes, arc costs and
// estimate (the floor: a bare search on a static graph); and a 100 x 100 cost matrix beside
// 100 one-to-all Boost.Graph Dijkstras.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "BoostGoalSearch.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/AStarRouter.h"

using namespace OrvalisCore;

namespace {

using BenchRouting::BoostGraph;
using BenchRouting::FoundGoal;
using BenchRouting::GoalVisitor;

// Compares the router with Boost searches on one shared graph. A Grid fills an in-memory database
// with streets, has the router build its graph from it, then copies that graph's arc costs into
// the Boost one, so these steps must keep their order. Vertex numbers are indices into the
// router's node array, and queries and matrix ends are drawn as such indices. GridOf keeps one
// Grid per side length, so paired benchmarks share their queries; router benchmarks turn the
// indices into positions, Boost ones use them directly.
struct Grid {
    explicit Grid(int side) {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        db = std::make_unique<CMemoryMapDataBase>(param);
        std::mt19937 random(3);
        // 32 units make a metre here: 30 * 32 is the 30 m shift, and the 3200 below is the 100 m
        // spacing.
        std::uniform_int_distribution<int32_t> jitter(-30 * 32, 30 * 32);
        std::vector<Point> points;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) points.emplace_back(c * 3200 + jitter(random), r * 3200 + jitter(random));
        auto insert = [&](const std::vector<Point>& line) {
            Outline outline;
            Contour& contour = outline.AppendContour();
            for (const Point& p : line) contour.AppendPoint(OutlinePoint(p));
            // Drawn once per line, so a whole row or column has one road type, from 1 to 5.
            const uint32_t info = FeatureInfo(FeatureType(1 + random() % 5)).Value();
            uint64_t id = 0;
            db->InsertMapObject(1, String("road"), outline, String(""), FeatureInfo::FromValue(info), id, false);
        };
        std::vector<Point> line;
        for (int r = 0; r < side; ++r) {
            line.clear();
            for (int c = 0; c < side; ++c) line.push_back(points[size_t(r * side + c)]);
            insert(line);
        }
        // Columns reuse the points of the rows, so both pass through identical coordinates at a
        // crossing: with side 3, row 1 and column 2 share points[5].
        for (int c = 0; c < side; ++c) {
            line.clear();
            for (int r = 0; r < side; ++r) line.push_back(points[size_t(r * side + c)]);
            insert(line);
        }
        router = std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{db.get()}, false);
        RouteProfile profile;
        // With these at zero an arc's cost does not depend on the arc before it, which a search
        // over plain nodes could not take into account.
        profile.turnTime = profile.uTurnTime = profile.crossTrafficTurnTime = profile.trafficLightTime = 0;
        router->SetProfile(profile, false);

        // The same graph for Boost.Graph, with the router's arc costs.
        auto& nodes = router->Graph().Nodes();
        graph = std::make_unique<BoostGraph>(nodes.size());
        for (const AStar::CArc& arc : router->Graph().Arcs())
            for (const AStar::CNode* from : {arc.first, arc.second}) {
                uint32_t cost = 0;
                router->Graph().ArcCost(cost, router->CompiledProfile(), arc, from, false);
                // Each arc is tried from both ends, so one that may be travelled in a single
                // direction gives one edge, not two.
                if (cost == TCompiledRouteProfile::kNotAllowed) continue;
                const AStar::CNode* to = from == arc.first ? arc.second : arc.first;
                boost::add_edge(size_t(from - nodes.data()), size_t(to - nodes.data()), cost, *graph);
            }
        const uint32_t factor =
            std::min<uint32_t>(std::max<uint32_t>(router->CompiledProfile().minCostPerMetre, 1), 16);
        // Cost per radian of arc on a sphere with the Earth's equatorial radius in metres, trimmed
        // by 0.993. With factor 10, an angle of 0.001 gives an estimate of 63334.
        estimateFactor = factor * 0.993 * 6378137.0;
        std::uniform_int_distribution<size_t> pick(0, nodes.size() - 1);
        for (int q = 0; q < 64; ++q) queries.emplace_back(pick(random), pick(random));
        for (int q = 0; q < 100; ++q) {
            matrixStarts.push_back(pick(random));
            matrixEnds.push_back(pick(random));
        }
    }

    // Declared before router, which is given a bare pointer to it: members are destroyed in
    // reverse order, so the database goes last.
    std::unique_ptr<CMemoryMapDataBase> db;
    std::unique_ptr<AStar::CRouter> router;
    std::unique_ptr<BoostGraph> graph;  // made in place: copying one trips GCC's warnings in Boost
    double estimateFactor = 0;
    std::vector<std::pair<size_t, size_t>> queries;
    std::vector<size_t> matrixStarts, matrixEnds;
};

Grid& GridOf(int side) {
    static std::map<int, std::unique_ptr<Grid>> made;
    // The first request for a side leaves a null pointer in the map, which the next line fills;
    // later requests skip the costly construction.
    auto& grid = made[side];
    if (!grid) grid = std::make_unique<Grid>(side);
    return *grid;
}

TRouterWaypoint At(const AStar::CNode& node) {
    TRouterWaypoint w;
    w.point = node.position;
    return w;
}

void BM_AStarRouterQuery(benchmark::State& state) {
    Grid& grid = GridOf(int(state.range(0)));
    auto& nodes = grid.router->Graph().Nodes();
    size_t q = 0;
    for (auto _ : state) {
        const auto [a, b] = grid.queries[q++ % grid.queries.size()];
        uint64_t cost = 0;
        // A query that throws a Result still counts as an iteration and does not end the run.
        try {
            grid.router->CalculatePath(At(nodes[a]), At(nodes[b]), true, &cost, nullptr);
        } catch (const Result&) {
        }
        benchmark::DoNotOptimize(cost);
    }
    state.counters["nodes"] = double(nodes.size());
}
BENCHMARK(BM_AStarRouterQuery)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_BoostAStarQuery(benchmark::State& state) {
    Grid& grid = GridOf(int(state.range(0)));
    auto& nodes = grid.router->Graph().Nodes();
    const size_t n = nodes.size();
    std::vector<uint64_t> distance(n), rank(n);
    std::vector<size_t> previous(n);
    std::vector<boost::default_color_type> colour(n);
    // Boost's search without its own initialisation: the maps are reset outside the timing.
    auto reset = [&](size_t start) {
        std::fill(distance.begin(), distance.end(), UINT64_MAX);
        std::fill(rank.begin(), rank.end(), UINT64_MAX);
        std::fill(colour.begin(), colour.end(), boost::white_color);
        distance[start] = 0;
        rank[start] = 0;
    };
    size_t q = 0;
    reset(grid.queries[0].first);
    for (auto _ : state) {
        const auto [a, b] = grid.queries[q++ % grid.queries.size()];
        constexpr double toRadians = std::numbers::pi / 180.0;
        const double lon2 = nodes[b].longitude * toRadians, lat2 = nodes[b].latitude * toRadians;
        auto estimate = [&](size_t v) -> uint64_t {
            const double lat1 = nodes[v].latitude * toRadians;
            const double c = std::cos(nodes[v].longitude * toRadians - lon2) * std::cos(lat1) * std::cos(lat2) +
                             std::sin(lat1) * std::sin(lat2);
            // Rounding can lift c above 1, where acos gives NaN; such a node is as good as at the
            // goal, so the estimate is 0.
            return c >= 1 ? 0 : uint64_t(std::acos(c) * grid.estimateFactor);
        };
        // FoundGoal ends the search early. If the goal cannot be reached, the call returns
        // normally and distance[b] stays UINT64_MAX.
        try {
            boost::astar_search_no_init(*grid.graph, a, estimate,
                                        boost::visitor(GoalVisitor<boost::default_astar_visitor>(b))
                                            .distance_map(distance.data())
                                            .rank_map(rank.data())
                                            .predecessor_map(previous.data())
                                            .color_map(colour.data())
                                            .distance_inf(UINT64_MAX)
                                            .distance_compare(std::less<uint64_t>()));
        } catch (const FoundGoal&) {
        }
        benchmark::DoNotOptimize(distance[b]);
        state.PauseTiming();
        // q has already moved on, so this prepares the start of the next query: after query 0 it
        // resets for query 1.
        reset(grid.queries[q % grid.queries.size()].first);
        state.ResumeTiming();
    }
    state.counters["nodes"] = double(n);
}
BENCHMARK(BM_BoostAStarQuery)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_AStarCostMatrix100(benchmark::State& state) {
    // 316 * 316 = 99,856 crossings, the smaller of the two grids.
    Grid& grid = GridOf(316);
    auto& nodes = grid.router->Graph().Nodes();
    std::vector<Point> starts, ends;
    for (size_t s : grid.matrixStarts) starts.push_back(nodes[s].position);
    for (size_t e : grid.matrixEnds) ends.push_back(nodes[e].position);
    for (auto _ : state) benchmark::DoNotOptimize(grid.router->GetCostMatrix(starts, ends, TRoadMatchParams()));
}
BENCHMARK(BM_AStarCostMatrix100)->Unit(benchmark::kMillisecond);

void BM_BoostDijkstra100OneToAll(benchmark::State& state) {
    Grid& grid = GridOf(316);
    const size_t n = boost::num_vertices(*grid.graph);
    std::vector<uint64_t> distance(n);
    // One iteration runs all 100 searches, to set against one matrix call from the same starts.
    // Boost's own initialisation is timed here, unlike in the A* benchmark.
    for (auto _ : state)
        for (size_t s : grid.matrixStarts) {
            boost::dijkstra_shortest_paths(
                *grid.graph, s,
                boost::distance_map(distance.data()).distance_inf(UINT64_MAX).distance_compare(std::less<uint64_t>()));
            benchmark::DoNotOptimize(distance.data());
        }
}
BENCHMARK(BM_BoostDijkstra100OneToAll)->Unit(benchmark::kMillisecond);

}  // namespace
