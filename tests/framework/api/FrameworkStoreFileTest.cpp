// An SQLite store loaded into an application keeps its file's locks whatever else the
// application does with that file: its copies and workers, loading it again by any name,
// other loaders handed its name; and the writers of other files refuse it. The sqlite3
// shell, another program, tries to take the file out of WAL mode under the store before
// and after each. The find worker and the navigator's builder run on the engine's threads,
// so this file also runs under ThreadSanitizer.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "ExternalTool.h"
#include "FrameworkFixture.h"
#include "Ovm1Samples.h"
#include "ResultCode.h"
#include "SqliteShell.h"
#include "base/Result.h"
#include "engine/Engine.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkWorkers.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/Navigator.h"
#include "routing/route/Route.h"
#include "routing/route/RoutePointList.h"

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

namespace {

// The descriptors the process has open on the file, its -wal and its -shm (by absolute
// name, also once removed).
size_t DescriptorsOfStore(const std::string& file) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with(file)) ++count;
    }
    return count;
}

std::set<std::string> EntriesOf(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// How many pins the framework's find worker finds (-1 when the find is not queued); the
// callback tells that it has been reached, then waits for the gate, when there are such.
std::future<int64_t> FindPinsAsync(Framework& framework, std::shared_future<void> gate = {},
                                   std::shared_ptr<std::promise<void>> reached = nullptr) {
    auto found = std::make_shared<std::promise<int64_t>>();
    std::future<int64_t> answer = found->get_future();
    TFindParam param;
    param.layers = String("pin");
    const uint32_t code = framework.FindAsync(
        [found, gate, reached](std::unique_ptr<TFoundObjects> objects) {
            if (reached) reached->set_value();
            if (gate.valid()) gate.wait();
            found->set_value(objects ? int64_t(objects->size()) : -1);
        },
        param, false);
    if (code != 0) found->set_value(-1);
    return answer;
}

// The code the routing worker answers for a route between two points of the test map,
// which has no roads; ~0 when the route is not queued.
uint32_t RouteCode(Framework& framework) {
    std::promise<uint32_t> answered;
    const TRoutePointList points(CoordinateType::MapUnits, {PointFP(1600000, 1600000), PointFP(1700000, 1600000)},
                                 TRoadMatchParams());
    const uint32_t code = framework.StartCreateRoute(
        [&](uint32_t result, std::unique_ptr<Route>) { answered.set_value(result); }, RouteProfile(), points, false);
    return code == 0 ? answered.get_future().get() : ~0u;
}

}  // namespace

// Unloading a store lets it go everywhere in the frameworks on the data set: the copies
// that the find and routing workers (of the framework, or of another framework on its set)
// made of it, and the one of a find still waiting in the queue, go with the unload, so that
// the file can be made again at once, also once the application has removed it. The find
// still waiting then runs without the store. A store whose file was removed before the
// unload leaves no -wal or -shm at its name.
TEST_F(FrameworkStoreFile, UnloadingAStoreLetsItGoEverywhere) {
    struct Case {
        const char* name;
        bool otherFramework;  // the requests go through another framework on the set
        bool waiting;  // a find waits in the queue at the unload
        bool removedFirst;  // the file is removed before the unload, else after it
    };
    const Case cases[] = {
        {"the framework's workers", false, false, false},
        {"the workers of another framework on the set", true, false, false},
        {"a find waiting in the queue", false, true, false},
        {"removed before the unload", false, false, true},
        {"removed before the unload, another framework's workers", true, false, true},
    };
    FrameworkParam param;
    param.Engine = framework->EngineWrapper();
    param.MapDataSet = framework->MapDataSet();
    param.StyleSheetText = kTestSheet;
    uint32_t code = 0;
    const std::unique_ptr<Framework> sharing = Framework::New(code, param);
    ASSERT_EQ(code, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pattern = ::testing::TempDir() + "framework-unload-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        const std::string dir = std::filesystem::canonical(pattern).string();
        const std::string file = dir + "/store.sqlite";
        Framework& requester = c.otherFramework ? *sharing : *framework;

        ASSERT_EQ(framework->CreateWritableMap(1, String(file)), 0u);
        const uint32_t handle = framework->LastMapHandle();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(InsertPin(*framework, handle), 0u);
        EXPECT_EQ(FindPinsAsync(requester).get(), 3);
        EXPECT_EQ(RouteCode(requester), ErrorCode::NotFound);
        std::promise<void> gate;
        // The gate opens on every way out, so that the worker is never left waiting.
        std::unique_ptr<std::promise<void>, void (*)(std::promise<void>*)> opener(
            &gate, [](std::promise<void>* g) { g->set_value(); });
        std::future<int64_t> running, waiting;
        if (c.waiting) {
            // The first find has run and waits at the gate in its answer before the unload;
            // the second waits in the queue behind it.
            const auto reached = std::make_shared<std::promise<void>>();
            running = FindPinsAsync(requester, gate.get_future().share(), reached);
            waiting = FindPinsAsync(requester);
            reached->get_future().wait();
        }
        EXPECT_GT(DescriptorsOfStore(file), 0u);
        if (c.removedFirst) {
            ASSERT_EQ(::unlink(file.c_str()), 0);
        }

        EXPECT_EQ(framework->UnloadMap(handle), 0u);
        EXPECT_EQ(DescriptorsOfStore(file), 0u);
        if (c.waiting) {
            opener.reset();  // the gate opens
            EXPECT_EQ(running.get(), 3);
            EXPECT_EQ(waiting.get(), 0);
        }
        if (!c.removedFirst) {
            ASSERT_EQ(::unlink(file.c_str()), 0);
        }
        EXPECT_EQ(EntriesOf(dir), std::set<std::string>{});
        const uint32_t created = framework->CreateWritableMap(1, String(file));
        EXPECT_EQ(created, 0u);
        if (created == 0) {
            EXPECT_EQ(framework->UnloadMap(framework->LastMapHandle()), 0u);
        }
        std::filesystem::remove_all(dir);
    }
}

// A navigator being built in the background at the unload holds a copy of the store (the
// routing sample's navigator is made with every map of the set): it is dropped when its
// build ends, nobody taking it, so the store is closed when the build's thread has ended
// (the build takes well under a second; the wait for it is bounded at 30 s). Kept, it held
// the store open until the next navigator was built or the process ended.
TEST(FrameworkStoreFileNavigator, UnloadingAStoreLetsTheNavigatorBeingBuiltGo) {
    const TempFile sample{Ovm1RoutingSampleMap()};
    uint32_t code = 0;
    const std::unique_ptr<Framework> framework = Framework::New(code, TestParam(sample));
    ASSERT_EQ(code, 0u);
    std::string pattern = ::testing::TempDir() + "framework-unload-navigator-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string dir = std::filesystem::canonical(pattern).string();
    const std::string file = dir + "/store.sqlite";
    const auto threads = [] {
        const std::filesystem::directory_iterator tasks("/proc/self/task");
        return std::distance(begin(tasks), end(tasks));
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(framework->CreateWritableMap(1, String(file)), 0u);
        const uint32_t handle = framework->LastMapHandle();
        EXPECT_EQ(InsertPin(*framework, handle), 0u);
        const auto before = threads();
        EXPECT_EQ(framework->LoadNavigationData(), 0u);
        if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(200));  // often built by then
        EXPECT_EQ(framework->UnloadMap(handle), 0u);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (threads() > before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(DescriptorsOfStore(file), 0u);
        ASSERT_EQ(::unlink(file.c_str()), 0);
        EXPECT_EQ(EntriesOf(dir), std::set<std::string>{});
    }
    std::filesystem::remove_all(dir);
}
