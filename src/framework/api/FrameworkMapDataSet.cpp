/*
 * Keeps an ordered array of map databases whose first entry sets the projection and point format
 * that later ones must match. Loading, creating and copying all end in AddMap, which checks the
 * database, issues its handle, recalculates the clip outlines and then tells the observers;
 * UnloadMap does the reverse. Handles are turned into positions by PositionOf, on which the
 * lookups by handle rest. Work that can fail runs inside Guarded, which turns exceptions into
 * codes, and observers are told only after it has succeeded. The array is shared with the maps
 * made by CreateMap.
 */
#include "framework/api/FrameworkMapDataSet.h"

#include <algorithm>

#include "base/FileInputStream.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "formats/MapDataBaseFiles.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/MapDataSetObserver.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

namespace {

// "map projections or resolutions are incompatible"
constexpr uint32_t kIncompatibleMaps = 40;

}  // namespace

FrameworkMapDataSet::FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine, std::unique_ptr<CMapDataBase> mainMap)
    : iEngine(std::move(engine)), iDataBases(std::make_shared<CMapDataBaseArray>()) {
    if (!iEngine || !mainMap) throw Result(ErrorCode::InvalidArgument);
    // The main map must be in place before CreateWritableMap runs, which reads its projection and
    // point format and issues iLastHandle + 1. The in-memory database thus gets 65537.
    iLastHandle = kMainMapHandle;
    mainMap->SetHandle(kMainMapHandle);
    iDataBases->Add(std::move(mainMap));
    // The default writable database, for the application's own objects.
    if (const uint32_t code = CreateWritableMap(0, Text(u""))) throw Result(code);
    iDefaultWritableHandle = iLastHandle;
}

FrameworkMapDataSet::~FrameworkMapDataSet() = default;

std::unique_ptr<FrameworkMapDataSet> FrameworkMapDataSet::New(uint32_t& code, std::shared_ptr<FrameworkEngine> engine,
                                                              const MString& mapFile, const std::string& mapKey,
                                                              bool mapsOverlap) {
    std::unique_ptr<FrameworkMapDataSet> set;
    code = Guarded([&] {
        // The constructor makes the same check, but the engine is already dereferenced on the next
        // statement.
        if (!engine) throw Result(ErrorCode::InvalidArgument);
        std::unique_ptr<CMapDataBase> mainMap =
            engine->Engine()->OpenMapDataBase(mapFile, mapKey.empty() ? nullptr : &mapKey);
        // The overlap flag has to be set before the constructor runs, because adding the in-memory
        // database there already calculates clip outlines from it.
        mainMap->SetExcludedAreaIgnored(mapsOverlap);
        set.reset(new FrameworkMapDataSet(std::move(engine), std::move(mainMap)));
    });
    return set;
}

std::unique_ptr<FrameworkMapDataSet> FrameworkMapDataSet::New(uint32_t& code, std::shared_ptr<FrameworkEngine> engine,
                                                              std::unique_ptr<CMapDataBase> mainMap) {
    std::unique_ptr<FrameworkMapDataSet> set;
    // Null arguments are left to the constructor, which throws InvalidArgument; the set is then
    // never assigned and null is returned with the code.
    code = Guarded([&] { set.reset(new FrameworkMapDataSet(std::move(engine), std::move(mainMap))); });
    return set;
}

std::unique_ptr<FrameworkMapDataSet> FrameworkMapDataSet::Copy(uint32_t& code, std::shared_ptr<FrameworkEngine> engine,
                                                               bool withTextIndex) const {
    std::unique_ptr<FrameworkMapDataSet> copy;
    code = Guarded([&] {
        const CMapDataBaseArray& own = *iDataBases;
        // Copies keep their overlap flags, from which the set makes the same clip outlines.
        std::unique_ptr<CMapDataBase> mainMap = own[0].Copy(withTextIndex);
        mainMap->SetExcludedAreaIgnored(own[0].ExcludedAreaIgnored());
        // The new set makes an in-memory database of its own, which is dropped: the copy's
        // default writable database is the copy of this set's.
        copy.reset(new FrameworkMapDataSet(std::move(engine), std::move(mainMap)));
        // Only the main map's copy stays. The dropped database had taken handle 65537, and
        // iLastHandle is not set back, so the copies added below start at 65538.
        copy->iDataBases->DataBases().resize(1);
        copy->iDefaultWritableHandle = 0;
        // Load order is kept, which HandleInCopy relies on. Handles 65536, 65537 and 65538 here
        // become 65536, 65538 and 65539 in the copy of a set that has issued no others.
        for (size_t i = 1; i < own.Count(); ++i) {
            std::unique_ptr<CMapDataBase> dataBase = own[i].Copy(withTextIndex);
            dataBase->SetExcludedAreaIgnored(own[i].ExcludedAreaIgnored());
            if (const uint32_t added = copy->AddMap(std::move(dataBase))) throw Result(added);
            // AddMap has just issued iLastHandle to this copy, so it is the handle that matches
            // this set's default writable database.
            if (own[i].Handle() == iDefaultWritableHandle) copy->iDefaultWritableHandle = copy->iLastHandle;
        }
    });
    // A failure part of the way through the loop leaves a set with some databases lacking, which
    // must not reach the caller.
    if (code != ErrorCode::None) copy.reset();
    return copy;
}

