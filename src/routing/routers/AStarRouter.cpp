#include "routing/routers/AStarRouter.h"

#include "base/Result.h"

namespace OrvalisCore::AStar {

CRouter::CRouter(CMap* map, std::vector<CMapDataBase*>, bool, const Rect*) : Router::CRouter(map) {
    throw Result(ErrorCode::Unimplemented);
}

CRouter::~CRouter() = default;

void CRouter::CalculatePath(const TRouterWaypoint&, const TRouterWaypoint&, bool, uint64_t*,
                            Router::TRouterStatistics*) {
    throw Result(ErrorCode::Unimplemented);
}
void CRouter::AppendPathToRoute(Route&) { throw Result(ErrorCode::Unimplemented); }
void CRouter::GetPathGeometry(Contour&, std::vector<TArcRef>*) { throw Result(ErrorCode::Unimplemented); }
std::vector<TArcRef> CRouter::FindNearbyRoads(const TRouterWaypoint&, double) {
    throw Result(ErrorCode::Unimplemented);
}
void CRouter::ResetSearch() { throw Result(ErrorCode::Unimplemented); }
std::shared_ptr<std::vector<Router::TExtendedRoadType>> CRouter::GetExtendedRoadTypes() const {
    return iGraph ? iGraph->ExtendedRoadTypes() : nullptr;
}
bool CRouter::RoadIsInArea(uint64_t, const TDynamicRoutingArea&) const { return false; }
void CRouter::GetReachableArea(Outline&, Point, uint32_t) { throw Result(ErrorCode::Unimplemented); }
std::vector<std::pair<int32_t, int32_t>> CRouter::GetCostMatrix(const std::vector<Point>&, const std::vector<Point>&,
                                                                const TRoadMatchParams&) {
    throw Result(ErrorCode::Unimplemented);
}
Rect CRouter::GetExtent() const { return iGraph ? iGraph->Extent() : Rect{0, 0, 0, 0}; }
double CRouter::ArcTravelTime(const CArc&, const CNode*) const { throw Result(ErrorCode::Unimplemented); }

}  // namespace OrvalisCore::AStar
