// An SQLite store loaded into an application keeps its file's locks whatever else the
// application does with that file: its copies and workers, loading it again by any name,
// other loaders handed its name; and the writers of other files refuse it. The sqlite3
// shell, another program, tries to take the file out of WAL mode under the store before
// and after each. The find worker and the navigator's builder run on the engine's threads,
// so this file also runs under ThreadSanitizer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <string>

#include "ExternalTool.h"
#include "FrameworkFixture.h"
#include "ResultCode.h"
#include "SqliteShell.h"
#include "base/Result.h"
#include "engine/Engine.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkWorkers.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/Navigator.h"
#include "routing/route/Route.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

using FrameworkStoreFile = FrameworkTest;

constexpr int64_t kAnyCode = -1;

// A store file of ten pins, written through the framework's own memory map.
void MakeStore(Framework& framework, const std::string& file) {
    const uint32_t own = framework.MemoryMapHandle();
    for (int i = 0; i < 10; ++i) {
        uint64_t id = 0;
        ASSERT_EQ(framework.InsertPointMapObject(own, Text(u"pin"), 1600000 + i * 100, 1600000,
                                                 CoordinateType::MapUnits, Text(u"Pin"), 0, id, false),
                  0u);
    }
    ASSERT_EQ(framework.SaveMap(own, String(file), 6), 0u);
    uint64_t count = 0;
    ASSERT_EQ(framework.DeleteObjects(own, 0, UINT64_MAX, count, String()), 0u);
}

uint32_t InsertPin(Framework& framework, uint32_t handle) {
    uint64_t id = 0;
    return framework.InsertPointMapObject(handle, Text(u"pin"), 1700000, 1600000, CoordinateType::MapUnits,
                                          Text(u"New"), 0, id, false);
}

// Runs the body with a store of ten pins loaded from a file of its own, named to the body
// directly or through a hard link, and a pin inserted; then inserts another, unloads the
// store and checks that the file holds all twelve and is sound.
void WithLoadedStore(Framework& framework, const std::string& file, bool link,
                     const std::function<void(const std::string& name, uint32_t handle)>& body) {
    const std::string name = link ? file + ".link" : file;
    MakeStore(framework, file);
    if (link) {
        ::unlink(name.c_str());  // left by a run that stopped half-way
        ASSERT_EQ(::link(file.c_str(), name.c_str()), 0);
    }
    ASSERT_EQ(framework.LoadMap(String(file), ""), 0u);
    const uint32_t handle = framework.LastMapHandle();
    EXPECT_EQ(InsertPin(framework, handle), 0u);
    body(name, handle);
    EXPECT_EQ(InsertPin(framework, handle), 0u);
    EXPECT_EQ(framework.UnloadMap(handle), 0u);
    EXPECT_EQ(RunTool({"sqlite3", file, "SELECT count(*) FROM orvalis_object; PRAGMA integrity_check"}, ""),
              "12\nok\n");
    ::unlink(file.c_str());
    ::unlink(name.c_str());
}

}  // namespace

