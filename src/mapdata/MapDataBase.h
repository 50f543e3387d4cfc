#pragma once
// Map databases: the one interface of every map source. A database owns a list of named
// layers, an extent, a projection, a data set name and a copyright text. Objects are read
// by making a CMapDataContext, starting it with a TMapDataQuery and pulling MapObjects
// from it one by one; the finds and text searches here are written on that loop, so they
// work unchanged for every kind of database.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/CompareFlags.h"
#include "base/Point.h"
#include "base/Rect.h"
#include "base/String.h"
#include "geometry/ClipRegion.h"
#include "geometry/Path.h"
#include "mapdata/MapAttributeTest.h"

namespace OrvalisCore {

class CMapDataBase;
class DataInputStream;
class FileInputStream;
class MapObject;
class MWritableMapDataBase;
class Projection;
class RouteProfile;

// The kinds of map data, where a kind is chosen by number.
namespace FileType {
inline constexpr int32_t Unknown = -1;
inline constexpr int32_t MapFile = 3;           // OVM1
inline constexpr int32_t SerializedMemory = 4;  // OVmS
inline constexpr int32_t Kml = 5;
inline constexpr int32_t Sqlite = 6;
}  // namespace FileType

// Receives each found object; true to go on, false to stop.
using MapObjectCallback = std::function<bool(std::unique_ptr<MapObject>)>;

// A block-chain allocator for objects decoded during queries: blocks each starting with a
// link to the one made before it, freed all at once by Clear (and by the destructor).
// Objects made in an arena must not outlive its clearing or reset. Blocks are of at least
// the size given; a default arena's first block holds 64 KiB and each further one twice
// the one before, up to 16 MiB, so that a query over a few objects (a small tile, a search
// near a point) pays for the memory it uses rather than for 16 MiB mapped, cleared and
// released each time. A request larger than the next block gets a block of its own size.
class TArena {
public:
    static constexpr size_t kMinBlockSize = size_t(16) << 20;
    static constexpr size_t kFirstBlockSize = size_t(64) << 10;

    TArena() = default;
    // Every block of at least minBlockSize bytes (1 for 0).
    explicit TArena(size_t minBlockSize)
        : iMinBlockSize(minBlockSize ? minBlockSize : 1), iNextBlockSize(iMinBlockSize) {}
    TArena(const TArena&) = delete;
    TArena& operator=(const TArena&) = delete;
    ~TArena() { Clear(); }

    // size rounded up to a multiple of 8; memory 8-byte aligned. std::bad_alloc when the
    // size cannot be had.
    void* Allocate(size_t size);
    void Clear() noexcept;
    // Empties the arena but keeps its newest block for the next allocations (unless it is
    // more than four times the least block size), so that an arena refilled again and again
    // goes back to the system allocator only to grow.
    void Reset() noexcept;

private:
    size_t iMinBlockSize = kMinBlockSize;
    size_t iNextBlockSize = kFirstBlockSize;  // grows to iMinBlockSize
    uint8_t* iBlock = nullptr;  // the newest block; its first 8 bytes link to the previous
    uint8_t* iEnd = nullptr;
    uint8_t* iNext = nullptr;
};

// What a query needs of a style layer: its rule conditions in order, each with its
// nesting level.
class MStyleLayer {
public:
    virtual ~MStyleLayer() = default;
    virtual const std::vector<CMapAttributeTest*>& ConditionTests() const = 0;
};

// One query: a layer, a region and what to do with the objects found.
struct TMapDataQuery {
    // The exact layer name; null finds nothing.
    const MString* layer = nullptr;
    // The region searched; an empty rectangle means the whole database.
    TClipRegion clip;
    // 0: objects whole; 1: clipped to the region; 2: clipped, but lines that the region
    // would split are kept whole.
    int32_t clipMode = 0;
    // What clipping does with the segments of lines that cross the region's edge
    // (MapObject::Clip): curves kept whole and lines cut, or, for a drawing that cuts them
    // where it strokes them, every such segment kept whole (CurvesAtEdges::AllKeptWhole).
    CurvesAtEdges lineEdges = CurvesAtEdges::KeptWhole;
    // Passed through to the database (map files pick a lower-resolution copy of a layer by
    // it; 0 is full detail), with the two fields after it.
    int32_t detailSelector = 0;
    bool nearestDetailAccepted = true;
    double furtherValue = 0;
    // The style layer whose rule conditions select the objects when no condition tree is
    // given; not owned.
    const MStyleLayer* styleLayer = nullptr;
    // The condition every object must satisfy; not owned.
    const TAttributeTestTree* conditionTree = nullptr;
};

// The state of one query on one database. StartQuery may be called again to run another
// query; the objects that Next returns are independent of the context. A context must not
// outlive its database.
class CMapDataContext {
public:
    virtual ~CMapDataContext() = default;
    CMapDataContext(const CMapDataContext&) = delete;
    CMapDataContext& operator=(const CMapDataContext&) = delete;

