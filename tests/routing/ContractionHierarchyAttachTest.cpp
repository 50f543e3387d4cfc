// Waypoints attached to contraction-hierarchy networks of written maps: starts at nearby
// nodes, split roads with connectors on and off the ground, headings that make one
// direction pay a U-turn, start and end on one road, ties, reversed geometry and the
// failures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "OpenedMap.h"
#include "Ovm1ContractionHierarchyMap.h"
#include "ResultCode.h"
#include "RouteProfileTestSupport.h"
#include "routing/route/Route.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContractionHierarchyRouter.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using Router::CContractionHierarchyRouter;

namespace {

using TOpened = RoutingTest::TOpenedMap;

constexpr int32_t kX = 100000, kY = 100000;  // node 0; 32 map units are about a metre here
constexpr int32_t kM = 32;
const uint32_t kRoad = FeatureInfo(FeatureType(3)).Value();

// A road of 200 m eastwards from node 0 to node 1, stored as arc 0 (from node 1 to node 0
// when reversed), and further roads (the same line for ties) with arcs of their own.
struct TNetwork {
    uint16_t table = 14;
    bool reversed = false;
    size_t copies = 1;  // roads along the same line, each with its arc
    std::vector<Ovm1Object> extraRoads{};  // without arcs
};

ChTestMap Map(const TNetwork& t) {
    return MakeChMap(Ovm1TestMap(), {}, [&](const std::vector<uint64_t>&) {
        ChNetwork n;
        n.table = t.table;
        n.tile = 1;
        ChProfileRecord r;
        r.profile = RoutingTest::ProfileXml(RouteProfile(RouteProfileType::Car));
        r.nodes = {{kX, kY, {}}, {kX + 200 * kM, kY, {}}};
        for (size_t i = 0; i < t.copies; ++i) {
            r.nodes[0].arcs.push_back(ChRef::Arc(i));
            r.nodes[1].arcs.push_back(ChRef::Arc(i));
            r.arcs.push_back({.start = ChRef::Node(t.reversed ? 1 : 0), .end = ChRef::Node(t.reversed ? 0 : 1),
                              .length = 200, .type = kRoad, .road = 1, .roadObject = i, .pointCount = 2});
            r.roads.push_back(Ovm1Object::Line({{kX, kY}, {kX + 200 * kM, kY}}));
            r.roadArcs.push_back(i);
        }
        for (const Ovm1Object& o : t.extraRoads) r.roads.push_back(o);
        n.records = {r};
        return n;
    });
}

struct TAttached {
    explicit TAttached(const TNetwork& t) : map(Map(t)), opened(map.bytes) {
        router = std::make_unique<CContractionHierarchyRouter>(nullptr, std::vector<CMapDataBase*>{&opened.db},
                                                               t.table);
    }
    Router::CContractionHierarchyRouterForProfile& Data() { return router->ForProfile(); }
    int64_t Arc(size_t i) const { return int64_t(map.layout.arcs[0][i]); }
    int64_t Node(size_t i) const { return int64_t(map.layout.nodes[0][i]); }

    ChTestMap map;
    TOpened opened;
    std::unique_ptr<CContractionHierarchyRouter> router;
};

TRouterWaypoint Waypoint(int32_t metresAlong, int32_t metresOff, Point heading = {}) {
    TRouterWaypoint w;
    w.point = {kX + metresAlong * kM, kY + metresOff * kM};
    w.heading = heading;
    return w;
}

}  // namespace

TEST(ContractionHierarchyAttach, NearANodeWithoutHeadingStartsThere) {
    TAttached a({});
    auto& data = a.Data();
    EXPECT_EQ(data.AttachWaypoint(Waypoint(3, 2), true), a.Node(0));
    EXPECT_EQ(data.AttachWaypoint(Waypoint(197, -3), false), a.Node(1));
    for (int64_t ref = 0; ref < 9; ++ref) EXPECT_EQ(data.GetArc(ref, true), nullptr);
    EXPECT_EQ(data.ReplacedArc(true), -1);
    // With a heading the waypoint always gets temporary nodes.
    EXPECT_EQ(data.AttachWaypoint(Waypoint(3, 2, {1, 0}), true), 4);
    EXPECT_TRUE(data.GetArc(5, true));
}

