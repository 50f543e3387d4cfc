// Following a position: CNavigator::Navigate per fix along winding routes of 10^3 to 10^5
// points (segments of 16 points, a turn or a continuation at each segment start), with no
// object watches and with 3 (points of interest beside every fourth route point), beside
// the floor, Route::NearestPosition alone for the same points. Each fix lies on the next
// route point, so every fix is stored and matched to the route.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "routing/route/Navigator.h"
#include "routing/routers/AStarRouter.h"

using namespace OrvalisCore;

namespace {

// Holds everything BM_Navigate follows, built before timing starts: the route with its turns, the
// map objects beside it, a navigator with the route installed, and one fix per route point. Build
// order matters, since the objects and fixes are placed from the route's own points.
struct TFollowing {
    TFollowing(size_t pointCount, int watchCount) {
        route = OrvalisBench::WindingRoute(pointCount);
        // The fixed seed gives the same turns on every run, so timings of different builds can be
        // compared.
        std::mt19937 random(3);
        const TurnType types[] = {TurnType::Ahead, TurnType::BearLeft, TurnType::Left, TurnType::Right};
        for (size_t i = 1; i < route->Segments().size(); ++i) {
            Turn& turn = route->Segments()[i]->turn;
            turn.type = types[random() % 4];
            // The second draw is made only when the type is Ahead, so changing this condition
            // shifts every later turn in the sequence.
            turn.continues = turn.type == TurnType::Ahead && random() % 2 == 0;
            turn.angle = turn.type == TurnType::Right ? 90 : turn.type == TurnType::Ahead ? 0 : -60;
            turn.choices = 3;
        }

        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        auto objects = std::make_unique<CMemoryMapDataBase>(param);
        // Taken before the move into the data set below, which leaves objects null; the database
        // itself stays at the same address.
        db = objects.get();
        const std::vector<Point>& points = route->Points().Points();
        for (size_t i = 0; i < points.size(); i += 4) {
            Outline outline;
            outline.AppendContour().AppendPoint(OutlinePoint(Point(points[i].x + 640, points[i].y)));
            uint64_t id = 0;
            db->InsertMapObject(0, String("poi"), outline, String(""), FeatureInfo(), id, false);
        }
        auto set = std::make_shared<CMapDataBaseArray>();
        set->Add(std::move(objects));
        auto map = std::make_shared<CMap>(std::make_shared<CEngine>(), set, 256, 256);
        navigator = std::make_unique<CNavigator>(
            map, std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{db}, false));
        // A copy is installed because the struct's own route must stay whole: points refers into
        // it and is read again below.
        navigator->InstallRoute(route->Copy(), true);
        bool changed = false;
        // With a watchCount of 3 the distances are 50, 100 and 150; with 0 no watch is added.
        for (int w = 0; w < watchCount; ++w)
            navigator->AddObjectWatch(0, Text(u"poi"), Text(u""), 50.0 * (w + 1), 10, changed);

        // Converting to degrees here keeps the projection's cost out of the timed loop. The time
        // flag is set now, but the time itself is filled in by BM_Navigate.
        for (const Point& p : points) {
            TNavigatorFix fix;
            fix.validity = TNavigatorFix::kPositionValid | TNavigatorFix::kTimeValid;
            db->MapUnitsToDegrees(PointFP(p.x, p.y), fix.longitude, fix.latitude);
            fixes.push_back(fix);
        }
    }

    std::unique_ptr<Route> route;
    CMemoryMapDataBase* db = nullptr;  // owned by the map's data set
    std::unique_ptr<CNavigator> navigator;
    std::vector<TNavigatorFix> fixes;
};

void BM_Navigate(benchmark::State& state) {
    TFollowing f(size_t(state.range(0)), int(state.range(1)));
    size_t i = 0;
    bool changed = false, estimated = false, watched = false;
    for (auto _ : state) {
        TNavigatorFix fix = f.fixes[i % f.fixes.size()];
        // Time must keep growing when the fixes start again: with 1000 fixes, iteration 1001
        // reuses fix 0 but with time 1001. The fix is therefore a copy.
        fix.time = double(++i);
        f.navigator->Navigate(fix, true, changed, estimated, watched);
        benchmark::DoNotOptimize(changed);
    }
    // Reads 1 if the navigator was still in the Turn state after the last fix, and 0 if it had
    // left it, in which case the timing covers something other than plain following.
    state.counters["following"] = double(f.navigator->State() == NavigationState::Turn);
}
BENCHMARK(BM_Navigate)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 3}})
    ->ArgNames({"points", "watches"})
    ->Unit(benchmark::kMicrosecond);

void BM_NearestPositionAlone(benchmark::State& state) {
    const auto route = OrvalisBench::WindingRoute(size_t(state.range(0)));
    const std::vector<Point>& points = route->Points().Points();
    size_t i = 0;
    double expected = 0;
    for (auto _ : state) {
        const TRoutePosition p = route->NearestPosition(points[i++ % points.size()], 0, expected);
        // Each result is the next search's expected distance, as when following a route. After the
        // last point the search restarts at the first with the distance of the route's end still
        // expected.
        expected = p.distanceAlongRoute;
        benchmark::DoNotOptimize(expected);
    }
}
BENCHMARK(BM_NearestPositionAlone)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("points")->Unit(benchmark::kMicrosecond);

}  // namespace
