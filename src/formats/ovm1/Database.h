#pragma once
// CType1MapDataBase: the read-only map database over one OVM1 map file. Opening reads the
// small tables (header, directory, global information, layers, low resolutions,
// projection, strings, palettes, the top of the text indexes and the route sections);
// object records, further strings and index nodes are read on demand through the one
// shared TType1Reader. CType1MapDataAccessor makes these databases for the engine.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/ovm1/Layer.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

class CType1TextIndex;
class FileInputStream;
class MInputStream;
class TType1Reader;

class CType1MapDataBase final : public CMapDataBase {
public:
    // Reads the file's tables. The stream (a FileInputStream or any other stream of the
    // file's bytes) is not taken over (SetOwnedStream does that) and must outlive the
    // database. eagerLevels: the trie levels of the text indexes read now
    // (below 1: one). Result 11 for another format, 16 for a version or point format the
    // database cannot read, 7 for axes or projections it does not support, 10 for damaged
    // tables; nothing is left behind.
    CType1MapDataBase(MInputStream& stream, int32_t eagerLevels);
    ~CType1MapDataBase() override;

    std::unique_ptr<CMapDataContext> CreateContext() override;
    // A database of its own over a copy of the owned stream, for another thread; with
    // keepEagerLevels false its indexes read one eager level. Result 7 when the database
    // owns no stream.
    std::unique_ptr<CMapDataBase> Copy(bool keepEagerLevels) override;
    std::unique_ptr<TMapMetaData> MetaData() override;
    // The record at that file position, whatever its layer. Result 6 when no layer's
    // current data holds the position or the record is rejected.
    std::unique_ptr<MapObject> LoadObject(uint64_t id) override;
    // With a text index (table 8) these search it, reading each found record once; without
    // one they are the base's object-by-object searches. FindText with an empty layer
    // name searches every layer; a false answer of the callback ends the current layer.
    void FindTextInAllLayers(const MString& text, MapObjectCallback callback, TCompareFlags flags,
                             const std::vector<String>& keys, const TClipRegion& clip, int64_t deadline) override;
    void FindText(const MString& text, MapObjectCallback callback, TCompareFlags flags, const MString& layer,
                  const std::vector<String>& keys, const TClipRegion& clip, int64_t deadline) override;
    // With both indexes: the streets of the accepted layers whose names match, once for
    // each place (layers "place/...") and postcode area (layers "postcode/...", matched
    // with the loose flags whatever the caller's) that the street index puts them in, the
    // area's position as their user data. Without both indexes the base's search.
    std::vector<std::unique_ptr<MapObject>> FindStreetsInPlaceOrPostcode(const MString& street, const MString& place,
                                                                         const MString& postcode, TCompareFlags flags,
                                                                         const TClipRegion& clip) override;
    // Tables 10 to 18 when present: the shared reader, positioned at the table's start.
    DataInputStream* RoutingTableStream(int32_t table) override;
    bool DrivingSideKnown() const override { return iDrivingSideKnown; }
    bool HasGradients() const override { return iGradients; }
    void UseArena() override;
    // Main layers whose flags mark roads.
    bool LayerAccepted(size_t layerIndex) const override;
    bool CoordinatesScaledBy32() const override { return iCoordinatesInMetres; }
    std::pair<int64_t, int64_t> TableLocation(int32_t table) const override;

    // The stored range of a layer that a query at the resolution (metres per pixel) reads;
    // an empty part when the layer has none that suits.
    TType1LayerPart LayerPartForResolution(size_t layerIndex, int32_t resolution, bool ignoreThreshold) const;

    TType1Reader& Reader() const { return *iReader; }
    const std::vector<std::shared_ptr<CType1Layer>>& Type1Layers() const { return iLayers; }
    // The text index (table 8) and the street index (table 19); null when absent.
    CType1TextIndex* TextIndex() const { return iTextIndex.get(); }
    CType1TextIndex* StreetIndex() const { return iStreetIndex.get(); }
    int32_t EagerLevels() const { return iEagerLevels; }
    // Reads the route-profile XML that route sections store (a failure fails the open);
    // the routing layer installs it (InstallRouteProfileReader). Without one the database
    // lists no route profiles.
    using RouteProfileReader = std::shared_ptr<RouteProfile> (*)(const std::string& bytes);
    static void SetRouteProfileReader(RouteProfileReader reader);
    // The first routing table present (65535: none).
    uint16_t MainRoutingTable() const { return iMainRoutingTable; }

private:
    struct TTable {
        uint64_t start = 0;
        uint64_t end = 0;
    };
    const TTable* Table(uint16_t id) const;
    // The file range of the records that loads by id and text searches read in the layer:
    // its full-detail part (or the low-resolution part that stands for it); empty when
    // the layer has no records.
    std::pair<uint64_t, uint64_t> RecordRange(const CType1Layer& layer) const;

    void ReadHeaderAndDirectory(MInputStream& stream);
    void ReadGlobalInformation();
    void ReadLayerTable();
    void ReadLowResolutionTable();
    void ReadTextIndexes();
    void ReadProjectionTable();
    void ReadStringsAndPalettes();
    void ReadRouteLayers();
    // Route sections of the contraction-hierarchy tables (11, 14, 16), of the
    // turn-expanded ones (15, 17) and of the compact table (18); each adds its sections'
    // layers (and keeps the profiles it read) only when every section lies in the file.
    void ReadContractionHierarchySections(uint16_t id, const TTable& table);
    void ReadTurnExpandedSections(uint16_t id, const TTable& table);
    void ReadCompactSections(const TTable& table);
    struct TRouteSection {
        uint64_t base;
        uint64_t root;
    };
    void AddRouteLayers(const std::vector<TRouteSection>& sections, const TTable& table);
    // Adds the profile of a route section to RouteProfiles() through the installed reader.
    void ReadRouteProfile(const std::string& bytes);

    bool iDrivingSideKnown = false;
    bool iGradients = false;
    bool iDriveOnLeft = false;
    bool iFiveBytePositions = false;
    bool iCoordinatesInMetres = false;
    std::unique_ptr<TType1Reader> iReader;
    std::map<uint16_t, TTable> iTables;
    std::unique_ptr<CType1TextIndex> iTextIndex;
    std::unique_ptr<CType1TextIndex> iStreetIndex;
    int32_t iEagerLevels;
    std::vector<std::shared_ptr<CType1Layer>> iLayers;

    uint16_t iBuilderVersion = 0;
    uint32_t iBuilderBuild = 0;
    std::string iProjectionName;
    std::string iProjParameters;
    uint32_t iPointFormat = 0;
    Rect iStoredExtent;
    RectFP iExtentInDegrees;
    uint16_t iMainRoutingTable = 0xFFFF;
};

class CType1MapDataAccessor final : public CMapDataAccessor {
public:
    // A database over the stream with the accessor's index option as its eager levels.
    std::unique_ptr<CMapDataBase> CreateDataBase(FileInputStream* stream) override;

protected:
    std::unique_ptr<FileInputStream> OpenEncryptedStream(const std::string& name, const std::string& key) override;
};

}  // namespace OrvalisCore
