// The compact turn-expanded router: its construction from table 18, path calculation over a
// new search state, and what is made of the path found (geometry, route segments), nearby
// roads, the traffic-area test of a stretch and reachable areas.

#include "routing/routers/CompactTurnExpandedRouter.h"

#include <algorithm>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/AreaOutline.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/RoadLine.h"
#include "routing/route/Route.h"
#include "routing/route/RouteBuilding.h"
#include "routing/routers/ContourLength.h"
#include "routing/routers/RouterStatistics.h"

namespace OrvalisCore {
namespace Router {

namespace {

// Connectors shorter than this give no route segment of their own.
constexpr double kConnectorSegmentMetres = 10;
constexpr double kBlockedTime = 2147483647.0;

}  // namespace

CTurnExpandedCompactRouter::CTurnExpandedCompactRouter(CMap* map, CMapDataBase& database)
    : CRouter(map), iGraph(database, String(u"_route")) {
    iGraph.LoadTable();
    SetMapDataBases({&database});
    iDrivingSideKnown = database.DrivingSideKnown();
    iHasGradients = database.HasGradients();
    // Compiled again with the table's extended road types.
    if (const int32_t code = SetProfile(iProfile, true)) throw Result(uint32_t(code));
}

CTurnExpandedCompactRouter::~CTurnExpandedCompactRouter() = default;

void CTurnExpandedCompactRouter::CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end,
                                               bool attachToNodes, uint64_t* cost, TRouterStatistics* statistics) {
    if (cost) *cost = 0;
    if (statistics) *statistics = TRouterStatistics();
    iNodesExpanded = 0;
    iSearch = std::make_unique<TCompactSearch>(iGraph, iCompiledProfile);
    TCompactSearch& search = *iSearch;
    try {
        search.AttachEnds(start, end, attachToNodes);
        // Both ends at one point: the route of no length, as the other routers give. Both
        // ends are still attached, so a point far from every road fails as before.
        if (start.point == end.point) search.FinishWithEmptyPath();
        while (search.Step()) {
        }
    } catch (...) {
        iNodesExpanded = search.Steps();
        throw;
    }
    iNodesExpanded = search.Steps();
    if (cost) *cost = search.PathCost();
}

const TCompactSearch& CTurnExpandedCompactRouter::PathSearch() const {
    if (!iSearch || !iSearch->Done()) throw Result(ErrorCode::NoRouteAvailable);
    return *iSearch;
}

void CTurnExpandedCompactRouter::GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) {
    const TCompactSearch& search = PathSearch();
    const std::vector<uint32_t>& path = search.Path();
    for (size_t i = 0; i < path.size(); ++i) {
        const Contour part = search.NodeGeometry(path[i], i == 1, i + 2 == path.size(), nullptr);
        for (size_t k = 0; k < part.PointCount(); ++k) contour.AppendPoint(part.Point(k));
        if (roads && !search.IsPseudoNode(path[i])) roads->push_back(TArcRef{path[i], 1});
    }
}

double CTurnExpandedCompactRouter::TravelTime(uint32_t node, FeatureInfo info, double metres) const {
    const int64_t b = Round64(std::min(metres, 4294967295.0));
    if (b <= 0) return 0;
    const auto& dynamic = iCompiledProfile.dynamicRoutingInfo;
    if (node != TCompactSearch::kNone && dynamic &&
        dynamic->Apply(TArcRef{node, 1}, iCompiledProfile.vehicle.flags, info))
        return kBlockedTime;
    double speed = iCompiledProfile.roadTypeCosts[info.RouteTypeIndex()].speed;
    if (!(speed > 0)) return kBlockedTime;
    if (info.IsRoute() && info.SpeedLimit() != 0 && double(info.SpeedLimit()) < speed) speed = info.SpeedLimit();
    return double(b) / (speed * 0.2777777777777778);
}

