/*
 * Checks how a route profile becomes integer cost tables, and how those tables price extended road
 * types and turns. Nearly every test sets fields of a RouteProfile, passes it through Compile and
 * compares the resulting TCompiledRouteProfile with numbers worked out by hand. A table cost is
 * 2048 divided by a speed in km/h, and -1 marks a road that cannot be used. The turn tests hand
 * the compiled profile on to the two turn-cost functions.
 */
#include "routing/route/CompiledRouteProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include "ResultCode.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/routers/Router.h"

using namespace OrvalisCore;
using Router::TExtendedRoadType;

namespace {

// A route of the road type with further feature bits.
FeatureInfo Road(uint32_t roadType, uint32_t bits = 0) { return FeatureInfo::FromValue(3 | (roadType << 6) | bits); }

// The limit starts at bit 15, clear of the road type that Road puts at bit 6: 50 becomes 50 x
// 32768 = 1638400.
uint32_t SpeedLimit(uint32_t kmh) { return kmh << 15; }

TCompiledRouteProfile Compile(const RouteProfile& p, bool gradients = false,
                              std::vector<TExtendedRoadType> types = {}) {
    return TCompiledRouteProfile(p, nullptr, gradients,
                                 std::make_shared<std::vector<TExtendedRoadType>>(std::move(types)));
}

TExtendedRoadType Type(FeatureInfo f) {
    TExtendedRoadType t;
    t.featureInfo = f;
    return t;
}

}  // namespace

TEST(CompiledRouteProfile, DefaultAndCarTables) {
    const TCompiledRouteProfile empty;
    // 512 is 2 x 8 x 32: an index is 256 for toll roads, plus 32 times the gradient class, plus
    // the road type.
    EXPECT_EQ(empty.roadTypeCosts.size(), 512u);
    EXPECT_EQ(empty.roadTypeCosts[7].restrictionMask, 0xFC000000u);
    EXPECT_EQ(empty.roadTypeCosts[7].preferenceRatio, 256);
    EXPECT_EQ(empty.serialNumber, 0u);
    EXPECT_EQ(empty.minCostPerMetre, 1u);
    EXPECT_EQ(empty.vehicle.flags, 0x24000000u);

    const TCompiledRouteProfile car = Compile(RouteProfile());
    const TRoadTypeCost& motorway = car.roadTypeCosts[0];
    // 2048 / 100 = 20.48 is rounded to 20. The preference adds a bonus of 30 km/h: 2048 / 130 =
    // 15.75 gives 16, and the ratio 256 x 130 / 100 = 332.8 gives 333.
    EXPECT_EQ(motorway.cost, 20);
    EXPECT_EQ(motorway.preferenceCost, 16);
    EXPECT_EQ(motorway.preferenceRatio, 333);
    EXPECT_EQ(motorway.speed, 100);
    EXPECT_EQ(car.minCostPerMetre, 16u);
    // A metre at v km/h takes 3.6 / v seconds and costs 2048 / v, so one second is worth 2048 /
    // 3.6 = 568.9, rounded to 569. Turn costs are seconds times this.
    EXPECT_EQ(car.turnCost, 4 * 569);
    EXPECT_EQ(car.uTurnCost, 300 * 569);
    EXPECT_EQ(car.trafficLightCost, 10 * 569);
    EXPECT_EQ(car.tollFactor, 256u);
    EXPECT_EQ(car.shortestMode, 0u);
    EXPECT_NE(car.serialNumber, 0u);
    // Unused road types: cycleway, railway.
    EXPECT_EQ(car.roadTypeCosts[17].cost, -1);
    EXPECT_EQ(car.roadTypeCosts[17].preferenceCost, -1);
    EXPECT_EQ(car.roadTypeCosts[24].speed, 0);
    // Toll entries cost the same when toll roads are not penalised; without gradients all
    // classes are the same.
    for (int j = 0; j < 8; j++)
        for (int k = 0; k < 2; k++) EXPECT_EQ(car.roadTypeCosts[size_t(k * 256 + j * 32)].cost, 20);
}

