#pragma once
// The area of polygons as other geometry software reads it. The engine fills an object's
// rings by the even-odd rule, whatever they do; readers and writers of outside formats
// need that area as valid polygons (each outer ring with the holes inside it, no ring
// crossing or touching itself or another beyond a point, no ring that encloses nothing,
// no two polygons sharing an edge), and the Polygons of one document's object filled as
// their union.
//
// One plane sweep over the rings first finds, exactly, which rings (or Polygons) meet one
// another or themselves (edges that cross, touch or run along one another), which Polygons
// lie in another's area, which lie within a unit of one another, and how the rings nest
// (geometry/arrangement/RingNesting.h). Only the groups that meet go through one exact
// arrangement of their edges on the map's integer grid
// (geometry/arrangement/ArrangementFaces.h): snap rounded, the faces filled by the rule
// asked, and their boundaries traced into valid polygons. The rounding moves an edge by at
// most half a unit in x and in y, so a ring or Polygon within that reach of a group goes
// through with it; the others keep their points, whatever else the object holds, and lie
// apart from the rings made, so that what comes out is valid as a whole. The sweep costs
// O((n + k) log n) for n points and k crossings between different groups, the arrangement
// that of the groups' hot squares, whatever the rings do.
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
// as valid polygons. Rings that meet nothing (no edge of theirs crosses, touches or runs
// along another's or their own) and lie beyond the reach of those that do are the path's
// own, in contour order, each with its role by nesting (a ring inside an even number of
// others is an outer ring, one inside an odd number a hole of the ring directly around it,
// holes in contour order); rings of fewer than three distinct points are left out. The
// others are replaced by the rings the arrangement makes of their even-odd area, after
// those kept: points on the integer grid within half a unit of the edges given, outer rings
// anticlockwise and holes clockwise.
TAreaRings EvenOddAreaRings(const MPath& path);

// The union of polygons given as runs of the outline's contours (polygon k from starts[k]
// up to the next start, or the end), each filled alone by the even-odd rule. Polygons that
// meet (edges crossing, touching or running along one another, however short the stretch)
// or lie in one another's area, however thin the overlap, are always united: their rings
// are replaced by the union's, and so are those of every Polygon within reach of them.
// A Polygon whose own rings meet takes part as the valid polygons of its even-odd area;
// meeting no other, it keeps its rings as written. Polygons that meet nothing keep their
// rings untouched, at the cost of the sweep, and Polygons whose bounds come within a unit of
// no other's at the cost of their bounds. The rings of the Polygons kept come first, as
// they were and in their order, followed by the union's, each outer ring (anticlockwise)
// followed by its holes (clockwise), closed. Polygons whose rings enclose nothing are left
// out where anything is united. Returns the number of the union's rings, 0 where the rings
// all stay (nothing meets, or the union rounds to nothing: slivers narrower than a map
// unit).
size_t UnitePolygons(Outline& outline, const std::vector<size_t>& starts);

}  // namespace OrvalisCore
