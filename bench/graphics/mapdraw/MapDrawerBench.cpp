// The object pass of a 256 x 256 tile (areas with borders, roads with casings, dashed
// paths) beside rsvg-convert drawing the SVG export of the same shapes; rsvg-convert's
// start-up, timed on an empty document, is to be taken off its time.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../style/RsvgRun.h"
#include "MapDrawFixture.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "graphics/mapdraw/MapStore.h"
#include "style/ObjectStyle.h"

using namespace OrvalisCore;

namespace {

constexpr int kSize = 256;

// SVG colour of a paint colour (red in the low byte).
std::string Hex(uint32_t c) { return fmt::format("#{:02x}{:02x}{:02x}", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Holds one set of shapes in two forms, as map objects for MapDrawer and as SVG text for
// rsvg-convert. The constructor feeds both from the same integer points, so a change to a shape or
// style must reach both sides for the times to stay comparable.
struct Tile {
    Tile() : map(kSize, kSize) {
        // The reference is read again when the SVG is written, after two more AddLayer calls, so
        // AddLayer must leave earlier styles where they are.
        TObjectStyle& area = map.AddLayer(u"area", 1);
        // Red is in the low byte, so Hex writes this fill as #e8d8b0. It drops the alpha byte,
        // which loses nothing while the colours are opaque.
        area.fill = TPaint{0xFFB0D8E8, nullptr};
        area.border = TPaint{0xFF406080, nullptr};
        area.borderWidth = 1.5;
        TObjectStyle& road = map.AddLayer(u"road", 2);
        road.line.width = 9;
        // The casing lies within the line's width: 9 - 2 * 1.5 leaves the 6 used for the centre
        // stroke in the SVG.
        road.line.borderWidth = 1.5;
        road.line.fill = TPaint{0xFF80E0FF, nullptr};
        road.line.border = TPaint{0xFF303030, nullptr};
        TObjectStyle& path = map.AddLayer(u"path", 3);
        path.line.width = 2;
        path.line.fill = TPaint{0xFF2020A0, nullptr};
        path.line.dashArray = std::make_shared<DashArray>(DashArray{5, 3});

        // A fixed seed and plain remainders, instead of a library distribution, give the same
        // shapes with every standard library.
        std::mt19937 random(7);
        auto coordinate = [&] { return int32_t(random() % kSize); };
        std::string areas, casings, centres, paths;
        for (int i = 0; i < 60; ++i) {
            // The radius runs from 6 to 25, so hexagons near an edge reach outside the tile.
            const int32_t x = coordinate(), y = coordinate(), r = 6 + int32_t(random() % 20);
            std::vector<Point> points;
            for (int k = 0; k < 6; ++k) {
                const double a = k * 3.14159265358979 / 3;
                // The casts cut towards zero: with r = 6 and k = 1 the vertical offset 5.196
                // becomes 5.
                points.emplace_back(x + int32_t(r * std::cos(a)), y + int32_t(r * std::sin(a)));
            }
            Add(MapObjectType::Polygon, u"area", points);
            // All areas join one path element. Their corners run in the same direction, so under
            // SVG's default nonzero rule overlapping hexagons stay filled.
            areas += Path(points, true);
        }
        for (int i = 0; i < 40; ++i) {
            const std::vector<Point> points = {{coordinate(), coordinate()}, {coordinate(), coordinate()},
                                               {coordinate(), coordinate()}};
            // Odd rounds make roads and even ones paths, 20 of each; the choice of SVG string
            // below must use the same parity.
            Add(MapObjectType::Line, i % 2 ? u"road" : u"path", points);
            (i % 2 ? centres : paths) += Path(points, false);
        }
        casings = centres;
        // Later elements paint over earlier ones: areas, casings, centres, then paths. Colours
        // come from the styles, but the widths and the dash pattern are literals to be kept in
        // step by hand.
        svg = fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}">)", kSize) +
              fmt::format(R"(<path d="{}" fill="{}" stroke="{}" stroke-width="1.5" stroke-linejoin="round"/>)", areas,
                          Hex(area.fill.color), Hex(area.border.color)) +
              fmt::format(R"(<path d="{}" fill="none" stroke="{}" stroke-width="9" stroke-linecap="round" stroke-linejoin="round"/>)",
                          casings, Hex(road.line.border.color)) +
              fmt::format(R"(<path d="{}" fill="none" stroke="{}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>)",
                          centres, Hex(road.line.fill.color)) +
              fmt::format(R"(<path d="{}" fill="none" stroke="{}" stroke-width="2" stroke-dasharray="5 3" stroke-linejoin="round"/>)",
                          paths, Hex(path.line.fill.color)) +
              "</svg>";
        // Made after the last Add, so that it covers all the objects, and only once, which keeps
        // gathering out of the timed loop. The 64 pixel margin takes in hexagons that overhang the
        // tile by up to 25.
        store = std::make_shared<CMapStore>(map, nullptr, RectFP(-64, -64, kSize + 64, kSize + 64), false, 1);
    }

    void Add(MapObjectType kind, const char16_t* layer, const std::vector<Point>& points) {
        Outline outline;
        Contour& c = outline.AppendContour();
        for (const Point& p : points) c.AppendPoint(OutlinePoint(p));
        c.SetClosed(kind == MapObjectType::Polygon);
        map.AddOutline(kind, layer, outline, u"", FeatureInfo::DefaultValue);
    }
    // Points (1, 2) and (3, 4) give "M1 2L3 4", with a final "Z" if closed. Each path opens with
    // its own "M", so the results can simply be joined.
    static std::string Path(const std::vector<Point>& points, bool closed) {
        std::string d;
        for (size_t i = 0; i < points.size(); ++i) d += fmt::format("{}{} {}", i ? "L" : "M", points[i].x, points[i].y);
        return closed ? d + "Z" : d;
    }

    OrvalisTest::TDrawTestMap map;
    std::shared_ptr<CMapStore> store;
    std::string svg;
};

// Whichever benchmark asks first builds the tile, before its timing starts; the others share it.
Tile& TheTile() {
    static Tile tile;
    return tile;
}

void ObjectPass256(benchmark::State& state) {
    Tile& tile = TheTile();
    C32BitColorBitmapGraphicsContext target(nullptr, kSize, kSize);
    for (auto _ : state) {
        target.Clear();
        // A new drawer each round puts its construction, like the Clear above, into the measured
        // time, while the store is shared by all rounds.
        MapDrawer drawer(tile.map, target, nullptr, nullptr, nullptr, nullptr);
        drawer.SetStore(tile.store);
        drawer.DrawObjects(0, 3);
        benchmark::DoNotOptimize(target.Bitmap()->Data());
    }
}

void ObjectPass256Rsvg(benchmark::State& state) { OrvalisBench::TimeRsvg(state, TheTile().svg, "map-objects"); }

// The canvas has the tile's size, so the two rsvg-convert runs differ only in the shapes.
void Empty256Rsvg(benchmark::State& state) {
    OrvalisBench::TimeRsvg(
        state, fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}"/>)", kSize),
        "map-objects-empty");
}

}  // namespace

// Wall-clock time is needed for the comparison, as the CPU time of this process leaves out the
// work done in rsvg-convert's own process.
BENCHMARK(ObjectPass256)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ObjectPass256Rsvg)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Empty256Rsvg)->Unit(benchmark::kMicrosecond)->UseRealTime();
