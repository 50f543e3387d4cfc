#pragma once
// The recorded track of a framework: one contour of timed points for each period of
// tracking, in one coordinate type.

#include <cstdint>
#include <vector>

#include "geometry/ClipRegion.h"
#include "geometry/Path.h"

namespace OrvalisCore {

struct TTrackPoint {
    double x = 0;
    double y = 0;
    // Seconds, on the scale of the position fixes.
    double time = 0;

    bool operator==(const TTrackPoint&) const = default;
};

struct TTrackGeometry {
    // Starts with one empty contour.
    std::vector<std::vector<TTrackPoint>> contours = std::vector<std::vector<TTrackPoint>>(1);
    int32_t coordinateType = CoordinateType::Degrees;
    bool closed = false;

    // One contour per inner contour, with the track's closed flag, each coordinate rounded
    // half away from zero as on-curve points; Result 17 for a coordinate that does not
    // round into int32. The coordinate type is not looked at: the track must be in map
    // units already.
    Outline ToOutline() const;
};

}  // namespace OrvalisCore
