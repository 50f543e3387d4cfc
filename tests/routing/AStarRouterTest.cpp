// The A* router over in-memory roads near the equator (32 map units to the metre): paths
// and their costs, routes and geometry, end zones, and its costs against Boost.Graph's
// Dijkstra on the node graph (no turn costs) and on the line graph (with them).

#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <map>
#include <random>

#include "AStarTestRoads.h"
#include "ResultCode.h"
#include "routing/route/Junction.h"
#include "routing/route/Route.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using AStar::CArc;
using AStar::CNode;

namespace {

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, uint64_t>>;

// Cheapest costs from source over a directed graph of (from, to, cost) edges.
std::vector<uint64_t> BoostDijkstra(size_t vertices, const std::vector<std::tuple<size_t, size_t, uint64_t>>& edges,
                                    size_t source) {
    BoostGraph g(vertices);
    for (const auto& [a, b, w] : edges) boost::add_edge(a, b, w, g);
    std::vector<uint64_t> distance(vertices);
    boost::dijkstra_shortest_paths(
        g, source,
        boost::distance_map(distance.data()).distance_inf(UINT64_MAX).distance_compare(std::less<uint64_t>()));
    return distance;
}

// The cost of travelling arc away from node under the router's profile; kNotAllowed when barred.
uint32_t CostOf(const AStar::CRouter& router, const CArc& arc, const CNode* from) {
    uint32_t cost = 0;
    const_cast<AStar::CRouter&>(router).Graph().ArcCost(cost, router.CompiledProfile(), arc, from, false);
    return cost;
}

// The turn from arc in into arc out at node under the router's profile, as the junction
// analysis costs it; kNotAllowed for a barred turn.
uint32_t TurnCostOf(const AStar::CRouter& router, const CNode* node, const CArc* in, const CArc* out) {
    std::vector<TJunctionArm> arms(node->arcs.size());
    size_t inIndex = 0, outIndex = 0;
    for (size_t i = 0; i < node->arcs.size(); ++i) {
        const CArc& arc = *node->arcs[i];
        const bool leaves = arc.first == node;
        arms[i].heading = leaves ? arc.startHeading : arc.endHeading + 3.141592653589793;
        arms[i].featureInfo = router.ArcFeatureInfoFrom(arc, node);
        arms[i].restrictionList = int32_t(arc.restrictionList);
        if (&arc == in) inIndex = i;
        if (&arc == out) outIndex = i;
    }
    TJunctionInfo junction(router.CompiledProfile(), &const_cast<AStar::CRouter&>(router).Graph().RestrictionLists(),
                           arms.data(), arms.size(), inIndex, outIndex, node->flags & AStar::NodeFlag::TrafficSignals);
    return junction.turnCost < 0 ? TCompiledRouteProfile::kNotAllowed : uint32_t(junction.turnCost);
}

RouteProfile NoTurnCosts() {
    RouteProfile profile;
    profile.turnTime = profile.uTurnTime = profile.crossTrafficTurnTime = profile.trafficLightTime = 0;
    return profile;
}

}  // namespace

// The open set gives the least estimate first and, among equal ones, the node inserted
// first; a node moved to a lower estimate comes once, at its new place, and settled nodes
// and nodes of earlier searches never.
TEST(AStarRouter, OpenSetOrder) {
    std::vector<CNode> nodes(6);
    const uint32_t estimates[] = {5, 3, 5, 3, 1, 2};
    AStar::TOpenSet open;
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].searchSerial = i == 5 ? 6 : 7;  // node 5 belongs to an earlier search
        nodes[i].estimate = estimates[i];
        open.Insert(&nodes[i]);
    }
    nodes[2].estimate = 2;  // moved ahead of the two 3s
    open.Insert(&nodes[2]);
    std::vector<size_t> order;
    while (CNode* node = open.TakeLeast(7)) {
        order.push_back(size_t(node - nodes.data()));
        node->flags |= AStar::NodeFlag::Settled;
    }
    EXPECT_EQ(order, (std::vector<size_t>{4, 2, 1, 3, 0}));

    // Many nodes with repeated estimates, some moved lower while in the set: they come out
    // in the order of a multimap keyed by estimate, each at its last insertion.
    std::vector<CNode> many(3000);
    std::mt19937 random(77);
    std::multimap<uint32_t, size_t> reference;
    std::vector<std::multimap<uint32_t, size_t>::iterator> at(many.size(), reference.end());
    open.Clear();
    for (size_t k = 0; k < 2 * many.size(); ++k) {
        const size_t i = random() % many.size();
        const uint32_t estimate = uint32_t(random() % 100);
        if (at[i] != reference.end()) {
            if (estimate >= at[i]->first) continue;
            reference.erase(at[i]);
        }
        many[i].searchSerial = 8;
        many[i].estimate = estimate;
        open.Insert(&many[i]);
        at[i] = reference.emplace(estimate, i);
    }
    for (const auto& [estimate, i] : reference) {
        CNode* node = open.TakeLeast(8);
        ASSERT_EQ(node, &many[i]) << estimate;
        node->flags |= AStar::NodeFlag::Settled;
    }
    EXPECT_EQ(open.TakeLeast(8), nullptr);
}

