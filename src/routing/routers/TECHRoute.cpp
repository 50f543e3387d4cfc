// Route assembly of the TECH router: one route segment per direction of travel on the
// last path, with its junction, names, kind of road (gradient classes from "_g" in data
// before format 4) and travel time.

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "mapdata/MapObject.h"
#include "routing/route/Junction.h"
#include "routing/route/RoadLine.h"
#include "routing/route/Route.h"
#include "routing/route/RouteBuilding.h"
#include "routing/routers/ContourLength.h"
#include "routing/routers/TECHRouter.h"

namespace OrvalisCore {
namespace Router {

namespace {

// The gradient class that data before format 4 keep apart in "_g", one digit that fits the
// feature info's three bits; anything else is class 0.
FeatureInfo WithGradientOf(FeatureInfo info, const MapObject& road) {
    const std::u16string_view g = road.StringAttributes().Attribute(Text(u"_g")).View();
    const uint32_t gradient = g.size() == 1 && g[0] >= u'0' && g[0] <= u'7' ? uint32_t(g[0] - u'0') : 0;
    if (!info.IsRoute()) return info;
    return FeatureInfo::FromValue((info.Value() & ~FeatureInfo::GradientMask) | (gradient << 23));
}

}  // namespace

void CTECHRouterForProfile::AppendPathToRoute(Route& route) {
    if (iPath.empty() || !iStartLabel) return;
    Contour previous;
    const int32_t section = NextRouteSection(route, previous);
    for (const std::shared_ptr<TNode>& node : iPath) {
        // A temporary node keeps its own geometry; a stored one runs along its road's points.
        std::unique_ptr<MapObject> road;
        Contour geometry;
        if (node->reference < 0) {
            const uint64_t index = uint64_t(-(node->reference + 1));
            if (index >= iTemporaryNodes.size()) throw Result(ErrorCode::Corrupt);
            geometry = iTemporaryNodes[index].geometry;
        } else {
            road = RoadObjectOfNode(node->road);
            geometry = Contour(RoadLine(road.get()));
        }
        // Access nodes of waypoints on their road, and halves at a stretch's end, have no length.
        if (geometry.Length() == 0) continue;
        if (node->flags & kReversed)
            std::reverse(geometry.OutlinePointData(), geometry.OutlinePointData() + geometry.PointCount());
        const double length = ContourLengthInMetres(*iDataBase, geometry);
        TJunctionInfo junction;
        junction.inFeatureInfo = junction.outFeatureInfo = FeatureInfo::FromValue(2048);
        Turn turn;
        const MapObject* found = nullptr;
        AnalyseJunction(geometry.Point(0).ToPoint(), previous.PointCount() ? &previous : nullptr, geometry, turn,
                        junction, &found);
        String name, ref;
        FeatureInfo info(FeatureType(9));
        if (found) SegmentRoadTexts(found, name, ref, info);
        if (node->road != 0) {
            if (!road) road = RoadObjectOfNode(node->road);
            info = iVersion >= 4 ? road->GetFeatureInfo() : WithGradientOf(info, *road);
        }
        const double time = RoadTime(iCompiledProfile, nullptr, info, std::round(length), true);
        route.AddSegment(junction, turn.junctionName, turn.junctionRef, geometry, name, ref, info, length, time,
                         section);
        previous = std::move(geometry);
    }
}

}  // namespace Router
}  // namespace OrvalisCore
