// The compact turn-expanded router over table 18: its open set, waypoints matched to
// stretches (road types that never match, connectors and their junctions), the parts of the
// end stretches charged, restricted roads near the ends, forbidden-vehicle turns, routes and
// geometry, reachable roads and traffic areas; costs on random grids against Boost.Graph's
// Dijkstra over the line graph of the table, and against the turn-expanded router over the
// same network.

#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <map>
#include <numbers>
#include <random>
#include <set>

#include "CompactTurnExpandedNetwork.h"
#include "ResultCode.h"
#include "base/Result.h"
#include "mapdata/MapObject.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/route/Route.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/QuaternaryHeap.h"
#include "routing/routers/TurnExpandedRouter.h"

using namespace OrvalisCore;
using namespace OrvalisCore::Router;
using namespace RoutingTest;
using OrvalisTest::CodeOf;
using OrvalisTest::Ovm1Point;

namespace {

constexpr int32_t kBase = 100000;  // keeps the roads inside the map's extent
constexpr int32_t kBlock = 3200;   // 100 m

Ovm1Point At(int32_t x, int32_t y) { return {kBase + x, kBase + y}; }
Point MapPoint(int32_t x, int32_t y) { return Point(kBase + x, kBase + y); }

TRouterWaypoint Waypoint(Point p, Point heading = Point(0, 0)) {
    TRouterWaypoint w;
    w.point = p;
    w.heading = heading;
    return w;
}

// What the profile charges for metres of the node's stretch, by the table's own types.
uint32_t NodeCost(const CTurnExpandedCompactRouter& router, uint32_t node, uint32_t metres) {
    return router.CompiledProfile().ExtendedRoadTypeCost(0, router.Graph().NodeRoadType(node), metres, false, true);
}

// A square loop east of road 0, which the route can take to come back onto road 0:
// road 0 (0,0)-(100,0) m, road 1 on to (200,0), road 2 up to (200,100), road 3 back to (100,0).
std::vector<TCompactRoad> RoadWithLoop() {
    return {{{At(0, 0), At(kBlock, 0)}},
            {{At(kBlock, 0), At(2 * kBlock, 0)}},
            {{At(2 * kBlock, 0), At(2 * kBlock, kBlock)}},
            {{At(2 * kBlock, kBlock), At(kBlock, 0)}, kRoadType3, kRoadType3, 141}};
}

}  // namespace

TEST(CompactTurnExpandedRouter, OpenSetPopsLeastKeys) {
    // Random pushes, lowered keys and pops against an ordered set of (key, node).
    std::mt19937 random(11);
    TQuaternaryHeap heap;
    constexpr uint32_t n = 3000;
    heap.Reset(n);
    std::set<std::pair<uint32_t, uint32_t>> reference;
    std::vector<uint32_t> keys(n, 0);
    for (int step = 0; step < 20000; ++step) {
        const uint32_t node = random() % n;
        const int op = int(random() % 3);
        if (op == 0 && !heap.Contains(node)) {
            keys[node] = random() % 500;
            heap.Push(node, keys[node]);
            reference.insert({keys[node], node});
        } else if (op == 1 && heap.Contains(node) && keys[node] > 0) {
            const uint32_t lower = random() % keys[node];
            reference.erase({keys[node], node});
            heap.Lower(node, lower);
            keys[node] = lower;
            reference.insert({lower, node});
            ASSERT_EQ(heap.Key(node), lower);
        } else if (op == 2 && !reference.empty()) {
            const uint32_t popped = heap.Pop();
            ASSERT_EQ(keys[popped], reference.begin()->first);  // equal keys may leave in any order
            ASSERT_TRUE(reference.erase({keys[popped], popped}));
            ASSERT_FALSE(heap.Contains(popped));
        }
        ASSERT_EQ(heap.Size(), reference.size());
    }
}

