/*
 * Turns degrees into text by rounding to ten decimals and trimming the result; the latitude and
 * longitude forms clamp their value first.
 */
#include "base/GpxText.h"

#include <fmt/format.h>

namespace OrvalisCore {

std::string DegreesText(double degrees) {
    std::string s = fmt::format("{:.10f}", degrees);
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    // Tiny negatives end here too: -0.00000000001 is formatted as -0.0000000000 and trimmed to -0.
    if (s == "-0") s = "0";
    return s;
}

std::string LatitudeText(double latitude) { return DegreesText(ClampedLatitude(latitude)); }

std::string LongitudeText(double longitude) { return DegreesText(ClampedLongitude(longitude)); }

std::string GpxLongitudeText(double longitude) {
    // Ten decimals round anything from 179.99999999995 up to 180.
    constexpr double kLastBefore180 = 179.9999999999;
    return DegreesText(longitude >= 179.99999999995 ? kLastBefore180 : ClampedLongitude(longitude));
}

}  // namespace OrvalisCore
