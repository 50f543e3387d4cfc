// Route ends attached to the A* road graph built from in-memory roads near the equator
// (32 map units to the metre): the road matched, nodes taken or arcs split, access arcs and
// the 1 m stub behind a start with a heading, and the reset that restores the graph and
// its traffic entries. Access-arc lengths are checked against GeodSolve.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <numbers>

#include "base/Result.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/RoadGraph.h"
#include "ExternalTool.h"
#include "ResultCode.h"
#include "TestRouter.h"

using namespace OrvalisCore;
using AStar::CArc;
using AStar::CNode;
using AStar::CRoadGraph;
using OrvalisTest::RoadInfo;

namespace {

constexpr int32_t M = 32;  // map units per metre

uint64_t AddRoad(CMemoryMapDataBase& db, const std::vector<Point>& points, uint32_t info) {
    Outline outline;
    Contour& contour = outline.AppendContour();
    for (const Point& p : points) contour.AppendPoint(ToOutlinePoint(p));
    uint64_t id = 0;
    db.InsertMapObject(1, String("road"), outline, String(""), FeatureInfo::FromValue(info), id, false);
    return id;
}

TRouterWaypoint Waypoint(Point p, Point heading = {0, 0}) {
    TRouterWaypoint w;
    w.point = p;
    w.heading = heading;
    return w;
}

// A compass heading (degrees clockwise from map up) as a map vector.
Point Heading(double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return Point(int32_t(std::lround(1024 * std::sin(a))), int32_t(std::lround(1024 * std::cos(a))));
}

bool Linked(const CNode& node, const CArc* arc) {
    for (size_t i = 0; i < node.arcs.size(); ++i)
        if (node.arcs[i] == arc) return true;
    return false;
}

const CNode* Other(const CArc& arc, const CNode* node) { return arc.first == node ? arc.second : arc.first; }

// A graph over one database with a router giving it a compiled car profile.
struct Fixture {
    Fixture() {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        db = std::make_unique<CMemoryMapDataBase>(param);
    }
    void Build() {
        graph = std::make_unique<CRoadGraph>(nullptr, std::vector<CMapDataBase*>{db.get()}, false, true, nullptr,
                                             nullptr);
        router.types = graph->ExtendedRoadTypes();
        ASSERT_EQ(router.SetProfile(RouteProfile(), true), 0);
        profile = router.CompiledProfile();
    }
    const CArc* ArcOfRoad(uint64_t id) const {
        for (const CArc& arc : graph->Arcs())
            if (arc.roadId == id) return &arc;
        return nullptr;
    }

    std::unique_ptr<CMemoryMapDataBase> db;
    std::unique_ptr<CRoadGraph> graph;
    OrvalisTest::TTestRouter router;
    TCompiledRouteProfile profile;
};

// A main road of three points (two nodes), a side road from its east end, and a one-way road
// to the north.
struct RoadsFixture : Fixture {
    RoadsFixture() {
        main = AddRoad(*db, {{0, 0}, {100 * M, 0}, {300 * M, 0}}, RoadInfo(3));
        side = AddRoad(*db, {{300 * M, 0}, {300 * M, 200 * M}}, RoadInfo(3));
        oneWay = AddRoad(*db, {{0, 500 * M}, {300 * M, 500 * M}}, RoadInfo(3, FeatureInfo::OneWayBit));
        Build();
    }
    uint64_t main = 0, side = 0, oneWay = 0;
};

}  // namespace

