#pragma once
// The floor of the contraction-hierarchy router's query: the same bidirectional search
// over the same contracted arcs (a node's upward arcs usable forwards, and those usable
// backwards), held in flat arrays built once, with distances in dense arrays reset through
// a touched list and a binary heap with lazy deletion. What the router adds beyond this
// (reading its map file through caches, turn restrictions, route ends) is its overhead.

#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace BenchRouting {

class FlatHierarchy {
public:
    // An arc stored at `at`, leading to `other`; usable from `at` forwards and/or into `at`
    // backwards (from `other`'s side).
    struct Arc {
        uint32_t at, other, cost;
        bool forwards, backwards;
    };

    FlatHierarchy(size_t nodeCount, const std::vector<Arc>& arcs) {
        for (int d = 0; d < 2; ++d) {
            iFirst[d].assign(nodeCount + 1, 0);
            for (const Arc& a : arcs)
                if (d == 0 ? a.forwards : a.backwards) ++iFirst[d][a.at + 1];
            for (size_t i = 0; i < nodeCount; ++i) iFirst[d][i + 1] += iFirst[d][i];
            iEdges[d].resize(iFirst[d][nodeCount]);
            std::vector<uint32_t> next(iFirst[d].begin(), iFirst[d].end() - 1);
            for (const Arc& a : arcs)
                if (d == 0 ? a.forwards : a.backwards) iEdges[d][next[a.at]++] = {a.other, a.cost};
            iDistance[d].assign(nodeCount, UINT64_MAX);
        }
    }

    // The cost from a to b; UINT64_MAX when there is no way. settled counts the nodes settled.
    uint64_t Query(uint32_t a, uint32_t b, size_t& settled) {
        for (int d = 0; d < 2; ++d) {
            for (const uint32_t t : iTouched[d]) iDistance[d][t] = UINT64_MAX;
            iTouched[d].clear();
            iOpen[d] = {};
            const uint32_t origin = d == 0 ? a : b;
            iDistance[d][origin] = 0;
            iTouched[d].push_back(origin);
            iOpen[d].emplace(0, origin);
        }
        uint64_t best = UINT64_MAX;
        bool active[2] = {true, true};
        while (active[0] || active[1]) {
            for (int d = 0; d < 2; ++d)
                if (active[d] && (iOpen[d].empty() || iOpen[d].top().first >= best)) active[d] = false;
            int d = 1;
            if (!active[1] || (active[0] && iOpen[0].top().first < iOpen[1].top().first)) d = 0;
            if (!active[d]) break;
            const auto [cost, u] = iOpen[d].top();
            iOpen[d].pop();
            if (cost > iDistance[d][u]) continue;
            ++settled;
            if (iDistance[1 - d][u] != UINT64_MAX) best = std::min(best, cost + iDistance[1 - d][u]);
            for (uint32_t e = iFirst[d][u]; e < iFirst[d][u + 1]; ++e) {
                const auto [to, c] = iEdges[d][e];
                if (cost + c >= iDistance[d][to]) continue;
                if (iDistance[d][to] == UINT64_MAX) iTouched[d].push_back(to);
                iDistance[d][to] = cost + c;
                iOpen[d].emplace(cost + c, to);
            }
        }
        return best;
    }

private:
    using Entry = std::pair<uint64_t, uint32_t>;
    std::vector<uint32_t> iFirst[2];
    std::vector<std::pair<uint32_t, uint32_t>> iEdges[2];
    std::vector<uint64_t> iDistance[2];
    std::vector<uint32_t> iTouched[2];
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> iOpen[2];
};

}  // namespace BenchRouting
