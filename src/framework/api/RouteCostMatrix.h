#pragma once
// The costs between every start point and every destination of a cost-matrix query, as
// the router gives them for each pair.

#include <cstdint>
#include <utility>
#include <vector>

namespace OrvalisCore {

struct TRouteCostMatrix {
    uint64_t startCount = 0;
    uint64_t destinationCount = 0;
    // By rows of start points: entry start x destinationCount + destination.
    std::vector<std::pair<int32_t, int32_t>> entries;
};

}  // namespace OrvalisCore
