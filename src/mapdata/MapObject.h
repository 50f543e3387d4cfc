#pragma once
// Map objects: one feature of a map (a point, a line, a polygon or a raster array) with
// its layer, identifier, FeatureInfo, label-and-attributes text and geometry. A map object
// is itself a path, its contours being the geometry, so every path algorithm works on it.
//
// MapObject is the abstract base that every map source hands out. The owning kinds here
// are CBasicMapObject (contours of OutlinePoints, so curves are possible),
// COnCurveMapObject (contours of plain Points, a third smaller) and CBasicArrayMapObject
// (a bitmap placed on the map by an affine transform).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "base/String.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "geometry/ViewTransform.h"
#include "graphics/Bitmap.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObjectContours.h"

namespace OrvalisCore {

class DataOutputStream;
class Projection;
class CBasicMapObject;
class TClipRegion;
class TViewTransform;
struct TContourSet;

enum class MapObjectType : int32_t {
    Point = 0,    // each contour holds one point
    Line = 1,     // open polylines
    Polygon = 2,  // closed rings; holes are further rings
    Array = 3     // a raster of values; its one contour is the rectangle it covers
};

// Whatever can tell whether it draws every character of a text: a font. Attribute
// lookups that must yield drawable text take one.
class MTextCoverage {
public:
    virtual ~MTextCoverage() = default;
    virtual bool CanDrawText(const MString& text) const = 0;
};

// What address search and location descriptions make of an object.
struct TGeoCodeItem {
    int32_t kind = 0;  // MapObject::GeoCodeKind
    String name;
    String postcode;  // empty when the object carries none
};

// Where a search text was found in an object's label or attributes.
struct TAttributeMatch {
    int32_t found = 0;  // 1 when found
    String key;         // the attribute's key; empty for the label
    String value;       // the attribute's value
    int64_t start = 0;  // the matched text within the value, spaces at its ends left out
    int64_t end = 0;
};

class MapObject : public MPath {
public:
    ~MapObject() override = default;
    MapObject(const MapObject&) = delete;
    MapObject& operator=(const MapObject&) = delete;

    // A deep copy: a COnCurveMapObject when no contour holds a control point, else a
    // CBasicMapObject; array objects become CBasicArrayMapObjects with a copy of their
    // bitmap and transform. error is set to 0.
    virtual std::unique_ptr<MapObject> Copy(Result& error) const;
    // The label, then for each attribute a zero unit, key, '=' and value. The view stays
    // valid until the attributes change or the object is destroyed.
    virtual Text StringAttributes() const = 0;
    virtual WritableContourView WritableContour(size_t i) = 0;
    // The text behind StringAttributes for kinds that can change it, else null.
    virtual MString* WritableStringAttributes() { return nullptr; }
    // The raster of an array object and the transform from its (column, row) to map
    // units; null for other objects.
    virtual const OrvalisCore::Bitmap* Bitmap() const { return nullptr; }
    virtual const TAffineTransform* BitmapTransform() const { return nullptr; }
    // Removes contours too short for the type: 1 point, 2 for lines, 3 for polygons.
    virtual void Normalize() {}
    // Reduces the points of each contour (threshold resolution squared) and removes
    // contours left too short; points and arrays are left alone.
    virtual void Simplify(int32_t resolution) { (void)resolution; }
    // The projection of the map the object came from; may be empty.
    virtual std::shared_ptr<OrvalisCore::Projection> Projection() const { return nullptr; }

    // The units before the first zero unit of the attributes, read afresh on every call.
    Text Label() const;

    // The layer name, shared by the objects of a layer; may be null.
    const std::shared_ptr<String>& LayerName() const { return iLayerName; }
    // The layer name as text, empty when there is none.
    Text LayerNameText() const { return iLayerName ? Text(*iLayerName) : Text(); }
    uint64_t Id() const { return iId; }
    void SetId(uint64_t id) { iId = id; }
    MapObjectType Type() const { return iType; }
    FeatureInfo GetFeatureInfo() const { return iFeatureInfo; }
    void SetFeatureInfo(FeatureInfo info) { iFeatureInfo = info; }
    // The number of the condition that selected the object (-1: none), or whatever else
    // its maker or finder stores.
    int64_t UserData() const { return iUserData; }
    void SetUserData(int64_t value) { iUserData = value; }

