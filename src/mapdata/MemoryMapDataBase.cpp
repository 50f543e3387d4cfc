#include "mapdata/MemoryMapDataBase.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

#include "base/DataInputStream.h"
#include "base/InputStream.h"
#include "base/Prefetch.h"
#include "geometry/ClipRegion.h"
#include "geometry/Projection.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MapObjectRecord.h"
#include "mapdata/ObjectContentIndex.h"
#include "mapdata/PackedMapObject.h"
#include "mapdata/PackedRTree.h"
#include "mapdata/RTree.h"

namespace OrvalisCore {

namespace {

using Lock = std::lock_guard<std::mutex>;

// The rectangle an object is indexed under: its bounds, widened by one unit to the right
// and downwards when they have no area (points, horizontal and vertical lines). The
// widening stops at the largest coordinate. An object without points counts as lying at
// the origin, so that its entry can be found again.
Rect IndexBounds(const MapObject& object) {
    Rect r = object.Bounds();
    if (r.minX > r.maxX || r.minY > r.maxY) r = Rect();
    if (r.minX >= r.maxX || r.minY >= r.maxY) {
        if (r.maxX < INT32_MAX) ++r.maxX;
        if (r.maxY < INT32_MAX) ++r.maxY;
    }
    return r;
}

// An identifier as the data of an index entry, and back.
static_assert(sizeof(void*) >= sizeof(uint64_t), "index entries hold 64-bit identifiers");
void* IndexData(uint64_t id) { return reinterpret_cast<void*>(uintptr_t(id)); }
uint64_t IdOf(void* data) { return uint64_t(reinterpret_cast<uintptr_t>(data)); }

bool TouchesEdge(const Rect& bounds, const Rect& extent) {
    return bounds.minX == extent.minX || bounds.maxX == extent.maxX || bounds.minY == extent.minY ||
           bounds.maxY == extent.maxY;
}

bool SameLayer(const MapObject& object, const std::shared_ptr<String>& layer) {
    const std::shared_ptr<String>& name = object.LayerName();
    return name == layer || (name && layer && name->View() == layer->View());
}

std::shared_ptr<Projection> MakeProjection(const MString& definition) {
    if (definition.IsEmpty()) return nullptr;
    return std::make_shared<Projection>(TProjectionUnits{0, 5}, definition);
}

// The end of the data: nothing left in a stream of known length, else the stream's own
// word once everything it delivered is read.
bool AtEnd(const DataInputStream& in) {
    const uint64_t left = in.BytesLeft();
    if (left != UINT64_MAX) return left == 0;
    return in.Position() == in.Stream().Position() && in.Stream().EndOfData();
}

struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view name) const noexcept { return std::hash<std::u16string_view>()(name); }
};

// An object a search found, and its identifier.
struct TSearchMatch {
    uint64_t id;
    MapObject* object;
};

// Sorts by identifier. Many items are radix sorted, eight bits at a time over the bits in
// which their identifiers differ: comparisons of random identifiers are mispredicted half
// the time, and took most of the sorting time of a query of hundreds of objects.
void SortById(std::vector<TSearchMatch>& items, std::vector<TSearchMatch>& scratch) {
    auto byId = [](const TSearchMatch& a, const TSearchMatch& b) { return a.id < b.id; };
    if (items.size() <= 64) {
        std::sort(items.begin(), items.end(), byId);
        return;
    }
    uint64_t low = UINT64_MAX, high = 0;
    for (const TSearchMatch& item : items) {
        low = std::min(low, item.id);
        high = std::max(high, item.id);
    }
    const int32_t bits = int32_t(std::bit_width(high - low));
    if (bits > 32) {
        std::sort(items.begin(), items.end(), byId);
        return;
    }
    scratch.resize(items.size());
    for (int32_t shift = 0; shift < bits; shift += 8) {
        size_t start[257] = {};
        for (const TSearchMatch& item : items) ++start[((item.id - low) >> shift & 255) + 1];
        for (size_t digit = 1; digit < 257; ++digit) start[digit] += start[digit - 1];
        for (const TSearchMatch& item : items) scratch[start[(item.id - low) >> shift & 255]++] = item;
        items.swap(scratch);
    }
}

