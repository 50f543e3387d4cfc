/*
 * Guards access to a road's first contour, so that callers get a view of at least two points or an
 * exception.
 */
#include "routing/route/RoadLine.h"

#include "base/Result.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

bool HasRoadLine(const MapObject& road) { return road.ContourCount() > 0 && road.Contour(0).PointCount() >= 2; }

ContourView RoadLine(const MapObject* road) {
    if (!road || !HasRoadLine(*road)) throw Result(ErrorCode::Corrupt);
    return road->Contour(0);
}

}  // namespace OrvalisCore
