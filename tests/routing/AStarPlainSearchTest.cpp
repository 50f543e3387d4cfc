// The A* router's searches without a destination: cost matrices (against Boost.Graph's
// Dijkstra on the node graph) and reachable areas with their whole and cut roads, and the
// base router's reachable area through an auxiliary A* router.

#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "AStarTestRoads.h"
#include "ResultCode.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/RouterWaypoint.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using AStar::CArc;
using AStar::CNode;

namespace {

using Entry = std::pair<int32_t, int32_t>;

struct PointLess {
    bool operator()(const Point& a, const Point& b) const { return std::pair(a.x, a.y) < std::pair(b.x, b.y); }
};

double LengthInMetres(const MContour& c) { return c.Length() / M; }

}  // namespace

TEST(AStarCostMatrix, EndsWithoutRoadsSharedNodesAndEqualEnds) {
    AStarRoads f;
    InsertRoad(*f.db, {{0, 0}, {1000 * M, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{1000 * M, 0}, {1000 * M, 600 * M}}, RoadInfo(3));
    f.Make();
    const Point nowhere(5000 * M, 5000 * M);
    // Ends: the far node, nowhere, two points by the corner node, and the start node.
    const std::vector<Point> starts{{0, 0}, nowhere, {1000 * M, 600 * M}};
    const std::vector<Point> ends{{1000 * M, 600 * M}, nowhere, {1000 * M, 3 * M}, {998 * M, 0}, {0, 2 * M}};
    const std::vector<Entry> m = f.router->GetCostMatrix(starts, ends, TRoadMatchParams());
    ASSERT_EQ(m.size(), 15u);
    const double speed =
        f.router->CompiledProfile().roadTypeCosts[FeatureInfo::FromValue(RoadInfo(3)).RouteTypeIndex()].speed;
    auto seconds = [&](double metres) { return int32_t(metres / (speed / 3.6)); };
    // Row 0 from (0, 0).
    // Geodesic metres: 600 m of map north near the equator are 596 m (GeodSolve).
    EXPECT_NEAR(m[0].second, 1000 + 596, 2);
    EXPECT_NEAR(m[0].first, seconds(m[0].second), 1);
    EXPECT_EQ(m[1], Entry(-1, -1));  // no road at the end: its column
    EXPECT_NEAR(m[2].second, 1000, 1);
    EXPECT_EQ(m[2], m[3]);  // two ends on one node
    EXPECT_EQ(m[4], Entry(0, 0));  // start and end on one node
    // Row 1: no road at the start.
    for (size_t j = 0; j < 5; ++j) EXPECT_EQ(m[5 + j], Entry(-1, -1)) << j;
    // Row 2 from the far node.
    EXPECT_EQ(m[10], Entry(0, 0));
    EXPECT_EQ(m[11], Entry(-1, -1));
    EXPECT_NEAR(m[12].second, 596, 1);
    EXPECT_EQ(m[12], m[13]);
    EXPECT_EQ(m[14], m[0]);
}

// Times and distances along the cheapest paths under the profile's arc costs, without turn
// costs: the distances of Boost.Graph's Dijkstra paths and the times of their arcs.
TEST(AStarCostMatrix, AgreesWithBoostDijkstraWithoutTurns) {
    AStarRoads f;
    const GridRoads grid = InsertPerturbedGrid(*f.db, 9, 8, 11);
    f.Make();
    AStar::CRouter& router = *f.router;
    const auto& nodes = router.Graph().Nodes();
    const TCompiledRouteProfile& profile = router.CompiledProfile();
    std::map<Point, size_t, PointLess> index;
    for (size_t i = 0; i < nodes.size(); ++i) index[nodes[i].position] = i;

    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, uint64_t>>;
    Graph g(nodes.size());
    std::map<std::pair<size_t, size_t>, std::pair<double, double>> arcMetresSeconds;
    for (const CArc& arc : router.Graph().Arcs())
        for (const CNode* from : {arc.first, arc.second}) {
            const FeatureInfo info = router.ArcFeatureInfoFrom(arc, from);
            const uint32_t cost = profile.ArcCost(0, info, arc.length, false, from == arc.first);
            if (cost == TCompiledRouteProfile::kNotAllowed) continue;
            const size_t a = index[from->position], b = index[(from == arc.first ? arc.second : arc.first)->position];
            boost::add_edge(a, b, cost, g);
            arcMetresSeconds[{a, b}] = {arc.length, arc.length / (profile.roadTypeCosts[info.RouteTypeIndex()].speed / 3.6)};
        }
    std::vector<Point> starts, ends;
    for (size_t i = 0; i < grid.points.size(); i += 7) starts.push_back(grid.points[i]);
    for (size_t i = 3; i < grid.points.size(); i += 5) ends.push_back(grid.points[i]);
    const std::vector<Entry> m = router.GetCostMatrix(starts, ends, TRoadMatchParams());
    int reached = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t s = index[starts[i]];
        std::vector<uint64_t> distance(nodes.size());
        std::vector<size_t> previous(nodes.size());
        boost::dijkstra_shortest_paths(g, s,
                                       boost::distance_map(distance.data())
                                           .predecessor_map(previous.data())
                                           .distance_inf(UINT64_MAX)
                                           .distance_compare(std::less<uint64_t>()));
        for (size_t j = 0; j < ends.size(); ++j) {
            const size_t t = index[ends[j]];
            const Entry entry = m[i * ends.size() + j];
            if (distance[t] == UINT64_MAX) {
                EXPECT_EQ(entry, Entry(-1, -1));
                continue;
            }
            double metres = 0, seconds = 0;
            for (size_t v = t; v != s; v = previous[v]) {
                const auto [am, as] = arcMetresSeconds.at({previous[v], v});
                metres += am;
                seconds += as;
            }
            EXPECT_EQ(entry.second, int32_t(metres)) << i << " " << j;
            EXPECT_NEAR(entry.first, seconds, 1.0) << i << " " << j;
            ++reached;
        }
    }
    EXPECT_GT(reached, 50);
}