// Translates through the position, as the two sets number their databases differently. Handle 0
// needs its own case, since PositionOf would take it for the default database; an unknown handle
// gives a position past the end, for which MapHandle returns 0.
uint32_t FrameworkMapDataSet::HandleInCopy(uint32_t handle, const FrameworkMapDataSet& copy) const {
    return handle == 0 ? 0 : copy.MapHandle(PositionOf(handle));
}

uint32_t FrameworkMapDataSet::LoadMap(const MString& fileName, const std::string& key, bool mapsOverlap) {
    return Guarded([&] {
        std::unique_ptr<CMapDataBase> dataBase =
            iEngine->Engine()->OpenMapDataBase(fileName, key.empty() ? nullptr : &key);
        // Set before AddMap, whose clipping step reads the flag.
        dataBase->SetExcludedAreaIgnored(mapsOverlap);
        if (const uint32_t code = AddMap(std::move(dataBase))) throw Result(code);
    });
}

uint32_t FrameworkMapDataSet::CreateWritableMap(int32_t type, const MString& fileName) {
    return Guarded([&] {
        TDataBaseCreateParam param;
        // Taking over the main map's projection lets the new database meet AddMap's compatibility
        // check. Without a projection the parameter keeps its default.
        if (const auto& projection = MainMapDataBase().Projection()) param.projection = projection->Definition();
        param.fileName = fileName;
        std::unique_ptr<CMapDataBase> dataBase;
        if (type == 0) {
            dataBase = std::make_unique<CMemoryMapDataBase>(param);
            // Above the readers every map holds 32nds of a metre, whether its file stores
            // metres (point format 2) or map units; an in-memory database takes the main map's
            // format so that it matches every main map, the set's own one included.
            dataBase->SetPointFormat(MainMapDataBase().PointFormat());
        } else {
            // The point format is not set for these types, so AddMap may still refuse the database
            // as incompatible.
            dataBase = iEngine->Engine()->CreateMapDataBase(type, param);
        }
        if (const uint32_t code = AddMap(std::move(dataBase))) throw Result(code);
    });
}

// Owns the database from the call on: whichever check fails, it is destroyed with the parameter or
// by the rollback below.
uint32_t FrameworkMapDataSet::AddMap(std::unique_ptr<CMapDataBase> dataBase) {
    const uint32_t code = Guarded([&] {
        if (!dataBase) throw Result(ErrorCode::InvalidArgument);
        if (!dataBase->IsCompatibleWith(MainMapDataBase())) throw Result(kIncompatibleMaps);
        // Room first, so that nothing after the handle is issued can fail but the clipping.
        std::vector<std::unique_ptr<CMapDataBase>>& dataBases = iDataBases->DataBases();
        dataBases.reserve(dataBases.size() + 1);
        // One more handle would wrap to 0, which stands for the default writable database.
        if (iLastHandle == UINT32_MAX) throw Result(ErrorCode::Overflow);
        dataBase->SetHandle(iLastHandle + 1);
        iDataBases->Add(std::move(dataBase));
        ++iLastHandle;
        ++iChangeCount;
        try {
            // A clip outline depends only on databases earlier in the order, so adding one at the
            // end does not alter what the others hide.
            RecalculateMapClipping();
        } catch (...) {
            // The set stays as it was: the new database goes again.
            dataBases.pop_back();
            // The handle and the change count are not taken back. The number is skipped, and a
            // framework comparing counts sees a change although the membership is the same.
            throw;
        }
    });
    // Called outside Guarded, when the set is complete, so observers can query or change it from
    // their callbacks.
    if (code == ErrorCode::None) TellObservers();
    return code;
}

