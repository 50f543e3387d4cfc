// The navigator's object watches over an in-memory map: ids, the nearest objects kept per
// watch, objects found twice kept once, the restricted-road watch, change reports and the
// shared list of found objects.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AStarTestRoads.h"
#include "ResultCode.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "routing/route/Navigator.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// A navigator that can be put at a position.
class TWatchNavigator : public CNavigator {
public:
    using CNavigator::CNavigator;
    void PlaceAt(Point p) {
        iPosition = p;
        iPositionKnown = true;
    }
    bool Refresh() { return RefreshObjectWatches(); }
};

// 40 roads, road k (1 to 40) a 10 m line k x 10 m north of the origin, labelled k; and two
// roads with access rules of their own 2 km south: one for at most 7.5 t, one without limits.
struct TWatchMap {
    TWatchMap() {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        auto roads = std::make_unique<CMemoryMapDataBase>(param);
        db = roads.get();
        for (int32_t k = 1; k <= 40; ++k)
            InsertRoad(*db, {Point(-5 * M, k * 10 * M), Point(5 * M, k * 10 * M)}, RoadInfo(3),
                       std::to_string(k).c_str());
        using namespace std::string_literals;
        InsertRoadWithAttributes(*db, {Point(-5 * M, -2000 * M), Point(5 * M, -2000 * M)},
                                 RoadInfo(3, FeatureInfo::OtherAccessRulesBit), u"limited\0_maxweight=7.5"s);
        InsertRoadWithAttributes(*db, {Point(-5 * M, -2001 * M), Point(5 * M, -2001 * M)},
                                 RoadInfo(3, FeatureInfo::OtherAccessRulesBit), u"open\0note=x"s);
        auto set = std::make_shared<CMapDataBaseArray>();
        set->Add(std::move(roads));
        map = std::make_shared<CMap>(std::make_shared<CEngine>(), set, 256, 256);
        auto router = std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{db}, false);
        navigator = std::make_unique<TWatchNavigator>(map, std::move(router));
    }
    std::set<std::string> Found() const {
        std::set<std::string> labels;
        for (const auto& object : *navigator->GetWatchedObjects()) labels.insert(object->Label().ToUtf8());
        return labels;
    }
    static std::set<std::string> Labels(int32_t from, int32_t to) {
        std::set<std::string> labels;
        for (int32_t k = from; k <= to; ++k) labels.insert(std::to_string(k));
        return labels;
    }

    CMemoryMapDataBase* db = nullptr;  // owned by the map's data set
    std::shared_ptr<CMap> map;
    std::unique_ptr<TWatchNavigator> navigator;
};

}  // namespace

// New ids come from a counter that never goes back; a given id adds or replaces its watch.
TEST(ObjectWatches, Ids) {
    TWatchMap m;
    CNavigator& n = *m.navigator;
    const String road(u"road");
    bool changed = true;
    EXPECT_EQ(n.AddObjectWatch(0, road, String(), 100, 0, changed), 1u);
    EXPECT_FALSE(changed);  // no position yet: nothing refreshed
    EXPECT_EQ(n.AddObjectWatch(0, road, String(), 100, 0, changed), 2u);
    EXPECT_TRUE(n.DeleteObjectWatch(1, changed));
    EXPECT_FALSE(n.DeleteObjectWatch(1, changed));
    EXPECT_EQ(n.AddObjectWatch(0, road, String(), 100, 0, changed), 3u);
    EXPECT_EQ(n.AddObjectWatch(2, road, String(u"Type=3"), 250, 7, changed), 2u);
    EXPECT_EQ(n.AddObjectWatch(5, road, String(), 100, 0, changed), 5u);
    EXPECT_EQ(n.AddObjectWatch(0, road, String(), 100, 0, changed), 4u);
    EXPECT_EQ(n.AddObjectWatch(0, road, String(), 100, 0, changed), 6u);  // 5 is taken
    changed = true;
    EXPECT_EQ(n.AddObjectWatch(0, String(), String(), 100, 0, changed), 0u);
    EXPECT_FALSE(changed);
    const auto& watches = n.ObjectWatches().Watches();
    ASSERT_EQ(watches.size(), 5u);
    EXPECT_EQ(watches.at(2).condition, String(u"Type=3"));
    EXPECT_EQ(watches.at(2).distance, 250);
    EXPECT_EQ(watches.at(2).maxObjectCount, 7u);
    EXPECT_EQ(CodeOf([&] { n.AddObjectWatch(0, road, String(), std::nan(""), 0, changed); }), 15u);
    EXPECT_EQ(CodeOf([&] { n.SetFlaggedRoadWatch(std::numeric_limits<double>::infinity(), 0, changed); }), 15u);
    EXPECT_EQ(watches.size(), 5u);
}

