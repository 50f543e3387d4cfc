// The framework's map data set: loading, creating and unloading maps, saving them, reading
// stored objects into writable databases, and the queries on the set.

#include "base/OutputStream.h"
#include "engine/EditLayer.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "framework/SerializedSave.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/WritableMapDataBase.h"
#include "style/MapDrawParam.h"

namespace OrvalisCore {

namespace {

// The number of objects of an in-memory database, to tell whether a failed read added
// any; 0 for other kinds, which read no streams.
size_t StoredObjectCount(const FrameworkMapDataSet& set, uint32_t handle) {
    // An unknown handle is tolerated: the cast of a null pointer gives null, so the counts taken
    // before and after a failed read are both 0 and no change is reported.
    const auto* memory = dynamic_cast<const CMemoryMapDataBase*>(set.MapDataBase(handle, true));
    return memory ? memory->ObjectCount() : 0;
}

}  // namespace

// The data set reports a failure by its code. Throwing that code leaves the lambda before
// HandleMainDataChange, so a map that cannot be loaded costs the framework neither its navigator
// nor its view limits.
uint32_t Framework::LoadMap(const MString& fileName, const std::string& key) {
    return Guarded([&] {
        if (const uint32_t code = ChangeDataSet([&] { return iMapDataSet->LoadMap(fileName, key, iMapsOverlap); }))
            throw Result(code);
        HandleMainDataChange();
    });
}

// Unlike a map opened by LoadMap, the new database is given no overlap flag from iMapsOverlap.
uint32_t Framework::CreateWritableMap(int32_t type, String fileName) {
    return Guarded([&] {
        if (const uint32_t code = ChangeDataSet([&] { return iMapDataSet->CreateWritableMap(type, fileName); }))
            throw Result(code);
        HandleMainDataChange();
    });
}

uint32_t Framework::UnloadMap(uint32_t handle) {
    return Guarded([&] {
        // The edit layer may work on the database that goes: it moves to the default one.
        const CMapDataBase* leaving = handle ? iMapDataSet->MapDataBase(handle, true) : nullptr;
        // The addresses are compared while the database still exists. After the unload the pointer
        // dangles, so only this flag is carried past it.
        const bool rebind = iEditLayer && leaving && &iEditLayer->DataBase() == leaving;
        // A refused unload, such as that of the main map, throws here, before the edit layer or
        // the draw parameters are touched.
        if (const uint32_t code = ChangeDataSet([&] { return iMapDataSet->UnloadMap(handle); })) throw Result(code);
        if (rebind) {
            // The default writable database is still there to move to, since the set refuses to
            // unload its first two databases.
            iEditLayer->SetDataBase(*iMapDataSet->MapDataBase(0, false));
            iEditLayerHandle = iMapDataSet->MemoryMapHandle();
        }
        iDrawParam->EnableMap(handle);
        HandleMainDataChange();
    });
}

std::unique_ptr<MapObject> Framework::LoadMapObject(uint32_t& code, uint32_t handle, uint64_t id) {
    std::unique_ptr<MapObject> object;
    code = Guarded([&] {
        // The inner call writes its code into the variable that Guarded's own result is assigned
        // to afterwards, so the code has to be thrown to survive that assignment.
        object = iMapDataSet->LoadMapObject(code, handle, id);
        if (code != ErrorCode::None) throw Result(code);
    });
    return object;
}

uint32_t Framework::SaveMap(uint32_t handle, const MString& fileName, int32_t fileType) {
    return Guarded([&] {
        if (const uint32_t code = iMapDataSet->SaveMap(handle, fileName, fileType)) throw Result(code);
    });
}

uint32_t Framework::SaveMap(uint32_t handle, std::vector<uint8_t>& data, const TFindParam& param) {
    return Guarded([&] {
        // The clip and the location are converted in a copy, so the caller's parameter keeps its
        // own coordinates.
        TFindParam selection = param;
        CPerspectiveGraphicsContext* perspective = ActivePerspectiveContext();
        iMap->ConvertGeometryCoords(selection.clip, CoordinateType::MapUnits, perspective);
        iMap->ConvertGeometryCoords(selection.location, CoordinateType::MapUnits, perspective);
        // A type still other than map units means that the conversion could not be done. The test
        // comes before data.clear(), so the caller's bytes survive this error.
        if (selection.clip.coordinateType != CoordinateType::MapUnits ||
            selection.location.coordinateType != CoordinateType::MapUnits)
            throw Result(ErrorCode::InvalidArgument);
        data.clear();
        CMapDataBase& dataBase = *iMapDataSet->MapDataBase(handle, false);
        // The bytes are gathered in a local stream, so a failure while serialising leaves data
        // empty rather than partly filled.
        MemoryOutputStream stream;
        SaveSerialized(dataBase, stream, selection);
        data = stream.TakeBytes();
    });
}

uint32_t Framework::LoadMapObjects(uint32_t handle, const std::vector<uint8_t>& data) {
    return Guarded([&] {
        // With 10 objects before and a read that fails after adding 3, the counts are 10 and 13:
        // the observers are told, and the caller still gets the failure code.
        const size_t before = StoredObjectCount(*iMapDataSet, handle);
        const uint32_t code = iMapDataSet->LoadMapObjects(handle, data);
        // Objects read before a failure stay, and what shows them is told.
        if (code == ErrorCode::None || StoredObjectCount(*iMapDataSet, handle) != before)
            Changed(&MFrameworkObserver::OnDynamicDataChange);
        if (code != ErrorCode::None) throw Result(code);
    });
}

uint32_t Framework::LoadMapObjects(uint32_t handle, const MString& fileName, int32_t fileType) {
    return Guarded([&] {
        const size_t before = StoredObjectCount(*iMapDataSet, handle);
        const uint32_t code = iMapDataSet->LoadMapObjects(handle, fileName, fileType);
        if (code == ErrorCode::None || StoredObjectCount(*iMapDataSet, handle) != before)
            Changed(&MFrameworkObserver::OnDynamicDataChange);
        if (code != ErrorCode::None) throw Result(code);
    });
}

// The flag is read when LoadMap opens a map. Databases already in the set keep their own flags,
// and no clip outline is recalculated here.
bool Framework::SetMapsOverlap(bool overlap) {
    const bool previous = iMapsOverlap;
    iMapsOverlap = overlap;
    return previous;
}

String Framework::DataSetName() const { return iMapDataSet->MainMapDataBase().DataSetName(); }
String Framework::Copyright() const { return iMapDataSet->MainMapDataBase().Copyright(); }
// The in-memory database made with the set is counted too, so a set with nothing added to its main
// map gives 2.
size_t Framework::MapCount() const { return iMapDataSet->MapCount(); }
uint32_t Framework::MainMapHandle() const { return iMapDataSet->MainMapHandle(); }
uint32_t Framework::MemoryMapHandle() const { return iMapDataSet->MemoryMapHandle(); }
uint32_t Framework::LastMapHandle() const { return iMapDataSet->LastMapHandle(); }
uint32_t Framework::MapHandle(size_t position) const { return iMapDataSet->MapHandle(position); }
// This takes a handle, while MapIsWritable and MapMetaData take a position in load order: 0 means
// the default writable database here but the main map there.
bool Framework::MapIsEmpty(uint32_t handle) const { return iMapDataSet->MapIsEmpty(handle); }
bool Framework::MapIsWritable(size_t position) const { return iMapDataSet->MapIsWritable(position); }
std::unique_ptr<TMapMetaData> Framework::MapMetaData(size_t position) const {
    return iMapDataSet->MapMetaData(position);
}
std::vector<String> Framework::LayerNames() const { return iMapDataSet->LayerNames(); }
String Framework::ProjectionText() const { return String(iMapDataSet->ProjectionText()); }

// Brings everything derived from the set's membership up to date. It must run after the change,
// since the profiles and the extents are read from the databases now present.
void Framework::HandleMainDataChange() {
    ResetTurns();
    iNavigationSettings.navigationEnabled = false;
    if (iNavigator) iNavigator->Settings() = iNavigationSettings;
    iNavigationState = 0;
    // The profiles of the routing data the new set holds.
    iBuiltInProfiles = GetBuiltInProfiles(*iMap, iPreferredRouterType);
    // When the new set offers no built-in profile, the current profiles stay as they were.
    if (!iBuiltInProfiles.empty()) iCurrentProfiles.assign(1, iBuiltInProfiles[0]);
    // The next routing operation builds a navigator for the new set. The routes and their
    // display go; the observers hear of the main-data change below.
    DropNavigator();
    // Recording the count here keeps the next Navigator() call from taking this same change for a
    // new one and dropping the navigator again.
    iDataSetChangeCount = iMapDataSet->ChangeCount();
    CopiedInputsChanged();
    LetWorkersGoOfUnloadedMaps();

    RectFP limits;
    for (const std::unique_ptr<CMapDataBase>& dataBase : iMapDataSet->DataBases()->DataBases()) {
        // A writable database's extent is refreshed before it is read, because the view limits are
        // the union of these extents.
        if (MWritableMapDataBase* writable = dataBase->Writable()) writable->UpdateExtent();
        limits.Combine(RectFP(dataBase->Extent()));
    }
    iMap->SetViewLimits(limits);
    iDrawnState = 0;
    // The observers are called last, so one that queries the framework from its callback meets the
    // new profiles and view limits.
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnMainDataChange(); });
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnViewChange(); });
}

