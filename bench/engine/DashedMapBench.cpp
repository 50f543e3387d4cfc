// Dashed against solid: one generated map of 100 km (a coast of 60,000 vertices and 300 roads
// of 3,000 points, in a memory database) drawn under two style sheets that differ only in
// dashing the coast's border and the roads. Views of 512 x 512 pixels at 1:10,000 and tiles of
// zoom 15, each at many places over the map; and a view of ten lines of 10^6 points. The
// dashes run along whole lines, wherever a view or a tile cuts them, so the dashed style costs
// what finding each cut piece's place along its line costs beyond the solid one.
// Counters: ms_per_view, ms_per_tile (arguments: 0 solid, 1 dashed).
// ViewsOfZigzags: a dashed line that crosses the line of a view's left edge a given number of
// times (800, 1,600, 3,200) above the view before it runs down through it: the walk to the view
// costs in proportion to the crossings.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/StyleSheetData.h"
#include "engine/tiles/TileServer.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/Path.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/MapDrawParam.h"

using namespace OrvalisCore;

namespace {

constexpr double kUnitsPerMetre = 32;
constexpr double kSide = 100000 * kUnitsPerMetre;  // the map's side, from (0, 0)
constexpr double kHalfWorldMetres = 20037508.34278922;

std::string DashedMapSheet(bool dashed) {
    const std::string dashes = dashed ? R"( dashArray="6,4")" : "";
    return R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="coast"><shape fill="#b0d8e8" border="#406080" borderWidth="2")" +
           dashes + R"(/></layer>
  <layer name="road"><line width="3" fill="#802020")" +
           dashes + R"(/></layer>
</OrvalisStyleSheet>
)";
}

struct DashedMap {
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    CMemoryMapDataBase* db = nullptr;

    DashedMap() {
        TDataBaseCreateParam param;
        param.projection = String(Text(kWebMercatorDefinition.data(), kWebMercatorDefinition.size()));
        db = static_cast<CMemoryMapDataBase*>(&dataSet->Add(std::make_unique<CMemoryMapDataBase>(param)));
    }

    void Add(int32_t kind, const char* layer, const std::vector<Point>& points) {
        Outline outline;
        Contour& contour = outline.AppendContour();
        for (const Point& p : points) contour.AppendPoint(OutlinePoint(p));
        contour.SetClosed(kind == 2);
        uint64_t id = 0;
        db->InsertMapObject(kind, String(layer), outline, String(""), FeatureInfo(), id, false);
    }

    std::shared_ptr<CMap> MakeMap(int32_t width, int32_t height, bool dashed) const {
        auto map = std::make_shared<CMap>(engine, dataSet, width, height);
        const std::string text = DashedMapSheet(dashed);
        const std::vector<StyleSheetData> sheets{StyleSheetData::FromText(text.data(), text.size())};
        map->SetStyleSheets(&sheets, nullptr, nullptr);
        return map;
    }
};

// A wandering line: steps of about the given length, turning by up to half the turn each time,
// kept on the map.
std::vector<Point> Wander(std::mt19937& random, size_t count, double step, double turning) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Point> points;
    double x = kSide * (0.1 + 0.8 * unit(random));
    double y = kSide * (0.1 + 0.8 * unit(random));
    double heading = 6.283185307179586 * unit(random);
    for (size_t i = 0; i < count; ++i) {
        points.emplace_back(int32_t(x), int32_t(y));
        const double turn = unit(random) - 0.5;
        heading += turning * turn;
        x += step * std::cos(heading);
        y += step * std::sin(heading);
        // Turned back at the map's edge.
        if (x < 0 || x > kSide || y < 0 || y > kSide) {
            heading += 3.141592653589793;
            x = std::clamp(x, 0.0, kSide);
            y = std::clamp(y, 0.0, kSide);
        }
    }
    return points;
}

// The coast (an island of 60,000 vertices, 35 km across on average) and 300 roads of 3,000
// points 15 m apart.
const DashedMap& CoastAndRoads() {
    static const DashedMap world = [] {
        DashedMap m;
        std::mt19937 random(17);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<Point> coast;
        constexpr size_t kCoast = 60000;
        double wobble = 0;
        for (size_t i = 0; i < kCoast; ++i) {
            const double a = 6.283185307179586 * double(i) / kCoast;
            const double noise = unit(random) - 0.5;
            wobble = 0.995 * wobble + 0.002 * noise;
            const double r = kSide * (0.35 + 0.05 * std::sin(7 * a) + wobble);
            coast.emplace_back(int32_t(kSide / 2 + r * std::cos(a)), int32_t(kSide / 2 + r * std::sin(a)));
        }
        m.Add(2, "coast", coast);
        for (int i = 0; i < 300; ++i) m.Add(1, "road", Wander(random, 3000, 15 * kUnitsPerMetre, 0.3));
        return m;
    }();
    return world;
}

