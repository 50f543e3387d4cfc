// Results of a turn-expanded search: the path's geometry with the arc keys of its road
// nodes, its route segments (one per road node, each starting at a junction analysed from
// the map's roads), and the two road nodes nearest to a point.

#include <algorithm>

#include "base/Result.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/Junction.h"
#include "routing/route/Route.h"
#include "routing/route/RouteBuilding.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/TurnExpandedRouter.h"

namespace OrvalisCore {
namespace Router {

std::pair<size_t, size_t> CTurnExpandedRouter::PathRange() const {
    // Only heading stubs are left out; other waypoint nodes are part of the route.
    const size_t first = iStartStub ? 1 : 0;
    const size_t end = iEndStub && !iPath.empty() ? iPath.size() - 1 : iPath.size();
    return {first, std::max(first, end)};
}

Contour CTurnExpandedRouter::NodeGeometryInTravelOrder(uint32_t index) const {
    const CRoadNode& node = (*iNodes)[index];
    Contour geometry = NodeGeometry(node);
    bool reverse = geometry.PointCount() && (geometry.Point(0).ToPoint() != node.start ||
                                             geometry.Point(0).type != PointType::OnCurve);
    // A waypoint's node is drawn from the waypoint to its road; the route arrives at the
    // target waypoint from the road, so its node is drawn the other way round.
    if (!node.database && index == iTargetNode && iFound) reverse = !reverse;
    if (reverse) std::reverse(geometry.OutlinePointData(), geometry.OutlinePointData() + geometry.PointCount());
    return geometry;
}

void CTurnExpandedRouter::GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) {
    const auto [first, end] = PathRange();
    for (size_t i = first; i < end; ++i) {
        const uint32_t index = iPath[i];
        const Contour geometry = NodeGeometryInTravelOrder(index);
        for (size_t k = 0; k < geometry.PointCount(); ++k) contour.AppendPoint(geometry.Point(k));
        const uint32_t id = (*iNodes)[index].id;
        if (roads && id != 0) roads->push_back(TArcRef{id, 1});
    }
}

void CTurnExpandedRouter::AppendPathToRoute(Route& route) {
    const auto [first, end] = PathRange();
    if (first >= end) return;
    Contour previous;
    const int32_t section = NextRouteSection(route, previous);
    // Points inserted into split roads, so that an attach point is not taken for a junction.
    std::vector<Point> splits;
    splits.reserve(3 * iSplitPoints.size());
    for (const TRoadSplitPoint& split : iSplitPoints)
        for (const OutlinePoint& p : {split.before, split.at, split.after}) splits.push_back(p.ToPoint());

    String name, ref;
    FeatureInfo info = FeatureInfo::FromValue(2048);
    uint64_t previousObject = 0;
    for (size_t i = first; i < end; ++i) {
        const uint32_t index = iPath[i];
        CRoadNode& node = (*iNodes)[index];
        // Consecutive pieces of one road keep the texts read for the first of them.
        if (node.objectId != previousObject) {
            std::unique_ptr<MapObject> road;
            if (node.objectId != 0 && node.database) road = Reader(node.database)->LoadObject(node.objectId);
            SegmentRoadTexts(road.get(), name, ref, info);
            previousObject = node.objectId;
        }
        const Contour geometry = NodeGeometryInTravelOrder(index);
        Turn turn;
        TJunctionInfo junction;
        junction.inFeatureInfo = junction.outFeatureInfo = FeatureInfo::FromValue(2048);
        const Point at = geometry.PointCount() ? geometry.Point(0).ToPoint() : node.start;
        AnalyseJunction(at, previous.PointCount() ? &previous : nullptr, geometry, turn, junction, nullptr, &splits);
        route.AddSegment(junction, turn.junctionName, turn.junctionRef, geometry, name, ref, info, double(node.length),
                         double(node.Time(iCompiledProfile)), section);
        previous = geometry;
    }
}

std::vector<TArcRef> CTurnExpandedRouter::FindNearbyRoads(const TRouterWaypoint& point, double) {
    const TRoadNodeMatch match = FindNearestRoad(point, true, false);
    std::vector<TArcRef> keys{TArcRef{(*iNodes)[match.nodes[0]].id, 1}};
    if (match.nodes[1] != TRoadNodeMatch::kNoNode) keys.push_back(TArcRef{(*iNodes)[match.nodes[1]].id, 0});
    return keys;
}

}  // namespace Router
}  // namespace OrvalisCore