    // Copies the query, puts its condition in force (the condition tree, else the style
    // layer's rules) and starts it. False when nothing can be found.
    bool StartQuery(const TMapDataQuery& query);
    // The next object, owned by the caller; null at the end.
    virtual std::unique_ptr<MapObject> Next() = 0;

    // The query as copied by StartQuery.
    const TMapDataQuery& Query() const { return iQuery; }
    // The condition in force: the query's tree or the style layer's; null for none.
    const TAttributeTestTree* ConditionTree() const { return iConditionTree; }

protected:
    CMapDataContext() = default;
    // Starts the query in Query() under ConditionTree(); false when nothing can be found.
    virtual bool Start() = 0;

private:
    TMapDataQuery iQuery;
    const TAttributeTestTree* iConditionTree = nullptr;
    TAttributeTestTree iStyleTree;
};

// The metadata of a map file.
struct TMapMetaData {
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    // The writing engine's version number divided by 100 and its remainder, and its build.
    uint16_t writerVersionHigh = 0;
    uint16_t writerVersionLow = 0;
    uint32_t writerBuild = 0;
    std::string dataSetName;
    std::string copyright;
    std::string headerText1;
    std::string headerText2;
    int32_t pointFormat = 8;
    Rect extent;
    // Longitudes and latitudes: min x = west, min y = south, max x = east, max y = north.
    RectFP extentInDegrees;
    uint16_t headerField = 0xFFFF;
    bool routeDataHasGradients = false;
    bool fivePositionBytes = false;
    bool drivingSideKnown = false;
    bool driveOnLeft = false;
};

// The area and street finds that the general street search of a database runs, over a
// list of databases. They belong to the layer that holds the lists of databases, which
// installs them with SetStreetAreaFinder.
class MStreetAreaFinder {
public:
    virtual ~MStreetAreaFinder() = default;
    // The settlements of the "place/" layers whose names match the text.
    virtual std::vector<std::unique_ptr<MapObject>> FindPlaceObjects(std::span<CMapDataBase* const> dataBases,
                                                                     TCompareFlags flags, const MString& text,
                                                                     const TClipRegion& clip) = 0;
    // The objects of the "postcode/" layers whose "pco" equals the postcode.
    virtual std::vector<std::unique_ptr<MapObject>> FindPostcodeObjects(std::span<CMapDataBase* const> dataBases,
                                                                        const MString& postcode,
                                                                        const TClipRegion& clip) = 0;
    // The roads named like the street inside the area object.
    virtual std::vector<std::unique_ptr<MapObject>> FindStreetObjectsInArea(std::span<CMapDataBase* const> dataBases,
                                                                            const MapObject& area, TCompareFlags flags,
                                                                            const MString& street,
                                                                            const TClipRegion& clip) = 0;
};

// Installs the finder that the general street search uses (null: none); returns the one
// installed before. The finder must outlive its use.
MStreetAreaFinder* SetStreetAreaFinder(MStreetAreaFinder* finder) noexcept;
MStreetAreaFinder* StreetAreaFinder() noexcept;

class CMapDataBase {
public:
    CMapDataBase();
    virtual ~CMapDataBase();
    CMapDataBase(const CMapDataBase&) = delete;
    CMapDataBase& operator=(const CMapDataBase&) = delete;

