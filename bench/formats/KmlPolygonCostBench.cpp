// Reading KML polygons that cross, touch, overlap or nest, and writing them back: the
// documents of tests/support/KmlPolygonDocuments.h on an equirectangular map, read into a
// memory database ("read"), and written as KML from a database that read the document once
// before the timing ("save"). Each should cost about what the document's points and
// crossings cost: doubling a document should little more than double its time. Each case
// reports the document's size, its points, the points where its placemarks' rings cross
// and the hot squares (as the snap rounding finds them: the rings of all the Polygons of a
// placemark together, outside the timing), the most memory that snap rounding held at once
// for one placemark ("snap MB"), and the peak of the process's resident memory during the
// call beyond what it held before (the database read, for a save). Memory should grow with
// the points and the hot squares, not with the crossings.
// By default each shape runs at two small sizes, so that a run of every benchmark stays
// short even where the cost grows with the square of the size or worse;
// ORVALIS_BENCH_LARGE=1 runs three doubling sizes up to those that took minutes (a ring of
// 16,000 points, 32,000 teeth, islands or holes, a comb of 20,000 teeth twice, discs of
// 128,000 points, 8,000 squares, 4,000 crowded squares, 10,000 nested squares, two combs of
// 10,000 or 20,000 teeth, a star of 1,000 points, 1,000 stacked rectangles, 2,000 random
// squares, 100,000 bow ties, a spiked ring of 256,000 points, 64,000 tiny triangles, 8,000
// islands, zigzags of 16,000 long edges along rows, columns and diagonals, a line retraced
// 16,000 times, 4,400 thin triangles through one spot; 32,000 islands in a frame, with a square
// beside or over it; 10,000 islands saved, alone or with a bow tie apart; 32,000 triangles on
// one base line).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "../../tests/support/CountingMemoryResource.h"
#include "../../tests/support/KmlPolygonDocuments.h"
#include "../ProcessMemory.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Rounding.h"
#include "formats/kml/KmlReader.h"
#include "formats/kml/KmlWriter.h"
#include "geometry/ProjectionParameters.h"
#include "geometry/arrangement/SnapRounding.h"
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
// database then holds one object for each placemark.
bool ReadDocument(benchmark::State& state, const std::string& kml, size_t placemarks, CMemoryMapDataBase& db) {
    MemoryInputStream stream(kml.data(), kml.size());
    LoadKml(db, stream);
    if (db.ObjectCount() == placemarks) return true;
    state.SkipWithError("the placemarks were not read as one object each");
    return false;
}

// The shape's document and how many placemarks it holds.
struct TDocument {
    std::string kml;
    size_t placemarks = 0;
};

TDocument Document(benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout) {
    const size_t n = size_t(state.range(0));
    const bool many = shape == TKmlPolygonShape::kBowTies || layout == TKmlRingsLayout::kPlacemarks;
    return {OrvalisTest::KmlPolygonDocument(shape, n, layout), many ? n : 1};
}

// The document's points, crossings and hot squares, its rings taken in map units as the
// reader rounds them, and the most memory the snap rounding of one placemark took.
void ReportPointsAndCrossings(benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout) {
    size_t points = 0, crossings = 0, hotSquares = 0, snapPeak = 0;
    for (const OrvalisTest::TKmlPolygonPlacemark& placemark :
         OrvalisTest::KmlPolygonPlacemarks(shape, size_t(state.range(0)), layout)) {
        std::vector<TSnapSegment> edges;
        for (const OrvalisTest::TDegreePolygon& polygon : placemark.polygons) {
            for (const OrvalisTest::TDegreeRing& ring : polygon) {
                points += ring.size();
                const auto at = [&](size_t i) {
                    return Point(Round(ring[i].lon * OrvalisTest::kMapUnitsPerDegree),
                                 Round(ring[i].lat * OrvalisTest::kMapUnitsPerDegree));
                };
                for (size_t i = 0; i < ring.size(); ++i) edges.push_back({at(i), at(i + 1 == ring.size() ? 0 : i + 1)});
            }
        }
        OrvalisTest::TCountingMemory memory;
        {
            const TRoundedArrangement rounded = SnapRound(edges, std::vector<int32_t>(edges.size(), 1), &memory);
            crossings += rounded.crossings;
            hotSquares += rounded.pixels.size();
        }
        snapPeak = std::max(snapPeak, memory.peak);
    }
    state.counters["points"] = double(points);
    state.counters["crossings"] = double(crossings);
    state.counters["hot squares"] = double(hotSquares);
    state.counters["snap MB"] = double(snapPeak) / 1e6;
}

// The peak of the resident memory during a call, beyond what was resident before it. The
// heap's free memory is given back first, so that what the call takes again counts.
struct TPeakMemory {
    long before = 0;
    long peakKb = 0;
    void Start() {
        malloc_trim(0);
        OrvalisBench::ResetPeak();
        before = OrvalisBench::MemoryKb("VmRSS:");
    }
    void Stop() { peakKb = std::max(peakKb, OrvalisBench::MemoryKb("VmHWM:") - before); }
    void Report(benchmark::State& state) const { state.counters["peak MB"] = double(peakKb) / 1e3; }
};

