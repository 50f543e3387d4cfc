#pragma once
// The editor of one line or polygon at a time. The object being edited lives in the layer
// "edit" of a writable map database, so that it is drawn with the rest of the map while it
// changes; the editor keeps its own copy of the geometry, attributes and feature info and
// which point is current, and writes the object back after every change of its shape or
// attributes. When the user is done, the object moves from "edit" to a layer of the user's
// choice.
//
// Failures of the database's own writes pass to the caller. Moving the object out of
// "edit" stores the copy first and deletes the edited object only after that succeeded, so
// that a failed move leaves the object in "edit" and current.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/Point.h"
#include "base/Rect.h"
#include "base/String.h"
#include "geometry/Path.h"
#include "mapdata/FeatureInfo.h"

namespace OrvalisCore {

class CMapDataBase;
class MWritableMapDataBase;

class CEditLayer {
public:
    // The layer that holds the object being edited.
    static constexpr char16_t LayerName[] = u"edit";

    // Result 56 when the database is not writable. The database must outlive the editor
    // or be replaced with SetDataBase first.
    explicit CEditLayer(CMapDataBase& database);
    virtual ~CEditLayer() = default;
    CEditLayer(const CEditLayer&) = delete;
    CEditLayer& operator=(const CEditLayer&) = delete;

    // Edits in another database (Result 56 when it is not writable): no current object,
    // no geometry, kind 1; attributes, feature info and indices stay.
    void SetDataBase(CMapDataBase& database);

    // Start a new object at the point and write it with empty attributes, feature info
    // 2048 and a new identifier: a line of two points (the second current), a polygon of
    // three (the third current). The stored attributes and feature info are kept for the
    // next write.
    void NewLineObject(const Point& point);
    void NewPolygonObject(const Point& point);

    // The operations below need a current object (Result 6 without one).
    //
    // A copy of the current point after it, made current; nothing is written, since the
    // shape is the same until the point moves.
    void AddPoint();
    // Moves the current point (on the curve) and writes the object.
    void SetCurrentPoint(const Point& point);
    // Removes the current point while the contour keeps more than 2 points (line) or 3
    // (polygon), else Result 1 with nothing changed. The point before it becomes current
    // (the new first point when the first went) and the object is written.
    void DeleteCurrentPoint();
    // Deletes the object from the database; no current object, no geometry, kind 1.
    void DeleteCurrentObject();
    // Moves the object into the layer (Result 15 for an empty name or "edit"): stored
    // there with the caller's identifier (in and out; null for a new one) and replace flag,
    // then deleted from "edit". The editor keeps its geometry and has no current object.
    // Without replace, a caller's identifier that another stored object already holds gives
    // Result 15 before anything is written: the database would keep that object and drop
    // the edit. Errors of the database's own look-up, insert and delete pass through.
    void InsertCurrentObject(const MString& layer, uint64_t* id, bool replace);
    void SetCurrentObjectFeatureInfo(uint32_t featureInfo);
    // Sets, replaces or (empty value) removes one attribute and writes the object.
    void SetCurrentObjectStringAttribute(const MString& key, const MString& value);
    // Area (square metres, positive) and length (metres) on the WGS84 ellipsoid through
    // the database's projection (Result 24 without one).
    std::pair<double, double> GetCurrentObjectAreaAndLength() const;

    // Makes the line or polygon of "edit" whose outline passes nearest to the centre of
    // the area the current object, provided that nearest point lies in the area (min <=
    // coordinate < max); Result 6 when none does. The vertex nearest along the outline
    // becomes current; when it lies outside the area a vertex is inserted at the nearest
    // point instead (not written: the shape is the same).
    void SelectNearestPoint(const Rect& area);

    CMapDataBase& DataBase() const { return *iDataBase; }
    // 0 when there is no current object.
    uint64_t ObjectId() const { return iObjectId; }
    bool HasCurrentObject() const { return iObjectId != 0; }
    // 1 line, 2 polygon.
    int32_t Kind() const { return iKind; }
    const Outline& Geometry() const { return iGeometry; }
    const String& Attributes() const { return iAttributes; }
    FeatureInfo GetFeatureInfo() const { return iFeatureInfo; }
    size_t CurrentContour() const { return iCurrentContour; }
    size_t CurrentPoint() const { return iCurrentPoint; }

private:
    void RequireCurrentObject() const;
    // A new object of the kind with one contour of count points at the point, written
    // under a new identifier with empty attributes and feature info 2048.
    void NewObject(int32_t kind, const Point& point, size_t count);
    // Writes the current object to "edit" under its identifier, replacing it.
    void Write();
    // Whether the database holds an object under the identifier (its look-up's errors other
    // than "not found" pass through).
    bool IsStored(uint64_t id) const;
    Contour& CurrentContourRef() { return iGeometry.Contours()[iCurrentContour]; }

    CMapDataBase* iDataBase;
    MWritableMapDataBase* iWritable;
    uint64_t iObjectId = 0;
    int32_t iKind = 1;
    Outline iGeometry;
    String iAttributes;
    FeatureInfo iFeatureInfo = FeatureInfo::FromValue(FeatureInfo::DefaultValue);
    size_t iCurrentContour = 0;
    size_t iCurrentPoint = 0;
};

}  // namespace OrvalisCore
