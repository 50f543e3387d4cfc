// The turn-expanded network built from in-memory roads: road nodes pairing the two
// directions of each road piece, the turns at junctions (dead ends, restrictions, one-way
// roads), progress messages, node costs, times and geometry, and the turns of a random
// grid against the line graph of its directed roads kept in Boost.Graph.

#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>

#include <cmath>
#include <random>
#include <set>
#include <tuple>

#include "base/Result.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/routers/TurnExpandedRouter.h"
#include "TestRouter.h"

using namespace OrvalisCore;
using namespace OrvalisCore::Router;
using OrvalisTest::InsertRoad;
using OrvalisTest::RoadInfo;

namespace {

// Callers keep the returned database alive for as long as their router: Build hands over a plain
// pointer, each road node stores it, and NodeGeometry looks roads up by object id.
std::unique_ptr<CMemoryMapDataBase> Mercator() {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    return std::make_unique<CMemoryMapDataBase>(param);
}

// Without a message callback the router is built silently. The list holds one database, so object
// ids alone tell the roads apart in these tests.
std::unique_ptr<CTurnExpandedRouter> Build(CMapDataBase& db, TRouterMessageCallback message = {}) {
    return std::make_unique<CTurnExpandedRouter>(nullptr, std::vector<CMapDataBase*>{&db}, nullptr, false,
                                                 std::move(message));
}

// The low three bits hold the role and the rest the id, so the role must stay below 8. Code(7, 0)
// is 56 and Code(7, 2) is 58.
uint32_t Code(uint32_t id, uint32_t role) { return id * 8 + role; }

// A road whose "_R" attribute holds turn-restriction codes: two units each, the low bit
// of each unit set so that none is zero.
void InsertRestrictedRoad(CMemoryMapDataBase& db, const std::vector<Point>& points, uint32_t info,
                          const std::vector<uint32_t>& codes) {
    // The length is given because the text starts with a null unit; taken as a plain
    // null-terminated string it would be empty.
    std::u16string text(u"\0_R=", 4);
    for (uint32_t code : codes) {
        // The first unit takes the bits from 15 upwards, the second the low 15. Code 58 becomes
        // the units 1 and 117. Codes must be below 2^30, or the shifted high part no longer fits
        // in 16 bits.
        text.push_back(char16_t(((code >> 15) << 1) | 1));
        text.push_back(char16_t(((code & 0x7FFF) << 1) | 1));
    }
    Outline outline;
    Contour& contour = outline.AppendContour();
    for (const Point& p : points) contour.AppendPoint(ToOutlinePoint(p));
    uint64_t id = 0;
    db.InsertMapObject(1, String("road"), outline, String(text.data(), text.size()), FeatureInfo::FromValue(info), id,
                       false);
}

// The road node travelling from a to b (the piece's partner starts at b).
uint32_t NodeFromTo(const CTurnExpandedRouter& router, Point a, Point b) {
    const auto& nodes = router.Nodes();
    // Partners sit at indices 2k and 2k + 1, so i ^ 1 switches between them, and a node's end is
    // its partner's start. The first match wins: two roads joining the same points could not be
    // told apart here.
    for (uint32_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].start == a && nodes[i ^ 1].start == b) return i;
    // This marks the test as failed without stopping it; the caller goes on with index 0.
    ADD_FAILURE() << "no node from " << a.x << "," << a.y << " to " << b.x << "," << b.y;
    return 0;
}

// The turn from node `from` to node `to`, or null.
const CRoadNodeArc* TurnOf(const CTurnExpandedRouter& router, uint32_t from, uint32_t to) {
    const CRoadNode& node = router.Nodes()[from];
    // A node's arcs are indices into the router's common turn list. Each turn passed on the way is
    // also checked to name this node as its origin.
    for (size_t a = 0; a < node.arcs.size(); ++a) {
        const CRoadNodeArc& arc = router.Arcs()[node.arcs[a]];
        EXPECT_EQ(arc.from, from);
        if (arc.to == to) return &arc;
    }
    return nullptr;
}

