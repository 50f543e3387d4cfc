// The router's traffic operations: they change the shared store and keep the compiled
// profile's view of it current.

#include <cmath>

#include "base/Result.h"
#include "mapdata/FeatureType.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/Router.h"

namespace OrvalisCore {
namespace Router {

void CRouter::AddTrafficInfoForRoads(int64_t id, const std::vector<TArcRef>& arcs, double speed,
                                     uint32_t vehicleTypes) {
    // Checked before the store is touched, so a refused call changes nothing.
    if (!SupportsDynamicRouting()) throw Result(ErrorCode::Unimplemented);
    iDynamicRoutingInfo->AddRoads(id, arcs, speed, vehicleTypes);
    // While traffic is switched off the entry is still stored, and EnableTrafficInfo attaches it
    // later.
    if (iUseDynamicRoutingInfo && !iDynamicRoutingInfo->Empty())
        iCompiledProfile.SetDynamicRoutingInfo(iDynamicRoutingInfo);
}

void CRouter::AddTrafficInfoForPolygon(int64_t id, const MPath& polygon, double speed, uint32_t vehicleTypes) {
    if (!SupportsDynamicRouting()) throw Result(ErrorCode::Unimplemented);
    iDynamicRoutingInfo->AddArea(id, polygon, speed, vehicleTypes);
    if (iUseDynamicRoutingInfo && !iDynamicRoutingInfo->Empty())
        iCompiledProfile.SetDynamicRoutingInfo(iDynamicRoutingInfo);
}

void CRouter::DeleteTrafficInfo(int64_t id) {
    if (!SupportsDynamicRouting()) throw Result(ErrorCode::Unimplemented);
    iDynamicRoutingInfo->Delete(id);
    if (iUseDynamicRoutingInfo) iCompiledProfile.SetDynamicRoutingInfo(iDynamicRoutingInfo);
}

void CRouter::ClearTrafficInfo() {
    iDynamicRoutingInfo->Clear();
    // The setting itself stays on if it was on, so the next entry added attaches the store again.
    iCompiledProfile.SetDynamicRoutingInfo(nullptr);
}

bool CRouter::EnableTrafficInfo(bool enable) {
    const bool previous = iUseDynamicRoutingInfo;
    if (enable == previous) return previous;
    iUseDynamicRoutingInfo = enable;
    // Turning traffic off only detaches the store from the compiled profile; its entries are kept
    // for when it is turned on again.
    iCompiledProfile.SetDynamicRoutingInfo(enable && !iDynamicRoutingInfo->Empty() ? iDynamicRoutingInfo : nullptr);
    return previous;
}

double CRouter::GetTrafficInfoNearPoint(Point point, uint32_t vehicleTypes, double distance) {
    // Tested before anything else, so a bad distance is refused even when traffic is off or the
    // store is empty.
    if (std::isnan(distance) || std::isinf(distance)) throw Result(ErrorCode::InvalidArgument);
    if (!iUseDynamicRoutingInfo || iDynamicRoutingInfo->Empty()) return 255;
    TRouterWaypoint waypoint;
    waypoint.point = point;
    // One feature info for every arc, so that the limit reached is the lowest near the point.
    FeatureInfo limit(RoadTypes::Road);
    // Starts at the value meaning no limit, so with no nearby roads, as from the base
    // FindNearbyRoads, the answer is 255.
    limit.SetAttribute(FeatureInfoAttribute::SpeedLimit, 255);
    // A true result from Apply means the road is closed; nothing can be lower than 0, so the
    // search stops there.
    for (const TArcRef& arc : FindNearbyRoads(waypoint, distance))
        if (iDynamicRoutingInfo->Apply(arc, vehicleTypes, limit)) return 0;
    return limit.SpeedLimit();
}

}  // namespace Router
}  // namespace OrvalisCore
