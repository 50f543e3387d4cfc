#pragma once
// The OpenLR encoder that writes location references in OpenLR's XML form.

#include <string_view>

#include "formats/openlr/Encoder.h"

namespace OrvalisCore {

class DataOutputStream;

namespace OpenLR {

// The target namespace of the OpenLR XML schema, the root element's xmlns.
inline constexpr std::string_view kXmlNamespace = "http://www.openlr.org/openlr";

class CXmlEncoder : public CEncoder {
public:
    // Writes to the stream, which must outlive the encoder; with writeDeclaration each
    // document starts with an XML declaration.
    CXmlEncoder(MEncoderFramework& framework, DataOutputStream& stream, bool writeDeclaration)
        : CEncoder(framework), iStream(&stream), iWriteDeclaration(writeDeclaration) {}

    // Each writes one document. A failure ends it: what was written stays, and the
    // elements still open get their end tags as the failure passes (errors while writing
    // them are swallowed), but the document's own end tags do not follow. Result 15 for
    // an empty id, checked before anything is written.
    //
    // Result 15 for a route without segments; 10 for a segment, or a start or end piece of a
    // length, with fewer than two points. Distances (DNP, PosOff, NegOff, the 15 km between
    // points, the 20 m of a bearing) are metres on the WGS84 ellipsoid, measured along the
    // pieces through the framework's conversion to degrees.
    void WriteLine(const MString& id, const Route& route) override;
    void WriteGeoCoordinate(const MString& id, const Point2<double>& point) override;
    // The stretch of the route between the two location reference points around the
    // location (one LocationReferencePoint and the LastLocationReferencePoint, as the
    // schema has it), with the location's offset from its start. Result 15 when the route
    // has no segment near the location, 10 for a side of road or an orientation outside 0
    // to 3.
    void WritePointAlongLine(const MString& id, const Route& route, Point location,
                             const Point2<double>* pointOfInterest, int32_t sideOfRoad, int32_t orientation) override;
    // The radius is rounded to whole metres; Result 10 when it is negative or not a number
    // of int32 range.
    void WriteCircle(const MString& id, const Point2<double>& centre, double radius) override;
    void WriteRectangle(const MString& id, const Point2<double>& lowerLeft, const Point2<double>& upperRight) override;
    // Result 15, before anything is written, for columns or rows outside 1 to 32767.
    void WriteGrid(const MString& id, const Point2<double>& lowerLeft, const Point2<double>& upperRight,
                   int32_t columns, int32_t rows) override;
    // Result 15, before anything is written, for fewer than 3 corners.
    void WritePolygon(const MString& id, const std::vector<Point2<double>>& corners) override;
    // As WriteLine, without offsets, ending with the last line's attributes (LastLine) in
    // place of the last point, which is the first.
    void WriteClosedLine(const MString& id, const Route& route) override;

private:
    DataOutputStream* iStream;
    bool iWriteDeclaration;
};

}  // namespace OpenLR
}  // namespace OrvalisCore
