#pragma once
// The map databases that one or more frameworks show, in load order: the main map, the
// in-memory database made with the set for the application's own objects (the default
// writable database), and the maps loaded or created later. Each database gets a handle
// when it joins: 65536 for the main map, then one more than the last handle issued, never
// reused. Handle 0, where an operation takes a handle, means the default writable
// database. Maps added must match the main map's point format and projection.
//
// Maps whose overlap flag is false are clipped: each shows nothing where an earlier
// clipped map has data (its clip outline is the union of their extent outlines).
//
// Operations that return a code catch what they call (a Result its own code, 2 out of
// memory, 1 anything else); the set is not locked, so frameworks sharing it must not
// change it while another uses it. After each change of its membership the set tells the
// frameworks registered on it (MMapDataSetObserver).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/String.h"

namespace OrvalisCore {

class CMap;
class CMapDataBase;
class CMapDataBaseArray;
class FrameworkEngine;
class MMapDataSetObserver;
class MPath;
class MWritableMapDataBase;
class MapObject;
struct Point;
struct TMapMetaData;

class FrameworkMapDataSet {
public:
    static constexpr uint32_t kMainMapHandle = 0x10000;

    // The main map opened by name through the engine's accessors (enciphered when the key
    // is not empty), its overlap flag set. Null with the code: 63 when the file is not
    // found, 11 when no accessor knows its format, 15 for a null engine.
    static std::unique_ptr<FrameworkMapDataSet> New(uint32_t& code, std::shared_ptr<FrameworkEngine> engine,
                                                    const MString& mapFile, const std::string& mapKey,
                                                    bool mapsOverlap);
    // A set around a database the caller made (15 for a null engine or database).
    static std::unique_ptr<FrameworkMapDataSet> New(uint32_t& code, std::shared_ptr<FrameworkEngine> engine,
                                                    std::unique_ptr<CMapDataBase> mainMap);
    virtual ~FrameworkMapDataSet();
    FrameworkMapDataSet(const FrameworkMapDataSet&) = delete;
    FrameworkMapDataSet& operator=(const FrameworkMapDataSet&) = delete;

    // A new set over copies of these databases, for another thread and engine: the main
    // map keeps its handle, the others get new handles in order, each keeps its overlap
    // flag and clip outline, and the copy of the default writable database is the copy's.
    // The flag is the databases' own (map files: read the text index). Null with the code
    // of the first database that cannot be copied (7 for kinds without copies).
    std::unique_ptr<FrameworkMapDataSet> Copy(uint32_t& code, std::shared_ptr<FrameworkEngine> engine,
                                              bool withTextIndex) const;
    // The handle that the copy (made by Copy, which keeps the order of the databases) gives
    // the database of this handle here; 0 when no database here has it (0 included).
    uint32_t HandleInCopy(uint32_t handle, const FrameworkMapDataSet& copy) const;

    // Changing the set.
    //
    // Opens a map by name and adds it: 63, 11 as New; the add's codes.
    uint32_t LoadMap(const MString& fileName, const std::string& key, bool mapsOverlap);
    // A new writable database with the main map's projection: type 0 in memory, others
    // through the engine's accessors (1: an SQLite store in the file; 7 for a type no
    // accessor makes); then added.
    uint32_t CreateWritableMap(int32_t type, const MString& fileName);
    // Takes the database: 15 for null, 40 when its point format or projection differs from
    // the main map's; on failure the database is deleted and the set is unchanged.
    uint32_t AddMap(std::unique_ptr<CMapDataBase> dataBase);
    // Removes a database: 6 when no database has the handle (0 matches none), 15 for the
    // main map and the set's own in-memory database.
    uint32_t UnloadMap(uint32_t handle);
    // Sets the clip outlines of the maps that do not overlap (see above).
    void RecalculateMapClipping();
    // Counts every change of the set's membership (loads and unloads), so that a framework
    // sharing the set can tell that databases its navigator used are gone.
    uint64_t ChangeCount() const { return iChangeCount; }
    // Counts the unloads alone, so that a framework sharing the set can tell that copies of
    // its databases must let go of one.
    uint64_t UnloadCount() const { return iUnloadCount; }
    // The frameworks told after every successful AddMap (so LoadMap and CreateWritableMap)
    // and UnloadMap, each once, in order of registration; one removed while the others are
    // told is not told after its removal. The set does not own them; each removes itself
    // before it goes. Registering one twice changes nothing.
    void AddObserver(MMapDataSetObserver& observer);
    void RemoveObserver(const MMapDataSetObserver& observer);

