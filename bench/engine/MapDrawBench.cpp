// Drawing a map through CMap::Draw with a style sheet: a 256 x 256 tile and a 1920 x 1080
// view at three scales, each beside rsvg-convert drawing the SVG export of the objects in
// view (its start-up, timed on an empty document of the size, is to be taken off); and the
// hit test of CMap::FindInDisplay with 10^4 objects in view beside drawing that view.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../style/RsvgRun.h"
#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"
#include "base/FileInputStream.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"
#include "style/LayerStyle.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"

using namespace OrvalisCore;

namespace {

// That makes 32 map units to the metre.
constexpr int32_t kExtent = 3200000;  // map units, 100 km

// The layer names must match those Scene writes to its map file, and Svg relies on the order
// water, road, path. Svg reads the widths and dashes from the built style but repeats the colours
// as literals, so a colour changed here must be changed there too.
const char kSheet[] = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="water"><shape fill="#b0d8e8" border="#406080" borderWidth="1.5"/></layer>
  <layer name="road" road="yes"><line width="9" fill="#ffe080" border="#303030" borderWidth="1.5"/></layer>
  <layer name="path"><line width="2" fill="#a02020" dashArray="5,3"/></layer>
</OrvalisStyleSheet>
)";

// A map of hexagonal lakes and three-point roads and paths spread over the extent.
struct Scene {
    // The scene's own copy of what goes into the map file, kept so that Svg can export the same
    // objects the map draws.
    struct Shape {
        int kind;  // 0 water, 1 road, 2 path
        std::vector<Point> points;
    };

    // Generates the objects, writes them to a temporary map file and opens that file as the map's
    // only database, so drawing reads its objects through the file format. The style sheet is set
    // last, once the map exists.
    Scene(int32_t width, int32_t height, int objects) {
        // A map file of the test writer (100 km square at the equator, Web Mercator).
        OrvalisTest::Ovm1TestMap file;
        // The position of each layer is the shape's kind, which indexes this list when objects are
        // added.
        file.layers = {{"water", {}}, {"road", {}}, {"path", {}}};
        // The fixed seed gives scenes with the same object count the same objects, so the map and
        // rsvg-convert draw the same content.
        std::mt19937 random(11);
        // Yields 100000 to 3099999. Lakes reach at most 33999 from their centre and line points at
        // most 50000 from theirs, so every object stays inside the extent.
        auto coordinate = [&] { return int32_t(random() % (kExtent - 200000)) + 100000; };
        for (int i = 0; i < objects; ++i) {
            Shape shape;
            // The kinds take turns: 3000 objects make 1000 lakes, 1000 roads and 1000 paths.
            shape.kind = i % 3;
            std::vector<OrvalisTest::Ovm1Point> points;
            if (shape.kind == 0) {
                const int32_t x = coordinate(), y = coordinate(), r = 4000 + int32_t(random() % 30000);
                for (int k = 0; k < 6; ++k) {
                    // Corners lie 60 degrees apart, beginning at (x + r, y) for k = 0.
                    const double a = k * 3.14159265358979 / 3;
                    shape.points.emplace_back(x + int32_t(r * std::cos(a)), y + int32_t(r * std::sin(a)));
                }
            } else {
                const int32_t x = coordinate(), y = coordinate();
                for (int k = 0; k < 3; ++k)
                    shape.points.emplace_back(x + int32_t(random() % 100000) - 50000,
                                              y + int32_t(random() % 100000) - 50000);
            }
            for (const Point& p : shape.points) points.push_back({p.x, p.y});
            file.layers[size_t(shape.kind)].objects.push_back(shape.kind == 0 ? OrvalisTest::Ovm1Object::Polygon(points)
                                                                              : OrvalisTest::Ovm1Object::Line(points));
            // Must follow the uses of shape.points above, as the move empties the shape.
            shapes.push_back(std::move(shape));
        }
        temp = std::make_unique<OrvalisTest::TempFile>(file.Build());
        stream = std::make_unique<FileInputStream>(temp->Path(), 65536, 64);
        // The database is given the stream itself, so the stream has to stay alive as long as the
        // data set does.
        dataSet->Add(std::make_unique<CType1MapDataBase>(*stream, 6));
        map = std::make_unique<CMap>(engine, dataSet, width, height);
        // The - 1 leaves out the literal's terminating zero, which is not part of the XML.
        const std::vector<StyleSheetData> sheets{StyleSheetData::FromText(kSheet, sizeof kSheet - 1)};
        map->SetStyleSheets(&sheets, nullptr, nullptr);
    }

