#pragma once
// Segments that run along one another, made into segments that do not: where segments of one
// line overlap, they are replaced by the pieces of that line between consecutive ends of
// them, each once, adding the sum of what the segments over it add to the winding number.
// A plane sweep meets a vertex of such a line only once then, however many segments ran
// through it, and a row of the grid that many overlapping segments pass costs no more than
// one of them: the cost of what follows is that of distinct segments.
//
// The union of the segments is kept as a set of points: every end stays an end, and every
// point where segments cross or touch stays such a point. So the hot squares of snap
// rounding are the same, and the rounded pieces the same, with the weights summed.
//
// Cost: O(n) expected for n segments that share no line (a hash table of their lines), and
// O(m log m) for the m that share one. Failures: none but std::bad_alloc.

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "geometry/arrangement/SnapRounding.h"
#include "geometry/arrangement/SweepOrder.h"

namespace OrvalisCore {

// Segments from their lower to their upper end in the sweep's order, and what each adds to
// the winding number on its left going that way.
struct TWeightedSweepSegments {
    explicit TWeightedSweepSegments(std::pmr::memory_resource* memory) : segments(memory), weights(memory) {}

    std::pmr::vector<TSweepSegment> segments;
    std::pmr::vector<int64_t> weights;
};

// The segments (segment i adding weights[i] to the winding number on its left going from a
// to b), those of no length left out, split where segments of one line overlap. Pieces
// whose weights sum to nothing are kept: their ends and crossings still make squares hot.
TWeightedSweepSegments SplitCollinearOverlaps(const std::vector<TSnapSegment>& segments,
                                              const std::vector<int32_t>& weights, std::pmr::memory_resource* memory);

}  // namespace OrvalisCore
