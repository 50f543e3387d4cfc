// The road nearest to a point over an in-memory map near the equator (32 map units to the
// metre): the winner's values, the profile's roads only, nothing in reach, and a one-way
// road stored against its direction.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AStarTestRoads.h"
#include "ResultCode.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "routing/route/NearestRoad.h"
#include "routing/route/RouteProfile.h"
#include "routing/route/RouterWaypoint.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

constexpr uint32_t kOneWayAgainst = FeatureInfo::OneWayBit | FeatureInfo::WrongWayBit;

// "Main" (ref A1) runs east along y = 0 from x = 0 to 200 m; a footway runs east along
// y = 20 m; "Back", one-way westward but stored west to east, along y = -60 m.
struct TRoadMap {
    TRoadMap() {
        using namespace std::string_literals;
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        auto db = std::make_unique<CMemoryMapDataBase>(param);
        InsertRoadWithAttributes(*db, {Point(0, 0), Point(100 * M, 0), Point(200 * M, 0)}, RoadInfo(3),
                                 u"Main\0ref=A1"s);
        InsertRoad(*db, {Point(0, 20 * M), Point(200 * M, 20 * M)}, RoadInfo(20), "Path");
        InsertRoad(*db, {Point(0, -60 * M), Point(100 * M, -60 * M), Point(200 * M, -60 * M)},
                   RoadInfo(3, kOneWayAgainst), "Back");
        auto set = std::make_shared<CMapDataBaseArray>();
        set->Add(std::move(db));
        map = std::make_shared<CMap>(std::make_shared<CEngine>(), set, 256, 256);
    }
    TNearestRoadInfo Find(Point2<double> p, const RouteProfile* profile = nullptr, double heading = -1) const {
        TNearestRoadInfo info;
        FindNearestRoad(*map, "en", info, profile, p, heading, nullptr);
        return info;
    }
    std::shared_ptr<CMap> map;
};

}  // namespace

// 12 m north of Main at x = 50 m the car takes Main (the footway, 8 m away, is not for cars);
// a walker takes the footway. South of Main, on its right, the car heads east.
TEST(NearestRoad, NearestRoadOfTheProfile) {
    TRoadMap m;
    EXPECT_EQ(m.Find({50.0 * M, 12.0 * M}).name, String(u"Main"));
    const TNearestRoadInfo car = m.Find({50.0 * M, -12.0 * M});
    EXPECT_EQ(car.name, String(u"Main"));
    EXPECT_EQ(car.ref, String(u"A1"));
    EXPECT_EQ(car.featureInfo.Value(), RoadInfo(3));
    EXPECT_EQ(car.nearestPoint, Point(50 * M, 0));
    EXPECT_NEAR(car.distance, 12, 0.05);  // metres at the equator
    EXPECT_NEAR(car.heading, 90, 1e-6);   // east
    EXPECT_GT(car.direction.x, 0);
    EXPECT_EQ(car.direction.y, 0);
    EXPECT_EQ(car.path.PointCount(), 3u);

    const RouteProfile walk(RouteProfileType::Walk);
    const TNearestRoadInfo walker = m.Find({50.0 * M, 12.0 * M}, &walk);
    EXPECT_EQ(walker.name, String(u"Path"));
    EXPECT_EQ(walker.nearestPoint, Point(50 * M, 20 * M));
    EXPECT_NEAR(walker.distance, 8, 0.05);
}

// The road is given in its direction of travel, its wrong-way bit cleared; the one-way bit
// stays. A car, which obeys one-way rules, finds it as a walker does: the stored direction
// decides only which way it is driven, not whether it is a road for the car.
TEST(NearestRoad, OneWayStoredAgainstItsDirection) {
    TRoadMap m;
    const RouteProfile car(RouteProfileType::Car), walk(RouteProfileType::Walk);
    for (const RouteProfile* profile : {&car, &walk}) {
        const TNearestRoadInfo info = m.Find({150.0 * M, -62.0 * M}, profile);
        EXPECT_EQ(info.name, String(u"Back"));
        EXPECT_EQ(info.featureInfo.Value(), RoadInfo(3, FeatureInfo::OneWayBit));
        ASSERT_EQ(info.path.PointCount(), 3u);
        EXPECT_EQ(info.path.Point(0).ToPoint(), Point(200 * M, -60 * M));
        EXPECT_EQ(info.path.Point(2).ToPoint(), Point(0, -60 * M));
        EXPECT_NEAR(info.heading, -90, 1e-6);  // west, as azimuths from -180 to 180 go
        EXPECT_LT(info.direction.x, 0);
    }
}

// 150 m from every road with the default reach of 100 m: not found, the info reset. A
// point outside the int32 range is refused.
TEST(NearestRoad, NothingInReach) {
    TRoadMap m;
    TNearestRoadInfo info = m.Find({50.0 * M, 12.0 * M});
    EXPECT_EQ(CodeOf([&] { FindNearestRoad(*m.map, "", info, nullptr, {100.0 * M, 170.0 * M}, -1, nullptr); }), 6u);
    EXPECT_EQ(info.featureInfo.Value(), FeatureInfo::DefaultValue);
    EXPECT_TRUE(info.name.IsEmpty());
    EXPECT_EQ(info.path.PointCount(), 0u);
    TRoadMatchParams wide;
    wide.maxRoadDistance = 200;
    FindNearestRoad(*m.map, "", info, nullptr, {100.0 * M, 170.0 * M}, -1, &wide);
    EXPECT_EQ(info.name, String(u"Main"));
    EXPECT_NEAR(info.distance, 170, 0.1);
    EXPECT_EQ(CodeOf([&] { FindNearestRoad(*m.map, "", info, nullptr, {3e9, 0}, -1, nullptr); }), 15u);
}
