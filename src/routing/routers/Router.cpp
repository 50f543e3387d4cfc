#include "routing/routers/Router.h"

#include <algorithm>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/routers/AStarRouter.h"
#include "routing/routers/RoadGraph.h"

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

double CRouter::MapUnitsPerMetreAt(Point point) const {
    const Projection* projection = iMapDataBases.empty() ? nullptr : iMapDataBases.front()->Projection().get();
    return projection ? projection->MapUnitsPerMetreAt(PointFP(point.x, point.y)) : 32.0;
}

int64_t CRouter::ReachInMapUnits(uint32_t limit, Point start) const {
    return ReachInMapUnits(limit, iProfile, iCompiledProfile, MapUnitsPerMetreAt(start));
}

int64_t CRouter::ReachInMapUnits(uint32_t limit, const RouteProfile& profile, const TCompiledRouteProfile& compiled,
                                 double mapUnitsPerMetre) {
    // Not shortest: the limit is a cost in 1/569 s, covered at the profile's fastest speed
    // of 2048 / minCostPerMetre km/h. Shortest: the limit is metres.
    double metres = limit;
    if (!profile.shortest)
        metres = double(limit) / 569.0 * (2048.0 / double(std::max<uint32_t>(compiled.minCostPerMetre, 1))) / 3.6;
    const double reach = metres * mapUnitsPerMetre;
    return reach < INT32_MAX ? int64_t(reach) : INT32_MAX;  // a scale near the poles may be huge
}

void CRouter::GetReachableArea(Outline& area, Point start, uint32_t limit) {
    ReachableAreaOnRoads(area, start, limit, iProfile, iCompiledProfile);
}

void CRouter::GetReachableAreaOnRoads(Outline& area, Point start, uint32_t limit, const RouteProfile& profile) {
    // Compiled as the auxiliary router compiles it, for the fastest speed that sets the reach.
    const TCompiledRouteProfile compiled(profile, nullptr, AStar::HasTerrainHeights(iMapDataBases), nullptr);
    ReachableAreaOnRoads(area, start, limit, profile, compiled);
}

void CRouter::ReachableAreaOnRoads(Outline& area, Point start, uint32_t limit, const RouteProfile& profile,
                                   const TCompiledRouteProfile& compiled) {
    const int64_t reach = ReachInMapUnits(limit, profile, compiled, MapUnitsPerMetreAt(start));
    const Rect square(SaturateInt32(start.x - reach), SaturateInt32(start.y - reach), SaturateInt32(start.x + reach),
                      SaturateInt32(start.y + reach));
    auto measure = [&](CRouter& auxiliary) {
        if (const int32_t code = auxiliary.SetProfile(profile, false)) throw Result(uint32_t(code));
        auxiliary.GetReachableArea(area, start, limit);
    };
    if (iAuxiliaryRouter && iAuxiliaryRouter->GetExtent().Contains(square)) return measure(*iAuxiliaryRouter);
    // A new auxiliary router: an A* router over the map's roads in the square grown to 1.5
    // times the reach, so that nearby requests reuse it.
    const int64_t grown = reach + reach / 2;
    const Rect clip(SaturateInt32(start.x - grown), SaturateInt32(start.y - grown), SaturateInt32(start.x + grown),
                    SaturateInt32(start.y + grown));
    // Made before the old one goes, so that a failure keeps the old one.
    iAuxiliaryRouter = std::make_unique<AStar::CRouter>(iMap, iMapDataBases, false, &clip);
    measure(*iAuxiliaryRouter);
}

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