std::mutex gKmlReaderMutex;
CMemoryMapDataBase::KmlReader gKmlReader;

}  // namespace

// The data shared by the database objects of one data set. Every member is guarded by
// the mutex, except the counters, which may be read without it; the functions expect it
// to be held.
class CMemoryMapDataBase::CData {
public:
    // An object and, while the content index is kept, its content hash, so that deleting
    // it finds its entry there without hashing it again.
    struct TStored {
        std::unique_ptr<MapObject> object;
        uint64_t content = 0;
    };
    using Objects = std::map<uint64_t, TStored>;

    std::mutex mutex;
    // The block the packed objects were moved into at the last build of the query index
    // (see Relocate); it outlives the objects that live in it.
    std::unique_ptr<TArena> store;
    Objects objects;
    // Entries: (IndexBounds, identifier), so that objects may move (see Relocate). It
    // locates its entries, so that a deletion costs the same however many objects share
    // the spot.
    RTree index{true};
    // Every object's content hash and identifier, so that the copies AddObject drops are
    // found in one look-up however many objects lie at the spot. Built at the first such
    // look-up and kept from then on, so that databases that never drop copies never hash.
    TContentIndex contents;
    bool contentsKept = false;
    uint64_t nextId = FirstNewId;
    std::vector<std::shared_ptr<String>> layers;
    // Positions in `layers` by name, so that a file of many layers loads in linear time.
    std::unordered_map<std::u16string, size_t, TNameHash, std::equal_to<>> layerPositions;
    Rect extent;  // all zero when there are no objects
    std::atomic<uint32_t> extentChanges{0};
    std::atomic<uint32_t> layerChanges{0};
    std::atomic<size_t> objectCount{0};
    // What queries search: the objects as they were when it was built, packed, with each
    // one's identifier and layer position beside it, so that a query reads only the
    // objects it hands out, in identifier order. Objects inserted since then are indexed
    // in `recent` as well, and those removed since then are withdrawn from `packed`.
    // A query rebuilds it once those changes are a quarter of what it holds (or when it
    // was dropped), so that a stream of changes costs a few entries of rebuilding each.
    // `index` stays the index of every object, for changes and duplicate searches.
    PackedRTree packed;
    RTree recent{true};
    size_t recentCount = 0;
    size_t withdrawnCount = 0;
    bool packedInUse = false;  // packed and recent together index every object
    // A search's scratch space, kept for the next one.
    std::vector<TSearchMatch> matches;
    std::vector<TSearchMatch> sortScratch;

    ~CData() {
        index.RemoveAll();
        recent.RemoveAll();
    }

    // The position of the layer in `layers`, or Withdrawn (no query matches it).
    uint32_t LayerTag(const String* name, const std::unordered_map<const String*, uint32_t>& byPointer) const {
        if (!name) return PackedRTree::Withdrawn;
        if (const auto found = byPointer.find(name); found != byPointer.end()) return found->second;
        const auto position = layerPositions.find(name->View());
        return position == layerPositions.end() ? PackedRTree::Withdrawn : uint32_t(position->second);
    }

    void DropPacked() noexcept {
        packed.Clear();
        recent.RemoveAll();
        recentCount = 0;
        withdrawnCount = 0;
        packedInUse = false;
    }

    // Rebuilds the query index when it is missing or holds too many changes.
    void UpdatePacked() {
        if (packedInUse && recentCount + withdrawnCount <= std::max<size_t>(64, packed.Size() / 4)) return;
        DropPacked();
        std::unordered_map<const String*, uint32_t> byPointer;
        for (size_t i = 0; i < layers.size(); ++i) byPointer.emplace(layers[i].get(), uint32_t(i));
        std::vector<PackedRTree::Entry> entries;
        entries.reserve(objects.size());
        const String* lastName = nullptr;
        uint32_t lastTag = PackedRTree::Withdrawn;
        for (auto& [id, stored] : objects) {
            const String* name = stored.object->LayerName().get();
            if (name != lastName) {
                lastName = name;
                lastTag = LayerTag(name, byPointer);
            }
            entries.push_back({IndexBounds(*stored.object), id, &stored.object, lastTag});  // the slot, until relocated
        }
        packed.Build(entries);
        std::vector<std::unique_ptr<MapObject>*> slots(packed.Size());
        for (size_t i = 0; i < slots.size(); ++i) {
            slots[i] = static_cast<std::unique_ptr<MapObject>*>(packed.Data(i));
            packed.SetData(i, slots[i]->get());
        }
        packedInUse = true;
        Relocate(slots);
    }

