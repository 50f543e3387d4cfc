#pragma once
// The area of polygons as other geometry software reads it. The engine fills an object's
// rings by the even-odd rule, whatever they do; readers and writers of outside formats
// need that area as valid polygons (each outer ring with the holes inside it, no ring
// crossing or touching itself or another beyond a point, no ring that encloses nothing),
// and the Polygons of one document's object filled as their union. These are worked out
// here at the cost of the points and the crossings of the rings: a plane sweep finds
// whether any two edges meet and, where none do, which ring lies directly inside which;
// only rings that meet go through GEOS, whose snap-rounding overlay nodes them on the
// map's integer grid and whose polygonizer builds the faces of the valid polygons. Unions
// go through Clipper or GEOS, whichever keeps to that cost.
//
// Failures: EvenOddAreaRings throws Result 17 (Overflow) when the valid polygons cannot be
// built (GEOS fails on its input); nothing else is thrown but std::bad_alloc.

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

// The rings of polygons, with the contours made for them where the rings given could not
// serve (the views of `rings` point into `made` or into the path given).
struct TAreaRings {
    std::vector<Contour> made;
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
// made: the edges are noded on the integer grid, stretches covered an even number of times
// dropped, and the faces of what is left that the even-odd rule fills become polygons
// (rings that would touch twice are split into several polygons). Result 17 when GEOS
// fails.
TAreaRings EvenOddAreaRings(const MPath& path);

// The union of polygons given as runs of the outline's contours (polygon k from starts[k]
// up to the next start, or the end), each filled alone by the even-odd rule. Polygons whose
// bounds overlap no other's keep their rings. When the others overlap or nest (the union's
// area is less than the sum of theirs) their rings are replaced by the union's, after the
// rings kept: each outer ring (anticlockwise) followed by its holes (clockwise), closed.
// Polygons that meet at most along edges keep their rings, since even-odd over all of them
// fills the union already. The union is Clipper's where its sweep stays within a bound of
// the points (it walks the edges spanning each height, and inserts each ring's lowest point
// from the left), else GEOS's (many rings side by side over one span of heights). Where the
// edges of the overlapping polygons have more pairs of overlapping bounds than a bound of a
// few per edge (rings crossing one another all over, whose union would grow with the square
// of the points), the rings stay as written, as they do should Clipper or GEOS fail.
// Returns whether the rings were replaced.
bool UnitePolygons(Outline& outline, const std::vector<size_t>& starts);

}  // namespace OrvalisCore
