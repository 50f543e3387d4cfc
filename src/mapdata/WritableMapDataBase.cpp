/*
 * Builds the convenience insertions and deletions on the two calls that a database must implement,
 * InsertMapObject and DeleteMapObjects. Points, circles and envelopes are first turned into a
 * geometry and then inserted as a point or polygon object, while a list of identifiers is broken
 * into ranges for deletion.
 */
#include "mapdata/WritableMapDataBase.h"

#include "base/Result.h"
#include "geometry/Path.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

void MWritableMapDataBase::InsertMapObjects(const std::vector<std::unique_ptr<MapObject>>& objects, bool replace) {
    for (const std::unique_ptr<MapObject>& object : objects) {
        // Set afresh for each object: the call stores the new identifier here, and a value carried
        // over would be taken as the id of the next object.
        uint64_t id = 0;
        InsertMapObject(int32_t(object->Type()), object->LayerNameText(), *object, object->StringAttributes(),
                        object->GetFeatureInfo(), id, replace);
    }
}

void MWritableMapDataBase::ReadStream(MInputStream&, int32_t) { throw Result(ErrorCode::Unimplemented); }

void MWritableMapDataBase::InsertPoint(const MString& layer, const Point& point, const MString& attributes,
                                       FeatureInfo info, uint64_t& id, bool replace) {
    Contour geometry;
    geometry.AppendPoint(OutlinePoint(point));
    InsertMapObject(int32_t(MapObjectType::Point), layer, geometry, attributes, info, id, replace);
}

void MWritableMapDataBase::InsertCircle(const MString& layer, const Point& centre, int32_t radius,
                                        const MString& attributes, FeatureInfo info, uint64_t& id, bool replace) {
    Contour geometry;
    geometry.SetCircle(centre.x, centre.y, radius);
    InsertMapObject(int32_t(MapObjectType::Polygon), layer, geometry, attributes, info, id, replace);
}

void MWritableMapDataBase::InsertEnvelope(const MString& layer, const MPath& path, int32_t distance,
                                          const MString& attributes, FeatureInfo info, uint64_t& id, bool replace) {
    // Any other path, an empty one included, goes to Offset.
    if (path.ContourCount() == 1 && path.Contour(0).PointCount() == 1) {
        const OutlinePoint p = path.Contour(0).Point(0);
        InsertCircle(layer, p.ToPoint(), distance, attributes, info, id, replace);
        return;
    }
    const Outline geometry = path.Offset(distance);
    InsertMapObject(int32_t(MapObjectType::Polygon), layer, geometry, attributes, info, id, replace);
}

void MWritableMapDataBase::DeleteObjectsById(const uint64_t* ids, size_t count, uint64_t& deleted,
                                             const MString& condition) {
    deleted = 0;
    size_t start = 0;
    while (start < count) {
        // Runs form only from neighbours in ascending order: 4, 5, 6, 9, 9, 10 gives 4 to 6, 9 to
        // 9 and 9 to 10. The UINT64_MAX test stops the addition from wrapping to 0 and joining an
        // identifier 0 to the run.
        size_t end = start + 1;
        while (end < count && ids[end - 1] != UINT64_MAX && ids[end] == ids[end - 1] + 1) ++end;
        uint64_t n = 0;
        DeleteMapObjects(ids[start], ids[end - 1], n, condition);
        // Added after each run, so if a later call throws, `deleted` holds the total of the runs
        // completed.
        deleted += n;
        start = end;
    }
}

}  // namespace OrvalisCore
