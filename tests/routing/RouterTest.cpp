/*
 * Checks the behaviour that routers share, through a TTestRouter whose public members set the road
 * types, the driving side and whether a profile may be set. One test asks a router with nothing
 * set up for its answers. The other sets a series of profiles on a single router, so each step
 * starts from the profile and serial number that the step before it left, and the steps cannot be
 * reordered.
 */
#include "routing/routers/Router.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ResultCode.h"
#include "TestRouter.h"
#include "routing/route/ExtendedRoadType.h"

using namespace OrvalisCore;

using OrvalisTest::TTestRouter;

TEST(Router, BaseAnswers) {
    TTestRouter router;
    EXPECT_EQ(router.Profile(), RouteProfile());
    EXPECT_EQ(router.CompiledProfile().serialNumber, 0u);  // the default compiled profile
    EXPECT_TRUE(router.UseDynamicRoutingInfo());
    EXPECT_FALSE(router.HasGradients());
    EXPECT_EQ(router.DynamicRoutingInfo()->Router(), &router);
    EXPECT_TRUE(router.DynamicRoutingInfo()->Empty());
    EXPECT_EQ(router.Map(), nullptr);
    EXPECT_TRUE(router.Locale().empty());
    EXPECT_EQ(router.GetBuiltInProfileCount(), 0u);
    EXPECT_EQ(router.GetBuiltInProfile(0), nullptr);
    EXPECT_EQ(router.GetBuiltInProfileIndex(), 0u);
    // There are no built-in profiles, so even index 0 is out of range and is refused with code 7.
    EXPECT_EQ(OrvalisTest::CodeOf([&] { router.SelectBuiltInProfile(0); }), 7u);
    EXPECT_FALSE(router.RoadIsInArea(1, TDynamicRoutingArea()));
    Outline area;
    // Through an A* router over the map's databases: there are none (15).
    EXPECT_EQ(OrvalisTest::CodeOf([&] { router.GetReachableArea(area, Point{0, 0}, 100); }), 15u);
    const Rect extent = router.GetExtent();
    // The four coordinates are joined with OR, which gives 0 only if each of them is 0.
    EXPECT_EQ(extent.minX | extent.minY | extent.maxX | extent.maxY, 0);
    // The qualified name calls the base class version directly, passing over any override in the
    // test router.
    EXPECT_EQ(router.Router::CRouter::GetExtendedRoadTypes(), nullptr);
    // The codes every path search fails with.
    EXPECT_EQ(ErrorString(ErrorCode::NoRoadsNearStart), "routing failed: no roads found near start of route");
    EXPECT_EQ(ErrorString(ErrorCode::NoRoadsNearEnd), "routing failed: no roads found near end of route");
    EXPECT_EQ(ErrorString(ErrorCode::NotConnected), "routing failed: start and end not connected");
}

TEST(Router, SetProfileCompilesOnlyWhatChanged) {
    TTestRouter router;
    // The map yields two extended road types, which is why the compiled profile below has two road
    // costs.
    router.types = MakeExtendedRoadTypeVector(InitExtendedRoadTypeMap());
    EXPECT_EQ(router.SetProfile(RouteProfile(), false), 0);
    EXPECT_EQ(router.CompiledProfile().serialNumber, 0u);  // equal: not compiled
    EXPECT_EQ(router.SetProfile(RouteProfile(), true), 0);
    const uint32_t forced = router.CompiledProfile().serialNumber;
    EXPECT_NE(forced, 0u);
    EXPECT_EQ(router.CompiledProfile().extendedRoadCosts.size(), 2u);
    EXPECT_EQ(router.CompiledProfile().dynamicRoutingInfo, nullptr);  // the store is empty
    const RouteProfile walk(RouteProfileType::Walk);
    EXPECT_EQ(router.SetProfile(walk, false), 0);
    EXPECT_EQ(router.Profile(), walk);
    EXPECT_EQ(router.CompiledProfile().vehicle.flags, 0x08000000u);
    // Compiling gives the profile a new serial number, so a changed number shows that a
    // compilation took place.
    EXPECT_NE(router.CompiledProfile().serialNumber, forced);

    // Without a known driving side a cross-traffic turn costs a plain turn.
    router.drivingSideKnown = false;
    EXPECT_EQ(router.SetProfile(RouteProfile(), false), 0);
    EXPECT_EQ(router.Profile().crossTrafficTurnTime, 4);
    // 4 seconds at 569 each make a cost of 2276.
    EXPECT_EQ(router.CompiledProfile().crossTrafficTurnCost, 4 * 569);

    // A profile that cannot be compiled changes nothing.
    const uint32_t serial = router.CompiledProfile().serialNumber;
    RouteProfile bad(RouteProfileType::Cycle);
    bad.bonus[4] = INFINITY;
    EXPECT_EQ(router.SetProfile(bad, false), 15);
    EXPECT_EQ(router.Profile().name, "car");
    EXPECT_EQ(router.CompiledProfile().serialNumber, serial);

    // The refusal comes even when compiling is forced, and the profile set before stays.
    router.canSetProfile = false;
    EXPECT_EQ(router.SetProfile(walk, true), 7);
    EXPECT_EQ(router.Profile().name, "car");
}