uint32_t FrameworkMapDataSet::UnloadMap(uint32_t handle) {
    const uint32_t code = Guarded([&] {
        // PositionOf would turn 0 into the default writable database, so 0 is sent past the end
        // instead and ends as NotFound.
        const size_t position = handle == 0 ? MapCount() : PositionOf(handle);
        if (position >= MapCount()) throw Result(ErrorCode::NotFound);
        // Positions 0 and 1 hold the main map and the set's own in-memory database, on which
        // MainMapDataBase and handle 0 depend.
        if (position <= 1) throw Result(ErrorCode::InvalidArgument);
        std::vector<std::unique_ptr<CMapDataBase>>& dataBases = iDataBases->DataBases();
        // Erasing destroys the database, so pointers to it held elsewhere dangle from here on.
        // Later databases move down one position but keep their handles.
        dataBases.erase(dataBases.begin() + std::ptrdiff_t(position));
        ++iChangeCount;
        ++iUnloadCount;
        // Later maps may now show the area that the unloaded one had hidden from them.
        RecalculateMapClipping();
    });
    if (code == ErrorCode::None) TellObservers();
    return code;
}

void FrameworkMapDataSet::AddObserver(MMapDataSetObserver& observer) {
    if (std::find(iObservers.begin(), iObservers.end(), &observer) == iObservers.end()) iObservers.push_back(&observer);
}

// Compares addresses only, so removing an observer that was never registered does nothing.
void FrameworkMapDataSet::RemoveObserver(const MMapDataSetObserver& observer) { std::erase(iObservers, &observer); }

void FrameworkMapDataSet::TellObservers() {
    // Over a copy, since a framework told may make or destroy others on the set; one that
    // went meanwhile is passed over.
    const std::vector<MMapDataSetObserver*> observers = iObservers;
    for (MMapDataSetObserver* observer : observers)
        if (std::find(iObservers.begin(), iObservers.end(), observer) != iObservers.end())
            observer->OnMapDataSetChange();
}

void FrameworkMapDataSet::RecalculateMapClipping() {
    // Each map that does not overlap hides what earlier such maps cover, and adds its own
    // extent to the area hidden from later ones.
    Outline covered;
    for (const std::unique_ptr<CMapDataBase>& dataBase : iDataBases->DataBases()) {
        if (dataBase->ExcludedAreaIgnored()) {
            // Clears any outline left from an earlier calculation. The map is also left out of the
            // covered area, so it hides nothing from later maps.
            dataBase->SetExcludedArea(Outline());
            continue;
        }
        // The outline is set before the map's own extent is joined in, or the map would hide
        // itself. For clipped maps A, B and C, the areas are empty, A, and A with B.
        dataBase->SetExcludedArea(covered);
        covered = covered.Clip(ClipOperation::Union, dataBase->ExtentOutline());
    }
}

// A linear search; the count serves as the result for no match, so callers must compare it with
// MapCount() before indexing.
size_t FrameworkMapDataSet::PositionOf(uint32_t handle) const {
    if (handle == 0) handle = iDefaultWritableHandle;
    const CMapDataBaseArray& dataBases = *iDataBases;
    for (size_t i = 0; i < dataBases.Count(); ++i)
        if (dataBases[i].Handle() == handle) return i;
    return dataBases.Count();
}

CMapDataBase* FrameworkMapDataSet::MapDataBase(uint32_t handle, bool nullWhenAbsent) const {
    const size_t position = PositionOf(handle);
    if (position < MapCount()) return &(*iDataBases)[position];
    if (nullWhenAbsent) return nullptr;
    throw Result(ErrorCode::InvalidArgument);
}

CMapDataBase& FrameworkMapDataSet::MainMapDataBase() const { return (*iDataBases)[0]; }

size_t FrameworkMapDataSet::MapCount() const { return iDataBases->Count(); }

uint32_t FrameworkMapDataSet::MainMapHandle() const { return MainMapDataBase().Handle(); }

uint32_t FrameworkMapDataSet::MapHandle(size_t position) const {
    return position < MapCount() ? (*iDataBases)[position].Handle() : 0;
}

// An unknown handle also gives true, so this cannot tell whether a database exists.
bool FrameworkMapDataSet::MapIsEmpty(uint32_t handle) const {
    const CMapDataBase* dataBase = MapDataBase(handle, true);
    return !dataBase || dataBase->HasNoObjects();
}