    // Moves the packed objects into one block in the order of the query index (`slots`:
    // the objects' entries in that order), so that the objects a window finds lie together
    // in a few runs of neighbours instead of costing a cache and a page miss each. Objects
    // of other kinds stay where they are. Without the memory for it nothing moves. (The
    // index of every object holds identifiers, so only the map and the packed index
    // learn the new places.)
    void Relocate(const std::vector<std::unique_ptr<MapObject>*>& slots) {
        const size_t n = slots.size();
        auto fresh = std::make_unique<TArena>();
        std::vector<CPackedMapObject*> copies(n, nullptr);
        try {
            // The objects are read in an order unlike that of their places in memory: each
            // is asked for a few ahead, and the map entry that holds it before that.
            constexpr size_t Ahead = 8;
            for (size_t i = 0; i < n; ++i) {
                if (i + 2 * Ahead < n) __builtin_prefetch(slots[i + 2 * Ahead]);
                if (i + Ahead < n) PrefetchBytes<128>(slots[i + Ahead]->get());
                const MapObject* old = slots[i]->get();
                if (typeid(*old) != typeid(CPackedMapObject)) continue;
                copies[i] = static_cast<const CPackedMapObject*>(old)->CopyInto(fresh.get()).release();
            }
        } catch (const std::bad_alloc&) {
            for (CPackedMapObject* copy : copies) delete copy;  // in the fresh block: destroyed only
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            if (!copies[i]) continue;
            slots[i]->reset(copies[i]);
            packed.SetData(i, copies[i]);
        }
        store = std::move(fresh);  // the old block held only objects deleted now or before
    }

    // An identifier no object has: the next one in turn, else one above the largest, else
    // the first gap.
    uint64_t NewId() {
        if (nextId == 0) nextId = 1;
        const uint64_t candidate = nextId++;
        if (!objects.count(candidate)) return candidate;
        const uint64_t largest = objects.rbegin()->first;
        if (largest != UINT64_MAX) return largest + 1;
        uint64_t previous = 0;
        for (const auto& entry : objects) {
            if (entry.first > previous + 1) break;
            previous = entry.first;
        }
        return previous + 1;
    }

    const std::shared_ptr<String>* FindLayer(const MString& name) const {
        const auto position = layerPositions.find(name.View());
        return position == layerPositions.end() ? nullptr : &layers[position->second];
    }

    // Appends the layer unless one of its name is there.
    void AddLayer(const std::shared_ptr<String>& layer) {
        if (FindLayer(*layer)) return;
        layerPositions.emplace(std::u16string(layer->View()), layers.size());
        try {
            layers.push_back(layer);
        } catch (...) {
            layerPositions.erase(std::u16string(layer->View()));
            throw;
        }
        layerChanges.fetch_add(1, std::memory_order_release);
    }

    std::shared_ptr<String> SharedLayer(const MString& name) {
        if (const auto* layer = FindLayer(name)) return *layer;
        AddLayer(std::make_shared<String>(name));
        return layers.back();
    }

