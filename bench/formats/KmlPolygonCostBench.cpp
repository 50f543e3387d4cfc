// Reading KML polygons that cross, touch or overlap themselves, and writing them back:
// documents of one placemark (tests/support/KmlPolygonDocuments.h) on an equirectangular
// map, read into a memory database, and written as KML from a database that read the
// document once before the timing. Each should cost about what the document's points and
// crossings cost: doubling a document should little more than double its time.
// By default each shape runs at two small sizes, so that a run of every benchmark stays
// short even where the cost grows with the square of the size or worse;
// ORVALIS_BENCH_LARGE=1 runs three sizes up to those that took minutes (a ring of 16,000
// points, 32,000 teeth, islands or holes, a comb of 20,000 teeth twice, discs of 128,000
// points, 8,000 squares, 4,000 crowded squares).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/support/KmlPolygonDocuments.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "formats/kml/KmlReader.h"
#include "formats/kml/KmlWriter.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;
using OrvalisTest::TKmlPolygonShape;
using OrvalisTest::TKmlRingsLayout;

namespace {

std::unique_ptr<CMemoryMapDataBase> EquirectangularDataBase() {
    TDataBaseCreateParam param;
    param.projection = String(kPlateCarreeDefinition);
    return std::make_unique<CMemoryMapDataBase>(param);
}

// Reads the document into the database; false (and the benchmark skipped) unless the
// database then holds the one object.
bool ReadDocument(benchmark::State& state, const std::string& kml, CMemoryMapDataBase& db) {
    MemoryInputStream stream(kml.data(), kml.size());
    LoadKml(db, stream);
    if (db.ObjectCount() == 1) return true;
    state.SkipWithError("the placemark was not read as one object");
    return false;
}

void ReadKmlPolygon(benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout) {
    const std::string kml = OrvalisTest::KmlPolygonDocument(shape, size_t(state.range(0)), layout);
    for (auto _ : state) {
        // Making the database (its projection) and deleting it are no part of reading.
        state.PauseTiming();
        std::unique_ptr<CMemoryMapDataBase> db = EquirectangularDataBase();
        state.ResumeTiming();
        const bool read = ReadDocument(state, kml, *db);
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
        if (!read) break;
    }
    state.counters["KB"] = double(kml.size()) / 1e3;
}

void SaveKmlPolygon(benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout) {
    const std::string kml = OrvalisTest::KmlPolygonDocument(shape, size_t(state.range(0)), layout);
    const std::unique_ptr<CMemoryMapDataBase> db = EquirectangularDataBase();
    if (!ReadDocument(state, kml, *db)) return;
    // One stream, emptied for each write, so that growing it is no part of the figures.
    MemoryOutputStream out;
    for (auto _ : state) {
        out.Clear();
        WriteKml(*db, out);
    }
    state.counters["KB"] = double(kml.size()) / 1e3;
    state.counters["written KB"] = double(out.Size()) / 1e3;
}

bool LargeSizes() {
    const char* large = std::getenv("ORVALIS_BENCH_LARGE");
    return large && std::strcmp(large, "1") == 0;
}

struct TShapeSizes {
    TKmlPolygonShape shape;
    TKmlRingsLayout layout;
    std::vector<int64_t> small;
    std::vector<int64_t> large;
};

// Each shape's sizes: the small ones take at most a second or so where the cost grows
// with the square of the size; the largest of the large ones are those that took minutes.
const TShapeSizes kShapeSizes[] = {
    {TKmlPolygonShape::kJitteredRing, TKmlRingsLayout::kPolygons, {500, 1000}, {4000, 8000, 16000}},
    {TKmlPolygonShape::kSlantedTeeth, TKmlRingsLayout::kPolygons, {1000, 2000}, {8000, 16000, 32000}},
    {TKmlPolygonShape::kIslandsBesideComb, TKmlRingsLayout::kPolygons, {1000, 2000}, {8000, 16000, 32000}},
    {TKmlPolygonShape::kHolesBesideComb, TKmlRingsLayout::kPolygons, {1000, 2000}, {8000, 16000, 32000}},
    {TKmlPolygonShape::kCombTwice, TKmlRingsLayout::kPolygons, {500, 1000}, {5000, 10000, 20000}},
    {TKmlPolygonShape::kOverlappingDiscs, TKmlRingsLayout::kPolygons, {2000, 4000}, {32000, 64000, 128000}},
    {TKmlPolygonShape::kOverlappingDiscs, TKmlRingsLayout::kOnePolygon, {2000, 4000}, {32000, 64000, 128000}},
    {TKmlPolygonShape::kOverlappingSquares, TKmlRingsLayout::kPolygons, {250, 500}, {2000, 4000, 8000}},
    {TKmlPolygonShape::kOverlappingSquares, TKmlRingsLayout::kOnePolygon, {250, 500}, {2000, 4000, 8000}},
    {TKmlPolygonShape::kCrowdedSquares, TKmlRingsLayout::kPolygons, {125, 250}, {1000, 2000, 4000}},
    {TKmlPolygonShape::kCrowdedSquares, TKmlRingsLayout::kOnePolygon, {125, 250}, {1000, 2000, 4000}},
};

const bool kRegistered = [] {
    const bool large = LargeSizes();
    for (const TShapeSizes& sizes : kShapeSizes) {
        const std::string name = OrvalisTest::KmlPolygonShapeName(sizes.shape, sizes.layout);
        const auto args = [&](benchmark::internal::Benchmark* b) {
            for (const int64_t n : large ? sizes.large : sizes.small) b->Arg(n);
            b->ArgName(std::string(OrvalisTest::KmlPolygonShapeCounted(sizes.shape)))
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        args(benchmark::RegisterBenchmark(("KmlPolygonRead/" + name).c_str(), ReadKmlPolygon, sizes.shape,
                                          sizes.layout));
        args(benchmark::RegisterBenchmark(("KmlPolygonSave/" + name).c_str(), SaveKmlPolygon, sizes.shape,
                                          sizes.layout));
    }
    return true;
}();

}  // namespace
