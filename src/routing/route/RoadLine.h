#pragma once
// The line of a road: the first contour of its map object, which the routers and route
// building match waypoints against, cut into stretches, split at route ends, measure and
// turn into route geometry.
//
// One rule for every road that routing uses: a road has a line when its first contour
// exists and holds at least two points. A hostile map can hold a line object without a
// contour, or with a contour of no points or of one point, in a road layer or as the road
// that an arc, a node or a stretch of its routing network names.
// - Where routing needs the line of a road that its network names (arc, node and
//   stretch geometry, splitting a road at a route end, route segments, areas), a road
//   without a line is corrupt: RoadLine throws Result 10 instead of reading a contour
//   that is not there.
// - Searches for roads near a point or inside a rectangle (the nearest-road searches
//   of every router, GetRoadObjectsInRect) pass over an object without a line, as they
//   pass over any object that cannot be a road for them; they never hand one on.

#include "geometry/Path.h"

namespace OrvalisCore {

class MapObject;

// Whether the object has a line: a first contour of at least two points.
bool HasRoadLine(const MapObject& road);

// The road's line, its first contour, viewed in the object. Result 10 (corrupt) when
// there is no object or it has no line.
ContourView RoadLine(const MapObject* road);
inline ContourView RoadLine(const MapObject& road) { return RoadLine(&road); }

}  // namespace OrvalisCore
