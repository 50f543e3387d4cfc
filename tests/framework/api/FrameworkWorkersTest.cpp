// The framework's worker threads and its background navigator creation. Both start
// threads inside the engine (std::thread, std::async), so this file also runs under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <system_error>
#include <thread>
#include <vector>

#include "FrameworkFixture.h"
#include "SpringfieldFixture.h"
#include "base/Result.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/Notice.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/Route.h"
#include "routing/route/RoutePointList.h"
#include "style/MapDrawParam.h"

namespace OrvalisCore {

// The copy each worker would run its next request on.
struct FrameworkWorkerProbe {
    static const Framework* FindCopy(const Framework& framework) {
        return framework.iFindWorker ? framework.iFindWorker->CurrentCopy() : nullptr;
    }
    static const Framework* RouteCopy(const Framework& framework) {
        return framework.iRouteWorker ? framework.iRouteWorker->CurrentCopy() : nullptr;
    }
};

}  // namespace OrvalisCore

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// What the callbacks saw: per request, the number of objects found (or a route code).
struct TAnswers {
    std::mutex mutex;
    std::vector<std::pair<int, int64_t>> answers;
    std::counting_semaphore<64> answered{0};

    void Add(int id, int64_t value) {
        {
            std::lock_guard lock(mutex);
            answers.emplace_back(id, value);
        }
        answered.release();
    }
    std::vector<std::pair<int, int64_t>> Get() {
        std::lock_guard lock(mutex);
        return answers;
    }
    bool Wait(int count) {
        for (int i = 0; i < count; i++)
            if (!answered.try_acquire_for(std::chrono::seconds(20))) return false;
        return true;
    }
};

// A find of every object of the test map's "place" layer.
TFindWorkerRequest PlaceFind(TAnswers& answers, int id, std::function<void()> before = {}) {
    TFindWorkerRequest request;
    request.find = std::make_unique<TFindRequest>();
    request.find->param.layers = String("place");
    request.callback = [&answers, id, before](std::unique_ptr<TFoundObjects> objects) {
        if (before) before();
        answers.Add(id, int64_t(objects ? objects->size() : -1));
    };
    return request;
}

struct FrameworkWorkers : FrameworkOverTestMap {};

// Queues a find of the "place" layer through the framework's public operation: its code.
uint32_t QueuePlaceFind(Framework& framework, TAnswers& answers, int id, std::function<void()> before = {}) {
    TFindParam param;
    param.layers = String("place");
    const auto callback = [&answers, id, before](std::unique_ptr<TFoundObjects> objects) {
        if (before) before();
        answers.Add(id, int64_t(objects ? objects->size() : -1));
    };
    return framework.FindAsync(callback, param, false);
}

// The number of places the find worker finds, once it has answered; -1 when the find
// could not be queued, -2 without an answer.
int64_t PlacesFoundAsync(Framework& framework) {
    TAnswers answers;
    if (QueuePlaceFind(framework, answers, 0) != 0) return -1;
    if (!answers.Wait(1)) return -2;
    return answers.Get().at(0).second;
}

// What the routing worker answers for a route along Springfield's streets from Main Street
// (500 m along) to Oak Road (300 m along): the code, and the length in metres (-1 without
// a route).
std::pair<uint32_t, double> RouteAnswer(Framework& framework) {
    std::mutex mutex;
    std::optional<std::pair<uint32_t, double>> answer;
    std::binary_semaphore answered{0};
    const auto callback = [&](uint32_t code, std::unique_ptr<Route> route) {
        {
            std::lock_guard lock(mutex);
            answer.emplace(code, route ? route->Distance() : -1);
        }
        answered.release();
    };
    const TRoutePointList points(CoordinateType::MapUnits,
                                 {PointFP(kWest + 500 * kMetre, kSouth), PointFP(kWest + 300 * kMetre, kNorth)},
                                 TRoadMatchParams());
    // Not queued: the code, and no wait for an answer.
    if (const uint32_t code = framework.StartCreateRoute(callback, RouteProfile(), points, false)) return {code, -2};
    if (!answered.try_acquire_for(std::chrono::seconds(120))) return {~0u, -1};
    std::lock_guard lock(mutex);
    return *answer;
}

}  // namespace

