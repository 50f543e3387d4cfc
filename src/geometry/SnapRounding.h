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
// One plane sweep (Bentley and Ottmann's) finds the crossings with exact integer
// arithmetic: O((n + k) log n) for n segments and k crossings and touches. It pauses after
// each row of the grid (the band of heights that round to one grid height), when every hot
// square of the row is known, and finds the segments through each: those with an end, a
// crossing or a touch in the band each look up the row's squares their piece spans; the
// others keep their order across the band, so the ones through a square lie next to one
// another in the sweep's order and are found from where the square lies in it. The cost
// beyond the sweep is what the paths hold, and O(log n) for each hot square.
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

// The rounded segments. The hot squares' centres, in the sweep's order (by height, then
// left to right); for segment i, the numbers of the centres it passes, from its a to its b
// (both included), are chain[first[i]] up to chain[first[i + 1]]. A segment of no length
// has none, and makes no square hot.
struct TSnappedSegments {
    std::pmr::vector<Point> pixels;
    std::pmr::vector<size_t> first;
    std::pmr::vector<uint32_t> chain;
    size_t crossings = 0;  // crossing points found (one for each point, however many cross there)
};

// The rounded segments, their arrays and the sweep's in the memory given.
TSnappedSegments SnapRound(const std::vector<TSnapSegment>& segments,
                           std::pmr::memory_resource* memory = std::pmr::get_default_resource());

}  // namespace OrvalisCore
