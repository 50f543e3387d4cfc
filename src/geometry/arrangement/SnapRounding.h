#pragma once
// Snap rounding of segments onto the integer grid (Hobby; Guibas and Marimont): where
// segments between grid points cross, the crossing is no grid point, and rounding it alone
// would bend the segments into new crossings. Instead every unit square around a grid point
// that holds an end of a segment or a crossing is hot, and each segment is replaced by the
// path through the centres of the hot squares it passes, in the order it passes them. The
// paths that result meet only at those centres (where two meet, they share the centre, or
// the whole piece between two centres), no centre lies inside another path's piece, and
// each path stays within half a unit (in x and in y) of its segment: rounding leaves no
// crossing and makes none, so what lies on one side of a segment stays there.
//
// What comes out is the rounded arrangement itself, not the paths one by one: each piece
// between two centres once, with the sum of the weights of the segments whose paths run
// along it. It is planar, so it holds at most 3H pieces for H hot squares, however many
// segments pass each square: many long segments can pass many hot squares (a row of ends
// beside them, a line they all run along), and their paths would hold the product.
//
// Segments of one line that overlap are first split where they overlap
// (geometry/arrangement/CollinearOverlaps.h), so that no two run along one another. One plane sweep
// (Bentley and Ottmann's) then finds the crossings with exact integer arithmetic. It pauses
// after each row of the grid (the band of heights that round to one grid height), when
// every hot square of the row is known. A segment with an end, a crossing or a touch in the
// band spans a stretch of the row's hot squares, found from where its piece in the band
// begins and ends; the pieces along the row that such segments share are summed over the
// row (a difference array). The other segments cross the band untouched and keep their
// order across it, so those through a hot square lie next to one another: where any do,
// they are found as one stretch of a balanced tree of such segments
// (geometry/arrangement/PassingSegments.h) that sums their weights, and each keeps the last hot square
// it passed as a run shared with its neighbours. So a row costs O(log n) for each hot
// square, end, crossing and run it ends, whatever passes it.
//
// Cost: O((n + k) log n) time for n segments and k points where they cross or touch: the
// sweep's, and O(log n) for each hot square, whatever the segments pass near. Memory O(n + H)
// for H hot squares, however many crossings fall into one: the queue holds at most one
// crossing for each segment, a row's hot squares are kept unique as they are found (the
// list is sorted and merged whenever it has doubled), and the pieces are summed row by row.
//
// Failures: none but std::bad_alloc; coordinates are int32, so every crossing lies within
// the bounds of its segments and rounds into int32.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "base/Point.h"

namespace OrvalisCore {

// A segment to round, from a to b.
struct TSnapSegment {
    Point a, b;
};

// A piece of the rounded arrangement, between the centres of hot squares lo < hi (their
// numbers), and the sum of the weights of the segments whose paths run along it, each
// counted going from lo to hi (negated for a segment whose path runs from hi to lo).
struct TRoundedPiece {
    uint32_t lo = 0;
    uint32_t hi = 0;
    int64_t weight = 0;
};

// The rounded arrangement: the hot squares' centres, in the sweep's order (by height, then
// left to right), and its pieces, each once, sorted by their upper end's number and then
// their lower end's. Pieces whose weights sum to nothing are left out. A segment of no
// length makes no square hot.
struct TRoundedArrangement {
    std::pmr::vector<Point> pixels;
    std::pmr::vector<TRoundedPiece> pieces;
    size_t crossings = 0;  // crossing points found (one for each point, however many cross there)
};

// The rounded arrangement of the segments, segment i weighing weights[i]; its arrays and
// the sweep's in the memory given.
TRoundedArrangement SnapRound(const std::vector<TSnapSegment>& segments, const std::vector<int32_t>& weights,
                              std::pmr::memory_resource* memory = std::pmr::get_default_resource());

}  // namespace OrvalisCore
