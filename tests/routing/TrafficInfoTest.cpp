// The traffic store, the router's traffic operations, the compiled profile's view of the
// store and the TrafficInfo element.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "ResultCode.h"
#include "TestRouter.h"
#include "base/OutputStream.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/route/TrafficInfo.h"
#include "routing/routers/Router.h"

using namespace OrvalisCore;

namespace {

constexpr uint32_t kCar = 0x24000000;   // motor vehicle obeying one-way
constexpr uint32_t kWalk = 0x08000000;  // pedestrian

// A router whose arcs are single points: an arc lies in an area when its point lies in the
// area's bounds, and is near a point within the distance (metres, 32 map units each).
class TTrafficRouter final : public OrvalisTest::TTestRouter {
public:
    bool RoadIsInArea(uint64_t arc, const TDynamicRoutingArea& area) const override {
        geometryTests++;
        auto i = arcs.find(arc);
        return i != arcs.end() && area.bounds.Contains(i->second);
    }
    std::vector<TArcRef> FindNearbyRoads(const TRouterWaypoint& w, double distance) override {
        std::vector<TArcRef> found;
        for (const auto& [arc, p] : arcs)
            if (std::hypot(double(p.x) - w.point.x, double(p.y) - w.point.y) <= distance * 32) found.push_back({arc, 1});
        return found;
    }

    std::map<uint64_t, Point> arcs{{1, {0, 0}}, {2, {3200, 0}}, {3, {100000, 0}}};
    mutable int geometryTests = 0;
};

Outline Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Outline o;
    Contour& c = o.AppendContour();
    for (Point p : {Point(x0, y0), Point(x1, y0), Point(x1, y1), Point(x0, y1)}) c.AppendPoint(OutlinePoint(p));
    return o;  // left open: the store closes it
}

FeatureInfo RoadWithLimit(uint32_t limit) {
    FeatureInfo info(RoadTypes::PrimaryRoad);
    info.SetAttribute(FeatureInfoAttribute::SpeedLimit, int32_t(limit));
    return info;
}

}  // namespace

TEST(TrafficInfo, RequestsAreNormalised) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double speed;
        uint32_t types;
        uint32_t storedSpeed, storedTypes;
    } cases[] = {
        {-3, 0x20000000, 0, 0x20000000},   {300, 0x20000000, 255, 0x20000000}, {27.4, 0, 27, 0x78000000},
        {27.5, 0x80000000, 28, 0x80000000}, {254.5, 0x3FFFFFF, 255, 0x78000000}, {0, 0xFFFFFFFF, 0, 0xFC000000},
    };
    Router::CDynamicRoutingInfo store(nullptr);
    int64_t id = 0;
    for (const Case& c : cases) {
        store.AddRoads(++id, {{7, 1}}, c.speed, c.types);
        store.AddArea(id, Square(0, 0, 1, 1), c.speed, c.types);
        const TDynamicRoadEntry& entry = std::prev(store.RoadEntries().end())->second;  // the newest goes last
        EXPECT_EQ(entry.id, id);
        EXPECT_EQ(entry.speed, c.storedSpeed) << c.speed;
        EXPECT_EQ(entry.vehicleTypes, c.storedTypes) << std::hex << c.types;
        auto area = std::find_if(store.Areas().begin(), store.Areas().end(), [&](auto& a) { return a->id == id; });
        EXPECT_EQ((*area)->speed, c.storedSpeed);
        EXPECT_EQ((*area)->vehicleTypes, c.storedTypes);
    }
    // Speeds that are not numbers are refused before any rounding, with nothing added.
    for (double bad : {std::nan(""), inf, -inf}) {
        EXPECT_EQ(OrvalisTest::CodeOf([&] { store.AddRoads(99, {{7, 1}}, bad, 0); }), 15u);
        EXPECT_EQ(OrvalisTest::CodeOf([&] { store.AddArea(99, Square(0, 0, 1, 1), bad, 0); }), 15u);
    }
    EXPECT_EQ(store.RoadEntries().size(), std::size(cases));
    EXPECT_EQ(store.Areas().size(), std::size(cases));
    store.AddRoads(100, {}, 10, 0);  // no arcs: nothing
    EXPECT_EQ(store.RoadEntries().size(), std::size(cases));
}