    // content is the object's ContentHash, or 0 to have it worked out when the content
    // index is kept.
    void InsertObject(std::unique_ptr<MapObject> object, bool replace, uint64_t content = 0) {
        const uint64_t id = object->Id();
        bool touched = false;
        if (auto old = objects.find(id); old != objects.end()) {
            if (!replace) return;
            RemoveObject(old, touched);
        }
        const Rect bounds = IndexBounds(*object);
        MapObject* stored = nullptr;
        // Each step undoes itself when a later one fails, so that an object is in all
        // three of the map, the index and the content index, or in none.
        try {
            if (contentsKept) {
                if (!content) content = ContentHash(*object);
                contents.Add(content, id);
            }
            try {
                auto entry = objects.emplace(id, TStored{std::move(object), content}).first;
                stored = entry->second.object.get();
                try {
                    index.Insert(bounds, IndexData(id));
                } catch (...) {
                    objects.erase(entry);
                    throw;
                }
            } catch (...) {
                if (contentsKept) contents.Remove(content, id);
                throw;
            }
        } catch (...) {
            CountObjects();
            if (touched) RecomputeExtent();
            throw;
        }
        CountObjects();
        if (packedInUse) {
            try {
                recent.Insert(bounds, stored);
                ++recentCount;
            } catch (...) {
                DropPacked();  // the next query rebuilds it
            }
        }
        if (touched) {
            RecomputeExtent();
        } else {
            // Combined as the index combines, so that an object whose widened bounds still
            // have no area (at the largest coordinate) counts as well.
            extent = objects.size() == 1 ? bounds
                                         : Rect(std::min(extent.minX, bounds.minX), std::min(extent.minY, bounds.minY),
                                                std::max(extent.maxX, bounds.maxX), std::max(extent.maxY, bounds.maxY));
            extentChanges.fetch_add(1, std::memory_order_release);
        }
    }

    // True when an object of the same content (ObjectContentIndex.h) is stored.
    bool HasCopy(const MapObject& object, uint64_t content) {
        KeepContents();
        const TContentIndex::TFound found = contents.Find(content);
        if (!found.present) return false;
        if (found.id) {
            const auto entry = objects.find(found.id);
            if (entry != objects.end() && SameContent(*entry->second.object, object)) return true;
        }
        // The object noted under the hash was removed while others of the hash remain, or
        // it is another object whose hash agrees. A copy has the very bounds of the object,
        // so the objects indexed under them are asked; this happens only after such a
        // removal or for hashes that collide.
        bool copy = false;
        index.SearchNear(IndexBounds(object), 0, [&](void* data) {
            const auto entry = objects.find(IdOf(data));
            if (entry != objects.end() && SameContent(*entry->second.object, object)) {
                copy = true;
                if (!found.id) contents.SetKnown(content, entry->first);
            }
            return !copy;
        });
        return copy;
    }

    void KeepContents() {
        if (contentsKept) return;
        try {
            for (auto& [id, stored] : objects) {
                stored.content = ContentHash(*stored.object);
                contents.Add(stored.content, id);
            }
        } catch (...) {
            contents.Clear();
            throw;
        }
        contentsKept = true;
    }

    // Dropped when an object of the same content is stored.
    void InsertUnlessDuplicate(std::unique_ptr<MapObject> object) {
        const uint64_t content = ContentHash(*object);
        if (HasCopy(*object, content)) return;
        InsertObject(std::move(object), true, content);
    }

    // Deletes the object; touched is set when it lay on an edge of the extent.
    Objects::iterator RemoveObject(Objects::iterator entry, bool& touched) {
        MapObject* object = entry->second.object.get();
        const Rect bounds = IndexBounds(*object);
        if (TouchesEdge(bounds, extent)) touched = true;
        if (!index.IsEmpty()) index.Remove(bounds, IndexData(entry->first));
        if (contentsKept) contents.Remove(entry->second.content, entry->first);
        if (packedInUse) {
            try {
                if (recentCount && recent.Remove(bounds, object))
                    --recentCount;
                else if (packed.Withdraw(bounds, entry->first))
                    ++withdrawnCount;
            } catch (...) {
                DropPacked();
            }
        }
        auto next = objects.erase(entry);
        CountObjects();
        return next;
    }

    void RecomputeExtent() {
        extent = index.Cover();
        extentChanges.fetch_add(1, std::memory_order_release);
    }

