/*
 * Selects by centre distance or by point containment, after a bounds test that applies to both, so
 * even a large distance cannot admit an object with disjoint bounds.
 */
#include "framework/api/ObjectInPath.h"

#include <cstdint>

namespace OrvalisCore {

bool ObjectInPath(const MPath& path, const Rect& pathBounds, double squaredDistance, const MPath& object,
                  const Rect& objectBounds) {
    if (!pathBounds.Intersects(objectBounds)) return false;
    if (squaredDistance != 0) {
        // Integer centres, in 64 bits so that the sums cannot overflow.
        const int64_t dx = (int64_t(pathBounds.minX) + pathBounds.maxX) / 2 -
                           (int64_t(objectBounds.minX) + objectBounds.maxX) / 2;
        const int64_t dy = (int64_t(pathBounds.minY) + pathBounds.maxY) / 2 -
                           (int64_t(objectBounds.minY) + objectBounds.maxY) / 2;
        // Strictly closer: centres 3 and 4 apart give 25, which a squared distance of 25 rejects
        // and 26 accepts.
        return squaredDistance > double(dx) * double(dx) + double(dy) * double(dy);
    }
    // The first point inside settles it; an object without points ends in false.
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        for (size_t j = 0; j < contour.PointCount(); ++j) {
            const OutlinePoint p = contour.Point(j);
            if (path.Contains(p.x, p.y)) return true;
        }
    }
    return false;
}

}  // namespace OrvalisCore
