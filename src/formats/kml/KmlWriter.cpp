#include "formats/kml/KmlWriter.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/DataOutputStream.h"
#include "base/Result.h"
#include "geometry/arrangement/PolygonArea.h"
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
    // A ring repeats its first point at the end; other contours only when closed.
    void Coordinates(const MContour& contour, bool ring = false);
    // A polygon's ring (of that signed area) as a boundary, written anticlockwise.
    void Boundary(const ContourView& contour, double area, bool outer);
    void Polygon(const MapObject& object);
    // A polygon whose rings fill nothing, written as the lines of its rings.
    void RingsAsLines(const MapObject& object);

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
    case MapObjectType::Point: {
        // A point object of several points is a MultiGeometry of Points, which the reader
        // takes back as one object.
        size_t count = 0;
        for (size_t k = 0; k < object.ContourCount(); ++k) count += object.Contour(k).PointCount() > 0;
        if (count == 0) break;
        PlacemarkStart(object, count == 1 ? "Point" : "MultiGeometry", 0, 0);
        for (size_t k = 0; k < object.ContourCount(); ++k) {
            if (object.Contour(k).PointCount() == 0) continue;
            if (count > 1) Literal("<Point>\n");
            Coordinates(object.Contour(k));
            Literal("</Point>\n");
        }
        Literal(count == 1 ? "</Placemark>\n" : "</MultiGeometry>\n</Placemark>\n");
        break;
    }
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
    // KML's order: name, description, styleUrl, ExtendedData, then the geometry.
    Literal("<Placemark>\n");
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
    Literal("<styleUrl>#");
    Escaped(object.LayerNameText());
    Literal("</styleUrl>\n");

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

void TKmlWriter::Coordinates(const MContour& contour, bool ring) {
    if (!iProjection) throw Result(ErrorCode::NoProjection);
    Literal("<coordinates>");
    const size_t count = contour.PointCount();
    const size_t n = contour.Closed() || ring ? count + 1 : count;
    fmt::memory_buffer text;
    for (size_t i = 0; i < n; ++i) {
        const OutlinePoint p = contour.Point(i % count);
        PointFP degrees;
        iProjection->MapUnitsToWrittenDegrees(PointFP(p.x, p.y), degrees);
        fmt::format_to(fmt::appender(text), FMT_COMPILE("{},{},0 "), degrees.x, degrees.y);
    }
    iOut.Write(text.data(), text.size());
    Literal("</coordinates>\n");
}

void TKmlWriter::Boundary(const ContourView& contour, double area, bool outer) {
    Literal(outer ? "<outerBoundaryIs>\n<LinearRing>\n" : "<innerBoundaryIs>\n<LinearRing>\n");
    if (area > 0) {
        Coordinates(contour, true);
    } else {
        Contour reversed(contour);
        const size_t count = reversed.PointCount();
        for (size_t i = 0; i < count / 2; ++i) {
            const OutlinePoint a = reversed.Point(i);
            reversed.SetPoint(i, reversed.Point(count - 1 - i));
            reversed.SetPoint(count - 1 - i, a);
        }
        Coordinates(reversed, true);
    }
    Literal(outer ? "</LinearRing>\n</outerBoundaryIs>\n" : "</LinearRing>\n</innerBoundaryIs>\n");
}

void TKmlWriter::Polygon(const MapObject& object) {
    // KML has one outer ring per Polygon, and readers do not agree on what ring direction
    // means, so each ring's role follows from where it lies (the even-odd rule by which
    // the engine fills and tests polygons): a ring inside an even number of others is an
    // outer ring, of a Polygon of its own, and one inside an odd number is a hole of the
    // innermost ring around it. Several Polygons go into a MultiGeometry. Rings that cross
    // or touch are first made into the rings of the area they fill (geometry/arrangement/PolygonArea.h).
    const TAreaRings areaRings = EvenOddAreaRings(object);
    const std::vector<TAreaRing>& rings = areaRings.rings;
    size_t outerCount = 0;
    for (const TAreaRing& ring : rings) outerCount += ring.outer;
    if (outerCount == 0) {
        // No area, so nothing a reader could take for a polygon; the rings still carry the
        // placemark's name, description and attributes.
        RingsAsLines(object);
        return;
    }
    const auto writePolygon = [&](size_t outer, bool withId) {
        if (withId)
            PlacemarkStart(object, "Polygon", 0, 0);
        else
            Literal("<Polygon>\n");
        Boundary(rings[outer].contour, rings[outer].area, true);
        for (const size_t hole : rings[outer].holes) Boundary(rings[hole].contour, rings[hole].area, false);
        Literal("</Polygon>\n");
    };
    if (outerCount == 1) {
        for (size_t i = 0; i < rings.size(); ++i) {
            if (rings[i].outer) writePolygon(i, true);
        }
    } else {
        PlacemarkStart(object, "MultiGeometry", 0, 0);
        for (size_t i = 0; i < rings.size(); ++i) {
            if (rings[i].outer) writePolygon(i, false);
        }
        Literal("</MultiGeometry>\n");
    }
    Literal("</Placemark>\n");
}

void TKmlWriter::RingsAsLines(const MapObject& object) {
    // Rings that cancel each other (a ring with its copy, a bow tie with itself inside it),
    // rings of no area and rings of fewer than three distinct points: each ring with
    // points becomes a LineString, closed like the ring, or a Point when all its points
    // are written at one position (a LineString needs two distinct ones to be valid); the
    // Point keeps the position, where leaving the ring out would lose it. Several go into
    // a MultiGeometry. Positions are compared as written, since clamping to the ranges of
    // longitude and latitude may bring distinct map points together.
    if (!iProjection) throw Result(ErrorCode::NoProjection);
    const auto degrees = [this](const OutlinePoint& p) {
        PointFP d;
        iProjection->MapUnitsToWrittenDegrees(PointFP(p.x, p.y), d);
        return d;
    };
    std::vector<std::pair<size_t, bool>> parts;  // contour index, whether a LineString
    for (size_t k = 0; k < object.ContourCount(); ++k) {
        const ContourView contour = object.Contour(k);
        if (contour.PointCount() == 0) continue;
        const PointFP first = degrees(contour.Point(0));
        bool line = false;
        for (size_t i = 1; i < contour.PointCount() && !line; ++i) line = degrees(contour.Point(i)) != first;
        parts.emplace_back(k, line);
    }
    // An object without points is left out, as points and lines without points are: a
    // placemark needs a geometry for the readers to take it (the engine's own refuses one
    // without).
    if (parts.empty()) return;
    const bool several = parts.size() > 1;
    PlacemarkStart(object, several ? "MultiGeometry" : parts[0].second ? "LineString" : "Point", 0, 0);
    for (const auto& [k, line] : parts) {
        const ContourView contour = object.Contour(k);
        if (line) {
            if (several) Literal("<LineString>\n");
            Literal("<tessellate>1</tessellate>");
            Coordinates(contour, true);
            Literal("</LineString>\n");
        } else {
            if (several) Literal("<Point>\n");
            Contour point;
            point.AppendPoint(contour.Point(0));
            Coordinates(point);
            Literal("</Point>\n");
        }
    }
    Literal(several ? "</MultiGeometry>\n</Placemark>\n" : "</Placemark>\n");
}

}  // namespace

void WriteKml(CMapDataBase& dataBase, MOutputStream& stream) { TKmlWriter(dataBase, stream).Write(); }

}  // namespace OrvalisCore
