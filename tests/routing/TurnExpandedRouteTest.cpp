// Results of the turn-expanded router: path geometry with arc keys, route segments (stubs
// left out, one segment per road node, sections), nearby roads, network groups and the
// roads reachable within a limit against Boost.Graph's Dijkstra on the line graph.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "OpenedMap.h"
#include "Ovm1TurnExpandedTable.h"
#include "ResultCode.h"
#include "TestRouter.h"
#include "TurnExpandedTestNetwork.h"
#include "base/Result.h"
#include "routing/route/Route.h"
#include "routing/routers/TurnExpandedRouter.h"

using namespace OrvalisCore;
using namespace OrvalisCore::Router;
using OrvalisTest::CodeOf;
using OrvalisTest::InsertRoad;
using OrvalisTest::InsertRoadWithAttributes;
using OrvalisTest::RestrictionAttribute;
using OrvalisTest::RoadInfo;
using RoutingTest::BuildTurnExpanded;
using RoutingTest::MercatorRoads;
using RoutingTest::WaypointAt;

namespace {

uint32_t RestrictionCode(uint32_t id, uint32_t role) { return id * 8 + role; }

std::string Utf8(const MString& s) { return s.ToUtf8(); }

}  // namespace

// Main runs west to east through a junction with Cross at (16000, 0). The start has a
// heading, so its stub is left out; the end, 20 m off the road, has none, so its waypoint
// node ends the route.
TEST(TurnExpandedRoute, GeometryKeysAndSegments) {
    auto db = MercatorRoads();
    InsertRoadWithAttributes(*db, {{0, 0}, {16000, 0}, {32000, 0}}, RoadInfo(3), std::u16string(u"Main\0ref=M1", 11));
    InsertRoad(*db, {{16000, -16000}, {16000, 0}, {16000, 16000}}, RoadInfo(3), "Cross");
    const auto router = BuildTurnExpanded(*db);
    TRouterWaypoint start = WaypointAt({3200, 64});
    start.heading = Point(1, 0);
    router->CalculatePath(start, WaypointAt({28800, 640}), false, nullptr, nullptr);
    ASSERT_TRUE(router->StartStub());
    ASSERT_FALSE(router->EndStub());
    const std::vector<uint32_t> path = router->Path();
    ASSERT_EQ(path.size(), 4u);  // stub, rest of Main's first piece, Main's second piece, end

    Contour geometry;
    std::vector<TArcRef> keys;
    router->GetPathGeometry(geometry, &keys);
    ASSERT_GE(geometry.PointCount(), 2u);
    EXPECT_EQ(geometry.Point(0).ToPoint(), Point(3200, 0));  // the attach point, not the stub
    EXPECT_EQ(geometry.Point(geometry.PointCount() - 1).ToPoint(), Point(28800, 640));  // the end waypoint
    for (size_t i = 1; i < geometry.PointCount(); ++i) EXPECT_GE(geometry.Point(i).x, geometry.Point(i - 1).x) << i;
    // Main's pieces are graph arcs 0 and 1: their forward nodes have identifiers 1 and 3.
    // The waypoint nodes have none and give no key.
    EXPECT_EQ(keys, (std::vector<TArcRef>{{1, 1}, {3, 1}}));
    Contour withoutKeys;
    router->GetPathGeometry(withoutKeys, nullptr);
    EXPECT_EQ(withoutKeys.PointCount(), geometry.PointCount());

    Route route;
    router->AppendPathToRoute(route);
    const auto& segments = route.Segments();
    ASSERT_EQ(segments.size(), 3u);
    const char* names[] = {"Main", "Main", ""};
    const char* refs[] = {"M1", "M1", ""};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Utf8(segments[i]->name), names[i]);
        EXPECT_EQ(Utf8(segments[i]->ref), refs[i]);
        EXPECT_EQ(segments[i]->section, 0);
        EXPECT_EQ(segments[i]->distance, double(router->Nodes()[path[i + 1]].length));
    }
    EXPECT_EQ(segments[0]->path.Points().front(), Point(3200, 0));
    EXPECT_EQ(segments[2]->path.Points().back(), Point(28800, 640));
    EXPECT_NEAR(segments[0]->distance + segments[1]->distance, 800, 2);  // 25600 map units of Main
    // The segments are the geometry in pieces, which share their ends.
    size_t points = 0;
    for (const auto& segment : segments) points += segment->path.Points().size() - 1;
    EXPECT_EQ(points + 1, geometry.PointCount());

    // A second leg continues with the next section, its first turn analysed against the
    // last segment's path.
    router->CalculatePath(WaypointAt({28800, 640}), WaypointAt({16000, 12800}), false, nullptr, nullptr);
    router->AppendPathToRoute(route);
    ASSERT_GT(segments.size(), 3u);
    for (size_t i = 3; i < segments.size(); ++i) EXPECT_EQ(segments[i]->section, 1) << i;
    EXPECT_EQ(Utf8(segments[3]->name), "");  // from the waypoint to Main
    EXPECT_EQ(Utf8(segments.back()->name), "Cross");  // the end lies on Cross: no connector
}

