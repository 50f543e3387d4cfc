#pragma once
// A location in the terms of an OpenLR location reference: its kind, identifier, points
// and the few values some kinds take. Traffic information is given for such locations,
// and traffic messages carry them written by the OpenLR XML encoder.

#include <cstdint>

#include "base/String.h"
#include "geometry/ClipRegion.h"

namespace OrvalisCore {

class Framework;
class MOutputStream;

// The kinds of location and the points each takes from the first contour.
enum class LocationRefType : int32_t {
    Line = 0,            // two or more points along the roads
    GeoCoordinate = 1,   // one point
    PointAlongLine = 2,  // one point
    PoiWithAccessPoint = 3,  // the point of interest, then its access point
    Circle = 4,          // the centre; radius above 0
    Rectangle = 5,       // lower-left, then upper-right corner
    Polygon = 6,         // the corners
    ClosedLine = 7       // three or more points around the area along the roads
};

struct TLocationRef {
    int32_t type = int32_t(LocationRefType::Line);  // a LocationRefType
    String id;
    // The points in their own coordinate type; only the first contour is used.
    TContourSet geometry{CoordinateType::Degrees, false};
    double radius = 0;       // metres, circles only
    int32_t sideOfRoad = 0;  // OpenLR: 0 on road or unknown, 1 right, 2 left, 3 both
    int32_t orientation = 0;  // OpenLR: 0 unknown, 1 with the line, 2 against it, 3 both

    // Writes the location as an OpenLR XML document without declaration, points converted
    // and routes found through the framework. Throws Result: 15 for the wrong number of
    // points, a radius of 0 or less or an empty id; 7 for a type above 7; the encoder's and
    // the stream's codes (what was written stays).
    void WriteAsXml(Framework& framework, MOutputStream& stream) const;
};

}  // namespace OrvalisCore