// Start and end on road 0 with the end behind the start: a start heading east keeps east
// (a U-turn at the start costs 300 s), runs to the road's end, takes the loop and comes back
// along road 0 westwards, travelling all of it from its far end to the end point.
TEST(CompactTurnExpandedRouter, EndBehindStartLeavesAndComesBack) {
    TCompactFixture f(RoadWithLoop());
    CTurnExpandedCompactRouter& router = *f.router;
    uint64_t cost = 0;
    router.CalculatePath(Waypoint(MapPoint(2400, 0), Point(1024, 0)), Waypoint(MapPoint(800, 0)), false, &cost,
                         nullptr);
    const TCompactSearch& search = *router.Search();
    EXPECT_DOUBLE_EQ(search.StartMatch().fraction, 0.75);
    EXPECT_DOUBLE_EQ(search.EndMatch().fraction, 0.25);
    const std::vector<uint32_t> expected = {search.StartNode(), f.Node(0), f.Node(1), f.Node(2),
                                            f.Node(3),          f.Node(0, 1), search.EndNode()};
    EXPECT_EQ(search.Path(), expected);
    // The start's share runs to the road's end; coming back, road 0 costs from its far end.
    EXPECT_EQ(search.CostShare(f.Node(0), true), 25u);
    EXPECT_EQ(search.CostShare(f.Node(0, 1), false), 75u);
    const TCompiledRouteProfile& profile = router.CompiledProfile();
    const uint64_t sum = GetTurnCost(0, profile) + NodeCost(router, f.Node(0), 25) + NodeCost(router, f.Node(1), 100) +
                         NodeCost(router, f.Node(2), 100) + NodeCost(router, f.Node(3), 141) +
                         NodeCost(router, f.Node(0, 1), 75);
    EXPECT_EQ(cost, sum);

    Contour line;
    std::vector<TArcRef> keys;
    router.GetPathGeometry(line, &keys);
    std::vector<Point> points;
    for (size_t i = 0; i < line.PointCount(); ++i)
        if (points.empty() || points.back() != line.Point(i).ToPoint()) points.push_back(line.Point(i).ToPoint());
    const std::vector<Point> along = {MapPoint(2400, 0), MapPoint(kBlock, 0),          MapPoint(2 * kBlock, 0),
                                      MapPoint(2 * kBlock, kBlock), MapPoint(kBlock, 0), MapPoint(800, 0)};
    EXPECT_EQ(points, along);
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys.front(), (TArcRef{f.Node(0), 1}));
    EXPECT_EQ(keys.back(), (TArcRef{f.Node(0, 1), 1}));

    // Without the loop the only way back is the U-turn at the start.
    TCompactFixture plain({RoadWithLoop()[0], RoadWithLoop()[1]});
    plain.router->CalculatePath(Waypoint(MapPoint(2400, 0), Point(1024, 0)), Waypoint(MapPoint(800, 0)), false, &cost,
                                nullptr);
    EXPECT_EQ(plain.router->Search()->Path().size(), 3u);
    EXPECT_GE(cost, uint64_t(profile.uTurnCost));
}

// Start and end at one point: cost 0, no geometry and no segments, as A* and the cost
// matrices give, not a way round the loop back to the point; on a one-way spur (which has
// no way back) as well.
// The end a tenth of the way along a 1 km road from A to B. The way in over A is the
// cheaper by 700 m, though A is 100 m further from the route's start than B: the estimate
// of a node running onto the end's road must not count the rest of that road beyond the
// end, or the search takes the end by B first.
TEST(CompactTurnExpandedRouter, EndNearOneEndOfALongRoadIsReachedOverThatEnd) {
    constexpr int32_t M = 32;  // map units to the metre
    const Ovm1Point a = At(0, 0), b = At(1000 * M, 0), s = At(555 * M, 228 * M), t = At(555 * M, 428 * M);
    // Motorways: the profile's least cost per metre, which the estimate counts with.
    const uint32_t motorway = RouteInfo(0);
    TCompactFixture f({{{t, s}, motorway, motorway}, {{s, a}, motorway, motorway}, {{s, b}, motorway, motorway},
                       {{a, b}, motorway, motorway}});
    uint64_t cost = 0;
    f.router->CalculatePath(Waypoint(MapPoint(555 * M, 328 * M)), Waypoint(MapPoint(100 * M, -2 * M)), false, &cost,
                            nullptr);
    const auto& path = f.router->Search()->Path();
    auto onPath = [&](uint32_t node) { return std::find(path.begin(), path.end(), node) != path.end(); };
    EXPECT_TRUE(onPath(f.Node(1)) && onPath(f.Node(3)));
    EXPECT_FALSE(onPath(f.Node(2)) || onPath(f.Node(3, 1)));
    // 800 m of motorway with the turns and the connector, not the 1,500 m round by B.
    EXPECT_LT(cost, NodeCost(*f.router, f.Node(1), 1000));
}

TEST(CompactTurnExpandedRouter, StartAtTheEnd) {
    std::vector<TCompactRoad> roads = RoadWithLoop();
    roads.push_back(OneWayRoad({At(0, 0), At(0, kBlock)}));
    TCompactFixture f(roads);
    CTurnExpandedCompactRouter& router = *f.router;
    for (const Point at : {MapPoint(2400, 0), MapPoint(2 * kBlock, 1600), MapPoint(0, 1600)}) {
        for (const bool nearestNodeOnly : {false, true}) {
            SCOPED_TRACE(testing::Message() << at.x << "," << at.y << " " << nearestNodeOnly);
            uint64_t cost = 1;
            router.CalculatePath(Waypoint(at, Point(1024, 0)), Waypoint(at), nearestNodeOnly, &cost, nullptr);
            EXPECT_EQ(cost, 0u);
            Contour line;
            std::vector<TArcRef> keys;
            router.GetPathGeometry(line, &keys);
            EXPECT_EQ(line.PointCount(), 0u);
            EXPECT_TRUE(keys.empty());
            Route route{RouteProfile()};
            router.AppendPathToRoute(route);
            EXPECT_TRUE(route.Segments().empty());
        }
    }
}

