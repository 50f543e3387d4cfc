#include "routing/routers/Router.h"

#include "base/Result.h"
#include "mapdata/MapObject.h"
#include "routing/route/ExtendedRoadType.h"

namespace OrvalisCore {

namespace Router {

CRouter::CRouter(CMap* map)
    : iMap(map), iDynamicRoutingInfo(std::make_shared<CDynamicRoutingInfo>(this)) {}

CRouter::~CRouter() = default;

std::vector<TArcRef> CRouter::FindNearbyRoads(const TRouterWaypoint&, double) { return {}; }

size_t CRouter::GetBuiltInProfileCount() const { return 0; }

const RouteProfile* CRouter::GetBuiltInProfile(size_t) const { return nullptr; }

void CRouter::SelectBuiltInProfile(size_t) { throw Result(ErrorCode::Unimplemented); }

size_t CRouter::GetBuiltInProfileIndex() const { return 0; }

std::shared_ptr<std::vector<TExtendedRoadType>> CRouter::GetExtendedRoadTypes() const { return {}; }

bool CRouter::RoadIsInArea(uint64_t, const TDynamicRoutingArea&) const { return false; }

void CRouter::GetReachableArea(Outline&, Point, uint32_t) { throw Result(ErrorCode::Unimplemented); }

std::vector<std::pair<int32_t, int32_t>> CRouter::GetCostMatrix(const std::vector<Point>&, const std::vector<Point>&,
                                                                const TRoadMatchParams&) {
    throw Result(ErrorCode::Unimplemented);
}

bool CRouter::PointsAreConnected(const std::vector<TRouterWaypoint>&, std::vector<int32_t>*) {
    throw Result(ErrorCode::Unimplemented);
}

Rect CRouter::GetExtent() const { return Rect{0, 0, 0, 0}; }

int32_t CRouter::SetProfile(const RouteProfile& profile, bool force) {
    if (!CanSetProfile()) return int32_t(ErrorCode::Unimplemented);
    if (!(profile == iProfile) || force) {
        RouteProfile copy = profile;
        if (!DrivingSideKnown()) copy.crossTrafficTurnTime = copy.turnTime;
        try {
            // Compiled first, so that a profile that cannot be compiled changes nothing.
            TCompiledRouteProfile compiled(copy, iUseDynamicRoutingInfo ? iDynamicRoutingInfo : nullptr,
                                           iHasGradients, GetExtendedRoadTypes());
            iCompiledProfile = std::move(compiled);
            iProfile = std::move(copy);
        } catch (...) {
            return int32_t(CurrentExceptionCode());
        }
    }
    return 0;
}

}  // namespace Router
}  // namespace OrvalisCore
