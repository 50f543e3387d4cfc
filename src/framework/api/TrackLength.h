#pragma once
// The length of a recorded track on the WGS84 ellipsoid.

#include <functional>

#include "base/Point.h"
#include "framework/api/TrackGeometry.h"

namespace OrvalisCore {

// Converts a point of the track's coordinate type to degrees in place; throws when it
// cannot.
using TToDegrees = std::function<void(PointFP& point)>;

// The sum of the geodesic lengths of the contours in metres, each as a line, or as a ring
// when the track is closed. Points not in degrees go through toDegrees; 0 when any of
// them cannot be converted.
double TrackGeometryLength(const TTrackGeometry& track, const TToDegrees& toDegrees);

}  // namespace OrvalisCore
