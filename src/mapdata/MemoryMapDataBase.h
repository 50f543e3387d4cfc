#pragma once
// The writable map database that lives in memory: edit layers, pushpins, imported data and
// loaded serialised databases. Its objects, layers, extent and R-tree index live in a data
// block shared by every database object that Copy makes from it, so that each thread can
// use a database object of its own over the same objects; a mutex in the block serialises
// all access. Objects are kept in identifier order; a query copies the matching objects
// under the lock and hands the copies out in ascending identifier order. The copies are
// independent of the data, so other threads may change it while they are used; with an
// arena lent (TArenaUse) they go into the arena, one allocation for many objects.
// Queries search a packed index that notes each object's identifier and layer, so they
// read only the objects they hand out; the first query after many changes rebuilds it
// and moves the objects into one block in its order, so that neighbours on the map are
// neighbours in memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mapdata/MapDataBase.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

class MInputStream;
struct TDataBaseCreateParam;

class CMemoryMapDataBase final : public CMapDataBase, public MWritableMapDataBase {
public:
    // Identifiers handed out start here, above those of map files.
    static constexpr uint64_t FirstNewId = uint64_t(1) << 32;

    // An empty database without projection.
    CMemoryMapDataBase();
    // With a projection from the definition (32 map units to the metre) unless it is empty,
    // and the data set name and copyright of the parameters.
    explicit CMemoryMapDataBase(const TDataBaseCreateParam& param);
    ~CMemoryMapDataBase() override;

    std::unique_ptr<CMapDataContext> CreateContext() override;
    // A database object over the same data for another thread, with a projection of its
    // own made from this one's definition. This database's extent and layers are merged
    // into the shared data first.
    std::unique_ptr<CMapDataBase> Copy(bool flag) override;
    bool HasNoObjects() const override;
    MWritableMapDataBase* Writable() override { return this; }
    // A copy of the object; Result 6 when there is none of that identifier.
    std::unique_ptr<MapObject> LoadObject(uint64_t id) override;

    // Kind above 2: Result 7; a geometry without points: Result 15.
    void InsertMapObject(int32_t kind, const MString& layer, const MPath& geometry, const MString& attributes,
                         FeatureInfo info, uint64_t& id, bool replace) override;
    // A condition is compiled (Result 10 for a bad one) before anything is deleted.
    void DeleteMapObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) override;
    void UpdateExtent() override;
    bool UpdateLayers() override;
    // FileType::SerializedMemory loads serialised data (ReadSerialized); FileType::Kml
    // reads KML through the reader installed with SetKmlReader (InstallKmlReader), Result 68
    // when none is; others: Result 7.
    void ReadStream(MInputStream& stream, int32_t fileType) override;

    // Inserts under a new identifier unless a copy of the object is stored: one of the
    // same layer, kind, feature info, contours point for point and label and attributes
    // (ObjectContentIndex.h), so that loading a file twice adds nothing the second time
    // and no object that differs in anything is dropped. Finding a copy costs one hash
    // look-up, however many objects lie at the spot.
    void AddObject(int32_t kind, const MString& layer, const MPath& geometry, const MString& attributes,
                   FeatureInfo info);
    // The numbers of objects deleted.
    uint64_t DeleteAllObjects();
    uint64_t DeleteObjectsOfLayer(const MString& layer);
    size_t ObjectCount() const;

    // Loads a serialised database ("OVmS", versions 2 to 4). Into an empty database the
    // objects, identifiers (but 0, which gets a new one), header values, name and copyright
    // are taken as stored; into one that holds objects every object gets a new identifier
    // and those that are copies of an object there (as AddObject finds them) are dropped.
    // Objects read before a failure stay. Result 10 for a wrong magic, 7 for another
    // version, 24 without projection, and the codes of the object records.
    void ReadSerialized(MInputStream& stream);

    // The matching objects of a query, copied, in ascending identifier order.
    std::vector<std::unique_ptr<MapObject>> Search(const TMapDataQuery& query, const TAttributeTestTree* tree);

    // The KML reader lives with the file formats, above this library; they install it.
    // It adds each object with AddObject.
    using KmlReader = std::function<void(MInputStream& stream, CMemoryMapDataBase& dataBase)>;
    static void SetKmlReader(KmlReader reader);

private:
    class CData;
    class CContext;

    explicit CMemoryMapDataBase(std::shared_ptr<CData> data);
    std::unique_ptr<MapObject> MakeObject(int32_t kind, const MString& layer, const MPath& geometry,
                                          const MString& attributes, FeatureInfo info, uint64_t id);
    // With the data lock held.
    void RefreshExtentLocked();
    void RefreshLayersLocked();
    void ReadSerializedLocked(MInputStream& stream);
    // Search, appending to results.
    void SearchInto(const TMapDataQuery& query, const TAttributeTestTree* tree,
                    std::vector<std::unique_ptr<MapObject>>& results);

    std::shared_ptr<CData> iData;
    uint32_t iExtentChangesSeen = 0;
    uint32_t iLayerChangesSeen = 0;
};

}  // namespace OrvalisCore
