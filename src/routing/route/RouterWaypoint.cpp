/*
 * Fills in and limits the tolerances used when matching a point to a road.
 */
#include "routing/route/RouterWaypoint.h"

#include <algorithm>

namespace OrvalisCore {

namespace {

// Only exactly 0 selects the default; a negative value is clamped, so a locationAccuracy of -3
// becomes 1.
void DefaultOrClamp(double& value, double defaultValue, double low, double high) {
    if (value == 0)
        value = defaultValue;
    else if (value < low)
        value = low;
    else if (value > high)
        value = high;
}

}  // namespace

void TRoadMatchParams::Normalize() {
    DefaultOrClamp(locationAccuracy, 8, 1, 1000);
    DefaultOrClamp(headingAccuracy, 22.5, 0.1, 90);
    DefaultOrClamp(maxRoadDistance, 100, 5, 10000);
}

}  // namespace OrvalisCore
