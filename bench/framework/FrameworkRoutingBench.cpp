// A route across a town of 20 x 20 streets 100 m apart (A* tables of the test writer)
// planned through a framework, beside the same route asked of a navigator over the same
// map (the framework's overhead: converting and checking the points, collecting the
// navigator); each reports the router's search and building seconds from the route
// statistics. And a find of the streets near a location through the framework, beside the
// map's own find with the same parameters.

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ovm1AddressMap.h"
#include "base/String.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkParam.h"
#include "mapdata/MapObject.h"
#include "routing/route/Navigator.h"
#include "routing/route/Route.h"
#include "routing/route/RoutePointList.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kOrigin = 1000000, kSpacing = 3200, kStreets = 20;  // map units; 100 m

const std::string kSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8"><layer name="road/"><line width="4" fill="#303030"/></layer></OrvalisStyleSheet>
)";

// Streets east-west and north-south, each with a point at every crossing, so that they
// meet there.
const OrvalisTest::TempFile& TownFile() {
    static const OrvalisTest::TempFile file = [] {
        OrvalisTest::Ovm1AddressMap map;
        const size_t town = map.Town(kOrigin, kOrigin, u"Grid Town");
        (void)town;
        for (int32_t i = 0; i < kStreets; ++i) {
            std::vector<OrvalisTest::Ovm1Point> eastWest, northSouth;
            for (int32_t j = 0; j < kStreets; ++j) {
                eastWest.push_back({kOrigin + j * kSpacing, kOrigin + i * kSpacing});
                northSouth.push_back({kOrigin + i * kSpacing, kOrigin + j * kSpacing});
            }
            const uint32_t word = OrvalisTest::Ovm1RoadWord(OrvalisTest::Ovm1AddressMap::kResidential);
            const std::u16string number = std::u16string(1, char16_t(u'A' + i));
            map.Add(OrvalisTest::Ovm1AddressMap::kRoads,
                    OrvalisTest::Ovm1Object::Line(eastWest).WithLabel(u"Row " + number).WithFeature(word));
            map.Add(OrvalisTest::Ovm1AddressMap::kRoads,
                    OrvalisTest::Ovm1Object::Line(northSouth).WithLabel(u"Column " + number).WithFeature(word));
        }
        return OrvalisTest::TempFile(map.Build(true, true));
    }();
    return file;
}

std::unique_ptr<Framework> MakeFramework() {
    FrameworkParam param;
    param.MapFile = String(TownFile().Path().c_str());
    param.StyleSheetText = kSheet;
    param.FontFile = String("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    uint32_t code = 0;
    std::unique_ptr<Framework> framework = Framework::New(code, param);
    if (!framework) throw std::runtime_error("framework: " + std::to_string(code));
    return framework;
}

// Across the town, from near one corner to near the opposite one, off the crossings.
const std::vector<PointFP> kAcross = {PointFP(kOrigin + kSpacing / 2, kOrigin),
                                      PointFP(kOrigin + (kStreets - 1) * kSpacing, kOrigin + (kStreets - 2) * kSpacing +
                                                                                     kSpacing / 3)};

void Report(benchmark::State& state, const TRouteStatistics& statistics, double distance) {
    state.counters["search_s"] = statistics.pathSeconds;
    state.counters["build_s"] = statistics.buildSeconds;
    state.counters["metres"] = distance;
}

void BM_RouteThroughFramework(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = MakeFramework();
    const TRoutePointList points(CoordinateType::MapUnits, kAcross, TRoadMatchParams());
    const RouteProfile car;
    double distance = 0;
    for (auto _ : state) {
        uint32_t code = 0;
        const std::unique_ptr<Route> route = framework->CreateRoute(code, car, points);
        if (!route) state.SkipWithError("no route");
        else distance = route->Distance();
    }
    Report(state, framework->RouteStatistics(), distance);
}
BENCHMARK(BM_RouteThroughFramework)->Unit(benchmark::kMicrosecond);

void BM_RouteThroughNavigator(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = MakeFramework();
    CNavigator navigator(framework->Map(), RouterType::Default);
    std::vector<TRouterWaypoint> waypoints(2);
    for (size_t i = 0; i < 2; ++i) {
        waypoints[i].point = Point(int32_t(kAcross[i].x), int32_t(kAcross[i].y));
        waypoints[i].roadMatchParams.Normalize();
    }
    const RouteProfile car;
    TRouteStatistics statistics;
    double distance = 0;
    for (auto _ : state) {
        const std::unique_ptr<Route> route = navigator.CreateRoute(car, waypoints, true, &statistics);
        if (!route) state.SkipWithError("no route");
        else distance = route->Distance();
    }
    Report(state, statistics, distance);
}
BENCHMARK(BM_RouteThroughNavigator)->Unit(benchmark::kMicrosecond);

TFindParam NearParam() {
    TFindParam param;
    param.maxCount = 10;
    param.layers = String("road/");
    param.location = TContourSet(CoordinateType::MapUnits, false);
    param.location.contours[0] = {{kOrigin + 7.5 * kSpacing, kOrigin + 4.2 * kSpacing}};
    param.timeOut = 10;
    return param;
}

void BM_FindNearLocationThroughFramework(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = MakeFramework();
    const TFindParam param = NearParam();
    std::vector<std::unique_ptr<MapObject>> found;
    for (auto _ : state)
        if (framework->Find(found, param) != 0 || found.empty()) state.SkipWithError("nothing found");
}
BENCHMARK(BM_FindNearLocationThroughFramework)->Unit(benchmark::kMicrosecond);

void BM_FindNearLocationThroughMap(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = MakeFramework();
    const TFindParam param = NearParam();
    for (auto _ : state) {
        const std::vector<std::unique_ptr<MapObject>> found = framework->Map()->Find(param);
        if (found.empty()) state.SkipWithError("nothing found");
    }
}
BENCHMARK(BM_FindNearLocationThroughMap)->Unit(benchmark::kMicrosecond);

}  // namespace