// Turns a contour into a plain list, so that a whole geometry can be compared in one expectation.
std::vector<Point> Points(const MContour& contour) {
    std::vector<Point> points;
    for (size_t i = 0; i < contour.PointCount(); ++i) points.push_back(contour.Point(i).ToPoint());
    return points;
}

}  // namespace

// Two roads that meet end to end give four nodes; the middle point at 1600 is part of the shape
// and does not split the first road.
TEST(TurnExpandedGraph, NodesAreTheTwoDirectionsOfEachPiece) {
    auto db = Mercator();
    InsertRoad(*db, {{0, 0}, {1600, 0}, {3200, 0}}, RoadInfo(3));
    // A one-way road still gets both nodes. The forbidden direction is told by its road type, not
    // by a missing node.
    InsertRoad(*db, {{3200, 0}, {6400, 0}}, RoadInfo(3, FeatureInfo::OneWayBit));
    const auto router = Build(*db);
    const auto& nodes = router->Nodes();
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(router->Labels().size(), 4u);
    // Nodes that a search adds for waypoints go behind the network's own in the same list, so
    // there must be room for many more than the four.
    EXPECT_GE(router->NodeCapacity(), 4u + 10000);
    EXPECT_GE(router->LabelCapacity(), 4u + 10000);
    EXPECT_EQ(router->GetRouterType(), RouterType::TurnExpanded);
    EXPECT_FALSE(router->HasGradients());
    const auto types = router->GetExtendedRoadTypes();
    ASSERT_TRUE(types);
    for (uint32_t k = 0; k < 2; ++k) {
        const CRoadNode& there = nodes[2 * k];
        const CRoadNode& back = nodes[2 * k + 1];
        // Ids are the list index plus one: 1 and 2 for the first road, 3 and 4 for the second.
        EXPECT_EQ(there.id, 2 * k + 1);
        EXPECT_EQ(back.id, 2 * k + 2);
        EXPECT_EQ(there.length, back.length);
        EXPECT_GT(there.length, 0);
        EXPECT_EQ(there.objectId, back.objectId);
        EXPECT_EQ(there.database, db.get());
        // Both partners count positions along the road as it was stored, so the backward node does
        // not swap first and last.
        EXPECT_EQ(there.firstPosition, back.firstPosition);
        EXPECT_EQ(there.lastPosition, back.lastPosition);
        // Each road type names the type of its opposite direction, which is how the two nodes of a
        // one-way road come to differ.
        EXPECT_EQ(back.type, (*types)[there.type].reverseIndex);
        // The start points are the two ends of the piece, and the geometry runs the road's way.
        const std::vector<Point> line = Points(router->NodeGeometry(there));
        // The backward node yields the same point order as the forward one; whoever needs the
        // points in travel order has to reverse them.
        EXPECT_EQ(line, Points(router->NodeGeometry(back)));
        EXPECT_EQ(there.start, line.front());
        EXPECT_EQ(back.start, line.back());
        // Positions are point indices with both ends included: the first road spans 0 to 2, and 2
        // - 0 + 1 is its 3 points.
        EXPECT_EQ(there.lastPosition - there.firstPosition + 1, float(line.size()));
        double lon = 0, lat = 0;
        db->MapUnitsToDegrees(PointFP(there.start.x, there.start.y), lon, lat);
        EXPECT_FLOAT_EQ(there.longitude, float(lon));
        EXPECT_FLOAT_EQ(there.latitude, float(lat));
    }
    // Object ids grow in the order of insertion, and the nodes follow that order.
    EXPECT_LT(nodes[0].objectId, nodes[2].objectId);
    EXPECT_EQ(Points(router->NodeGeometry(nodes[0])), (std::vector<Point>{{0, 0}, {1600, 0}, {3200, 0}}));
    // The second road is one-way: its backward type says so.
    EXPECT_TRUE((*types)[nodes[3].type].featureInfo.WrongWay());
    EXPECT_FALSE((*types)[nodes[2].type].featureInfo.WrongWay());
}

