// What an arc costs under a compiled profile: impassable road types, one-way roads, speed
// limits, access bits, saturation and traffic information.

#include <gtest/gtest.h>

#include "mapdata/FeatureInfo.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/RouteProfile.h"
#include "TestRouter.h"

using namespace OrvalisCore;

namespace {

// Checks the numbers ArcCost returns for hand-built road attributes. Road packs the attributes and
// Car fills a small profile, which the first three tests compile directly, while the traffic test
// goes through a router so that entries can be added. Expected costs are mostly taken from the
// compiled tables or from a baseline call, so the tests pin relations between costs rather than
// absolute values. kNotAllowed marks an arc that cannot be used.
constexpr uint32_t kNotAllowed = TCompiledRouteProfile::kNotAllowed;

// The parts are ORed together, so bits must not overlap the road type, which starts at bit 6.
// Callers put a speed limit at bit 15: Road(3, 10u << 15) gives 3 + 192 + 327680 = 327875.
FeatureInfo Road(uint32_t roadType, uint32_t bits = 0) { return FeatureInfo::FromValue(3 | (roadType << 6) | bits); }

// Car profile: road type 3 at 50 km/h with a bonus, type 4 unusable.
RouteProfile Car(bool shortest = false, uint32_t flags = TVehicle::MotorVehicle | TVehicle::ObeysOneWay) {
    RouteProfile p;
    p.speed[3] = 50;
    p.bonus[3] = 10;
    p.speed[4] = 0;
    p.shortest = shortest;
    // Without ObeysOneWay the profile may go against a one-way road at the normal preferred cost.
    p.vehicle.flags = flags;
    return p;
}

TCompiledRouteProfile Compile(const RouteProfile& p) { return TCompiledRouteProfile(p, nullptr, false, nullptr); }

}  // namespace

TEST(ArcCost, CasesAgainstTheProfileTables) {
    const TCompiledRouteProfile car = Compile(Car());
    const TCompiledRouteProfile shortest = Compile(Car(true));
    const TCompiledRouteProfile ignoresOneWay = Compile(Car(false, TVehicle::MotorVehicle));
    // The table is indexed by RouteTypeIndex(), not by the raw road type.
    const TRoadTypeCost& type3 = car.roadTypeCosts[Road(3).RouteTypeIndex()];
    ASSERT_GT(type3.preferenceCost, 0);
    ASSERT_GT(type3.cost, type3.preferenceCost);  // the bonus makes the preference cheaper
    // 100 is the arc length passed to ArcCost below, so these are length times cost per unit.
    const uint32_t plain = 100 * uint32_t(type3.cost), preferred = 100 * uint32_t(type3.preferenceCost);
    const FeatureInfo oneWay = Road(3, FeatureInfo::OneWayBit);
    const FeatureInfo noCars = Road(3, FeatureInfo::NoMotorVehiclesBit);
    // The direction is given twice, in info through ForDirection and in forward, and the two must
    // agree. Allowing restricted arcs opens the no-cars road, but at the plain cost without the
    // bonus; it opens neither an unusable type nor the wrong way along a one-way road.
    struct Case {
        const char* what;
        const TCompiledRouteProfile& profile;
        FeatureInfo info;
        bool forward;
        bool allowRestricted;
        uint32_t cost;
    } cases[] = {
        {"plain", car, Road(3), true, false, preferred},
        {"unusable type forward", car, Road(4), true, true, kNotAllowed},
        {"unusable type backward", car, Road(4).ForDirection(false), false, true, kNotAllowed},
        {"unusable type with access bits", car, Road(4, FeatureInfo::NoCyclesBit), true, true, kNotAllowed},
        {"along one-way", car, oneWay.ForDirection(true), true, false, preferred},
        {"against one-way", car, oneWay.ForDirection(false), false, false, kNotAllowed},
        {"against one-way, restricted allowed", car, oneWay.ForDirection(false), false, true, kNotAllowed},
        {"against one-way, shortest", shortest, oneWay.ForDirection(false), false, false, kNotAllowed},
        {"along one-way, shortest", shortest, oneWay.ForDirection(true), true, false, 100},
        {"against one-way, rules ignored", ignoresOneWay, oneWay.ForDirection(false), false, false, preferred},
        {"no cars", car, noCars, true, false, kNotAllowed},
        {"no cars, restricted allowed", car, noCars, true, true, plain},
        {"no cyclists, for a car", car, Road(3, FeatureInfo::NoCyclesBit), true, false, preferred},
        {"fast speed limit", car, Road(3, 200u << 15), true, false, preferred},
        {"slow speed limit", car, Road(3, 10u << 15), true, false, 100 * std::max<uint32_t>(2048 / ((10 * type3.preferenceRatio) >> 8), type3.preferenceCost)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.profile.ArcCost(0, c.info, 100, c.allowRestricted, c.forward), c.cost);
    }
    EXPECT_TRUE(car.ArcIsRestricted(0, noCars, true));
    EXPECT_FALSE(car.ArcIsRestricted(0, oneWay.ForDirection(true), true));
}