TEST(TrafficInfo, StoreKeepsItsOrders) {
    Router::CDynamicRoutingInfo store(nullptr);
    for (auto [id, speed] : {std::pair{1, 50.0}, {2, 30.0}, {3, 50.0}, {4, 0.0}, {5, 255.0}})
        store.AddArea(id, Square(0, 0, 10, 10), speed, 0);
    std::vector<int64_t> ids;
    for (const auto& area : store.Areas()) ids.push_back(area->id);
    EXPECT_EQ(ids, (std::vector<int64_t>{4, 2, 3, 1, 5}));  // a new area goes before those of equal speed
    const TDynamicRoutingArea& area = *store.Areas()[0];
    EXPECT_TRUE(area.outline.Contours()[0].Closed());
    EXPECT_EQ(area.bounds, (Rect{0, 0, 10, 10}));

    // Entries of one arc keep the order they came in, after duplication too.
    const TArcRef a{9, 0}, b{9, 1}, c{2, 1};
    store.AddRoads(10, {a, b}, 40, 0);
    store.AddRoads(11, {a}, 20, 0);
    store.DuplicateRoadEntries(a, c);
    store.DuplicateRoadEntries(a, a);  // onto itself: each entry once more
    std::vector<int64_t> ofC, ofA;
    for (auto [i, end] = store.RoadEntries().equal_range(c); i != end; ++i) ofC.push_back(i->second.id);
    for (auto [i, end] = store.RoadEntries().equal_range(a); i != end; ++i) ofA.push_back(i->second.id);
    EXPECT_EQ(ofC, (std::vector<int64_t>{10, 11}));
    EXPECT_EQ(ofA, (std::vector<int64_t>{10, 11, 10, 11}));
    store.DeleteRoadEntries(a);
    EXPECT_EQ(store.RoadEntries().count(a), 0u);
    EXPECT_EQ(store.RoadEntries().count(b), 1u);

    // An id naming an area and road entries: the area goes first, then the entries.
    store.AddArea(10, Square(0, 0, 1, 1), 60, 0);
    store.Delete(10);
    EXPECT_EQ(store.Areas().size(), 5u);
    EXPECT_EQ(store.RoadEntries().count(b), 1u);
    store.Delete(10);
    EXPECT_EQ(store.RoadEntries().count(b), 0u);
    EXPECT_EQ(store.RoadEntries().count(c), 1u);  // id 11's
    store.Delete(1);
    store.Delete(1);  // no longer there, and no entry of it: nothing
    EXPECT_EQ(store.Areas().size(), 4u);
    store.Clear();
    EXPECT_TRUE(store.Empty());
}

TEST(TrafficInfo, AreasAndEntriesLowerOrCloseArcs) {
    TTrafficRouter router;
    Router::CDynamicRoutingInfo& store = *router.DynamicRoutingInfo();
    store.AddArea(1, Square(-10, -10, 10, 10), 30, kCar);  // holds arc 1 only

    struct Case {
        uint64_t arc;
        uint32_t vehicle;
        FeatureInfo in;
        FeatureInfo out;
        int geometryTests;
    } cases[] = {
        {1, kCar, RoadWithLimit(20), RoadWithLimit(20), 0},  // would not lower: not tested
        {1, kCar, RoadWithLimit(0), RoadWithLimit(30), 1},   // no limit: takes the area's
        {1, kCar, RoadWithLimit(80), RoadWithLimit(30), 1},
        {2, kCar, RoadWithLimit(80), RoadWithLimit(80), 1},  // outside the area
        {1, kWalk, RoadWithLimit(80), RoadWithLimit(80), 0}, // not for this vehicle
        {1, kCar, FeatureInfo(FeatureType(500)), FeatureInfo(FeatureType(500)), 0},  // not a route
    };
    for (const Case& c : cases) {
        router.geometryTests = 0;
        FeatureInfo info = c.in;
        EXPECT_FALSE(store.Apply({c.arc, 1}, c.vehicle, info));
        EXPECT_EQ(info, c.out) << c.arc << " " << c.in.SpeedLimit();
        EXPECT_EQ(router.geometryTests, c.geometryTests) << c.arc << " " << c.in.SpeedLimit();
    }

    // A closing road entry for motor vehicles closes the arc for a car, not for a walker;
    // a lower entry lowers the limit.
    store.AddRoads(2, {{2, 1}}, 0, 0x20000000);
    store.AddRoads(3, {{2, 0}}, 15, 0);
    FeatureInfo info = RoadWithLimit(80);
    EXPECT_TRUE(store.Apply({2, 1}, kCar, info));
    EXPECT_FALSE(store.Apply({2, 1}, kWalk, info));
    EXPECT_EQ(info, RoadWithLimit(80));
    EXPECT_FALSE(store.Apply({2, 0}, kWalk, info));
    EXPECT_EQ(info, RoadWithLimit(15));

    // A closing area closes every road in it, limited or not, and stops the walk.
    store.AddArea(4, Square(-10, -10, 10, 10), -1, 0);
    info = RoadWithLimit(5);
    EXPECT_TRUE(store.Apply({1, 0}, kWalk, info));
    // An empty polygon is harmless.
    store.AddArea(5, Outline(), 0, 0);
    info = RoadWithLimit(5);
    EXPECT_FALSE(store.Apply({3, 1}, kCar, info));
}