void ReadKmlPolygon(benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout) {
    const TDocument document = Document(state, shape, layout);
    TPeakMemory memory;
    for (auto _ : state) {
        // Making the database (its projection) and deleting it are no part of reading.
        state.PauseTiming();
        std::unique_ptr<CMemoryMapDataBase> db = EquirectangularDataBase();
        memory.Start();
        state.ResumeTiming();
        const bool read = ReadDocument(state, document.kml, document.placemarks, *db);
        state.PauseTiming();
        memory.Stop();
        db.reset();
        state.ResumeTiming();
        if (!read) break;
    }
    state.counters["KB"] = double(document.kml.size()) / 1e3;
    ReportPointsAndCrossings(state, shape, layout);
    memory.Report(state);
}

void SaveKmlPolygon(benchmark::State& state, TKmlPolygonShape shape, TKmlRingsLayout layout) {
    const TDocument document = Document(state, shape, layout);
    const std::unique_ptr<CMemoryMapDataBase> db = EquirectangularDataBase();
    if (!ReadDocument(state, document.kml, document.placemarks, *db)) return;
    // One stream, emptied for each write, so that growing it is no part of the figures
    // (after the first write, of its memory either).
    MemoryOutputStream out;
    TPeakMemory memory;
    for (auto _ : state) {
        state.PauseTiming();
        out.Clear();
        memory.Start();
        state.ResumeTiming();
        WriteKml(*db, out);
        state.PauseTiming();
        memory.Stop();
        state.ResumeTiming();
    }
    state.counters["KB"] = double(document.kml.size()) / 1e3;
    state.counters["written KB"] = double(out.Size()) / 1e3;
    ReportPointsAndCrossings(state, shape, layout);
    memory.Report(state);
}

bool LargeSizes() {
    const char* large = std::getenv("ORVALIS_BENCH_LARGE");
    return large && std::strcmp(large, "1") == 0;
}

using Shape = TKmlPolygonShape;
using Layout = TKmlRingsLayout;

// What a shape's benchmark does with its document.
enum TWork { kRead = 1, kSave = 2, kReadAndSave = 3 };

struct TShapeSizes {
    TKmlPolygonShape shape;
    TKmlRingsLayout layout;
    TWork work;
    std::vector<int64_t> small;
    std::vector<int64_t> large;
};