    uint64_t Clear() {
        const uint64_t count = objects.size();
        index.RemoveAll();
        contents.Clear();
        contentsKept = false;
        DropPacked();
        objects.clear();
        store.reset();
        CountObjects();
        extent = Rect();
        extentChanges.fetch_add(1, std::memory_order_release);
        return count;
    }

    void CountObjects() { objectCount.store(objects.size(), std::memory_order_release); }
};

// Recomputes the extent on the way out of a deletion that took away an object on its edge,
// also when a condition throws part way.
class TExtentGuard {
public:
    explicit TExtentGuard(std::function<void()> recompute) : iRecompute(std::move(recompute)) {}
    ~TExtentGuard() {
        if (touched) iRecompute();
    }
    TExtentGuard(const TExtentGuard&) = delete;
    TExtentGuard& operator=(const TExtentGuard&) = delete;
    bool touched = false;

private:
    std::function<void()> iRecompute;
};

// A query's results, copied at its start.
class CMemoryMapDataBase::CContext final : public CMapDataContext {
public:
    explicit CContext(CMemoryMapDataBase& dataBase) : iDataBase(dataBase) {}

    std::unique_ptr<MapObject> Next() override {
        if (iNext >= iResults.size()) return nullptr;
        return std::move(iResults[iNext++]);
    }

protected:
    bool Start() override {
        iNext = 0;
        iResults.clear();  // the capacity stays for the next query
        iDataBase.SearchInto(Query(), ConditionTree(), iResults);
        return !iResults.empty();
    }

private:
    CMemoryMapDataBase& iDataBase;
    size_t iNext = 0;
    std::vector<std::unique_ptr<MapObject>> iResults;
};

CMemoryMapDataBase::CMemoryMapDataBase() : iData(std::make_shared<CData>()) {}

CMemoryMapDataBase::CMemoryMapDataBase(const TDataBaseCreateParam& param) : CMemoryMapDataBase() {
    if (auto projection = MakeProjection(param.projection)) ShareProjection(std::move(projection));
    SetDataSetName(param.dataSetName);
    SetCopyright(param.copyright);
}

CMemoryMapDataBase::CMemoryMapDataBase(std::shared_ptr<CData> data) : iData(std::move(data)) {}

CMemoryMapDataBase::~CMemoryMapDataBase() = default;

std::unique_ptr<CMapDataContext> CMemoryMapDataBase::CreateContext() { return std::make_unique<CContext>(*this); }

std::unique_ptr<CMapDataBase> CMemoryMapDataBase::Copy(bool) {
    std::unique_ptr<CMemoryMapDataBase> copy(new CMemoryMapDataBase(iData));
    if (Projection()) copy->ShareProjection(MakeProjection(Projection()->Definition()));
    copy->SetDataSetName(DataSetName());
    copy->SetCopyright(Copyright());
    copy->SetPointFormat(PointFormat());
    {
        // One hold of the lock: this database's extent is brought up to date and combined
        // into the shared one (never overwriting it), and its layers join the shared list.
        Lock lock(iData->mutex);
        RefreshExtentLocked();
        iData->extent.Combine(Extent());
        iData->extentChanges.fetch_add(1, std::memory_order_release);
        for (const auto& layer : Layers()) iData->AddLayer(layer);
    }
    copy->SetHandle(Handle());
    copy->SetExcludedAreaIgnored(ExcludedAreaIgnored());
    copy->SetExcludedArea(ExcludedArea());
    return copy;
}

bool CMemoryMapDataBase::HasNoObjects() const { return iData->objectCount.load(std::memory_order_acquire) == 0; }

size_t CMemoryMapDataBase::ObjectCount() const { return iData->objectCount.load(std::memory_order_acquire); }

std::unique_ptr<MapObject> CMemoryMapDataBase::LoadObject(uint64_t id) {
    Result error;
    std::unique_ptr<MapObject> copy;
    {
        Lock lock(iData->mutex);
        auto entry = iData->objects.find(id);
        if (entry == iData->objects.end()) throw Result(ErrorCode::NotFound);
        copy = entry->second.object->Copy(error);
    }
    if (error.Code()) throw error;
    return copy;
}

