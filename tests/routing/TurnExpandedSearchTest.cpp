// The turn-expanded search: the open set's order, path costs on random grids against
// Boost.Graph's Dijkstra over the line graph of the same network (a vertex per road node,
// an edge per turn, weighted by the node's cost plus the turn's) and over a line graph
// built from the raw roads with their turn restrictions, the path's shape, and waypoints
// that are not connected.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "ExternalTool.h"
#include "ResultCode.h"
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
    // Random keys with many repeats, random removals and labels put back with a new key (as
    // a search lowers one): the order out is that of a multimap, which keeps equal keys in
    // insertion order.
    std::mt19937 random(7);
    std::vector<CRoadNodeLabel> labels(2000);
    CRoadNodeOpenSet open;
    std::multimap<uint32_t, size_t> reference;
    for (size_t i = 0; i < labels.size(); ++i) {
        labels[i].key = random() % 50;
        open.Insert(&labels[i]);
        reference.emplace(labels[i].key, i);
        if (random() % 4 == 0) {
            // Remove a random label still in the open set.
            auto it = reference.begin();
            std::advance(it, random() % reference.size());
            const size_t removed = it->second;
            open.Remove(&labels[removed]);
            reference.erase(it);
            if (random() % 2 == 0) {
                labels[removed].key = random() % 50;
                open.Insert(&labels[removed]);
                reference.emplace(labels[removed].key, removed);
            }
        }
    }
    EXPECT_EQ(open.Count(), reference.size());
    for (const auto& [key, index] : reference) {
        CRoadNodeLabel* least = open.First();
        ASSERT_EQ(least, &labels[index]) << key;
        // Keys are unique with their order, so the hint of what comes next is what comes next.
        const CRoadNodeLabel* second = open.Second();
        open.Remove(least);
        ASSERT_EQ(open.First(), second);
    }
    EXPECT_TRUE(open.Empty());

    // Ordered by cost in a target-free search.
    CRoadNodeOpenSet byCost(true);
    labels[0].cost = 5, labels[0].key = 1;
    labels[1].cost = 3, labels[1].key = 9;
    byCost.Insert(&labels[0]);
    byCost.Insert(&labels[1]);
    EXPECT_EQ(byCost.First(), &labels[1]);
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
        for (int trip = 0; trip < 60; ++trip) {
            // Braces: the coordinates are drawn in order whatever the compiler.
            const Point a{int32_t(random() % (side * 3200 - 3200)), int32_t(random() % (side * 3200 - 3200))};
            const Point b{int32_t(random() % (side * 3200 - 3200)), int32_t(random() % (side * 3200 - 3200))};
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
        EXPECT_GT(found, 30u);
        // The profile charges for turns, so the line graph's turn weights count.
        EXPECT_GT(turnCosts, 0u);
        router->ResetSearch();
        EXPECT_EQ(router->TemporaryNodeCount(), 0u);
        EXPECT_TRUE(router->Path().empty());
    }
}