TEST(TurnExpandedGraph, DeadEndsAndTwoRoadJunctions) {
    auto db = Mercator();
    InsertRoad(*db, {{0, 0}, {3200, 0}}, RoadInfo(3));
    InsertRoad(*db, {{3200, 0}, {6400, 0}}, RoadInfo(3));
    const auto router = Build(*db);
    // Both names describe travel that ends at the given second point: westIn runs from the
    // junction to the dead end at 0, eastOut from the far end at 6400 back to the junction.
    const uint32_t westIn = NodeFromTo(*router, {3200, 0}, {0, 0});
    const uint32_t eastOut = NodeFromTo(*router, {6400, 0}, {3200, 0});
    // Dead ends: no turn, not even back.
    EXPECT_TRUE(router->Nodes()[westIn].arcs.empty());
    EXPECT_TRUE(router->Nodes()[NodeFromTo(*router, {3200, 0}, {6400, 0})].arcs.empty());
    // Two roads: one turn, straight on, without a choice.
    for (auto [from, to] : {std::pair(NodeFromTo(*router, {0, 0}, {3200, 0}), NodeFromTo(*router, {3200, 0}, {6400, 0})),
                            std::pair(eastOut, westIn)}) {
        // Turning back is left out, so with two roads at the junction one way remains for each
        // arrival.
        ASSERT_EQ(router->Nodes()[from].arcs.size(), 1u);
        const CRoadNodeArc* turn = TurnOf(*router, from, to);
        ASSERT_TRUE(turn);
        EXPECT_EQ(turn->flags, 0u);
        EXPECT_EQ(turn->turnFlags & TurnFlag::Choice, 0u);
        EXPECT_NE(turn->turnFlags & TurnFlag::NearlyStraight, 0u);
        // No profile has been set on this router, and its turns still carry serial number 0.
        EXPECT_EQ(turn->serial, 0);
    }
}

// South to east shares restriction 7 (south "from" with role 0, east role 2); north is a
// one-way road towards the junction.
TEST(TurnExpandedGraph, RestrictedTurnsAndOneWayRoadsEnteredTheWrongWay) {
    auto db = Mercator();
    // Four roads meet at the origin. This one carries code 56 and the east road 58: the same id 7
    // with different roles, which together forbid south to east.
    InsertRestrictedRoad(*db, {{0, -3200}, {0, 0}}, RoadInfo(3), {Code(7, 0)});
    InsertRestrictedRoad(*db, {{0, 0}, {3200, 0}}, RoadInfo(3), {Code(7, 2)});
    // The points run from north to the origin, so driving north from the junction goes against the
    // one-way direction.
    InsertRoad(*db, {{0, 3200}, {0, 0}}, RoadInfo(3, FeatureInfo::OneWayBit));
    InsertRoad(*db, {{-3200, 0}, {0, 0}}, RoadInfo(3));
    const auto router = Build(*db);
    const uint32_t fromSouth = NodeFromTo(*router, {0, -3200}, {0, 0});
    const uint32_t fromWest = NodeFromTo(*router, {-3200, 0}, {0, 0});
    const uint32_t fromNorth = NodeFromTo(*router, {0, 3200}, {0, 0});
    const uint32_t toEast = NodeFromTo(*router, {0, 0}, {3200, 0});
    const uint32_t toNorth = NodeFromTo(*router, {0, 0}, {0, 3200});
    const uint32_t toWest = NodeFromTo(*router, {0, 0}, {-3200, 0});
    // A forbidden turn stays in the network and is marked, so TurnOf must find it rather than
    // return null.
    const CRoadNodeArc* restricted = TurnOf(*router, fromSouth, toEast);
    ASSERT_TRUE(restricted);
    EXPECT_NE(restricted->turnFlags & TurnFlag::Restricted, 0u);
    // Equality, not a bit test: the turn must not be marked as wrong-way as well.
    EXPECT_EQ(restricted->flags, RoadNodeArcFlag::Restricted);
    const CRoadNodeArc* wrongWay = TurnOf(*router, fromSouth, toNorth);
    ASSERT_TRUE(wrongWay);
    EXPECT_EQ(wrongWay->flags, RoadNodeArcFlag::WrongWay);
    EXPECT_EQ(wrongWay->turnFlags & TurnFlag::Restricted, 0u);
    // The east road carries the restriction code here too, but the west road has no matching
    // "from" code, so the turn stays free.
    const CRoadNodeArc* plain = TurnOf(*router, fromWest, toEast);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->flags, 0u);
    EXPECT_EQ(plain->turnFlags & TurnFlag::Restricted, 0u);
    // Arriving along the one-way road its own way, the turns are plain.
    const CRoadNodeArc* fromOneWay = TurnOf(*router, fromNorth, toWest);
    ASSERT_TRUE(fromOneWay);
    EXPECT_EQ(fromOneWay->flags, 0u);
    // Four roads less the one arrived on; the restricted and the wrong-way turn both count.
    EXPECT_EQ(router->Nodes()[fromSouth].arcs.size(), 3u);
}

