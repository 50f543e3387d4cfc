/*
 * Exercises the set of maps behind a framework: loading, creating, unloading and saving maps, the
 * handles they get, and what observers, edit layers and other frameworks on the same set notice. A
 * fixture framework starts with two maps, the main map 65536 and a writable memory map 65537, and
 * further maps take the handles from 65538 on in the order they are added. Many expectations name
 * these handles as literals, so adding or moving a load changes the numbers after it. Handle 0
 * selects the default writable database. The recorder gathers letters until it is cleared, so
 * tests clear it just before the step they measure.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "FrameworkFixture.h"
#include "engine/EditLayer.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/MapDrawParam.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

using FrameworkMapData = FrameworkTest;

// Counts by a find over all layers with a default clip region and not by a stored total, so
// objects hidden by clipping are left out. The clipping test rests on that. Each found object is
// handed over and destroyed when the callback returns.
size_t ObjectCount(CMapDataBase& dataBase) {
    size_t count = 0;
    dataBase.FindObjectsInAllLayers(TClipRegion(), [&](std::unique_ptr<MapObject>) {
        ++count;
        return true;
    });
    return count;
}

// The output of a shell command, with its exit status.
std::string Shell(const std::string& command, int& status) {
    std::string output;
    // Error output is joined to the normal output, so a tool's complaint shows up in the compared
    // text. The status is the one pclose gives, a wait status, where 0 means the command ended
    // with exit code 0.
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        // fread does not terminate the buffer, so exactly the n bytes read are appended.
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        status = pclose(pipe);
    }
    return output;
}

}  // namespace

TEST_F(FrameworkMapData, HandlesAreIssuedOnceAndUnloadsChecked) {
    const auto second = WriteTestMap();
    ASSERT_EQ(framework->LoadMap(String(second->Path()), ""), 0u);
    // MapHandle takes a position: 0 is the main map, 1 the memory map, 2 the map just loaded.
    EXPECT_EQ(framework->MapHandle(2), 65538u);
    EXPECT_EQ(recorder->heard, "mv");
    EXPECT_EQ(framework->UnloadMap(0), 6u);
    // The two maps the framework began with cannot be unloaded (15). That differs from a handle
    // that names no loaded map, such as 65538 once it has been unloaded (6).
    EXPECT_EQ(framework->UnloadMap(65536), 15u);
    EXPECT_EQ(framework->UnloadMap(65537), 15u);
    EXPECT_EQ(framework->UnloadMap(65538), 0u);
    EXPECT_EQ(framework->UnloadMap(65538), 6u);
    ASSERT_EQ(framework->LoadMap(String(second->Path()), ""), 0u);
    // The same file takes position 2 again but gets a new handle, so an old handle never comes to
    // mean a later map.
    EXPECT_EQ(framework->MapHandle(2), 65539u);
    EXPECT_EQ(framework->LastMapHandle(), 65539u);
    // A position one past the last map gives 0 instead of a handle.
    EXPECT_EQ(framework->MapHandle(framework->MapCount()), 0u);

    // A failed load changes and tells nothing.
    recorder->heard.clear();
    EXPECT_EQ(framework->LoadMap(Text(u"/nonexistent/map.ovm1"), ""), 63u);
    const std::string notAMap = ::testing::TempDir() + "framework-not-a-map.txt";
    std::ofstream(notAMap) << "neither a map file nor a store\n";
    EXPECT_EQ(framework->LoadMap(String(notAMap), ""), 11u);
    // 9 is refused as a kind of writable map, just as SaveMap refuses it as a file type with 7.
    EXPECT_EQ(framework->CreateWritableMap(9, String()), 7u);
    EXPECT_EQ(framework->MapCount(), 3u);
    EXPECT_EQ(framework->LastMapHandle(), 65539u);
    EXPECT_EQ(recorder->heard, "");
}

TEST_F(FrameworkMapData, AddedMapsMustMatchTheMainMap) {
    FrameworkMapDataSet& set = *framework->MapDataSet();
    EXPECT_EQ(set.AddMap(nullptr), 15u);
    TDataBaseCreateParam other;
    other.projection = String("+proj=longlat +datum=WGS84");
    EXPECT_EQ(set.AddMap(std::make_unique<CMemoryMapDataBase>(other)), 40u);
    // This database shares the main map's projection, so its refusal with 40 can only come from
    // the point format.
    auto coarse = std::make_unique<CMemoryMapDataBase>();
    coarse->ShareProjection(set.MainMapDataBase().Projection());
    coarse->SetPointFormat(2);
    EXPECT_EQ(set.AddMap(std::move(coarse)), 40u);
    // Still the main map and the memory map: none of the three refused databases was added.
    EXPECT_EQ(set.MapCount(), 2u);
    EXPECT_EQ(set.LastMapHandle(), 65537u);
}

TEST_F(FrameworkMapData, QueriesOnTheSet) {
    const auto second = WriteTestMap({0, 0, 6400000, 3200000}, {"road", "place", "area"});
    ASSERT_EQ(framework->LoadMap(String(second->Path()), ""), 0u);
    const std::vector<String> names = framework->LayerNames();
    ASSERT_EQ(names.size(), 3u);
    // The names come back sorted, not in the order road, place, area in which the map was written.
    EXPECT_EQ(names[0], Text(u"area"));
    EXPECT_EQ(names[1], Text(u"place"));
    EXPECT_EQ(names[2], Text(u"road"));

    // MapIsEmpty takes a handle: 0 is the default writable database, which holds nothing yet. A
    // handle that names no map counts as empty too.
    EXPECT_TRUE(framework->MapIsEmpty(0));
    EXPECT_TRUE(framework->MapIsEmpty(12345));
    EXPECT_FALSE(framework->MapIsEmpty(65536));
    // MapIsWritable and MapMetaData take a position and not a handle, so 0 here is the main map
    // and 1 the memory map. Three maps are loaded, so position 3 is past the end and gives false.
    EXPECT_FALSE(framework->MapIsWritable(0));
    EXPECT_TRUE(framework->MapIsWritable(1));
    EXPECT_FALSE(framework->MapIsWritable(3));
    EXPECT_TRUE(framework->MapMetaData(0));
    EXPECT_FALSE(framework->MapMetaData(1));
    EXPECT_FALSE(framework->MapMetaData(3));
    EXPECT_EQ(framework->DataSetName(), Text(u"Test map"));
    EXPECT_NE(framework->ProjectionText().Length(), 0u);

    uint32_t code = 0;
    // An unknown handle and an unknown object in a valid map both give 6, so the code alone does
    // not tell which of the two was missing.
    EXPECT_FALSE(framework->LoadMapObject(code, 12345, 1));
    EXPECT_EQ(code, 6u);
    EXPECT_FALSE(framework->LoadMapObject(code, 0, 1));
    EXPECT_EQ(code, 6u);
    uint64_t count = 0;
    // The main map exists but cannot be written (56), while 12345 names no map (15).
    EXPECT_EQ(framework->MapDataSet()->DeleteAllMapObjects(65536, count), 56u);
    EXPECT_EQ(framework->MapDataSet()->DeleteAllMapObjects(12345, count), 15u);

    // The view limits are the union of the extents.
    const RectFP limits = framework->Map()->ViewLimits();
    // The second map's extent alone equals the union, so the main map's extent lies within it.
    EXPECT_EQ(limits, RectFP(0, 0, 6400000, 3200000));
}

// Builds its own framework, because MapsOverlap has to be off before the maps are loaded. With the
// main map at 65536 and the memory map at 65537, the map inside becomes 65538 and the one outside
// 65539.
TEST(FrameworkMapDataClipping, MapsThatDoNotOverlapHideWhatEarlierOnesCover) {
    const auto main = WriteTestMap();
    const auto inside = WriteTestMap({0, 0, 3200000, 3200000});
    const auto outside = WriteTestMap({6400000, 0, 9600000, 3200000});
    FrameworkParam param = TestParam(*main);
    param.MapsOverlap = false;
    uint32_t code = 0;
    const auto framework = Framework::New(code, param);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(framework->LoadMap(String(inside->Path()), ""), 0u);
    ASSERT_EQ(framework->LoadMap(String(outside->Path()), ""), 0u);
    FrameworkMapDataSet& set = *framework->MapDataSet();
    // The main map shows its object. The map inside is covered by it and shows none, and the map
    // outside begins at x = 6400000, clear of both, and shows its own.
    EXPECT_EQ(ObjectCount(*set.MapDataBase(65536, false)), 1u);
    EXPECT_EQ(ObjectCount(*set.MapDataBase(65538, false)), 0u);
    EXPECT_EQ(ObjectCount(*set.MapDataBase(65539, false)), 1u);

    // Unloading the main map's twin's neighbour leaves the rest clipped as before; a map
    // that overlaps is never clipped.
    EXPECT_FALSE(framework->SetMapsOverlap(true));
    // The file that shows nothing as 65538 is loaded once more. Overlap is on by now, so as 65540
    // it shows its object.
    ASSERT_EQ(framework->LoadMap(String(inside->Path()), ""), 0u);
    EXPECT_EQ(ObjectCount(*set.MapDataBase(65540, false)), 1u);
    ASSERT_EQ(framework->UnloadMap(65539), 0u);
    // Neither the switch to overlapping maps nor the unload brings back what was hidden: 65538
    // keeps the clipping it got when it was loaded.
    EXPECT_EQ(ObjectCount(*set.MapDataBase(65538, false)), 0u);
}

TEST_F(FrameworkMapData, UnloadingTheEditLayersMapRebindsIt) {
    ASSERT_EQ(framework->CreateWritableMap(0, String()), 0u);
    // Borrowed from the set and good only until the unload below, after which nothing here may use
    // it.
    CMapDataBase* created = framework->MapDataSet()->MapDataBase(65538, false);
    framework->EditLayer()->SetDataBase(*created);
    framework->DrawParam()->DisableMap(65538);
    ASSERT_EQ(framework->UnloadMap(65538), 0u);
    // Addresses are compared: the layer must refer to the default database itself, not to one with
    // equal content.
    EXPECT_EQ(&framework->EditLayer()->DataBase(), framework->MapDataSet()->MapDataBase(0, false));
    // Unloading also drops the disabled mark, so the draw parameters keep no entry for a handle
    // that is gone.
    EXPECT_TRUE(framework->DrawParam()->MapIsEnabled(65538));
}

TEST_F(FrameworkMapData, AMapUnloadedThroughAnotherFrameworkTakesTheEditLayerAlong) {
    const std::string sheet = ::testing::TempDir() + "framework-edit-sheet.xml";
    std::ofstream(sheet) << kTestSheet;
    uint32_t code = 0;
    // A second framework on the same engine wrapper and data set, with a style sheet of its own.
    const auto shared =
        Framework::New(code, framework->EngineWrapper(), framework->MapDataSet(), String(sheet), 100, 80, "");
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(framework->CreateWritableMap(0, String()), 0u);
    ASSERT_EQ(framework->EditSetMap(65538), 0u);
    // The edit layer belongs to the first framework while the unload goes through the second, so
    // the first can learn of it only through the set they share.
    ASSERT_EQ(shared->UnloadMap(65538), 0u);
    // The next edit works on the default writable database, not on the one that went.
    EXPECT_EQ(framework->EditStartLine(10, 10), 0u);
    // Looked at only after the edit has begun, so the test leaves open whether the layer is
    // rebound at the unload or at the next edit.
    EXPECT_EQ(&framework->EditLayer()->DataBase(), framework->MapDataSet()->MapDataBase(0, false));
}

TEST_F(FrameworkMapData, SharedSetsSeeEachOthersLoads) {
    uint32_t code = 0;
    // Everything but the empty sheet name is as in the call that succeeds below, so the 15 is due
    // to that name.
    const auto other = Framework::New(code, framework->EngineWrapper(), framework->MapDataSet(), String(), 100, 80, "");
    EXPECT_EQ(code, 15u);  // the shared form names a style sheet file
    const std::string sheet = ::testing::TempDir() + "framework-sheet.xml";
    std::ofstream(sheet) << kTestSheet;
    const auto shared =
        Framework::New(code, framework->EngineWrapper(), framework->MapDataSet(), String(sheet), 100, 80, "");
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(shared->CreateWritableMap(0, String()), 0u);
    // The map was created through the other framework, yet this one counts it and knows its
    // handle, since both ask the same set.
    EXPECT_EQ(framework->MapCount(), 3u);
    EXPECT_EQ(framework->LastMapHandle(), 65538u);
}

// A change of a data set that frameworks share, made through any of them or through the set
// itself, makes every framework on it draw its map again and tells its observers once; a
// framework destroyed before the set is no longer told.
TEST_F(FrameworkMapData, ChangesOfASharedSetRedrawEveryFrameworkOnIt) {
    const std::string sheetName = ::testing::TempDir() + "framework-shared-sheet.xml";
    std::ofstream(sheetName) << kTestSheet;
    uint32_t code = 0;
    // Not const, unlike in the tests above, because the framework is destroyed before the end of
    // the test while the set lives on.
    std::unique_ptr<Framework> shared =
        Framework::New(code, framework->EngineWrapper(), framework->MapDataSet(), String(sheetName), 256, 256, "");
    ASSERT_EQ(code, 0u);
    // The sheet is needed only while the framework is made; the drawings below do without the
    // file.
    std::remove(sheetName.c_str());
    auto sharedChanges = std::make_shared<TAllChanges>();
    shared->AddObserver(sharedChanges);
    // Its square lies in both views.
    const auto beside = WriteTestMap({0, 0, 3200000, 2400000}, {"place"}, "Beside", true);
    FrameworkMapDataSet& set = *framework->MapDataSet();

    // The order of the cases is fixed by the handles: the first load gives 65538 and the creation
    // 65539, then 65538 goes, the next load gives 65540, and the last case unloads that one.
    const struct {
        const char* name;
        std::function<uint32_t()> change;
    } cases[] = {
        {"load through the other", [&] { return framework->LoadMap(String(beside->Path()), ""); }},
        {"create through the set", [&] { return set.CreateWritableMap(0, String()); }},
        {"unload through the other", [&] { return framework->UnloadMap(65538); }},
        {"load through the set", [&] { return set.LoadMap(String(beside->Path()), "", true); }},
        {"unload through itself", [&] { return shared->UnloadMap(65540); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both maps are drawn first, so each bitmap is up to date and a new drawing below can only
        // come from the change. The recorders are cleared after that, which keeps anything heard
        // while drawing out of the comparison.
        framework->MapBitmap(code);
        shared->MapBitmap(code);
        recorder->heard.clear();
        sharedChanges->heard.clear();
        ASSERT_EQ(c.change(), 0u);
        // Exactly one "mv" for each framework, also for the one the change was made through: it
        // must not be told once by its own call and again by the set.
        EXPECT_EQ(recorder->heard, "mv");
        EXPECT_EQ(sharedChanges->heard, "mv");
        for (Framework* f : {framework.get(), shared.get()}) {
            // Starts as false, so a true below was set by MapBitmap.
            bool drawn = false;
            const Bitmap* bitmap = f->MapBitmap(code, &drawn);
            // ASSERT, because the bitmap is dereferenced two lines further on.
            ASSERT_NE(bitmap, nullptr);
            EXPECT_TRUE(drawn);
            EXPECT_TRUE(ShowsTheMapAsItIs(*f, *bitmap));
        }
    }

    // From here the set must no longer reach the destroyed framework. The change that follows goes
    // through the set itself, and the remaining framework still hears it once.
    shared.reset();
    recorder->heard.clear();
    ASSERT_EQ(set.CreateWritableMap(0, String()), 0u);
    EXPECT_EQ(recorder->heard, "mv");
}

TEST_F(FrameworkMapData, SavedFilesReadByOutsideTools) {
    MWritableMapDataBase& own = *framework->MapDataSet()->MapDataBase(0, false)->Writable();
    uint64_t id = 0;
    own.InsertPoint(Text(u"pin"), Point(1600000, 1600000), Text(u"Home"), FeatureInfo(), id, false);
    const std::string store = ::testing::TempDir() + "framework-save.sqlite";
    const std::string kml = ::testing::TempDir() + "framework-save.kml";
    // Files left by an earlier run are removed, so the tools below judge only what this run saves.
    std::remove(store.c_str());
    std::remove(kml.c_str());
    // Type 6 writes the SQLite store and type 5 the KML file, each checked below by its own tools.
    ASSERT_EQ(framework->SaveMap(0, String(store), 6), 0u);
    ASSERT_EQ(framework->SaveMap(0, String(kml), 5), 0u);
    EXPECT_EQ(framework->SaveMap(0, String(kml), 9), 7u);
    EXPECT_EQ(framework->SaveMap(12345, String(kml), 5), 15u);

    int status = 0;
    EXPECT_EQ(Shell("sqlite3 " + store + " 'PRAGMA integrity_check'", status), "ok\n");
    EXPECT_EQ(status, 0);
    // With --noout xmllint prints no document, so its status alone tells whether the file is
    // well-formed XML.
    Shell("xmllint --noout " + kml, status);
    EXPECT_EQ(status, 0);
    const std::string listing = Shell("ogrinfo -ro -al -so " + kml, status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("Feature Count: 1"), std::string::npos) << listing;
}

// A store loaded from a file and saved onto that file again, by the name it was loaded
// with or through another link: the file already is the store, so it keeps every object,
// also the one just inserted through the framework, and the store's later edits reach it.
TEST_F(FrameworkMapData, SavingAStoreOntoItsOwnFileKeepsEveryObject) {
    // Both passes use the same framework, and the file names carry 0 or 1 so that the passes do
    // not meet on disk.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "another link" : "the same name");
        const std::string store = ::testing::TempDir() + "framework-own-" + std::to_string(link) + ".sqlite";
        const std::string other = store + ".link";
        std::remove(store.c_str());
        std::remove(other.c_str());
        const uint32_t own = framework->MemoryMapHandle();
        // These 350 points, the one inserted after loading and the one inserted after the save
        // make the 351 and 352 counted below.
        for (int i = 0; i < 350; ++i) {
            uint64_t id = 0;
            ASSERT_EQ(framework->InsertPointMapObject(own, Text(u"pin"), 1600000 + i, 1600000, CoordinateType::MapUnits,
                                                      Text(u"Pin"), 0, id, false),
                      0u);
        }
        ASSERT_EQ(framework->SaveMap(own, String(store), 6), 0u);
        uint64_t count = 0;
        // The id range 0 to UINT64_MAX takes in all objects. The memory map has to be empty again,
        // or the second pass would save 700 points.
        ASSERT_EQ(framework->DeleteObjects(own, 0, UINT64_MAX, count, String()), 0u);
        // A hard link gives the same file a second name, so comparing names cannot show that the
        // target is the loaded store. The leading :: is needed because the loop variable link
        // hides the function.
        ASSERT_EQ(::link(store.c_str(), other.c_str()), 0);

        ASSERT_EQ(framework->LoadMap(String(store), ""), 0u);
        // Asked for and not written as a number, because the second pass gets a different handle
        // from the first.
        const uint32_t handle = framework->LastMapHandle();
        uint64_t id = 0;
        ASSERT_EQ(framework->InsertPointMapObject(handle, Text(u"pin"), 1700000, 1600000, CoordinateType::MapUnits,
                                                  Text(u"New"), 0, id, false),
                  0u);
        EXPECT_EQ(framework->SaveMap(handle, String(link ? other : store), 6), 0u);
        int status = 0;
        // Counted by a separate process while the map is still loaded, so the save must have left
        // the 351 objects in the file itself.
        EXPECT_EQ(Shell("sqlite3 " + store + " 'SELECT count(*) FROM orvalis_object'", status), "351\n");
        id = 0;
        ASSERT_EQ(framework->InsertPointMapObject(handle, Text(u"pin"), 1800000, 1600000, CoordinateType::MapUnits,
                                                  Text(u"Later"), 0, id, false),
                  0u);
        // Unloaded before the last count, so the check is that the later insert is in the file by
        // the time the map is closed.
        ASSERT_EQ(framework->UnloadMap(handle), 0u);
        EXPECT_EQ(Shell("sqlite3 " + store + " 'SELECT count(*) FROM orvalis_object'", status), "352\n");
        std::remove(store.c_str());
        std::remove(other.c_str());
    }
}