    // Writes the object's stream record (identifier, layer, type, feature info, attributes,
    // geometry in degrees times 2^22, and for an array its transform and raster), converting
    // through the object's projection or else `fallback`. Returns 0 or the failure's code:
    // 24 when there is no projection, 13 for a point that does not convert.
    uint32_t Write(DataOutputStream& stream, const OrvalisCore::Projection* fallback) const;
    using MPath::Write;  // the geometry alone

    // Replaces bits 21-31 of a non-route's feature info. Returns 0, or 7 for a route and
    // 15 for a sub-type above 2047; the feature info is unchanged then.
    uint32_t SetSubType(uint32_t subType);
    // Multiplies every coordinate by 32, saturating at the int32 range: for sources that
    // store coordinates at 1/32 of map units.
    void MultiplyCoordinatesBy32();

    // Attribute queries. Texts are views into the object's attributes.
    // The value of key in the locale (a language code such as "de" or "en-GB"; null or
    // empty for none): key:locale ("name" for the empty key), then key:language, then key
    // itself (the label for the empty key).
    Text LocalizedStringAttribute(const MString& key, const char* locale) const;
    // The first non-empty value of the ';'-separated keys that the font (when given) can
    // draw; an empty key stands for defaultKey and then the label.
    Text FirstStringAttribute(const MString& keys, const MString& defaultKey, const MTextCoverage* font) const;
    // The next item from position (0 at the start; the label comes first, under the
    // empty key); false at the end and at once for empty attributes.
    bool NextStringAttribute(size_t& position, Text& key, Text& value) const;
    // The attribute's value as a length in metres; 0 when absent.
    double LengthAttribute(const MString& key) const;
    // The heights of the base ("_b") and top ("_t") of an extruded object in metres.
    double BaseHeight() const;
    double TopHeight() const;
    // km/h from the feature info of a route; 0 otherwise.
    double SpeedLimit() const;
    // True when the two may be joined into one: the same type, layer name and feature
    // type, and the same non-empty label or the same non-empty "ref".
    bool CanMergeWith(const MapObject& other) const;
    // Every item, the label under the empty key; a later item of a key replaces an
    // earlier one.
    std::map<String, String> StringAttributesMap() const;
    // The attributes, then "[layer,feature type name,type character]", in UTF-8 with the
    // attribute separators written as '|'.
    std::string Key() const;

    // Description and geocoding.
    // One line naming the id, label, layer, type, feature type, route properties, access
    // rules and attributes, in UTF-8.
    std::string Describe() const;
    // Appends the same line to out.
    void AppendDescription(std::string& out) const;
    // 0 to 45: the kind of place, road or building for address search.
    int32_t GeoCodeKind() const;
    TGeoCodeItem GetGeoCodeItem(const char* locale) const;

    // The first item (the label first, then each attribute) whose key matches one of the
    // key patterns ('*' and '?'; separated by spaces or commas; "$" is the label; none: all
    // keys) and whose value holds the text under the flags. With wordMatch the text must
    // start at a word boundary and, unless the flags ask for a prefix, end at one; without
    // it the value must begin with the text (prefix) or be the text.
    TAttributeMatch FindMatchingAttribute(const MString& text, TCompareFlags flags, const MString* keyPatterns,
                                          bool wordMatch) const;
    // The name of the object's feature type (for routes its road type).
    String FeatureTypeName() const;

