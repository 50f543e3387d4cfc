#pragma once
// The area that the engine fills for a path, by an outside reference: Clipper's area of the
// path's contours by the even-odd rule, the rule by which the engine fills and tests
// polygons. Programs that include it link Clipper.

#include <polyclipping/clipper.hpp>

#include "geometry/Path.h"

namespace OrvalisTest {

// In square map units, positive where the filled rings run anticlockwise; each contour is
// taken as a closed ring.
inline double ClipperEvenOddArea(const OrvalisCore::MPath& path) {
    ClipperLib::Clipper clipper;
    for (size_t k = 0; k < path.ContourCount(); ++k) {
        ClipperLib::Path ring;
        const OrvalisCore::ContourView c = path.Contour(k);
        for (size_t i = 0; i < c.PointCount(); ++i) ring.emplace_back(c.Point(i).x, c.Point(i).y);
        clipper.AddPath(ring, ClipperLib::ptSubject, true);
    }
    ClipperLib::Paths filled;
    clipper.Execute(ClipperLib::ctUnion, filled, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double area = 0;
    for (const ClipperLib::Path& ring : filled) area += ClipperLib::Area(ring);
    return area;
}

}  // namespace OrvalisTest
