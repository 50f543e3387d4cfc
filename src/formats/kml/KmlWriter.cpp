#include "formats/kml/KmlWriter.h"

#include <fmt/format.h>

#include <memory>
#include <string_view>

#include "base/DataOutputStream.h"
#include "base/Result.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

namespace {

class TKmlWriter {
public:
    TKmlWriter(CMapDataBase& dataBase, MOutputStream& stream) : iDataBase(dataBase), iOut(stream) {}

    void Write();

private:
    void Literal(std::string_view text) { iOut.Write(text.data(), text.size()); }
    void Escaped(const MString& text) { iOut.WriteXmlText(text); }
    // The layer count after the writable database has brought its list up to date.
    size_t RefreshedLayerCount();
    void WriteObject(const MapObject& object);
    // placemark counts the placemarks already written for the object.
    void PlacemarkStart(const MapObject& object, std::string_view element, size_t contourIndex, size_t placemark);
    void Coordinates(const MContour& contour);
    void Polygon(const MapObject& object);

    CMapDataBase& iDataBase;
    DataOutputStream iOut;
    const Projection* iProjection = nullptr;
};

size_t TKmlWriter::RefreshedLayerCount() {
    if (MWritableMapDataBase* writable = iDataBase.Writable()) writable->UpdateLayers();
    return iDataBase.LayerCount();
}

void TKmlWriter::Write() {
    Literal("<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'>\n<Document>\n");
    if (!iDataBase.DataSetName().IsEmpty()) {
        Literal("<name>");
        Escaped(iDataBase.DataSetName());
        Literal("</name>");
    }
    for (size_t i = 0; i < RefreshedLayerCount(); ++i) {
        Literal("<Style id='");
        Escaped(*iDataBase.Layer(i));
        Literal("'>\n<LineStyle><color>80C0C0C0</color><width>2</width></LineStyle>\n"
                "<PolyStyle><color>80808080</color></PolyStyle>\n</Style>\n");
    }

    iProjection = iDataBase.Projection().get();
    {
        TArena arena;
        TArenaUse arenaUse(iDataBase, arena);
        for (size_t i = 0; i < RefreshedLayerCount(); ++i) {
            // The name stays alive should the list change while the layer is read.
            const std::shared_ptr<String> layer = iDataBase.Layer(i);
            TMapDataQuery query;
            query.layer = layer.get();
            std::unique_ptr<CMapDataContext> context = iDataBase.CreateContext();
            if (!context->StartQuery(query)) continue;
            while (std::unique_ptr<MapObject> object = context->Next()) WriteObject(*object);
        }
    }
    Literal("</Document>\n</kml>\n");
}

void TKmlWriter::WriteObject(const MapObject& object) {
    switch (object.Type()) {
    case MapObjectType::Point:
        if (object.ContourCount() > 0 && object.Contour(0).PointCount() > 0) {
            PlacemarkStart(object, "Point", 0, 0);
            Coordinates(object.Contour(0));
            Literal("</Point>\n</Placemark>\n");
        }
        break;
    case MapObjectType::Line: {
        size_t placemark = 0;
        for (size_t k = 0; k < object.ContourCount(); ++k) {
            const ContourView contour = object.Contour(k);
            if (contour.PointCount() == 0) continue;
            PlacemarkStart(object, "LineString", k, placemark++);
            Literal("<tessellate>1</tessellate>");
            Coordinates(contour);
            Literal("</LineString>\n</Placemark>\n");
        }
        break;
    }
    case MapObjectType::Polygon:
        Polygon(object);
        break;
    default:
        break;
    }
}

void TKmlWriter::PlacemarkStart(const MapObject& object, std::string_view element, size_t contourIndex,
                                size_t placemark) {
    Literal("<Placemark>\n<styleUrl>#");
    Escaped(object.LayerNameText());
    Literal("</styleUrl>\n");
    const Text attributes = object.StringAttributes();
    const Text label = object.Label();
    if (!label.IsEmpty()) {
        Literal("<name>");
        Escaped(label);
        Literal("</name>\n");
    }
    const Text description = attributes.Attribute(Text(u"desc"));
    if (!description.IsEmpty()) {
        Literal("<description>");
        Escaped(description);
        Literal("</description>\n");
    }

    bool extendedData = false;
    const FeatureInfo info = object.GetFeatureInfo();
    const uint32_t subType = info.IsRoute() ? 0 : info.Value() >> 21;
    if (subType != 0) {
        Literal("<ExtendedData>\n<Data name='Type'><value>");
        Literal(contourIndex == 0 ? fmt::format("{}", subType) : fmt::format("{}-{}", subType, contourIndex));
        Literal("</value></Data>\n");
        extendedData = true;
    }
    size_t position = 0;
    Text key;
    Text value;
    while (object.NextStringAttribute(position, key, value)) {
        if (key.IsEmpty() || key.View() == u"desc") continue;
        if (!extendedData) {
            Literal("<ExtendedData>\n");
            extendedData = true;
        }
        Literal("<Data name='");
        Escaped(key);
        Literal("'><value>");
        Escaped(value);
        Literal("</value></Data>\n");
    }
    if (extendedData) Literal("</ExtendedData>\n");

    // The placemarks of one line object share its id; from the second on the contour
    // index is appended, so that ids stay unique in the document.
    Literal(fmt::format("<{} id='{}", element, object.Id()));
    if (placemark != 0) Literal(fmt::format("-{}", contourIndex));
    Literal("'>\n");
}

void TKmlWriter::Coordinates(const MContour& contour) {
    if (!iProjection) throw Result(ErrorCode::NoProjection);
    Literal("<coordinates>");
    const size_t count = contour.PointCount();
    const size_t n = contour.Closed() ? count + 1 : count;
    fmt::memory_buffer text;
    for (size_t i = 0; i < n; ++i) {
        const OutlinePoint p = contour.Point(i % count);
        PointFP degrees;
        iProjection->MapUnitsToDegrees(PointFP(p.x, p.y), degrees);
        fmt::format_to(std::back_inserter(text), "{},{},0 ", degrees.x, degrees.y);
    }
    iOut.Write(text.data(), text.size());
    Literal("</coordinates>\n");
}

void TKmlWriter::Polygon(const MapObject& object) {
    PlacemarkStart(object, "Polygon", 0, 0);
    for (size_t k = 0; k < object.ContourCount(); ++k) {
        const ContourView contour = object.Contour(k);
        if (contour.PointCount() == 0) continue;
        if (contour.Area() > 0) {
            Literal("<outerBoundaryIs>\n<LinearRing>\n");
            Coordinates(contour);
            Literal("</LinearRing>\n</outerBoundaryIs>\n");
        } else {
            Contour reversed(contour);
            const size_t count = reversed.PointCount();
            for (size_t i = 0; i < count / 2; ++i) {
                const OutlinePoint a = reversed.Point(i);
                reversed.SetPoint(i, reversed.Point(count - 1 - i));
                reversed.SetPoint(count - 1 - i, a);
            }
            Literal("<innerBoundaryIs>\n<LinearRing>\n");
            Coordinates(reversed);
            Literal("</LinearRing>\n</innerBoundaryIs>\n");
        }
    }
    Literal("</Polygon>\n</Placemark>\n");
}

}  // namespace

void WriteKml(CMapDataBase& dataBase, MOutputStream& stream) { TKmlWriter(dataBase, stream).Write(); }

}  // namespace OrvalisCore