// The restricted-turn flag needs a vehicle that obeys turn restrictions.
TEST(TurnExpandedGraph, RestrictionsApplyOnlyToVehiclesThatObeyThem) {
    // The roads refer to these lists by numbers starting at 1, and 0 means no list. List 3 has
    // another id, and list 4 is code 60, which is id 7 with role 4 instead of 0.
    const std::vector<std::vector<uint32_t>> lists = {{Code(7, 0)}, {Code(7, 2)}, {Code(8, 2)}, {Code(7, 0) | 4}};
    TJunctionRoad roads[3];
    roads[0].arm = {-M_PI / 2, FeatureInfo::FromValue(RoadInfo(3)), 1};  // in: leaving southwards
    roads[1].arm = {0, FeatureInfo::FromValue(RoadInfo(3)), 2};           // out: east
    roads[2].arm = {M_PI / 2, FeatureInfo::FromValue(RoadInfo(3)), 0};
    struct Case {
        uint32_t vehicle;
        int32_t inList, outList;
        bool restricted;
    };
    // The first four cases vary the vehicle over a matching pair of codes. The last three keep a
    // motor vehicle and break the match: by id (7 against 8), by the role on the incoming road,
    // and by having no list there.
    for (const Case& c : {Case{TVehicle::MotorVehicle, 1, 2, true}, Case{0x10000000, 1, 2, true},
                          Case{0x40000000, 1, 2, true}, Case{TVehicle::Pedestrian, 1, 2, false},
                          Case{TVehicle::MotorVehicle, 1, 3, false}, Case{TVehicle::MotorVehicle, 4, 2, false},
                          Case{TVehicle::MotorVehicle, 0, 2, false}}) {
        TCompiledRouteProfile profile;
        profile.vehicle.flags = c.vehicle;
        roads[0].arm.restrictionList = c.inList;
        roads[1].arm.restrictionList = c.outList;
        // The turn goes from road 0 to road 1 among three. The two restriction lists are put in
        // anew for each case before this call.
        const TJunctionInfo info = AnalyseTurn(profile, &lists, roads, 3, 0, 1, false);
        EXPECT_EQ((info.GetTurnFlags() & TurnFlag::Restricted) != 0, c.restricted) << std::hex << c.vehicle;
        // Three roads less the one arrived on leave two choices, whether or not the turn is
        // restricted.
        EXPECT_EQ(info.choices, 2);
    }
}

