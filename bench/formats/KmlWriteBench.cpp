// Writing one polygon object of many rings as KML. Each ring's place among the others
// (outer ring or hole) is worked out for the write: small rings inside a large ring of
// 100,000 points should cost about as much as the same rings beside it as islands, and
// 1,000 rings nested one in another should not cost each ring a walk round all the
// rings around it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "base/OutputStream.h"
#include "base/String.h"
#include "formats/kml/KmlWriter.h"
#include "geometry/Path.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;

namespace {

// A regular polygon of n points round (cx, cy), in map units.
void AppendKmlBenchRing(Outline& outline, double cx, double cy, double radius, int32_t n) {
    Contour& contour = outline.AppendContour();
    for (int32_t i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * i / n;
        contour.AppendPoint(OutlinePoint(int32_t(std::lround(cx + radius * std::cos(angle))),
                                         int32_t(std::lround(cy + radius * std::sin(angle)))));
    }
    contour.SetClosed(true);
}

// A ring of 100,000 points (some 1,000 km across) with octagons on a grid inside it, or
// the same octagons moved out beside it.
Outline KmlBenchRingWithSmallRings(int32_t count, bool inside) {
    constexpr double radius = 16'000'000;
    Outline outline;
    AppendKmlBenchRing(outline, 0, 0, radius, 100'000);
    const int32_t side = int32_t(std::ceil(std::sqrt(double(count))));
    const double span = radius * 1.2;  // within the square inside the ring
    const double step = span / side;
    const double shift = inside ? 0 : 3 * radius;
    for (int32_t k = 0; k < count; ++k)
        AppendKmlBenchRing(outline, shift - span / 2 + step * (k % side + 0.5), -span / 2 + step * (k / side + 0.5),
                           step / 4, 8);
    return outline;
}

// 1,000 rings of 200 points, each inside the next.
Outline KmlBenchConcentricRings() {
    Outline outline;
    for (int32_t k = 0; k < 1000; ++k) AppendKmlBenchRing(outline, 0, 0, 1'000'000 + 10'000.0 * k, 200);
    return outline;
}

void WriteKmlPolygon(benchmark::State& state, const Outline& outline) {
    TDataBaseCreateParam param;
    param.projection = String(kWebMercatorDefinition);
    CMemoryMapDataBase db(param);
    uint64_t id = 0;
    db.InsertMapObject(2, String(u"areas"), outline, String(), FeatureInfo(), id, false);
    // One stream, emptied for each write, so that growing it is no part of the figures.
    MemoryOutputStream out;
    for (auto _ : state) {
        out.Clear();
        WriteKml(db, out);
    }
    state.counters["bytes"] = double(out.Size());
}

void BM_KmlWriteHoles(benchmark::State& state) {
    WriteKmlPolygon(state, KmlBenchRingWithSmallRings(int32_t(state.range(0)), true));
}
BENCHMARK(BM_KmlWriteHoles)->Arg(2'500)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_KmlWriteIslands(benchmark::State& state) {
    WriteKmlPolygon(state, KmlBenchRingWithSmallRings(int32_t(state.range(0)), false));
}
BENCHMARK(BM_KmlWriteIslands)->Arg(2'500)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_KmlWriteConcentricRings(benchmark::State& state) { WriteKmlPolygon(state, KmlBenchConcentricRings()); }
BENCHMARK(BM_KmlWriteConcentricRings)->Unit(benchmark::kMillisecond);

}  // namespace
