// Following position fixes through the framework (the navigator's step, the view, the
// position and direction objects, the route display and the nearby objects of three
// watches) beside the navigator's own step on the same fixes with the same watches: the
// framework's overhead per fix, on routes of 10^3 and 10^4 points along one road of the
// generated map. Both sides follow one route, planned once, with the same settings, and
// the fixes lie on its path: a fix that left the route (and so re-routed) fails the run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Ovm1AddressMap.h"
#include "base/String.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkParam.h"
#include "routing/route/Navigator.h"
#include "routing/route/Route.h"
#include "routing/route/RoutePointList.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

constexpr int32_t kWestEnd = 10000, kY = 1000000, kStep = 300;  // map units; about 9 m between points

// A road of the number of points, zigzagging a metre so that no point is dropped, with a
// numbered building beside every fifth point.
const TempFile& RoadMap(int64_t points) {
    static std::map<int64_t, std::unique_ptr<TempFile>> files;
    std::unique_ptr<TempFile>& file = files[points];
    if (!file) {
        Ovm1AddressMap map;
        std::vector<Ovm1Point> line;
        for (int64_t i = 0; i < points; ++i) line.push_back({kWestEnd + int32_t(i) * kStep, kY + int32_t(i % 2) * 32});
        map.Add(Ovm1AddressMap::kRoads,
                Ovm1Object::Line(line).WithLabel(u"Long Road").WithFeature(Ovm1RoadWord(Ovm1AddressMap::kResidential)));
        for (int64_t i = 0; i < points; i += 5)
            map.Building(kWestEnd + int32_t(i) * kStep, kY + 20 * 32, int32_t(i), u"Long Road");
        file = std::make_unique<TempFile>(map.Build(false, true));
    }
    return *file;
}

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet><layer name="road/"><line width="5" fill="#ffe080"/></layer></OrvalisStyleSheet>
)";

bool LeftRoute(NavigationState state) {
    return state == NavigationState::OffRoute || state == NavigationState::ReRouteNeeded ||
           state == NavigationState::ReRouteDone;
}

// A framework navigating the road from end to end with three watches, the route it planned
// and one fix (in degrees, a second apart at 36 km/h) at every point of that route's path.
struct TRun {
    std::unique_ptr<Framework> framework;
    std::unique_ptr<Route> route;
    std::vector<TNavigatorFix> fixes;
    const char* error = nullptr;  // why the run cannot go on
};

void MakeRun(TRun& run, int64_t points) {
    uint32_t code = 0;
    FrameworkParam param;
    param.MapFile = String(RoadMap(points).Path());
    param.FontFile = String(kFont);
    param.StyleSheetText = kSheet;
    run.framework = Framework::New(code, param);
    if (code) {
        run.error = "no framework";
        return;
    }
    Framework& framework = *run.framework;
    const std::vector<PointFP> ends = {PointFP(kWestEnd + 16, kY),
                                       PointFP(kWestEnd + double(points - 1) * kStep - 16, kY)};
    if (framework.StartNavigation(TRoutePointList(CoordinateType::MapUnits, ends, TRoadMatchParams())) ||
        !framework.CurrentRoute()) {
        run.error = "no route";
        return;
    }
    run.route = framework.CurrentRoute()->Copy();
    framework.AddObjectWatch(code, 0, Text(u"building"), Text(), 30, 10);
    framework.AddObjectWatch(code, 0, Text(u"building"), Text(u"addr:housenumber < 100"), 60, 10);
    framework.SetFlaggedRoadWatch(code, 100, 10);
    if (code) {
        run.error = "no watches";
        return;
    }
    for (const auto& segment : run.route->Segments())
        for (const Point& point : segment->path.Points()) {
            TNavigatorFix fix;
            fix.validity = TNavigatorFix::kTimeValid | TNavigatorFix::kPositionValid | TNavigatorFix::kSpeedValid |
                           TNavigatorFix::kCourseValid;
            fix.longitude = point.x;
            fix.latitude = point.y;
            framework.ConvertCoords(fix.longitude, fix.latitude, CoordinateType::MapUnits, CoordinateType::Degrees);
            fix.speed = 36;
            fix.course = 90;
            run.fixes.push_back(fix);
        }
    if (run.fixes.size() < size_t(points) / 2) run.error = "route too short";
}

// Feeds the fixes in a loop, the route put back (untimed) after the last; times keep rising.
template <class TInstall, class TNavigate>
void FollowRoute(benchmark::State& state, const TRun& run, TInstall install, TNavigate navigate) {
    size_t i = 0, offRoute = 0;
    double time = 0;
    install();
    for (auto _ : state) {
        if (i == run.fixes.size()) {
            state.PauseTiming();
            install();
            i = 0;
            state.ResumeTiming();
        }
        TNavigatorFix fix = run.fixes[i++];
        fix.time = time += 1;
        if (LeftRoute(navigate(fix))) ++offRoute;
    }
    state.counters["offRoute"] = double(offRoute);
    if (offRoute) state.SkipWithError("a fix left the route");
}

void FrameworkNavigate(benchmark::State& state) {
    TRun run;
    MakeRun(run, state.range(0));
    if (run.error) return state.SkipWithError(run.error);
    Framework& framework = *run.framework;
    FollowRoute(
        state, run, [&] { framework.SetRoute(*run.route, true); },
        [&](const TNavigatorFix& fix) {
            if (framework.Navigate(fix)) state.SkipWithError("navigation failed");
            return NavigationState(framework.NavigationState());
        });
}

void NavigatorNavigate(benchmark::State& state) {
    TRun run;
    MakeRun(run, state.range(0));
    if (run.error) return state.SkipWithError(run.error);
    CNavigator navigator(run.framework->Map(), RouterType::Default);
    navigator.Settings() = run.framework->NavigationSettings();
    bool changed = false;
    navigator.AddObjectWatch(0, Text(u"building"), Text(), 30, 10, changed);
    navigator.AddObjectWatch(0, Text(u"building"), Text(u"addr:housenumber < 100"), 60, 10, changed);
    navigator.SetFlaggedRoadWatch(100, 10, changed);
    FollowRoute(
        state, run, [&] { navigator.SetRoute(*run.route, true); },
        [&](const TNavigatorFix& fix) {
            bool positionChanged = false, estimated = false, watched = false;
            navigator.Navigate(fix, true, positionChanged, estimated, watched);
            benchmark::DoNotOptimize(watched);
            return navigator.State();
        });
}

}  // namespace

BENCHMARK(FrameworkNavigate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(NavigatorNavigate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
