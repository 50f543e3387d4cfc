#pragma once
// Pieces of the XML the engine writes for routes and tracks: coordinates in degrees and
// the opening of a GPX 1.1 document.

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

}  // namespace OrvalisCore