TEST(TrafficInfo, RouterOperationsKeepTheCompiledProfileCurrent) {
    TTrafficRouter router;
    ASSERT_EQ(router.SetProfile(RouteProfile(), true), 0);
    EXPECT_EQ(router.CompiledProfile().dynamicRoutingInfo, nullptr);

    // A router without dynamic routing refuses every change.
    router.dynamicRouting = false;
    EXPECT_EQ(OrvalisTest::CodeOf([&] { router.AddTrafficInfoForRoads(1, {{1, 1}}, 10, 0); }), 7u);
    EXPECT_EQ(OrvalisTest::CodeOf([&] { router.AddTrafficInfoForPolygon(1, Square(0, 0, 1, 1), 10, 0); }), 7u);
    EXPECT_EQ(OrvalisTest::CodeOf([&] { router.DeleteTrafficInfo(1); }), 7u);
    EXPECT_TRUE(router.DynamicRoutingInfo()->Empty());
    router.dynamicRouting = true;

    EXPECT_EQ(OrvalisTest::CodeOf([&] { router.AddTrafficInfoForRoads(1, {{1, 1}}, std::nan(""), 0); }), 15u);
    EXPECT_EQ(router.CompiledProfile().dynamicRoutingInfo, nullptr);
    router.AddTrafficInfoForRoads(1, {{1, 1}}, 10, 0);
    EXPECT_EQ(router.CompiledProfile().dynamicRoutingInfo, router.DynamicRoutingInfo());

    EXPECT_TRUE(router.EnableTrafficInfo(false));
    EXPECT_EQ(router.CompiledProfile().dynamicRoutingInfo, nullptr);
    EXPECT_FALSE(router.EnableTrafficInfo(false));
    router.AddTrafficInfoForPolygon(2, Square(0, 0, 1, 1), 10, 0);  // kept, not used
    EXPECT_EQ(router.CompiledProfile().dynamicRoutingInfo, nullptr);
    EXPECT_EQ(router.GetTrafficInfoNearPoint({0, 0}, kCar, 10), 255);
    ASSERT_EQ(router.SetProfile(RouteProfile(RouteProfileType::Walk), false), 0);
    EXPECT_EQ(router.CompiledProfile().dynamicRoutingInfo, nullptr);  // a new compilation leaves it out too
    EXPECT_FALSE(router.EnableTrafficInfo(true));
    EXPECT_EQ(router.CompiledProfile().dynamicRoutingInfo, router.DynamicRoutingInfo());

    // Deleting keeps the store in the compiled profile, even when it is left empty.
    router.DeleteTrafficInfo(2);
    router.DeleteTrafficInfo(1);
    EXPECT_TRUE(router.DynamicRoutingInfo()->Empty());
    EXPECT_EQ(router.CompiledProfile().dynamicRoutingInfo, router.DynamicRoutingInfo());
    // Turning it off and on with an empty store leaves the compiled profile without one.
    router.EnableTrafficInfo(false);
    router.EnableTrafficInfo(true);
    EXPECT_EQ(router.CompiledProfile().dynamicRoutingInfo, nullptr);
}