// Each shape's sizes: the small ones take at most a second or so where the cost grows
// with the square of the size; the largest of the large ones are those that took minutes.
const TShapeSizes kShapeSizes[] = {
    {Shape::kJitteredRing, Layout::kPolygons, kReadAndSave, {500, 1000}, {4000, 8000, 16000}},
    {Shape::kSlantedTeeth, Layout::kPolygons, kReadAndSave, {1000, 2000}, {8000, 16000, 32000}},
    {Shape::kIslandsBesideComb, Layout::kPolygons, kReadAndSave, {1000, 2000}, {8000, 16000, 32000}},
    {Shape::kHolesBesideComb, Layout::kPolygons, kReadAndSave, {1000, 2000}, {8000, 16000, 32000}},
    {Shape::kCombTwice, Layout::kPolygons, kReadAndSave, {500, 1000}, {5000, 10000, 20000}},
    {Shape::kOverlappingDiscs, Layout::kPolygons, kReadAndSave, {2000, 4000}, {32000, 64000, 128000}},
    {Shape::kOverlappingDiscs, Layout::kOnePolygon, kReadAndSave, {2000, 4000}, {32000, 64000, 128000}},
    {Shape::kOverlappingSquares, Layout::kPolygons, kReadAndSave, {250, 500}, {2000, 4000, 8000}},
    {Shape::kOverlappingSquares, Layout::kOnePolygon, kReadAndSave, {250, 500}, {2000, 4000, 8000}},
    {Shape::kCrowdedSquares, Layout::kPolygons, kReadAndSave, {125, 250}, {1000, 2000, 4000}},
    {Shape::kCrowdedSquares, Layout::kOnePolygon, kReadAndSave, {125, 250}, {1000, 2000, 4000}},
    {Shape::kNestedSquaresAndBowTie, Layout::kPolygons, kSave, {100, 200}, {2500, 5000, 10000}},
    {Shape::kNestedSquares, Layout::kPolygons, kRead, {500, 1000}, {2500, 5000, 10000}},
    {Shape::kNestedCircles, Layout::kPolygons, kRead, {125, 250}, {250, 500, 1000}},
    {Shape::kCombWithTouchingHole, Layout::kPolygons, kSave, {500, 1000}, {5000, 10000, 20000}},
    {Shape::kShiftedCombs, Layout::kOnePolygon, kSave, {250, 500}, {2500, 5000, 10000}},
    {Shape::kShiftedCombs, Layout::kPolygons, kRead, {250, 500}, {5000, 10000, 20000}},
    {Shape::kZigzagRoundThePole, Layout::kPolygons, kSave, {1000, 2000}, {16000, 32000, 64000}},
    {Shape::kRingAcrossTheDateLine, Layout::kPolygons, kSave, {1000, 2000}, {8000, 16000, 32000}},
    {Shape::kStar, Layout::kPolygons, kSave, {50, 100}, {250, 500, 1000}},
    {Shape::kStackedRectangles, Layout::kPolygons, kSave, {50, 100}, {250, 500, 1000}},
    {Shape::kRandomSquares, Layout::kPolygons, kReadAndSave, {50, 100}, {500, 1000, 2000}},
    {Shape::kBowTies, Layout::kPolygons, kSave, {1000, 2000}, {25000, 50000, 100000}},
    {Shape::kSpikedRing, Layout::kPolygons, kSave, {4000, 8000}, {64000, 128000, 256000}},
    {Shape::kTinyTriangles, Layout::kPolygons, kReadAndSave, {1000, 2000}, {16000, 32000, 64000}},
    {Shape::kNoisyDiscs, Layout::kPolygons, kRead, {2000, 4000}, {32000, 64000, 128000}},
    {Shape::kBowTieCopies, Layout::kPolygons, kRead, {63, 125}, {251, 501, 1001}},
    // Islands that neither meet nor nest, as one MultiGeometry and as separate placemarks:
    // the union should cost them no more than reading them as placemarks.
    {Shape::kIslands, Layout::kPolygons, kRead, {1000, 2000}, {2000, 4000, 8000}},
    {Shape::kIslands, Layout::kPlacemarks, kRead, {1000, 2000}, {2000, 4000, 8000}},
    // The islands in a frame's hole, alone or with a square sharing part of the frame's edge or
    // overlapping it: only the frame and the square go through the arrangement, and reading
    // should cost about what the islands in the frame alone cost.
    {Shape::kIslandsInFrame, Layout::kPolygons, kRead, {1000, 2000}, {8000, 16000, 32000}},
    {Shape::kIslandsInFrameBesideSquare, Layout::kPolygons, kRead, {1000, 2000}, {8000, 16000, 32000}},
    {Shape::kIslandsInFrameUnderSquare, Layout::kPolygons, kRead, {1000, 2000}, {8000, 16000, 32000}},
    // The islands saved, alone and with a bow tie apart: only the bow tie goes through the
    // arrangement of the writer's even-odd area.
    {Shape::kIslands, Layout::kPolygons, kSave, {1000, 2000}, {2500, 5000, 10000}},
    {Shape::kIslandsAndBowTie, Layout::kPolygons, kSave, {1000, 2000}, {2500, 5000, 10000}},
    {Shape::kZigzagAlongRows, Layout::kPolygons, kRead, {1000, 2000}, {4000, 8000, 16000}},
    {Shape::kZigzagAlongRows, Layout::kOnePolygon, kSave, {1000, 2000}, {4000, 8000, 16000}},
    {Shape::kZigzagAlongColumns, Layout::kPolygons, kRead, {1000, 2000}, {4000, 8000, 16000}},
    {Shape::kZigzagAlongColumns, Layout::kOnePolygon, kSave, {1000, 2000}, {4000, 8000, 16000}},
    {Shape::kZigzagAlongDiagonal, Layout::kPolygons, kRead, {1000, 2000}, {4000, 8000, 16000}},
    {Shape::kZigzagAlongDiagonal, Layout::kOnePolygon, kSave, {1000, 2000}, {4000, 8000, 16000}},
    {Shape::kZigzagAlongAntiDiagonal, Layout::kPolygons, kRead, {1000, 2000}, {4000, 8000, 16000}},
    {Shape::kZigzagAlongAntiDiagonal, Layout::kOnePolygon, kSave, {1000, 2000}, {4000, 8000, 16000}},
    {Shape::kRetracedRow, Layout::kPolygons, kSave, {1000, 2000}, {4000, 8000, 16000}},
    {Shape::kRetracedDiagonal, Layout::kPolygons, kSave, {1000, 2000}, {4000, 8000, 16000}},
    // About 2 n^2 crossings, most in a few squares: the time grows with them, the memory with
    // the hot squares (about n^1.3).
    {Shape::kTrianglesThroughOneSpot, Layout::kPolygons, kRead, {100, 200}, {1100, 2200, 4400}},
    // Triangles on one base line, their bases and sides running along one another, and one
    // apart that keeps its ring: the edges along one line cost no more than their points.
    {Shape::kTrianglesOnOneBaseLine, Layout::kPolygons, kRead, {1000, 2000}, {8000, 16000, 32000}},
    {Shape::kTrianglesOnOneBaseLine, Layout::kOnePolygon, kSave, {1000, 2000}, {8000, 16000, 32000}},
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
        if (sizes.work & kRead)
            args(benchmark::RegisterBenchmark(("KmlPolygonRead/" + name).c_str(), ReadKmlPolygon, sizes.shape,
                                              sizes.layout));
        if (sizes.work & kSave)
            args(benchmark::RegisterBenchmark(("KmlPolygonSave/" + name).c_str(), SaveKmlPolygon, sizes.shape,
                                              sizes.layout));
    }
    return true;
}();

}  // namespace