std::unique_ptr<MapObject> CMemoryMapDataBase::MakeObject(int32_t kind, const MString& layer, const MPath& geometry,
                                                          const MString& attributes, FeatureInfo info, uint64_t id) {
    std::shared_ptr<String> name = iData->SharedLayer(layer);
    // Plain geometry is packed, so that the copies every query makes cost one allocation.
    if (auto packed =
            CPackedMapObject::New({name, MapObjectType(kind), Projection(), id, -1, info}, geometry, attributes))
        return packed;
    std::unique_ptr<MapObject> object;
    if (geometry.HasCurves()) {
        auto o = std::make_unique<CBasicMapObject>(std::move(name), MapObjectType(kind), Projection(), id, -1);
        CopyContours(geometry, *o);
        o->SetStringAttributes(attributes);
        object = std::move(o);
    } else {
        auto o = std::make_unique<COnCurveMapObject>(std::move(name), MapObjectType(kind), Projection(), id, -1);
        CopyContours(geometry, *o);
        o->SetStringAttributes(attributes);
        object = std::move(o);
    }
    object->SetFeatureInfo(info);
    return object;
}

void CMemoryMapDataBase::InsertMapObject(int32_t kind, const MString& layer, const MPath& geometry,
                                         const MString& attributes, FeatureInfo info, uint64_t& id, bool replace) {
    if (uint32_t(kind) > 2) throw Result(ErrorCode::Unimplemented);
    if (geometry.IsEmpty()) throw Result(ErrorCode::InvalidArgument);
    Lock lock(iData->mutex);
    if (id == 0) id = iData->NewId();
    iData->InsertObject(MakeObject(kind, layer, geometry, attributes, info, id), replace);
}

void CMemoryMapDataBase::AddObject(int32_t kind, const MString& layer, const MPath& geometry, const MString& attributes,
                                   FeatureInfo info) {
    if (uint32_t(kind) > 2) throw Result(ErrorCode::Unimplemented);
    if (geometry.IsEmpty()) throw Result(ErrorCode::InvalidArgument);
    Lock lock(iData->mutex);
    iData->InsertUnlessDuplicate(MakeObject(kind, layer, geometry, attributes, info, iData->NewId()));
}

void CMemoryMapDataBase::DeleteMapObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) {
    if (first == 0 && last == UINT64_MAX && condition.IsEmpty()) {
        count = DeleteAllObjects();
        return;
    }
    std::unique_ptr<CMapAttributeTest> test;
    if (!condition.IsEmpty()) {
        test = std::make_unique<CMapAttributeTest>();
        test->SetCondition(condition);
    }
    Lock lock(iData->mutex);
    TExtentGuard guard([this] { iData->RecomputeExtent(); });
    const size_t before = iData->objects.size();
    auto end = last == UINT64_MAX ? iData->objects.end() : iData->objects.upper_bound(last);
    for (auto entry = iData->objects.lower_bound(first); first <= last && entry != end;) {
        if (!test || test->Matches(*entry->second.object))
            entry = iData->RemoveObject(entry, guard.touched);
        else
            ++entry;
    }
    count = before - iData->objects.size();
}

uint64_t CMemoryMapDataBase::DeleteAllObjects() {
    Lock lock(iData->mutex);
    return iData->Clear();
}

uint64_t CMemoryMapDataBase::DeleteObjectsOfLayer(const MString& layer) {
    Lock lock(iData->mutex);
    TExtentGuard guard([this] { iData->RecomputeExtent(); });
    const size_t before = iData->objects.size();
    for (auto entry = iData->objects.begin(); entry != iData->objects.end();) {
        const std::shared_ptr<String>& name = entry->second.object->LayerName();
        if (name && name->View() == layer.View())
            entry = iData->RemoveObject(entry, guard.touched);
        else
            ++entry;
    }
    return before - iData->objects.size();
}

void CMemoryMapDataBase::UpdateExtent() {
    if (iData->extentChanges.load(std::memory_order_acquire) == iExtentChangesSeen) return;
    Lock lock(iData->mutex);
    RefreshExtentLocked();
}