    // A new context for queries on this database.
    virtual std::unique_ptr<CMapDataContext> CreateContext() = 0;
    // A new database over the same data, for use on another thread; the flag belongs to
    // the kind of database. Result 7 where unsupported.
    virtual std::unique_ptr<CMapDataBase> Copy(bool flag);
    virtual bool HasNoObjects() const { return false; }
    // The writing interface; null for read-only databases.
    virtual MWritableMapDataBase* Writable() { return nullptr; }
    // Only map files have metadata; null otherwise.
    virtual std::unique_ptr<TMapMetaData> MetaData() { return nullptr; }
    // The object with that identifier. Result 7 where unsupported.
    virtual std::unique_ptr<MapObject> LoadObject(uint64_t id);
    // The objects of every layer whose label or attribute values match the text, found
    // before the deadline (steady-clock nanoseconds). Keys name the attributes compared
    // (the empty key is the label); none means every item. A false answer of the callback
    // ends the current layer only.
    virtual void FindTextInAllLayers(const MString& text, MapObjectCallback callback, TCompareFlags flags,
                                     const std::vector<String>& keys, const TClipRegion& clip, int64_t deadline);
    // The same for one layer; a false answer ends the search.
    virtual void FindText(const MString& text, MapObjectCallback callback, TCompareFlags flags, const MString& layer,
                          const std::vector<String>& keys, const TClipRegion& clip, int64_t deadline);
    // The streets of that name inside the places or postcode areas of those names, each
    // with the area's identifier as its user data: the streets of the places first, then
    // those of the postcode areas. Nothing without a street or without both area names.
    virtual std::vector<std::unique_ptr<MapObject>> FindStreetsInPlaceOrPostcode(const MString& street,
                                                                                 const MString& place,
                                                                                 const MString& postcode,
                                                                                 TCompareFlags flags,
                                                                                 const TClipRegion& clip);
    // The stream of a routing table of the data (map files: 10 to 18), positioned at its
    // start and owned by the database; null when there is none.
    virtual DataInputStream* RoutingTableStream(int32_t table) {
        (void)table;
        return nullptr;
    }
    virtual bool DrivingSideKnown() const { return false; }
    // The routing data carries gradients.
    virtual bool HasGradients() const { return false; }
    // Called after the arena changed (SetArena).
    virtual void UseArena() {}
    // Whether the street search looks at this layer.
    virtual bool LayerAccepted(size_t layerIndex) const {
        (void)layerIndex;
        return true;
    }
    // The stored coordinates are map units divided by 32 (point format 2): queries divide
    // their clip rectangles by 32.
    virtual bool CoordinatesScaledBy32() const { return false; }
    // Start and end file positions of a numbered table of the data; zeros when absent.
    virtual std::pair<int64_t, int64_t> TableLocation(int32_t table) const {
        (void)table;
        return {0, 0};
    }

    // Layers, in database order; objects share the name strings.
    // Appends a copy of the name; no duplicate check.
    void AddLayer(const MString& name);
    // The index of the first layer of exactly that name (same length and code units), or
    // -1; a writable database brings its layer list up to date first.
    int32_t LayerIndex(const MString& name);
    // index < LayerCount().
    const std::shared_ptr<String>& Layer(size_t index) const { return iLayers[index]; }
    size_t LayerCount() const { return iLayers.size(); }
    const std::vector<std::shared_ptr<String>>& Layers() const { return iLayers; }
    void SetLayers(std::vector<std::shared_ptr<String>> layers) { iLayers = std::move(layers); }

    // The database takes the projection; objects keep the previous one alive while they
    // share it. Null empties the projection.
    void SetProjection(std::unique_ptr<OrvalisCore::Projection> projection);
    // Shares a projection with others.
    void ShareProjection(std::shared_ptr<OrvalisCore::Projection> projection) { iProjection = std::move(projection); }
    const std::shared_ptr<OrvalisCore::Projection>& Projection() const { return iProjection; }

