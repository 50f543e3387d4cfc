/*
 * Writes a map database out as one of three file kinds and turns parsed GPX data into map objects.
 * SaveToFile opens a stream for the two streamed formats but leaves the file to SaveAsSqlite for a
 * store. That function reads the source layer by layer through query contexts, collects objects in
 * batches and hands the finished store to Replace as its last step. LoadGpx runs the other way: it
 * checks the target, parses the whole stream, builds the objects in memory and inserts them with
 * one call.
 */
#include "formats/MapDataBaseFiles.h"

#include <memory>
#include <vector>

#include "base/OutputStream.h"
#include "base/Result.h"
#include "base/String.h"
#include "formats/gpx/GpxData.h"
#include "formats/kml/KmlWriter.h"
#include "formats/sqlite/SqliteAccessor.h"
#include "formats/sqlite/SqliteMapDataBase.h"
#include "geometry/ClipRegion.h"
#include "geometry/Projection.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/SerializedMapDataBase.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

namespace {
// Objects written to a store in one transaction.
constexpr size_t kSqliteBatchSize = 16384;
}  // namespace

void SaveToFile(CMapDataBase& dataBase, const MString& fileName, int32_t fileType) {
    switch (fileType) {
    case FileType::SerializedMemory: {
        // Every object of every layer: no layer pattern, clip, condition or count limit.
        FileOutputStream stream(fileName.ToUtf8());
        WriteSerializedDataBase(dataBase, stream, Text(), TClipRegion(), nullptr, -1);
        // Closed explicitly, so that an exception thrown on closing can reach the caller; a
        // destructor, noexcept by default, could not pass one on.
        stream.Close();
        break;
    }
    case FileType::Kml: {
        FileOutputStream stream(fileName.ToUtf8());
        WriteKml(dataBase, stream);
        stream.Close();
        break;
    }
    case FileType::Sqlite:
        SaveAsSqlite(dataBase, fileName);
        break;
    // No stream has been opened on this path, so an unknown type leaves an existing file alone.
    default:
        throw Result(ErrorCode::Unimplemented);
    }
}

void SaveAsSqlite(CMapDataBase& dataBase, const MString& fileName) {
    if (dataBase.PointFormat() != 8) throw Result(ErrorCode::Unimplemented);
    CSqliteAccessor accessor;
    // A store saved onto its own file, by whatever name: the file already is the store.
    if (auto* store = dynamic_cast<CSqliteDataBase*>(&dataBase); store && store->StoredIn(fileName.ToUtf8())) {
        store->Checkpoint();
        // Going on would build a replacement for the very file the source is stored in.
        return;
    }
    TDataBaseCreateParam param;
    if (const std::shared_ptr<Projection>& projection = dataBase.Projection()) param.projection = projection->Definition();
    param.dataSetName = dataBase.DataSetName();
    param.copyright = dataBase.Copyright();
    param.fileName = fileName;
    // Written beside the file, which it replaces only once it holds every object.
    std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::CreateReplacement(param);
    // Borrowed from store for the inserts; it must not be used once store has been moved into
    // Replace.
    MWritableMapDataBase* const target = store.get();

    // Objects handed out by the queries may live in the arena, so the batch goes first.
    TArena arena;
    TArenaUse arenaUse(dataBase, arena);
    std::vector<std::unique_ptr<MapObject>> batch;
    for (size_t i = 0;; ++i) {
        // The layers are refreshed before each index test, so the count below is current on every
        // pass. With no layers the loop ends at once, and an empty store still replaces the file.
        if (MWritableMapDataBase* writable = dataBase.Writable()) writable->UpdateLayers();
        if (i >= dataBase.LayerCount()) break;
        // The query takes a bare pointer, so this shared pointer has to hold the layer name until
        // the pass is over.
        const std::shared_ptr<String> layer = dataBase.Layer(i);
        TMapDataQuery query;
        query.layer = layer.get();
        const std::unique_ptr<CMapDataContext> context = dataBase.CreateContext();
        if (!context->StartQuery(query)) continue;
        while (std::unique_ptr<MapObject> object = context->Next()) {
            // Arrays have no place in a store; the objects after them still go in.
            if (object->Type() == MapObjectType::Array) continue;
            batch.push_back(std::move(object));
            // The batch runs on across layers and counts only the objects kept: 40000 of them give
            // two inserts of 16384 here and leave 7232 for the insert after the loop.
            if (batch.size() == kSqliteBatchSize) {
                target->InsertMapObjects(batch, false);
                batch.clear();
            }
        }
    }
    if (!batch.empty()) target->InsertMapObjects(batch, false);
    CSqliteDataBase::Replace(std::move(store));
}

void LoadGpx(CMapDataBase& dataBase, MInputStream& stream, XmlErrorPosition& errorPosition) {
    MWritableMapDataBase* writable = dataBase.Writable();
    // This and the projection are tested before the stream is touched, so a refusal consumes no
    // input.
    if (!writable) throw Result(ErrorCode::ReadOnlyDataBase);
    const std::shared_ptr<Projection>& projection = dataBase.Projection();
    if (!projection) throw Result(ErrorCode::NoProjection);
    TGpxData data;
    data.Read(projection.get(), stream, errorPosition);

    FeatureInfo waypointInfo(FeatureTypeFromName(Text(u"wpt")));
    waypointInfo.SetAttribute(FeatureInfoAttribute::Level, 4);
    // Copied after Level is set, so tracks and routes carry the same level as waypoints and differ
    // in feature type alone.
    FeatureInfo trackInfo = waypointInfo;
    trackInfo.SetFeatureType(FeatureTypeFromName(Text(u"trp")));
    FeatureInfo routeInfo = waypointInfo;
    routeInfo.SetFeatureType(FeatureTypeFromName(Text(u"rut")));

    std::vector<std::unique_ptr<MapObject>> objects;
    objects.reserve(data.waypoints.size() + data.tracks.size() + data.routes.size());
    // Builds one object with a single contour and appends it to objects. A count of zero still
    // yields an object, with an empty contour.
    auto add = [&](const std::shared_ptr<String>& layer, MapObjectType type, FeatureInfo info, const MString& name,
                   const Point* points, size_t count) {
        auto object = MakeBasicMapObject(layer, type, projection, 0, -1);
        object->SetFeatureInfo(info);
        object->SetLabel(name);
        Contour& contour = object->AppendContour();
        for (size_t i = 0; i < count; ++i) contour.AppendPoint(OutlinePoint(points[i]));
        objects.push_back(std::move(object));
    };
    const auto waypointLayer = std::make_shared<String>(u"gpx/wpt");
    for (const TGpxWaypoint& waypoint : data.waypoints)
        add(waypointLayer, MapObjectType::Point, waypointInfo, waypoint.name, &waypoint.position, 1);
    const auto trackLayer = std::make_shared<String>(u"gpx/trk");
    for (const TGpxTrack& track : data.tracks)
        add(trackLayer, MapObjectType::Line, trackInfo, track.name, track.points.data(), track.points.size());
    const auto routeLayer = std::make_shared<String>(u"gpx/rte");
    for (const TGpxTrack& route : data.routes)
        add(routeLayer, MapObjectType::Line, routeInfo, route.name, route.points.data(), route.points.size());
    writable->InsertMapObjects(objects, false);
}

}  // namespace OrvalisCore
