#pragma once
// Paths as Clipper polygons, for the tests that measure areas against Clipper.
#include <polyclipping/clipper.hpp>

#include "geometry/Path.h"

namespace OrvalisTest {

// Every contour of the path flattened to a tenth of a unit.
inline ClipperLib::Paths FlattenedPaths(const OrvalisCore::MPath& path) {
    ClipperLib::Paths out;
    OrvalisCore::Outline flat = path.Flatten(0.1);
    for (size_t i = 0; i < flat.ContourCount(); ++i) {
        OrvalisCore::ContourView v = flat.Contour(i);
        ClipperLib::Path p;
        for (size_t j = 0; j < v.PointCount(); ++j) p.emplace_back(v.Point(j).x, v.Point(j).y);
        out.push_back(p);
    }
    return out;
}

}  // namespace OrvalisTest
