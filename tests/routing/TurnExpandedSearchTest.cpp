// The turn-expanded search: the open set's order, path costs on random grids against
// Boost.Graph's Dijkstra over the line graph of the same network (a vertex per road node,
// an edge per turn, weighted by the node's cost plus the turn's), the path's shape, and
// waypoints that are not connected.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "TestRouter.h"
#include "TurnExpandedTestNetwork.h"
#include "base/Result.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/TurnExpandedRouter.h"

using namespace OrvalisCore;
using namespace OrvalisCore::Router;
using OrvalisTest::InsertRoad;
using OrvalisTest::RoadInfo;
using RoutingTest::LineGraphCosts;

namespace {

std::unique_ptr<CMemoryMapDataBase> Mercator() {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    return std::make_unique<CMemoryMapDataBase>(param);
}

std::unique_ptr<CTurnExpandedRouter> Build(CMapDataBase& db) {
    return std::make_unique<CTurnExpandedRouter>(nullptr, std::vector<CMapDataBase*>{&db}, nullptr, false,
                                                 TRouterMessageCallback{});
}

TRouterWaypoint Waypoint(Point p) {
    TRouterWaypoint w;
    w.point = p;
    return w;
}

// The cheapest cost from the router's start node to the start of its target node.
uint64_t LineGraphCost(const CTurnExpandedRouter& router) {
    return LineGraphCosts(router, router.StartNode())[router.TargetNode()];
}

}  // namespace

TEST(TurnExpandedSearch, OpenSetTakesLeastKeyThenFirstInserted) {
    // Random keys with many repeats, random removals: the order out is that of a multimap,
    // which keeps equal keys in insertion order.
    std::mt19937 random(7);
    std::vector<CRoadNodeLabel> labels(2000);
    CRoadNodeLabelTree tree;
    std::multimap<uint32_t, size_t> reference;
    for (size_t i = 0; i < labels.size(); ++i) {
        labels[i].key = random() % 50;
        tree.Insert(&labels[i]);
        reference.emplace(labels[i].key, i);
        if (random() % 4 == 0) {
            // Remove a random label still in the tree.
            auto it = reference.begin();
            std::advance(it, random() % reference.size());
            tree.Remove(&labels[it->second]);
            reference.erase(it);
        }
    }
    EXPECT_EQ(tree.Count(), reference.size());
    for (const auto& [key, index] : reference) {
        CRoadNodeLabel* least = tree.Leftmost();
        ASSERT_EQ(least, &labels[index]) << key;
        tree.Remove(least);
        EXPECT_EQ(least->left, nullptr);
        EXPECT_EQ(least->right, nullptr);
        EXPECT_EQ(least->parent, nullptr);
    }
    EXPECT_TRUE(tree.Empty());

    // Ordered by cost in a target-free search.
    CRoadNodeLabelTree byCost(true);
    labels[0].cost = 5, labels[0].key = 1;
    labels[1].cost = 3, labels[1].key = 9;
    byCost.Insert(&labels[0]);
    byCost.Insert(&labels[1]);
    EXPECT_EQ(byCost.Leftmost(), &labels[1]);
}

TEST(TurnExpandedSearch, CostsEqualDijkstraOnTheLineGraph) {
    std::mt19937 random(141);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto db = Mercator();
        const int side = 10;
        auto at = [&](int v) { return Point((v % side) * 3200, (v / side) * 3200); };
        for (int v = 0; v < side * side; ++v)
            for (int w : {v + 1, v + side}) {
                if ((w == v + 1 && v % side == side - 1) || w >= side * side || random() % 4 == 0) continue;
                // Some one-way roads and slower types make turns and directions matter.
                const uint32_t bits = random() % 5 == 0 ? FeatureInfo::OneWayBit : 0;
                InsertRoad(*db, {at(v), at(w)}, RoadInfo(random() % 3 == 0 ? 5 : 3, bits));
            }
        const auto router = Build(*db);
        size_t found = 0;
        uint64_t turnCosts = 0;
        for (int trip = 0; trip < 8; ++trip) {
            const Point a(int32_t(random() % (side * 3200 - 3200)), int32_t(random() % (side * 3200 - 3200)));
            const Point b(int32_t(random() % (side * 3200 - 3200)), int32_t(random() % (side * 3200 - 3200)));
            uint64_t cost = 12345;
            try {
                router->CalculatePath(Waypoint(a), Waypoint(b), false, &cost, nullptr);
            } catch (const Result& r) {
                // Both ends attached: only a disconnected pair fails, as the line graph says.
                ASSERT_EQ(r.Code(), 61u);
                EXPECT_EQ(cost, 0u);
                EXPECT_EQ(LineGraphCost(*router), UINT64_MAX);
                continue;
            }
            ++found;
            EXPECT_EQ(cost, LineGraphCost(*router));
            // The path runs from the start node to the target node along arcs, and its cost
            // is the sum of the node and turn costs before the target.
            const std::vector<uint32_t>& path = router->Path();
            ASSERT_GE(path.size(), 2u);
            EXPECT_EQ(path.front(), router->StartNode());
            EXPECT_EQ(path.back(), router->TargetNode());
            uint64_t sum = 0;
            for (size_t i = 0; i + 1 < path.size(); ++i) {
                const uint32_t arc = router->Labels()[path[i + 1]].arc;
                ASSERT_LT(arc, router->Arcs().size());
                EXPECT_EQ(router->Arcs()[arc].from, path[i]);
                CRoadNode node = router->Nodes()[path[i]];
                sum += node.Cost(router->CompiledProfile()) + router->Arcs()[arc].cost;
            }
            EXPECT_EQ(sum, cost);
            for (uint32_t i : path)
                turnCosts +=
                    router->Labels()[i].arc < router->Arcs().size() ? router->Arcs()[router->Labels()[i].arc].cost : 0;
            EXPECT_GT(router->NodesExpanded(), 0u);
        }
        EXPECT_GT(found, 4u);
        // The profile charges for turns, so the line graph's turn weights count.
        EXPECT_GT(turnCosts, 0u);
        router->ResetSearch();
        EXPECT_EQ(router->TemporaryNodeCount(), 0u);
        EXPECT_TRUE(router->Path().empty());
    }
}