TEST(ContractionHierarchyAttach, SplitRoadsAndConnectors) {
    struct Case {
        uint16_t table;
        int32_t off;  // metres from the road
        bool isStart;
    } cases[] = {{14, 20, true}, {14, 5, true}, {16, -20, false}, {16, 8, false}, {11, 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << " " << c.off << " " << c.isStart);
        TAttached a({.table = c.table});
        auto& data = a.Data();
        const TRouterWaypoint w = Waypoint(50, c.off);
        const int64_t k = c.isStart ? 4 : 0;
        const int64_t wRef = c.isStart ? 4 : 1, p = c.isStart ? 5 : 2, q = c.isStart ? 6 : 3;
        ASSERT_EQ(data.AttachWaypoint(w, c.isStart), wRef);
        EXPECT_EQ(data.ReplacedArc(c.isStart), a.Arc(0));
        const Point s(kX + 50 * kM, kY);
        EXPECT_EQ(data.SplitPoints(), (std::vector<Point>{{kX, kY}, s, {kX + 200 * kM, kY}}));

        const auto stored = data.GetArc(a.Arc(0), false);
        const auto first = data.GetArc(k + 1, false), second = data.GetArc(k + 2, false);
        EXPECT_EQ(first->start, a.Node(0));
        EXPECT_EQ(first->end, p);
        EXPECT_EQ(second->start, q);
        EXPECT_EQ(second->end, a.Node(1));
        EXPECT_NEAR(first->length, 50, 1);
        EXPECT_NEAR(second->length, 150, 1);
        EXPECT_EQ(first->cost, stored->cost);  // each piece costs the whole arc
        EXPECT_EQ(second->cost, stored->cost);
        EXPECT_EQ(data.GetNode(p, false)->arcs, std::vector<int64_t>{k + 1});
        EXPECT_EQ(data.GetNode(q, false)->arcs, std::vector<int64_t>{k + 2});

        const auto node = data.GetNode(wRef, false);
        EXPECT_EQ(node->arcs, (std::vector<int64_t>{k + 3, k + 4}));
        const bool far = std::abs(c.off) > 10;
        EXPECT_EQ(Point(node->x, node->y), far ? w.point : s);
        for (int64_t i : {k + 3, k + 4}) {
            const auto connector = data.GetArc(i, false);
            EXPECT_EQ(connector->start, wRef);
            EXPECT_EQ(connector->cost, 0u);
            EXPECT_EQ(connector->road, 0);
            EXPECT_EQ(connector->restrictions, nullptr);
            if (far) {
                EXPECT_NEAR(connector->length, std::abs(c.off), 1);
            } else {
                EXPECT_EQ(connector->length, 0);
            }
        }
        // Resetting the search forgets it all.
        data.ResetSearch();
        EXPECT_EQ(data.GetArc(k + 1, true), nullptr);
        EXPECT_EQ(data.ReplacedArc(c.isStart), -1);
    }
}

TEST(ContractionHierarchyAttach, HeadingsNearTheRoadPayAUTurnTheOtherWay) {
    struct Case {
        Point heading;
        bool isStart;
        int32_t wOffset;        // of W from S along x, map units
        uint32_t towardsFirst;  // connector to P (the side of the road's first point) pays?
    } cases[] = {
        {{1, 0}, true, -32, 1},   // along the stored direction: free forwards
        {{-1, 0}, true, 32, 0},   // against it
        {{5, 1}, true, -32, 1},   // within 45 degrees of the road
        {{1, 0}, false, 32, 0},   // an end arriving along the road stands beyond S
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heading.x << "," << c.heading.y << " " << c.isStart);
        TAttached a({});
        auto& data = a.Data();
        const int64_t k = c.isStart ? 4 : 0;
        const int64_t wRef = data.AttachWaypoint(Waypoint(50, 3, c.heading), c.isStart);
        const auto node = data.GetNode(wRef, false);
        EXPECT_EQ(Point(node->x, node->y), Point(kX + 50 * kM + c.wOffset, kY));
        const uint32_t uTurn = uint32_t(a.router->CompiledProfile().uTurnCost);
        ASSERT_GT(uTurn, 0u);
        EXPECT_EQ(data.GetArc(k + 3, false)->cost, c.towardsFirst ? uTurn : 0u);
        EXPECT_EQ(data.GetArc(k + 4, false)->cost, c.towardsFirst ? 0u : uTurn);
        EXPECT_EQ(data.GetArc(k + 3, false)->length, 0);  // within 10 m: no length on the ground
    }
}

