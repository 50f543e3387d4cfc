#pragma once
// The interface through which objects are inserted into and deleted from a map database
// that can change. A database that implements it derives from CMapDataBase first and
// from MWritableMapDataBase second, and hands it out through CMapDataBase::Writable.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Point.h"
#include "base/String.h"
#include "mapdata/FeatureInfo.h"

namespace OrvalisCore {

class MapObject;
class MInputStream;
class MPath;

class MWritableMapDataBase {
public:
    virtual ~MWritableMapDataBase() = default;

    // Inserts one object of kind 0 (point), 1 (line) or 2 (polygon). The attributes are the
    // label followed by key=value items, each after a zero unit. An id of 0 asks for a new
    // identifier and receives it. Without replace, an object already stored under the id is
    // kept and the new one dropped.
    virtual void InsertMapObject(int32_t kind, const MString& layer, const MPath& geometry, const MString& attributes,
                                 FeatureInfo info, uint64_t& id, bool replace) = 0;
    // Deletes the objects with identifiers from first to last inclusive that satisfy the
    // condition (empty: all); count receives the number deleted.
    virtual void DeleteMapObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) = 0;
    // Brings the database's extent up to date with data shared with other database objects.
    virtual void UpdateExtent() {}
    // Brings the database's layer list up to date; true when it changed.
    virtual bool UpdateLayers() { return false; }
    // Inserts each object with InsertMapObject under a new identifier (the one it carries
    // is not used). The objects stay with the vector.
    virtual void InsertMapObjects(const std::vector<std::unique_ptr<MapObject>>& objects, bool replace);
    // Loads data of a FileType into the database. Result 7 where unsupported.
    virtual void ReadStream(MInputStream& stream, int32_t fileType);

    // A point object.
    void InsertPoint(const MString& layer, const Point& point, const MString& attributes, FeatureInfo info,
                     uint64_t& id, bool replace);
    // A polygon approximating the circle.
    void InsertCircle(const MString& layer, const Point& centre, int32_t radius, const MString& attributes,
                      FeatureInfo info, uint64_t& id, bool replace);
    // The polygon around the path at that distance; a circle about a single point.
    void InsertEnvelope(const MString& layer, const MPath& path, int32_t distance, const MString& attributes,
                        FeatureInfo info, uint64_t& id, bool replace);
    // Deletes the objects of the identifiers, one DeleteMapObjects for each run of
    // consecutive identifiers; deleted receives the total.
    void DeleteObjectsById(const uint64_t* ids, size_t count, uint64_t& deleted, const MString& condition);

protected:
    MWritableMapDataBase() = default;
    MWritableMapDataBase(const MWritableMapDataBase&) = default;
    MWritableMapDataBase& operator=(const MWritableMapDataBase&) = default;
};

}  // namespace OrvalisCore