    // The objects as SVG in the view's pixels, in the widths of the built style.
    std::string Svg() {
        // Holding the shared pointer keeps the style alive while the references into its layers
        // are used. Indices 0 to 2 follow the order of the sheet.
        const std::shared_ptr<CMapStyle> style = map->SharedMapStyle();
        const TObjectStyle& water = style->layers[0]->style;
        const TObjectStyle& road = style->layers[1]->style;
        const TObjectStyle& path = style->layers[2]->style;
        // One path string for each kind: all lakes, all roads and all paths are each joined into a
        // single SVG path.
        std::string d[3];
        // The view widened by 100 pixels on each side; a shape is exported when at least one of
        // its points falls inside.
        const RectFP near(-100, -100, map->Width() + 100, map->Height() + 100);
        for (const Shape& shape : shapes) {
            std::string one;
            bool seen = false;
            for (size_t i = 0; i < shape.points.size(); ++i) {
                double x = shape.points[i].x, y = shape.points[i].y;
                // Overwrites x and y with pixels of the map's current view, so any zoom has to be
                // applied before Svg is called.
                map->ConvertPoint(x, y, CoordinateType::MapUnits, CoordinateType::DisplayPixels);
                seen = seen || (x > near.minX && x < near.maxX && y > near.minY && y < near.maxY);
                // The first point moves the pen and later ones draw lines, as in "M10.00
                // 20.00L30.00 40.00". Lakes get a closing Z below.
                one += fmt::format("{}{:.2f} {:.2f}", i ? "L" : "M", x, y);
            }
            // Only what is in view or near it, as the map gathers it.
            if (seen) d[shape.kind] += shape.kind == 0 ? one + "Z" : one;
        }
        // Elements paint in document order: background, lakes, roads, paths. A road is stroked
        // twice, at full width in the border colour and then narrower in the fill colour, leaving
        // the border visible on both sides. Width 9 with border 1.5 gives an inner stroke of 9 - 2
        // * 1.5 = 6.
        return fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}">)", map->Width(),
                           map->Height()) +
               fmt::format(R"(<rect width="100%" height="100%" fill="#f0ead8"/>)") +
               fmt::format(
                   R"(<path d="{}" fill="#b0d8e8" stroke="#406080" stroke-width="{}" stroke-linejoin="round"/>)", d[0],
                   water.borderWidth) +
               fmt::format(
                   R"(<path d="{}" fill="none" stroke="#303030" stroke-width="{}" stroke-linecap="round" stroke-linejoin="round"/>)",
                   d[1], road.line.width) +
               fmt::format(
                   R"(<path d="{}" fill="none" stroke="#ffe080" stroke-width="{}" stroke-linecap="round" stroke-linejoin="round"/>)",
                   d[1], road.line.width - 2 * road.line.borderWidth) +
               fmt::format(
                   R"(<path d="{}" fill="none" stroke="#a02020" stroke-width="{}" stroke-dasharray="{} {}" stroke-linejoin="round"/>)",
                   d[2], path.line.width, (*path.line.dashArray)[0], (*path.line.dashArray)[1]) +
               "</svg>";
    }

    // The order of these members matters. They are destroyed from last to first, so the map and
    // data set go before the stream they read from, and the stream before its temporary file.
    std::unique_ptr<OrvalisTest::TempFile> temp;
    std::unique_ptr<FileInputStream> stream;
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    std::unique_ptr<CMap> map;
    std::vector<Shape> shapes;
};

