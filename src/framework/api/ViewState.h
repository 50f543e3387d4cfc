#pragma once
// A view as an application stores it to show it again: display size, centre, scale,
// rotation and perspective. Equality and the orderings below let views and perspective
// settings be compared and kept as keys of ordered containers.

#include <cstdint>
#include <tuple>

#include "framework/api/PerspectiveParam.h"

namespace OrvalisCore {

struct ViewState {
    int32_t width = 256;
    int32_t height = 256;
    // The view centre in degrees.
    double centerLongitude = 0;
    double centerLatitude = 0;
    double scaleDenominator = 0;
    // Degrees.
    double rotation = 0;
    bool perspectiveOn = false;
    PerspectiveParam perspectiveParam;
};

// The fields in their order, as the comparisons take them.
inline auto PerspectiveParamFields(const PerspectiveParam& p) {
    return std::tie(p.positionLongitude, p.positionLatitude, p.autoPosition, p.height, p.azimuth, p.autoAzimuth,
                    p.declination, p.rotation, p.fieldOfView);
}

// Every field equal; doubles compare as numbers, so a NaN is equal to nothing.
inline bool operator==(const PerspectiveParam& a, const PerspectiveParam& b) {
    return PerspectiveParamFields(a) == PerspectiveParamFields(b);
}

// The first field that differs decides (false before true, less before greater); equal
// records are not ordered before each other.
inline bool operator<(const PerspectiveParam& a, const PerspectiveParam& b) {
    return PerspectiveParamFields(a) < PerspectiveParamFields(b);
}

inline auto ViewStateFields(const ViewState& v) {
    return std::tie(v.width, v.height, v.centerLongitude, v.centerLatitude, v.scaleDenominator, v.rotation,
                    v.perspectiveOn, v.perspectiveParam);
}

// Equality and ordering as for the perspective parameters, over the fields in order.
inline bool operator==(const ViewState& a, const ViewState& b) { return ViewStateFields(a) == ViewStateFields(b); }
inline bool operator<(const ViewState& a, const ViewState& b) { return ViewStateFields(a) < ViewStateFields(b); }

}  // namespace OrvalisCore
