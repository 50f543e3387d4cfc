// Roads without a line (a line object with no contour, or with a contour of no points or
// of one point) where the routers and route building meet them, on maps made by the test
// writer: a route across such a road of a network is corrupt in every router family, and
// the searches for the roads near a route end (every router's and the nearest road's) pass
// over such objects. A TECH route end split on a node whose road has no contour was found
// by the TECH table fuzz target.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CompactTurnExpandedNetwork.h"
#include "ContractedGrid.h"
#include "MapOverDataBases.h"
#include "OpenedMap.h"
#include "Ovm1AStarTables.h"
#include "Ovm1ContractionHierarchyMap.h"
#include "Ovm1TechGraphs.h"
#include "Ovm1TestMap.h"
#include "Ovm1TurnExpandedTable.h"
#include "ResultCode.h"
#include "RouteProfileTestSupport.h"
#include "TECHTestMap.h"
#include "TestRouter.h"
#include "formats/ovm1/Layer.h"
#include "routing/route/NearestRoad.h"
#include "routing/route/Route.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/AStarRouter.h"
#include "routing/routers/ContractionHierarchyRouter.h"
#include "routing/routers/TurnExpandedRouter.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

constexpr int32_t kRowX = 100000, kRowY = 100000;  // 32 map units are about a metre here
constexpr int32_t kRowM = 32;

// Three roads of 200 m in a row eastwards: road k from RowPoint(k) to RowPoint(k + 1)
// through a middle point, the middle road (1) standing for the one under test.
Ovm1Point RowPoint(int k) { return {kRowX + k * 200 * kRowM, kRowY}; }
std::vector<Ovm1Point> RowRoadPoints(int k) {
    return {RowPoint(k), {kRowX + (2 * k + 1) * 100 * kRowM, kRowY}, RowPoint(k + 1)};
}
Ovm1Object RowRoad(int k, const char16_t* name) {
    return Ovm1Object::Line(RowRoadPoints(k)).WithFeature(RoadInfo(3)).WithLabel(name);
}

// The middle road: a line, or an object a hostile map can hold in its place, with the line's
// box, feature word and name but without a line.
struct TRowMiddle {
    const char* what;
    Ovm1Object object;
    bool hasLine;
};
std::vector<TRowMiddle> RowMiddles() {
    const Ovm1Object line = RowRoad(1, u"Middle");
    std::vector<TRowMiddle> middles{{"a line", line, true},
                                    {"no contour", Ovm1Object::Multi(1, {}), false},
                                    {"a contour of no points", Ovm1Object::Line({}), false},
                                    {"a contour of one point", Ovm1Object::Line({RowPoint(1)}), false}};
    for (TRowMiddle& m : middles) {
        m.object.featureWord = line.featureWord;
        m.object.attributes = line.attributes;
        m.object.box = Ovm1Box{RowPoint(1).x, kRowY, RowPoint(2).x, kRowY};
    }
    return middles;
}

// The three roads as the road layer "roads" of a map, with the routing table that `table`
// adds for their identifiers. Tables come after the layers, so a first build finds them.
Bytes RowMap(const Ovm1Object& middle, const std::function<void(Ovm1Builder&, const std::vector<uint64_t>&)>& table) {
    Ovm1TestMap map;
    map.layers = {{"roads", {RowRoad(0, u"West"), middle, RowRoad(2, u"East")}}};
    const auto extra = [&table](std::vector<uint64_t> ids) {
        return [&table, ids](Ovm1Builder& b) {
            Ovm1LowResolutionTable low;
            low.fullResolution = {{0, CType1Layer::kRoadFlag}};
            b.AddLowResolutionTable(low);
            table(b, ids);
        };
    };
    map.extra = extra(std::vector<uint64_t>(3, 0));
    map.Build();
    map.extra = extra({map.Position(0, 0), map.Position(0, 1), map.Position(0, 2)});
    return map.Build();
}

// A router that keeps what it reads alive.
using TRowRouter = std::shared_ptr<Router::CRouter>;
template <class TOwner>
TRowRouter RowRouterOf(std::shared_ptr<TOwner> owner, Router::CRouter* router) {
    return TRowRouter(std::move(owner), router);
}

// A map file opened with a router over it.
template <class TRouter>
struct TRowOpened {
    explicit TRowOpened(Bytes bytes) : opened(std::move(bytes)) {}
    RoutingTest::TOpenedMap opened;
    std::unique_ptr<TRouter> router;
};