// The set tells its observers before change() returns, and this framework may be among them. The
// flag makes OnMapDataSetChange ignore that call; the caller then does the update itself, once,
// after its own steps such as moving the edit layer.
uint32_t Framework::ChangeDataSet(const std::function<uint32_t()>& change) {
    // The set's operations return their codes and throw nothing.
    iChangingDataSet = true;
    const uint32_t code = change();
    iChangingDataSet = false;
    return code;
}

// Does its work when the shared set was changed by something other than this framework's
// ChangeDataSet. An unloaded database is already destroyed by then, so the edit layer is checked
// by handle and not by address.
void Framework::OnMapDataSetChange() {
    if (iChangingDataSet) return;
    Guarded([&] {
        RebindEditLayerIfUnloaded();
        HandleMainDataChange();
    });
}

void Framework::RebindEditLayerIfUnloaded() {
    // Handles are not reused, so a failed lookup means that the edit layer's database has gone,
    // and not that another took its place.
    if (!iEditLayer || iMapDataSet->MapDataBase(iEditLayerHandle, true)) return;
    iEditLayer->SetDataBase(*iMapDataSet->MapDataBase(0, false));
    iEditLayerHandle = iMapDataSet->MemoryMapHandle();
}

void Framework::LetWorkersGoOfUnloadedMaps() {
    // Loads do not move this count, so the workers are asked to let go of their copies only after
    // an unload.
    if (iDataSetUnloadCount == iMapDataSet->UnloadCount()) return;
    iDataSetUnloadCount = iMapDataSet->UnloadCount();
    if (iFindWorker) iFindWorker->LetGoOfCopies(*this, iCopiedInputs);
    if (iRouteWorker) iRouteWorker->LetGoOfCopies(*this, iCopiedInputs);
}

void Framework::DropNavigatorIfDataSetChanged() {
    if (iDataSetChangeCount == iMapDataSet->ChangeCount()) return;
    // The count is stored before the observers are told, so one that calls Navigator() from its
    // callback finds the counts equal and does not start a second round.
    iDataSetChangeCount = iMapDataSet->ChangeCount();
    if (DropNavigator()) NotifyObservers([](MFrameworkObserver& observer) { observer.OnDynamicDataChange(); });
}

CNavigator* Framework::Navigator() {
    DropNavigatorIfDataSetChanged();
    return iNavigator.get();
}

// A const query cannot drop a stale navigator, so it treats it as absent: with 5 recorded here and
// the set's count at 6, the result is null.
CNavigator* Framework::NavigatorForQuery() const {
    return iDataSetChangeCount == iMapDataSet->ChangeCount() ? iNavigator.get() : nullptr;
}

}  // namespace OrvalisCore
