/*
 * Turns a route profile of speeds, bonuses, turn times and vehicle limits into integer cost
 * tables, and prices turns from the result. The constructor first checks the numbers, then fills
 * roadTypeCosts for combinations of road type, gradient class and toll; the extended road types
 * are derived from that table, so they come second. In both tables -1 marks a road that cannot be
 * used, and a lower positive cost means a faster or preferred road. The two turn functions only
 * read the compiled profile and take the largest cost that applies, not a sum.
 */
#include "routing/route/CompiledRouteProfile.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/Result.h"
#include "base/Rounding.h"
#include "mapdata/FeatureInfo.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/ExtendedRoadType.h"

namespace OrvalisCore {

namespace {

// Seconds are 569 cost units (a metre at 1 km/h is 2048).
constexpr int64_t kUnitsPerSecond = 569;
// About 30 minutes: the penalty of a U-turn on a motorway.
constexpr uint32_t kMotorwayUTurnPenalty = 1024000;

// The last number handed out, shared by all threads, hence atomic.
std::atomic<uint32_t> gSerialNumber{0};

// Seconds to cost units: 0 when not positive, at most 0x7FFFFFFF.
int32_t TurnCostOf(int32_t seconds) {
    // Widened to 64 bits before multiplying, as the product leaves int32 from 3774137 seconds on;
    // 10 seconds give 5690.
    const int64_t cost = int64_t(seconds) * kUnitsPerSecond;
    return cost < 1 ? 0 : int32_t(std::min<int64_t>(cost, 0x7FFFFFFF));
}

// The cost per metre at speed s (km/h): -1 when not usable, else 2048 / s rounded, from
// 1 to 2048.
int32_t CostPerMetre(double s) {
    // Written as a negated comparison so that NaN also counts as not usable.
    if (!(s > 0)) return -1;
    const double x = 2048 / s;
    // 50 km/h gives 40.96, stored as 41. Above 2048 km/h the cost stays 1, because 0 would make
    // the road free.
    return x < 1 ? 1 : int32_t(std::min(x, 2048.0) + 0.5);
}

bool AllFinite(const double* values, int32_t count) {
    return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
}

}  // namespace

// Null replaces an existing info, but setting null where there is none changes nothing, not even
// the serial number. A profile that already has a number keeps it.
void TCompiledRouteProfile::SetDynamicRoutingInfo(std::shared_ptr<Router::CDynamicRoutingInfo> info) {
    if (!dynamicRoutingInfo && !info) return;
    dynamicRoutingInfo = std::move(info);
    if (serialNumber == 0) serialNumber = NextCompiledProfileSerialNumber();
}

// The info is held by shared pointer, so this change and the removal below are seen by every other
// holder of the same object.
void TCompiledRouteProfile::DuplicateArcDynamicInfo(const TArcRef& from, const TArcRef& to) {
    if (dynamicRoutingInfo) dynamicRoutingInfo->DuplicateRoadEntries(from, to);
}

void TCompiledRouteProfile::RemoveArcDynamicInfo(const TArcRef& key) {
    if (dynamicRoutingInfo) dynamicRoutingInfo->DeleteRoadEntries(key);
}

// 0 stands for "no number yet" in SetDynamicRoutingInfo, so it is skipped when the counter wraps:
// after 0xFFFFFFFF the sum is 0, and the second fetch gives 1.
uint32_t NextCompiledProfileSerialNumber() {
    uint32_t serial = gSerialNumber.fetch_add(1) + 1;
    if (serial == 0) serial = gSerialNumber.fetch_add(1) + 1;
    return serial;
}

TCompiledRouteProfile::TCompiledRouteProfile() : roadTypeCosts(kRoadTypeCosts) {}

TCompiledRouteProfile::TCompiledRouteProfile(const RouteProfile& profile,
                                             std::shared_ptr<Router::CDynamicRoutingInfo> info, bool gradients,
                                             std::shared_ptr<std::vector<Router::TExtendedRoadType>> types) {
    // A profile is a plain value that callers can fill with anything: costs are never
    // derived from numbers that are not finite.
    if (!AllFinite(profile.speed, RouteProfile::kRoadTypes) || !AllFinite(profile.bonus, RouteProfile::kRoadTypes) ||
        !AllFinite(profile.gradientSpeed, RouteProfile::kGradientClasses) ||
        !AllFinite(profile.gradientBonus, RouteProfile::kGradientClasses) || !std::isfinite(profile.tollPenalty))
        throw Result(ErrorCode::InvalidArgument);
    vehicle = profile.vehicle;
    turnCost = TurnCostOf(profile.turnTime);
    uTurnCost = TurnCostOf(profile.uTurnTime);
    crossTrafficTurnCost = TurnCostOf(profile.crossTrafficTurnTime);
    trafficLightCost = TurnCostOf(profile.trafficLightTime);
    tollFactor = 256;
    // An info without entries is dropped and the pointer stays null, which the arc methods above
    // take as nothing to do.
    if (info && !info->Empty()) dynamicRoutingInfo = std::move(info);
    extendedRoadTypes = std::move(types);
    serialNumber = NextCompiledProfileSerialNumber();
    // 0 weighs roads by preference speed, 1 by length alone, 2 by travel time without the bonuses.
    shortestMode = profile.shortest ? (profile.shortestByTime ? 2 : 1) : 0;
    vehicle.Normalize();
    roadTypeCosts.resize(kRoadTypeCosts);
    // A starting value that CompileRoadTypes can only lower; 16 is the cost at 128 km/h.
    minCostPerMetre = profile.shortest ? 1 : 16;

    double d = 1;  // the speed multiplier of toll roads
    if (shortestMode == 0) {
        // A penalty of 0.3 gives d = 0.7 and a factor of 179 in 256ths. In the shortest modes d
        // stays 1 and the factor 256, so tolls have no effect.
        d = std::clamp(1 - profile.tollPenalty, 0.0, 1.0);
        tollFactor = uint32_t(d * 256 + 0.5);
    }
    // The order matters: the extended types read roadTypeCosts and the normalized vehicle.
    CompileRoadTypes(profile, gradients, d);
    CompileExtendedRoadTypes();
}

void TCompiledRouteProfile::CompileRoadTypes(const RouteProfile& profile, bool gradients, double d) {
    for (int32_t i = 0; i < RouteProfile::kRoadTypes; i++) {
        const bool g = gradients && (profile.gradientsApplyTo & (1u << i));
        for (int32_t j = 0; j < RouteProfile::kGradientClasses; j++) {
            for (int32_t k = 0; k < 2; k++) {
                // k is 1 for toll roads, j the gradient class, i the road type: k = 1, j = 2, i =
                // 5 is entry 325.
                TRoadTypeCost& e = roadTypeCosts[size_t(k * 256 + j * 32 + i)];
                double s = profile.speed[i], b = profile.bonus[i];
                // A bonus that cancels the speed exactly, such as 30 and -30, leaves a preference
                // speed of 0 or less on flat costs: cost is usable while preferenceCost is -1, the
                // pair that CompileExtendedRoadTypes turns into a restricted road.
                if (s > 0 && s + b == 0) {
                    s = 1;  // usable only where restricted roads are allowed
                    b = -1;
                } else if (s <= 0 || s + b < 0) {
                    s = 0;
                    b = 0;
                }
                if (g && s > 0) s += profile.gradientSpeed[j];
                // Stored before the toll multiplier, so speed is the same for toll and free roads.
                e.speed = s;
                if (s > 0) {
                    if (k == 1) s *= d;
                    if (g) b += profile.gradientBonus[j];
                }
                e.cost = CostPerMetre(s);
                double p = b + s;  // the preference speed
                // In 256ths: speed 50 with bonus 10 gives 60 / 50 * 256, about 307.
                e.preferenceRatio = s > 0 ? RoundClamped(p / s * 256) : 0;
                if (k == 1) p *= d;
                e.preferenceCost = CostPerMetre(p);
                // -1 must survive the shortest modes, or roads without a preference cost would
                // lose that mark.
                if (e.preferenceCost != -1) {
                    if (shortestMode == 2) e.preferenceCost = e.cost;
                    if (shortestMode == 1) e.preferenceCost = 1;
                }
                // As unsigned, -1 is the largest value, so unusable entries never lower the
                // minimum.
                minCostPerMetre = std::min(minCostPerMetre, uint32_t(e.preferenceCost));
                // A bit set in the override lifts that restriction for this road type; only the
                // top six bits are kept.
                e.restrictionMask = ~profile.restrictionOverride[i] & 0xFC000000;
            }
        }
    }
}

void TCompiledRouteProfile::CompileExtendedRoadTypes() {
    if (!extendedRoadTypes) return;
    const std::vector<Router::TExtendedRoadType>& types = *extendedRoadTypes;
    extendedRoadCosts.assign(types.size(), TExtendedRoadCost());
    const uint32_t flags = vehicle.flags;
    for (size_t n = 0; n < types.size(); n++) {
        const Router::TExtendedRoadType& t = types[n];
        TExtendedRoadCost& entry = extendedRoadCosts[n];
        const FeatureInfo f = t.featureInfo;
        const uint32_t bits = f.Value();
        const bool route = f.IsRoute();
        if (route && (bits & flags & TVehicle::Other)) {
            // A limit of 0 means none, and a vehicle exactly at a limit may pass.
            const bool banned = (t.weight > 0 && vehicle.weight > t.weight) ||
                                (t.axleload > 0 && vehicle.axleload > t.axleload) ||
                                (t.doubleaxleload > 0 && vehicle.doubleaxleload > t.doubleaxleload) ||
                                (t.tripleaxleload > 0 && vehicle.tripleaxleload > t.tripleaxleload) ||
                                (t.height > 0 && vehicle.height > t.height) || (t.width > 0 && vehicle.width > t.width) ||
                                (t.length > 0 && vehicle.length > t.length) || (t.hazmat && vehicle.hazmat);
            if (banned) {
                entry.cost = -1;
                continue;
            }
        }
        const TRoadTypeCost& e = roadTypeCosts[f.RouteTypeIndex()];
        if ((route && (bits & e.restrictionMask & flags & FeatureInfo::WrongWayBit)) || e.cost == -1) {
            entry.cost = -1;
            continue;
        }
        entry.cost = e.preferenceCost;
        // Usable only as a restricted road, so the plain travel cost stands in for the preference
        // cost.
        if (entry.cost == -1) {
            entry.cost = e.cost;
            entry.restricted = true;
            continue;
        }
        entry.restricted = route && (bits & e.restrictionMask & flags & 0x7C000000);
        if (shortestMode == 1) {
            entry.cost = 1;
            continue;
        }
        const uint32_t limit = f.SpeedLimit();
        if (!route || limit == 0) continue;
        // The limit is scaled like the road's own speed: 50 with ratio 307 gives 59, and so a cost
        // of at least 34. With a toll factor of 179 the 59 becomes 41 and the cost at least 49.
        int64_t c = (int64_t(limit) * std::max(e.preferenceRatio, 0)) >> 8;
        if (f.Toll()) c = (c * int64_t(tollFactor)) >> 8;
        // Keeps the division below from dividing by 0.
        if (c == 0) c = 1;
        const int64_t fastest = 2048 / c;  // no faster than the speed limit allows
        if (entry.cost < fastest) entry.cost = int32_t(fastest);
    }
}

uint32_t GetTurnCost(uint32_t flags, const TCompiledRouteProfile& compiled) {
    using namespace TurnFlag;
    if ((flags & Restricted) && (compiled.vehicle.flags & 0x70000000)) return TCompiledRouteProfile::kNotAllowed;
    uint32_t c = (flags & MotorwayUTurn) ? kMotorwayUTurnPenalty : 0;
    if ((flags & ImportantJunction) || !(flags & NearlyStraight)) c = std::max(c, uint32_t(compiled.turnCost));
    // Signals end the choice here: cross-traffic and U-turn costs are not considered, though a
    // motorway U-turn penalty still counts. A turn of 5690 at a light of 11380 costs 11380.
    if (flags & TrafficSignals) return std::max(c, uint32_t(compiled.trafficLightCost));
    if (flags & CrossTraffic) c = std::max(c, uint32_t(compiled.crossTrafficTurnCost));
    if (flags & UTurn) c = std::max(c, uint32_t(compiled.uTurnCost));
    return c;
}

std::pair<int32_t, int32_t> GetTurnCostAndTime(uint32_t flags, const TCompiledRouteProfile& compiled) {
    using namespace TurnFlag;
    if ((flags & Restricted) && (compiled.vehicle.flags & 0x70000000)) return {-1, 0};
    const uint32_t p = (flags & MotorwayUTurn) ? kMotorwayUTurnPenalty : 0;
    // Without signals or a choice of ways the turn takes no time, and only the motorway penalty
    // remains; GetTurnCost has no such exception.
    if (!(flags & (TrafficSignals | Choice))) return {int32_t(p), 0};
    uint32_t t = ((flags & ImportantJunction) || !(flags & NearlyStraight)) ? uint32_t(compiled.turnCost) : 0;
    if (flags & TrafficSignals) {
        t = std::max(t, uint32_t(compiled.trafficLightCost));
    } else {
        if (flags & CrossTraffic) t = std::max(t, uint32_t(compiled.crossTrafficTurnCost));
        if (flags & UTurn) t = std::max(t, uint32_t(compiled.uTurnCost));
    }
    // By length alone, turn times do not count as cost, yet the time is still returned. The
    // motorway penalty enters the cost but never the seconds.
    const uint32_t cost = compiled.shortestMode == 1 ? p : std::max(p, t);
    return {int32_t(cost), int32_t(t / uint32_t(kUnitsPerSecond))};
}

}  // namespace OrvalisCore