TEST(TrafficInfo, CompiledProfileViewOfTheStore) {
    auto store = std::make_shared<Router::CDynamicRoutingInfo>(nullptr);
    TCompiledRouteProfile compiled;  // never compiled: serial number 0
    ASSERT_EQ(compiled.serialNumber, 0u);
    compiled.SetDynamicRoutingInfo(nullptr);  // both null: nothing
    EXPECT_EQ(compiled.serialNumber, 0u);
    compiled.DuplicateArcDynamicInfo({1, 1}, {2, 1});  // no store: nothing
    compiled.RemoveArcDynamicInfo({1, 1});
    compiled.SetDynamicRoutingInfo(store);
    const uint32_t serial = compiled.serialNumber;
    EXPECT_NE(serial, 0u);
    compiled.SetDynamicRoutingInfo(nullptr);
    EXPECT_EQ(compiled.dynamicRoutingInfo, nullptr);
    EXPECT_EQ(compiled.serialNumber, serial);  // kept once it has one
    compiled.SetDynamicRoutingInfo(store);

    // A temporary arc split from a road inherits its entries and loses them again.
    store->AddRoads(1, {{5, 1}}, 20, 0);
    compiled.DuplicateArcDynamicInfo({5, 1}, {1000, 1});
    EXPECT_EQ(store->RoadEntries().count({1000, 1}), 1u);
    compiled.RemoveArcDynamicInfo({1000, 1});
    EXPECT_EQ(store->RoadEntries().count({1000, 1}), 0u);
    EXPECT_EQ(store->RoadEntries().count({5, 1}), 1u);
}

TEST(TrafficInfo, SpeedNearPoint) {
    TTrafficRouter router;
    EXPECT_EQ(router.GetTrafficInfoNearPoint({0, 0}, kCar, 200), 255);  // none
    router.AddTrafficInfoForRoads(1, {{2, 1}}, 40, 0);
    router.AddTrafficInfoForRoads(2, {{1, 1}}, 50, 0);
    router.AddTrafficInfoForRoads(3, {{1, 1}}, 0, kWalk);              // not for cars
    router.AddTrafficInfoForPolygon(4, Square(-10, -10, 10, 10), 30, 0);  // over arc 1
    router.AddTrafficInfoForPolygon(5, Square(90000, -10, 110000, 10), 0, 0);  // closes arc 3, far away
    struct Case {
        Point at;
        uint32_t types;
        double distance, speed;
    } cases[] = {
        {{0, 0}, kCar, 200, 30},    // arcs 1 and 2: the lowest that applies
        {{3200, 0}, kCar, 10, 40},  // arc 2 alone
        {{0, 0}, kWalk, 200, 0},    // the walkers' closure
        {{100000, 0}, kCar, 10, 0}, // under a closing area
        {{50000, 0}, kCar, 10, 255},  // no road near
    };
    for (const Case& c : cases)
        EXPECT_EQ(router.GetTrafficInfoNearPoint(c.at, c.types, c.distance), c.speed) << c.at.x << " " << c.types;
    EXPECT_EQ(OrvalisTest::CodeOf([&] { router.GetTrafficInfoNearPoint({0, 0}, kCar, std::nan("")); }), 15u);
    router.EnableTrafficInfo(false);
    EXPECT_EQ(router.GetTrafficInfoNearPoint({100000, 0}, kCar, 10), 255);
}

TEST(TrafficInfo, XmlElement) {
    struct Case {
        TrafficInfo info;
        const char* xml;
    } cases[] = {
        {{0x20000000, 0}, "<TrafficInfo blocked='yes'>\n<vehicle type='motor_vehicle'/>\n</TrafficInfo>\n"},
        {{0x78000000, -5}, "<TrafficInfo blocked='yes'>\n<vehicle type='pedestrian'/>\n<vehicle type='bicycle'/>\n"
                           "<vehicle type='motor_vehicle'/>\n<vehicle type='emergency'/>\n</TrafficInfo>\n"},
        {{0x20000000, 255}, "<TrafficInfo>\n<vehicle type='motor_vehicle'/>\n</TrafficInfo>\n"},
        {{0x20000000, 50}, "<TrafficInfo speed='50'>\n<vehicle type='motor_vehicle'/>\n</TrafficInfo>\n"},
        {{0x84000000, 27.5}, "<TrafficInfo speed='27.5'>\n</TrafficInfo>\n"},  // "other" and one-way dropped
    };
    for (const Case& c : cases) {
        MemoryOutputStream out;
        EXPECT_EQ(c.info.WriteAsXml(out), 0);
        EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), c.xml);
    }
    MemoryOutputStream out;
    EXPECT_EQ((TrafficInfo{0x20000000, std::nan("")}.WriteAsXml(out)), 15);
    EXPECT_EQ(out.Size(), 0u);
}
