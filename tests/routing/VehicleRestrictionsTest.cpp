/*
 * Checks when a road's attributes keep a vehicle off it and which limits are then reported. Road
 * and Truck build the inputs; two tests hand them straight to MapObjectRestrictsVehicle, and the
 * last reaches a road by identifier through RoadObjectRestrictsVehicle and a stub database. The
 * limits argument is purely an output: whatever it held before is expected to be reset, and only
 * limits the vehicle exceeds are filled in.
 */
#include "routing/route/VehicleRestrictions.h"

#include <gtest/gtest.h>

#include <string>

#include "ResultCode.h"
#include "base/Result.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace std::string_literals;

namespace {

constexpr uint32_t kOtherAccess = 0x80000000;

// Each attribute in the text starts with a zero character, so callers need the s suffix on their
// literals: a plain pointer would end at the first zero and give an empty text.
CBasicMapObject Road(const std::u16string& attributes, uint32_t bits = kOtherAccess) {
    CBasicMapObject road(std::make_shared<String>(u"road"), MapObjectType::Line);
    road.SetFeatureInfo(FeatureInfo::FromValue(0x243 | bits));
    road.SetStringAttributes(Text(attributes));
    return road;
}

// A dimension left at 0 counts as not given, so no limit applies to it.
TVehicle Truck(double height = 0, double width = 0) {
    TVehicle v;
    v.height = height;
    v.width = width;
    return v;
}

}  // namespace

TEST(VehicleRestrictions, LimitsAgainstTheVehicle) {
    struct Case {
        const char* name;
        std::u16string attributes;
        TVehicle vehicle;
        bool restricts;
        double height, width;  // the limits reported
    };
    // A limit restricts only when exceeded, and the smaller of two limits for one dimension
    // counts: 2.05 passes 2.1 but not 2. Feet and inches become metres: 7 * 0.3048 + 6 * 0.0254 =
    // 2.286.
    const Case cases[] = {
        {"height 3.5 passes 3.5", u"\0_maxheight=3.5"s, Truck(3.5), false, 0, 0},
        {"height 3.5 restricts 3.6", u"\0_maxheight=3.5"s, Truck(3.6), true, 3.5, 0},
        {"physical alone", u"\0_maxheight:physical=3.8"s, Truck(4.0), true, 3.8, 0},
        {"physical is smaller", u"\0_maxheight=3.9\0_maxheight:physical=3.8"s, Truck(4.0), true, 3.8, 0},
        {"only one restricts", u"\0_maxheight=3.9\0_maxheight:physical=4.5"s, Truck(4.0), true, 3.9, 0},
        {"feet and inches", u"\0_maxwidth=7'6\""s, Truck(0, 2.3), true, 0, 2.286},
        {"feet and inches pass", u"\0_maxwidth=7'6\""s, Truck(0, 2.286), false, 0, 0},
        {"width by _w", u"\0_w=2\0_maxwidth=2.1"s, Truck(3.0, 2.05), true, 0, 2},
        {"no values, no restriction", u"\0_maxheight=1\0_w=1"s, Truck(), false, 0, 0},
        {"unparsable", u"\0_maxheight=low"s, Truck(4), false, 0, 0},
        {"a label is not a limit", u"_maxheight=1"s, Truck(4), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto road = Road(c.attributes);
        EXPECT_EQ(MapObjectRestrictsVehicle(road, c.vehicle), c.restricts);
        TVehicle limits;
        // Stale values that the call must replace even when it returns false.
        limits.flags = 0;
        limits.length = 99;
        EXPECT_EQ(MapObjectRestrictsVehicle(road, c.vehicle, &limits), c.restricts);
        EXPECT_DOUBLE_EQ(limits.height, c.height);
        EXPECT_DOUBLE_EQ(limits.width, c.width);
        EXPECT_EQ(limits.length, 0);
        EXPECT_EQ(limits.flags, 0x24000000u);
    }
}

TEST(VehicleRestrictions, WeightsAndHazardousGoods) {
    TVehicle v;
    v.weight = 40;
    v.axleload = 10;
    v.tripleaxleload = 25;
    // Of the three loads, 40 exceeds 7.5 and 25 exceeds 24, but 10 stays under 12, so the axle
    // limit is reported as 0.
    const auto road = Road(u"\0_maxweight=7.5t\0_maxaxleload=12\0_maxtripleaxleload=24\0_hazmat=No"s);
    TVehicle limits;
    EXPECT_TRUE(MapObjectRestrictsVehicle(road, v, &limits));
    EXPECT_EQ(limits.weight, 7.5);  // plain numbers, units ignored
    EXPECT_EQ(limits.axleload, 0);
    EXPECT_EQ(limits.tripleaxleload, 24);
    v.hazmat = true;
    // With these loads cleared and 10 still under 12, only the hazardous goods could restrict.
    v.weight = v.tripleaxleload = 0;
    EXPECT_FALSE(MapObjectRestrictsVehicle(road, v));  // only exactly "no" bans hazardous goods
    const auto banned = Road(u"\0_hazmat=no"s);
    EXPECT_TRUE(MapObjectRestrictsVehicle(banned, v, &limits));
    EXPECT_TRUE(limits.hazmat);
    // Without the other-access bit nothing restricts, and limits are still reset.
    const auto open = Road(u"\0_hazmat=no\0_maxaxleload=1"s, 0);
    // The vehicle still has hazardous goods and an axle load of 10 against 1, so only the missing
    // bit lets it pass.
    limits.weight = 3;
    EXPECT_FALSE(MapObjectRestrictsVehicle(open, v, &limits));
    EXPECT_EQ(limits, TVehicle());
}

namespace {

// Counts loads; any load of id 7 gives the road, others nothing.
class TRoadDataBase final : public CMapDataBase {
public:
    std::unique_ptr<CMapDataContext> CreateContext() override { return nullptr; }
    std::unique_ptr<MapObject> LoadObject(uint64_t id) override {
        loads++;
        // Thrown after counting, so a failed load counts too.
        if (id == 9) throw Result(ErrorCode::Unimplemented);
        if (id != 7) return nullptr;
        return std::make_unique<CBasicMapObject>(Road(u"\0_maxheight=3"s));
    }
    int loads = 0;
};

}  // namespace

TEST(VehicleRestrictions, RoadsByIdentifier) {
    TRoadDataBase db;
    // Identifier 0 means no road and is answered without a load.
    EXPECT_FALSE(RoadObjectRestrictsVehicle(&db, 0, Truck(4)));
    EXPECT_EQ(db.loads, 0);
    EXPECT_FALSE(RoadObjectRestrictsVehicle(nullptr, 7, Truck(4)));
    EXPECT_TRUE(RoadObjectRestrictsVehicle(&db, 7, Truck(4)));
    EXPECT_FALSE(RoadObjectRestrictsVehicle(&db, 7, Truck(3)));
    EXPECT_FALSE(RoadObjectRestrictsVehicle(&db, 8, Truck(4)));
    // An error while loading reaches the caller instead of reading as "no restriction".
    EXPECT_EQ(OrvalisTest::CodeOf([&] { RoadObjectRestrictsVehicle(&db, 9, Truck(4)); }), 7u);
    // Identifier 7 twice, then 8 and 9: the second call for 7 loads the road again.
    EXPECT_EQ(db.loads, 4);
}
