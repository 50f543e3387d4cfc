#pragma once
// Distances, directions, lengths and areas on the WGS84 ellipsoid. Points are always
// (x = longitude, y = latitude) in degrees; lengths are metres, areas square metres and
// azimuths degrees clockwise from north.

#include <functional>

#include "base/Point.h"

namespace OrvalisCore {

struct CoordSet;

// Delivers the points of a line or ring one by one: the next point, or null after the
// last. The pointer stays valid until the next call.
using NextPointFunction = std::function<const PointFP*()>;

// A next-point function over the points of a coordinate set, in order. The set's arrays
// must outlive the function.
NextPointFunction NextPointFunctionOf(const CoordSet& coords);

double GeodesicDistance(double lon1, double lat1, double lon2, double lat2);
// The initial azimuth at the first point.
double GeodesicAzimuth(double lon1, double lat1, double lon2, double lat2);
// The point reached from start along the azimuth after the distance.
PointFP GeodesicDestination(const PointFP& start, double azimuth, double distance);

// The signed area (positive for a counter-clockwise ring) and the length of the points
// taken as a closed ring, or the length of the open line when polyline is true (the area
// then stays 0). Either output may be null; no points give 0 in both.
void GeodesicAreaAndLength(const NextPointFunction& next, bool polyline, double* area, double* length);
void GeodesicAreaAndLengthOfCoords(const CoordSet& coords, bool polyline, double* area, double* length);

double GeodesicArea(const NextPointFunction& next);
double GeodesicLength(const NextPointFunction& next);
double GeodesicAreaOfCoords(const CoordSet& coords);
double GeodesicLengthOfCoords(const CoordSet& coords);

}  // namespace OrvalisCore