TEST_F(FrameworkWorkers, FindsAndAddressSearchesAnswerInQueueOrder) {
    TAnswers answers;
    for (int id = 1; id <= 3; id++) ASSERT_EQ(framework->QueueFindRequest(PlaceFind(answers, id), false), 0u);
    // An address search that finds nothing still answers, with an empty list.
    TFindWorkerRequest address;
    address.address = std::make_unique<TAddressRequest>();
    address.address->address.Street = String("Nowhere Street");
    address.address->maxCount = 10;
    address.callback = [&](std::unique_ptr<TFoundObjects> objects) { answers.Add(4, int64_t(objects->size())); };
    ASSERT_EQ(framework->QueueFindRequest(std::move(address), false), 0u);
    // A find that fails (a condition that does not compile) answers with an empty list.
    TFindWorkerRequest failing = PlaceFind(answers, 5);
    failing.find->param.condition = String("((");
    ASSERT_EQ(framework->QueueFindRequest(std::move(failing), false), 0u);

    ASSERT_TRUE(answers.Wait(5));
    EXPECT_EQ(answers.Get(), (std::vector<std::pair<int, int64_t>>{{1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 0}}));
}

TEST_F(FrameworkWorkers, ReplaceDropsWaitingRequestsAndDestructionDropsTheQueue) {
    TAnswers answers;
    std::binary_semaphore started{0};
    std::binary_semaphore gate{0};
    // Request 1 holds the worker in its callback until the gate opens.
    ASSERT_EQ(framework->QueueFindRequest(PlaceFind(answers, 1,
                                                    [&] {
                                                        started.release();
                                                        gate.acquire();
                                                    }),
                                          false),
              0u);
    started.acquire();
    ASSERT_EQ(framework->QueueFindRequest(PlaceFind(answers, 2), false), 0u);
    ASSERT_EQ(framework->QueueFindRequest(PlaceFind(answers, 3), true), 0u);  // 2 goes unrun
    ASSERT_EQ(framework->QueueFindRequest(PlaceFind(answers, 4), false), 0u);
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate.release();
    });
    // Returns once request 1 has answered; 3 and 4 are destroyed unrun.
    framework.reset();
    opener.join();
    EXPECT_EQ(answers.Get(), (std::vector<std::pair<int, int64_t>>{{1, 1}}));
}

TEST_F(FrameworkWorkers, EveryRouteRequestIsAnsweredWithItsCode) {
    TAnswers answers;
    for (int id = 1; id <= 2; id++) {
        TRouteRequest request;
        request.bestOrder = id == 2;
        request.waypoints.resize(2);
        request.waypoints[1].point = Point(5000, 5000);
        request.callback = [&answers, id](uint32_t code, std::unique_ptr<Route> route) {
            answers.Add(id, route ? -1 : int64_t(code));
        };
        ASSERT_EQ(framework->QueueRouteRequest(std::move(request), false), 0u);
    }
    ASSERT_TRUE(answers.Wait(2));
    // The test map has no routing data: no route, and a code that says why.
    const auto got = answers.Get();
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(got[i].first, int(i + 1));
        EXPECT_GT(got[i].second, 0);
    }
}

