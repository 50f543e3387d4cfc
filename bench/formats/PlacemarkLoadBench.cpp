// Loading many distinct named points that all lie at one spot (a city's worth of
// placemarks geocoded to its centre) into a memory database: from KML, where the import
// drops duplicates of what is there, beside the same points from GPX, which adds them all.
// The ratio of the two shows what looking for duplicates costs.
// Also lines that all have one bounding box: lines crafted so that their contents share
// one hash under an unkeyed hash, beside random lines; the import must not compare each
// with all the others.
// Besides, one placemark of many Polygons, apart or overlapping, whose union the import
// works out.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "../../tests/support/ContentHashCollisions.h"
#include "base/InputStream.h"
#include "formats/MapDataBaseFiles.h"
#include "formats/kml/KmlReader.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;

namespace {

std::string PlacemarkKml(int64_t count) {
    std::string kml =
        "<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'><Document>\n";
    for (int64_t i = 0; i < count; ++i)
        kml += "<Placemark><name>Place " + std::to_string(i) +
               "</name><Point><coordinates>8.5417,47.3769,0</coordinates></Point></Placemark>\n";
    return kml + "</Document></kml>\n";
}

std::string WaypointGpx(int64_t count) {
    std::string gpx =
        "<?xml version='1.0' encoding='UTF-8'?>\n<gpx version='1.1' creator='bench' "
        "xmlns='http://www.topografix.com/GPX/1/1'>\n";
    for (int64_t i = 0; i < count; ++i)
        gpx += "<wpt lat='47.3769' lon='8.5417'><name>Place " + std::to_string(i) + "</name></wpt>\n";
    return gpx + "</gpx>\n";
}

TDataBaseCreateParam MercatorParam() {
    TDataBaseCreateParam param;
    param.projection = String(kWebMercatorDefinition);
    return param;
}

template <class TLoad>
void LoadPoints(benchmark::State& state, const std::string& text, TLoad load) {
    const size_t expected = size_t(state.range(0));
    for (auto _ : state) {
        auto db = std::make_unique<CMemoryMapDataBase>(MercatorParam());
        MemoryInputStream stream(text.data(), text.size());
        load(*db, stream);
        state.PauseTiming();  // the database's deletion is no part of loading
        const size_t loaded = db->ObjectCount();
        db.reset();
        state.ResumeTiming();
        if (loaded != expected) {
            state.SkipWithError("points lost");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void PointsAtOneSpotFromKml(benchmark::State& state) {
    const std::string kml = PlacemarkKml(state.range(0));
    LoadPoints(state, kml, [](CMemoryMapDataBase& db, MInputStream& stream) { LoadKml(db, stream); });
}
BENCHMARK(PointsAtOneSpotFromKml)->Arg(5000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

void PointsAtOneSpotFromGpx(benchmark::State& state) {
    const std::string gpx = WaypointGpx(state.range(0));
    LoadPoints(state, gpx, [](CMemoryMapDataBase& db, MInputStream& stream) {
        XmlErrorPosition position;
        LoadGpx(db, stream, position);
    });
}
BENCHMARK(PointsAtOneSpotFromGpx)->Arg(5000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lines whose four points a KML file gives exactly (each map point back from its degrees
// written with 17 digits), from the minimum to the maximum corner of a box 16,777 km wide.
std::string LinesKml(int64_t count, bool crafted) {
    const CMemoryMapDataBase db(MercatorParam());
    auto degrees = [&db](const Point& p) {
        double lon = 0, lat = 0;
        db.MapUnitsToDegrees(PointFP(p.x, p.y), lon, lat);
        return std::pair{lon, lat};
    };
    auto usable = [&](const Point& p) {
        const auto [lon, lat] = degrees(p);
        Point back;
        db.DegreesToMapPoint(lon, lat, back);
        return back == p;
    };
    const Rect box(-(1 << 28), -(1 << 28), 1 << 28, 1 << 28);
    std::string kml =
        "<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'><Document>\n";
    for (const OrvalisTest::CraftedLine& line : OrvalisTest::CraftedLines(size_t(count), box, crafted, 9, usable)) {
        kml += "<Placemark><LineString><coordinates>";
        for (const Point& p : line) {
            const auto [lon, lat] = degrees(p);
            kml += fmt::format("{:.17g},{:.17g} ", lon, lat);
        }
        kml += "</coordinates></LineString></Placemark>\n";
    }
    return kml + "</Document></kml>\n";
}

// range(1): 1 for the crafted lines, 0 for random ones.
void LinesOfOneBoxFromKml(benchmark::State& state) {
    const std::string kml = LinesKml(state.range(0), state.range(1) != 0);
    state.counters["MB"] = double(kml.size()) / 1e6;
    LoadPoints(state, kml, [](CMemoryMapDataBase& db, MInputStream& stream) { LoadKml(db, stream); });
}
BENCHMARK(LinesOfOneBoxFromKml)
    ->ArgsProduct({{20000}, {1, 0}})
    ->ArgNames({"lines", "crafted"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One placemark of many Polygons in a MultiGeometry, each a square island with a square
// lake, laid out in rows: apart (as the KML writer writes an object of many islands), or
// each overlapping its neighbour, so that their union takes new rings.
std::string IslandKml(int64_t count, bool overlapping) {
    std::string kml =
        "<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'><Document>"
        "<Placemark><name>islands</name><MultiGeometry>\n";
    const double step = 0.001;
    const double side = overlapping ? 0.0015 : 0.0008;
    for (int64_t i = 0; i < count; ++i) {
        const double x = 8 + double(i % 128) * step;
        const double y = 47 + double(i / 128) * step;
        const auto ring = [](double minX, double minY, double size, bool clockwise) {
            const double maxX = minX + size, maxY = minY + size;
            return clockwise ? fmt::format("{},{} {},{} {},{} {},{} {},{}", minX, minY, minX, maxY, maxX, maxY, maxX,
                                           minY, minX, minY)
                             : fmt::format("{},{} {},{} {},{} {},{} {},{}", minX, minY, maxX, minY, maxX, maxY, minX,
                                           maxY, minX, minY);
        };
        kml += "<Polygon><outerBoundaryIs><LinearRing><coordinates>" + ring(x, y, side, false) +
               "</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>" +
               ring(x + side / 4, y + side / 4, side / 4, true) +
               "</coordinates></LinearRing></innerBoundaryIs></Polygon>\n";
    }
    return kml + "</MultiGeometry></Placemark></Document></kml>\n";
}

void IslandsFromKml(benchmark::State& state) {
    const std::string kml = IslandKml(state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        auto db = std::make_unique<CMemoryMapDataBase>(MercatorParam());
        MemoryInputStream stream(kml.data(), kml.size());
        LoadKml(*db, stream);
        state.PauseTiming();
        const size_t loaded = db->ObjectCount();
        db.reset();
        state.ResumeTiming();
        if (loaded != 1) {
            state.SkipWithError("islands lost");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(IslandsFromKml)
    ->ArgNames({"polygons", "overlapping"})
    ->Args({1000, 0})
    ->Args({16000, 0})
    ->Args({1000, 1})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