TEST(AStarRouter, ConstructionFailures) {
    EXPECT_EQ(CodeOf([] { AStar::CRouter router(nullptr, {nullptr}, false); }), 1u);
    EXPECT_EQ(CodeOf([] { AStar::CRouter router(nullptr, {}, false); }), 15u);
}

TEST(AStarRouter, StartAndEndOnOneNode) {
    AStarRoads f;
    InsertRoad(*f.db, {{0, 0}, {100 * M, 0}}, RoadInfo(3));
    f.Make();
    uint64_t cost = 1;
    f.router->CalculatePath(Waypoint({100 * M, 2 * M}), Waypoint({100 * M, -2 * M}), false, &cost, nullptr);
    ASSERT_EQ(f.router->Path().size(), 1u);
    EXPECT_EQ(cost, 0u);
    Route route;
    f.router->AppendPathToRoute(route);
    EXPECT_TRUE(route.Segments().empty());
    Contour geometry;
    f.router->GetPathGeometry(geometry, nullptr);
    EXPECT_EQ(geometry.PointCount(), 0u);
}

TEST(AStarRouter, OneWayAgainstTravelIsNotConnected) {
    AStarRoads f;
    InsertRoad(*f.db, {{0, 0}, {100 * M, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{100 * M, 0}, {400 * M, 0}}, RoadInfo(3, FeatureInfo::OneWayBit));
    InsertRoad(*f.db, {{400 * M, 0}, {500 * M, 0}}, RoadInfo(3));
    f.Make();
    uint64_t cost = 0;
    f.router->CalculatePath(Waypoint({0, 0}), Waypoint({500 * M, 0}), true, &cost, nullptr);
    EXPECT_EQ(f.router->Path().size(), 4u);
    EXPECT_EQ(CodeOf([&] { f.router->CalculatePath(Waypoint({500 * M, 0}), Waypoint({0, 0}), true, &cost, nullptr); }),
              61u);
    // The next search starts afresh.
    f.router->CalculatePath(Waypoint({0, 0}), Waypoint({500 * M, 0}), true, &cost, nullptr);
    EXPECT_EQ(f.router->Path().size(), 4u);
}

// Shortest by distance: the cost is the sum of the arcs' lengths, turns add nothing; the
// geometry runs from start to end with one arc key per arc in its direction of travel.
TEST(AStarRouter, ShortestCostIsTheLengthAndGeometryFollowsThePath) {
    AStarRoads f;
    // A square block: the way round the north (3 arcs, 300 m) is longer than the south (200 m).
    InsertRoad(*f.db, {{0, 0}, {0, -100 * M}, {200 * M, -100 * M}, {200 * M, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{0, 0}, {0, 50 * M}}, RoadInfo(3));
    InsertRoad(*f.db, {{0, 50 * M}, {200 * M, 50 * M}}, RoadInfo(3));
    InsertRoad(*f.db, {{200 * M, 50 * M}, {200 * M, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{-100 * M, 0}, {0, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{200 * M, 0}, {300 * M, 0}}, RoadInfo(3));
    f.Make();
    RouteProfile shortest;
    shortest.shortest = true;
    ASSERT_EQ(f.router->SetProfile(shortest, false), 0);
    uint64_t cost = 0;
    f.router->CalculatePath(Waypoint({-100 * M, 0}), Waypoint({300 * M, 0}), true, &cost, nullptr);
    const auto& path = f.router->Path();
    uint64_t lengths = 0;
    for (size_t i = 1; i < path.size(); ++i) lengths += path[i]->predecessor->length;
    EXPECT_EQ(cost, lengths);
    EXPECT_NEAR(double(cost), 100 + 300 + 100, 2);  // the north way: 300 m against 400 m

    Contour geometry;
    std::vector<TArcRef> keys;
    f.router->GetPathGeometry(geometry, &keys);
    ASSERT_EQ(keys.size(), path.size() - 1);
    EXPECT_EQ(geometry.Point(0).ToPoint(), Point(-100 * M, 0));
    EXPECT_EQ(geometry.Point(geometry.PointCount() - 1).ToPoint(), Point(300 * M, 0));
    for (size_t i = 0; i < keys.size(); ++i) {
        const CArc& arc = *reinterpret_cast<const CArc*>(uintptr_t(keys[i].arc));
        EXPECT_EQ(&arc, path[i + 1]->predecessor);
        EXPECT_EQ(keys[i].forward, arc.first == path[i] ? 1 : 0);
    }
    const std::vector<TArcRef> nearby = f.router->FindNearbyRoads(Waypoint({50 * M, 52 * M}), 0);
    ASSERT_EQ(nearby.size(), 2u);
    EXPECT_EQ(reinterpret_cast<const CArc*>(uintptr_t(nearby[0].arc))->first->position.y, 50 * M);
    EXPECT_EQ(CodeOf([&] { f.router->FindNearbyRoads(Waypoint({50 * M, 5000 * M}), 0); }), 59u);
}

// Segment times use the lower of the profile's speed and the road's limit; the route keeps
// the roads' names and the continuation beyond the end.
TEST(AStarRouter, RouteSegmentsTimesAndContinuation) {
    AStarRoads f;
    InsertRoad(*f.db, {{0, 0}, {1000 * M, 0}}, RoadInfo(3), "Fast");
    InsertRoad(*f.db, {{1000 * M, 0}, {2000 * M, 0}}, RoadInfo(3, 20u << 15), "Limited");
    InsertRoad(*f.db, {{1000 * M, 0}, {1000 * M, 500 * M}}, RoadInfo(3));
    InsertRoad(*f.db, {{2000 * M, 0}, {2300 * M, 0}}, RoadInfo(3), "Beyond");
    f.Make();
    uint64_t cost = 0;
    f.router->CalculatePath(Waypoint({0, 0}), Waypoint({2000 * M, 0}), true, &cost, nullptr);
    Route route;
    f.router->AppendPathToRoute(route);
    ASSERT_EQ(route.Segments().size(), 2u);
    const double speed = f.router->CompiledProfile().roadTypeCosts[FeatureInfo::FromValue(RoadInfo(3)).RouteTypeIndex()].speed;
    ASSERT_GT(speed, 20);
    const RouteSegment& first = *route.Segments()[0];
    const RouteSegment& second = *route.Segments()[1];
    EXPECT_EQ(first.name.ToUtf8(), "Fast");
    EXPECT_EQ(second.name.ToUtf8(), "Limited");
    EXPECT_NEAR(first.time - first.turnTime, first.distance / (speed / 3.6), 1e-6);
    EXPECT_NEAR(second.time - second.turnTime, second.distance / (20 / 3.6), 1e-6);
    EXPECT_NEAR(route.EndRoad().length, 300, 2);
    EXPECT_EQ(route.EndRoad().path.Point(0).ToPoint(), Point(2000 * M, 0));
    EXPECT_EQ(route.StartRoad().path.PointCount(), 0u);  // the start is a road end
}

// Turn and signal times come from the junction analysis, which only a router routing on a
// map does: straight through a crossing with traffic signals (10 s) and right at a plain
// crossing (4 s) add 14 s on the map and nothing without one.
TEST(AStarRouter, JunctionTimesOnlyOnAMap) {
    AStarRoads f;
    InsertRoad(*f.db, {{0, 0}, {200 * M, 0}}, RoadInfo(10), "High Street");
    InsertRoad(*f.db, {{200 * M, 0}, {400 * M, 0}}, RoadInfo(10), "Market Street");
    InsertRoad(*f.db, {{400 * M, 0}, {600 * M, 0}}, RoadInfo(10), "Station Road");
    InsertRoad(*f.db, {{200 * M, -100 * M}, {200 * M, 0}, {200 * M, 100 * M}}, RoadInfo(10), "Mill Lane");
    InsertRoad(*f.db, {{400 * M, 100 * M}, {400 * M, 0}}, RoadInfo(10), "Church Lane");
    InsertRoad(*f.db, {{400 * M, 0}, {400 * M, -300 * M}}, RoadInfo(10), "Church Road");
    InsertMarker(*f.db, {200 * M, 0}, "trf");
    const RouteProfile profile(RouteProfileType::Car);
    ASSERT_EQ(profile.trafficLightTime, 10);
    ASSERT_EQ(profile.turnTime, 4);
    auto plan = [&](bool onMap) {
        f.Make(onMap);
        EXPECT_EQ(f.router->SetProfile(profile, true), 0);
        f.router->CalculatePath(Waypoint({0, 0}), Waypoint({400 * M, -300 * M}), true, nullptr, nullptr);
        auto route = std::make_unique<Route>();
        f.router->AppendPathToRoute(*route);
        return route;
    };
    const std::unique_ptr<Route> bare = plan(false);
    const std::unique_ptr<Route> mapped = plan(true);
    ASSERT_EQ(bare->Segments().size(), 3u);
    ASSERT_EQ(mapped->Segments().size(), 3u);
    for (const auto& segment : bare->Segments()) EXPECT_EQ(segment->turnTime, 0);
    EXPECT_EQ(mapped->Segments()[1]->turnTime, 10);
    EXPECT_EQ(mapped->Segments()[1]->turn.type, TurnType::Ahead);
    EXPECT_EQ(mapped->Segments()[2]->turnTime, 4);
    EXPECT_EQ(mapped->Segments()[2]->turn.type, TurnType::Right);
    EXPECT_NEAR(mapped->Time(), bare->Time() + 14, 1e-9);
}

// A start 20 m off the road reaches it over an access arc, which is a segment of the route;
// a start with a heading attached 1 m behind its road point leaves that stub out, also when
// only one road follows it (a path of three nodes: the stub, the road point, the end).
TEST(AStarRouter, AccessArcsAndStubsInRoutes) {
    AStarRoads f;
    InsertRoad(*f.db, {{0, 0}, {300 * M, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{300 * M, 0}, {600 * M, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{600 * M, 0}, {900 * M, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{300 * M, 0}, {300 * M, 300 * M}}, RoadInfo(3));
    f.Make();
    uint64_t cost = 0;
    Route access;
    f.router->CalculatePath(Waypoint({150 * M, 20 * M}), Waypoint({900 * M, 0}), false, &cost, nullptr);
    f.router->AppendPathToRoute(access);
    ASSERT_FALSE(access.Segments().empty());
    EXPECT_EQ(access.Segments().front()->path.Points().front(), Point(150 * M, 20 * M));
    EXPECT_NEAR(access.Distance(), 20 + 750, 2);

    struct Case {
        int32_t endX;
        size_t pathNodes;
        double distance;
    };
    for (const Case& c : {Case{900, 5, 750}, Case{300, 3, 150}}) {
        SCOPED_TRACE(c.endX);
        Route stub;
        f.router->CalculatePath(Waypoint({150 * M, 5 * M}, {1024, 0}), Waypoint({c.endX * M, 0}), false, &cost,
                                nullptr);
        ASSERT_EQ(f.router->Path().size(), c.pathNodes);
        f.router->AppendPathToRoute(stub);
        ASSERT_FALSE(stub.Segments().empty());
        // The route starts on the road, not on the stub 1 m behind the road point.
        EXPECT_EQ(stub.Segments().front()->path.Points().front(), Point(150 * M, 0));
        EXPECT_EQ(stub.Points().Points().front(), Point(150 * M, 0));
        EXPECT_NEAR(stub.Distance(), c.distance, 0.5);
    }
}

// Roads closed to motor vehicles around a start or end can be used to leave or reach it;
// elsewhere no path crosses them, even as a short cut.
TEST(AStarRouter, PrivateAreasAreLeftAndEnteredOnly) {
    AStarRoads f;
    const uint32_t privateRoad = RoadInfo(3, FeatureInfo::NoMotorVehiclesBit);
    // A private estate road from (0, 200) to a ring of public roads, a private short cut
    // across the ring at x = 250, and a public road leaving the ring to the north there.
    InsertRoad(*f.db, {{0, 200 * M}, {0, 0}}, privateRoad);
    InsertRoad(*f.db, {{-500 * M, 0}, {0, 0}, {250 * M, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{250 * M, 0}, {500 * M, 0}, {500 * M, 1000 * M}, {250 * M, 1000 * M}}, RoadInfo(3));
    InsertRoad(*f.db, {{250 * M, 1000 * M}, {-500 * M, 1000 * M}, {-500 * M, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{250 * M, 0}, {250 * M, 1000 * M}}, privateRoad);
    InsertRoad(*f.db, {{250 * M, 1000 * M}, {250 * M, 1200 * M}}, RoadInfo(3));
    f.Make();
    uint64_t cost = 0;
    // From inside the estate (its node at (0, 200)): out over the estate road, and never
    // over the short cut to the north.
    f.router->CalculatePath(Waypoint({0, 200 * M}), Waypoint({250 * M, 1200 * M}), true, &cost, nullptr);
    Contour geometry;
    f.router->GetPathGeometry(geometry, nullptr);
    ASSERT_GT(geometry.PointCount(), 2u);
    EXPECT_EQ(geometry.Point(1).ToPoint(), Point(0, 0));
    for (size_t i = 0; i < geometry.PointCount(); ++i)
        EXPECT_FALSE(geometry.Point(i).x == 250 * M && geometry.Point(i).y > 0 && geometry.Point(i).y < 1000 * M);
    // Reaching the estate works the same way backwards.
    f.router->CalculatePath(Waypoint({250 * M, 1200 * M}), Waypoint({0, 200 * M}), true, &cost, nullptr);
    Contour back;
    f.router->GetPathGeometry(back, nullptr);
    EXPECT_EQ(back.Point(back.PointCount() - 2).ToPoint(), Point(0, 0));
}

// Traffic closing the roads inside a polygon turns routes away from them.
TEST(AStarRouter, TrafficAreasCloseTheRoadsInside) {
    AStarRoads f;
    InsertRoad(*f.db, {{0, 0}, {1000 * M, 0}}, RoadInfo(3));
    InsertRoad(*f.db, {{0, 0}, {0, 500 * M}, {1000 * M, 500 * M}, {1000 * M, 0}}, RoadInfo(3));
    f.Make();
    uint64_t open = 0, closed = 0;
    f.router->CalculatePath(Waypoint({0, 0}), Waypoint({1000 * M, 0}), true, &open, nullptr);
    Outline polygon(Rect(400 * M, -50 * M, 600 * M, 50 * M));
    f.router->AddTrafficInfoForPolygon(1, polygon, 0, 0xFC000000);
    f.router->CalculatePath(Waypoint({0, 0}), Waypoint({1000 * M, 0}), true, &closed, nullptr);
    EXPECT_GT(closed, open * 3 / 2);
    TDynamicRoutingArea area;
    area.outline = polygon;
    area.bounds = Rect(400 * M, -50 * M, 600 * M, 50 * M);
    bool anyIn = false, anyOut = false;
    for (const CArc& arc : f.router->Graph().Arcs()) {
        const bool in = f.router->RoadIsInArea(uint64_t(reinterpret_cast<uintptr_t>(&arc)), area);
        Contour contour;
        arc.GetContour(contour);
        (contour.PointCount() == 2 ? anyIn : anyOut) |= in;
    }
    EXPECT_TRUE(anyIn);
    EXPECT_FALSE(anyOut);
}

// On a perturbed grid with mixed road types and one-way roads, the A* costs without turn
// costs equal Boost.Graph's Dijkstra on the node graph; with turn costs every path is legal,
// costs what its arcs and turns cost, and no less than Dijkstra on the line graph.
TEST(AStarRouter, CostsAgainstBoostDijkstra) {
    AStarRoads f;
    const GridRoads grid = InsertPerturbedGrid(*f.db, 12, 10, 7);
    f.Make();
    AStar::CRouter& router = *f.router;
    ASSERT_EQ(router.SetProfile(NoTurnCosts(), false), 0);
    const auto& nodes = router.Graph().Nodes();
    std::map<const CNode*, size_t> index;
    for (size_t i = 0; i < nodes.size(); ++i) index[&nodes[i]] = i;
    std::vector<std::tuple<size_t, size_t, uint64_t>> edges;
    for (const CArc& arc : router.Graph().Arcs())
        for (const CNode* from : {arc.first, arc.second}) {
            const uint32_t c = CostOf(router, arc, from);
            if (c != TCompiledRouteProfile::kNotAllowed)
                edges.emplace_back(index[from], index[from == arc.first ? arc.second : arc.first], c);
        }
    std::mt19937 random(5);
    std::uniform_int_distribution<size_t> pick(0, grid.points.size() - 1);
    int compared = 0;
    for (int q = 0; q < 200; ++q) {
        const Point a = grid.points[pick(random)], b = grid.points[pick(random)];
        size_t source = 0;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].position == a) source = i;
        const std::vector<uint64_t> reference = BoostDijkstra(nodes.size(), edges, source);
        size_t target = 0;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].position == b) target = i;
        uint64_t cost = 0;
        if (reference[target] == UINT64_MAX) {
            EXPECT_EQ(CodeOf([&] { router.CalculatePath(Waypoint(a), Waypoint(b), true, &cost, nullptr); }), 61u);
            continue;
        }
        router.CalculatePath(Waypoint(a), Waypoint(b), true, &cost, nullptr);
        EXPECT_EQ(cost, reference[target]) << q;
        ++compared;
    }
    EXPECT_GT(compared, 140);

    // With turn costs: the line graph's vertices are the arcs in a direction of travel,
    // its edges the allowed turns.
    ASSERT_EQ(router.SetProfile(RouteProfile(), false), 0);
    std::map<std::pair<const CArc*, const CNode*>, size_t> directed;  // arc and the node it leaves
    for (const CArc& arc : router.Graph().Arcs())
        for (const CNode* from : {arc.first, arc.second}) directed.emplace(std::pair(&arc, from), directed.size());
    std::vector<std::tuple<size_t, size_t, uint64_t>> turns;
    const size_t sourceVertex = directed.size();  // joined to every arc leaving the start
    for (const auto& [key, v] : directed) {
        const auto [arc, from] = key;
        const uint32_t cost = CostOf(router, *arc, from);
        if (cost == TCompiledRouteProfile::kNotAllowed) continue;
        const CNode* at = arc->first == from ? arc->second : arc->first;
        for (size_t i = 0; i < at->arcs.size(); ++i) {
            const CArc* out = at->arcs[i];
            uint64_t turn = 0;
            if (at->arcs.size() > 2) {
                const uint32_t t = TurnCostOf(router, at, arc, out);
                if (t == TCompiledRouteProfile::kNotAllowed) continue;
                turn = t;
            }
            turns.emplace_back(v, directed.at({out, at}), cost + turn);
        }
    }
    for (int q = 0; q < 20; ++q) {
        const Point a = grid.points[pick(random)], b = grid.points[pick(random)];
        if (a == b) continue;
        uint64_t cost = 0;
        try {
            router.CalculatePath(Waypoint(a), Waypoint(b), true, &cost, nullptr);
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), 61u);
            continue;
        }
        const auto& path = router.Path();
        ASSERT_GE(path.size(), 2u);
        // The path's own cost: its arcs and the turns at nodes of more than two arcs.
        uint64_t own = 0;
        for (size_t i = 1; i < path.size(); ++i) {
            const CArc* arc = path[i]->predecessor;
            ASSERT_TRUE(arc->first == path[i - 1] || arc->second == path[i - 1]);
            const uint32_t c = CostOf(router, *arc, path[i - 1]);
            ASSERT_NE(c, TCompiledRouteProfile::kNotAllowed);
            own += c;
            if (i >= 2 && path[i - 1]->arcs.size() > 2) {
                const uint32_t t = TurnCostOf(router, path[i - 1], path[i - 1]->predecessor, arc);
                ASSERT_NE(t, TCompiledRouteProfile::kNotAllowed);
                own += t;
            }
        }
        EXPECT_EQ(own, cost);
        // The best over the line graph from any arc leaving a to the arrival at b.
        auto edgesFromSource = turns;
        const CNode* start = path.front();
        for (size_t i = 0; i < start->arcs.size(); ++i)
            edgesFromSource.emplace_back(sourceVertex, directed.at({start->arcs[i], start}), 0);
        const std::vector<uint64_t> reference = BoostDijkstra(directed.size() + 1, edgesFromSource, sourceVertex);
        uint64_t best = UINT64_MAX;
        const CNode* end = path.back();
        for (const auto& [key, v] : directed) {
            const auto [arc, from] = key;
            const CNode* at = arc->first == from ? arc->second : arc->first;
            const uint32_t c = CostOf(router, *arc, from);
            if (at == end && reference[v] != UINT64_MAX && c != TCompiledRouteProfile::kNotAllowed)
                best = std::min(best, reference[v] + c);
        }
        EXPECT_GE(cost, best) << q;
    }
}
