#pragma once
// Pieces of the XML the engine writes for routes and tracks: coordinates in degrees and
// the opening of a GPX 1.1 document.

#include <algorithm>
#include <string>

namespace OrvalisCore {

// The start tag of a GPX 1.1 document as the engine writes it, on a line of its own; no
// XML declaration precedes it.
inline constexpr const char kGpxStartTag[] =
    "<gpx creator='Orvalis' version='1.1' xmlns='http://www.topografix.com/GPX/1/1' "
    "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
    "xsi:schemaLocation='http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd'>\n";

// Degrees in fixed notation with up to 10 decimals, trailing zeros and a bare point
// dropped, never exponent form, and "0" for negative zero; independent of the process
// locale.
std::string DegreesText(double degrees);

// Written positions stay within the ranges of latitude and longitude: a point at the edge
// of the world comes back from map units a little beyond it (180.0000000086 for 180).
inline double ClampedLatitude(double latitude) { return std::clamp(latitude, -90.0, 90.0); }
inline double ClampedLongitude(double longitude) { return std::clamp(longitude, -180.0, 180.0); }

// DegreesText of the clamped values. GPX longitudes stop short of 180, which the GPX
// schema leaves out (it is -180 there): at most 179.9999999999, the last value written
// before it, so that a point keeps its side of the date line.
std::string LatitudeText(double latitude);
std::string LongitudeText(double longitude);
std::string GpxLongitudeText(double longitude);

}  // namespace OrvalisCore