// Ten lines of 10^6 points 10 cm apart.
const DashedMap& LongLines() {
    static const DashedMap world = [] {
        DashedMap m;
        std::mt19937 random(23);
        for (int i = 0; i < 10; ++i) m.Add(1, "road", Wander(random, 1000000, 0.1 * kUnitsPerMetre, 0.01));
        return m;
    }();
    return world;
}

// Places spread over the middle of the map (where the coast and the roads are), map units.
std::vector<Point2<double>> Places(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> across(0.1 * kSide, 0.9 * kSide);
    std::vector<Point2<double>> places;
    for (size_t i = 0; i < count; ++i) {
        const double x = across(random);
        const double y = across(random);
        places.emplace_back(x, y);
    }
    return places;
}

void DrawViews(benchmark::State& state, const DashedMap& world, size_t views) {
    const auto map = world.MakeMap(512, 512, state.range(0) != 0);
    map->SetScaleDenominator(10000);
    const std::vector<Point2<double>> places = Places(views, 3);
    C32BitColorBitmapGraphicsContext target(world.engine, 512, 512);
    CMapDrawParam param;
    param.drawLabels = false;
    for (auto _ : state) {
        for (const Point2<double>& place : places) {
            map->SetViewCenter(place, CoordinateType::MapUnits, Point2<double>(0, 0), false);
            map->Draw(target, param, 0);
            benchmark::DoNotOptimize(target.Bitmap()->Data());
        }
    }
    state.counters["ms_per_view"] = benchmark::Counter(double(state.iterations() * views) / 1000,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Views(benchmark::State& state) { DrawViews(state, CoastAndRoads(), 200); }
void ViewsOfLongLines(benchmark::State& state) { DrawViews(state, LongLines(), 10); }

void ViewsOfZigzags(benchmark::State& state) {
    const int64_t crossings = state.range(0);
    DashedMap world;
    // The view's left edge line at x = 0.5 * kSide; the view 512 pixels of 2.6 m square below
    // the zigzag, which goes down 400 m above it, 8 m to either side of the edge line.
    const double left = 0.5 * kSide, top = 0.5 * kSide;
    std::vector<Point> points;
    for (int64_t i = 0; i <= crossings; ++i)
        points.emplace_back(int32_t(left + (i % 2 ? 8 : -8) * kUnitsPerMetre),
                            int32_t(top + (800 - 400 * double(i) / double(crossings)) * kUnitsPerMetre));
    points.emplace_back(int32_t(left + 600 * kUnitsPerMetre), int32_t(top - 2000 * kUnitsPerMetre));
    world.Add(1, "road", points);
    const auto map = world.MakeMap(512, 512, true);
    map->SetScaleDenominator(10000);
    map->SetViewCenter(Point2<double>(left, top), CoordinateType::MapUnits, Point2<double>(-0.5, -0.5), false);
    C32BitColorBitmapGraphicsContext target(world.engine, 512, 512);
    CMapDrawParam param;
    param.drawLabels = false;
    for (auto _ : state) {
        map->Draw(target, param, 0);
        benchmark::DoNotOptimize(target.Bitmap()->Data());
    }
    state.counters["ms_per_view"] = benchmark::Counter(double(state.iterations()) / 1000,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Tiles(benchmark::State& state) {
    const DashedMap& world = CoastAndRoads();
    const auto map = world.MakeMap(256, 256, state.range(0) != 0);
    CTileServer server(map, nullptr, 256, 0);
    // Tiles of zoom 15 around the places (the map lies at the equator east of 0 degrees).
    std::vector<std::pair<int32_t, int32_t>> tiles;
    const double tilesAcross = std::ldexp(1.0, 15);
    for (const Point2<double>& place : Places(64, 5)) {
        const double x = place.x / kUnitsPerMetre, y = place.y / kUnitsPerMetre;
        tiles.emplace_back(int32_t((x + kHalfWorldMetres) / (2 * kHalfWorldMetres) * tilesAcross),
                           int32_t((kHalfWorldMetres - y) / (2 * kHalfWorldMetres) * tilesAcross));
    }
    for (auto _ : state) {
        server.OnDynamicDataChange();
        for (const auto& [x, y] : tiles) benchmark::DoNotOptimize(server.DrawTile(15, x, y));
    }
    state.counters["ms_per_tile"] = benchmark::Counter(double(state.iterations() * tiles.size()) / 1000,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(Views)->ArgName("dashed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Tiles)->ArgName("dashed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewsOfLongLines)->ArgName("dashed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewsOfZigzags)->ArgName("crossings")->Arg(800)->Arg(1600)->Arg(3200)->Unit(benchmark::kMillisecond);