TEST(CompiledRouteProfile, SpeedsBonusesAndModes) {
    RouteProfile p;
    // Speed plus bonus is exactly 0, the border of being usable. The entry then counts as a road
    // of 1 km/h, costing 2048 / 1 and not 2048 / 5 = 410, and has no preference cost.
    p.speed[3] = 5;
    p.bonus[3] = -5;  // usable only as a restricted road
    p.speed[4] = 3000;
    p.speed[5] = 1;
    p.bonus[5] = 0;
    p.speed[6] = 10;
    p.bonus[6] = -11;  // preference below 0: not usable
    p.restrictionOverride[7] = 0x0C000000;
    const TCompiledRouteProfile c = Compile(p, false, {Type(Road(3)), Type(Road(5))});
    EXPECT_EQ(c.roadTypeCosts[3].cost, 2048);
    EXPECT_EQ(c.roadTypeCosts[3].preferenceCost, -1);
    EXPECT_EQ(c.roadTypeCosts[3].speed, 1);
    EXPECT_EQ(c.extendedRoadCosts[0].cost, 2048);
    EXPECT_TRUE(c.extendedRoadCosts[0].restricted);
    EXPECT_FALSE(c.extendedRoadCosts[1].restricted);
    EXPECT_EQ(c.roadTypeCosts[4].cost, 1);
    EXPECT_EQ(c.roadTypeCosts[5].cost, 2048);
    EXPECT_EQ(c.roadTypeCosts[6].cost, -1);
    EXPECT_EQ(c.roadTypeCosts[6].speed, 0);
    // The override bits are taken out of the default mask: 0xFC000000 without 0x0C000000 leaves
    // 0xF0000000.
    EXPECT_EQ(c.roadTypeCosts[7].restrictionMask, 0xF0000000u);
    EXPECT_EQ(c.minCostPerMetre, 1u);  // the 3000 km/h road

    // Shortest by distance: every usable preference costs 1.
    RouteProfile shortest;
    shortest.shortest = true;
    shortest.tollPenalty = 0.5;  // no effect outside fastest mode
    const TCompiledRouteProfile s = Compile(shortest);
    EXPECT_EQ(s.shortestMode, 1u);
    EXPECT_EQ(s.minCostPerMetre, 1u);
    EXPECT_EQ(s.tollFactor, 256u);
    // Only the preference changes in this mode. The time cost stays 20, also for the toll entry,
    // which would cost 41 in fastest mode.
    EXPECT_EQ(s.roadTypeCosts[0].preferenceCost, 1);
    EXPECT_EQ(s.roadTypeCosts[0].cost, 20);
    EXPECT_EQ(s.roadTypeCosts[256].cost, 20);
    EXPECT_EQ(s.roadTypeCosts[17].preferenceCost, -1);
    // Shortest by time: the preference is the time cost.
    shortest.shortestByTime = true;
    const TCompiledRouteProfile t = Compile(shortest);
    EXPECT_EQ(t.shortestMode, 2u);
    EXPECT_EQ(t.roadTypeCosts[0].preferenceCost, 20);
    EXPECT_EQ(t.minCostPerMetre, 1u);
}

TEST(CompiledRouteProfile, TollsAndGradients) {
    RouteProfile p;
    p.tollPenalty = 0.5;
    const TCompiledRouteProfile toll = Compile(p, true);
    // The factor is (1 - penalty) x 256, so 0.5 gives 128; below, 7 is clamped to 0 and -1 to 256.
    // A factor of 0 leaves toll roads no speed, which makes them unusable.
    EXPECT_EQ(toll.tollFactor, 128u);
    EXPECT_EQ(toll.roadTypeCosts[256].cost, 41);  // 2048 / 50
    EXPECT_EQ(toll.roadTypeCosts[256].speed, 100);
    // The preference speed takes the toll factor on the toll speed once more: (30 + 50) x 0.5.
    EXPECT_EQ(toll.roadTypeCosts[256].preferenceCost, 51);
    EXPECT_EQ(toll.roadTypeCosts[0].cost, 20);
    // Gradients apply on motorways (class up2: -8 km/h), not on residential roads.
    EXPECT_EQ(toll.roadTypeCosts[2 * 32].speed, 92);
    EXPECT_EQ(toll.roadTypeCosts[2 * 32 + 10].speed, 40);
    const TCompiledRouteProfile flat = Compile(p, false);
    EXPECT_EQ(flat.roadTypeCosts[2 * 32].speed, 100);
    p.tollPenalty = 7;
    EXPECT_EQ(Compile(p).tollFactor, 0u);
    EXPECT_EQ(Compile(p).roadTypeCosts[256].cost, -1);
    p.tollPenalty = -1;
    EXPECT_EQ(Compile(p).tollFactor, 256u);
    // A large bonus saturates the ratio rather than overflowing it.
    RouteProfile big;
    // Both numbers are finite and so pass the check for finite input, but their quotient of 1e600
    // exceeds the range of a double. It has to be limited before the conversion to an integer,
    // which is undefined for such a value.
    big.speed[2] = 1e-300;
    big.bonus[2] = 1e300;
    EXPECT_EQ(Compile(big).roadTypeCosts[2].preferenceRatio, 2147483647);
}