// With nearest-node-only both ends move to the nearer end of their stretches, and their
// connectors have no length; without it they join the road at the nearest point.
TEST(CompactTurnExpandedRouter, NearestNodeOnlySnapsToStretchEnds) {
    TCompactFixture f(RoadWithLoop());
    CTurnExpandedCompactRouter& router = *f.router;
    uint64_t cost = 0;
    const TRouterWaypoint start = Waypoint(MapPoint(2000, 100)), end = Waypoint(MapPoint(6400 - 100, 1000));
    router.CalculatePath(start, end, true, &cost, nullptr);
    const TCompactSearch& s = *router.Search();
    EXPECT_EQ(s.StartPoint(), MapPoint(kBlock, 0));  // 62.5 % along road 0: its last point
    EXPECT_EQ(s.EndPoint(), MapPoint(2 * kBlock, 0));  // 31 % along road 2: its first point
    EXPECT_EQ(s.StartMatch().distance, 0);
    EXPECT_EQ(s.StartMatch().headingDifference, -1);
    EXPECT_EQ(s.EndMatch().fraction, 0);
    // The start at road 0's end leaves along road 1, which it travels whole, and ends at
    // the start of road 2.
    const std::vector<uint32_t> expected = {s.StartNode(), f.Node(0), f.Node(1), f.Node(2), s.EndNode()};
    EXPECT_EQ(s.Path(), expected);
    EXPECT_EQ(s.CostShare(f.Node(0), true), 0u);
    EXPECT_EQ(s.CostShare(f.Node(2), false), 0u);
    EXPECT_EQ(cost, GetTurnCost(0, router.CompiledProfile()) + NodeCost(router, f.Node(1), 100));
    Route route{RouteProfile()};
    router.AppendPathToRoute(route);
    double distance = 0;
    for (const auto& segment : route.Segments()) {
        EXPECT_EQ(segment->featureInfo.RoadType(), 3);  // no connectors
        distance += segment->distance;
    }
    EXPECT_EQ(distance, 100);

    router.CalculatePath(start, end, false, &cost, nullptr);
    EXPECT_EQ(router.Search()->StartPoint(), start.point);
    // Metres on the ellipsoid: a little shorter north-south than the map's units.
    EXPECT_NEAR(router.Search()->StartMatch().distance, 100 / 32.0, 0.03);
    EXPECT_EQ(router.Search()->CostShare(f.Node(0), true), 37u);  // 37.5 m truncated
}

// A waypoint 10 m or more off its road joins it square on, through a connector segment of
// the route; a closer one joins at its heading's angle and gets no segment of its own. (The
// roads met straight on join the segment before them.)
TEST(CompactTurnExpandedRouter, ConnectorsAndTheirJunctions) {
    TCompactFixture f(RoadWithLoop());
    f.RouteOnMap();
    CTurnExpandedCompactRouter& router = *f.router;
    const double kUnitsPerDegree = 1024;
    struct Case {
        int32_t offset;  // map units north of road 0
        double headingDegrees;  // anticlockwise from east; NaN: none
        double forwards, backwards;  // junction angles, degrees
        bool connector;  // a route segment of its own
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {480, none, 90, 90, true},  // 15 m off: square on, a connector segment
        {480, 0, 90, 90, true},     // whatever the heading
        {324, none, 90, 90, true},  // just over 10 m on the ellipsoid
        {318, 0, 0, 180, false},     // just under
        {160, none, 0, 0, false},    // 5 m without heading: straight on either way
        {160, 0, 0, 180, false},     // heading east
        {160, 30, 30, 150, false},   // heading 30 degrees off the road
        {160, 180, 180, 0, false},   // heading west
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.headingDegrees);
        Point heading(0, 0);
        if (!std::isnan(c.headingDegrees)) {
            const double a = c.headingDegrees * std::numbers::pi / 180;
            heading = Point(int32_t(std::lround(std::cos(a) * kUnitsPerDegree)),
                            int32_t(std::lround(std::sin(a) * kUnitsPerDegree)));
        }
        router.CalculatePath(Waypoint(MapPoint(800, c.offset), heading), Waypoint(MapPoint(2 * kBlock, 1600)), false,
                             nullptr, nullptr);
        const TCompactSearch& s = *router.Search();
        EXPECT_NEAR(s.EndJunction(s.StartMatch(), true, true).turnAngle * 180 / std::numbers::pi, c.forwards, 0.2);
        EXPECT_NEAR(s.EndJunction(s.StartMatch(), true, false).turnAngle * 180 / std::numbers::pi, c.backwards, 0.2);
        Route route{RouteProfile()};
        router.AppendPathToRoute(route);
        // Road 0 from the waypoint (75 m), road 1 and half of road 2 make one segment.
        ASSERT_EQ(route.Segments().size(), c.connector ? 2u : 1u);
        EXPECT_EQ(route.Segments().back()->distance, 225);
        const RouteSegment& first = *route.Segments().front();
        if (c.connector) {
            EXPECT_EQ(first.featureInfo.RoadType(), 22);
            EXPECT_NEAR(first.distance, c.offset / 32.0, c.offset / 32.0 * 0.01);
            EXPECT_EQ(first.path.Point(0).ToPoint(), MapPoint(800, c.offset));
        } else {
            EXPECT_EQ(first.featureInfo.RoadType(), 3);
            EXPECT_EQ(first.path.Point(0).ToPoint(), MapPoint(800, 0));
        }
    }
    // The end 20 m off road 2 arrives over a connector too.
    router.CalculatePath(Waypoint(MapPoint(800, 0)), Waypoint(MapPoint(2 * kBlock + 640, 1600)), false, nullptr,
                         nullptr);
    Route route{RouteProfile()};
    router.AppendPathToRoute(route);
    const RouteSegment& last = *route.Segments().back();
    EXPECT_EQ(last.featureInfo.RoadType(), 22);
    EXPECT_NEAR(last.distance, 20, 0.2);
    EXPECT_GT(last.time, 0);
}