TEST(TurnExpandedSearch, DisconnectedAndMissingRoads) {
    auto db = Mercator();
    InsertRoad(*db, {{0, 0}, {3200, 0}}, RoadInfo(3));
    InsertRoad(*db, {{0, 32000}, {3200, 32000}}, RoadInfo(3));
    const auto router = Build(*db);
    const struct {
        Point start, end;
        uint32_t code;
    } cases[] = {
        {{1600, 32}, {1600, 32032}, 61},
        {{1600, 16000}, {1600, 32}, 59},
        {{1600, 32}, {1600, 16000}, 60},
    };
    for (const auto& c : cases) {
        uint64_t cost = 7;
        try {
            router->CalculatePath(Waypoint(c.start), Waypoint(c.end), false, &cost, nullptr);
            ADD_FAILURE() << "no Result";
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), c.code);
        }
        EXPECT_EQ(cost, 0u);
        EXPECT_TRUE(router->Path().empty());
    }
    // On one road: a cost of about the 100 m between the two points along it.
    uint64_t cost = 0;
    router->CalculatePath(Waypoint({400, 32}), Waypoint({2800, -32}), false, &cost, nullptr);
    EXPECT_EQ(cost, LineGraphCost(*router));
    EXPECT_GT(cost, 0u);
}

TEST(TurnExpandedSearch, RestrictedRoadsOnlyAtTheEnds) {
    // Row 0: a private road, then two public ones. Row 1: public, private, public, with a
    // public detour above the private middle.
    auto db = Mercator();
    const uint32_t barred = RoadInfo(3, FeatureInfo::NoMotorVehiclesBit);
    InsertRoad(*db, {{0, 0}, {3200, 0}}, barred);
    InsertRoad(*db, {{3200, 0}, {6400, 0}}, RoadInfo(3));
    InsertRoad(*db, {{6400, 0}, {9600, 0}}, RoadInfo(3));
    InsertRoad(*db, {{0, 32000}, {3200, 32000}}, RoadInfo(3));
    InsertRoad(*db, {{3200, 32000}, {6400, 32000}}, barred);
    InsertRoad(*db, {{6400, 32000}, {9600, 32000}}, RoadInfo(3));
    const auto router = Build(*db);
    uint64_t cost = 0;
    // A route may start or end on the private road.
    router->CalculatePath(Waypoint({1600, 32}), Waypoint({8000, 32}), false, &cost, nullptr);
    EXPECT_EQ(router->Path().size(), 5u);  // start, private rest, public, public first part, end
    router->CalculatePath(Waypoint({8000, 32}), Waypoint({1600, 32}), false, &cost, nullptr);
    EXPECT_EQ(router->Path().size(), 5u);
    // But never passes through one.
    try {
        router->CalculatePath(Waypoint({1600, 32032}), Waypoint({8000, 32032}), false, &cost, nullptr);
        ADD_FAILURE() << "went through the private road";
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), 61u);
    }
    // The line graph would: it knows no access phases.
    EXPECT_LT(LineGraphCost(*router), UINT64_MAX);
}

TEST(TurnExpandedSearch, TargetFreeExpansionReachesEveryNodeAtItsDijkstraCost) {
    std::mt19937 random(1410);
    auto db = Mercator();
    const int side = 8;
    auto at = [&](int v) { return Point((v % side) * 3200, (v / side) * 3200); };
    for (int v = 0; v < side * side; ++v)
        for (int w : {v + 1, v + side}) {
            if ((w == v + 1 && v % side == side - 1) || w >= side * side || random() % 4 == 0) continue;
            InsertRoad(*db, {at(v), at(w)}, RoadInfo(random() % 3 == 0 ? 5 : 3));
        }
    const auto router = Build(*db);
    router->ResetSearch();  // a new generation
    const auto& labels = router->Labels();
    CRoadNodeSearch search(*router);
    const uint32_t source = 5;
    search.Insert(router->Label(source), 0, 0xFFFFFFFF);
    uint32_t last = 0;
    while (!search.Open().Empty()) {
        CRoadNodeLabel* next = search.Open().Leftmost();
        EXPECT_GE(next->cost, last);  // in order of cost
        last = next->cost;
        search.Expand(*next);
    }
    // Dijkstra on the line graph from the same node.
    const auto& nodes = router->Nodes();
    const std::vector<uint64_t> distance = LineGraphCosts(*router, source);
    size_t reached = 0;
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        const bool closed = labels[i].generation == labels[source].generation && (labels[i].flags & LabelFlag::Closed);
        ASSERT_EQ(closed, distance[i] != UINT64_MAX) << i;
        if (closed) {
            EXPECT_EQ(labels[i].cost, distance[i]) << i;
            ++reached;
        }
    }
    EXPECT_EQ(search.Expanded(), reached);
    EXPECT_GT(reached, nodes.size() / 2);
}
