#pragma once
// Writing one OpenLR XML document: the root and the location id around the location
// reference, elements whose end tags are written even while a failure passes, coordinate
// elements and the location reference points of a route's segments. Used by the XML
// encoder only.

#include <fmt/format.h>

#include <cstdint>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

#include "base/DataOutputStream.h"
#include "base/Point.h"
#include "mapdata/FeatureInfo.h"

namespace OrvalisCore {

class MContour;
class MString;
class Route;

namespace OpenLR {

class MEncoderFramework;

// A point in map units converted to degrees through the framework; its failure is thrown.
Point2<double> MapUnitsToDegrees(MEncoderFramework& framework, Point2<double> point);

class TXmlDocument {
public:
    // Result 15 for an empty id, before anything is written. Otherwise writes the
    // declaration when asked for, the root element with the OpenLR namespace, the id and
    // the start of the location reference.
    TXmlDocument(DataOutputStream& out, MEncoderFramework& framework, bool declaration, const MString& id);
    // The end of the location reference and of the root.
    void End() { Literal("</XMLLocationReference>\n</OpenLR>\n"); }

    void Literal(std::string_view text) { iOut.Write(text.data(), text.size()); }
    template <typename... T>
    void Format(fmt::format_string<T...> format, T&&... args) {
        fmt::memory_buffer buffer;
        fmt::format_to(std::back_inserter(buffer), format, std::forward<T>(args)...);
        iOut.Write(buffer.data(), buffer.size());
    }
    // A coordinate element: longitude and latitude in degrees, ten significant digits.
    void Coordinates(std::string_view name, const Point2<double>& degrees);
    // The same for a point in map units, converted through the framework.
    void MapCoordinates(std::string_view name, Point2<double> point);
    // A point in map units in degrees, as MapUnitsToDegrees.
    Point2<double> ToDegrees(Point2<double> point) { return MapUnitsToDegrees(iFramework, point); }
    MEncoderFramework& Framework() { return iFramework; }

private:
    DataOutputStream& iOut;
    MEncoderFramework& iFramework;
};

// An element that stays open until Close. When a failure leaves its scope first, its end
// tag is still written, and a failure of that write is swallowed: the first failure is
// the one that counts.
class TOpenElement {
public:
    TOpenElement(TXmlDocument& document, std::string_view name) : iDocument(document), iName(name) {
        document.Format("<{}>\n", name);
    }
    ~TOpenElement() {
        if (!iOpen) return;
        try {
            Close();
        } catch (...) {
        }
    }
    TOpenElement(const TOpenElement&) = delete;
    TOpenElement& operator=(const TOpenElement&) = delete;

    // A failed end tag is tried again as the failure passes.
    void Close() {
        iDocument.Format("</{}>\n", iName);
        iOpen = false;
    }

private:
    TXmlDocument& iDocument;
    std::string_view iName;
    bool iOpen = true;
};

// OpenLR's functional road class (0 most important to 7) and form of way of a road.
struct TLineAttributes {
    int32_t frc = 7;
    int32_t fow = 0;
};
TLineAttributes LineAttributesOf(FeatureInfo info);

// The bearing of a direction in map units: whole degrees clockwise from north (increasing
// y), 0 to 359; 0 for no direction. Result 10 when it is not a number.
int32_t Bearing(double dx, double dy);

// v rounded half away from zero; Result 10 when it is negative, not finite or outside int32.
int32_t RoundNonNegative(double v);

// The location reference points of segment i of the route, with the route's start piece
// before the first segment and its end piece after the last, and the last location
// reference point after the end of the route, or for a closed line its last line's
// attributes. Result 10 for a path of fewer than two points (a segment's, or that of a
// start or end piece of a length). Distances are metres on the WGS84 ellipsoid.
void WriteLocationReferencePoints(TXmlDocument& document, const Route& route, size_t i, bool closed = false);

// The metres on the WGS84 ellipsoid along the path, through the framework's projection,
// from its start to the point on its line from point index `line` (the whole path for a
// line at or past its last point).
double MetresAlong(MEncoderFramework& framework, const MContour& path, size_t line = SIZE_MAX,
                   Point2<double> point = Point2<double>());

// The location reference point of a route of one segment (with its start and end pieces)
// before the place `along` metres from the route's start, and the last location reference
// point at the next one or at the end, so that a point location always has these two.
// Returns the place's metres from the first of them.
double WriteBracketingReferencePoints(TXmlDocument& document, const Route& route, double along);

}  // namespace OpenLR
}  // namespace OrvalisCore