TEST(TurnExpandedRoute, EmptyPathAddsNothing) {
    auto db = MercatorRoads();
    InsertRoad(*db, {{0, 0}, {3200, 0}}, RoadInfo(3));
    const auto router = BuildTurnExpanded(*db);
    Contour geometry;
    std::vector<TArcRef> keys;
    router->GetPathGeometry(geometry, &keys);
    Route route;
    router->AppendPathToRoute(route);
    EXPECT_EQ(geometry.PointCount(), 0u);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(route.Segments().empty());
}

TEST(TurnExpandedRoute, NearbyRoads) {
    auto db = MercatorRoads();
    InsertRoad(*db, {{0, 3200}, {3200, 3200}}, RoadInfo(3));
    InsertRoad(*db, {{0, 0}, {3200, 0}}, RoadInfo(3));
    const auto router = BuildTurnExpanded(*db);
    // The second road's nodes are 2 and 3: identifiers 3 (first, forwards) and 4.
    EXPECT_EQ(router->FindNearbyRoads(WaypointAt({1600, 64}), 0), (std::vector<TArcRef>{{3, 1}, {4, 0}}));
    EXPECT_EQ(router->FindNearbyRoads(WaypointAt({1600, 3100}), 1e9), (std::vector<TArcRef>{{1, 1}, {2, 0}}));
    EXPECT_EQ(CodeOf([&] { router->FindNearbyRoads(WaypointAt({1600, 320000}), 0); }), 59u);
    // Nothing was attached.
    EXPECT_EQ(router->TemporaryNodeCount(), 0u);
}

// A (0,0)-(3200,0), then C to (6400,0), then the dead end D to (9600,0), in this order of
// objects. Groups are flooded from A first: D is in A's group only when C can be driven
// from A.
TEST(TurnExpandedGroups, ReachabilityUnderTheProfile) {
    enum Link { TwoWay, OneWayTowardsA, ForbiddenTurnFromA };
    const struct {
        Link link;
        bool connected;
        std::vector<int32_t> groups;  // of A, D and a point far from every road
    } cases[] = {
        {TwoWay, false, {1, 1, 5}},  // the far point keeps what the vector held
        {OneWayTowardsA, false, {1, 2, 5}},  // A 2 nodes, C 1, D 2: sizes sort A before D
        {ForbiddenTurnFromA, false, {2, 1, 5}},  // C with D's first node is the largest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.link));
        auto db = MercatorRoads();
        if (c.link == ForbiddenTurnFromA) {
            InsertRoadWithAttributes(*db, {{0, 0}, {3200, 0}}, RoadInfo(3), RestrictionAttribute({RestrictionCode(7, 0)}));
            InsertRoadWithAttributes(*db, {{3200, 0}, {6400, 0}}, RoadInfo(3), RestrictionAttribute({RestrictionCode(7, 2)}));
        } else {
            InsertRoad(*db, {{0, 0}, {3200, 0}}, RoadInfo(3));
            if (c.link == TwoWay)
                InsertRoad(*db, {{3200, 0}, {6400, 0}}, RoadInfo(3));
            else
                InsertRoad(*db, {{6400, 0}, {3200, 0}}, RoadInfo(3, FeatureInfo::OneWayBit));
        }
        InsertRoad(*db, {{6400, 0}, {9600, 0}}, RoadInfo(3));
        const auto router = BuildTurnExpanded(*db);
        const std::vector<TRouterWaypoint> points{WaypointAt({1600, 64}), WaypointAt({8000, 64}),
                                                  WaypointAt({1600, 320000})};
        std::vector<int32_t> groups{5, 5, 5};
        EXPECT_EQ(router->PointsAreConnected(points, &groups), c.connected);
        EXPECT_EQ(groups, c.groups);
        // The two road points alone.
        const bool together = c.groups[0] == c.groups[1];
        EXPECT_EQ(router->PointsAreConnected({points[0], points[1]}, nullptr), together);
        std::vector<int32_t> fresh;
        EXPECT_FALSE(router->PointsAreConnected({points[2]}, &fresh));
        EXPECT_EQ(fresh, std::vector<int32_t>{0});
    }
}