// A*: table 10 with an arc per road, each over its road's three points.
TRowRouter RowAStar(const Ovm1Object& middle) {
    const auto table = [](Ovm1Builder& b, const std::vector<uint64_t>& ids) {
        AStarNetwork network;
        for (int k = 0; k < 4; ++k) network.nodes.push_back({RowPoint(k).x, RowPoint(k).y, {}});
        for (uint32_t k = 0; k < 3; ++k)
            AddArc(network, {.first = k, .second = k + 1, .length = 200, .forwardType = RoadInfo(3),
                             .backwardType = RoadInfo(3), .roadId = ids[k], .pointCount = 3});
        AddAStarTables(b, network, std::nullopt);
    };
    auto t = std::make_shared<TRowOpened<AStar::CRouter>>(RowMap(middle, table));
    t->router = std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{&t->opened.db}, true);
    return RowRouterOf(t, t->router.get());
}

// Turn-expanded: table 13 with a road node per road and direction, turning into the next
// road of the row in the same direction.
TRowRouter RowTurnExpanded(const Ovm1Object& middle) {
    const auto table = [](Ovm1Builder& b, const std::vector<uint64_t>& ids) {
        RoadNodeNetwork network;
        for (uint32_t k = 0; k < 3; ++k) {
            RoadNodeRecord along{RowPoint(int(k)).x, kRowY, 200, 0, ids[k], 0, 2, {}, {}};
            RoadNodeRecord against{RowPoint(int(k) + 1).x, kRowY, 200, 0, ids[k], 0, 2, {}, {}};
            if (k < 2) along.turns.push_back({0, 2 * k + 2, 0});
            if (k > 0) against.turns.push_back({0, 2 * k - 1, 0});
            network.nodes.push_back(along);
            network.nodes.push_back(against);
        }
        ExtendedRoadTypeRecord type;
        type.featureInfo = RoadInfo(3);
        network.types = {type};
        b.AddTable(13, RoadNodeNetworkTable(network));
    };
    auto t = std::make_shared<TRowOpened<Router::CTurnExpandedRouter>>(RowMap(middle, table));
    t->router = std::make_unique<Router::CTurnExpandedRouter>(nullptr, std::vector<CMapDataBase*>{&t->opened.db},
                                                              nullptr, true, Router::TRouterMessageCallback{});
    return RowRouterOf(t, t->router.get());
}

// Contraction hierarchy: table 14, every road at both its nodes, the roads in its routing layer.
TRowRouter RowContractionHierarchy(const Ovm1Object& middle) {
    ChRoads g{.nodes = {RowPoint(0), RowPoint(1), RowPoint(2), RowPoint(3)},
              .roads = {{0, 1, 200, false}, {1, 2, 200, false}, {2, 3, 200, false}}};
    ChNetwork network = ChFlatNetwork(
        g, {RoadInfo(3), FeatureInfo::OneWayBit, RoutingTest::ProfileXml(RouteProfile(RouteProfileType::Car))});
    network.records[0].roads = {RowRoad(0, u"West"), middle, RowRoad(2, u"East")};
    ChTestMap map = MakeChMap(Ovm1TestMap(), {}, [&](const std::vector<uint64_t>&) { return network; });
    auto t = std::make_shared<TRowOpened<Router::CContractionHierarchyRouter>>(std::move(map.bytes));
    t->router =
        std::make_unique<Router::CContractionHierarchyRouter>(nullptr, std::vector<CMapDataBase*>{&t->opened.db}, 14);
    return RowRouterOf(t, t->router.get());
}

// Compact turn-expanded: table 18, the roads in its "_route" layer.
TRowRouter RowCompact(const Ovm1Object& middle) {
    const std::vector<RoutingTest::TCompactRoad> roads{{RowRoadPoints(0)}, {RowRoadPoints(1)}, {RowRoadPoints(2)}};
    auto f = std::make_shared<RoutingTest::TCompactFixture>(roads, RoutingTest::TTurnRules{}, false,
                                                            [&](CompactNetwork& net) { net.roads[1] = middle; });
    return RowRouterOf(f, f->router.get());
}

