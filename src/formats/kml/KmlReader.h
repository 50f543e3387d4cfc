#pragma once
// KML import: each Placemark of a KML document becomes a map object. The reader knows
// the subset of KML that the KML writer produces and that simple files use: Point,
// LineString and Polygon geometry (outer and inner rings), styleUrl as the layer name,
// name as the label, description and ExtendedData/Data as string attributes, and a Data
// element named "Type" as the feature sub-type. Everything else is skipped. Element names
// are compared exactly as written (no namespace processing, so kml:Placemark is unknown).
// The geometry elements of a placemark (those of a MultiGeometry) form one object per
// kind: its Polygons one polygon of all their rings, its LineStrings one line, its Points
// one point object; the objects follow the order in which their kinds first appear. The
// polygon covers the union of the Polygons' areas, as other readers fill them: where
// Polygons meet (overlap, share an edge or a point) or one lies inside another, their rings
// are replaced by the outline of the union (a Polygon inside another adds no hole, two
// buildings side by side are one area without a seam); Polygons apart keep their rings
// (geometry/arrangement/PolygonArea.h).

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "base/String.h"
#include "base/XmlReader.h"
#include "geometry/Path.h"
#include "mapdata/FeatureInfo.h"

namespace OrvalisCore {

class CMapDataBase;
class CMemoryMapDataBase;
class MInputStream;

// Receives each placemark: kind (-1 none, 0 point, 1 line, 2 polygon), layer, contours in
// map units, label-and-attributes text and feature info.
using KmlObjectSink = std::function<void(int32_t kind, const MString& layer, const MPath& geometry,
                                         const MString& attributes, FeatureInfo info)>;

class CKmlHandler final : public Sax::TDefaultHandler {
public:
    // Positions convert through the database's projection; objects go to the sink.
    CKmlHandler(const CMapDataBase& dataBase, KmlObjectSink sink);

    void Characters(const MString& text) override;
    void SetDocumentLocator(const Sax::MLocator& locator) override { iLocator = &locator; }
    void StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                      const Sax::MAttributes& attributes) override;
    void EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) override;
    // After Result BadCoordinates (without a place): the byte of the document where the bad
    // tuple begins, counted as UTF-8 (-1 for none), and the line and column where the parse
    // stood then (the end of the coordinates' element).
    int64_t BadCoordinatesByte() const { return iBadCoordinatesByte; }
    std::pair<uint64_t, uint64_t> BadCoordinatesParsePlace() const { return iBadCoordinatesParsePlace; }

private:
    // The elements the handler counts, each with a depth counter.
    enum Element : int32_t {
        kKml, kDocument, kFolder, kStyle, kPlacemark, kStyleUrl, kName, kDescription, kExtendedData, kData, kValue,
        kPoint, kLineString, kPolygon, kOuterBoundaryIs, kInnerBoundaryIs, kLinearRing, kCoordinates,
        kElementCount, kOther = kElementCount
    };
    static Element Classify(const MString& name);
    bool Inside(Element e) const { return iDepth[e] != 0; }
    bool InsideGeometry() const { return Inside(kPoint) || Inside(kLineString) || Inside(kPolygon); }
    // Increments the counter; Result 10 when the element was already open.
    void EnterUnnested(Element e);
    void ClearText();
    void EndPlacemark();
    void EndData();
    void ReadCoordinates();
    // Result BadCoordinates without a place, noting the byte where the text at the offset
    // begins and where the parse stands (ReadKml gives the code its place).
    [[noreturn]] void ThrowBadCoordinates(size_t offset);

    const CMapDataBase& iDataBase;
    KmlObjectSink iSink;
    int32_t iDepth[kElementCount] = {};
    String iText;
    String iLayer;
    String iDataName;
    String iDataValue;
    int32_t iKind = -1;  // of the open geometry element
    FeatureInfo iFeatureInfo;
    String iName;
    String iAttributes;
    // The contours of the placemark by kind (point, line, polygon), and the kinds in the
    // order they first appeared.
    Outline iOutlines[3];
    int32_t iKinds[3] = {};
    int32_t iKindCount = 0;
    // The index of the first contour of each Polygon element in the polygon outline.
    std::vector<size_t> iPolygonStarts;
    // Where each run of the coordinates' text starts in the text buffer and in the document
    // (its byte), so that bad coordinates are reported at their own place. The parser ends a
    // run at every line break and reference, so a place within a run is its start plus the
    // offset.
    struct TTextRun {
        size_t offset;
        int64_t byteIndex;
    };
    std::vector<TTextRun> iCoordinateRuns;
    int64_t iBadCoordinatesByte = -1;
    std::pair<uint64_t, uint64_t> iBadCoordinatesParsePlace{0, 0};
    const Sax::MLocator* iLocator = nullptr;
};

// Parses the whole stream as KML into the sink. Result 10 of the rules above arrives as
// the XML reader's packed code of kind 0 with the place of the failure; coordinates that
// are not numbers or lie outside the map as BadCoordinatesCode (base/Result.h) with the
// place of the tuple (of the coordinates' end where the document is not in UTF-8 or the
// stream cannot go back); other codes of the handler and the sink pass unchanged (24 when the
// database has no projection). Objects added before a failure stay.
void ReadKml(const CMapDataBase& dataBase, MInputStream& stream, KmlObjectSink sink);
// The KML import of the in-memory database: each placemark goes to AddObject. The
// database needs a projection, which turns KML's degrees into its map units: 24 without
// one. The codes of ReadKml, and 7 for a placemark without a geometry element, 15 for one
// whose geometry has no point.
void LoadKml(CMemoryMapDataBase& dataBase, MInputStream& stream);
// Makes LoadKml the reader of KML for CMemoryMapDataBase::ReadStream, which lives below the
// file formats and cannot call it by itself (before, ReadStream answers 68). Programs call
// it once at start-up; making a framework engine calls it.
void InstallKmlReader();

}  // namespace OrvalisCore
