#pragma once
// The floor of the contraction-hierarchy router's query: the same bidirectional search
// over the same contracted arcs (a node's upward arcs usable forwards, and those usable
// backwards), held in flat arrays built once, with distances in dense arrays reset through
// a touched list and a binary heap with lazy deletion. What the router adds beyond this
// (reading its map file through caches, turn restrictions, route ends) is its overhead.
//
// QueryPath also gives the path as the router does: the arc each node was reached by,
// followed from the meeting node to both ends, and each shortcut unpacked (with a stack,
// from halves kept in a flat array) into the road arcs it stands for, in order.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace BenchRouting {

class FlatHierarchy {
public:
    // An arc stored at `at`, leading to `other`; usable from `at` forwards and/or into `at`
    // backwards (from `other`'s side). `id` is the network's arc it is.
    struct Arc {
        uint32_t at, other, cost;
        bool forwards, backwards;
        uint32_t id;
    };
    static constexpr uint32_t kNone = UINT32_MAX;
    // An arc of the network by its id: its ends and, for a shortcut (which leads from start
    // to end), its two halves, the first leaving start; kNone for a road arc.
    struct NetworkArc {
        uint32_t start, end;
        uint32_t first = kNone, second = kNone;
    };
    // A road arc of a path and the node it is travelled from.
    struct Step {
        uint32_t arc, from;
    };

    FlatHierarchy(size_t nodeCount, const std::vector<Arc>& arcs, const std::vector<NetworkArc>& networkArcs) {
        for (int d = 0; d < 2; ++d) {
            iFirst[d].assign(nodeCount + 1, 0);
            for (const Arc& a : arcs)
                if (d == 0 ? a.forwards : a.backwards) ++iFirst[d][a.at + 1];
            for (size_t i = 0; i < nodeCount; ++i) iFirst[d][i + 1] += iFirst[d][i];
            iEdges[d].resize(iFirst[d][nodeCount]);
            iEdgesWithArc[d].resize(iFirst[d][nodeCount]);
            std::vector<uint32_t> next(iFirst[d].begin(), iFirst[d].end() - 1);
            for (const Arc& a : arcs)
                if (d == 0 ? a.forwards : a.backwards) {
                    iEdgesWithArc[d][next[a.at]] = {a.other, a.cost, a.id};
                    iEdges[d][next[a.at]++] = {a.other, a.cost};
                }
            iDistance[d].assign(nodeCount, UINT64_MAX);
            iReachedBy[d].resize(nodeCount);
        }
        for (const NetworkArc& a : networkArcs) {
            iEnds.emplace_back(a.start, a.end);
            uint32_t middle = 0;
            if (a.first != kNone) {
                const NetworkArc& first = networkArcs.at(a.first);
                if (first.start != a.start && first.end != a.start)
                    throw std::invalid_argument("a shortcut's first half does not leave its start");
                middle = first.start == a.start ? first.end : first.start;
            }
            iHalves.push_back({a.first, a.second, middle});
        }
    }

    // The cost from a to b; UINT64_MAX when there is no way. settled counts the nodes settled.
    uint64_t Query(uint32_t a, uint32_t b, size_t& settled) { return Search<false>(a, b, settled); }

    // The same, and the road arcs of the path from a to b in `roadArcs` (none when there is
    // no way or a == b).
    uint64_t QueryPath(uint32_t a, uint32_t b, size_t& settled, std::vector<Step>& roadArcs) {
        roadArcs.clear();
        const uint64_t cost = Search<true>(a, b, settled);
        if (cost == UINT64_MAX) return cost;
        // The arcs of the search from the meeting node to each end, each with the node it is
        // travelled from, onto a stack whose top is the path's first: the backward side's,
        // found in path order, reversed; then the forward side's, found last arc first.
        iStack.clear();
        for (uint32_t at = iMeeting; iReachedBy[1][at] != kNone;) {
            const uint32_t arc = iReachedBy[1][at];
            iStack.push_back({arc, at});
            at = Other(arc, at);
        }
        std::reverse(iStack.begin(), iStack.end());
        for (uint32_t at = iMeeting; iReachedBy[0][at] != kNone;) {
            const uint32_t arc = iReachedBy[0][at];
            at = Other(arc, at);
            iStack.push_back({arc, at});
        }
        while (!iStack.empty()) {
            const Step step = iStack.back();
            iStack.pop_back();
            const Halves& h = iHalves[step.arc];
            if (h.first == kNone) {
                roadArcs.push_back(step);
                continue;
            }
            iStack.push_back({h.second, h.middle});
            iStack.push_back({h.first, step.from});
        }
        return cost;
    }

private:
    struct EdgeWithArc {
        uint32_t to, cost, arc;
    };
    struct Halves {
        uint32_t first, second, middle;  // middle: where the first half ends
    };

    uint32_t Other(uint32_t arc, uint32_t node) const {
        return iEnds[arc].first == node ? iEnds[arc].second : iEnds[arc].first;
    }

    // The bidirectional search; with keepArcs also the arc each node was reached by (written
    // whenever its distance is, so that it needs no reset) and the node where the best path
    // meets. A template, so that the cost-only search carries nothing of the other.
    template <bool keepArcs>
    uint64_t Search(uint32_t a, uint32_t b, size_t& settled) {
        for (int d = 0; d < 2; ++d) {
            for (const uint32_t t : iTouched[d]) iDistance[d][t] = UINT64_MAX;
            iTouched[d].clear();
            iOpen[d] = {};
            const uint32_t origin = d == 0 ? a : b;
            iDistance[d][origin] = 0;
            if constexpr (keepArcs) iReachedBy[d][origin] = kNone;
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
            if constexpr (keepArcs) {
                if (iDistance[1 - d][u] != UINT64_MAX && cost + iDistance[1 - d][u] < best) {
                    best = cost + iDistance[1 - d][u];
                    iMeeting = u;
                }
            } else if (iDistance[1 - d][u] != UINT64_MAX) {
                best = std::min(best, cost + iDistance[1 - d][u]);
            }
            for (uint32_t e = iFirst[d][u]; e < iFirst[d][u + 1]; ++e) {
                uint32_t to, c, arc = 0;
                if constexpr (keepArcs) {
                    const EdgeWithArc& edge = iEdgesWithArc[d][e];
                    to = edge.to;
                    c = edge.cost;
                    arc = edge.arc;
                } else {
                    std::tie(to, c) = iEdges[d][e];
                }
                if (cost + c >= iDistance[d][to]) continue;
                if (iDistance[d][to] == UINT64_MAX) iTouched[d].push_back(to);
                iDistance[d][to] = cost + c;
                if constexpr (keepArcs) iReachedBy[d][to] = arc;
                iOpen[d].emplace(cost + c, to);
            }
        }
        return best;
    }

    using Entry = std::pair<uint64_t, uint32_t>;
    std::vector<uint32_t> iFirst[2];
    std::vector<std::pair<uint32_t, uint32_t>> iEdges[2];
    // The same edges with their arcs, for the path's search only: the cost-only search
    // reads 8 bytes an edge, as one that gives no path needs.
    std::vector<EdgeWithArc> iEdgesWithArc[2];
    std::vector<uint64_t> iDistance[2];
    std::vector<uint32_t> iReachedBy[2];  // kNone at the origin
    std::vector<uint32_t> iTouched[2];
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> iOpen[2];
    std::vector<std::pair<uint32_t, uint32_t>> iEnds;  // by arc id
    std::vector<Halves> iHalves;                       // by arc id
    uint32_t iMeeting = 0;
    std::vector<Step> iStack;
};

}  // namespace BenchRouting
