// Junction analysis: end headings, turn classification, the junction record with its flags,
// cost and time, and the router's analysis of junctions over in-memory roads.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "MapOverDataBases.h"
#include "TestRouter.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/Junction.h"
#include "routing/route/Route.h"

using namespace OrvalisCore;
using namespace std::string_literals;
using OrvalisTest::InsertMarker;
using OrvalisTest::InsertRoad;
using OrvalisTest::RoadInfo;

namespace {

constexpr double kPi = std::numbers::pi;
double Radians(double degrees) { return degrees * kPi / 180; }

// A point 10000 map units from the junction in a direction (degrees anticlockwise from east).
Point Towards(Point from, double degrees, double length = 10000) {
    return {int32_t(std::lround(from.x + length * std::cos(Radians(degrees)))),
            int32_t(std::lround(from.y + length * std::sin(Radians(degrees))))};
}

const Point kJunction{10000, 10000};

// A router on a map over one in-memory database, with the car profile (or another).
struct Network {
    explicit Network(RouteProfileType type = RouteProfileType::Car) : map(RoutingTest::MapOver(db)), router(map.get()) {
        router.SetMapDataBases({&db});
        EXPECT_EQ(router.SetProfile(RouteProfile(type), true), 0);
    }
    // The junction at the first point of out, reached along in.
    void Analyse(const std::vector<Point>& in, const std::vector<Point>& out, bool withIn = true) {
        inPath.Points() = in;
        outPath.Points() = out;
        router.AnalyseJunction(out.front(), withIn ? &inPath : nullptr, outPath, turn, junction);
    }
    CMemoryMapDataBase db;
    std::shared_ptr<CMap> map;
    OrvalisTest::TPathRouter router;
    OnCurveContour inPath, outPath;
    Turn turn;
    TJunctionInfo junction;
};

}  // namespace