TEST(TurnExpandedGroups, GroupsStayUntilTheProfileChanges) {
    auto db = MercatorRoads();
    InsertRoad(*db, {{0, 0}, {3200, 0}}, RoadInfo(3));
    InsertRoad(*db, {{0, 32000}, {3200, 32000}}, RoadInfo(3));
    InsertRoad(*db, {{3200, 32000}, {6400, 32000}}, RoadInfo(3));
    const auto router = BuildTurnExpanded(*db);
    EXPECT_FALSE(router->PointsAreConnected({}, nullptr));
    std::vector<int32_t> groups;
    EXPECT_FALSE(router->PointsAreConnected({WaypointAt({1600, 0}), WaypointAt({1600, 32000})}, &groups));
    // The two-piece road is the largest part: group 1.
    EXPECT_EQ(groups, (std::vector<int32_t>{2, 1}));
    EXPECT_TRUE(router->PointsAreConnected({WaypointAt({1600, 32000}), WaypointAt({4800, 32000})}, nullptr));
    // A path search in between keeps the groups; a new profile numbers them again.
    router->CalculatePath(WaypointAt({1600, 32000}), WaypointAt({4800, 32000}), false, nullptr, nullptr);
    const uint32_t serial = router->CompiledProfile().serialNumber;
    RouteProfile walk(RouteProfileType::Walk);
    ASSERT_EQ(router->SetProfile(walk, false), 0);
    ASSERT_NE(router->CompiledProfile().serialNumber, serial);
    groups.clear();
    EXPECT_FALSE(router->PointsAreConnected({WaypointAt({1600, 0}), WaypointAt({1600, 32000})}, &groups));
    EXPECT_EQ(groups, (std::vector<int32_t>{2, 1}));
}

// The roads reached within a limit against Dijkstra on the line graph from the start's
// waypoint node: every node left below the limit whole, every node whose start is reached
// below it and whose end is not cut at the share of its cost left, nothing else (a node
// reached exactly at the limit included).
TEST(TurnExpandedReachableArea, WholeAndCutRoadsMatchDijkstra) {
    auto db = MercatorRoads();
    for (const auto& road : RoutingTest::JitteredGrid(8, 143)) InsertRoad(*db, road.points, road.featureInfo);
    const auto router = BuildTurnExpanded(*db);
    const Point start(3 * 3200 + 1000, 3 * 3200 + 100);

    // The limit: the cost at which the median reached node is reached.
    std::vector<Contour> roads = router->ReachableRoads(start, 0xFFFFFFFE);
    const uint32_t source = uint32_t(router->Nodes().size() - 1);  // the waypoint's node, attached last
    const RoutingTest::TLineGraphTree tree = RoutingTest::LineGraphTree(*router, source);
    std::vector<uint64_t> costs;
    for (uint64_t c : tree.cost)
        if (c != UINT64_MAX && c > 0) costs.push_back(c);
    ASSERT_GT(costs.size(), 50u);
    std::nth_element(costs.begin(), costs.begin() + ptrdiff_t(costs.size() / 2), costs.end());
    const uint32_t limit = uint32_t(costs[costs.size() / 2]);

    roads = router->ReachableRoads(start, limit);
    ASSERT_EQ(router->Nodes().size() - 1, source);  // attached the same way again
    size_t whole = 0, cut = 0, atLimit = 0;
    double length = 0;
    for (uint32_t v = 0; v < router->Nodes().size(); ++v) {
        const uint64_t g = tree.cost[v];
        if (g == UINT64_MAX) continue;
        atLimit += g == limit;
        if (g >= limit) continue;
        CRoadNode node = router->Nodes()[v];
        const uint64_t c = node.Cost(router->CompiledProfile());
        const double full = router->NodeGeometry(node).Length();
        if (g + c < limit) {
            ++whole;
            length += full;
        } else {
            ++cut;
            length += full * double(limit - g) / double(c);
        }
    }
    EXPECT_GT(atLimit, 0u);
    EXPECT_GT(cut, 0u);
    ASSERT_EQ(roads.size(), whole + cut);
    double recorded = 0;
    for (const Contour& road : roads) recorded += road.Length();
    EXPECT_NEAR(recorded, length, double(cut) + 0.01);

    // The area traced around them: their bounds grown by a few cells of 1024 map units.
    Rect bounds = roads.front().Bounds();
    for (const Contour& road : roads) bounds.Combine(road.Bounds());
    Outline area;
    router->GetReachableArea(area, start, limit);
    ASSERT_GT(area.ContourCount(), 0u);
    const Rect traced = area.Bounds();
    EXPECT_NEAR(traced.minX, bounds.minX, 3072);
    EXPECT_NEAR(traced.minY, bounds.minY, 3072);
    EXPECT_NEAR(traced.maxX, bounds.maxX, 3072);
    EXPECT_NEAR(traced.maxY, bounds.maxY, 3072);
    EXPECT_TRUE(area.Contains(start.x, start.y));

    router->GetReachableArea(area, start, 0);
    EXPECT_EQ(area.ContourCount(), 0u);
    EXPECT_EQ(CodeOf([&] { router->GetReachableArea(area, {0, 320000}, limit); }), 59u);
}