// Count 0 keeps the 32 nearest of the 40 roads in reach, count 5 the 5 nearest; both
// together find each of those once, and adding the second changes nothing.
TEST(ObjectWatches, NearestKeptAndFoundOnce) {
    TWatchMap m;
    TWatchNavigator& n = *m.navigator;
    n.PlaceAt(Point(0, 0));
    bool changed = false;
    const uint32_t all = n.AddObjectWatch(0, String(u"road"), String(), 500, 0, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m.Found(), TWatchMap::Labels(1, 32));
    EXPECT_EQ(n.GetWatchedObjects()->size(), 32u);
    for (const auto& object : *n.GetWatchedObjects()) EXPECT_EQ(object->UserData(), 0);  // database 0

    const auto before = n.GetWatchedObjects();
    n.AddObjectWatch(0, String(u"road"), String(), 500, 5, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(n.GetWatchedObjects()->size(), 32u);
    EXPECT_NE(n.GetWatchedObjects(), before);  // a new list; the old holder keeps the old one
    EXPECT_EQ(before->size(), 32u);

    EXPECT_TRUE(n.DeleteObjectWatch(all, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(m.Found(), TWatchMap::Labels(1, 5));
    EXPECT_FALSE(n.Refresh());  // the same objects in the same order

    // A square of 15 m round (0, 100 m) reaches roads 9 to 11 only.
    n.PlaceAt(Point(0, 100 * M));
    n.ClearObjectWatches();
    n.AddObjectWatch(0, String(u"road"), String(), 15, 0, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m.Found(), TWatchMap::Labels(9, 11));
}

// The restricted-road watch: distance 0 means 1000 m; a second call changes only the
// distance. It keeps the roads whose limits the vehicle exceeds, marked in bit 32.
TEST(ObjectWatches, FlaggedRoadWatch) {
    TWatchMap m;
    TWatchNavigator& n = *m.navigator;
    bool changed = true;
    const uint32_t id = n.SetFlaggedRoadWatch(0, 10, changed);
    EXPECT_FALSE(changed);
    const TObjectWatch& watch = n.ObjectWatches().Watches().at(id);
    EXPECT_EQ(watch.distance, 1000);
    EXPECT_EQ(watch.maxObjectCount, 10u);
    EXPECT_TRUE(watch.restrictedRoads);
    EXPECT_EQ(n.SetFlaggedRoadWatch(500, 3, changed), id);
    EXPECT_EQ(watch.distance, 500);
    EXPECT_EQ(watch.maxObjectCount, 10u);

    n.PlaceAt(Point(0, -1900 * M));
    EXPECT_FALSE(n.Refresh());  // the car has no weight: nothing restricts it
    RouteProfile heavy(RouteProfileType::Car);
    heavy.vehicle.weight = 12;
    n.SetMainProfile(heavy);
    EXPECT_TRUE(n.Refresh());
    ASSERT_EQ(n.GetWatchedObjects()->size(), 1u);
    const MapObject& road = *n.GetWatchedObjects()->front();
    EXPECT_EQ(road.Label().ToUtf8(), "limited");
    EXPECT_EQ(road.UserData(), ObjectWatchList::kRestrictedRoadBit);
}

// Clearing and the navigation reset empty the shared list in place.
TEST(ObjectWatches, ClearingEmptiesTheSharedList) {
    TWatchMap m;
    TWatchNavigator& n = *m.navigator;
    n.PlaceAt(Point(0, 0));
    bool changed = false;
    n.AddObjectWatch(0, String(u"road"), String(), 500, 3, changed);
    auto held = n.GetWatchedObjects();
    EXPECT_EQ(held->size(), 3u);
    n.ResetNavigation();
    EXPECT_TRUE(held->empty());

    n.PlaceAt(Point(0, 0));
    EXPECT_TRUE(n.Refresh());
    held = n.GetWatchedObjects();
    EXPECT_TRUE(n.ClearObjectWatches());
    EXPECT_TRUE(held->empty());
    EXPECT_TRUE(n.ObjectWatches().Watches().empty());
    EXPECT_FALSE(n.ClearObjectWatches());
}