TEST(CompiledRouteProfile, ExtendedRoadCosts) {
    RouteProfile p;
    p.vehicle.height = 4.1;
    p.vehicle.hazmat = true;
    TExtendedRoadType low = Type(Road(0, 0x80000000));
    low.height = 4.0f;
    TExtendedRoadType high = low;
    high.height = 4.2f;
    TExtendedRoadType noHazmat = Type(Road(0, 0x80000000));
    noHazmat.hazmat = true;
    const TCompiledRouteProfile c =
        Compile(p, false,
                {low, high, noHazmat, Type(Road(0, SpeedLimit(200))), Type(Road(0, SpeedLimit(50))),
                 Type(Road(0, SpeedLimit(50) | FeatureInfo::TollBit)), Type(Road(9, FeatureInfo::WrongWayBit)),
                 Type(Road(9, FeatureInfo::NoMotorVehiclesBit)), Type(Road(17)), Type(FeatureInfo())});
    const auto& e = c.extendedRoadCosts;
    ASSERT_EQ(e.size(), 10u);
    EXPECT_EQ(e[0].cost, -1);  // a truck of 4.1 m under a 4.0 m limit
    EXPECT_EQ(e[1].cost, 16);
    EXPECT_EQ(e[2].cost, -1);
    EXPECT_EQ(e[3].cost, 16);  // 200 x 333 >> 8 = 260; 2048 / 260 = 7 is not above 16
    EXPECT_EQ(e[4].cost, 31);  // 50 x 333 >> 8 = 65; 2048 / 65
    // The larger of the table cost and the limit's cost is kept. The division truncates here, 31.5
    // to 31, while the table entries are rounded.
    EXPECT_EQ(e[5].cost, 31);  // toll factor 256 changes nothing
    EXPECT_EQ(e[6].cost, -1);  // wrong way for a vehicle obeying one-way rules
    EXPECT_TRUE(e[7].restricted);
    EXPECT_EQ(e[8].cost, -1);
    EXPECT_FALSE(e[9].restricted);  // a non-route takes the table's first entry
    // A vehicle without limits ignores the limits of the roads.
    const TCompiledRouteProfile car = Compile(RouteProfile(), false, {low, noHazmat});
    EXPECT_EQ(car.extendedRoadCosts[0].cost, 16);
    EXPECT_EQ(car.extendedRoadCosts[1].cost, 16);
    // No types: no extended costs.
    EXPECT_TRUE(TCompiledRouteProfile(RouteProfile(), nullptr, false, nullptr).extendedRoadCosts.empty());
}