    // Objects of one database (handle 0: the default writable one).
    //
    // The object of that identifier; null with 6 when there is no such database or object.
    std::unique_ptr<MapObject> LoadMapObject(uint32_t& code, uint32_t handle, uint64_t id);
    // Deletes every object and counts them: 15 for an unknown handle, 56 for a database that
    // cannot be written.
    uint32_t DeleteAllMapObjects(uint32_t handle, uint64_t& count);
    // Inserts an object whose kind follows from the path in map units: one contour of one
    // point a point, closed contours (of 3 points or more) a polygon, open ones a line; 15
    // for a path that fits no kind (no contours, a one-point contour among others, a closed
    // contour of fewer than 3 points, open and closed contours mixed). Each insertion takes
    // an identifier (0: a new one, written back) and a replace flag; 15 for an unknown
    // handle, 56 for a read-only database, then the database's codes.
    uint32_t InsertMapObject(uint32_t handle, const MString& layer, const MPath& path, const MString& attributes,
                             uint32_t featureInfo, uint64_t& id, bool replace);
    uint32_t InsertPointMapObject(uint32_t handle, const MString& layer, const Point& point, const MString& attributes,
                                  uint32_t featureInfo, uint64_t& id, bool replace);
    // A polygon approximating the circle; 15 for a radius of 0 or less.
    uint32_t InsertCircleMapObject(uint32_t handle, const MString& layer, const Point& centre, int32_t radius,
                                   const MString& attributes, uint32_t featureInfo, uint64_t& id, bool replace);
    // The polygon around the path at the distance; 15 for a distance of 0 or less.
    uint32_t InsertEnvelopeMapObject(uint32_t handle, const MString& layer, const MPath& path, int32_t distance,
                                     const MString& attributes, uint32_t featureInfo, uint64_t& id, bool replace);
    // Deletes the objects with identifiers first to last, or of the list, that meet the
    // condition (empty: all), and counts them.
    uint32_t DeleteObjects(uint32_t handle, uint64_t first, uint64_t last, uint64_t& count, const MString& condition);
    uint32_t DeleteObjects(uint32_t handle, const uint64_t* ids, size_t idCount, uint64_t& count,
                           const MString& condition);
    // Reads a GPX file into the database: waypoints into "gpx/wpt", tracks "gpx/trk",
    // routes "gpx/rte". The file's codes, 10 for malformed GPX with nothing added.
    uint32_t LoadGpx(uint32_t handle, const MString& fileName);
    // The kind (0 point, 1 line, 2 polygon) of an object of the path; throws 15 when it
    // fits none.
    static int32_t ObjectKindOfPath(const MPath& path);

    // Writes the whole database to a new file of a type (4 serialised, 5 KML, 6 SQLite; 7
    // for others): 15 for an unknown handle, the writers' codes.
    uint32_t SaveMap(uint32_t handle, const MString& fileName, int32_t fileType);
    // Reads serialised map data ("OVmS") from the bytes, or a file of a type (4 serialised,
    // 5 KML; the in-memory database refuses others with 7) into a writable database: 15 for
    // an unknown handle, 56 for a read-only database, the stream's and the reader's codes
    // (Framework::LoadMapObjects lists them). Objects read before a failure stay.
    uint32_t LoadMapObjects(uint32_t handle, const std::vector<uint8_t>& data);
    uint32_t LoadMapObjects(uint32_t handle, const MString& fileName, int32_t fileType);

    // A new map of that size in pixels over the set's engine and databases.
    std::unique_ptr<CMap> CreateMap(int32_t width, int32_t height) const;

    // Queries.
    //
    // The database of the handle (0: the default writable one); when there is none, null
    // if nullWhenAbsent, else Result 15 is thrown.
    CMapDataBase* MapDataBase(uint32_t handle, bool nullWhenAbsent) const;
    CMapDataBase& MainMapDataBase() const;
    size_t MapCount() const;
    uint32_t MainMapHandle() const;
    uint32_t MemoryMapHandle() const { return iDefaultWritableHandle; }
    uint32_t LastMapHandle() const { return iLastHandle; }
    // The handle at a position in load order; 0 out of range.
    uint32_t MapHandle(size_t position) const;
    // True when the database has no objects, or there is no database of the handle.
    bool MapIsEmpty(uint32_t handle) const;
    // Whether the database at the position is writable; false out of range.
    bool MapIsWritable(size_t position) const;
    // The database's metadata (map files only); null out of range or for other kinds.
    std::unique_ptr<TMapMetaData> MapMetaData(size_t position) const;
    // The layer names of all databases, each once, sorted by code units.
    std::vector<String> LayerNames() const;
    // The main map's projection as PROJ parameter text; empty without a projection.
    std::string ProjectionText() const;

    const std::shared_ptr<FrameworkEngine>& Engine() const { return iEngine; }
    const std::shared_ptr<CMapDataBaseArray>& DataBases() const { return iDataBases; }

    // The writable interface of the database of the handle (0: the default one): 15 when
    // there is none, 56 when it cannot be written.
    MWritableMapDataBase& WritableDataBase(uint32_t handle) const;

private:
    // Places the main map (handle 65536) and makes the default writable database.
    FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine, std::unique_ptr<CMapDataBase> mainMap);
    // The position of the database of the handle (0: the default writable one), or the count.
    size_t PositionOf(uint32_t handle) const;
    // Tells every registered framework of a change of the membership.
    void TellObservers();

    std::shared_ptr<FrameworkEngine> iEngine;
    std::shared_ptr<CMapDataBaseArray> iDataBases;
    uint32_t iLastHandle = 0;
    uint32_t iDefaultWritableHandle = 0;
    uint64_t iChangeCount = 0;
    uint64_t iUnloadCount = 0;
    std::vector<MMapDataSetObserver*> iObservers;
};

}  // namespace OrvalisCore
