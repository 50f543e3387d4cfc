// Drawing through a framework beside drawing with its parts directly: a 1024 x 1024 map
// bitmap at three scales (Framework::MapBitmap beside CMap::Draw into the same bitmap with
// the same draw parameters) and 256 x 256 tiles (Framework::TileBitmap beside a tile server
// made over the framework's own map and draw parameters), so that the difference is the
// framework's own overhead. The floor is one gdal_rasterize process burning the same
// polygons, written once as GeoJSON, into a 1024 x 1024 raster; its time includes starting
// the process and reading the file, and nothing is subtracted.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrameworkBenchSupport.h"
#include "base/String.h"
#include "engine/Map.h"
#include "engine/tiles/TileServer.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "framework/api/FrameworkParam.h"
#include "geometry/Path.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/text/Typeface.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kExtent = 3200000;  // map units from the origin, both ways
constexpr int32_t kPolygons = 10000;
constexpr int32_t kSide = 1024;
constexpr int32_t kTileZoom = 12;

const std::string kSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="land"><shape fill="#40a040" border="#204020" borderWidth="1"/></layer>
</OrvalisStyleSheet>
)";

// The polygons, rectangles of random size scattered over the extent, in map units, each
// as its four corners.
const std::vector<std::vector<Point>>& Polygons() {
    static const std::vector<std::vector<Point>> polygons = [] {
        std::vector<std::vector<Point>> result;
        std::mt19937 random(5);
        for (int32_t i = 0; i < kPolygons; ++i) {
            const int32_t x = int32_t(random() % (kExtent - 40000)) + 10000;
            const int32_t y = int32_t(random() % (kExtent - 40000)) + 10000;
            const int32_t w = int32_t(random() % 20000) + 1000, h = int32_t(random() % 20000) + 1000;
            result.push_back({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
        }
        return result;
    }();
    return polygons;
}

// A framework over an in-memory Web Mercator map holding the polygons, with the built-in
// font, showing a 1024 x 1024 view at the middle of the extent.
std::unique_ptr<Framework> MakeFramework() {
    std::unique_ptr<CMemoryMapDataBase> map = OrvalisBench::NewWebMercatorMap();
    for (const std::vector<Point>& polygon : Polygons()) {
        uint64_t id = 0;  // a new identifier for each
        map->InsertMapObject(2, Text(u"land"), Outline(Rect(polygon[0].x, polygon[0].y, polygon[2].x, polygon[2].y)),
                             Text(u""), FeatureInfo(), id, true);
    }
    std::unique_ptr<Framework> framework = OrvalisBench::FrameworkOverMap(std::move(map), kSheet, kSide, kSide);
    // Single tiles, drawn each time, on both sides of the tile comparison.
    framework->SetMetatileShift(0);
    if (framework->SetViewCenter(kExtent / 2, kExtent / 2, CoordinateType::MapUnits))
        throw std::runtime_error("view");
    return framework;
}

// The three scales of the view: a town, a region, the whole extent.
const int64_t kScales[] = {25000, 100000, 400000};

void BM_FrameworkMapBitmap(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = MakeFramework();
    framework->SetScaleDenominator(double(state.range(0)));
    uint32_t code = 0;
    for (auto _ : state) {
        framework->ForceRedraw();
        benchmark::DoNotOptimize(framework->MapBitmap(code));
        if (code) state.SkipWithError("drawing failed");
    }
}
BENCHMARK(BM_FrameworkMapBitmap)->ArgName("scale")->Arg(kScales[0])->Arg(kScales[1])->Arg(kScales[2])->Unit(benchmark::kMillisecond);

// The map drawn directly into the framework's bitmap with the framework's draw parameters.
void BM_MapDraw(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = MakeFramework();
    framework->SetScaleDenominator(double(state.range(0)));
    CMap& map = *framework->Map();
    C32BitColorBitmapGraphicsContext& target = *framework->MapGraphicsContext();
    for (auto _ : state) {
        map.Draw(target, *framework->DrawParam(), 0);
        benchmark::DoNotOptimize(target.Bitmap());
    }
}
BENCHMARK(BM_MapDraw)->ArgName("scale")->Arg(kScales[0])->Arg(kScales[1])->Arg(kScales[2])->Unit(benchmark::kMillisecond);

// The tiles of zoom 12 over the extent (columns and rows from the origin up and right),
// taken in turn.
struct TileWalk {
    int32_t index = 0;
    void Next(int32_t& x, int32_t& y) {
        const int32_t half = 1 << (kTileZoom - 1);
        x = half + index % 8;
        y = half - 1 - (index / 8) % 8;
        ++index;
    }
};

void BM_FrameworkTileBitmap(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = MakeFramework();
    TileWalk walk;
    uint32_t code = 0;
    for (auto _ : state) {
        int32_t x = 0, y = 0;
        walk.Next(x, y);
        Bitmap tile = framework->TileBitmap(code, 256, kTileZoom, x, y, nullptr);
        if (code) state.SkipWithError("drawing failed");
        benchmark::DoNotOptimize(tile);
    }
}
BENCHMARK(BM_FrameworkTileBitmap)->Unit(benchmark::kMillisecond);

void BM_TileServerDrawTile(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = MakeFramework();
    CTileServer server(framework->Map(), framework->DrawParam(), 256, 0);
    TileWalk walk;
    for (auto _ : state) {
        int32_t x = 0, y = 0;
        walk.Next(x, y);
        std::unique_ptr<Bitmap> tile = server.DrawTile(kTileZoom, x, y);
        benchmark::DoNotOptimize(tile);
    }
}
BENCHMARK(BM_TileServerDrawTile)->Unit(benchmark::kMillisecond);

// One gdal_rasterize run over the polygons in degrees, into a 1024 x 1024 byte raster over
// the view's area at the middle scale. Skipped where gdal_rasterize is not installed.
void BM_GdalRasterize(benchmark::State& state) {
    if (std::system("command -v gdal_rasterize >/dev/null 2>&1") != 0) {
        state.SkipWithError("gdal_rasterize is not installed");
        return;
    }
    const std::unique_ptr<Framework> framework = MakeFramework();
    framework->SetScaleDenominator(double(state.range(0)));
    const std::string base = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/orvalis-bench-" +
                             std::to_string(int64_t(std::random_device()()));
    const std::string json = base + ".geojson", raster = base + ".tif";
    {
        std::ofstream out(json);
        out.precision(10);
        out << R"({"type":"FeatureCollection","features":[)";
        bool first = true;
        for (const std::vector<Point>& polygon : Polygons()) {
            std::vector<double> coords;
            for (const Point& point : polygon) coords.insert(coords.end(), {double(point.x), double(point.y)});
            coords.insert(coords.end(), {double(polygon[0].x), double(polygon[0].y)});
            framework->ConvertCoords(coords.data(), coords.size(), CoordinateType::MapUnits, CoordinateType::Degrees);
            out << (first ? "" : ",") << R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[[)";
            for (size_t i = 0; i < coords.size(); i += 2) out << (i ? "," : "") << '[' << coords[i] << ',' << coords[i + 1] << ']';
            out << "]]}}";
            first = false;
        }
        out << "]}";
    }
    double corners[4] = {0, double(kSide), double(kSide), 0};
    framework->ConvertCoords(corners, 4, CoordinateType::DisplayPixels, CoordinateType::Degrees);
    const std::string command = "gdal_rasterize -q -burn 255 -ot Byte -ts 1024 1024 -te " + std::to_string(corners[0]) +
                                " " + std::to_string(corners[1]) + " " + std::to_string(corners[2]) + " " +
                                std::to_string(corners[3]) + " " + json + " " + raster;
    for (auto _ : state) {
        std::remove(raster.c_str());
        if (std::system(command.c_str()) != 0) state.SkipWithError("gdal_rasterize failed");
    }
    std::remove(json.c_str());
    std::remove(raster.c_str());
}
BENCHMARK(BM_GdalRasterize)->ArgName("scale")->Arg(kScales[1])->Unit(benchmark::kMillisecond);

}  // namespace
