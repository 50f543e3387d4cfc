#pragma once
// The area that rings fill, as valid polygons, from one exact arrangement of their edges on
// the integer grid. The edges are snap rounded (geometry/arrangement/SnapRounding.h), so that they meet
// only at grid points, into pieces each once with what the edges along it add to the
// winding number summed; a sweep over the pieces (which no longer cross) gives the
// winding number on either side of each, from the piece left of it. The pieces with the same
// fill on both sides are dropped; the others bound the filled faces, and are traced with the
// filled side on their left, turning at each point into the next piece clockwise, so that
// filled faces touching at a point part there. A trace that comes back to a point it passed
// is split there into rings that do not touch themselves. A face's outer trace gives its
// outer ring (anticlockwise) and the holes pinched off it; every other trace bounds a hole,
// of the face that the sweep finds just left of its lowest point.
//
// What comes out is valid in any geometry software's sense: rings of at least three points
// that cross nowhere, touching only at single points, each hole inside its outer ring with
// the polygon's inside connected, and polygons that share no edge. It is the filled area
// moved by at most the snap rounding's half unit. Cost: O((n + k) log n) time for n edges
// and k points where they cross or touch, and O(n + H) memory for H hot squares, by
// construction: the rounding's, and O(log n) time for each of the pieces, at most three
// for each hot square.
//
// Failures: Result 17 (Overflow) should the traced faces not fit together (which the
// rounding rules out); otherwise nothing but std::bad_alloc.

#include <cstdint>
#include <vector>

#include "base/Point.h"
#include "geometry/arrangement/SnapRounding.h"

namespace OrvalisCore {

// Which winding numbers are filled.
enum class TFillRule {
    kEvenOdd,   // odd ones: where an odd number of rings lie around a point
    kPositive,  // those above 0: the union of polygons, each an outer ring anticlockwise (+1)
                // with holes clockwise
};

// Polygons in three arrays: ring k's points are points[ringFirst[k]] up to ringFirst[k + 1]
// (without the first repeated at the end), and polygon j's rings are rings polygonFirst[j]
// up to polygonFirst[j + 1]: its outer ring (anticlockwise, y up), then its holes
// (clockwise).
struct TPolygonSet {
    std::vector<Point> points;
    std::vector<size_t> ringFirst{0};
    std::vector<size_t> polygonFirst{0};
    // The greatest winding number of any face of the rounded arrangement: for the union of
    // polygons, how many of them overlap where most do (2 or more where any overlap).
    int64_t maxWinding = 0;

    size_t PolygonCount() const { return polygonFirst.size() - 1; }
    size_t RingCount() const { return ringFirst.size() - 1; }
    const Point* RingPoints(size_t k) const { return points.data() + ringFirst[k]; }
    size_t RingSize(size_t k) const { return ringFirst[k + 1] - ringFirst[k]; }
};

// The polygons of the area that the edges fill by the rule. Edge i adds weights[i] to the
// winding number left of it (1 for an edge of an anticlockwise ring, -1 clockwise; the
// rings' own directions for the even-odd rule). The edges are taken, to be let go once
// rounded.
TPolygonSet FilledPolygons(std::vector<TSnapSegment> edges, std::vector<int32_t> weights, TFillRule rule);

}  // namespace OrvalisCore
