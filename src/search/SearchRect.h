#pragma once
// Search rectangles grown by a distance, formed in 64 bits and saturated at the int32
// range, so that a search near the edge of the map range covers the part that exists.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/ClipRegion.h"

namespace OrvalisCore {

inline int32_t SaturateToInt32(double v) {
    if (std::isnan(v)) return 0;
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// The rectangle grown by margin on every side (map units), as a closed clip in map units.
inline TContourSet GrownSearchRect(const Rect& r, double margin) {
    const double m = std::floor(margin);
    return TContourSet(RectFP(SaturateToInt32(double(r.minX) - m), SaturateToInt32(double(r.minY) - m),
                              SaturateToInt32(double(r.maxX) + m), SaturateToInt32(double(r.maxY) + m)),
                       CoordinateType::MapUnits);
}

// The square of the half side around an integer point.
inline TContourSet SearchSquare(const Point& p, double halfSide) { return GrownSearchRect(Rect(p.x, p.y, p.x, p.y), halfSide); }

}  // namespace OrvalisCore