// Zoom 1 shows the whole extent; 4 and 16 a quarter and a sixteenth of it across.
void Zoom(CMap& map, int64_t zoom) {
    // Zooms about the centre of the view without turning it. At zoom 1 the map keeps the view it
    // was created with.
    if (zoom > 1) map.RotateAndZoom(0, double(zoom), map.Width() / 2.0, map.Height() / 2.0);
}

// Scene, zoom and target are set up before the loop, so only CMap::Draw is timed, repeatedly over
// the same bitmap. The argument is the zoom, so every benchmark that calls this must be registered
// with one.
void Draw(benchmark::State& state, int32_t width, int32_t height, int objects) {
    Scene scene(width, height, objects);
    Zoom(*scene.map, state.range(0));
    C32BitColorBitmapGraphicsContext target(scene.engine, width, height);
    const CMapDrawParam param;
    for (auto _ : state) {
        scene.map->Draw(target, param, 0);
        benchmark::DoNotOptimize(target.Bitmap()->Data());
    }
    // The share of pixels not left in the background colour: that objects were drawn.
    const Bitmap& b = *target.Bitmap();
    // The top left pixel stands for the background, so the share is meaningful only while no
    // object covers that corner. Pixels are compared as 4 bytes.
    const uint8_t* background = b.Row(0);
    uint64_t drawn = 0;
    for (uint32_t y = 0; y < b.Height(); ++y)
        for (uint32_t x = 0; x < b.Width(); ++x) drawn += std::memcmp(b.Row(y) + 4 * x, background, 4) != 0;
    state.counters["drawn"] = double(drawn) / (double(b.Width()) * b.Height());
}

// Builds the same scene and zoom as Draw. The SVG text is complete before TimeRsvg is called, and
// the zoom is added to the name, as in "map-tile-4", to keep the runs apart.
void DrawRsvg(benchmark::State& state, int32_t width, int32_t height, int objects, const char* name) {
    Scene scene(width, height, objects);
    Zoom(*scene.map, state.range(0));
    OrvalisBench::TimeRsvg(state, scene.Svg(), fmt::format("{}-{}", name, state.range(0)));
}

void EmptyRsvg(benchmark::State& state, int32_t width, int32_t height, const char* name) {
    OrvalisBench::TimeRsvg(
        state, fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{}" height="{}"/>)", width, height), name);
}

void Tile256(benchmark::State& state) { Draw(state, 256, 256, 3000); }
void Tile256Rsvg(benchmark::State& state) { DrawRsvg(state, 256, 256, 3000, "map-tile"); }
void Empty256Rsvg(benchmark::State& state) { EmptyRsvg(state, 256, 256, "map-tile-empty"); }
void View1080(benchmark::State& state) { Draw(state, 1920, 1080, 3000); }
void View1080Rsvg(benchmark::State& state) { DrawRsvg(state, 1920, 1080, 3000, "map-view"); }
void Empty1080Rsvg(benchmark::State& state) { EmptyRsvg(state, 1920, 1080, "map-view-empty"); }

// 10^4 objects, all in view.
void FindInDisplay10k(benchmark::State& state) {
    Scene scene(1920, 1080, 10000);
    uint64_t found = 0;
    // The point is the centre of the 1920 x 1080 view.
    for (auto _ : state) found = scene.map->FindInDisplay(Point(960, 540), 8, 100).size();
    state.counters["found"] = double(found);
}
void Draw10k(benchmark::State& state) { Draw(state, 1920, 1080, 10000); }

}  // namespace

BENCHMARK(Tile256)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
// Timed by the wall clock, since rsvg-convert works in a process of its own and its CPU time would
// not show in this one.
BENCHMARK(Tile256Rsvg)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Empty256Rsvg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(View1080)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(View1080Rsvg)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Empty1080Rsvg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FindInDisplay10k)->Unit(benchmark::kMillisecond);
// Needs the argument 1 because Draw reads the zoom from it; this keeps the same view as
// FindInDisplay10k, which sets no zoom.
BENCHMARK(Draw10k)->Arg(1)->Unit(benchmark::kMillisecond);
