#pragma once
// The parameters under which a point is matched to a road, and a waypoint in the form the
// navigator and the routers take it.

#include "base/Point.h"

namespace OrvalisCore {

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
    bool operator==(const TRouterWaypoint&) const = default;
};

}  // namespace OrvalisCore