// The match parameters default to 8 m, 22.5 degrees and 100 m: a road heading the waypoint's
// way wins over a nearer one only within 8 m and 22.5 degrees, and no road beyond 100 m is
// found.
TEST(EndAttachment, NearestArcUnderDefaultMatchParameters) {
    Fixture f;
    const uint64_t eastWest = AddRoad(*f.db, {{-500 * M, 0}, {500 * M, 0}}, RoadInfo(3));
    const uint64_t northSouth = AddRoad(*f.db, {{0, -500 * M}, {0, 500 * M}}, RoadInfo(3));
    const uint64_t far = AddRoad(*f.db, {{2000 * M, 0}, {3000 * M, 0}}, RoadInfo(3));
    f.Build();
    struct Case {
        const char* what;
        Point point;
        double heading;  // degrees from north; NaN none
        uint64_t road;
    } cases[] = {
        {"nearer road without a heading", {7 * M, 6 * M}, NAN, eastWest},
        {"heading along the farther road", {7 * M, 6 * M}, 0, northSouth},
        {"heading 20 degrees off it", {7 * M, 6 * M}, 20, northSouth},
        {"heading against it on a two-way road", {7 * M, 6 * M}, 180, northSouth},
        {"heading 25 degrees off it", {7 * M, 6 * M}, 25, eastWest},
        {"both beyond 8 m", {10 * M, 9 * M}, 0, eastWest},
        {"99 m from a road", {2500 * M, 99 * M}, NAN, far},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TRouterWaypoint w = Waypoint(c.point, std::isnan(c.heading) ? Point() : Heading(c.heading));
        const AStar::TNearestArc nearest = f.graph->FindNearestArc(w, f.profile, true, false);
        ASSERT_TRUE(nearest.arc);
        EXPECT_EQ(nearest.arc->roadId, c.road);
        EXPECT_GE(nearest.segment, 1u);
        EXPECT_LT(nearest.segment, nearest.contour.PointCount());
    }
    // 101 m from every road: nothing, by the end's code for an end.
    TRouterWaypoint off = Waypoint({2500 * M, 101 * M});
    EXPECT_EQ(OrvalisTest::CodeOf([&] { f.graph->FindNearestArc(off, f.profile, true, false); }), ErrorCode::NoRoadsNearStart);
    EXPECT_EQ(OrvalisTest::CodeOf([&] { f.graph->AttachEnd(off, f.profile, false, false); }), ErrorCode::NoRoadsNearEnd);
    off.roadMatchParams.maxRoadDistance = 150;
    EXPECT_EQ(f.graph->FindNearestArc(off, f.profile, true, false).arc->roadId, far);
    EXPECT_TRUE(f.graph->EndAttachments().empty());
}

