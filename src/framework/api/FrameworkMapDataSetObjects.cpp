// Inserting and deleting objects of the data set's writable databases, and GPX files read
// into them.

#include "base/FileInputStream.h"
#include "base/Result.h"
#include "base/XmlErrorPosition.h"
#include "formats/MapDataBaseFiles.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "geometry/Path.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

namespace {

// GPX files are read like map files: 64 KB pages, at most 32 of them cached.
constexpr int64_t kFilePageSize = 65536;
// 32 pages of 65536 bytes come to 2097152 bytes, so one open file caches no more than 2 MB,
// however large it is.
constexpr int32_t kFilePageCount = 32;

}  // namespace

// Turns a handle into a database that can be changed. A null Writable() means the database is
// read-only and becomes an exception, so call this inside Guarded, as the insert and delete
// methods do to turn it into their return code.
MWritableMapDataBase& FrameworkMapDataSet::WritableDataBase(uint32_t handle) const {
    MWritableMapDataBase* writable = MapDataBase(handle, false)->Writable();
    if (!writable) throw Result(ErrorCode::ReadOnlyDataBase);
    return *writable;
}

// Derives the object kind from the shape of the contours: 0 for a single point, 1 for open lines,
// 2 for closed polygons. All contours must agree: an open contour followed by a closed one finds
// kind already 1 and throws InvalidArgument.
int32_t FrameworkMapDataSet::ObjectKindOfPath(const MPath& path) {
    int32_t kind = -1;
    const size_t count = path.ContourCount();
    for (size_t i = 0; i < count; i++) {
        const ContourView contour = path.Contour(i);
        // Tested before Closed(), so a one-point contour counts as a point even when it is marked
        // closed. It must be the only contour: two one-point contours give count 2 and are
        // refused.
        if (contour.PointCount() == 1) {
            if (count != 1) throw Result(ErrorCode::InvalidArgument);
            return 0;
        }
        if (contour.Closed()) {
            // A closed contour needs at least three points to enclose anything; one with two
            // points is refused, as is one that follows an open contour.
            if (kind == 1 || contour.PointCount() < 3) throw Result(ErrorCode::InvalidArgument);
            kind = 2;
        } else {
            if (kind == 2) throw Result(ErrorCode::InvalidArgument);
            kind = 1;
        }
    }
    // Still -1 only when the loop never ran, that is, for a path without contours.
    if (kind < 0) throw Result(ErrorCode::InvalidArgument);
    return kind;
}

uint32_t FrameworkMapDataSet::InsertMapObject(uint32_t handle, const MString& layer, const MPath& path,
                                              const MString& attributes, uint32_t featureInfo, uint64_t& id,
                                              bool replace) {
    return Guarded([&] {
        MWritableMapDataBase& writable = WritableDataBase(handle);
        // The kind is worked out as an argument, so a path with mixed or missing contours throws
        // before the database is asked to insert anything.
        writable.InsertMapObject(ObjectKindOfPath(path), layer, path, attributes, FeatureInfo::FromValue(featureInfo),
                                 id, replace);
    });
}

uint32_t FrameworkMapDataSet::InsertPointMapObject(uint32_t handle, const MString& layer, const Point& point,
                                                   const MString& attributes, uint32_t featureInfo, uint64_t& id,
                                                   bool replace) {
    return Guarded([&] {
        WritableDataBase(handle).InsertPoint(layer, point, attributes, FeatureInfo::FromValue(featureInfo), id,
                                             replace);
    });
}

uint32_t FrameworkMapDataSet::InsertCircleMapObject(uint32_t handle, const MString& layer, const Point& centre,
                                                    int32_t radius, const MString& attributes, uint32_t featureInfo,
                                                    uint64_t& id, bool replace) {
    return Guarded([&] {
        MWritableMapDataBase& writable = WritableDataBase(handle);
        // Checked after the database lookup, so a read-only database reports ReadOnlyDataBase even
        // when the radius is also invalid. Zero is refused like a negative radius.
        if (radius <= 0) throw Result(ErrorCode::InvalidArgument);
        writable.InsertCircle(layer, centre, radius, attributes, FeatureInfo::FromValue(featureInfo), id, replace);
    });
}

uint32_t FrameworkMapDataSet::InsertEnvelopeMapObject(uint32_t handle, const MString& layer, const MPath& path,
                                                      int32_t distance, const MString& attributes, uint32_t featureInfo,
                                                      uint64_t& id, bool replace) {
    return Guarded([&] {
        MWritableMapDataBase& writable = WritableDataBase(handle);
        // The distance must be positive here, so a path meant to be stored unchanged has to go
        // through InsertMapObject instead.
        if (distance <= 0) throw Result(ErrorCode::InvalidArgument);
        writable.InsertEnvelope(layer, path, distance, attributes, FeatureInfo::FromValue(featureInfo), id, replace);
    });
}

uint32_t FrameworkMapDataSet::DeleteObjects(uint32_t handle, uint64_t first, uint64_t last, uint64_t& count,
                                            const MString& condition) {
    // Cleared outside the guarded call, so the caller reads 0 rather than an old value when the
    // handle or the database is refused.
    count = 0;
    return Guarded([&] { WritableDataBase(handle).DeleteMapObjects(first, last, count, condition); });
}

uint32_t FrameworkMapDataSet::DeleteObjects(uint32_t handle, const uint64_t* ids, size_t idCount, uint64_t& count,
                                            const MString& condition) {
    count = 0;
    return Guarded([&] {
        MWritableMapDataBase& writable = WritableDataBase(handle);
        // A null pointer is accepted with an idCount of 0, which lets an empty list through; null
        // with any other count is refused before it can be read.
        if (!ids && idCount != 0) throw Result(ErrorCode::InvalidArgument);
        writable.DeleteObjectsById(ids, idCount, count, condition);
    });
}

uint32_t FrameworkMapDataSet::LoadGpx(uint32_t handle, const MString& fileName) {
    return Guarded([&] {
        CMapDataBase& dataBase = *MapDataBase(handle, false);
        FileInputStream file(fileName.ToUtf8(), kFilePageSize, kFilePageCount);
        // Lives only for this call: the caller gets the error code, not the place in the file.
        XmlErrorPosition position;
        // The namespace qualifier is required: a plain LoadGpx would find this member function
        // first and hide the free function that does the reading.
        OrvalisCore::LoadGpx(dataBase, file, position);
    });
}

}  // namespace OrvalisCore
