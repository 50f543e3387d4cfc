// OpenLR: a line of 100 km encoded through the framework (the nearest roads of its ends, the
// route between them, the location reference points written as XML) beside the route
// planning alone that it asks for, and the writing of the planned route alone; the
// encoder's own share is the difference. The roads are a lattice of streets 1 km apart,
// 101 x 5 crossings, each street of 10 points a kilometre.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "OpenLRNavigatorFramework.h"
#include "base/DataOutputStream.h"
#include "base/OutputStream.h"
#include "formats/openlr/XmlEncoder.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataAccessor.h"
#include "routing/route/Route.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kKilometre = 32000;  // map units

std::unique_ptr<CMemoryMapDataBase> Lattice() {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    auto db = std::make_unique<CMemoryMapDataBase>(param);
    auto road = [&](Point a, Point b, uint32_t type) {
        Outline outline;
        Contour& contour = outline.AppendContour();
        for (int32_t k = 0; k <= 10; ++k)
            contour.AppendPoint(
                OutlinePoint(Point(a.x + (b.x - a.x) / 10 * k, a.y + (b.y - a.y) / 10 * k + (k % 2) * 96)));
        uint64_t id = 0;
        db->InsertMapObject(1, String("road"), outline, String(""), FeatureInfo(FeatureType(type)), id, false);
    };
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c <= 100; ++c) {
            const Point p(c * kKilometre, r * kKilometre);
            if (c < 100) road(p, Point(p.x + kKilometre, p.y), r == 2 ? 2 : 6);
            if (r < 4) road(p, Point(p.x, p.y + kKilometre), 8);
        }
    return db;
}

struct TLine {
    TLine() : framework(Lattice()) {
        // The line's ends, half a kilometre inside the lattice's first and last streets.
        x = {500.0 * 32, 99500.0 * 32};
        y = {2.0 * kKilometre, 2.0 * kKilometre};
        points.x = x.data();
        points.y = y.data();
        points.stride = sizeof(double);
        points.count = 2;
        uint32_t code = 0;
        RouteProfile car;
        car.shortest = true;
        route = framework.CreateRoute(code, car, Points());
    }
    TRoutePointList Points() const {
        return TRoutePointList(CoordinateType::MapUnits, x.data(), y.data(), int32_t(sizeof(double)), 2,
                               TRoadMatchParams());
    }
    OrvalisTest::TNavigatorEncoderFramework framework;
    std::vector<double> x, y;
    CoordSet points;
    std::unique_ptr<Route> route;
};

TLine& Line() {
    static TLine line;
    return line;
}

void BM_OpenLREncodeLine100Km(benchmark::State& state) {
    TLine& line = Line();
    MemoryOutputStream stream;
    DataOutputStream data(stream);
    OpenLR::CXmlEncoder encoder(line.framework, data, false);
    for (auto _ : state) {
        stream.Clear();
        encoder.EncodeLine(String("line"), line.points, CoordinateType::MapUnits);
    }
    state.counters["bytes"] = double(stream.Size());
}
BENCHMARK(BM_OpenLREncodeLine100Km)->Unit(benchmark::kMillisecond);

// The route planning that the encoding asks for, alone.
void BM_OpenLRCreateRouteAlone100Km(benchmark::State& state) {
    TLine& line = Line();
    const TRoutePointList points = line.Points();
    RouteProfile car;
    car.shortest = true;
    for (auto _ : state) {
        uint32_t code = 0;
        benchmark::DoNotOptimize(line.framework.CreateRoute(code, car, points));
        if (code != 0) state.SkipWithError("no route");
    }
}
BENCHMARK(BM_OpenLRCreateRouteAlone100Km)->Unit(benchmark::kMillisecond);

// The writing of the planned route alone: location reference points and offsets.
void BM_OpenLRWriteLine100Km(benchmark::State& state) {
    TLine& line = Line();
    if (!line.route) {
        state.SkipWithError("no route");
        return;
    }
    MemoryOutputStream stream;
    DataOutputStream data(stream);
    OpenLR::CXmlEncoder encoder(line.framework, data, false);
    for (auto _ : state) {
        stream.Clear();
        encoder.WriteLine(String("line"), *line.route);
    }
    state.counters["segments"] = double(line.route->Segments().size());
}
BENCHMARK(BM_OpenLRWriteLine100Km)->Unit(benchmark::kMicrosecond);

}  // namespace