TEST(CompiledRouteProfile, TurnCosts) {
    RouteProfile p;
    p.turnTime = 4;
    p.uTurnTime = 300;
    p.crossTrafficTurnTime = 12;
    p.trafficLightTime = 10;
    const TCompiledRouteProfile car = Compile(p);
    RouteProfile walkProfile(RouteProfileType::Walk);
    const TCompiledRouteProfile walk = Compile(walkProfile);
    using namespace TurnFlag;
    // The two functions report a forbidden turn differently: GetTurnCost returns the largest
    // unsigned value, GetTurnCostAndTime a cost of -1. The walk profile ignores the restriction
    // and pays as if the flag were absent.
    EXPECT_EQ(GetTurnCost(Restricted | NearlyStraight, car), 0xFFFFFFFFu);
    EXPECT_EQ(GetTurnCost(Restricted | NearlyStraight, walk), 0u);
    EXPECT_EQ(GetTurnCost(Restricted, walk), uint32_t(2 * 569));
    EXPECT_EQ(GetTurnCostAndTime(Restricted, car), std::make_pair(-1, 0));
    // Only a U-turn: no choice and no signals, so nothing is charged for a junction.
    EXPECT_EQ(GetTurnCostAndTime(UTurn, car), std::make_pair(0, 0));
    EXPECT_EQ(GetTurnCost(UTurn, car), uint32_t(300 * 569));
    EXPECT_EQ(GetTurnCost(NearlyStraight, car), 0u);
    EXPECT_EQ(GetTurnCost(NearlyStraight | ImportantJunction, car), uint32_t(4 * 569));
    // Signals take the place of the U-turn cost: 10 seconds are charged, neither 300 nor 310.
    EXPECT_EQ(GetTurnCost(TrafficSignals | UTurn, car), uint32_t(10 * 569));
    EXPECT_EQ(GetTurnCost(CrossTraffic, car), uint32_t(12 * 569));
    EXPECT_EQ(GetTurnCost(MotorwayUTurn | UTurn, car), 1024000u);
    EXPECT_EQ(GetTurnCostAndTime(Choice | CrossTraffic, car), std::make_pair(12 * 569, 12));
    EXPECT_EQ(GetTurnCostAndTime(Choice | NearlyStraight | TrafficSignals, car), std::make_pair(10 * 569, 10));
    EXPECT_EQ(GetTurnCostAndTime(MotorwayUTurn, car), std::make_pair(1024000, 0));
    // Shortest by distance: the penalty alone, the turn time kept.
    p.shortest = true;
    const TCompiledRouteProfile shortest = Compile(p);
    EXPECT_EQ(GetTurnCostAndTime(Choice | UTurn, shortest), std::make_pair(0, 300));
    EXPECT_EQ(GetTurnCostAndTime(Choice | UTurn | MotorwayUTurn, shortest), std::make_pair(1024000, 300));
    // Turn times: negative costs 0, huge saturates.
    p.turnTime = -5;
    p.uTurnTime = 2147483647;
    const TCompiledRouteProfile odd = Compile(p);
    EXPECT_EQ(odd.turnCost, 0);
    // 2147483647 x 569 does not fit in 32 bits, and a wrapped product could turn a huge penalty
    // into a small or negative one.
    EXPECT_EQ(odd.uTurnCost, 0x7FFFFFFF);
}

TEST(CompiledRouteProfile, NumbersThatAreNotFiniteAreRefused) {
    const double inf = INFINITY, nan = std::nan("");
    auto code = [](auto change) {
        RouteProfile p;
        change(p);
        return OrvalisTest::CodeOf([&] { Compile(p); });
    };
    EXPECT_EQ(code([&](RouteProfile& p) { p.speed[3] = inf; }), 15u);
    EXPECT_EQ(code([&](RouteProfile& p) { p.bonus[31] = nan; }), 15u);
    EXPECT_EQ(code([&](RouteProfile& p) { p.gradientSpeed[0] = -inf; }), 15u);
    EXPECT_EQ(code([&](RouteProfile& p) { p.gradientBonus[7] = nan; }), 15u);
    // A NaN compares false with both bounds, so clamping the penalty cannot be relied on to catch
    // it.
    EXPECT_EQ(code([&](RouteProfile& p) { p.tollPenalty = nan; }), 15u);
    EXPECT_EQ(code([&](RouteProfile& p) { p.vehicle.weight = inf; }), 0u);
}

TEST(CompiledRouteProfile, SerialNumbersAreDistinctAcrossThreads) {
    constexpr int kThreads = 8, kEach = 2000;
    std::vector<std::vector<uint32_t>> numbers(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&numbers, i] {
            // Each thread appends only to its own inner vector, and the outer one has its full
            // size before the first thread starts, so the lists need no lock.
            for (int n = 0; n < kEach; n++) numbers[size_t(i)].push_back(NextCompiledProfileSerialNumber());
        });
    for (std::thread& t : threads) t.join();
    // Duplicates vanish in a set, so it reaches 8 x 2000 = 16000 entries only if no number was
    // given out twice. Zero must not occur, as it belongs to the default-constructed profile.
    std::set<uint32_t> all;
    for (const auto& list : numbers) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
    EXPECT_EQ(all.count(0), 0u);
    const TCompiledRouteProfile a = Compile(RouteProfile()), b = Compile(RouteProfile());
    EXPECT_NE(a.serialNumber, b.serialNumber);
    const TCompiledRouteProfile copy = a;
    EXPECT_EQ(copy.serialNumber, a.serialNumber);
    EXPECT_EQ(copy.extendedRoadTypes, a.extendedRoadTypes);  // shared
}
