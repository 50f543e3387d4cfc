/*
 * Compares a vehicle's weight, axle loads and dimensions with the limits in a road's string
 * attributes. A table pairs each numeric vehicle field with the attribute keys that can limit it,
 * and one loop walks that table; hazardous goods are tested after it. The variant taking an id
 * loads the road object first and then runs the same test.
 */
#include "routing/route/VehicleRestrictions.h"

#include "base/String.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/VehicleLimits.h"

namespace OrvalisCore {

namespace {

struct TLimitField {
    double TVehicle::*field;
    const char16_t* keys[2];
};
constexpr TLimitField kLimitFields[] = {
    {&TVehicle::weight, {u"_maxweight", nullptr}},
    {&TVehicle::axleload, {u"_maxaxleload", nullptr}},
    {&TVehicle::doubleaxleload, {u"_maxdoubleaxleload", nullptr}},
    {&TVehicle::tripleaxleload, {u"_maxtripleaxleload", nullptr}},
    {&TVehicle::height, {u"_maxheight", u"_maxheight:physical"}},
    {&TVehicle::width, {u"_w", u"_maxwidth"}},
    {&TVehicle::length, {u"_maxlength", nullptr}},
};

}  // namespace

bool MapObjectRestrictsVehicle(const MapObject& road, const TVehicle& vehicle, TVehicle* limits) {
    if (limits) *limits = TVehicle();
    const FeatureInfo info = road.GetFeatureInfo();
    if (!info.IsRoute() || !(info.Value() & FeatureInfo::OtherAccessRulesBit)) return false;
    const Text attributes = road.StringAttributes();
    bool restricted = false;
    for (const TLimitField& f : kLimitFields) {
        // A vehicle value that is 0 or less is not tested against the road's limits.
        const double wanted = vehicle.*f.field;
        if (!(wanted > 0)) continue;
        for (const char16_t* key : f.keys) {
            if (!key) continue;
            const Text name(key);
            const double v = VehicleLimitValue(VehicleLimitOfKey(name), attributes.Attribute(name));
            if (!(v > 0 && v < wanted)) continue;
            if (!limits) return true;
            // The smaller limit wins: for a height of 4.2, a limit of 3.8 followed by one of 3.5
            // leaves 3.5.
            double& field = limits->*f.field;
            if (field == 0 || v < field) field = v;
            restricted = true;
        }
    }
    // Tested last, so limits already holds the numeric restrictions when this returns.
    if (vehicle.hazmat && attributes.Attribute(Text(u"_hazmat")) == "no") {
        if (limits) limits->hazmat = true;
        return true;
    }
    return restricted;
}

bool RoadObjectRestrictsVehicle(CMapDataBase* database, uint64_t id, const TVehicle& vehicle) {
    if (!database || id == 0) return false;
    const std::unique_ptr<MapObject> road = database->LoadObject(id);
    return road && MapObjectRestrictsVehicle(*road, vehicle);
}

}  // namespace OrvalisCore
