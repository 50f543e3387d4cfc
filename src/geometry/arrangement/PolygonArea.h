#pragma once
// The area of polygons as other geometry software reads it. The engine fills an object's
// rings by the even-odd rule, whatever they do; readers and writers of outside formats
// need that area as valid polygons (each outer ring with the holes inside it, no ring
// crossing or touching itself or another beyond a point, no ring that encloses nothing,
// no two polygons sharing an edge), and the Polygons of one document's object filled as
// their union. A plane sweep first finds whether any two edges meet and, where none do,
// which ring lies directly inside which (geometry/arrangement/RingNesting.h): such rings are kept as
// they are, and so are the Polygons of a union that meet or lie in no other. Rings that
// meet go through one exact arrangement of their edges on the map's integer grid
// (geometry/arrangement/ArrangementFaces.h): snap rounded, the faces filled by the rule asked, and their
// boundaries traced into valid polygons. Both cost O((n + k) log n) for n points and k
// crossings and touches, whatever the rings do.
//
// Failures: EvenOddAreaRings throws Result 17 (Overflow) should the arrangement's faces not
// fit together (which its rounding rules out); nothing else is thrown but std::bad_alloc.

#include <cstddef>
#include <vector>

#include "geometry/Path.h"

namespace OrvalisCore {

// One ring of polygons: its points, its signed area (positive anticlockwise, y up), whether
// it is an outer ring, and for an outer ring its holes (indices into the list of rings).
struct TAreaRing {
    ContourView contour;
    double area = 0;
    bool outer = true;
    std::vector<size_t> holes;
};

// The rings of polygons, with the points made for them where the rings given could not
// serve (the views of `rings` point into `madePoints` or into the path given).
struct TAreaRings {
    std::vector<Point> madePoints;
    std::vector<TAreaRing> rings;
};

// Whether any two edges of the path's closed rings meet other than where one follows the
// other in its ring: rings that cross or touch themselves or each other, or turn back along
// their own line. Repeated points are passed over; rings of fewer than three distinct
// points have no edges. A sweep: O(n log n) in the points.
bool RingsMeet(const MPath& path);

// The area that the path's contours fill by the even-odd rule (each taken as a closed ring)
// as valid polygons. Where no two edges meet, the rings are the path's own, in contour
// order, each with its role by nesting (a ring inside an even number of others is an outer
// ring, one inside an odd number a hole of the ring directly around it, holes in contour
// order); rings of fewer than three distinct points are left out. Otherwise the rings are
// made by the arrangement: each outer ring (anticlockwise) followed by its holes
// (clockwise), points on the integer grid within half a unit of the edges given.
TAreaRings EvenOddAreaRings(const MPath& path);

// The union of polygons given as runs of the outline's contours (polygon k from starts[k]
// up to the next start, or the end), each filled alone by the even-odd rule. One sweep over
// all their rings first finds the polygons whose areas may overlap another's (rings that
// cross or run along another polygon's, or lie in a face another fills); polygons that
// neither meet nor lie in one another keep their rings untouched, at the cost of the sweep.
// Where the others overlap (a face of their arrangement lies in two of them, or their union's
// area is not the sum of theirs), their rings are replaced by the union's: the rings of the polygons kept come first,
// as they were and in their order, followed by the union's, each outer ring (anticlockwise) followed by its holes
// (clockwise), closed, valid as above. Returns the number of the union's rings, 0 where the rings all stay: polygons
// that overlap nowhere (they may touch, or meet along edges) fill their union by the even-odd rule already, as do
// polygons whose union rounds to nothing (slivers narrower than a map unit).
size_t UnitePolygons(Outline& outline, const std::vector<size_t>& starts);

}  // namespace OrvalisCore