TEST(Junction, EndHeadingsMeasureTenMetresIn) {
    const std::vector<Point> bend = {{0, 0}, {100, 100}, {0, 400}, {1000, 400}};
    float start = 9, end = 9;
    GetEndHeadings(bend.data(), bend.data() + bend.size(), true, kJunctionHeadingMinSquared, start, end);
    EXPECT_FLOAT_EQ(start, float(kPi / 2));  // (100, 100) is nearer than 320 units
    EXPECT_FLOAT_EQ(end, 0);
    GetEndHeadings(bend.data(), bend.data() + bend.size(), false, kJunctionHeadingMinSquared, start, end);
    EXPECT_FLOAT_EQ(start, float(kPi));
    EXPECT_FLOAT_EQ(end, float(-kPi / 2));

    // Exactly 320 units away is far enough; 319 is not, and the far end is taken.
    const std::vector<Point> exact = {{0, 0}, {320, 0}, {320, 1000}};
    GetEndHeadings(exact.data(), exact.data() + exact.size(), true, kJunctionHeadingMinSquared, start, end);
    EXPECT_FLOAT_EQ(start, 0);
    const std::vector<Point> short_ = {{0, 0}, {319, 0}, {319, 1000}};
    GetEndHeadings(short_.data(), short_.data() + short_.size(), true, kJunctionHeadingMinSquared, start, end);
    EXPECT_FLOAT_EQ(start, float(std::atan2(1000.0, 319.0)));

    // The three-int32 form ignores the third value.
    const std::vector<OutlinePoint> outline = {{0, 0, 0}, {100, 100, 1}, {0, 400, 2}, {1000, 400, 0}};
    GetEndHeadings3D(outline.data(), outline.data() + outline.size(), true, kJunctionHeadingMinSquared, start, end);
    EXPECT_FLOAT_EQ(start, float(kPi / 2));
    EXPECT_FLOAT_EQ(end, 0);

    // Fewer than two points, and a path that goes nowhere (never atan2(-0, -0) = -pi).
    start = end = 9;
    GetEndHeadings(bend.data(), bend.data() + 1, true, kJunctionHeadingMinSquared, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    const std::vector<Point> still = {{5, 5}, {5, 5}};
    GetEndHeadings(still.data(), still.data() + 2, false, kJunctionHeadingMinSquared, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

TEST(Junction, TurnTypesFromHeadings) {
    struct Case {
        double in, out;
        TurnType type;
        double angle;
    };
    const Case cases[] = {
        {0, -15, TurnType::Ahead, 15},         {0, 15, TurnType::BearLeft, -15},
        {0, -15.5, TurnType::BearRight, 15.5}, {0, -45, TurnType::BearRight, 45},
        {0, -120, TurnType::Right, 120},       {0, -121, TurnType::SharpRight, 121},
        {0, 120, TurnType::SharpLeft, -120},   {0, 45, TurnType::Left, -45},
        {0, 180, TurnType::SharpLeft, -180},   {0, -180, TurnType::SharpRight, 180},
        {170, -170, TurnType::BearLeft, -20},  {-170, 170, TurnType::BearRight, 20},
    };
    for (const Case& c : cases) {
        Turn turn;
        Turn::SetFromHeadings(turn, c.in, c.out, 3, 1, 1, false, false);
        EXPECT_EQ(turn.type, c.type) << c.in << " " << c.out;
        EXPECT_DOUBLE_EQ(turn.angle, c.angle);
        EXPECT_EQ(turn.inHeading, c.in);
        EXPECT_EQ(turn.outHeading, c.out);
        EXPECT_EQ(turn.choices, 3);
    }
    // Straight on beside a close alternative of two choices, or off a more important road,
    // bears away from the other roads.
    struct Bear {
        int32_t choices, left, right;
        bool close, moreImportant;
        TurnType type;
    };
    const Bear bears[] = {{2, 0, 1, true, false, TurnType::BearLeft}, {2, 1, 0, true, false, TurnType::BearRight},
                          {3, 0, 2, true, false, TurnType::Ahead},    {1, 0, 0, false, true, TurnType::BearLeft},
                          {4, 2, 1, false, true, TurnType::BearRight}};
    for (const Bear& b : bears) {
        Turn turn;
        Turn::SetFromHeadings(turn, 0, 5, b.choices, b.left, b.right, b.close, b.moreImportant);
        EXPECT_EQ(turn.type, b.type) << b.choices << " " << b.left;
        EXPECT_EQ(turn.closeAlternative, b.close);
        EXPECT_EQ(turn.leavesMoreImportantRoad, b.moreImportant);
    }
}

// Junction records built from arms: the in arm leaves westwards (heading pi), so an out arm
// at heading h turns by |h|.
TEST(Junction, FlagsCostAndTimeAtTheThresholds) {
    const TCompiledRouteProfile car(RouteProfile(RouteProfileType::Car), nullptr, false, nullptr);
    ASSERT_GT(car.turnCost, 0);
    const uint32_t oneWayMotorway = RoadInfo(0, FeatureInfo::OneWayBit);
    // The in arm of a one-way road is stored as leaving it against its direction.
    const uint32_t oneWayMotorwayIn = oneWayMotorway | FeatureInfo::WrongWayBit;
    struct Case {
        double outDegrees;
        uint32_t inInfo, outInfo, otherInfo;  // otherInfo 0: no third arm
        uint32_t flags;
        int32_t cost;
    };
    const double exact675 = 1.1780972450961724 * 180 / kPi, exact16875 = 2.945243112740431 * 180 / kPi;
    const double exact135 = 2.356194490192345 * 180 / kPi;
    const Case cases[] = {
        {0, RoadInfo(10), RoadInfo(10), 0, TurnFlag::NearlyStraight, 0},
        {exact675, RoadInfo(10), RoadInfo(10), 0, 0, 0},
        {exact16875, RoadInfo(10), RoadInfo(10), 0, TurnFlag::UTurn, 0},
        // A motorway U-turn needs a two-way road to take and more than 135 degrees.
        {exact135, oneWayMotorwayIn, oneWayMotorway, RoadInfo(4), TurnFlag::Choice, int32_t(car.turnCost)},
        {exact135 + 1, oneWayMotorwayIn, oneWayMotorway, RoadInfo(4),
         TurnFlag::Choice | TurnFlag::MotorwayUTurn, 1024000},
        {exact135 + 1, oneWayMotorwayIn, oneWayMotorway, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<TJunctionArm> arms = {{kPi, FeatureInfo::FromValue(c.inInfo), 0},
                                          {Radians(c.outDegrees), FeatureInfo::FromValue(c.outInfo), 0}};
        if (c.otherInfo) arms.push_back({Radians(-90), FeatureInfo::FromValue(c.otherInfo), 0});
        const TJunctionInfo j(car, nullptr, arms.data(), arms.size(), 0, 1, false);
        EXPECT_EQ(j.GetTurnFlags() & ~TurnFlag::ImportantJunction, c.flags) << c.outDegrees;
        EXPECT_EQ(j.turnCost, c.cost) << c.outDegrees;
        EXPECT_EQ(j.choices, c.otherInfo ? 2 : 1);
        if (!c.otherInfo) {
            EXPECT_EQ(j.turnTime, 0u);
        }
    }
}

TEST(Junction, RestrictedTurnsBindVehiclesThatObeyThem) {
    // Restriction 5: the in arm takes part as the road arrived on (role 0), the out arm as
    // the road taken (role 1). A role-2 entry, or the flag bit 2, does not forbid.
    const std::vector<std::vector<uint32_t>> lists = {{5u << 3}, {(5u << 3) | 1}, {(5u << 3) | 2}, {(5u << 3) | 4}};
    struct Case {
        RouteProfileType profile;
        int32_t inList, outList;
        bool restricted;
    };
    const Case cases[] = {{RouteProfileType::Car, 1, 2, true},   {RouteProfileType::Cycle, 1, 2, true},
                          {RouteProfileType::Walk, 1, 2, false}, {RouteProfileType::Car, 3, 2, false},
                          {RouteProfileType::Car, 4, 2, false},  {RouteProfileType::Car, 1, 0, false},
                          {RouteProfileType::Car, 1, 9, false}};
    for (const Case& c : cases) {
        const TCompiledRouteProfile profile(RouteProfile(c.profile), nullptr, false, nullptr);
        const TJunctionArm arms[] = {{kPi, FeatureInfo(FeatureType(10)), c.inList},
                                     {Radians(90), FeatureInfo(FeatureType(10)), c.outList}};
        const TJunctionInfo j(profile, &lists, arms, 2, 0, 1, false);
        EXPECT_EQ(j.restricted, c.restricted) << int(c.profile) << " " << c.inList;
        EXPECT_EQ(j.turnCost == -1, c.restricted);
    }
}

TEST(Junction, OnlyTheInAndOutRoads) {
    Network n;
    const std::vector<Point> in = {{0, 10000}, kJunction}, out = {kJunction, {20000, 10000}};
    InsertRoad(n.db, in, RoadInfo(10));
    InsertRoad(n.db, out, RoadInfo(10));
    n.Analyse(in, out);
    EXPECT_EQ(n.junction.choices, 1);
    EXPECT_EQ(n.junction.turnCost, 0);
    EXPECT_EQ(n.junction.turnTime, 0u);
    EXPECT_EQ(n.junction.GetTurnFlags(), TurnFlag::NearlyStraight);
    EXPECT_EQ(n.turn.type, TurnType::Ahead);
    EXPECT_EQ(n.turn.choices, 1);

    // Paths the map does not hold are measured on themselves, as road type 22: a right turn.
    Network bare;
    bare.Analyse({{0, 10000}, kJunction}, {kJunction, {10000, 0}});
    EXPECT_EQ(bare.turn.type, TurnType::Right);
    EXPECT_NEAR(bare.turn.angle, 90, 1e-4);  // headings are floats
    EXPECT_EQ(bare.junction.inFeatureInfo.RoadType(), 22);
    EXPECT_EQ(bare.junction.outFeatureInfo.RoadType(), 22);

    // Without a map (even over the same roads), or with a path of one point, everything
    // stays default.
    OrvalisTest::TPathRouter none;
    none.SetMapDataBases({&n.db});
    ASSERT_EQ(none.SetProfile(RouteProfile(RouteProfileType::Car), true), 0);
    OnCurveContour inPath, path;
    inPath.Points() = in;
    path.Points() = out;
    Turn turn;
    TJunctionInfo junction;
    none.AnalyseJunction(kJunction, &inPath, path, turn, junction);
    EXPECT_EQ(turn.type, TurnType::None);
    EXPECT_EQ(junction.choices, 0);
    EXPECT_EQ(none.JunctionCacheFills(), 0u);
    n.Analyse({kJunction}, out);
    EXPECT_EQ(n.turn.type, TurnType::None);
}

TEST(Junction, ForkTenDegreesEachWayBearsLeft) {
    Network n;
    const std::vector<Point> in = {{0, 10000}, kJunction};
    const std::vector<Point> left = {kJunction, Towards(kJunction, 10)}, right = {kJunction, Towards(kJunction, -10)};
    InsertRoad(n.db, in, RoadInfo(4));
    InsertRoad(n.db, left, RoadInfo(4));
    InsertRoad(n.db, right, RoadInfo(4));
    n.Analyse(in, left);
    EXPECT_EQ(n.turn.type, TurnType::BearLeft);
    EXPECT_NEAR(n.turn.angle, -10, 0.01);  // points rounded to map units
    EXPECT_TRUE(n.turn.closeAlternative);
    EXPECT_EQ(n.turn.choices, 2);
    EXPECT_EQ(n.turn.leftCount, 0);
    EXPECT_EQ(n.turn.rightCount, 1);
    n.Analyse(in, right);
    EXPECT_EQ(n.turn.type, TurnType::BearRight);
}

TEST(Junction, StraightAcrossAMoreImportantRoad) {
    Network n;
    const std::vector<Point> in = {{0, 10000}, kJunction}, out = {kJunction, {20000, 10000}};
    InsertRoad(n.db, in, RoadInfo(10));
    InsertRoad(n.db, out, RoadInfo(10));
    InsertRoad(n.db, {{10000, 0}, kJunction, {10000, 20000}}, RoadInfo(4));  // one primary road through
    n.Analyse(in, out);
    const TCompiledRouteProfile& car = n.router.CompiledProfile();
    const uint32_t flags = n.junction.GetTurnFlags();
    EXPECT_EQ(n.junction.choices, 3);
    EXPECT_EQ(n.junction.lowestOtherRoadType, 4);
    EXPECT_EQ(n.junction.crossCount, 1);  // traffic from the right, driving on the right
    EXPECT_EQ(flags, TurnFlag::NearlyStraight | TurnFlag::Choice | TurnFlag::ImportantJunction | TurnFlag::CrossTraffic);
    const uint32_t t = std::max(car.turnCost, car.crossTrafficTurnCost);
    EXPECT_EQ(uint32_t(n.junction.turnCost), t);
    EXPECT_EQ(n.junction.turnTime, t / 569);
    EXPECT_GT(n.junction.turnTime, 0u);
    EXPECT_EQ(n.turn.type, TurnType::Ahead);
    EXPECT_EQ(n.turn.leftCount, 1);
    EXPECT_EQ(n.turn.rightCount, 1);
}

TEST(Junction, SignalsAndJunctionNamesAtTheJunctionPoint) {
    const std::vector<Point> in = {{0, 10000}, kJunction}, out = {kJunction, {10000, 20000}};
    struct Case {
        Point at;
        const char* type;
        bool signals;
        bool named;
    };
    const Case cases[] = {{kJunction, "trf", true, false},
                          {{kJunction.x + 1, kJunction.y}, "trf", false, false},
                          {kJunction, "jct", false, true},
                          {{kJunction.x, kJunction.y - 1}, "jct", false, true},
                          {{kJunction.x + 2, kJunction.y}, "jct", false, false}};
    for (const Case& c : cases) {
        Network n;
        InsertRoad(n.db, in, RoadInfo(6));
        InsertRoad(n.db, out, RoadInfo(6));
        InsertMarker(n.db, c.at, c.type, u"Kreuz Nord\0_jr=12\0name:de=Nordkreuz"s);
        n.router.SetLocale("de");
        n.Analyse(in, out);
        EXPECT_EQ(n.junction.trafficSignals, c.signals) << c.at.x << " " << c.type;
        EXPECT_EQ((n.junction.GetTurnFlags() & TurnFlag::TrafficSignals) != 0, c.signals);
        EXPECT_EQ(n.turn.junctionName.ToUtf8(), c.named ? "Nordkreuz" : "");
        EXPECT_EQ(n.turn.junctionRef.ToUtf8(), c.named ? "12" : "");
        if (c.signals) {
            EXPECT_EQ(uint32_t(n.junction.turnCost), n.router.CompiledProfile().trafficLightCost);
        }
        // A route's first road still gets the junction's name.
        n.Analyse(in, out, false);
        EXPECT_EQ(n.turn.junctionName.ToUtf8(), c.named ? "Nordkreuz" : "");
        EXPECT_EQ(n.junction.choices, 0);
    }
}

TEST(Junction, CacheIsFilledPerTileAndProfile) {
    Network n;
    const Point second{60000, 30000}, otherTile{70000, 30000};
    for (Point j : {kJunction, second, otherTile}) {
        InsertRoad(n.db, {{j.x - 5000, j.y}, j}, RoadInfo(10));
        InsertRoad(n.db, {j, {j.x, j.y + 5000}}, RoadInfo(10));
    }
    auto analyse = [&](Point j) {
        n.Analyse({{j.x - 5000, j.y}, j}, {j, {j.x, j.y + 5000}});
        EXPECT_EQ(n.turn.type, TurnType::Left);
        EXPECT_EQ(n.junction.inFeatureInfo.RoadType(), 10);  // found in the cache
    };
    analyse(kJunction);
    analyse(second);
    EXPECT_EQ(n.router.JunctionCacheFills(), 1u);
    analyse(otherTile);
    EXPECT_EQ(n.router.JunctionCacheFills(), 2u);
    analyse(otherTile);
    EXPECT_EQ(n.router.JunctionCacheFills(), 2u);
    ASSERT_EQ(n.router.SetProfile(RouteProfile(RouteProfileType::Car), true), 0);  // a new serial number
    analyse(otherTile);
    EXPECT_EQ(n.router.JunctionCacheFills(), 3u);
    // The tile's minimum is inside, its maximum outside.
    const Point edge{65536, 30000};
    InsertRoad(n.db, {{edge.x - 5000, edge.y}, edge}, RoadInfo(10));
    n.Analyse({{edge.x - 5000, edge.y}, edge}, {edge, {edge.x, edge.y + 5000}});
    EXPECT_EQ(n.router.JunctionCacheFills(), 3u);
    const Point before{65535, 30000};
    n.Analyse({{before.x - 5000, before.y}, before}, {before, {before.x, before.y + 5000}});
    EXPECT_EQ(n.router.JunctionCacheFills(), 4u);
}