// TECH: table 15, a node per road and direction, arcs into the next road of the row in
// the same direction.
TRowRouter RowTech(const Ovm1Object& middle) {
    Ovm1TechNetwork network = FlatTech({{RowRoad(0, u"West"), 2000, 2000, false, {}},
                                        {middle, 2000, 2000, false, {}},
                                        {RowRoad(2, u"East"), 2000, 2000, false, {}}},
                                       {{0, 2, 0}, {2, 4, 0}, {5, 3, 0}, {3, 1, 0}});
    auto m = std::make_shared<RoutingTest::TTechTestMap>(std::move(network), RouteProfile(RouteProfileType::Car));
    return RowRouterOf(m, m->router.get());
}

struct TRowFamily {
    const char* name;
    TRowRouter (*make)(const Ovm1Object& middle);
};
const TRowFamily kRowFamilies[] = {{"A*", RowAStar},
                                   {"contraction hierarchy", RowContractionHierarchy},
                                   {"turn-expanded", RowTurnExpanded},
                                   {"compact turn-expanded", RowCompact},
                                   {"TECH", RowTech}};

TRouterWaypoint RowWaypoint(double metresEast, double metresNorth) {
    TRouterWaypoint w;
    w.point = {kRowX + int32_t(metresEast * kRowM), kRowY + int32_t(metresNorth * kRowM)};
    return w;
}

// The code of a route between the two waypoints and of the route built from it.
uint32_t RowRouteCode(Router::CRouter& router, const TRouterWaypoint& from, const TRouterWaypoint& to) {
    return CodeOf([&] {
        uint64_t cost = 0;
        router.CalculatePath(from, to, false, &cost, nullptr);
        Route route(router.Profile());
        router.AppendPathToRoute(route);
    });
}

}  // namespace

// From the west road to the east one: the route runs along the middle road, which without
// a line is corrupt, whether the search or the route building meets it first.
TEST(RoadLine, RoutesAcrossARoadWithoutALineAreCorrupt) {
    for (const TRowFamily& family : kRowFamilies)
        for (const TRowMiddle& middle : RowMiddles()) {
            SCOPED_TRACE(testing::Message() << family.name << ", " << middle.what);
            const TRowRouter router = family.make(middle.object);
            EXPECT_EQ(RowRouteCode(*router, RowWaypoint(100, 3), RowWaypoint(500, 3)), middle.hasLine ? 0u : 10u);
        }
}

// A route end 10 m along the middle road, 2 m off it: the middle road when it has a line,
// else the west road's end 10 m away; the nearest road of the map likewise. An object
// without a line is no road to a search, so it never ends in 10.
TEST(RoadLine, SearchesForRoadsPassOverObjectsWithoutALine) {
    for (const TRowMiddle& middle : RowMiddles()) {
        SCOPED_TRACE(middle.what);
        for (const TRowFamily& family : kRowFamilies) {
            SCOPED_TRACE(family.name);
            const TRowRouter router = family.make(middle.object);
            EXPECT_EQ(RowRouteCode(*router, RowWaypoint(210, 2), RowWaypoint(100, 3)), 0u);
        }
        const RoutingTest::TOpenedMap opened(RowMap(middle.object, [](Ovm1Builder&, const std::vector<uint64_t>&) {}));
        const RoutingTest::TMapOverFile over(opened);
        TNearestRoadInfo info;
        const TRouterWaypoint w = RowWaypoint(210, 2);
        FindNearestRoad(*over.map, "en", info, nullptr, {double(w.point.x), double(w.point.y)}, -1, nullptr);
        EXPECT_EQ(info.name, String(middle.hasLine ? u"Middle" : u"West"));
    }
}

// The route end is split on the node that the west road names, a node whose road (its
// record reference) is the middle object, without a line: its half cannot be cut. The
// fuzz target's map had a line object with no contour there.
TEST(RoadLine, TECHRouteEndOnANodeWhoseRoadHasNoLine) {
    for (const TRowMiddle& middle : RowMiddles()) {
        if (middle.hasLine) continue;
        SCOPED_TRACE(middle.what);
        Ovm1TechNetwork network =
            FlatTech({{RowRoad(0, u"West"), 2000, 2000, false, {}}, {middle.object, {}, {}, false, {}}}, {});
        for (Ovm1TechNode& node : network.nodes) node.road = 1;
        RoutingTest::TTechTestMap map(std::move(network), RouteProfile(RouteProfileType::Car));
        EXPECT_EQ(RowRouteCode(*map.router, RowWaypoint(50, 2), RowWaypoint(150, 2)), 10u);
    }
}
