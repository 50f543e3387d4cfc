#pragma once
// The area that the even-odd rule fills for closed rings of integer points, measured strip
// by strip: for rings that cross one another hundreds of thousands of times, lie many times
// over one another or turn at every point, where Clipper's even-odd union (the reference
// of smaller cases) takes minutes. Between two successive heights at which an edge starts,
// ends or crosses another, the length that the rule fills along a horizontal line changes
// linearly, so its value halfway up times the strip's height is the strip's area, exactly
// but for the rounding of the crossings' heights to doubles.

#include <cstddef>
#include <vector>

#include "geometry/Path.h"

namespace OrvalisTest {

// In square map units, without sign; each contour taken as a closed ring. Two equal edges
// cancel before the strips are measured (the rule fills the same with neither), so that
// rings given many times over cost what one does. Time: O(s a) for s strips and at most a
// edges across one (and the crossings), beside a search of the pairs of edges whose bounds
// overlap.
double EvenOddStripArea(const OrvalisCore::MPath& path);

// The area of the union of polygons given as runs of the path's contours (polygon k from
// contour starts[k] up to the next start, or the end), each filled alone by the even-odd
// rule: strip by strip, what lies between two edges is filled where any polygon is odd.
double UnionStripArea(const OrvalisCore::MPath& path, const std::vector<size_t>& starts);

}  // namespace OrvalisTest