TEST(ArcCost, SpeedLimitsOnlyRaiseTheCost) {
    const TCompiledRouteProfile car = Compile(Car());
    const uint32_t free = car.ArcCost(0, Road(3), 1000, false, true);
    // Zero is left out because Road(3, 0) is the baseline itself.
    for (uint32_t limit = 1; limit <= 255; ++limit) {
        const uint32_t cost = car.ArcCost(0, Road(3, limit << 15), 1000, false, true);
        EXPECT_GE(cost, free) << limit;
        // Only limits below the profile's 50 km/h must cost strictly more; from 50 up, the cost
        // merely may not drop.
        if (limit < 50) {
            EXPECT_GT(cost, free) << limit;
        }
        // With a toll the factor slows the vehicle further, never speeds it up.
        EXPECT_GE(car.ArcCost(0, Road(3, (limit << 15) | FeatureInfo::TollBit), 1000, false, true),
                  car.ArcCost(0, Road(3, FeatureInfo::TollBit), 1000, false, true));
    }
}

TEST(ArcCost, ProductsAndSumsSaturate) {
    const TCompiledRouteProfile car = Compile(Car());
    // A product that is too large stops one below kNotAllowed, so a very long arc stays distinct
    // from a forbidden one.
    EXPECT_EQ(car.ArcCost(0, Road(3), 0xFFFFFFFF, false, true), kNotAllowed - 1);
    EXPECT_EQ(car.ArcCost(0, Road(3, 1u << 15), 0x7FFFFFFF, false, true), kNotAllowed - 1);
    // Sums, unlike products, may reach kNotAllowed itself: -16 + 256 would pass it by 240 and is
    // held there, while -16 + 15 stays exact at one below.
    EXPECT_EQ(SaturatingCostSum(kNotAllowed - 1, 1), kNotAllowed);
    EXPECT_EQ(SaturatingCostSum(kNotAllowed - 16, 256), kNotAllowed);
    EXPECT_EQ(SaturatingCostSum(kNotAllowed - 16, 15), kNotAllowed - 1);
}

// Road entries of traffic information: another vehicle type's entry changes nothing, a
// closure for the profile's types blocks only its own direction, a slow entry lowers the limit.
TEST(ArcCost, TrafficInformationOnRoadEntries) {
    OrvalisTest::TTestRouter router;
    ASSERT_EQ(router.SetProfile(Car(), true), 0);
    const TCompiledRouteProfile& profile = router.CompiledProfile();
    const uint32_t free = profile.ArcCost(7, Road(3), 100, false, true);
    router.AddTrafficInfoForRoads(1, {TArcRef{7, 1}}, 0, TVehicle::Pedestrian);
    EXPECT_EQ(router.CompiledProfile().ArcCost(7, Road(3), 100, false, true), free);
    // Speed 0 closes the arc. The 1 in TArcRef{7, 1} selects the forward direction, so the
    // backward cost must stay at free.
    router.AddTrafficInfoForRoads(2, {TArcRef{7, 1}}, 0, TVehicle::MotorVehicle);
    EXPECT_EQ(router.CompiledProfile().ArcCost(7, Road(3), 100, false, true), kNotAllowed);
    EXPECT_EQ(router.CompiledProfile().ArcCost(7, Road(3), 100, false, false), free);
    EXPECT_EQ(router.CompiledProfile().ArcCost(0, Road(3), 100, false, true), free);  // no handle, no traffic
    EXPECT_TRUE(router.CompiledProfile().ArcIsRestricted(7, Road(3), true));
    // Direction 0 is backward, so only the call with forward false sees the 10 km/h, which is
    // below the profile's 50.
    router.AddTrafficInfoForRoads(3, {TArcRef{8, 0}}, 10, TVehicle::MotorVehicle);
    EXPECT_GT(router.CompiledProfile().ArcCost(8, Road(3), 100, false, false), free);
    EXPECT_EQ(router.CompiledProfile().ArcCost(8, Road(3), 100, false, true), free);
}
