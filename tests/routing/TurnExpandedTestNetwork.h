#pragma once
// Shared fixtures of the turn-expanded router's tests: road grids, and Boost.Graph's
// Dijkstra over the line graph of a router's network (a vertex per road node, an edge per
// turn weighted by the node's cost plus the turn's), which the search, the expansions and
// the matrices are checked against.

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "TestRouter.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/TurnExpandedRouter.h"

namespace RoutingTest {

inline std::unique_ptr<OrvalisCore::CMemoryMapDataBase> MercatorRoads() {
    OrvalisCore::TDataBaseCreateParam param;
    param.projection = OrvalisCore::Text(OrvalisCore::kWebMercatorDefinition);
    return std::make_unique<OrvalisCore::CMemoryMapDataBase>(param);
}

inline std::unique_ptr<OrvalisCore::Router::CTurnExpandedRouter> BuildTurnExpanded(OrvalisCore::CMapDataBase& db) {
    return std::make_unique<OrvalisCore::Router::CTurnExpandedRouter>(
        nullptr, std::vector<OrvalisCore::CMapDataBase*>{&db}, nullptr, false,
        OrvalisCore::Router::TRouterMessageCallback{});
}

inline OrvalisCore::TRouterWaypoint WaypointAt(OrvalisCore::Point p) {
    OrvalisCore::TRouterWaypoint w;
    w.point = p;
    return w;
}

struct TGridRoad {
    std::vector<OrvalisCore::Point> points;
    uint32_t featureInfo = 0;
};

// A side x side grid of roads 100 m (3200 map units) apart whose corners are moved by up
// to about 9 m, so that no two paths cost the same; a fifth of the roads left out, a sixth
// one-way, a third of road type 5 (the others 3).
inline std::vector<TGridRoad> JitteredGrid(int side, uint32_t seed) {
    using OrvalisCore::Point;
    std::mt19937 random(seed);
    std::vector<Point> corners;
    for (int v = 0; v < side * side; ++v)
        corners.push_back(Point{(v % side) * 3200 + int32_t(random() % 601) + 100,
                                (v / side) * 3200 + int32_t(random() % 601) + 100});  // braces: drawn in order
    std::vector<TGridRoad> roads;
    for (int v = 0; v < side * side; ++v)
        for (int w : {v + 1, v + side}) {
            if ((w == v + 1 && v % side == side - 1) || w >= side * side || random() % 5 == 0) continue;
            const uint32_t bits = random() % 6 == 0 ? OrvalisCore::FeatureInfo::OneWayBit : 0;
            roads.push_back({{corners[size_t(v)], corners[size_t(w)]},
                             OrvalisTest::RoadInfo(random() % 3 == 0 ? 5 : 3, bits)});
        }
    return roads;
}

// The cheapest ways from a node over the network as it stands (temporary nodes included):
// the cost of reaching the start of every node (UINT64_MAX where unreachable) and the turn
// taken into it (UINT32_MAX for none).
struct TLineGraphTree {
    std::vector<uint64_t> cost;
    std::vector<uint32_t> arc;
};

// throughWaypoints false leaves waypoint nodes (no road object) other than the source as
// ends of the ways only, as the router's access phases do.
inline TLineGraphTree LineGraphTree(const OrvalisCore::Router::CTurnExpandedRouter& router, uint32_t source,
                                    bool throughWaypoints = true) {
    using namespace OrvalisCore;
    using namespace OrvalisCore::Router;
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, uint64_t>>;
    const auto& nodes = router.Nodes();
    Graph graph(nodes.size());
    std::vector<std::vector<uint32_t>> arcsTo(nodes.size());
    // The turns in the nodes' own lists: a split node's turns have moved to the node that
    // continues it, leaving the old arc records behind.
    for (uint32_t v = 0; v < nodes.size(); ++v) {
        CRoadNode from = nodes[v];
        if (!throughWaypoints && !from.database && v != source) continue;
        const uint32_t nodeCost = from.Cost(router.CompiledProfile());
        for (size_t i = 0; i < from.arcs.size(); ++i) {
            const uint32_t x = from.arcs[i];
            const CRoadNodeArc& arc = router.Arcs()[x];
            const uint32_t turnCost = uint32_t(GetTurnCostAndTime(arc.turnFlags, router.CompiledProfile()).first);
            if (nodeCost == 0xFFFFFFFF || turnCost == 0xFFFFFFFF) continue;
            boost::add_edge(v, arc.to, uint64_t(nodeCost) + turnCost, graph);
            arcsTo[arc.to].push_back(x);
        }
    }
    TLineGraphTree tree;
    tree.cost.resize(nodes.size());
    std::vector<size_t> predecessor(nodes.size());
    const auto index = boost::get(boost::vertex_index, graph);
    boost::dijkstra_shortest_paths(
        graph, source,
        boost::distance_map(boost::make_iterator_property_map(tree.cost.begin(), index))
            .predecessor_map(boost::make_iterator_property_map(predecessor.begin(), index))
            .distance_inf(UINT64_MAX)
            .distance_zero(uint64_t(0)));
    // The turn into each node: the one from its predecessor that gives its cost.
    tree.arc.assign(nodes.size(), UINT32_MAX);
    for (uint32_t v = 0; v < nodes.size(); ++v) {
        if (v == source || tree.cost[v] == UINT64_MAX) continue;
        for (uint32_t x : arcsTo[v]) {
            const CRoadNodeArc& arc = router.Arcs()[x];
            if (arc.from != predecessor[v]) continue;
            CRoadNode from = nodes[arc.from];
            const uint64_t through = tree.cost[arc.from] + from.Cost(router.CompiledProfile()) +
                                     uint32_t(GetTurnCostAndTime(arc.turnFlags, router.CompiledProfile()).first);
            if (through == tree.cost[v]) tree.arc[v] = x;
        }
    }
    return tree;
}

inline std::vector<uint64_t> LineGraphCosts(const OrvalisCore::Router::CTurnExpandedRouter& router, uint32_t source) {
    return LineGraphTree(router, source).cost;
}

// Time (node times and turn times) and distance (node lengths) of the way from a node
// back to the source along the given turns, both end nodes included, saturated as a
// matrix entry.
inline std::pair<int32_t, int32_t> WayTimeAndDistance(const OrvalisCore::Router::CTurnExpandedRouter& router,
                                                      const std::vector<uint32_t>& path) {
    using namespace OrvalisCore::Router;
    uint64_t time = 0, distance = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        CRoadNode node = router.Nodes()[path[i]];
        time += uint64_t(node.Time(router.CompiledProfile()));
        distance += uint64_t(node.length);
        if (i == 0) continue;
        const CRoadNode& from = router.Nodes()[path[i - 1]];
        for (size_t k = 0; k < from.arcs.size(); ++k) {
            const CRoadNodeArc& arc = router.Arcs()[from.arcs[k]];
            if (arc.to != path[i]) continue;
            time += uint32_t(OrvalisCore::GetTurnCostAndTime(arc.turnFlags, router.CompiledProfile()).second);
            break;
        }
    }
    return {int32_t(std::min<uint64_t>(time, INT32_MAX)), int32_t(std::min<uint64_t>(distance, INT32_MAX))};
}

// The nodes of the tree's way from its source to node v, in travel order.
inline std::vector<uint32_t> TreeWay(const OrvalisCore::Router::CTurnExpandedRouter& router,
                                     const TLineGraphTree& tree, uint32_t v) {
    std::vector<uint32_t> way{v};
    while (tree.arc[way.back()] != UINT32_MAX) way.push_back(router.Arcs()[tree.arc[way.back()]].from);
    return {way.rbegin(), way.rend()};
}

}  // namespace RoutingTest
