#pragma once
// A polyline given in whole pixels as a path in 1/64 pixel, for drawing and placement tests.

#include <vector>

#include "base/Point.h"
#include "geometry/Path.h"

namespace OrvalisTest {

inline OrvalisCore::Outline PixelPolyline(const std::vector<OrvalisCore::Point>& pixels, bool closed = false) {
    OrvalisCore::Outline path;
    OrvalisCore::Contour& c = path.AppendContour();
    for (const OrvalisCore::Point& p : pixels) c.AppendPoint(OrvalisCore::OutlinePoint(p.x * 64, p.y * 64));
    c.SetClosed(closed);
    return path;
}

}  // namespace OrvalisTest
