#pragma once
// Scoring a road for a waypoint (TRouterWaypoint::MatchRoad), and the conversions between
// compass headings and map directions that waypoints and the navigator use.

#include <cfloat>
#include <cstdint>

#include "base/Point.h"

namespace OrvalisCore {

class CMapDataBase;

// What TRouterWaypoint::MatchRoad found on the best line of a road.
struct TRoadMatchResult {
    // The road's point nearest to the waypoint, map units; DBL_MAX in both when no line
    // qualified.
    Point2<double> nearestPoint{DBL_MAX, DBL_MAX};
    // The matched line from its first to its second point, reversed when it is travelled
    // the other way; halved when it does not fit int32 (DirectionBetween), so that it can
    // be negated.
    Point direction;
    // Added to the distance to make the score; negative for a preferred road.
    double adjustment = 0;
    // The waypoint lies left of the line taken from its first to its second point.
    bool onLeft = false;
};

// The direction of a compass heading (degrees clockwise from true north) at a point, as a
// vector of length 1024 in map units; angle, when given, receives its angle in radians
// anticlockwise from map up. The point is in degrees (type 0) or map units (type 2) of the
// database's projection. (0, 0), angle untouched, for another type or a heading outside
// -360 to 360; Result 15 for a heading or a point that is not finite. North is measured
// no further than latitude 85.
Point HeadingToMapVector(const CMapDataBase& db, double x, double y, int32_t coordinateType, double heading,
                         double* angle = nullptr);

// The initial geodesic azimuth (degrees clockwise from north) on the WGS84 ellipsoid from
// the first point to the second, both in degrees (type 0) or map units (type 2) of the
// database's projection; 0 for another type.
double GetAzimuth(const CMapDataBase& db, double x1, double y1, double x2, double y2, int32_t coordinateType);

}  // namespace OrvalisCore