    // Geometry. The centre in map units: a point object's point, the point half-way along
    // a line, the area centroid of a polygon or array.
    PointFP Center() const;
    // Measures through the object's projection, on the WGS84 ellipsoid. error receives 0 or
    // the code of the failure (24 without a projection), and the result is then 0.
    PointFP CenterInDegrees(int32_t& error) const;
    // West, south, east and north over every point, control points included.
    RectFP BoundsInDegrees(int32_t& error) const;
    // Always positive, whichever way the rings run.
    double AreaInSquareMeters(int32_t& error) const;
    // Closed contours count with their perimeters.
    double LengthInMeters(int32_t& error) const;
    // The geometry in degrees; on failure it stays in map units.
    TContourSet GeometryInDegrees(int32_t& error) const;
    // The same measures through the given projection in place of the object's own, for a
    // thread that holds its own copy of it; null gives 24, as for an object without one.
    PointFP CenterInDegrees(const OrvalisCore::Projection* projection, int32_t& error) const;
    RectFP BoundsInDegrees(const OrvalisCore::Projection* projection, int32_t& error) const;
    double AreaInSquareMeters(const OrvalisCore::Projection* projection, int32_t& error) const;
    double LengthInMeters(const OrvalisCore::Projection* projection, int32_t& error) const;

    // Clipping to a query region. False: the object needs no change (out is empty). True:
    // out holds the replacement, or is empty when nothing of the object remains. A line
    // of one contour that the region cuts into several pieces becomes one object per piece
    // when extra is given (the first in out, the others appended to extra); without extra
    // it is left whole (false) when keepSplitLines is set, else it becomes one object of
    // several contours. Lines are clipped to the region's bounding rectangle, and the
    // curves of their open contours that reach it are kept whole (CurvesAtEdges::KeptWhole):
    // the piece runs where the line runs, which pieces cut in whole map units would not.
    // With CurvesAtEdges::AllKeptWhole their straight segments are kept whole too, each run
    // with the segment before it, for a drawing that cuts them where it strokes them.
    bool Clip(const TClipRegion& region, std::unique_ptr<MapObject>& out,
              std::vector<std::unique_ptr<MapObject>>* extra, bool keepSplitLines,
              CurvesAtEdges lines = CurvesAtEdges::KeptWhole) const;
    bool Clip(const Rect& rect, std::unique_ptr<MapObject>& out, std::vector<std::unique_ptr<MapObject>>* extra,
              bool keepSplitLines) const;
    // An array object cut to the region: true with nothing left when they do not meet,
    // false without a raster.
    bool ClipArray(const TClipRegion& region, std::unique_ptr<MapObject>& out) const;

    // A copy with curves replaced by lines; null when there are none (and for points and
    // arrays).
    std::unique_ptr<MapObject> FlattenedCopy(double tolerance) const;
    // Rounds the gentle corners of a line or polygon with quadratic control points, in
    // place. Contours that store plain points keep only the positions; a borrowed contour
    // that cannot grow fails with Result 15.
    void SmoothCornersInPlace();
    // In place, from map units to display units of the view, the points brought to whole
    // display units as drawn or steadily (see DisplayRounding).
    void Transform(const TViewTransform& transform, DisplayRounding rounding = DisplayRounding::Drawn);
    // For a line whose clipping kept segments whole beyond the rectangle (map units),
    // reaching too far from the view to be converted whole: a copy in display units of the
    // view whose open contours reaching beyond the rectangle are cut to it exactly
    // (AppendRunsInDisplayUnits), nothing rounded before the cut; the other contours are
    // converted as Transform converts them. Null when every point lies in the rectangle
    // (edges included) and for other kinds of objects: Transform serves them.
    std::unique_ptr<MapObject> CutToRectInDisplayUnits(const Rect& rect, const TViewTransform& transform) const;
    // In place, from integer degrees to map units.
    void IntDegreesToMapUnits(const OrvalisCore::Projection& projection);
    // Moves every point, saturating at the int32 range.
    void Offset(int32_t dx, int32_t dy);
    // Cuts each contour of a line of more than maxPoints points into pieces of about equal
    // length that share their end points: the object keeps the first, new lines (id 0)
    // appended to extra hold the others.
    void SplitLongLines(size_t maxPoints, std::vector<std::unique_ptr<MapObject>>& extra);
    // A copy (id 0) of the contours of more than one point with a point inserted at every
    // multiple of the spacing along the longer axis of each side. Result 15 for a spacing
    // of 0 or less.
    std::unique_ptr<MapObject> AddGridPoints(int32_t spacing) const;

protected:
    MapObject(std::shared_ptr<String> layerName, MapObjectType type, int64_t userData = 0)
        : iLayerName(std::move(layerName)), iType(type), iUserData(userData) {}
    void SetType(MapObjectType type) { iType = type; }

private:
    // A new object with this one's layer, projection, id, user data, feature info and
    // attributes, and no contours.
    std::unique_ptr<CBasicMapObject> NewReplacement(MapObjectType type) const;
    bool TakeClipped(Outline&& pieces, std::unique_ptr<MapObject>& out, std::vector<std::unique_ptr<MapObject>>* extra,
                     bool keepSplitLines) const;
    bool ClipToRectangle(const Rect& rect, std::unique_ptr<MapObject>& out,
                         std::vector<std::unique_ptr<MapObject>>* extra, bool keepSplitLines,
                         CurvesAtEdges lines) const;