// Road types 14 and 15, in either direction, and road types the profile cannot use never
// match a waypoint, however near.
TEST(CompactTurnExpandedRouter, SomeRoadTypesNeverMatch) {
    struct Case {
        uint32_t forward, backward;
        bool matches;
    };
    const Case cases[] = {
        {RouteInfo(3), RouteInfo(3), true},    {RouteInfo(14), RouteInfo(14), false},
        {RouteInfo(15), RouteInfo(15), false}, {RouteInfo(3), RouteInfo(14), false},
        {RouteInfo(15), RouteInfo(3), false},  {RouteInfo(17), RouteInfo(17), false},  // no speed for cars
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forward << " " << c.backward);
        // The road tested 1 m from the waypoint, a plain one 20 m away.
        TCompactFixture f({{{At(0, 32), At(kBlock, 32)}, c.forward, c.backward},
                           {{At(0, -640), At(kBlock, -640)}}});
        const TRouterWaypoint w = Waypoint(MapPoint(1600, 0));
        const TStretchMatch match = MatchStretch(f.router->Graph(), f.router->CompiledProfile(), w, true);
        EXPECT_EQ(match.node, c.matches ? f.Node(0) : f.Node(1));
        EXPECT_EQ(f.router->FindNearbyRoads(w, 0), (std::vector<TArcRef>{{match.node, 1}, {match.node + 1, 0}}));
    }
    // Nothing near: 59 at the start, 60 at the end.
    TCompactFixture f({{{At(0, 0), At(kBlock, 0)}}});
    const TRouterWaypoint near = Waypoint(MapPoint(100, 0)), far = Waypoint(MapPoint(100, 320000));
    EXPECT_EQ(CodeOf([&] { f.router->CalculatePath(far, near, false, nullptr, nullptr); }), ErrorCode::NoRoadsNearStart);
    EXPECT_EQ(CodeOf([&] { f.router->CalculatePath(near, far, false, nullptr, nullptr); }), ErrorCode::NoRoadsNearEnd);
}

// Private roads are usable where they lead to a route's end through private roads only: a
// private street behind a private gate road can be reached, a public road behind a private
// one is reached by the detour.
TEST(CompactTurnExpandedRouter, PrivateRoadsOnlyNextToTheEnds) {
    const uint32_t closed = RouteInfo(3, kPrivate);
    // 0 public west, 1 private gate, 2 private street east of it, 3 public east of the gate,
    // 4-6 the public detour round the gate.
    const std::vector<TCompactRoad> roads = {
        {{At(0, 0), At(kBlock, 0)}},
        {{At(kBlock, 0), At(2 * kBlock, 0)}, closed, closed},
        {{At(2 * kBlock, 0), At(3 * kBlock, 0)}, closed, closed},
        {{At(2 * kBlock, 0), At(2 * kBlock, -kBlock)}},
        {{At(kBlock, 0), At(kBlock, kBlock)}},
        {{At(kBlock, kBlock), At(2 * kBlock, kBlock)}},
        {{At(2 * kBlock, kBlock), At(2 * kBlock, 0)}},
    };
    TCompactFixture f(roads);
    struct Case {
        Point end;
        std::vector<size_t> roads;  // taken after road 0
    };
    const Case cases[] = {
        {MapPoint(5 * kBlock / 2, 0), {1, 2}},
        {MapPoint(2 * kBlock, -kBlock / 2), {4, 5, 6, 3}},
    };
    for (const Case& c : cases) {
        f.router->CalculatePath(Waypoint(MapPoint(kBlock / 2, 0)), Waypoint(c.end), false, nullptr, nullptr);
        const TCompactSearch& s = *f.router->Search();
        std::vector<uint32_t> expected = {s.StartNode(), f.Node(0)};
        for (const size_t r : c.roads) expected.push_back(f.Node(r));
        expected.push_back(s.EndNode());
        EXPECT_EQ(s.Path(), expected);
        EXPECT_EQ(s.Marked(f.Node(1)), c.roads.front() == 1);
        EXPECT_FALSE(s.Marked(f.Node(0)));  // public roads are never marked
    }
}

// A turn forbidden to motor vehicles counts only for profiles with bit 26 of the vehicle
// mask; otherwise the route goes straight through it.
TEST(CompactTurnExpandedRouter, ForbiddenTurnsOnlyWithBit26) {
    // Road 0 east, road 1 on east, the detour 2-3-4 north of road 1.
    const std::vector<TCompactRoad> roads = {
        {{At(0, 0), At(kBlock, 0)}},
        {{At(kBlock, 0), At(2 * kBlock, 0)}},
        {{At(kBlock, 0), At(kBlock, kBlock)}},
        {{At(kBlock, kBlock), At(2 * kBlock, kBlock)}},
        {{At(2 * kBlock, kBlock), At(2 * kBlock, 0)}},
    };
    const TTurnRules rules = [](uint32_t from, uint32_t to) {
        return TTurnRule{uint8_t(to == (from ^ 1) ? 2 : 1), from == 0 && to == 2 ? TVehicle::MotorVehicle : 0u};
    };
    TCompactFixture f(roads, rules);
    struct Case {
        uint32_t vehicle;
        bool straight;
    };
    const Case cases[] = {
        {TVehicle::MotorVehicle | TVehicle::ObeysOneWay, false},
        {TVehicle::MotorVehicle, true},
        {TVehicle::Bicycle | TVehicle::ObeysOneWay, true},  // the mask is for motor vehicles
    };
    for (const Case& c : cases) {
        RouteProfile profile;
        profile.vehicle.flags = c.vehicle;
        for (double& speed : profile.speed) speed = 30;
        ASSERT_EQ(f.router->SetProfile(profile, false), 0);
        f.router->CalculatePath(Waypoint(MapPoint(kBlock / 2, 0)), Waypoint(MapPoint(3 * kBlock / 2, 0)), false,
                                nullptr, nullptr);
        EXPECT_EQ(f.router->Search()->Path().size(), c.straight ? 4u : 7u) << c.vehicle;
    }
}

