#pragma once
// Route points as callers give them: points in one coordinate type, each with an
// optional heading and the parameters under which it is matched to a road.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Point.h"
#include "routing/route/RouterWaypoint.h"

namespace OrvalisCore {

struct TRoutePoint {
    PointFP point;  // in the list's coordinate type
    double heading = 0;  // degrees clockwise from true north
    bool headingKnown = false;
    TRoadMatchParams matchParams;
};

struct TRoutePointList {
    int32_t coordinateType = 0;  // 0 degrees, 2 map units
    std::vector<TRoutePoint> points;

    TRoutePointList() = default;
    // Every point receives the parameters, heading 0 and no heading.
    TRoutePointList(int32_t aCoordinateType, const std::vector<PointFP>& from, const TRoadMatchParams& params);
    TRoutePointList(int32_t aCoordinateType, const PointFP* from, size_t count, const TRoadMatchParams& params);
    // Point i is read at byte offset i times stride from x and from y. Result 15 for a
    // negative count or stride, or a missing array.
    TRoutePointList(int32_t aCoordinateType, const double* x, const double* y, int32_t stride, int32_t count,
                    const TRoadMatchParams& params);
};

}  // namespace OrvalisCore
