// Traffic messages: an "OrvalisTrafficMessage" element holding the traffic information and
// its location as an OpenLR document, which the OpenLR XML encoder writes with the
// framework converting the points and finding the roads and routes it needs.

#include <vector>

#include "base/DataOutputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "formats/openlr/XmlEncoder.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/LocationRef.h"
#include "routing/route/TrafficInfo.h"

namespace OrvalisCore {

namespace {

void Require(bool condition) {
    if (!condition) throw Result(ErrorCode::InvalidArgument);
}

// Writes the message around the location that the function writes.
template <class F>
uint32_t WriteMessage(MOutputStream& stream, const TrafficInfo& info, F&& writeLocation) {
    // The start tag goes out before the traffic information and the location are tried, so a
    // failure code can come with part of a message already in the stream.
    return Guarded([&] {
        constexpr char kStart[] = "<OrvalisTrafficMessage>\n";
        // The size of the array counts its terminating zero, which must not reach the stream.
        stream.Write(kStart, sizeof kStart - 1);
        // A returned code is turned into a throw here, so that it stops the message before the
        // location is begun.
        if (const int32_t code = info.WriteAsXml(stream)) throw Result(uint32_t(code));
        stream.Write("<Location>", 10);
        writeLocation();
        stream.Write("</Location>", 11);
        constexpr char kEnd[] = "</OrvalisTrafficMessage>\n";
        stream.Write(kEnd, sizeof kEnd - 1);
    });
}

}  // namespace

// Failures leave as thrown Results, so a caller that has to return a code must run this within a
// guard, as WriteMessage does.
void TLocationRef::WriteAsXml(Framework& framework, MOutputStream& stream) const {
    DataOutputStream data(stream);
    OpenLR::CXmlEncoder encoder(framework, data, false);

    static const std::vector<OutlinePointFP> kNoPoints;
    // Only the first contour is used. The static empty vector gives the reference something
    // lasting to bind to when there is none.
    const std::vector<OutlinePointFP>& points = geometry.contours.empty() ? kNoPoints : geometry.contours[0];
    // Describes the points in place: the addresses of the first x and y, the step from one point
    // to the next, and the count. An empty contour gives null addresses, as it has no first point
    // to take them from.
    const CoordSet coords{points.empty() ? nullptr : &points[0].x, points.empty() ? nullptr : &points[0].y,
                          sizeof(OutlinePointFP), points.size()};
    const int32_t coordinateType = geometry.coordinateType;
    // Does not check the index; the count required in each case below is what makes point(0) and
    // point(1) valid.
    const auto point = [&](size_t i) { return Point2<double>(points[i].x, points[i].y); };
    switch (LocationRefType(type)) {
    case LocationRefType::Line:
        // Lines, like polygons and closed lines, pass on whatever number of points there is, with
        // no count required here.
        encoder.EncodeLine(id, coords, coordinateType);
        break;
    case LocationRefType::GeoCoordinate:
        Require(points.size() == 1);
        encoder.EncodeGeoCoordinate(id, point(0), coordinateType);
        break;
    case LocationRefType::PointAlongLine:
        Require(points.size() == 1);
        encoder.EncodePointAlongLine(id, point(0), coordinateType, sideOfRoad, orientation);
        break;
    case LocationRefType::PoiWithAccessPoint:
        // The location holds the point of interest first; the encoder takes the access
        // point first.
        Require(points.size() == 2);
        encoder.EncodePoiWithAccessPoint(id, point(1), point(0), coordinateType, sideOfRoad, orientation);
        break;
    case LocationRefType::Circle:
        // A circle is its centre and a radius, so a zero or negative radius is refused as well as
        // a wrong count.
        Require(points.size() == 1 && radius > 0);
        encoder.EncodeCircle(id, point(0), coordinateType, radius);
        break;
    case LocationRefType::Rectangle:
        Require(points.size() == 2);
        encoder.EncodeRectangle(id, point(0), point(1), coordinateType);
        break;
    case LocationRefType::Polygon:
        encoder.EncodePolygon(id, coords, coordinateType);
        break;
    case LocationRefType::ClosedLine:
        encoder.EncodeClosedLine(id, coords, coordinateType);
        break;
    default:
        throw Result(ErrorCode::Unimplemented);
    }
}

uint32_t Framework::WriteTrafficMessageAsXml(MOutputStream& stream, const TrafficInfo& info,
                                             const TLocationRef& location) {
    // The location writes to the same stream as the message around it, which puts its document
    // between the Location tags.
    return WriteMessage(stream, info, [&] { location.WriteAsXml(*this, stream); });
}

uint32_t Framework::WriteLineTrafficMessageAsXml(MOutputStream& stream, const TrafficInfo& info, const MString& id,
                                                 const Route& route) {
    // The location comes from a ready route, so neither the choice by type nor the point counts of
    // TLocationRef::WriteAsXml apply.
    return WriteMessage(stream, info, [&] {
        DataOutputStream data(stream);
        OpenLR::CXmlEncoder(*this, data, false).WriteLine(id, route);
    });
}

uint32_t Framework::WriteClosedLineTrafficMessageAsXml(MOutputStream& stream, const TrafficInfo& info,
                                                       const MString& id, const Route& route) {
    // Differs from the line form only in the encoder call, so a change to the framing belongs in
    // WriteMessage, which serves both.
    return WriteMessage(stream, info, [&] {
        DataOutputStream data(stream);
        OpenLR::CXmlEncoder(*this, data, false).WriteClosedLine(id, route);
    });
}

}  // namespace OrvalisCore
