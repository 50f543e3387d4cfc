// Waypoints attached to a TECH network for one search: the nodes of the nearest road split
// at the waypoint into temporary halves, a temporary access node for the way between the
// waypoint and the road, and temporary arcs joining them with the costs of the turn.

#include "routing/routers/TECHRouter.h"

#include "mapdata/MapObject.h"
#include "routing/route/DynamicRoutingInfo.h"

namespace OrvalisCore {
namespace Router {

void CTECHRouterForProfile::ClearAttachments() {
    iTemporaryNodes.clear();
    iTemporaryArcs.clear();
    iSplits.clear();
}

std::shared_ptr<CTECHRouterForProfile::TArc> CTECHRouterForProfile::AddTemporaryArc(TNode& from, TNode& to,
                                                                                   uint32_t cost) {
    auto arc = std::make_shared<TArc>();
    arc->from = from.reference;
    arc->to = to.reference;
    arc->cost = cost;
    iTemporaryArcs.push_back(arc);
    arc->reference = -int64_t(iTemporaryArcs.size());
    from.out.push_back(arc->reference);
    to.in.push_back(arc->reference);
    return arc;
}

int64_t CTECHRouterForProfile::RedirectSplit(int64_t reference, bool entered) const {
    // A half may itself be split (both ends of a route on one stretch): two levels.
    for (int level = 0; level < 2; level++) {
        for (const TSplitRecord& split : iSplits) {
            if (split.split == reference) {
                reference = entered ? split.first : split.second;
                break;
            }
        }
    }
    return reference;
}

double CTECHRouterForProfile::RoadTime(const TCompiledRouteProfile& profile, const MapObject* road, FeatureInfo info,
                                       double metres, bool forward) {
    if (!(metres > 0)) return 0;
    if (road && profile.dynamicRoutingInfo &&
        profile.dynamicRoutingInfo->Apply(TArcRef{road->Id(), uint8_t(forward)}, profile.vehicle.flags, info))
        return 2147483647.0;
    double speed = profile.roadTypeCosts[info.RouteTypeIndex()].speed;
    if (!(speed > 0)) return 2147483647.0;
    const uint32_t limit = info.SpeedLimit();
    if (limit != 0 && double(limit) < speed) speed = limit;
    return metres / (speed * 0.2777777777777778);
}

}  // namespace Router
}  // namespace OrvalisCore