// A stored network of three road nodes (the second road in one direction only): the last
// label has no partner, and a point on that road takes the group of its one node.
TEST(TurnExpandedGroups, OddNodeCountOfAStoredNetwork) {
    const OrvalisTest::TurnExpandedFuzzMap map = OrvalisTest::MakeTurnExpandedFuzzMap();
    OrvalisTest::RoadNodeNetwork network = OrvalisTest::TurnExpandedFuzzNetwork(map);
    network.nodes.pop_back();
    OrvalisTest::Bytes file = map.prefix;
    const OrvalisTest::Bytes table = OrvalisTest::RoadNodeNetworkTable(network);
    file.insert(file.end(), table.begin(), table.end());
    RoutingTest::TOpenedMap opened(file);
    CTurnExpandedRouter router(nullptr, {&opened.db}, nullptr, true, TRouterMessageCallback{});
    ASSERT_EQ(router.Nodes().size(), 3u);
    std::vector<int32_t> groups;
    // Node 0 turns into node 2: one group of all three.
    EXPECT_TRUE(router.PointsAreConnected({WaypointAt({1500, 1010}), WaypointAt({3010, 2000})}, &groups));
    EXPECT_EQ(groups, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(router.FindNearbyRoads(WaypointAt({3010, 2000}), 0), (std::vector<TArcRef>{{3, 1}}));
}

// Start and end at one point: cost 0, no geometry and no segments, as A* and the cost
// matrices give, beside a block (not a way round it) as on a one-way spur (which has no
// way back to the point).
TEST(TurnExpandedRoute, StartAtTheEnd) {
    auto db = MercatorRoads();
    InsertRoad(*db, {{0, 0}, {6400, 0}}, RoadInfo(3));
    InsertRoad(*db, {{6400, 0}, {6400, 6400}}, RoadInfo(3));
    InsertRoad(*db, {{6400, 6400}, {0, 6400}}, RoadInfo(3));
    InsertRoad(*db, {{0, 6400}, {0, 0}}, RoadInfo(3));
    InsertRoad(*db, {{6400, 0}, {12800, 0}}, RoadInfo(3, FeatureInfo::OneWayBit));
    const auto router = BuildTurnExpanded(*db);
    for (const Point at : {Point(3200, 64), Point(9600, 64)}) {
        SCOPED_TRACE(at.x);
        uint64_t cost = 1;
        router->CalculatePath(WaypointAt(at), WaypointAt(at), false, &cost, nullptr);
        EXPECT_EQ(cost, 0u);
        Contour geometry;
        router->GetPathGeometry(geometry, nullptr);
        EXPECT_EQ(geometry.PointCount(), 0u);
        Route route;
        router->AppendPathToRoute(route);
        EXPECT_TRUE(route.Segments().empty());
    }
}