// 9999 roads stay just below the first message, and 25000 pass two thresholds; no closing message
// is expected for the last 5000.
TEST(TurnExpandedGraph, ProgressEveryTenThousandGraphArcs) {
    for (const auto& [count, expected] :
         {std::pair<int, std::vector<int64_t>>{9999, {}}, std::pair<int, std::vector<int64_t>>{25000, {10000, 20000}}}) {
        // The callback captures this copy because C++17 does not let a lambda capture a structured
        // binding.
        const int roads = count;
        auto db = Mercator();
        for (int i = 0; i < roads; ++i) {
            // Roads of 32 units on a 64-unit raster never touch, so each remains a single graph
            // arc and the total equals the number of roads. Road 101 runs from (64, 64) to (96,
            // 64).
            const Point a((i % 100) * 64, (i / 100) * 64);
            InsertRoad(*db, {a, Point(a.x + 32, a.y)}, RoadInfo(3));
        }
        std::vector<int64_t> seen;
        const auto router = Build(*db, [&, roads](int32_t a, int32_t b, const char* format, const std::vector<int64_t>& args) {
            EXPECT_EQ(a, 6);
            EXPECT_EQ(b, 49);
            EXPECT_STREQ(format, "creating the turn-expanded router: %d arcs processed out of %d");
            // A failure here leaves the callback alone, before args is indexed below; the build
            // itself carries on.
            ASSERT_EQ(args.size(), 2u);
            EXPECT_EQ(args[1], roads);
            seen.push_back(args[0]);
        });
        EXPECT_EQ(router->Nodes().size(), size_t(2 * roads));
        EXPECT_EQ(seen, expected);
    }
}

TEST(TurnExpandedGraph, NoDatabaseIsAGeneralError) {
    // An empty list and a list holding just a null pointer must fail alike, by an exception from
    // the constructor.
    for (const std::vector<CMapDataBase*>& list : {std::vector<CMapDataBase*>{}, std::vector<CMapDataBase*>{nullptr}}) {
        try {
            CTurnExpandedRouter router(nullptr, list, nullptr, true, {});
            ADD_FAILURE();
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), ErrorCode::General);
        }
    }
}

namespace {

// A compiled profile over one road type (route of type 3, with the given extra bits) and
// its backward twin, at 50 km/h.
struct TProfileFixture {
    // The profile's speed is set for route type 3, the type both entries have, and Compile comes
    // last because it reads the speeds and the road types.
    explicit TProfileFixture(uint32_t bits = 0) {
        types = std::make_shared<std::vector<TExtendedRoadType>>(2);
        (*types)[0].featureInfo = FeatureInfo::FromValue(RoadInfo(3, bits));
        (*types)[0].reverseIndex = 1;
        (*types)[1].featureInfo = (*types)[0].featureInfo.ForDirection(false);
        profile.speed[3] = 50;
        Compile();
    }
    // Each call makes a new compiled profile with a new serial number, which is what makes nodes
    // drop their cached times.
    void Compile() { compiled = TCompiledRouteProfile(profile, nullptr, false, types); }
    RouteProfile profile;
    std::shared_ptr<std::vector<TExtendedRoadType>> types;
    TCompiledRouteProfile compiled;
};

}  // namespace

// The lower of the road's limit and the profile's speed counts, and the result is rounded to whole
// seconds.
TEST(TurnExpandedGraph, NodeTimesFromTheSpeedOrTheLowerLimit) {
    struct Case {
        int32_t length;
        uint32_t limit;  // km/h, 0 none
        int32_t seconds;  // -1: length at the profile's speed
    };
    // 36 km/h is 10 m/s, so 25 m take 2.5 s, rounded up to 3, and 35 m take 3.5 s, rounded to 4. A
    // limit of 200 lies above the profile's speed and has no effect. The longest length at 1 km/h
    // would take about 7.7 billion seconds and is held at INT32_MAX.
    for (const Case& c : {Case{0, 36, 0}, Case{25, 36, 3}, Case{1000, 36, 100}, Case{35, 36, 4}, Case{1000, 0, -1},
                          Case{1000, 200, -1}, Case{INT32_MAX, 1, INT32_MAX}}) {
        // The limit sits in the road's feature bits from bit 15 upwards.
        TProfileFixture f(c.limit << 15);
        CRoadNode node;
        node.id = 1;
        node.length = c.length;
        // The compiled speed is read back rather than assumed to be 50; the two checks below make
        // sure it lies between the limits that the cases rely on.
        const double speed = f.compiled.roadTypeCosts[(*f.types)[0].featureInfo.RouteTypeIndex()].speed;
        ASSERT_GT(speed, 36);
        ASSERT_LT(speed, 200);
        const int32_t expected = c.seconds >= 0 ? c.seconds : int32_t(std::lround(c.length / (speed / 3.6)));
        EXPECT_EQ(node.Time(f.compiled), expected) << c.length << " m, limit " << c.limit;
    }
    // The cache holds for its serial number only.
    TProfileFixture f(36u << 15);
    CRoadNode node;
    node.length = 1000;
    EXPECT_EQ(node.Time(f.compiled), 100);
    node.length = 2000;
    // The doubled length goes unseen while the serial number is the same; after recompiling, 2000
    // m at 10 m/s give 200.
    EXPECT_EQ(node.Time(f.compiled), 100);
    f.Compile();
    EXPECT_EQ(node.Time(f.compiled), 200);
    // A road the profile has no speed for takes forever.
    f.profile.speed[3] = 0;
    // The limit of 36 km/h is still on the road, but it does not stand in for a missing profile
    // speed.
    f.Compile();
    EXPECT_EQ(node.Time(f.compiled), INT32_MAX);
}

