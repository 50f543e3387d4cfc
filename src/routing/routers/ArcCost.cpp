// What an arc costs under a compiled profile, shared by every router.

#include <algorithm>

#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/ExtendedRoadType.h"

namespace OrvalisCore {

namespace {

constexpr uint32_t kAccessBits = 0xFC000000;  // bits 26 to 31

// The access bits of a route that bar the vehicle on this road type.
uint32_t Restriction(FeatureInfo info, const TRoadTypeCost& entry, uint32_t vehicleFlags) {
    return (info.IsRoute() ? info.Value() & kAccessBits : 0) & entry.restrictionMask & vehicleFlags;
}

// length x cost per metre; a product beyond 32 bits stays just below impassable, so that a
// long but usable arc is never taken for a closed one.
uint32_t LengthCost(uint32_t length, uint32_t perMetre) {
    return uint32_t(std::min<uint64_t>(uint64_t(length) * perMetre, TCompiledRouteProfile::kNotAllowed - 1));
}

}  // namespace

uint32_t TCompiledRouteProfile::ArcCost(uint64_t arc, FeatureInfo info, uint32_t length, bool allowRestricted,
                                        bool forward) const {
    if (arc && dynamicRoutingInfo && dynamicRoutingInfo->Apply(TArcRef{arc, uint8_t(forward)}, vehicle.flags, info))
        return kNotAllowed;
    const TRoadTypeCost& entry = roadTypeCosts[info.RouteTypeIndex()];
    if (entry.cost == -1) return kNotAllowed;
    const uint32_t restriction = Restriction(info, entry, vehicle.flags);
    // Against a one-way road: the wrong-way bit of the turned feature info, kept by the
    // mask only for vehicles that obey one-way rules.
    if (info.OneWay() && (restriction & FeatureInfo::WrongWayBit)) return kNotAllowed;
    bool restricted = false;
    uint32_t perMetre = 0;
    if (restriction || entry.preferenceCost == -1) {
        if (!allowRestricted) return kNotAllowed;
        perMetre = uint32_t(entry.cost);
        restricted = true;
    } else {
        perMetre = uint32_t(entry.preferenceCost);
    }
    if (shortestMode == 1) return length;
    if (!info.IsRoute() || info.SpeedLimit() == 0) return LengthCost(length, perMetre);
    // A speed limit can only slow the vehicle down: the cost per metre at the limit (with
    // the road type's bonus and the toll factor) is a floor.
    // 64-bit, so that a large ratio cannot wrap the speed round to a slow one.
    uint64_t speed = info.SpeedLimit();
    if (!restricted) speed = (speed * uint64_t(std::max(entry.preferenceRatio, 0))) >> 8;
    if (info.Toll()) speed = (speed * tollFactor) >> 8;
    const uint32_t minCost = speed ? uint32_t(2048 / speed) : 2048;
    return LengthCost(length, std::max(perMetre, minCost));
}

bool TCompiledRouteProfile::ArcIsRestricted(uint64_t arc, FeatureInfo info, bool forward) const {
    if (arc && dynamicRoutingInfo && dynamicRoutingInfo->Apply(TArcRef{arc, uint8_t(forward)}, vehicle.flags, info))
        return true;
    const TRoadTypeCost& entry = roadTypeCosts[info.RouteTypeIndex()];
    return entry.preferenceCost == -1 || Restriction(info, entry, vehicle.flags) != 0;
}

}  // namespace OrvalisCore

namespace OrvalisCore {

uint32_t TCompiledRouteProfile::ExtendedRoadTypeCost(uint64_t arc, uint32_t type, uint32_t length, bool allowRestricted,
                                                     bool forward) const {
    if (arc && dynamicRoutingInfo && extendedRoadTypes && type < extendedRoadTypes->size()) {
        FeatureInfo info = (*extendedRoadTypes)[type].featureInfo;
        const uint32_t before = info.Value();
        if (dynamicRoutingInfo->Apply(TArcRef{arc, uint8_t(forward)}, vehicle.flags, info)) return kNotAllowed;
        if (info.Value() != before) return ArcCost(0, info, length, allowRestricted, forward);
    }
    if (type >= extendedRoadCosts.size()) return kNotAllowed;
    const TExtendedRoadCost& entry = extendedRoadCosts[type];
    if (entry.cost == -1 || (entry.restricted && !allowRestricted)) return kNotAllowed;
    return LengthCost(length, uint32_t(entry.cost));
}

}  // namespace OrvalisCore
