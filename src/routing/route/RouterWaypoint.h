#pragma once
// The parameters under which a point is matched to a road, and a waypoint in the form the
// navigator and the routers take it.

#include "base/Point.h"

namespace OrvalisCore {

class MContour;
class MapObject;
class MString;
struct TRoadMatchResult;

struct TRoadMatchParams {
    double locationAccuracy = 0;  // metres; 0: 8, else 1 to 1000
    double headingAccuracy = 0;   // degrees; 0: 22.5, else 0.1 to 90
    double maxRoadDistance = 0;   // metres; 0: 100, else 5 to 10000

    // Replaces each field that is exactly 0 by its default and clamps the others into
    // their ranges. A NaN field is left as it is: the match rejects it.
    void Normalize();

    bool operator==(const TRoadMatchParams&) const = default;
};

struct TRouterWaypoint {
    Point point;        // map units
    Point heading;      // direction of travel wanted, map units; (0, 0): no heading
    TRoadMatchParams roadMatchParams;

    bool HasHeading() const { return heading.x != 0 || heading.y != 0; }
    // The score in metres (lower is better) of the road along path (map units) for this
    // waypoint, DBL_MAX when no line of it lies within the maximum road distance; road (its
    // one-way, wrong-way and driving-side bits and its label) and streetName are optional.
    // result receives the best line's match (routing/route/RoadMatch.h). Result 15 for
    // match parameters that are not numbers.
    double MatchRoad(const MContour& path, const MapObject* road, const MString* streetName,
                     TRoadMatchResult* result) const;
    bool operator==(const TRouterWaypoint&) const = default;
};

}  // namespace OrvalisCore