TEST(TurnExpandedGraph, NodeCostsAndRestrictedAccess) {
    struct Case {
        int32_t costPerMetre;
        bool restricted;
        int32_t length;
        uint32_t cost;
        bool restrictedAccess;
    };
    // The cost is metres times cost per metre, so 7 x 1000 gives 7000. A negative rate makes the
    // road impassable, 0xFFFFFFFF, and restricted too. 4096 times the longest length overflows 32
    // bits and is held at 0xFFFFFFFE, one below impassable, so that a costly road is not taken for
    // a closed one.
    for (const Case& c : {Case{7, false, 1000, 7000, false}, Case{7, true, 1000, 7000, true},
                          Case{-1, false, 1000, 0xFFFFFFFF, true}, Case{7, false, 0, 0, false},
                          Case{4096, false, INT32_MAX, 0xFFFFFFFE, false}}) {
        TProfileFixture f;
        // The entry is written after compiling, so the case sets the exact rate; the node's
        // default type picks entry 0.
        f.compiled.extendedRoadCosts[0] = {c.costPerMetre, c.restricted};
        CRoadNode node;
        node.id = 1;
        node.length = c.length;
        EXPECT_EQ(node.Cost(f.compiled), c.cost) << c.costPerMetre << " " << c.restricted;
        // Cost sets this flag as it works, so it is read after the call. A restricted road keeps
        // its normal cost in the node.
        EXPECT_EQ(node.restrictedAccess, c.restrictedAccess);
        // Asked directly with these arguments, the profile refuses a restricted road outright,
        // where the node reports 7000 and raises its flag.
        EXPECT_EQ(f.compiled.ExtendedRoadTypeCost(1, 0, uint32_t(c.length), false, true),
                  c.restricted ? 0xFFFFFFFF : c.cost);
        // Cached: a changed table is not seen under the same serial number.
        f.compiled.extendedRoadCosts[0] = {1, false};
        EXPECT_EQ(node.Cost(f.compiled), c.cost);
    }
}

TEST(TurnExpandedGraph, TrafficThatClosesANodeMakesItImpassableAndRestricted) {
    TProfileFixture f;
    auto db = Mercator();
    InsertRoad(*db, {{0, 0}, {3200, 0}}, RoadInfo(3));
    auto router = Build(*db);
    // The entry names one direction of the road, and its third argument of 0 closes it. It is
    // given before the profile is set and the costs are read.
    router->AddTrafficInfoForRoads(1, {TArcRef{1, 1}}, 0, 0);
    ASSERT_EQ(router->SetProfile(f.profile, true), 0);
    // Working on a copy keeps the cached cost and the flag out of the router's own node.
    CRoadNode node = router->Nodes()[0];
    EXPECT_EQ(node.Cost(router->CompiledProfile()), 0xFFFFFFFF);
    EXPECT_TRUE(node.restrictedAccess);
    EXPECT_EQ(node.Time(router->CompiledProfile()), INT32_MAX);
    CRoadNode other = router->Nodes()[1];  // the other direction has no traffic entry
    EXPECT_NE(other.Cost(router->CompiledProfile()), 0xFFFFFFFF);
    EXPECT_FALSE(other.restrictedAccess);
}