    // Conversions through the projection; Result 24 without one, 13 for a point that
    // leaves the projection's range.
    void DegreesToMapUnits(double lon, double lat, PointFP& map) const;
    void MapUnitsToDegrees(const PointFP& map, double& lon, double& lat) const;
    // Each coordinate rounded half away from zero.
    void DegreesToMapPoint(double lon, double lat, Point& map) const;
    void IntDegreesToMapPoint(const Point& degrees, Point& map) const;
    void MapPointToIntDegrees(const Point& map, Point& degrees) const;
    // Between projected metres and map units (32 to the metre). Result 7 unless the point
    // format is 8.
    void MetersToMapUnits(double& x, double& y) const;
    void MapUnitsToMeters(double& x, double& y) const;
    // The WGS84 geodesic distance between two map points.
    double DistanceInMeters(const Point& a, const Point& b) const;
    // From a point in map units to an object, on a sphere of radius 6378137 m: 0 inside a
    // polygon or array and on a line. Result 10 for an object of unknown type.
    double DistanceToObject(const Point& point, const MapObject& object) const;

    // The same point format, and either no projections or projections of equal definitions.
    bool IsCompatibleWith(const CMapDataBase& other) const;

    // The extent in degrees: min x = west, min y = south, max x = east, max y = north. The
    // stored extent in degrees when it is not empty, else the bounds of the map extent's
    // corners converted.
    RectFP ExtentInDegrees();
    // The first object of the layer "map-extent", else the extent rectangle; cached.
    const MPath& ExtentOutline();
    // The extent grown on every side by its larger dimension, clamped to the int32 range.
    Rect ExtendedBounds();

    // Finds in layers. A null or empty condition is none; a condition is compiled into an
    // object condition. While the excluded area is in force, it is taken out of every clip
    // region (out of the extent for a whole-database clip).
    void FindObjects(const MString& layer, const TClipRegion& clip, MapObjectCallback callback,
                     const MString* condition = nullptr);
    // Every layer in order, layers added during the search included. A false answer of the
    // callback ends the current layer only.
    void FindObjectsInAllLayers(const TClipRegion& clip, MapObjectCallback callback,
                                const MString* condition = nullptr);
    // Appends the objects to the vector, which is not cleared.
    void FindObjectsInto(const MString& layer, const TClipRegion& clip, std::vector<std::unique_ptr<MapObject>>& objects,
                         const MString* condition = nullptr);
    // In the square of half-width distance about the centre.
    void FindObjectsNear(const MString& layer, const Point& centre, int32_t distance, MapObjectCallback callback,
                         const MString* condition = nullptr);
    void FindObjectsNearInAllLayers(const Point& centre, int32_t distance, MapObjectCallback callback,
                                    const MString* condition = nullptr);

    // The number given to the database by the list that holds it (1, 2, 3 ... in order of
    // loading); 0 before.
    uint32_t Handle() const { return iHandle; }
    void SetHandle(uint32_t handle) { iHandle = handle; }
    // While the flag is false and the excluded area is not empty, finds and drawing
    // leave out the excluded area.
    bool ExcludedAreaIgnored() const { return iExcludedAreaIgnored; }
    void SetExcludedAreaIgnored(bool ignored) { iExcludedAreaIgnored = ignored; }
    const Outline& ExcludedArea() const { return iExcludedArea; }
    Outline& WritableExcludedArea() { return iExcludedArea; }
    void SetExcludedArea(Outline area) { iExcludedArea = std::move(area); }

    // The allocator for objects decoded during queries (not owned). SetArena stores it and
    // calls UseArena; TArenaUse does both ways for a scope.
    TArena* Arena() const { return iArena; }
    void SetArena(TArena* arena);

    std::vector<std::shared_ptr<RouteProfile>>& RouteProfiles() { return iRouteProfiles; }
    const std::vector<std::shared_ptr<RouteProfile>>& RouteProfiles() const { return iRouteProfiles; }