    std::shared_ptr<String> iLayerName;
    uint64_t iId = 0;
    MapObjectType iType;
    FeatureInfo iFeatureInfo;  // 2048: the unknown non-route
    int64_t iUserData = 0;
};

// The owning kinds, over a vector of contours of type TContour (Contour or
// OnCurveContour), the attributes and the projection.
template <class TContour>
class TContourMapObject : public MapObject {
public:
    size_t ContourCount() const override { return iContours.size(); }
    ContourView Contour(size_t i) const override { return iContours[i].View(); }
    bool MayHaveCurves() const override { return true; }
    Text StringAttributes() const override { return Text(iStringAttributes); }
    WritableContourView WritableContour(size_t i) override { return WritableContourView(iContours[i]); }
    MString* WritableStringAttributes() override { return &iStringAttributes; }
    void Normalize() override;
    void Simplify(int32_t resolution) override;
    std::shared_ptr<OrvalisCore::Projection> Projection() const override { return iProjection; }

    // Replaces the whole label-and-attributes text.
    void SetStringAttributes(const MString& text) { iStringAttributes.Set(text); }
    // Sets, replaces or (empty value) removes one attribute; the empty key is the label.
    // Throws Result 15 for a key holding '=' or a zero unit.
    void SetStringAttribute(const MString& key, const MString& value);
    void SetLabel(const MString& label) { SetStringAttribute(Text(), label); }

    // A new empty open contour at the end.
    TContour& AppendContour() { return iContours.emplace_back(); }
    TContour& AppendContour(TContour&& contour) { return iContours.emplace_back(std::move(contour)); }
    // Reverses the order of the contours, not of their points.
    void ReverseContours();
    std::vector<TContour>& Contours() { return iContours; }
    const std::vector<TContour>& Contours() const { return iContours; }

protected:
    TContourMapObject(std::shared_ptr<String> layerName, MapObjectType type,
                      std::shared_ptr<OrvalisCore::Projection> projection, uint64_t id, int64_t userData)
        : MapObject(std::move(layerName), type, userData), iProjection(std::move(projection)) {
        SetId(id);
    }