TEST(TurnExpandedGraph, GeometryOfTemporaryAndBrokenNodes) {
    auto db = Mercator();
    InsertRoad(*db, {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}}, RoadInfo(3));
    InsertRoad(*db, {{3000, 0}, {3000, 2000}}, RoadInfo(3));
    const auto router = Build(*db);
    CRoadNode node = router->Nodes()[0];
    // Positions may fall between points: 0.5 lies halfway along the first 1000 units, at 500, and
    // 2.25 a quarter past the third point, at 2250. The whole points between them, 1 and 2, are
    // kept.
    node.firstPosition = 0.5f;
    node.lastPosition = 2.25f;
    EXPECT_EQ(Points(router->NodeGeometry(node)), (std::vector<Point>{{500, 0}, {1000, 0}, {2000, 0}, {2250, 0}}));
    // A temporary node is the line to the start of its first turn's target.
    CRoadNode temporary;
    // A temporary node has no road of its own, so without a turn there is no second point to draw
    // to.
    temporary.start = {100, 100};
    // EXPECT_THROW checks the type alone, so the inner handler checks the code and throws the
    // result on.
    EXPECT_THROW(
        try { router->NodeGeometry(temporary); } catch (const Result& r) {
            EXPECT_EQ(r.Code(), ErrorCode::Corrupt);
            throw;
        },
        Result);
    // The first road's turn leads to the second road, which starts at (3000, 0).
    temporary.AddArc(router->Nodes()[0].arcs[0]);
    EXPECT_EQ(Points(router->NodeGeometry(temporary)), (std::vector<Point>{{100, 100}, {3000, 0}}));
    // Positions outside the road, and a road that is not there.
    node.lastPosition = 4;
    // Four points have positions 0 to 3, so 4 lies past the end.
    EXPECT_THROW(router->NodeGeometry(node), Result);
    // Back within the road, so that the unknown object id is the one reason left to fail.
    node.lastPosition = 1;
    node.objectId = 987654321;
    EXPECT_THROW(router->NodeGeometry(node), Result);
}

TEST(TurnExpandedGraph, RoadsInAreas) {
    auto db = Mercator();
    InsertRoad(*db, {{0, 0}, {32000, 0}}, RoadInfo(3));
    InsertRoad(*db, {{0, 64000}, {32000, 64000}}, RoadInfo(3));
    const auto router = Build(*db);
    TDynamicRoutingArea area;
    // The square lies across the first road between x = 10000 and 12000, while that road's points
    // are at 0 and 32000: crossing the area is enough, no road point need be inside.
    Contour& square = area.outline.AppendContour();
    for (Point p : {Point(10000, -1000), Point(12000, -1000), Point(12000, 1000), Point(10000, 1000)})
        square.AppendPoint(ToOutlinePoint(p));
    square.SetClosed(true);
    // The bounds are filled in by hand and must enclose the outline added above.
    area.bounds = Rect(10000, -1000, 12000, 1000);
    // Node ids are used here, so 1 and 2 are the two directions of the first road and 3 belongs to
    // the second. The ids 0 and 99 name no node and give false instead of an error.
    EXPECT_TRUE(router->RoadIsInArea(1, area));
    EXPECT_TRUE(router->RoadIsInArea(2, area));
    EXPECT_FALSE(router->RoadIsInArea(3, area));
    EXPECT_FALSE(router->RoadIsInArea(0, area));
    EXPECT_FALSE(router->RoadIsInArea(99, area));
}