// Route assembly and path geometry need a path: none before a search, after a reset or
// after a search that failed.
TEST(CompactTurnExpandedRouter, NoPathGives28) {
    // Two roads that do not meet.
    TCompactFixture f({{{At(0, 0), At(kBlock, 0)}}, {{At(0, 2 * kBlock), At(kBlock, 2 * kBlock)}}});
    CTurnExpandedCompactRouter& router = *f.router;
    auto codes = [&] {
        Route route{RouteProfile()};
        Contour line;
        return std::pair(CodeOf([&] { router.AppendPathToRoute(route); }),
                         CodeOf([&] { router.GetPathGeometry(line, nullptr); }));
    };
    const auto twice = std::pair(ErrorCode::NoRouteAvailable, ErrorCode::NoRouteAvailable);
    EXPECT_EQ(codes(), twice);
    uint64_t cost = 99;
    EXPECT_EQ(CodeOf([&] {
                  router.CalculatePath(Waypoint(MapPoint(100, 0)), Waypoint(MapPoint(100, 2 * kBlock)), false, &cost,
                                       nullptr);
              }),
              ErrorCode::NotConnected);
    EXPECT_EQ(cost, 0u);
    EXPECT_EQ(codes(), twice);
    router.CalculatePath(Waypoint(MapPoint(100, 0)), Waypoint(MapPoint(1000, 0)), false, &cost, nullptr);
    EXPECT_EQ(codes(), std::pair(0u, 0u));
    router.ResetSearch();
    EXPECT_EQ(codes(), twice);
}

// Reachable roads: whole stretches while the limit lasts, the one where it runs out cut at
// the point reached; the area around them is traced.
TEST(CompactTurnExpandedRouter, ReachableRoadsAreCutAtTheLimit) {
    // A chain of three roads east, and a road south from the end of the first.
    TCompactFixture f({{{At(0, 0), At(kBlock, 0)}},
                       {{At(kBlock, 0), At(2 * kBlock, 0)}},
                       {{At(2 * kBlock, 0), At(3 * kBlock, 0)}},
                       {{At(kBlock, 0), At(kBlock, -kBlock)}}});
    CTurnExpandedCompactRouter& router = *f.router;
    const TCompiledRouteProfile& profile = router.CompiledProfile();
    const uint32_t perMetre = NodeCost(router, f.Node(0), 1);
    // From a quarter along road 0: its other 75 m, then 40 m of roads 1 and 3.
    const uint32_t entry = GetTurnCost(0, profile) + 75 * perMetre + GetTurnCost(1, profile);
    const uint32_t limit = entry + 40 * perMetre;
    TCompactSearch search(router.Graph(), profile, true, limit);
    const Outline roads = search.ReachableRoads(MapPoint(800, 0));
    std::vector<std::pair<Point, Point>> ends;  // first and last point of each contour
    for (const Contour& c : roads.Contours())
        ends.emplace_back(c.Point(0).ToPoint(), c.Point(c.PointCount() - 1).ToPoint());
    auto has = [&](Point a, Point b) { return std::find(ends.begin(), ends.end(), std::pair(a, b)) != ends.end(); };
    EXPECT_TRUE(has(MapPoint(800, 0), MapPoint(kBlock, 0)));  // the rest of road 0
    EXPECT_TRUE(has(MapPoint(800, 0), MapPoint(0, 0)));  // and back to its start
    EXPECT_TRUE(has(MapPoint(kBlock, 0), MapPoint(kBlock + 1280, 0)));  // 40 m of road 1
    EXPECT_TRUE(has(MapPoint(kBlock, 0), MapPoint(kBlock, -1280)));  // 40 m of road 3
    EXPECT_FALSE(has(MapPoint(kBlock, 0), MapPoint(2 * kBlock, 0)));
    for (const auto& line : ends) EXPECT_LE(line.second.x, kBase + kBlock + 1280);

    Outline area;
    router.GetReachableArea(area, MapPoint(800, 0), limit);
    ASSERT_GT(area.ContourCount(), 0u);
    EXPECT_TRUE(area.Contains(kBase + 1000, kBase));
    EXPECT_TRUE(area.Contains(kBase + kBlock, kBase - 1000));
    EXPECT_FALSE(area.Contains(kBase + 2 * kBlock + 1000, kBase));
}

