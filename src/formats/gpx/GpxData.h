#pragma once
// GPX import: the waypoints, tracks and routes of a GPX document, their positions already
// converted to map points. Only what the import needs is read: each waypoint's position
// and name, each track's and route's name and points (the points of all segments of a
// track joined in order). Elements are looked for as children of the root "gpx" element
// only, by their names as written.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Point.h"
#include "base/String.h"
#include "base/XmlErrorPosition.h"

namespace OrvalisCore {

class MInputStream;
class Projection;

struct TGpxWaypoint {
    Point position;  // in map units
    String name;
};

struct TGpxTrack {
    std::vector<Point> points;  // in map units
    String name;
};

class TGpxData {
public:
    // The deepest element nesting a document may have; deeper ones are Result 10.
    static constexpr int32_t kMaxDepth = 256;

    std::vector<TGpxWaypoint> waypoints;
    std::vector<TGpxTrack> tracks;  // tracks and routes without points are left out
    std::vector<TGpxTrack> routes;

    void Clear();
    // Replaces the contents by the document of the whole stream, read from its start.
    // Result 15 for an empty stream; 10 for malformed XML (errorPosition then receives the
    // byte offset of the fault in the document's bytes, line and column -1), an encoding
    // that XmlDocumentAsUtf8 does not decode or text not valid in it, a root element other
    // than "gpx", a point without "lat" or "lon", a nesting deeper than kMaxDepth, a
    // coordinate that is not a finite number or whose map point leaves the int32 range; 24
    // without a projection. A failed read leaves what was collected before the failure.
    void Read(const Projection* projection, MInputStream& stream, XmlErrorPosition& errorPosition);
    // The same for the document's bytes, in the encoding it declares (XmlDocumentAsUtf8).
    void Parse(const Projection* projection, std::string_view text, XmlErrorPosition& errorPosition);
};

}  // namespace OrvalisCore