void CTurnExpandedCompactRouter::AppendPathToRoute(Route& route) {
    const TCompactSearch& search = PathSearch();
    CMapDataBase& db = iGraph.DataBase();
    Contour previous;
    const int32_t section = NextRouteSection(route, previous);
    std::vector<Point> splits;
    const std::vector<uint32_t>& path = search.Path();
    for (size_t i = 0; i < path.size(); ++i) {
        const uint32_t node = path[i];
        const bool fromStart = i == 1;
        Contour geometry = search.NodeGeometry(node, fromStart, i + 2 == path.size(), &splits);
        const bool pseudo = search.IsPseudoNode(node);
        double distance = 0;
        if (pseudo) {
            distance = ContourLengthInMetres(db, geometry);
            if (distance < kConnectorSegmentMetres) continue;
        } else {
            distance = search.CostShare(node, fromStart);
        }
        Turn turn;
        TJunctionInfo junction;
        const MapObject* road = nullptr;
        AnalyseJunction(geometry.Point(0).ToPoint(), previous.PointCount() ? &previous : nullptr, geometry, turn,
                        junction, &road, &splits);
        // A route's first road meets no junction; its names come from the stretch's own road.
        std::unique_ptr<MapObject> loaded;
        if (!road && !pseudo) {
            loaded = db.LoadObject(uint64_t(iGraph.NodeStretch(node).objectId));
            road = loaded.get();
        }
        String name, ref;
        FeatureInfo info = pseudo ? FeatureInfo(FeatureType(22)) : iGraph.NodeFeatureInfo(node);
        if (road) SegmentRoadTexts(road, name, ref, info);
        const double time = TravelTime(pseudo ? TCompactSearch::kNone : node, info, distance);
        route.AddSegment(junction, turn.junctionName, turn.junctionRef, geometry, name, ref, info, distance, time,
                         section);
        previous = std::move(geometry);
    }
}

std::vector<TArcRef> CTurnExpandedCompactRouter::FindNearbyRoads(const TRouterWaypoint& point, double) {
    const TStretchMatch match = MatchStretch(iGraph, iCompiledProfile, point, true);
    return {TArcRef{match.node, 1}, TArcRef{match.node + 1, 0}};
}

bool CTurnExpandedCompactRouter::RoadIsInArea(uint64_t handle, const TDynamicRoutingArea& area) const {
    const uint32_t n = iGraph.NodeCount();
    if (handle >= n) return false;
    const uint32_t node = uint32_t(handle);
    const uint32_t other = (node ^ 1) < n ? node ^ 1 : node;
    // The stretch runs between the points where its two directions end.
    const TCompactNode& a = iGraph.Nodes()[node];
    const TCompactNode& b = iGraph.Nodes()[other];
    const Rect& r = area.bounds;
    auto inside = [&](const TCompactNode& p) { return p.x >= r.minX && p.x <= r.maxX && p.y >= r.minY && p.y <= r.maxY; };
    // A rectangular area holds the road when it holds one of its ends.
    Rect rectangle;
    if ((inside(a) || inside(b)) && area.outline.IsRect(&rectangle) && rectangle == r) return true;

    int64_t minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x), minY = std::min(a.y, b.y),
            maxY = std::max(a.y, b.y);
    CMapDataBase& db = iGraph.DataBase();
    if (db.Projection()) {
        // No point of the road lies further from its ends than its length.
        const int shift = std::clamp<int>(db.Projection()->Units().mapUnitShift, 0, 30);
        const int64_t reach = int64_t(iGraph.NodeStretch(node).length) << shift;
        if (maxX - minX < reach) std::tie(minX, maxX) = std::pair(maxX - reach, minX + reach);
        if (maxY - minY < reach) std::tie(minY, maxY) = std::pair(maxY - reach, minY + reach);
    }
    if (maxX < r.minX || minX > r.maxX || maxY < r.minY || minY > r.maxY) return false;
    const std::unique_ptr<MapObject> road = db.LoadObject(uint64_t(iGraph.NodeStretch(node).objectId));
    return area.outline.DistanceTo(RoadLine(road.get())) <= 0;
}

void CTurnExpandedCompactRouter::GetReachableArea(Outline& area, Point start, uint32_t limit) {
    TCompactSearch search(iGraph, iCompiledProfile, true, limit);
    area = TraceAreaOutline(search.ReachableRoads(start));
}

}  // namespace Router
}  // namespace OrvalisCore
