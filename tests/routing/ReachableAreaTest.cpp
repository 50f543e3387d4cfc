// The base router's reachable area: the reach of a limit, and the auxiliary router that
// answers while the reach stays inside its extent.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ResultCode.h"
#include "TestRouter.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "routing/route/AreaOutline.h"

using namespace OrvalisCore;

namespace {

class TAreaRouter final : public OrvalisTest::TTestRouter {
public:
    Rect GetExtent() const override { return extent; }
    // As an auxiliary router: the outline of the roads it reached.
    void GetReachableArea(Outline& area, Point start, uint32_t limit) override {
        if (!answers) return CRouter::GetReachableArea(area, start, limit);
        ++calls;
        area = TraceAreaOutline(reached);
    }

    void SetAuxiliary(std::unique_ptr<CRouter> router) { iAuxiliaryRouter = std::move(router); }

    bool answers = false;
    Rect extent;
    Outline reached;
    int calls = 0;
};

}  // namespace

TEST(ReachableArea, ReachOfALimit) {
    TAreaRouter router;
    ASSERT_EQ(router.SetProfile(RouteProfile(), true), 0);
    const double fastest = 2048.0 / router.CompiledProfile().minCostPerMetre;  // km/h
    // An hour at the fastest speed.
    EXPECT_EQ(router.ReachInMapUnits(569 * 3600, Point()), int64_t(3600 * fastest / 3.6 * 32));
    EXPECT_EQ(router.ReachInMapUnits(0, Point()), 0);
    EXPECT_EQ(router.ReachInMapUnits(UINT32_MAX, Point()), INT32_MAX);

    RouteProfile shortest;
    shortest.shortest = true;
    ASSERT_EQ(router.SetProfile(shortest, false), 0);
    EXPECT_EQ(router.ReachInMapUnits(1500, Point()), 1500 * 32);
    EXPECT_EQ(router.ReachInMapUnits(UINT32_MAX, Point()), INT32_MAX);
}

// The reach is in map units at the start: on a Web Mercator map a metre on the ground is
// about 32 / cos(latitude) map units (within the 0.7 % between the sphere the map is drawn
// on and the WGS84 ellipsoid that routes are measured on); a map without a projection
// keeps 32.
TEST(ReachableArea, ReachAtTheLatitudeOfTheStart) {
    TAreaRouter router;
    RouteProfile shortest;
    shortest.shortest = true;
    ASSERT_EQ(router.SetProfile(shortest, false), 0);
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    CMemoryMapDataBase mercator(param), bare;
    router.SetMapDataBases({&mercator});
    for (const double latitude : {0.0, 50.0, 65.0, -65.0}) {
        Point start;
        mercator.DegreesToMapPoint(7, latitude, start);
        const double expected = 1500 * 32 / std::cos(latitude * std::numbers::pi / 180);
        EXPECT_NEAR(double(router.ReachInMapUnits(1500, start)), expected, 0.007 * expected) << latitude;
    }
    router.SetMapDataBases({&bare});
    EXPECT_EQ(router.ReachInMapUnits(1500, Point(0, 300000000)), 1500 * 32);
}

TEST(ReachableArea, AuxiliaryRouterAnswersInsideItsExtent) {
    TAreaRouter router;
    RouteProfile shortest;
    shortest.shortest = true;
    ASSERT_EQ(router.SetProfile(shortest, false), 0);
    auto auxiliary = std::make_unique<TAreaRouter>();
    TAreaRouter& aux = *auxiliary;
    aux.answers = true;
    aux.extent = Rect(-100000, -100000, 100000, 100000);
    Contour& road = aux.reached.AppendContour();
    road.AppendPoint(OutlinePoint(0, 0));
    road.AppendPoint(OutlinePoint(20000, 30000));
    router.SetAuxiliary(std::move(auxiliary));

    Outline area;
    router.GetReachableArea(area, Point(1000, -2000), 1000);  // 32000 map units each way
    EXPECT_EQ(aux.calls, 1);
    ASSERT_GT(area.ContourCount(), 0u);
    EXPECT_TRUE(area.Contains(10000, 15000));
    // A reach beyond the extent needs a new A* router over the map's roads: without
    // databases there are none (15), and the old auxiliary router stays.
    EXPECT_EQ(OrvalisTest::CodeOf([&] { router.GetReachableArea(area, Point(80000, 0), 1000); }), 15u);
    EXPECT_EQ(aux.calls, 1);
    // Near the edges of the int32 range the square is held inside it.
    EXPECT_EQ(OrvalisTest::CodeOf([&] { router.GetReachableArea(area, Point(INT32_MAX, INT32_MIN), UINT32_MAX); }),
              15u);
}
