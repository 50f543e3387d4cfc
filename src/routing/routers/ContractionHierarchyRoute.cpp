// Path calculation and route assembly of the contraction-hierarchy router: the ends of a
// leg attached to the network, the search between them, and the road arcs of the path made
// into route segments with their junctions, names and times.

#include "base/Result.h"
#include "mapdata/MapObject.h"
#include "routing/route/Junction.h"
#include "routing/route/Route.h"
#include "routing/route/RouteBuilding.h"
#include "routing/routers/ContractionHierarchyRouter.h"

namespace OrvalisCore {
namespace Router {

void CContractionHierarchyRouterForProfile::CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end,
                                                          bool attachToNodes, uint64_t* cost,
                                                          TRouterStatistics* statistics) {
    if (attachToNodes) throw Result(ErrorCode::Unimplemented);
    ResetSearch();
    // The end is attached second, so that it may lie on the start's temporary arcs.
    const int64_t startNode = AttachWaypoint(start, true);
    const int64_t endNode = AttachWaypoint(end, false);
    SearchBetweenNodes(startNode, endNode, cost, statistics);
}

void CContractionHierarchyRouterForProfile::ResetSearch() {
    ForgetSearch();
    ClearAttachments();
    iArcHits = iArcReads = iNodeHits = iNodeReads = 0;
}

void CContractionHierarchyRouterForProfile::AppendPathToRoute(Route& route) {
    if (iPathArcs.empty() || !iSearched) return;
    Path();  // reads the arcs' geometry
    Contour previous;
    const int32_t section = NextRouteSection(route, previous);
    // Zero-length arcs at the ends (a waypoint on a node) add no segment.
    size_t first = 0, last = iPath.size();
    if (iPath[first].geometry.Length() == 0) ++first;
    if (last - first >= 2 && iPath[last - 1].geometry.Length() == 0) --last;
    for (size_t i = first; i < last; ++i) {
        const TPathArc& pathArc = iPath[i];
        const Contour& geometry = pathArc.geometry;
        TJunctionInfo junction;
        junction.inFeatureInfo = junction.outFeatureInfo = FeatureInfo::FromValue(2048);
        Turn turn;
        const MapObject* road = nullptr;
        const Point at = geometry.PointCount() ? geometry.Point(0).ToPoint() : Point{pathArc.from->x, pathArc.from->y};
        AnalyseJunction(at, previous.PointCount() ? &previous : nullptr, geometry, turn, junction, &road,
                        &iSplitPoints);
        String name, ref;
        FeatureInfo info;
        SegmentRoadTexts(road, name, ref, info);
        const TArc& arc = *pathArc.arc;
        double time = 0;
        if (arc.length > 0) {
            double speed = iCompiledProfile.roadTypeCosts[arc.featureInfo.RouteTypeIndex()].speed;
            if (!(speed > 0)) {
                time = 2147483647.0;
            } else {
                const uint32_t limit = arc.featureInfo.SpeedLimit();
                if (limit != 0 && double(limit) < speed) speed = limit;
                time = double(arc.length) / (speed * 0.2777777777777778);
            }
        }
        route.AddSegment(junction, turn.junctionName, turn.junctionRef, geometry, name, ref, info, double(arc.length),
                         time, section);
        previous = geometry;
    }
}

}  // namespace Router
}  // namespace OrvalisCore