// Ends with a heading, as the navigator gives via points it goes straight through: on the
// road or below 10 m from it the route runs from and to their road points, from 10 m on
// from and to the waypoints themselves; never over a 1 m stub behind or beyond the road
// point, so the route is as long as the road and the connectors.
TEST(ContractionHierarchyAttach, RoutesBetweenEndsWithHeadingsCarryNoStub) {
    struct Case {
        int32_t off;  // metres north of the road, both ends
        bool joined;  // the route starts and ends at the waypoints, over connectors
    } cases[] = {{0, false}, {5, false}, {-9, false}, {10, true}, {-10, true}, {12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        TAttached a({});
        const TRouterWaypoint start = Waypoint(50, c.off, {1, 0}), end = Waypoint(150, c.off, {1, 0});
        uint64_t cost = 0;
        a.router->CalculatePath(start, end, false, &cost, nullptr);
        Route route;
        a.router->AppendPathToRoute(route);
        const std::vector<Point>& points = route.Points().Points();
        ASSERT_GE(points.size(), 2u);
        EXPECT_EQ(points.front(), c.joined ? start.point : Point(kX + 50 * kM, kY));
        EXPECT_EQ(points.back(), c.joined ? end.point : Point(kX + 150 * kM, kY));
        EXPECT_NEAR(route.Distance(), 100 + (c.joined ? 2 * std::abs(c.off) : 0), 0.5);
        for (const auto& segment : route.Segments()) EXPECT_GT(segment->distance, 1.5);
    }
}

TEST(ContractionHierarchyAttach, StartAndEndOnOneRoad) {
    TAttached a({});
    auto& data = a.Data();
    ASSERT_EQ(data.AttachWaypoint(Waypoint(50, 2), true), 4);
    ASSERT_EQ(data.AttachWaypoint(Waypoint(150, -2), false), 1);
    // The stored arc is replaced, so the end matches the start's piece beyond its split.
    EXPECT_EQ(data.ReplacedArc(false), 6);
    EXPECT_EQ(data.GetArc(1, false)->start, 6);  // from the start's Q to the end's P
    EXPECT_EQ(data.GetArc(1, false)->end, 2);
    EXPECT_NEAR(data.GetArc(1, false)->length, 100, 1);
    EXPECT_EQ(data.GetArc(2, false)->start, 3);
    EXPECT_EQ(data.GetArc(2, false)->end, a.Node(1));
    EXPECT_EQ(data.SplitPoints().size(), 6u);
}

TEST(ContractionHierarchyAttach, TiesGoToTheLaterRoadAndToStoredArcs) {
    TAttached a({.copies = 2});
    auto& data = a.Data();
    Contour geometry;
    EXPECT_EQ(data.FindNearestArc(Waypoint(50, 2), geometry, true)->reference, a.Arc(1));
    ASSERT_EQ(data.AttachWaypoint(Waypoint(50, 2), true), 4);
    EXPECT_EQ(data.ReplacedArc(true), a.Arc(1));
    // The start's pieces match the end exactly as well as the stored arc 0: it wins.
    EXPECT_EQ(data.FindNearestArc(Waypoint(150, 2), geometry, false)->reference, a.Arc(0));

    TAttached single({});
    single.Data().AttachWaypoint(Waypoint(50, 2), true);
    EXPECT_EQ(single.Data().FindNearestArc(Waypoint(150, 2), geometry, false)->reference, 6);
    EXPECT_EQ(geometry.PointCount(), 2u);
}

TEST(ContractionHierarchyAttach, ReversedGeometryJoinsTheMatchingNodes) {
    TAttached a({.reversed = true});
    auto& data = a.Data();
    ASSERT_EQ(data.AttachWaypoint(Waypoint(50, 20), true), 4);
    // The road runs from node 0 (the arc's end) to node 1 (its start).
    EXPECT_EQ(data.GetArc(5, false)->start, a.Node(0));
    EXPECT_NEAR(data.GetArc(5, false)->length, 50, 1);
    EXPECT_EQ(data.GetArc(6, false)->end, a.Node(1));
}

TEST(ContractionHierarchyAttach, Failures) {
    TAttached a({});
    Contour geometry;
    EXPECT_EQ(CodeOf([&] { a.Data().AttachWaypoint(Waypoint(50, 500), true); }), 59u);
    EXPECT_EQ(CodeOf([&] { a.Data().AttachWaypoint(Waypoint(50, 500), false); }), 60u);

    // Roads without a feature word name their arc in "_p".
    struct Case {
        std::u16string p;
        uint32_t code;
    } cases[] = {{u"abc", 10}, {u"", 10}, {u"99999999999999999999", 10}, {u"3", 61}, {u"+5", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.p.begin(), c.p.end()));
        Ovm1Object road = Ovm1Object::Line({{kX, kY + 10 * kM}, {kX + 200 * kM, kY + 10 * kM}});
        road.WithFeature(0).WithAttributes(std::u16string(u"\0_p=", 4) + c.p);
        TAttached b({.extraRoads = {road}});
        EXPECT_EQ(CodeOf([&] { b.Data().FindNearestArc(Waypoint(50, 9), geometry, true); }), c.code);
    }
    // A "_p" naming a stored arc.
    const std::string reference = std::to_string(a.Arc(0));
    Ovm1Object road = Ovm1Object::Line({{kX, kY + 10 * kM}, {kX + 200 * kM, kY + 10 * kM}});
    road.WithFeature(0).WithAttributes(std::u16string(u"\0_p=", 4) + std::u16string(reference.begin(), reference.end()));
    TAttached b({.extraRoads = {road}});
    EXPECT_EQ(b.Data().FindNearestArc(Waypoint(50, 9), geometry, true)->reference, a.Arc(0));
    EXPECT_EQ(geometry.Point(0).y, kY + 10 * kM);
}