bool FrameworkMapDataSet::MapIsWritable(size_t position) const {
    return position < MapCount() && (*iDataBases)[position].Writable() != nullptr;
}

std::unique_ptr<TMapMetaData> FrameworkMapDataSet::MapMetaData(size_t position) const {
    return position < MapCount() ? (*iDataBases)[position].MetaData() : nullptr;
}

std::vector<String> FrameworkMapDataSet::LayerNames() const {
    std::vector<String> names;
    for (const std::unique_ptr<CMapDataBase>& dataBase : iDataBases->DataBases()) {
        // A writable database brings its layer list up to date before it is read.
        if (MWritableMapDataBase* writable = dataBase->Writable()) writable->UpdateLayers();
        for (const std::shared_ptr<String>& layer : dataBase->Layers()) {
            // The names stay sorted throughout, so one binary search finds both a duplicate and
            // the place to insert. With "a" and "c" held, "b" goes in at index 1, while a second
            // "c" is found there and skipped.
            const auto place = std::lower_bound(names.begin(), names.end(), *layer,
                                                [](const String& a, const String& b) { return a.View() < b.View(); });
            if (place == names.end() || place->View() != layer->View()) names.insert(place, *layer);
        }
    }
    return names;
}

std::string FrameworkMapDataSet::ProjectionText() const {
    const auto& projection = MainMapDataBase().Projection();
    return projection ? projection->Definition().ToUtf8() : std::string();
}

// The map receives the shared array itself and not copies of the databases.
std::unique_ptr<CMap> FrameworkMapDataSet::CreateMap(int32_t width, int32_t height) const {
    return std::make_unique<CMap>(iEngine->Engine(), iDataBases, width, height);
}

std::unique_ptr<MapObject> FrameworkMapDataSet::LoadMapObject(uint32_t& code, uint32_t handle, uint64_t id) {
    std::unique_ptr<MapObject> object;
    code = Guarded([&] {
        // Asking for null lets an unknown handle end as NotFound, where the throwing lookup would
        // give InvalidArgument.
        CMapDataBase* dataBase = MapDataBase(handle, true);
        if (!dataBase) throw Result(ErrorCode::NotFound);
        object = dataBase->LoadObject(id);
        if (!object) throw Result(ErrorCode::NotFound);
    });
    // Whatever went wrong, the object cannot be had.
    if (code != ErrorCode::None) {
        code = ErrorCode::NotFound;
        object.reset();
    }
    return object;
}

uint32_t FrameworkMapDataSet::DeleteAllMapObjects(uint32_t handle, uint64_t& count) {
    return Guarded([&] {
        MWritableMapDataBase* writable = MapDataBase(handle, false)->Writable();
        if (!writable) throw Result(ErrorCode::ReadOnlyDataBase);
        // The range from 0 to UINT64_MAX spans every possible identifier. Observers of the set are
        // not told, as its membership does not change.
        writable->DeleteMapObjects(0, UINT64_MAX, count, Text(u""));
    });
}

uint32_t FrameworkMapDataSet::SaveMap(uint32_t handle, const MString& fileName, int32_t fileType) {
    return Guarded([&] { SaveToFile(*MapDataBase(handle, false), fileName, fileType); });
}

uint32_t FrameworkMapDataSet::LoadMapObjects(uint32_t handle, const std::vector<uint8_t>& data) {
    return Guarded([&] {
        // The lookup throws for an unknown handle, so its result is not null here; a null
        // Writable() marks a database that cannot be written.
        MWritableMapDataBase* writable = MapDataBase(handle, false)->Writable();
        if (!writable) throw Result(ErrorCode::ReadOnlyDataBase);
        MemoryInputStream stream(data.data(), data.size());
        writable->ReadStream(stream, FileType::SerializedMemory);
    });
}

uint32_t FrameworkMapDataSet::LoadMapObjects(uint32_t handle, const MString& fileName, int32_t fileType) {
    return Guarded([&] {
        MWritableMapDataBase* writable = MapDataBase(handle, false)->Writable();
        if (!writable) throw Result(ErrorCode::ReadOnlyDataBase);
        // The target is checked before the file is opened, so a read-only database is reported as
        // such even when the file is missing.
        FileInputStream stream(fileName.ToUtf8(), 65536, 32);
        writable->ReadStream(stream, fileType);
    });
}

}  // namespace OrvalisCore