// A random grid of two-point roads: the turns are exactly the pairs of directed roads
// (u, v), (v, w) with w not u, that is the line graph of the directed roads without the
// reversals, built here over Boost.Graph's adjacency lists.
TEST(TurnExpandedGraph, TurnsAreTheLineGraphOfTheDirectedRoads) {
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    // A fixed seed gives the same grid on every run.
    std::mt19937 random(43);
    auto db = Mercator();
    const int side = 12;
    Graph graph(side * side);
    // Corners are numbered row by row: 13 is column 1 of row 1, at (3200, 3200).
    auto at = [&](int v) { return Point((v % side) * 3200, (v / side) * 3200); };
    for (int v = 0; v < side * side; ++v)
        for (int w : {v + 1, v + side}) {
            // Corner 11 ends its row, so 12 is no neighbour to its right; corners past the last
            // row are dropped too. The random draw comes last and removes about a third of the
            // real neighbours.
            if ((w == v + 1 && v % side == side - 1) || w >= side * side || random() % 3 == 0) continue;
            InsertRoad(*db, {at(v), at(w)}, RoadInfo(3));
            // The reference graph gets both directions, as the router makes two nodes from the
            // single road.
            boost::add_edge(size_t(v), size_t(w), graph);
            boost::add_edge(size_t(w), size_t(v), graph);
        }
    using Key = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;  // u, v, w
    std::set<Key> expected;
    for (auto [e, end] = boost::edges(graph); e != end; ++e) {
        const size_t u = boost::source(*e, graph), v = boost::target(*e, graph);
        for (auto [f, fEnd] = boost::out_edges(v, graph); f != fEnd; ++f) {
            const size_t w = boost::target(*f, graph);
            if (w == u) continue;
            const Point a = at(int(u)), b = at(int(v)), c = at(int(w));
            expected.emplace(a.x, a.y, b.x, b.y, c.x, c.y);
        }
    }
    const auto router = Build(*db);
    std::set<Key> turns;
    const auto& nodes = router->Nodes();
    for (const CRoadNodeArc& arc : router->Arcs()) {
        // The end of an arriving road is read from its partner, and the road turned into must
        // start at that same corner.
        const Point a = nodes[arc.from].start, b = nodes[arc.from ^ 1].start;
        EXPECT_EQ(nodes[arc.to].start, b);
        const Point c = nodes[arc.to ^ 1].start;
        // Inserting fails for a key already present, so a turn listed twice is caught here;
        // comparing the sets alone would hide it.
        EXPECT_TRUE(turns.emplace(a.x, a.y, b.x, b.y, c.x, c.y).second);
    }
    // Guards against a match between two sets that are empty or nearly so.
    EXPECT_GT(expected.size(), 100u);
    EXPECT_EQ(turns, expected);
}

// A worker clone shares the nodes and road types, has its own copy of the turns (with
// their caches) and the same profile.
TEST(TurnExpandedGraph, WorkerCloneSharesNodesAndCopiesTurns) {
    auto db = Mercator();
    InsertRoad(*db, {{0, 0}, {3200, 0}}, RoadInfo(3));
    InsertRoad(*db, {{3200, 0}, {6400, 0}}, RoadInfo(3));
    const auto router = Build(*db);
    RouteProfile profile;
    // The speed differs from an untouched profile, so the comparison below shows that the clone
    // took over the one that was set.
    profile.speed[3] = 40;
    ASSERT_EQ(router->SetProfile(profile, true), 0);
    const CTurnExpandedRouter clone(*router);
    // The addresses are compared, not the contents: the clone must refer to the very same node
    // list.
    EXPECT_EQ(&clone.Nodes(), &router->Nodes());
    EXPECT_EQ(clone.GetExtendedRoadTypes(), router->GetExtendedRoadTypes());
    ASSERT_EQ(clone.Arcs().size(), router->Arcs().size());
    // Turns keep cached values, so each worker needs its own storage to write to.
    EXPECT_NE(clone.Arcs().data(), router->Arcs().data());
    EXPECT_EQ(clone.Labels().size(), router->Labels().size());
    // Cached costs are valid for one serial number, so an equal number lets the clone use what the
    // shared nodes already hold.
    EXPECT_EQ(clone.CompiledProfile().serialNumber, router->CompiledProfile().serialNumber);
    EXPECT_TRUE(clone.Profile() == router->Profile());
    EXPECT_EQ(clone.MapDataBases(), router->MapDataBases());
}