// Traffic areas: a rectangle holding a stretch's end holds the stretch; otherwise the road
// itself must meet the area, which a triangle whose bounds hold the road's end need not.
TEST(CompactTurnExpandedRouter, StretchesInTrafficAreas) {
    // Road 0 runs east with a bend north; road 1 is long and straight.
    TCompactFixture f({{{At(0, 0), At(kBlock, kBlock), At(2 * kBlock, 0)}},
                       {{At(0, 5 * kBlock), At(10 * kBlock, 5 * kBlock)}}});
    auto area = [](std::vector<Point> points) {
        TDynamicRoutingArea a;
        Contour& c = a.outline.AppendContour();
        for (const Point& p : points) c.AppendPoint(ToOutlinePoint(Point(p.x + kBase, p.y + kBase)));
        c.SetClosed(true);
        a.bounds = a.outline.Bounds();
        return a;
    };
    struct Case {
        const char* name;
        TDynamicRoutingArea area;
        size_t road;
        bool inside;
    };
    const Case cases[] = {
        {"rectangle round the end", area({{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}), 0, true},
        {"rectangle over the bend", area({{2000, 3000}, {4000, 3000}, {4000, 4000}, {2000, 4000}}), 0, true},
        {"rectangle under the bend", area({{2000, 0}, {4000, 0}, {4000, 1000}, {2000, 1000}}), 0, false},
        {"triangle beside the end", area({{-200, -200}, {100, -200}, {-200, 100}}), 0, false},
        {"triangle across the road", area({{-100, 100}, {300, 100}, {300, 500}}), 0, true},
        {"square across the middle", area({{15000, 15000}, {17000, 15000}, {17000, 17000}, {15000, 17000}}), 1, true},
        {"far away", area({{50000, 50000}, {51000, 50000}, {51000, 51000}}), 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.router->RoadIsInArea(f.Node(c.road), c.area), c.inside) << c.name;
        EXPECT_EQ(f.router->RoadIsInArea(f.Node(c.road, 1), c.area), c.inside) << c.name;
    }
    EXPECT_FALSE(f.router->RoadIsInArea(4, cases[0].area));  // no such node

    // A closure polygon over road 1 closes both directions to the search.
    f.router->AddTrafficInfoForPolygon(1, cases[5].area.outline, 0, TVehicle::MotorVehicle);
    EXPECT_EQ(CodeOf([&] {
                  f.router->CalculatePath(Waypoint(MapPoint(1000, 5 * kBlock)),
                                          Waypoint(MapPoint(9 * kBlock, 5 * kBlock)), false, nullptr, nullptr);
              }),
              ErrorCode::NotConnected);
}

namespace {

using LineGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, uint64_t>>;

uint64_t Dijkstra(const LineGraph& graph, size_t from, size_t to) {
    std::vector<uint64_t> distance(boost::num_vertices(graph));
    boost::dijkstra_shortest_paths(
        graph, from,
        boost::distance_map(boost::make_iterator_property_map(distance.begin(), boost::get(boost::vertex_index, graph)))
            .distance_inf(UINT64_MAX)
            .distance_zero(uint64_t(0)));
    return distance[to];
}

// A grid of side n junctions 100 m apart; each link is missing, two-way or one-way either
// way, of road type 3 or 7.
std::vector<TCompactRoad> RandomGrid(std::mt19937& random, int32_t n) {
    std::vector<TCompactRoad> roads;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            for (int across = 0; across < 2; ++across) {
                if ((across ? y : x) + 1 >= n) continue;
                const Ovm1Point a = At(x * kBlock, y * kBlock);
                const Ovm1Point b = across ? At(x * kBlock, (y + 1) * kBlock) : At((x + 1) * kBlock, y * kBlock);
                const uint32_t kind = random() % 10;
                const uint32_t type = random() % 2 ? 3 : 7;
                if (kind == 0) continue;
                if (kind <= 2)
                    roads.push_back(OneWayRoad(kind == 1 ? std::vector{a, b} : std::vector{b, a}, type));
                else
                    roads.push_back({{a, b}, RouteInfo(type), RouteInfo(type)});
            }
    return roads;
}

}  // namespace

// Costs between points on random grids with turn costs and turns forbidden to cars equal
// Dijkstra's on the line graph of the table: a vertex per node and per pseudo-node, an edge
// per turn weighted by the turn and the part of the node entered that the route travels.
TEST(CompactTurnExpandedRouter, CostsEqualLineGraphDijkstra) {
    std::mt19937 random(5);
    int found = 0, unconnected = 0;
    for (int grid = 0; grid < 3; ++grid) {
        const std::vector<TCompactRoad> roads = RandomGrid(random, 6);
        std::map<std::pair<uint32_t, uint32_t>, TTurnRule> turnRules;
        const uint8_t choices[] = {0, 1, 1 | 16, 8, 4 | 16, 128 | 16};
        const TTurnRules rules = [&](uint32_t from, uint32_t to) {
            auto [it, added] = turnRules.try_emplace({from, to});
            if (added) {
                it->second.flags = to == (from ^ 1) ? 2 : choices[random() % 6];
                it->second.forbidden = random() % 8 == 0 ? TVehicle::MotorVehicle : 0;
            }
            return it->second;
        };
        TCompactFixture f(roads, rules);
        CTurnExpandedCompactRouter& router = *f.router;
        const TCompiledRouteProfile& profile = router.CompiledProfile();
        const TCompactGraph& g = router.Graph();
        const uint32_t n = g.NodeCount();
        for (int trip = 0; trip < 8; ++trip) {
            const size_t from = random() % roads.size(), to = random() % roads.size();
            if (from == to) continue;
            // A quarter along the start road, five eighths along the end road.
            auto along = [&](size_t r, double share) {
                const Ovm1Point a = roads[r].points.front(), b = roads[r].points.back();
                return Point(int32_t(a.x + (b.x - a.x) * share), int32_t(a.y + (b.y - a.y) * share));
            };
            const uint32_t x = f.Node(from) & ~1u, y = f.Node(to) & ~1u;
            const uint32_t length = g.NodeStretch(x).length;
            LineGraph graph(n + 2);
            const uint32_t start = n, end = n + 1;
            auto cost = [&](uint32_t node, uint32_t metres) { return NodeCost(router, node, metres); };
            auto add = [&](uint32_t a, uint32_t b, uint64_t c1, uint32_t c2) {
                if (c1 != TCompiledRouteProfile::kNotAllowed && c2 != TCompiledRouteProfile::kNotAllowed)
                    boost::add_edge(a, b, c1 + c2, graph);
            };
            // The connectors have no length; their junctions go straight on and cost nothing.
            add(start, x, GetTurnCost(0, profile), cost(x, uint32_t(length * 0.75)));
            add(start, x + 1, GetTurnCost(0, profile), cost(x + 1, uint32_t(length * 0.25)));
            for (uint32_t u = 0; u < n; ++u) {
                if ((u & ~1u) == y) {
                    boost::add_edge(u, end, 0, graph);
                    continue;
                }
                for (const TCompactTurn& turn : g.NodeTurns(u)) {
                    if (turn.forbidden & profile.vehicle.flags) continue;
                    const uint32_t t = turn.target, full = g.NodeStretch(t).length;
                    const uint32_t metres = (t & ~1u) != y ? full : uint32_t(full * (t & 1 ? 0.375 : 0.625));
                    add(u, t, GetTurnCost(turn.flags, profile), cost(t, metres));
                }
            }
            const uint64_t expected = Dijkstra(graph, start, end);
            uint64_t got = 0;
            const uint32_t code = CodeOf([&] {
                router.CalculatePath(Waypoint(along(from, 0.25)), Waypoint(along(to, 0.625)), false, &got, nullptr);
            });
            SCOPED_TRACE(testing::Message() << grid << " " << from << " " << to);
            if (expected == UINT64_MAX) {
                EXPECT_EQ(code, ErrorCode::NotConnected);
                ++unconnected;
                continue;
            }
            ASSERT_EQ(code, 0u);
            EXPECT_EQ(got, expected);
            ++found;
            // The path takes permitted turns only.
            const auto& path = router.Search()->Path();
            for (size_t i = 2; i + 1 < path.size(); ++i) {
                const auto turns = g.NodeTurns(path[i - 1]);
                EXPECT_TRUE(std::any_of(turns.begin(), turns.end(), [&](const TCompactTurn& t) {
                    return t.target == path[i] && !(t.forbidden & profile.vehicle.flags);
                }));
            }
        }
    }
    EXPECT_GT(found, 10);
    RecordProperty("unconnected", unconnected);
}

// One network, two routers: the compact router over table 18 made from the turn-expanded
// router's own network finds the same costs between stretch ends. The turn-expanded router
// charges its start waypoint's own node (1 m) besides; turn costs are zero here, as the two
// routers cost turn flags in different ways.
TEST(CompactTurnExpandedRouter, CostsEqualTurnExpandedRouter) {
    std::mt19937 random(8);
    std::vector<TCompactRoad> roads = RandomGrid(random, 5);
    RouteProfile profile;
    profile.turnTime = profile.uTurnTime = profile.crossTrafficTurnTime = profile.trafficLightTime = 0;

    // The turn-expanded network of the roads, whose lengths and turns the compact table copies.
    auto first = std::make_unique<TCompactFixture>(roads, TTurnRules{}, true);
    auto expanded = std::make_unique<CTurnExpandedRouter>(nullptr, std::vector<CMapDataBase*>{&first->map->db},
                                                          nullptr, false, TRouterMessageCallback{});
    auto testNode = [&](const CRoadNode& node) {
        for (size_t r = 0; r < roads.size(); ++r)
            if (node.objectId == first->layerPositions[r])
                return uint32_t(2 * r + (node.start == Point(roads[r].points[0].x, roads[r].points[0].y) ? 0 : 1));
        ADD_FAILURE() << "a road node of no road";
        return 0u;
    };
    for (const CRoadNode& node : expanded->Nodes()) {
        const uint32_t t = testNode(node);
        if (t % 2 == 0) roads[t / 2].length = uint32_t(node.length);
    }
    std::map<std::pair<uint32_t, uint32_t>, uint8_t> flags;  // by test nodes
    for (const CRoadNodeArc& arc : expanded->Arcs())
        flags[{testNode(expanded->Nodes()[arc.from]), testNode(expanded->Nodes()[arc.to])}] = arc.turnFlags;
    // Turns the turn-expanded network lacks are forbidden to every vehicle.
    TCompactFixture f(roads, [&](uint32_t from, uint32_t to) {
        const auto it = flags.find({from, to});
        return it != flags.end() ? TTurnRule{it->second, 0} : TTurnRule{0, 0xFFFFFFFF};
    }, true);
    first.reset();
    expanded = std::make_unique<CTurnExpandedRouter>(nullptr, std::vector<CMapDataBase*>{&f.map->db}, nullptr, false,
                                                     TRouterMessageCallback{});
    ASSERT_EQ(expanded->SetProfile(profile, false), 0);
    ASSERT_EQ(f.router->SetProfile(profile, false), 0);

    int compared = 0;
    for (int trip = 0; trip < 30; ++trip) {
        // An eighth along one road and seven eighths along another, nearest-node-only: from
        // the first road's first point to the other's last, each on its one road.
        const size_t from = random() % roads.size(), to = random() % roads.size();
        auto along = [&](size_t r, double share) {
            const Ovm1Point a = roads[r].points.front(), b = roads[r].points.back();
            return Waypoint(Point(int32_t(a.x + (b.x - a.x) * share), int32_t(a.y + (b.y - a.y) * share)));
        };
        uint64_t compact = 0, other = 0;
        const uint32_t code =
            CodeOf([&] { f.router->CalculatePath(along(from, 0.125), along(to, 0.875), true, &compact, nullptr); });
        const uint32_t otherCode =
            CodeOf([&] { expanded->CalculatePath(along(from, 0.125), along(to, 0.875), true, &other, nullptr); });
        SCOPED_TRACE(testing::Message() << from << " " << to);
        ASSERT_EQ(code, otherCode);
        if (code) continue;
        CRoadNode startNode = expanded->Nodes()[expanded->StartNode()];
        // The turn-expanded router measures the pieces it splits at the waypoints again,
        // which can move a metre between the end roads and their neighbours.
        const int64_t onePerEnd = 2 * NodeCost(*f.router, f.Node(0), 1) * 2;
        EXPECT_NEAR(double(compact), double(other - startNode.Cost(expanded->CompiledProfile())), double(onePerEnd));
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

// A routing-layer road that no stretch names is a broken table.
TEST(CompactTurnExpandedRouter, RoadWithoutStretchIsCorrupt) {
    TCompactFixture f({{{At(0, 0), At(kBlock, 0)}}, {{At(0, 640), At(kBlock, 640)}}});
    // Both stretches name road 0: road 1 has none.
    using namespace OrvalisTest;
    std::vector<uint32_t> nodes;
    CompactNetwork net = CompactRoadNetwork({{{At(0, 0), At(kBlock, 0)}}, {{At(0, 640), At(kBlock, 640)}}}, {},
                                            {0, 1}, nodes);
    net.nodes[2].road = 0;
    Ovm1TestMap map;
    map.layers = {{"roads", {Ovm1Object::Point(10, 10)}}};
    map.extra = [&](Ovm1Builder& b) { b.AddTable(18, CompactTurnExpandedTable(net)); };
    TOpenedMap opened(map.Build());
    CTurnExpandedCompactRouter router(nullptr, opened.db);
    EXPECT_EQ(CodeOf([&] {
                  router.CalculatePath(Waypoint(MapPoint(100, 600)), Waypoint(MapPoint(3000, 600)), false, nullptr,
                                       nullptr);
              }),
              ErrorCode::Corrupt);
    // A map without table 18 has no compact router.
    Ovm1TestMap plain;
    plain.layers = {{"roads", {Ovm1Object::Point(10, 10)}}};
    TOpenedMap without(plain.Build());
    EXPECT_EQ(CodeOf([&] { CTurnExpandedCompactRouter none(nullptr, without.db); }), ErrorCode::Unimplemented);
}

// A stretch naming no road object: routes that keep off it are found, and the database's
// code passes out where its road is needed (a reachable area reaching it).
TEST(CompactTurnExpandedRouter, StretchWithoutRoadObject) {
    using namespace OrvalisTest;
    const std::vector<TCompactRoad> roads = {{{At(0, 0), At(kBlock, 0)}},
                                             {{At(kBlock, 0), At(5 * kBlock, 0)}},
                                             {{At(5 * kBlock, 0), At(5 * kBlock, 100 * kBlock)}}};
    std::vector<uint32_t> nodes;
    CompactNetwork net = CompactRoadNetwork(roads, {}, {0, 1, 2}, nodes);
    net.roads.pop_back();
    net.nodes[4].offset = 1;  // the table's second byte
    Ovm1TestMap map;
    map.layers = {{"roads", {Ovm1Object::Point(10, 10)}}};
    map.extra = [&](Ovm1Builder& b) { b.AddTable(18, CompactTurnExpandedTable(net)); };
    TOpenedMap opened(map.Build());
    CTurnExpandedCompactRouter router(nullptr, opened.db);
    uint64_t cost = 0;
    router.CalculatePath(Waypoint(MapPoint(100, 0)), Waypoint(MapPoint(2 * kBlock, 0)), false, &cost, nullptr);
    EXPECT_GT(cost, 0u);
    Outline area;
    EXPECT_EQ(CodeOf([&] { router.GetReachableArea(area, MapPoint(100, 0), 1000000); }), ErrorCode::NotFound);
}