    std::vector<TContour> iContours;
    String iStringAttributes;
    std::shared_ptr<OrvalisCore::Projection> iProjection;
};

extern template class TContourMapObject<Contour>;
extern template class TContourMapObject<OnCurveContour>;

class CBasicMapObject : public TContourMapObject<Contour> {
public:
    CBasicMapObject(std::shared_ptr<String> layerName, MapObjectType type,
                    std::shared_ptr<OrvalisCore::Projection> projection = nullptr, uint64_t id = 0,
                    int64_t userData = 0)
        : TContourMapObject(std::move(layerName), type, std::move(projection), id, userData) {}
    // A point object; with radius > 0 a polygon: a circle of that radius about the point.
    CBasicMapObject(const OrvalisCore::Point& point, std::shared_ptr<String> layerName,
                    std::shared_ptr<OrvalisCore::Projection> projection, int32_t radius, uint64_t id);
    // A deep copy of any map object in the given layer, with user data 0 and the given id
    // (0: the other's). A point object copied with radius > 0 becomes a circle polygon
    // about its first point.
    CBasicMapObject(const MapObject& other, std::shared_ptr<String> layerName, int32_t radius, uint64_t id);
    explicit CBasicMapObject(const MapObject& other) : CBasicMapObject(other, other.LayerName(), 0, 0) {}
    CBasicMapObject(const CBasicMapObject& other) : CBasicMapObject(static_cast<const MapObject&>(other)) {}

    // Replaces the contours by the outline's, which is left empty.
    void TakeContours(Outline&& outline);
};

class COnCurveMapObject final : public TContourMapObject<OnCurveContour> {
public:
    COnCurveMapObject(std::shared_ptr<String> layerName, MapObjectType type,
                      std::shared_ptr<OrvalisCore::Projection> projection = nullptr, uint64_t id = 0,
                      int64_t userData = 0)
        : TContourMapObject(std::move(layerName), type, std::move(projection), id, userData) {}
};

class CBasicArrayMapObject final : public CBasicMapObject {
public:
    // An empty bitmap of type 8 and the identity transform.
    CBasicArrayMapObject(std::shared_ptr<String> layerName,
                         std::shared_ptr<OrvalisCore::Projection> projection = nullptr, uint64_t id = 0,
                         int64_t userData = 0)
        : CBasicMapObject(std::move(layerName), MapObjectType::Array, std::move(projection), id, userData) {}
    CBasicArrayMapObject(const CBasicArrayMapObject&) = delete;

    const OrvalisCore::Bitmap* Bitmap() const override { return &iBitmap; }
    const TAffineTransform* BitmapTransform() const override { return &iTransform; }

    OrvalisCore::Bitmap& WritableBitmap() { return iBitmap; }
    void SetBitmap(OrvalisCore::Bitmap&& bitmap) { iBitmap = std::move(bitmap); }
    void SetBitmapTransform(const TAffineTransform& transform) { iTransform = transform; }

private:
    OrvalisCore::Bitmap iBitmap;
    TAffineTransform iTransform;
};

// Allocate and construct in one step.
std::unique_ptr<CBasicMapObject> MakeBasicMapObject(std::shared_ptr<String> layerName, MapObjectType type,
                                                    std::shared_ptr<Projection> projection, uint64_t id,
                                                    int64_t userData);
std::unique_ptr<COnCurveMapObject> MakeOnCurveMapObject(std::shared_ptr<String> layerName, MapObjectType type,
                                                        std::shared_ptr<Projection> projection, uint64_t id,
                                                        int64_t userData);
std::unique_ptr<CBasicArrayMapObject> MakeBasicArrayMapObject(std::shared_ptr<String> layerName,
                                                              std::shared_ptr<Projection> projection, uint64_t id,
                                                              int64_t userData);

// The fewest points a contour of the type keeps through Normalize: 1 for points, 2 for
// lines, 3 for polygons; 0 for arrays, which keep every contour.
size_t MinimumContourPoints(MapObjectType type);

// The speed in km/h of the "_s" attribute of a label-and-attributes text; 0 when absent
// or unreadable.
double SpeedAttribute(const MString& attributes);

// Appends a copy of every contour of source to object, closed flags, control points and
// repeated points kept (a Point-storage object keeps only x and y).
template <class TObject>
void CopyContours(const MPath& source, TObject& object) {
    const size_t n = source.ContourCount();
    object.Contours().reserve(n);
    for (size_t i = 0; i < n; ++i) {
        ContourView view = source.Contour(i);
        auto& contour = object.AppendContour();
        contour.SetClosed(view.Closed());
        contour.AppendContour(view);
    }
}

}  // namespace OrvalisCore