// A triangle of roads from A (0, 0): 1000 m east to B, 1000 m of map north to C (993.306
// geodesic metres, GeodSolve), and 1414 map metres from B to C (1409.488 geodesic). Every
// arc of a node reached below the limit (shortest by distance) is drawn from that node:
// whole when the limit reaches its far end, else the share of its cost the limit leaves.
// Within 1300 m A-B and A-C are whole, and B-C is drawn from C for (1300 - 993.306) /
// 1409.488 of it and from B for (1300 - 1000) / 1409.488, its middle left out; within
// 500 m, A-B and A-C up to 500 m from A, so that the start lies inside its area.
TEST(AStarReachableArea, WholeAndCutRoads) {
    AStarRoads f;
    constexpr int32_t K = 1000 * M;
    InsertRoad(*f.db, {{0, 0}, {K, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{0, 0}, {0, K}}, RoadInfo(3));
    InsertRoad(*f.db, {{K, 0}, {0, K}}, RoadInfo(3));
    f.Make();
    RouteProfile shortest;
    shortest.shortest = true;
    ASSERT_EQ(f.router->SetProfile(shortest, false), 0);

    using TDrawn = std::pair<Point, double>;  // first point, length in map metres
    struct Case {
        uint32_t limit;
        std::vector<TDrawn> roads;
        std::vector<Point> inside, outside;
    };
    const double diagonal = 1000 * std::sqrt(2.0);
    const std::vector<Case> cases = {
        {1300,
         {{{0, 0}, 1000},
          {{0, 0}, 1000},
          {{0, K}, (1300 - 993.306) / 1409.488 * diagonal},
          {{K, 0}, (1300 - 1000) / 1409.488 * diagonal}},
         {{K / 2, 512}, {K / 5, K * 4 / 5}, {K * 4 / 5, K / 5}},  // on A-B, and on B-C near C and near B
         {{K / 2, K / 2}}},  // the middle of B-C
        {500, {{{0, 0}, 500}, {{0, 0}, 500 / 993.306 * 1000}}, {{0, 0}, {K / 4, 0}, {0, K / 4}}, {{K * 3 / 4, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        std::vector<TDrawn> drawn;
        for (const Contour& road : f.router->ReachableRoads({0, 0}, c.limit))
            drawn.emplace_back(road.Point(0).ToPoint(), LengthInMetres(road));
        std::vector<TDrawn> expected = c.roads;
        auto order = [](const TDrawn& x, const TDrawn& y) {
            return std::tuple(x.first.x, x.first.y, x.second) < std::tuple(y.first.x, y.first.y, y.second);
        };
        std::sort(drawn.begin(), drawn.end(), order);
        std::sort(expected.begin(), expected.end(), order);
        ASSERT_EQ(drawn.size(), expected.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].first, expected[i].first) << i;
            EXPECT_NEAR(drawn[i].second, expected[i].second, 2) << i;
        }
        // The area traced around them (cells of 1024 map units).
        Outline area;
        f.router->GetReachableArea(area, {0, 0}, c.limit);
        for (const Point& p : c.inside) EXPECT_TRUE(area.Contains(p.x, p.y)) << p.x << " " << p.y;
        for (const Point& p : c.outside) EXPECT_FALSE(area.Contains(p.x, p.y)) << p.x << " " << p.y;
    }
    Outline area;
    f.router->GetReachableArea(area, {0, 0}, 0);
    EXPECT_EQ(area.ContourCount(), 0u);
    EXPECT_EQ(CodeOf([&] { f.router->GetReachableArea(area, {5 * K, 0}, 500); }), 59u);
}

namespace {

class TAuxiliaryUser final : public TTestRouter {
public:
    const CRouter* Auxiliary() const { return iAuxiliaryRouter.get(); }
};

}  // namespace

// The base router answers through an A* router over its databases' roads, kept while the
// reach of later requests stays inside its extent and replaced when it leaves it.
TEST(AStarReachableArea, BaseRouterKeepsAndReplacesItsAuxiliaryRouter) {
    AStarRoads f;
    InsertPerturbedGrid(*f.db, 20, 3, 3);
    TAuxiliaryUser router;
    router.SetMapDataBases({f.db.get()});
    RouteProfile shortest;
    shortest.shortest = true;
    ASSERT_EQ(router.SetProfile(shortest, false), 0);
    Outline area;
    router.GetReachableArea(area, {200 * M, 100 * M}, 150);
    const auto* first = router.Auxiliary();
    ASSERT_NE(first, nullptr);
    EXPECT_GT(area.ContourCount(), 0u);
    router.GetReachableArea(area, {220 * M, 100 * M}, 100);
    EXPECT_EQ(router.Auxiliary(), first);
    router.GetReachableArea(area, {1500 * M, 100 * M}, 150);
    EXPECT_NE(router.Auxiliary(), first);
    EXPECT_GT(area.ContourCount(), 0u);
}

// A road so slow that its time leaves int32: the matrix's time saturates at 2147483647
// while its distance stays the road's length.
TEST(AStarCostMatrix, TimesSaturate) {
    AStarRoads f;
    InsertRoad(*f.db, {{0, 0}, {1000 * M, 0}}, RoadInfo(3));
    f.Make();
    RouteProfile crawl;
    crawl.speed[3] = 1e-6;
    ASSERT_EQ(f.router->SetProfile(crawl, false), 0);
    const std::vector<Entry> m = f.router->GetCostMatrix({{0, 0}}, {{1000 * M, 0}}, TRoadMatchParams());
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], Entry(2147483647, 1000));
}
