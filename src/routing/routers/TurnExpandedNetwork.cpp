// Road nodes of the turn-expanded network: their out-arc lists, what travelling one costs
// and how long it takes under a compiled profile, and the junction analysis of a turn.

#include "routing/routers/TurnExpandedNetwork.h"

#include <algorithm>
#include <climits>

#include "base/Rounding.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/ExtendedRoadType.h"

namespace OrvalisCore {
namespace Router {

TNodeArcList& TNodeArcList::operator=(const TNodeArcList& other) {
    if (this == &other) return *this;
    iInPlace = other.iInPlace;
    iCount = other.iCount;
    iHeap = other.iHeap ? std::make_unique<std::vector<uint32_t>>(*other.iHeap) : nullptr;
    return *this;
}

void TNodeArcList::push_back(uint32_t arc) {
    if (iHeap) {
        iHeap->push_back(arc);
    } else if (iCount < iInPlace.size()) {
        iInPlace[iCount++] = arc;
    } else {
        iHeap = std::make_unique<std::vector<uint32_t>>(iInPlace.begin(), iInPlace.end());
        iHeap->push_back(arc);
    }
}

namespace {

// The FeatureInfo of an extended road type; a plain unclassified road for a type the
// profile does not know (a network whose types the profile was not compiled with).
FeatureInfo TypeFeatureInfo(const TCompiledRouteProfile& profile, uint32_t type) {
    const auto& types = profile.extendedRoadTypes;
    if (types && type < types->size()) return (*types)[type].featureInfo;
    return FeatureInfo::FromValue(0x243);
}

}  // namespace

uint32_t CRoadNode::Cost(const TCompiledRouteProfile& profile) {
    if (costSerial == profile.serialNumber) return cost;
    const uint32_t metres = uint32_t(std::max(length, 0));
    uint32_t c = TCompiledRouteProfile::kNotAllowed;
    bool plain = false;  // a cost without restricted access was found
    FeatureInfo info = TypeFeatureInfo(profile, type);
    const uint32_t before = info.Value();
    bool blocked = false;
    if (id && profile.dynamicRoutingInfo) {
        blocked = profile.dynamicRoutingInfo->Apply(TArcRef{id, 1}, profile.vehicle.flags, info);
        if (!blocked && info.Value() != before) {
            c = profile.ArcCost(0, info, metres, false, true);
            plain = true;
        }
    }
    if (!blocked && !plain && type < profile.extendedRoadCosts.size()) {
        const TExtendedRoadCost& entry = profile.extendedRoadCosts[type];
        if (entry.cost != -1 && !entry.restricted) {
            c = uint32_t(std::min<uint64_t>(uint64_t(metres) * uint32_t(entry.cost), TCompiledRouteProfile::kNotAllowed - 1));
            plain = true;
        }
    }
    if (!blocked && plain && c != TCompiledRouteProfile::kNotAllowed) {
        restrictedAccess = false;
    } else {
        c = profile.ExtendedRoadTypeCost(id, type, metres, true, true);
        restrictedAccess = true;
    }
    cost = c;
    costSerial = profile.serialNumber;
    return c;
}

int32_t CRoadNode::Time(const TCompiledRouteProfile& profile) {
    if (timeSerial == profile.serialNumber) return time;
    constexpr int32_t kNever = INT32_MAX;
    int32_t t = 0;
    if (length > 0) {
        FeatureInfo info = TypeFeatureInfo(profile, type);
        const bool blocked =
            id && profile.dynamicRoutingInfo && profile.dynamicRoutingInfo->Apply(TArcRef{id, 1}, profile.vehicle.flags, info);
        double speed = blocked ? 0 : profile.roadTypeCosts[info.RouteTypeIndex()].speed;
        if (speed > 0 && info.IsRoute() && info.SpeedLimit() != 0 && info.SpeedLimit() < speed) speed = info.SpeedLimit();
        if (!(speed > 0)) {
            t = kNever;
        } else {
            const double seconds = double(length) / (speed / 3.6);
            t = seconds < 2147483647.0 ? Round(seconds) : kNever;
        }
    }
    time = t;
    timeSerial = profile.serialNumber;
    return t;
}

TJunctionInfo AnalyseTurn(const TCompiledRouteProfile& profile, const std::vector<std::vector<uint32_t>>* restrictions,
                          const TJunctionRoad* roads, size_t count, size_t in, size_t out, bool trafficSignals) {
    // The analysis of junction arms, over the arms of the records; most junctions have
    // no more than eight roads and need no allocation.
    constexpr size_t kInPlace = 8;
    std::array<TJunctionArm, kInPlace> inPlace;
    std::vector<TJunctionArm> onHeap;
    TJunctionArm* arms = inPlace.data();
    if (count > kInPlace) {
        onHeap.resize(count);
        arms = onHeap.data();
    }
    for (size_t i = 0; i < count; ++i) arms[i] = roads[i].arm;
    return TJunctionInfo(profile, restrictions, arms, count, in, out, trafficSignals);
}

}  // namespace Router
}  // namespace OrvalisCore