TEST_F(FrameworkWorkers, AFailingCopyQueuesNothingAndReturnsItsCode) {
    // A font that has gone since the framework loaded it: a copy cannot load it again.
    std::ifstream in(kTestFont, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto font = std::make_unique<TempFile>(bytes, ".ttf");
    FrameworkParam param = TestParam(*map);
    param.FontFile = String(font->Path());
    uint32_t code = 0;
    std::unique_ptr<Framework> orphan = Framework::New(code, param);
    ASSERT_EQ(code, 0u);
    font.reset();
    uint32_t copyCode = 0;
    EXPECT_EQ(orphan->Copy(copyCode, true), nullptr);
    ASSERT_NE(copyCode, 0u);

    bool called = false;
    TFindWorkerRequest request;
    request.find = std::make_unique<TFindRequest>();
    request.callback = [&](std::unique_ptr<TFoundObjects>) { called = true; };
    EXPECT_EQ(orphan->QueueFindRequest(std::move(request), false), copyCode);
    TRouteRequest route;
    route.callback = [&](uint32_t, std::unique_ptr<Route>) { called = true; };
    EXPECT_EQ(orphan->QueueRouteRequest(std::move(route), false), copyCode);
    EXPECT_EQ(orphan->LoadNavigationData(), copyCode);
    orphan.reset();
    EXPECT_FALSE(called);
}

TEST_F(FrameworkWorkers, AWorkerWithoutAThreadThrowsAndLeavesTheFrameworkUsable) {
    TThreadStarter failing = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_THROW(CFindWorker(*framework, RunFindRequest, failing), std::system_error);
    // The boundary reports what is not a Result as 1.
    EXPECT_EQ(Guarded([&] { CRouteWorker worker(*framework, RunRouteRequest, failing); }), 1u);

    TAnswers answers;
    ASSERT_EQ(framework->QueueFindRequest(PlaceFind(answers, 1), false), 0u);
    ASSERT_TRUE(answers.Wait(1));
}

TEST_F(FrameworkWorkers, InjectedRunnersWorkOnTheWorkersOwnCopy) {
    std::mutex mutex;
    std::vector<const Framework*> seen;
    std::counting_semaphore<8> ran{0};
    auto record = [&](std::shared_ptr<Framework>& copy, TRouteRequest& request) {
        {
            std::lock_guard lock(mutex);
            seen.push_back(copy.get());
        }
        if (request.builtInProfileIndex == 1) throw Result(ErrorCode::General);  // the worker goes on
        ran.release();
    };
    {
        CRouteWorker worker(*framework, record);
        TRouteRequest first;
        first.builtInProfileIndex = 1;
        worker.Queue(std::move(first), false);
        worker.Queue(TRouteRequest(), false);
        ASSERT_TRUE(ran.try_acquire_for(std::chrono::seconds(20)));
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_NE(seen[0], framework.get());
}

TEST_F(FrameworkWorkers, FindsSeeLoadsAndUnloadsQueuedAfterThem) {
    const auto second = WriteTestMap({3200000, 0, 6400000, 3200000});
    ASSERT_EQ(PlacesFoundAsync(*framework), 1);
    ASSERT_EQ(framework->LoadMap(String(second->Path()), ""), 0u);
    EXPECT_EQ(PlacesFoundAsync(*framework), 2);
    ASSERT_EQ(framework->UnloadMap(framework->LastMapHandle()), 0u);
    EXPECT_EQ(PlacesFoundAsync(*framework), 1);

    // Requests queued while the worker is busy run on the maps as they were when each was
    // queued, whenever they run, except that an unload takes its map from the requests
    // still waiting (their copies let go of it with the unload): 3, queued after the load,
    // runs after the unload, without the map.
    TAnswers answers;
    std::binary_semaphore started{0};
    std::binary_semaphore gate{0};
    ASSERT_EQ(QueuePlaceFind(*framework, answers, 1,
                             [&] {
                                 started.release();
                                 gate.acquire();
                             }),
              0u);
    started.acquire();
    // The gate opens on every way out, so that the worker is never left waiting.
    std::unique_ptr<std::binary_semaphore, void (*)(std::binary_semaphore*)> opener(
        &gate, [](std::binary_semaphore* g) { g->release(); });
    EXPECT_EQ(QueuePlaceFind(*framework, answers, 2), 0u);
    EXPECT_EQ(framework->LoadMap(String(second->Path()), ""), 0u);
    EXPECT_EQ(QueuePlaceFind(*framework, answers, 3), 0u);
    EXPECT_EQ(framework->UnloadMap(framework->LastMapHandle()), 0u);
    EXPECT_EQ(QueuePlaceFind(*framework, answers, 4), 0u);
    opener.reset();  // the gate opens
    ASSERT_TRUE(answers.Wait(4));
    EXPECT_EQ(answers.Get(), (std::vector<std::pair<int, int64_t>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
}

TEST_F(FrameworkWorkers, FindsSeeLoadsThroughAnotherFrameworkOnTheDataSet) {
    FrameworkParam param;
    param.Engine = framework->EngineWrapper();
    param.MapDataSet = framework->MapDataSet();
    param.StyleSheetText = kTestSheet;
    uint32_t code = 0;
    const std::unique_ptr<Framework> sharing = Framework::New(code, param);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(PlacesFoundAsync(*sharing), 1);
    const auto second = WriteTestMap({3200000, 0, 6400000, 3200000});
    ASSERT_EQ(framework->LoadMap(String(second->Path()), ""), 0u);
    EXPECT_EQ(PlacesFoundAsync(*sharing), 2);
}

TEST_F(FrameworkWorkers, RoutesSeeTheRoutingDataOfLoadsAndUnloads) {
    const auto springfield = WriteSpringfield();
    // The test map has no roads.
    EXPECT_EQ(RouteAnswer(*framework), std::make_pair(6u, -1.0));
    ASSERT_EQ(framework->LoadMap(String(springfield->Path()), ""), 0u);
    const auto [code, metres] = RouteAnswer(*framework);
    EXPECT_EQ(code, 0u);
    EXPECT_NEAR(metres, 1175, 3);
    ASSERT_EQ(framework->UnloadMap(framework->LastMapHandle()), 0u);
    EXPECT_EQ(RouteAnswer(*framework), std::make_pair(6u, -1.0));
}

// Each change that a copy carries makes the workers' copies again before the next request;
// a change of the view, which requests do not depend on, keeps them.
TEST_F(FrameworkWorkers, CopiesAreMadeAgainAfterChangesTheyCarry) {
    const std::string config =
        "<OrvalisConfig><abbreviations><abbrev long=\"Zzyzxroad\" short=\"Zz\" type=\"end\"/></abbreviations>"
        "</OrvalisConfig>";
    const TempFile configFile(Bytes(config.begin(), config.end()), ".xml");
    const RouteProfile walking(RouteProfileType::Walk);
    struct TCase {
        const char* name;
        std::function<void(Framework&)> change;
        std::function<bool(const Framework& copy)> carried;
    };
    const TCase cases[] = {
        {"view", [](Framework& f) { f.Zoom(2); }, nullptr},
        {"style variable", [](Framework& f) { f.SetStyleVariable(Text(u"colour"), Text(u"red")); },
         [](const Framework& c) { return c.Map()->StyleVariables().Find(Text(u"colour")) != nullptr; }},
        {"configuration", [&](Framework& f) { EXPECT_EQ(f.LoadConfigFile(String(configFile.Path())), 0u); },
         [](const Framework& c) { return c.Engine()->AbbreviationDictionary().Find(Text(u"Zzyzxroad")) != nullptr; }},
        {"main profile", [&](Framework& f) { EXPECT_EQ(f.SetMainProfile(walking), 0u); },
         [](const Framework& c) { return *c.Profile(0) == RouteProfile(RouteProfileType::Walk); }},
        {"router type", [](Framework& f) { f.SetPreferredRouterType(RouterType::TurnExpandedAStar); },
         [](const Framework& c) { return c.PreferredRouterType() == RouterType::TurnExpandedAStar; }},
        {"locale", [](Framework& f) { f.SetLocale("de"); }, [](const Framework& c) { return c.Locale() == "de"; }},
        {"map disabled", [](Framework& f) { EXPECT_EQ(f.EnableMapByHandle(f.MainMapHandle(), false), 0u); },
         [](const Framework& c) { return !c.DrawParam()->MapIsEnabled(c.MainMapHandle()); }},
    };
    TAnswers answers;
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(QueuePlaceFind(*framework, answers, ++id), 0u);
        ASSERT_EQ(RouteAnswer(*framework).first, 6u);
        ASSERT_TRUE(answers.Wait(1));
        const Framework* findCopy = FrameworkWorkerProbe::FindCopy(*framework);
        const Framework* routeCopy = FrameworkWorkerProbe::RouteCopy(*framework);
        c.change(*framework);
        ASSERT_EQ(QueuePlaceFind(*framework, answers, ++id), 0u);
        ASSERT_EQ(RouteAnswer(*framework).first, 6u);
        ASSERT_TRUE(answers.Wait(1));
        // The workers are idle now: their copies can be looked at.
        const Framework* findNow = FrameworkWorkerProbe::FindCopy(*framework);
        const Framework* routeNow = FrameworkWorkerProbe::RouteCopy(*framework);
        EXPECT_NE(findNow, routeNow);
        if (!c.carried) {
            EXPECT_EQ(findNow, findCopy);
            EXPECT_EQ(routeNow, routeCopy);
            continue;
        }
        EXPECT_TRUE(c.carried(*findNow));
        EXPECT_TRUE(c.carried(*routeNow));
    }
}

// Copies take the configuration and the style sheets as the framework holds them: files
// read before and gone since, or a mistyped configuration file, stop no request.
TEST_F(FrameworkWorkers, CopiesReadNoFileAgain) {
    const std::string config =
        "<OrvalisConfig><abbreviations><abbrev long=\"Zzyzxroad\" short=\"Zz\" type=\"end\"/></abbreviations>"
        "</OrvalisConfig>";
    auto configFile = std::make_unique<TempFile>(Bytes(config.begin(), config.end()), ".xml");
    auto sheetFile = std::make_unique<TempFile>(Bytes(kTestSheet.begin(), kTestSheet.end()), ".xml");
    const std::string configPath = configFile->Path(), sheetPath = sheetFile->Path();
    FrameworkParam param = TestParam(*map);
    param.StyleSheetText.clear();
    param.StyleSheetFile = String(sheetPath);
    uint32_t code = 0;
    const std::unique_ptr<Framework> reading = Framework::New(code, param);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(reading->LoadConfigFile(String(configPath)), 0u);
    // A mistyped name fails and is not recorded.
    EXPECT_EQ(reading->LoadConfigFile(String("/nonexistent/config.xml")), ErrorCode::NotFound);
    EXPECT_EQ(reading->EngineWrapper()->ConfigFileName(), String(configPath));
    configFile.reset();
    sheetFile.reset();

    const std::unique_ptr<Framework> copy = reading->Copy(code, true);
    ASSERT_EQ(code, 0u);
    EXPECT_TRUE(copy->Engine()->AbbreviationDictionary().Find(Text(u"Zzyzxroad")));
    ASSERT_EQ(copy->Map()->StyleSheets().size(), 1u);
    EXPECT_EQ(copy->Map()->StyleSheets()[0].fileName, sheetPath);
    EXPECT_EQ(copy->Map()->StyleSheets()[0].text, kTestSheet);
    EXPECT_EQ(PlacesFoundAsync(*reading), 1);
    // The test map has no roads: the request is queued and answered.
    EXPECT_EQ(RouteAnswer(*reading), std::make_pair(6u, -1.0));
    EXPECT_EQ(reading->LoadNavigationData(), 0u);
    // The scale bar's legend draws with a framework of its own, made from this one.
    EXPECT_EQ(reading->SetScaleBar(true, 100, "px", NoticePlacement()), 0u);
}

// A temporary SQLite store (type 1 without a file name) is shared with the workers' copies:
// objects put in it later are found too.
TEST_F(FrameworkWorkers, CopiesShareATemporaryStore) {
    ASSERT_EQ(framework->CreateWritableMap(1, String()), 0u);
    const uint32_t store = framework->LastMapHandle();
    uint64_t id = 0;
    ASSERT_EQ(framework->InsertPointMapObject(store, Text(u"place"), 100000, 100000, CoordinateType::MapUnits,
                                              Text(u"first"), 0, id, false),
              0u);
    EXPECT_EQ(PlacesFoundAsync(*framework), 2);
    id = 0;
    ASSERT_EQ(framework->InsertPointMapObject(store, Text(u"place"), 200000, 100000, CoordinateType::MapUnits,
                                              Text(u"second"), 0, id, false),
              0u);
    EXPECT_EQ(PlacesFoundAsync(*framework), 3);
    EXPECT_EQ(framework->LoadNavigationData(), 0u);
    uint32_t code = 0;
    const std::unique_ptr<Framework> copy = framework->Copy(code, false);
    ASSERT_EQ(code, 0u);
    EXPECT_FALSE(copy->MapIsEmpty(copy->LastMapHandle()));
}

namespace {

// A database whose routing data, looked at on any thread but the test's own, holds the
// looker until the test opens the gate, as a large map file would take its time: a
// background navigator creation over it stays running until then, and then finds no
// routing data.
class CSlowRoutingDataBase final : public CMapDataBase {
public:
    // Set once, before any test runs (tests run on the main thread).
    static inline const std::thread::id testThread = std::this_thread::get_id();
    static inline std::atomic<bool> gateOpen = true;
    static inline std::atomic<int> lookedAt = 0;

    CSlowRoutingDataBase() {
        SetExtent(Rect(0, 0, 3200000, 3200000));
        AddLayer(String("place"));
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { return std::make_unique<CEmptyContext>(); }
    std::unique_ptr<CMapDataBase> Copy(bool) override { return std::make_unique<CSlowRoutingDataBase>(); }
    DataInputStream* RoutingTableStream(int32_t) override {
        if (std::this_thread::get_id() != testThread && !iSlept) {
            iSlept = true;
            for (int i = 0; i < 20000 && !gateOpen; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++lookedAt;
        }
        return nullptr;
    }

private:
    class CEmptyContext final : public CMapDataContext {
    public:
        std::unique_ptr<MapObject> Next() override { return nullptr; }

    protected:
        bool Start() override { return false; }
    };
    bool iSlept = false;
};

}  // namespace

TEST(FrameworkBackgroundNavigator, CreationsRunOnWhileTheFrameworkGoesOn) {
    const int before = CSlowRoutingDataBase::lookedAt;
    uint32_t code = 0;
    std::shared_ptr<FrameworkEngine> engine = FrameworkEngine::New(code, String(kTestFont), 0, 0, 0);
    ASSERT_EQ(code, 0u);
    std::shared_ptr<FrameworkMapDataSet> dataSet =
        FrameworkMapDataSet::New(code, engine, std::make_unique<CSlowRoutingDataBase>());
    ASSERT_EQ(code, 0u);
    FrameworkParam param;
    param.Engine = engine;
    param.MapDataSet = dataSet;
    param.StyleSheetText = kTestSheet;
    std::unique_ptr<Framework> framework = Framework::New(code, param);
    ASSERT_EQ(code, 0u);

    const auto waitForTasks = [&](int count) {
        for (int i = 0; i < 2000 && CSlowRoutingDataBase::lookedAt < before + count; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return CSlowRoutingDataBase::lookedAt - before;
    };

    // Two creations: the framework keeps the second and parks the first; neither call
    // waits for a task, both of which are still held at the gate.
    CSlowRoutingDataBase::gateOpen = false;
    EXPECT_EQ(framework->LoadNavigationData(), 0u);
    EXPECT_EQ(framework->LoadNavigationData(), 0u);
    EXPECT_EQ(CSlowRoutingDataBase::lookedAt, before);
    // Parking the second releases the first, which waits for it to end.
    CSlowRoutingDataBase::gateOpen = true;
    framework.reset();
    EXPECT_EQ(waitForTasks(2), 2);

    // A framework whose creation still runs goes without waiting for it.
    framework = Framework::New(code, param);
    ASSERT_EQ(code, 0u);
    CSlowRoutingDataBase::gateOpen = false;
    EXPECT_EQ(framework->LoadNavigationData(), 0u);
    framework.reset();
    EXPECT_EQ(CSlowRoutingDataBase::lookedAt, before + 2);
    CSlowRoutingDataBase::gateOpen = true;
    EXPECT_EQ(waitForTasks(3), 3);
}