void CMemoryMapDataBase::RefreshExtentLocked() {
    const uint32_t changes = iData->extentChanges.load(std::memory_order_relaxed);
    if (changes == iExtentChangesSeen) return;
    SetExtent(iData->extent);
    iExtentChangesSeen = changes;
}

bool CMemoryMapDataBase::UpdateLayers() {
    if (iData->layerChanges.load(std::memory_order_acquire) == iLayerChangesSeen) return false;
    Lock lock(iData->mutex);
    RefreshLayersLocked();
    return true;
}

void CMemoryMapDataBase::RefreshLayersLocked() {
    SetLayers(iData->layers);
    iLayerChangesSeen = iData->layerChanges.load(std::memory_order_relaxed);
}

void CMemoryMapDataBase::SetKmlReader(KmlReader reader) {
    Lock lock(gKmlReaderMutex);
    gKmlReader = std::move(reader);
}

void CMemoryMapDataBase::ReadStream(MInputStream& stream, int32_t fileType) {
    if (fileType == FileType::SerializedMemory) {
        ReadSerialized(stream);
        return;
    }
    if (fileType == FileType::Kml) {
        KmlReader reader;
        {
            Lock lock(gKmlReaderMutex);
            reader = gKmlReader;
        }
        // The database reads KML, but only through the reader that the program installs.
        if (!reader) throw Result(ErrorCode::KmlReaderNotInstalled);
        reader(stream, *this);
        return;
    }
    throw Result(ErrorCode::Unimplemented);
}

std::vector<std::unique_ptr<MapObject>> CMemoryMapDataBase::Search(const TMapDataQuery& query,
                                                                   const TAttributeTestTree* tree) {
    std::vector<std::unique_ptr<MapObject>> results;
    SearchInto(query, tree, results);
    return results;
}

void CMemoryMapDataBase::SearchInto(const TMapDataQuery& query, const TAttributeTestTree* tree,
                                    std::vector<std::unique_ptr<MapObject>>& results) {
    if (!query.layer) return;
    Lock lock(iData->mutex);
    const auto position = iData->layerPositions.find(query.layer->View());
    if (position == iData->layerPositions.end()) return;
    const uint32_t layerTag = uint32_t(position->second);
    const std::shared_ptr<String>& layer = iData->layers[position->second];
    const TClipRegion everything = query.clip.bounds.IsEmpty() ? TClipRegion(iData->extent) : TClipRegion();
    const TClipRegion& region = query.clip.bounds.IsEmpty() ? everything : query.clip;
    if (!iData->extent.Intersects(region.bounds)) return;

    // The index gives the identifier and layer of what it finds, so the objects of the
    // layer are chosen and put in identifier order before any object is read; objects
    // inserted since the index was packed are read to learn them.
    iData->UpdatePacked();
    std::vector<TSearchMatch>& matches = iData->matches;
    matches.clear();
    const PackedRTree& packed = iData->packed;
    packed.Search(region.bounds, [&](size_t i) {
        if (packed.Tag(i) == layerTag) matches.push_back({packed.Key(i), static_cast<MapObject*>(packed.Data(i))});
    });
    if (iData->recentCount) {
        iData->recent.Search(region.bounds, [&](void* data) {
            auto* object = static_cast<MapObject*>(data);
            if (SameLayer(*object, layer)) matches.push_back({object->Id(), object});
            return true;
        });
    }
    SortById(matches, iData->sortScratch);

    // The objects lie all over the heap, so reading them one by one would wait for memory
    // at each: they are asked for a few ahead of the one being copied, so that their
    // misses overlap.
    TArena* const arena = Arena();
    constexpr size_t Ahead = 8;
    const size_t count = matches.size();
    for (size_t i = 0; i < std::min(count, Ahead); ++i) PrefetchBytes<128>(matches[i].object);
    for (size_t i = 0; i < count; ++i) {
        if (i + Ahead < count) PrefetchBytes<128>(matches[i + Ahead].object);
        const MapObject* object = matches[i].object;
        const CMapAttributeTest* test = nullptr;
        if (tree) {
            test = tree->FindMatch(*object);
            if (!test) continue;
        }
        Result error;
        std::unique_ptr<MapObject> result;
        // Clipped objects replace the found one (under its identifier); none is left of an
        // object outside. Whole packed objects go into the arena lent for the query, when
        // there is one.
        if (query.clipMode == 0 || !object->Clip(region, result, nullptr, query.clipMode == 2, query.lineEdges)) {
            if (arena && typeid(*object) == typeid(CPackedMapObject))
                result = static_cast<const CPackedMapObject*>(object)->CopyInto(arena);
            else
                result = object->Copy(error);
        }
        if (result) {
            result->SetUserData(test ? test->UserValue() : -1);
            results.push_back(std::move(result));
        }
        if (error.Code()) break;  // what was found before a failure stays
    }
}

