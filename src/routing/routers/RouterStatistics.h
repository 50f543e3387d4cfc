#pragma once
// What a router's last path calculation loaded: the nodes and arcs it asked for (from a
// cache or read) and those it had to read from the map file.

#include <cstdint>

namespace OrvalisCore {
namespace Router {

struct TRouterStatistics {
    int64_t nodesRequested = 0;
    int64_t nodesRead = 0;
    int64_t arcsRequested = 0;
    int64_t arcsRead = 0;
};

}  // namespace Router
}  // namespace OrvalisCore
