/*
 * Writes the opening of an OpenLR document and its coordinate elements, turning map units into
 * degrees first, so that a failed conversion throws before its element is begun.
 */
#include "formats/openlr/XmlDocument.h"

#include "base/Result.h"
#include "base/String.h"
#include "formats/openlr/EncoderFramework.h"
#include "formats/openlr/XmlEncoder.h"
#include "geometry/ClipRegion.h"

namespace OrvalisCore::OpenLR {

TXmlDocument::TXmlDocument(DataOutputStream& out, MEncoderFramework& framework, bool declaration, const MString& id)
    : iOut(out), iFramework(framework) {
    if (id.IsEmpty()) throw Result(ErrorCode::InvalidArgument);
    if (declaration) Literal("<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n");
    Format("<OpenLR xmlns='{}'>\n<LocationID>", kXmlNamespace);
    iOut.WriteXmlText(id);
    // Both elements stay open for the location's content; no destructor closes them, so End must
    // follow.
    Literal("</LocationID>\n<XMLLocationReference>\n");
}

void TXmlDocument::Coordinates(std::string_view name, const Point2<double>& degrees) {
    // x is the longitude; ten significant digits turn 13.37770123456 into 13.37770123.
    Format("<{}>\n<Longitude>{:.10g}</Longitude>\n<Latitude>{:.10g}</Latitude></{}>\n", name, degrees.x, degrees.y,
           name);
}

void TXmlDocument::MapCoordinates(std::string_view name, Point2<double> point) {
    Coordinates(name, ToDegrees(point));
}

Point2<double> MapUnitsToDegrees(MEncoderFramework& framework, Point2<double> point) {
    // The conversion overwrites this by-value copy, so the caller's point stays in map units.
    if (const uint32_t code =
            framework.ConvertCoords(point.x, point.y, CoordinateType::MapUnits, CoordinateType::Degrees))
        throw Result(code);
    return point;
}

}  // namespace OrvalisCore::OpenLR
