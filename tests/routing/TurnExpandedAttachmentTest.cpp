// Waypoints joined to the turn-expanded network: where the waypoint's node stands (on the
// road, behind it on a heading stub, at its own place, at the nearer end of the road), its
// length and arcs, the road nodes split at the attach point, a second waypoint on the same
// piece, no road nearby, and a reset that restores the network exactly.

#include <gtest/gtest.h>

#include <queue>

#include "TestRouter.h"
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

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

struct Network {
    std::unique_ptr<CMemoryMapDataBase> db;
    std::unique_ptr<CTurnExpandedRouter> router;
};

// One straight two-way road of one piece, 6400 map units (200 m) along the x axis, near
// the equator of a 32-units-to-the-metre Mercator map.
Network StraightRoad(uint32_t info = RoadInfo(3)) {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    Network n;
    n.db = std::make_unique<CMemoryMapDataBase>(param);
    InsertRoad(*n.db, {{0, 0}, {3200, 0}, {6400, 0}}, info);
    n.router = std::make_unique<CTurnExpandedRouter>(nullptr, std::vector<CMapDataBase*>{n.db.get()}, nullptr, false,
                                                     TRouterMessageCallback{});
    return n;
}

TRouterWaypoint Waypoint(Point p, Point heading = {0, 0}) {
    TRouterWaypoint w;
    w.point = p;
    w.heading = heading;
    return w;
}

// The out-arcs of a node as (target, turn flags) pairs, in order.
std::vector<std::pair<uint32_t, uint32_t>> OutArcs(const CTurnExpandedRouter& router, uint32_t node) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const CRoadNode& n = router.Nodes()[node];
    for (size_t i = 0; i < n.arcs.size(); ++i) {
        const CRoadNodeArc& arc = router.Arcs()[n.arcs[i]];
        EXPECT_EQ(arc.from, node);
        out.emplace_back(arc.to, arc.turnFlags);
    }
    return out;
}

// Everything a reset must bring back, arcs included.
std::string Describe(const CTurnExpandedRouter& router) {
    std::string s;
    for (const CRoadNode& n : router.Nodes()) {
        s += std::to_string(n.id) + " " + std::to_string(n.start.x) + "," + std::to_string(n.start.y) + " " +
             std::to_string(n.length) + " " + std::to_string(n.type) + " " + std::to_string(n.objectId) + " " +
             std::to_string(n.firstPosition) + "-" + std::to_string(n.lastPosition) + " " +
             std::to_string(n.costSerial) + " " + std::to_string(n.cost) + " [";
        for (size_t i = 0; i < n.arcs.size(); ++i) s += std::to_string(n.arcs[i]) + " ";
        s += "]\n";
    }
    for (const CRoadNodeArc& a : router.Arcs())
        s += std::to_string(a.from) + ">" + std::to_string(a.to) + " " + std::to_string(a.flags) + " " +
             std::to_string(a.turnFlags) + "\n";
    return s + std::to_string(router.Labels().size());
}

}  // namespace

