#pragma once
// What planning a route through waypoints cost: the time spent in the router's searches
// and in building the route, and the router's search counters summed over the legs.

#include <cstdint>

namespace OrvalisCore {

struct TRouteStatistics {
    double pathSeconds = 0;
    double buildSeconds = 0;
    int64_t nodesRequested = 0;
    int64_t nodesRead = 0;
    int64_t arcsRequested = 0;
    int64_t arcsRead = 0;
};

}  // namespace OrvalisCore
