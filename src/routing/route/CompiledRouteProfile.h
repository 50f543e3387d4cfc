#pragma once
// TCompiledRouteProfile: the integer cost tables that routers derive from a RouteProfile.
// Costs are unsigned 32-bit in units of 1/569 second, so that a metre at v km/h costs
// 2048 / v; all bits set means not allowed. The turn-cost functions read it too.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mapdata/FeatureInfo.h"
#include "routing/route/RouteProfile.h"

namespace OrvalisCore {

struct TArcRef;

namespace Router {
class CDynamicRoutingInfo;
struct TExtendedRoadType;
}  // namespace Router

// One entry of the road-type table.
struct TRoadTypeCost {
    int32_t cost = 0;                       // per metre; -1 when the road type cannot be used
    int32_t preferenceCost = 0;             // per metre, by which routes are chosen; -1: only as a restricted road
    uint32_t restrictionMask = 0xFC000000;  // the restriction bits 26 to 31 that apply on this road type
    int32_t preferenceRatio = 256;          // preference speed / speed x 256
    double speed = 0;                       // km/h after the gradient change, before the toll factor
};

// The cost of one extended road type.
struct TExtendedRoadCost {
    int32_t cost = 0;  // per metre; -1 not allowed
    bool restricted = false;  // usable only where restricted roads are allowed
};

// Turn flags of a junction.
namespace TurnFlag {
inline constexpr uint32_t NearlyStraight = 1;
inline constexpr uint32_t UTurn = 2;
inline constexpr uint32_t CrossTraffic = 4;
inline constexpr uint32_t TrafficSignals = 8;
inline constexpr uint32_t Choice = 16;
inline constexpr uint32_t Restricted = 32;
inline constexpr uint32_t MotorwayUTurn = 64;
inline constexpr uint32_t ImportantJunction = 128;
}  // namespace TurnFlag

struct TCompiledRouteProfile {
    static constexpr int32_t kRoadTypeCosts = 512;
    static constexpr uint32_t kNotAllowed = 0xFFFFFFFF;

    TCompiledRouteProfile();
    // Compiles the profile. gradients: the routing data has gradient classes. The
    // information is kept only when it holds an area or a road entry. Result 15 for a
    // profile whose speeds, bonuses, gradient changes or toll penalty are not finite.
    TCompiledRouteProfile(const RouteProfile& profile, std::shared_ptr<Router::CDynamicRoutingInfo> info,
                          bool gradients, std::shared_ptr<std::vector<Router::TExtendedRoadType>> types);

    // Indexed by FeatureInfo::RouteTypeIndex: toll x 256 + gradient class x 32 + road type.
    std::vector<TRoadTypeCost> roadTypeCosts;
    std::vector<TExtendedRoadCost> extendedRoadCosts;  // one per extended road type
    uint32_t serialNumber = 0;                         // never 0 once compiled
    TVehicle vehicle;                                  // normalised
    uint32_t minCostPerMetre = 1;
    int32_t turnCost = 0;
    int32_t uTurnCost = 0;
    int32_t crossTrafficTurnCost = 0;
    int32_t trafficLightCost = 0;
    uint32_t tollFactor = 256;   // x 256
    uint32_t shortestMode = 0;   // 0 fastest, 1 shortest by distance, 2 shortest by time
    std::shared_ptr<Router::CDynamicRoutingInfo> dynamicRoutingInfo;
    std::shared_ptr<std::vector<Router::TExtendedRoadType>> extendedRoadTypes;

    // Replaces the traffic information (null: none); a profile never compiled takes a
    // serial number, so that caches filled without the information are not reused.
    // Nothing when both are null.
    void SetDynamicRoutingInfo(std::shared_ptr<Router::CDynamicRoutingInfo> info);
    // The road entries of an arc copied to, or removed from, a temporary arc split from
    // it while a route's end is attached; nothing without traffic information.
    void DuplicateArcDynamicInfo(const TArcRef& from, const TArcRef& to);
    void RemoveArcDynamicInfo(const TArcRef& key);

    // The cost of travelling an arc of length metres whose feature info is already turned
    // to the direction of travel; kNotAllowed when it cannot be used. arc (0: none) and
    // forward name the arc for the traffic information. Restricted arcs cost their plain
    // cost when allowed. Products beyond 32 bits give kNotAllowed - 1.
    uint32_t ArcCost(uint64_t arc, FeatureInfo featureInfo, uint32_t length, bool allowRestricted,
                     bool forward) const;
    // The cost of length metres of extended road type `type`; arc (0: none) and forward name
    // the road for the traffic information. Products beyond 32 bits give kNotAllowed - 1.
    uint32_t ExtendedRoadTypeCost(uint64_t arc, uint32_t type, uint32_t length, bool allowRestricted,
                                  bool forward) const;
    // True when traffic closes the arc, or the profile may use it only as a restricted road.
    bool ArcIsRestricted(uint64_t arc, FeatureInfo featureInfo, bool forward) const;

private:
    void CompileRoadTypes(const RouteProfile& profile, bool gradients, double tollMultiplier);
    void CompileExtendedRoadTypes();
};

// a + b, or kNotAllowed when the sum does not fit.
constexpr uint32_t SaturatingCostSum(uint32_t a, uint32_t b) {
    return a > TCompiledRouteProfile::kNotAllowed - b ? TCompiledRouteProfile::kNotAllowed : a + b;
}

// A new serial number of compiled profiles, distinct across threads and never 0.
uint32_t NextCompiledProfileSerialNumber();

// The cost of a turn with these flags; kNotAllowed for a restricted turn of a vehicle
// that obeys turn restrictions.
uint32_t GetTurnCost(uint32_t turnFlags, const TCompiledRouteProfile& compiled);
// The cost of a junction and its time in whole seconds.
std::pair<int32_t, int32_t> GetTurnCostAndTime(uint32_t turnFlags, const TCompiledRouteProfile& compiled);

}  // namespace OrvalisCore