TEST_F(FrameworkStoreFile, AStoreKeepsItsLocksWhateverTheApplicationOpens) {
    struct Case {
        const char* name;
        std::function<uint32_t(const std::string& name)> path;
        int64_t code;  // what the path answers; kAnyCode where it does not matter
    };
    const Case cases[] = {
        {"a copy of the framework",
         [&](const std::string&) {
             uint32_t code = 1;
             framework->Copy(code, false);
             return code;
         },
         0},
        {"a find on the worker",
         [&](const std::string&) {
             TFindParam param;
             param.layers = String("pin");
             std::promise<size_t> found;
             const uint32_t code = framework->FindAsync(
                 [&](std::unique_ptr<TFoundObjects> objects) { found.set_value(objects ? objects->size() : 0); }, param,
                 false);
             EXPECT_EQ(found.get_future().get(), 11u);
             return code;
         },
         0},
        {"navigation data made in the background",
         [&](const std::string&) {
             const uint32_t code = framework->LoadNavigationData();
             // Waits for the navigator (the test map has no roads).
             framework->Navigate(TNavigatorFix());
             return code;
         },
         0},
        {"loading the store again",
         [&](const std::string& name) {
             const uint32_t code = framework->LoadMap(String(name), "");
             if (code == 0) framework->UnloadMap(framework->LastMapHandle());
             return code;
         },
         0},
        {"loading the store with a key",
         [&](const std::string& name) { return framework->LoadMap(String(name), "0123456789abcdef"); },
         ErrorCode::Unimplemented},
        {"a framework on the store",
         [&](const std::string& name) {
             uint32_t code = 1;
             FrameworkParam param = TestParam(*map);
             param.MapFile = String(name);
             Framework::New(code, param);
             return code;
         },
         0},
        {"the engine opening it",
         [&](const std::string& name) {
             return CodeOf([&] { framework->Engine()->OpenMapDataBase(String(name), nullptr); });
         },
         0},
        {"loading objects from it",
         [&](const std::string& name) {
             return framework->LoadMapObjects(framework->MemoryMapHandle(), String(name), FileType::Kml);
         },
         kAnyCode},
        {"loading GPX from it",
         [&](const std::string& name) { return framework->LoadGpx(framework->MemoryMapHandle(), String(name)); },
         kAnyCode},
        {"loading a configuration from it",
         [&](const std::string& name) { return framework->LoadConfigFile(String(name)); }, kAnyCode},
        {"loading an icon from it",
         [&](const std::string& name) { return framework->LoadIcon(String(name), String("icon"), Point(), Point()); },
         ErrorCode::UnknownDataFormat},
        {"loading a style sheet from it",
         [&](const std::string& name) { return framework->AppendStyleSheet(String(name)); }, kAnyCode},
        {"loading a font from it", [&](const std::string& name) { return framework->LoadFont(String(name)); },
         ErrorCode::UnknownDataFormat},
    };
    int index = 0;
    for (const bool link : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (link ? ", through a hard link" : ""));
            const std::string file = ::testing::TempDir() + "framework-locks-" + std::to_string(index++) + ".sqlite";
            WithLoadedStore(*framework, file, link, [&](const std::string& name, uint32_t) {
                EXPECT_EQ(ShellSwitchToRollback(file), "database is locked");
                const uint32_t code = c.path(name);
                if (c.code != kAnyCode) {
                    EXPECT_EQ(code, uint32_t(c.code));
                }
                EXPECT_EQ(ShellSwitchToRollback(file), "database is locked");
            });
        }
    }
}

// Every writer of another file refuses a loaded store's file with SQLITE_BUSY and leaves it
// untouched: saving any other type over it, the map's image, the track, a route. (Saving a
// store as SQLite onto its own file goes on: the file already is the store.)
TEST_F(FrameworkStoreFile, WritersRefuseALoadedStoresFile) {
    const Route route;
    struct Case {
        const char* name;
        std::function<uint32_t(const std::string& name)> write;
    };
    const Case cases[] = {
        {"the serialised form",
         [&](const std::string& name) { return framework->SaveMap(framework->MemoryMapHandle(), String(name), 4); }},
        {"KML",
         [&](const std::string& name) { return framework->SaveMap(framework->MemoryMapHandle(), String(name), 5); }},
        {"the map's image", [&](const std::string& name) { return framework->WriteMapImage(String(name), 0, false); }},
        {"the track", [&](const std::string& name) { return framework->WriteTrackAsGpx(String(name)); }},
        {"a route as XML", [&](const std::string& name) { return framework->WriteRouteAsXml(route, String(name), 7); }},
        {"a route as GPX", [&](const std::string& name) { return framework->WriteRouteAsXml(route, String(name), 8); }},
    };
    int index = 0;
    for (const bool link : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (link ? ", through a hard link" : ""));
            const std::string file = ::testing::TempDir() + "framework-writers-" + std::to_string(index++) + ".sqlite";
            WithLoadedStore(*framework, file, link, [&](const std::string& name, uint32_t handle) {
                const std::string sum = RunTool({"cksum", file}, "");
                EXPECT_EQ(c.write(name), ErrorCode::StoreFileInUse);
                EXPECT_EQ(RunTool({"cksum", file}, ""), sum);
                EXPECT_EQ(ShellSwitchToRollback(file), "database is locked");
                EXPECT_EQ(framework->SaveMap(handle, String(name), 6), 0u);
            });
        }
    }
}