// Nodes taken, arcs split, and no split where the road point is a node.
TEST(EndAttachment, NodeOrSplitPoint) {
    struct Case {
        const char* what;
        Point point;
        double heading;  // NaN none
        Point expected;  // position of the node returned
        bool split;
    } cases[] = {
        {"3 m from a node", {2 * M, 2 * M}, NAN, {0, 0}, false},
        {"3 m from a node with a heading", {2 * M, 2 * M}, 90, {2 * M, 0}, true},
        {"road point on a node", {-6 * M, -8 * M}, NAN, {0, 0}, false},
        {"road point on a node with a heading", {-2 * M, 2 * M}, 90, {0, 0}, false},
        {"road point on an inner point", {100 * M, 7 * M}, NAN, {100 * M, 0}, true},
        {"road point between two points", {151 * M, -4 * M}, NAN, {151 * M, 0}, true},
        {"nearer the far node", {299 * M, 3 * M}, NAN, {300 * M, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoadsFixture f;
        const CArc* main = f.ArcOfRoad(f.main);
        ASSERT_TRUE(main);
        const TRouterWaypoint w = Waypoint(c.point, std::isnan(c.heading) ? Point() : Heading(c.heading));
        // With nodes only, the nearer node of the arc and nothing made.
        EXPECT_EQ(f.graph->AttachEnd(w, f.profile, true, false)->position.x, c.expected.x < 150 * M ? 0 : 300 * M);
        EXPECT_TRUE(f.graph->EndAttachments().empty());
        bool behind = false;
        const CNode* node = f.graph->AttachEnd(w, f.profile, false, false, &behind);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->position, c.expected);
        EXPECT_FALSE(behind);
        ASSERT_EQ(f.graph->EndAttachments().size(), c.split ? 1u : 0u);
        EXPECT_EQ(Linked(*main->first, main), !c.split);
        if (!c.split) continue;
        const AStar::TEndAttachment& split = *f.graph->EndAttachments()[0];
        EXPECT_EQ(split.splitArc, main);
        EXPECT_EQ(split.node.get(), node);
        ASSERT_EQ(node->arcs.size(), 2u);
        EXPECT_EQ(Other(*node->arcs[0], node), main->first);
        EXPECT_EQ(Other(*node->arcs[1], node), main->second);
        EXPECT_NEAR(double(split.firstArc->length) + split.secondArc->length, main->length, 1);
        EXPECT_EQ(f.graph->SplitPoints().size(), 3u);
        EXPECT_EQ(f.graph->SplitPoints()[1].ToPoint(), c.expected);
        // The copy of the road holds the new point.
        ASSERT_TRUE(split.roadCopy);
        EXPECT_EQ(split.roadCopy->Id(), f.main);
        EXPECT_EQ(split.roadCopy->Contour(0).PointCount(), split.points.size());
    }
}

// 20 m off the road a start or an end gets an access arc from its own point; its length
// agrees with GeodSolve. The arc runs from a start and to an end.
TEST(EndAttachment, AccessArcBeyondTenMetres) {
    for (const bool isStart : {true, false}) {
        SCOPED_TRACE(isStart ? "start" : "end");
        RoadsFixture f;
        const Point point(150 * M, 20 * M);
        bool behind = false;
        const CNode* node = f.graph->AttachEnd(Waypoint(point), f.profile, false, isStart, &behind);
        EXPECT_FALSE(behind);
        ASSERT_EQ(f.graph->EndAttachments().size(), 2u);
        const AStar::TEndAttachment& access = *f.graph->EndAttachments()[1];
        EXPECT_EQ(access.node.get(), node);
        EXPECT_EQ(node->position, point);
        EXPECT_FALSE(access.splitArc);
        EXPECT_FALSE(access.secondArc);
        const CArc& arc = *access.firstArc;
        const CNode* road = f.graph->EndAttachments()[0]->node.get();
        EXPECT_EQ(road->position, Point(150 * M, 0));
        EXPECT_EQ(arc.first, isStart ? node : road);
        EXPECT_EQ(arc.second, isStart ? road : node);
        EXPECT_TRUE(Linked(*node, &arc));
        EXPECT_TRUE(Linked(*road, &arc));
        EXPECT_EQ(arc.roadId, 0u);
        EXPECT_EQ(arc.type, f.ArcOfRoad(f.main)->type);
        Contour contour;
        arc.GetContour(contour);
        ASSERT_EQ(contour.PointCount(), 2u);
        EXPECT_EQ(contour.Point(0).ToPoint(), arc.first->position);

        double lon1, lat1, lon2, lat2;
        f.db->MapUnitsToDegrees(PointFP(point.x, point.y), lon1, lat1);
        f.db->MapUnitsToDegrees(PointFP(150 * M, 0), lon2, lat2);
        const auto geod = OrvalisTest::ParseNumberLines(OrvalisTest::RunTool(
            {"GeodSolve", "-i", "-p", "9"}, fmt::format("{:.12f} {:.12f} {:.12f} {:.12f}\n", lat1, lon1, lat2, lon2)));
        ASSERT_EQ(geod.size(), 1u);
        EXPECT_EQ(arc.length, uint32_t(std::llround(geod[0][2])));
        // 20 projected metres on the sphere of Web Mercator are 19.87 m on the ellipsoid.
        EXPECT_NEAR(geod[0][2], 20 * 6335439.0 / 6378137.0, 0.01);
    }
}

// A start with a heading 5 m from a two-way road starts 1 m behind its road point: along the
// road against its heading, or against the heading itself when that crosses the road. On a
// one-way road, and for an end, it does not.
TEST(EndAttachment, StartWithAHeadingAttachedBehind) {
    struct Case {
        const char* what;
        Point point;
        double heading;
        bool isStart;
        Point access;  // (0, 0): no access arc
    } cases[] = {
        {"heading east", {150 * M, 5 * M}, 80, true, {150 * M - 32, 0}},
        {"heading west", {150 * M, 5 * M}, 260, true, {150 * M + 32, 0}},
        {"heading south across", {150 * M, 5 * M}, 180, true, {150 * M, 32}},
        {"end heading east", {150 * M, 5 * M}, 80, false, {0, 0}},
        {"one-way road", {150 * M, 505 * M}, 80, true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoadsFixture f;
        bool behind = false;
        const CNode* node = f.graph->AttachEnd(Waypoint(c.point, Heading(c.heading)), f.profile, false, c.isStart,
                                               &behind);
        const bool hasAccess = c.access != Point(0, 0);
        EXPECT_EQ(behind, hasAccess);
        ASSERT_EQ(f.graph->EndAttachments().size(), hasAccess ? 2u : 1u);
        const CNode* split = f.graph->EndAttachments()[0]->node.get();
        EXPECT_EQ(split->position, Point(150 * M, c.point.y - 5 * M));
        if (!hasAccess) {
            EXPECT_EQ(node, split);
            continue;
        }
        EXPECT_EQ(node->position, c.access);
        const CArc& stub = *f.graph->EndAttachments()[1]->firstArc;
        EXPECT_EQ(stub.first, node);
        EXPECT_EQ(stub.second, split);
        EXPECT_EQ(stub.length, 1u);
    }
}

// Start and end on one road: the end is matched on the start's copy of the road and splits
// the start's new arc; the reset restores both arcs, in reverse order, and drops the traffic
// entries the new arcs were given.
TEST(EndAttachment, TwoSplitsOnOneRoadAndReset) {
    RoadsFixture f;
    CArc* main = const_cast<CArc*>(f.ArcOfRoad(f.main));
    const CNode* west = main->first;
    const CNode* east = main->second;
    const size_t westArcs = west->arcs.size(), eastArcs = east->arcs.size();
    const uint64_t handle = uint64_t(reinterpret_cast<uintptr_t>(main));
    f.router.AddTrafficInfoForRoads(7, {TArcRef{handle, 1}, TArcRef{handle, 0}}, 20, TVehicle::MotorVehicle);
    f.profile = f.router.CompiledProfile();
    ASSERT_TRUE(f.profile.dynamicRoutingInfo);
    const auto& entries = f.router.DynamicRoutingInfo()->RoadEntries();
    ASSERT_EQ(entries.size(), 2u);

    const CNode* start = f.graph->AttachEnd(Waypoint({150 * M, 2 * M}), f.profile, false, true);
    const CNode* end = f.graph->AttachEnd(Waypoint({200 * M, -2 * M}), f.profile, false, false);
    ASSERT_EQ(f.graph->EndAttachments().size(), 2u);
    const AStar::TEndAttachment& first = *f.graph->EndAttachments()[0];
    const AStar::TEndAttachment& second = *f.graph->EndAttachments()[1];
    EXPECT_EQ(start->position, Point(150 * M, 0));
    EXPECT_EQ(end->position, Point(200 * M, 0));
    EXPECT_EQ(first.splitArc, main);
    EXPECT_EQ(second.splitArc, first.secondArc.get());
    // west - start - end - east
    EXPECT_FALSE(Linked(*start, first.secondArc.get()));
    ASSERT_EQ(end->arcs.size(), 2u);
    EXPECT_EQ(Other(*end->arcs[0], end), start);
    EXPECT_EQ(Other(*end->arcs[1], end), east);
    EXPECT_EQ(f.graph->SplitPoints().size(), 6u);
    // Each new arc carries the entries of the arc it was split from, both ways.
    EXPECT_EQ(entries.size(), 2u + 4 + 4);
    // A third waypoint on the stretch both splits cover is matched on the newest copy.
    const AStar::TNearestArc third = f.graph->FindNearestArc(Waypoint({250 * M, 3 * M}), f.profile, false, false);
    EXPECT_EQ(third.arc, second.secondArc.get());

    f.graph->RemoveEndAttachments(f.profile);
    EXPECT_TRUE(f.graph->EndAttachments().empty());
    EXPECT_TRUE(f.graph->SplitPoints().empty());
    EXPECT_TRUE(Linked(*west, main));
    EXPECT_TRUE(Linked(*east, main));
    EXPECT_EQ(west->arcs.size(), westArcs);
    EXPECT_EQ(east->arcs.size(), eastArcs);
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& [key, entry] : entries) EXPECT_EQ(key.arc, handle);
    // The restored graph attaches as before.
    EXPECT_EQ(f.graph->AttachEnd(Waypoint({200 * M, -2 * M}), f.profile, false, false)->position, Point(200 * M, 0));
    EXPECT_EQ(f.graph->EndAttachments()[0]->splitArc, main);
}

TEST(EndAttachment, ArcOfFewerThanTwoPointsIsNotSplit) {
    RoadsFixture f;
    CArc arc = *f.ArcOfRoad(f.side);
    arc.pointCount = 1;
    EXPECT_EQ(OrvalisTest::CodeOf([&] { f.graph->SplitArc(arc, Point(300 * M, 100 * M), f.profile); }), ErrorCode::InvalidArgument);
    EXPECT_TRUE(f.graph->EndAttachments().empty());
}

// Beyond 8 m a road named like the street of the waypoint's address is preferred: half its
// distance against one and a half times for another name. Without a map the nearer road wins.
TEST(EndAttachment, StreetOfTheAddressPreferred) {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    auto owned = std::make_unique<CMemoryMapDataBase>(param);
    CMemoryMapDataBase& db = *owned;
    auto addRoad = [&](int32_t y, const char* name) {
        Outline outline;
        Contour& contour = outline.AppendContour();
        contour.AppendPoint(OutlinePoint(-500 * M, y));
        contour.AppendPoint(OutlinePoint(500 * M, y));
        uint64_t id = 0;
        db.InsertMapObject(1, String("road"), outline, String(name), FeatureInfo::FromValue(RoadInfo(8)), id, true);
        return id;
    };
    const uint64_t high = addRoad(-10 * M, "High Street");
    const uint64_t elm = addRoad(12 * M, "Elm Road");
    Outline at;
    at.AppendContour().AppendPoint(OutlinePoint(0, 0));
    String attributes("");
    for (const char* item : {"addr:housenumber=12", "addr:street=Elm Road"}) {
        attributes.Append(uint16_t(0));
        attributes.Append(std::string_view(item));
    }
    uint64_t id = 0;
    db.InsertMapObject(0, String("address"), at, attributes, FeatureInfo(), id, true);
    auto dataSet = std::make_shared<CMapDataBaseArray>();
    dataSet->Add(std::move(owned));
    CMap map(std::make_shared<CEngine>(), dataSet, 400, 300);

    for (CMap* withMap : {static_cast<CMap*>(nullptr), &map}) {
        SCOPED_TRACE(withMap ? "with the map" : "without a map");
        CRoadGraph graph(withMap, {&db}, false, true, nullptr, nullptr);
        OrvalisTest::TTestRouter router;
        router.types = graph.ExtendedRoadTypes();
        ASSERT_EQ(router.SetProfile(RouteProfile(), true), 0);
        const TCompiledRouteProfile profile = router.CompiledProfile();
        const TRouterWaypoint w = Waypoint({0, 0});
        EXPECT_EQ(graph.FindNearestArc(w, profile, true, true).arc->roadId, withMap ? elm : high);
        EXPECT_EQ(graph.FindNearestArc(w, profile, true, false).arc->roadId, high);
    }
}