// An end waypoint far beside its road, just past one end X of it: the way in over that end
// is the cheapest, yet X lies further from the waypoint than the road's other end Y lies
// beyond the cut. The estimate must measure to where the road is cut, not to the waypoint
// itself, or the target comes out of the open set on the dearer way round by Y first.
TEST(TurnExpandedSearch, EndWaypointBesideItsRoadTakesTheCheapestWayIn) {
    auto db = Mercator();
    constexpr int32_t M = 32;  // map units to the metre at the equator
    const Point x(0, 0), y(100 * M, 0), s(300 * M, 400 * M), t(300 * M, 600 * M);
    InsertRoad(*db, {x, y}, RoadInfo(0));
    InsertRoad(*db, {s, x}, RoadInfo(0));  // 500 m
    InsertRoad(*db, {s, y}, RoadInfo(0));  // 447 m
    InsertRoad(*db, {t, s}, RoadInfo(0));
    const auto router = Build(*db);
    TRouterWaypoint end = Waypoint(Point(5 * M, -500 * M));
    end.roadMatchParams.maxRoadDistance = 1000;
    uint64_t cost = 0;
    router->CalculatePath(Waypoint(Point(300 * M, 500 * M)), end, false, &cost, nullptr);
    EXPECT_EQ(cost, LineGraphCost(*router));
    // The path arrives over X.
    const auto& path = router->Path();
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(router->Nodes()[path[path.size() - 2]].start, x);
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
        CRoadNodeLabel* next = search.Open().First();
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

// The reference built from the raw roads, as an outside reviewer would, not from the
// router's network: a vertex per road and direction of travel (none against a one-way
// road) weighing the road's whole metres on the ellipsoid (GeodSolve) times the profile's
// cost per metre, and an edge per move at a crossing from a road into another one (never
// straight back along the same road), left out where a turn restriction bars it or where it
// turns sharper than a right angle between two one-way links at a crossing of three or more
// roads. The
// shortest-distance car profile charges nothing for turns. Waypoints lie half-way along
// two roads: the start leaves its road either way, the end is reached from either end of
// its road, each over half the road (within the rounding of the halves).
TEST(TurnExpandedSearch, CostsEqualDijkstraOnTheLineGraphOfTheRawRoads) {
    std::mt19937 random(143);
    const int side = 8;
    std::vector<RoutingTest::TGridRoad> roads = RoutingTest::JitteredGrid(side, 17);
    auto db = Mercator();
    // The roads at each end point, and a turn barred from one road into another at about
    // one crossing in four.
    std::map<std::pair<int32_t, int32_t>, std::vector<size_t>> at;
    auto key = [](Point p) { return std::make_pair(p.x, p.y); };
    for (size_t i = 0; i < roads.size(); ++i) {
        at[key(roads[i].points.front())].push_back(i);
        at[key(roads[i].points.back())].push_back(i);
    }
    std::vector<std::vector<uint32_t>> codes(roads.size());
    std::set<std::pair<size_t, size_t>> barred;
    uint32_t id = 1;
    for (const auto& [point, here] : at) {
        if (here.size() < 2 || random() % 4 != 0) continue;
        const size_t from = here[random() % here.size()], to = here[random() % here.size()];
        if (from == to) continue;
        codes[from].push_back(id * 8 + 0);
        codes[to].push_back(id * 8 + 2);
        barred.insert({from, to});
        ++id;
    }
    ASSERT_GT(barred.size(), 4u);
    for (size_t i = 0; i < roads.size(); ++i) {
        if (codes[i].empty())
            InsertRoad(*db, roads[i].points, roads[i].featureInfo);
        else
            OrvalisTest::InsertRoadWithAttributes(*db, roads[i].points, roads[i].featureInfo,
                                                  OrvalisTest::RestrictionAttribute(codes[i]));
    }

    // Whole metres of each road by GeodSolve.
    std::string input;
    for (const auto& road : roads) {
        double lon1, lat1, lon2, lat2;
        db->MapUnitsToDegrees(PointFP(road.points.front().x, road.points.front().y), lon1, lat1);
        db->MapUnitsToDegrees(PointFP(road.points.back().x, road.points.back().y), lon2, lat2);
        input += fmt::format("{:.12f} {:.12f} {:.12f} {:.12f}\n", lat1, lon1, lat2, lon2);
    }
    const auto geod = OrvalisTest::ParseNumberLines(OrvalisTest::RunTool({"GeodSolve", "-i", "-p", "6"}, input));
    ASSERT_EQ(geod.size(), roads.size());

    const auto router = Build(*db);
    RouteProfile shortest(RouteProfileType::Car);
    shortest.shortest = true;
    ASSERT_EQ(router->SetProfile(shortest, true), 0);
    const TCompiledRouteProfile& compiled = router->CompiledProfile();
    std::vector<uint64_t> cost(roads.size()), perMetre(roads.size());
    for (size_t i = 0; i < roads.size(); ++i) {
        const int32_t c = compiled.roadTypeCosts[FeatureInfo::FromValue(roads[i].featureInfo & ~FeatureInfo::OneWayBit)
                                                     .RouteTypeIndex()]
                              .preferenceCost;
        ASSERT_GT(c, 0);
        perMetre[i] = uint64_t(c);
        cost[i] = uint64_t(std::llround(geod[i].at(2))) * perMetre[i];
    }

    // Vertex 2i runs road i along its points, 2i + 1 against them; the last two are the
    // start and the end.
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, uint64_t>>;
    const size_t n = 2 * roads.size(), source = n, target = n + 1;
    auto exists = [&](size_t v) { return v % 2 == 0 || !(roads[v / 2].featureInfo & FeatureInfo::OneWayBit); };
    auto startOf = [&](size_t v) { return key(v % 2 == 0 ? roads[v / 2].points.front() : roads[v / 2].points.back()); };
    auto endOf = [&](size_t v) { return key(v % 2 == 0 ? roads[v / 2].points.back() : roads[v / 2].points.front()); };
    // The cost from half-way along road a to half-way along road b, with or without the
    // barred turns.
    // One-way roads of the grid's types (trunk and primary links) meeting at a crossing of
    // three or more roads: a turn from one into another sharper than a right angle is barred
    // without any restriction (two carriageways of one road must not be joined by a U-turn).
    auto heading = [&](size_t v) {  // of travel along a two-point road
        const auto& pts = roads[v / 2].points;
        const Point from = v % 2 == 0 ? pts.front() : pts.back(), to = v % 2 == 0 ? pts.back() : pts.front();
        return std::atan2(double(to.y) - from.y, double(to.x) - from.x);
    };
    auto sharpBetweenOneWays = [&](size_t v, size_t w) {
        const auto oneWayLink = [&](size_t r) {
            const FeatureInfo info = FeatureInfo::FromValue(roads[r].featureInfo);
            const uint32_t type = info.RoadType();
            return info.OneWay() && (type == 0 || type == 1 || type == 3 || type == 5);
        };
        if (!oneWayLink(v / 2) || !oneWayLink(w / 2) || at[endOf(v)].size() < 3) return false;
        return std::abs(std::remainder(heading(w) - heading(v), 2 * std::numbers::pi)) >
               std::numbers::pi / 2;
    };
    auto reference = [&](size_t a, size_t b, bool withBarredTurns) {
        auto allowed = [&](size_t from, size_t to) { return withBarredTurns || !barred.count({from, to}); };
        Graph graph(n + 2);
        for (size_t v = 0; v < n; ++v) {
            if (!exists(v)) continue;
            for (const size_t road : at[endOf(v)])
                for (const size_t w : {2 * road, 2 * road + 1})
                    if (road != v / 2 && exists(w) && startOf(w) == endOf(v) && allowed(v / 2, road) &&
                        !sharpBetweenOneWays(v, w))
                        boost::add_edge(v, road == b ? target : w, road == b ? cost[b] / 2 : cost[road], graph);
        }
        for (const size_t v : {2 * a, 2 * a + 1})
            if (exists(v)) boost::add_edge(source, v, cost[a] / 2, graph);
        std::vector<uint64_t> distance(n + 2);
        boost::dijkstra_shortest_paths(
            graph, source,
            boost::distance_map(distance.data()).distance_inf(UINT64_MAX).distance_compare(std::less<uint64_t>()));
        return distance[target];
    };
    size_t found = 0, raisedByBarredTurns = 0;
    for (int trip = 0; trip < 30; ++trip) {
        const size_t a = random() % roads.size(), b = random() % roads.size();
        if (a == b) continue;
        SCOPED_TRACE(testing::Message() << "road " << a << " to road " << b);
        const uint64_t expected = reference(a, b, false);
        if (expected != reference(a, b, true)) ++raisedByBarredTurns;
        auto middle = [&](size_t i) {
            const Point p = roads[i].points.front(), q = roads[i].points.back();
            return Waypoint(Point((p.x + q.x) / 2, (p.y + q.y) / 2));
        };
        uint64_t routed = 0;
        const uint32_t code = OrvalisTest::CodeOf(
            [&] { router->CalculatePath(middle(a), middle(b), false, &routed, nullptr); });
        if (expected == UINT64_MAX) {
            EXPECT_EQ(code, 61u);
            continue;
        }
        ASSERT_EQ(code, 0u);
        ++found;
        // The router's halves are whole metres each: a metre at each end, and as much again
        // when the way passes the other half of a waypoint's road.
        EXPECT_NEAR(double(routed), double(expected), double(2 * (perMetre[a] + perMetre[b])));
    }
    EXPECT_GT(found, 15u);
    EXPECT_GT(raisedByBarredTurns, 0u);
}
