#pragma once
// Search rectangles of the address search, grown around objects in 64 bits and kept
// inside the int32 range of map units, so that near the edge of that range the part of
// the rectangle that exists is searched.

#include <cstdint>

#include "base/Rect.h"
#include "base/Rounding.h"
#include "geometry/ClipRegion.h"

namespace OrvalisCore {

// The bounds grown by the margin (map units) on every side.
inline Rect GrownRect(const Rect& b, int64_t margin) {
    return Rect(SaturateInt32(b.minX - margin), SaturateInt32(b.minY - margin), SaturateInt32(b.maxX + margin),
                SaturateInt32(b.maxY + margin));
}

// The same as a clip.
inline TContourSet GrownBounds(const Rect& b, int64_t margin) {
    return TContourSet(RectFP(GrownRect(b, margin)), CoordinateType::MapUnits);
}

}  // namespace OrvalisCore