TEST(TurnExpandedAttachment, WaypointNodePositionLengthAndStub) {
    struct Case {
        const char* what;
        Point point, heading;
        bool nearestNodeOnly, isStart;
        Point expected;
        int32_t length;
        bool startStub, endStub;
    };
    const Case cases[] = {
        {"on the road, no heading", {1600, 64}, {0, 0}, false, true, {1600, 0}, 2, false, false},
        {"heading along the road", {1600, 64}, {10, 1}, false, true, {1440, 0}, 5, true, false},
        {"heading against the road", {1600, 64}, {-10, 1}, false, false, {1760, 0}, 5, false, true},
        {"heading across the road", {1600, 64}, {0, 3}, false, true, {1600, -160}, 5, true, false},
        {"10 m away stays put", {1600, 320}, {1, 0}, false, true, {1600, 320}, 10, false, false},
        {"far, at least 1 m", {1600, 8}, {0, 0}, false, true, {1600, 0}, 1, false, false},
        {"nearest node only", {1000, 64}, {1, 0}, true, true, {0, 0}, 2, false, false},
        {"nearest node only, far end", {5000, -640}, {0, 0}, true, false, {6400, 0}, 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Network n = StraightRoad();
        CTurnExpandedRouter& router = *n.router;
        const size_t stored = router.Nodes().size();
        const uint32_t w = router.AttachWaypoint(Waypoint(c.point, c.heading), c.nearestNodeOnly, c.isStart, true);
        ASSERT_EQ(w, stored + 2);  // after the two nodes continuing the split road
        const CRoadNode& node = router.Nodes()[w];
        EXPECT_EQ(node.start, c.expected);
        EXPECT_EQ(node.length, c.length);
        EXPECT_EQ(node.id, 0u);
        EXPECT_EQ(node.database, nullptr);
        EXPECT_TRUE(node.restrictedAccess);
        EXPECT_EQ(router.StartStub(), c.startStub);
        EXPECT_EQ(router.EndStub(), c.endStub);
        EXPECT_EQ(router.TemporaryNodeCount(), 3u);
        // Two arcs continuing the split nodes, four joining the waypoint.
        EXPECT_EQ(router.TemporaryArcCount(), 6u);
        EXPECT_EQ(router.SavedNodes().size(), 2u);
        EXPECT_EQ(router.SplitPoints().size(), 2u);
        const uint32_t s0 = uint32_t(stored), s1 = uint32_t(stored + 1);
        EXPECT_EQ(OutArcs(router, w).size(), 2u);
        EXPECT_EQ(OutArcs(router, w)[0].first, s0);
        EXPECT_EQ(OutArcs(router, w)[1].first, s1);
        // The stored nodes now end at the attach point: on to their continuation, and to w.
        for (uint32_t k = 0; k < 2; ++k) {
            const auto arcs = OutArcs(router, k);
            ASSERT_EQ(arcs.size(), 2u);
            EXPECT_EQ(arcs[1].first, w);
            EXPECT_EQ(router.Nodes()[arcs[0].first].start, router.Nodes()[s0].start);
        }
    }
}

TEST(TurnExpandedAttachment, TurnFlagsFollowTheHeadings) {
    // A start 5 m behind the attach point, heading east: on eastwards is straight on (1),
    // westwards a U-turn (2); arriving from the west is straight on, from the east a U-turn.
    Network n = StraightRoad();
    CTurnExpandedRouter& router = *n.router;
    const uint32_t w = router.AttachWaypoint(Waypoint({1600, 64}, {1, 0}), false, true, false);
    const CRoadNode& east = router.Nodes()[0];
    ASSERT_EQ(east.start, Point(0, 0));
    const auto out = OutArcs(router, w);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(router.Nodes()[out[0].first].start, Point(1600, 0));
    // Node 2 continues node 0 (east), node 3 node 1 (west).
    EXPECT_EQ(out, (std::vector<std::pair<uint32_t, uint32_t>>{{2, TurnFlag::NearlyStraight}, {3, TurnFlag::UTurn}}));
    EXPECT_EQ(OutArcs(router, 0)[1], std::make_pair(w, TurnFlag::NearlyStraight));
    EXPECT_EQ(OutArcs(router, 1)[1], std::make_pair(w, TurnFlag::UTurn));
    // The road continues with turn flags 0; a one-way road's wrong direction flags it.
    EXPECT_EQ(OutArcs(router, 0)[0], std::make_pair(2u, 0u));
    for (uint32_t k = 0; k < 2; ++k) EXPECT_EQ(router.Arcs()[router.Nodes()[k].arcs[0]].flags, 0u);

    Network oneWay = StraightRoad(RoadInfo(3, FeatureInfo::OneWayBit));
    oneWay.router->AttachWaypoint(Waypoint({1600, 64}), false, false, false);
    const auto& arcs = oneWay.router->Arcs();
    const auto& nodes = oneWay.router->Nodes();
    EXPECT_EQ(arcs[nodes[0].arcs[0]].flags, 0u);
    EXPECT_EQ(arcs[nodes[1].arcs[0]].flags, RoadNodeArcFlag::WrongWay);
}

TEST(TurnExpandedAttachment, SecondWaypointOnThePieceSplitsAgainAndResetRestores) {
    Network n = StraightRoad();
    CTurnExpandedRouter& router = *n.router;
    const std::string before = Describe(router);
    const int32_t length = router.Nodes()[0].length;
    ASSERT_GT(length, 150);

    const uint32_t start = router.AttachWaypoint(Waypoint({1600, 32}), false, true, true);
    const uint32_t end = router.AttachWaypoint(Waypoint({4800, -32}), false, false, true);
    EXPECT_EQ(router.SavedNodes().size(), 4u);
    EXPECT_EQ(router.SplitPoints().size(), 4u);
    EXPECT_EQ(router.TemporaryNodeCount(), 6u);
    // The split points lie on the road between its points, at the attach points.
    EXPECT_EQ(router.SplitPoints()[0].at, OutlinePoint(1600, 0));
    EXPECT_EQ(router.SplitPoints()[0].before, OutlinePoint(0, 0));
    EXPECT_EQ(router.SplitPoints()[0].after, OutlinePoint(3200, 0));
    EXPECT_EQ(router.SplitPoints()[2].at, OutlinePoint(4800, 0));

    // The eastward pieces: [0, 1600], [1600, 4800], [4800, 6400], their lengths summing to
    // the road's; the route runs start -> middle piece -> end.
    const auto& nodes = router.Nodes();
    std::vector<uint32_t> east;
    for (uint32_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].database && nodes[i].id == 1) east.push_back(i);
    ASSERT_EQ(east.size(), 3u);
    int32_t sum = 0;
    for (uint32_t i : east) sum += nodes[i].length;
    EXPECT_EQ(sum, length);
    uint32_t middle = kNone;
    for (uint32_t i : east)
        if (nodes[i].start == Point(1600, 0)) middle = i;
    ASSERT_NE(middle, kNone);
    EXPECT_NEAR(nodes[middle].length, 100, 1);
    const auto fromStart = OutArcs(router, start);
    EXPECT_TRUE(
        std::count(fromStart.begin(), fromStart.end(), std::make_pair(middle, uint32_t(TurnFlag::NearlyStraight))));
    bool reachesEnd = false;
    for (const auto& [to, flags] : OutArcs(router, middle)) reachesEnd |= to == end;
    EXPECT_TRUE(reachesEnd);
    // The only way from the start to the end without a U-turn is along the middle piece.
    std::vector<bool> seen(nodes.size());
    std::queue<uint32_t> open;
    open.push(start);
    seen[start] = true;
    size_t steps = 0;
    while (!open.empty() && steps++ < 100) {
        const uint32_t i = open.front();
        open.pop();
        for (const auto& [to, flags] : OutArcs(router, i))
            if (!seen[to] && flags != TurnFlag::UTurn) seen[to] = true, open.push(to);
    }
    EXPECT_TRUE(seen[end]);

    router.ResetSearch();
    EXPECT_EQ(Describe(router), before);
    EXPECT_TRUE(router.SavedNodes().empty());
    EXPECT_TRUE(router.SplitPoints().empty());
    EXPECT_EQ(router.TemporaryNodeCount(), 0u);
    EXPECT_EQ(router.TemporaryArcCount(), 0u);
    // And attaching again works on the restored network.
    EXPECT_EQ(router.AttachWaypoint(Waypoint({1600, 32}), false, true, true), start);
}

TEST(TurnExpandedAttachment, NoRoadNearby) {
    Network n = StraightRoad();
    TRouterWaypoint far = Waypoint({1600, 32 * 150});  // beyond the default 100 m
    for (const bool isStart : {true, false}) {
        try {
            n.router->AttachWaypoint(far, false, isStart, true);
            ADD_FAILURE() << "no Result";
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), isStart ? 59u : 60u);
        }
    }
    EXPECT_EQ(n.router->TemporaryNodeCount(), 0u);
    // A larger maximum road distance finds the road.
    far.roadMatchParams.maxRoadDistance = 200;
    const uint32_t w = n.router->AttachWaypoint(far, false, true, true);
    EXPECT_EQ(n.router->Nodes()[w].length, 150);
}