    // 8: map units of 1/32 projected metre; map files may hold 2.
    int32_t PointFormat() const { return iPointFormat; }
    void SetPointFormat(int32_t format) { iPointFormat = format; }
    // The bounding rectangle of all objects, in map units; empty when there is no data.
    const Rect& Extent() const { return iExtent; }
    void SetExtent(const Rect& extent) { iExtent = extent; }
    // The stored extent in degrees, 16.16 fixed point (min x = west ...); all zero when the
    // data does not give one.
    const Rect& StoredExtentInDegrees() const { return iStoredExtentInDegrees; }
    void SetStoredExtentInDegrees(const Rect& extent) { iStoredExtentInDegrees = extent; }

    // The stream the database was opened on; deleted with the database.
    FileInputStream* OwnedStream() const { return iOwnedStream.get(); }
    // A stream owned before is deleted.
    void SetOwnedStream(std::unique_ptr<FileInputStream> stream);

    // Two values carried by serialised memory databases.
    uint16_t SerializedHeaderValue(size_t i) const { return iSerializedHeader[i & 1]; }
    void SetSerializedHeaderValues(uint16_t first, uint16_t second) {
        iSerializedHeader[0] = first;
        iSerializedHeader[1] = second;
    }
    // The version of the underlying data format (map files: the header's).
    uint16_t MajorVersion() const { return iMajorVersion; }
    uint16_t MinorVersion() const { return iMinorVersion; }
    void SetFormatVersion(uint16_t major, uint16_t minor) {
        iMajorVersion = major;
        iMinorVersion = minor;
    }
    // A FileType value.
    int32_t GetFileType() const { return iFileType; }
    void SetFileType(int32_t type) { iFileType = type; }
    const String& DataSetName() const { return iDataSetName; }
    void SetDataSetName(const MString& name) { iDataSetName.Set(name); }
    const String& Copyright() const { return iCopyright; }
    void SetCopyright(const MString& text) { iCopyright.Set(text); }

    // The tile being drawn by the tile server; all -1 when none is.
    int32_t TileZoom() const { return iTileZoom; }
    int32_t TileX() const { return iTileX; }
    int32_t TileY() const { return iTileY; }
    void SetTileBeingDrawn(int32_t zoom, int32_t x, int32_t y) {
        iTileZoom = zoom;
        iTileX = x;
        iTileY = y;
    }

private:
    const OrvalisCore::Projection& RequireProjection() const;

    uint32_t iHandle = 0;
    bool iExcludedAreaIgnored = true;
    Outline iExcludedArea;
    TArena* iArena = nullptr;
    std::shared_ptr<OrvalisCore::Projection> iProjection;
    std::vector<std::shared_ptr<RouteProfile>> iRouteProfiles;
    int32_t iPointFormat = 8;
    Rect iExtent;
    Outline iExtentOutline;
    Rect iStoredExtentInDegrees;
    std::vector<std::shared_ptr<String>> iLayers;
    std::unique_ptr<FileInputStream> iOwnedStream;
    uint16_t iSerializedHeader[2] = {0, 0};
    uint16_t iMajorVersion = 0;
    uint16_t iMinorVersion = 0;
    int32_t iFileType = FileType::Unknown;
    String iDataSetName;
    String iCopyright;
    int32_t iTileZoom = -1;
    int32_t iTileX = -1;
    int32_t iTileY = -1;
};

// Lends an arena to a database for a scope: sets it and calls UseArena, and on the way
// out (also when a query throws) resets it to null and calls UseArena again.
class TArenaUse {
public:
    TArenaUse(CMapDataBase& dataBase, TArena& arena) : iDataBase(dataBase) { iDataBase.SetArena(&arena); }
    ~TArenaUse() {
        // Switching back to the heap has nothing that can fail; a database that throws
        // here anyway must not end the process from a destructor.
        try {
            iDataBase.SetArena(nullptr);
        } catch (...) {
        }
    }
    TArenaUse(const TArenaUse&) = delete;
    TArenaUse& operator=(const TArenaUse&) = delete;

private:
    CMapDataBase& iDataBase;
};

// Whether position is the edge of a word of s: at either end of the text, or with white
// space, an apostrophe, a hyphen, a slash or a colon after or before it. With
// ignorePunctuation, characters that are neither letters nor numbers are skipped first.
bool IsWordBoundary(const MString& s, size_t position, bool ignorePunctuation);

}  // namespace OrvalisCore