void CMemoryMapDataBase::ReadSerialized(MInputStream& stream) {
    Lock lock(iData->mutex);
    ReadSerializedLocked(stream);
}

void CMemoryMapDataBase::ReadSerializedLocked(MInputStream& stream) {
    DataInputStream in(stream);
    uint8_t magic[4] = {};
    try {
        in.Read(magic, 4);
    } catch (const Result& r) {
        if (r.Code() == ErrorCode::EndOfData) throw Result(ErrorCode::Corrupt);  // fewer than four bytes
        throw;
    }
    if (magic[0] != 'O' || magic[1] != 'V' || magic[2] != 'm' || magic[3] != 'S') throw Result(ErrorCode::Corrupt);
    const uint32_t version = in.ReadVarUint32();
    if (version < 2 || version > 4) throw Result(ErrorCode::Unimplemented);
    const bool wasEmpty = iData->objects.empty();

    const uint64_t header1 = in.ReadVarUint64();
    const uint64_t header2 = in.ReadVarUint64();
    if (wasEmpty) SetSerializedHeaderValues(uint16_t(header1), uint16_t(header2));
    String name = in.ReadVarString();
    String copyright = in.ReadVarString();
    if (wasEmpty) {
        SetDataSetName(name);
        SetCopyright(copyright);
    }
    const uint32_t layerCount = in.ReadVarUint32();
    for (uint32_t i = 0; i < layerCount; ++i) iData->SharedLayer(in.ReadVarString());
    RefreshLayersLocked();

    if (!Projection()) throw Result(ErrorCode::NoProjection);
    if (version == 2) in.ReadVarUint64();

    // Records mostly come layer by layer: the last layer found is tried first.
    std::shared_ptr<String> lastLayer;
    // No layer is added while the records are read: the data's list is this database's.
    const LayerLookup lookup = [&](const MString& layerName) {
        if (lastLayer && lastLayer->View() == layerName.View()) return lastLayer;
        const std::shared_ptr<String>* layer = iData->FindLayer(layerName);
        if (!layer) throw Result(ErrorCode::NotFound);
        return lastLayer = *layer;
    };
    while (!AtEnd(in)) {
        std::unique_ptr<MapObject> object = ReadMapObjectRecord(in, Projection(), lookup);
        if (version < 4) {
            object->SetFeatureInfo(FeatureInfo::FromLayerAndType(*object->LayerName(), object->StringAttributes(),
                                                                 object->GetFeatureInfo().Value()));
        }
        // Plain objects are packed, as inserted ones are.
        if (auto packed = CPackedMapObject::CopyOf(*object, true)) object = std::move(packed);
        // Into an empty database the objects come as they were saved; two that happen to
        // look alike are both kept. Into one that holds objects, each gets a new identifier
        // and those that duplicate an object already there are dropped.
        if (wasEmpty && object->Id() != 0) {
            iData->InsertObject(std::move(object), true);
            continue;
        }
        object->SetId(iData->NewId());
        if (wasEmpty)
            iData->InsertObject(std::move(object), true);
        else
            iData->InsertUnlessDuplicate(std::move(object));
    }
}

}  // namespace OrvalisCore
