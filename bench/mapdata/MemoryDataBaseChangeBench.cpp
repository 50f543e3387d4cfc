// Changes to the in-memory map database, the set-up untimed:
// - points deleted one by one, all at one spot beside the same number spread over the map,
//   with or without a query before (which packs the query index, from which each deletion
//   then withdraws its object); the spot must cost about what the spread does;
// - 300,000 named lines added with AddObject (which keeps the content index that finds the
//   copies it drops), and the same lines deleted one by one afterwards;
// - arrays on one rectangle, of one layer and kind, loaded from a saved store into a database
//   that holds objects (so each is checked for a copy): labels of their own, against one
//   label and pixels or transforms of their own, which must cost about the same; and arrays
//   all alike, with numbers or with NaN for tx in their transforms, which are copies of the
//   first and must cost no more than distinct ones (ORVALIS_BENCH_LARGE=1 adds 16,000 arrays);
// - the content hash of one large array, beside comparing two copies of it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/String.h"
#include "geometry/ClipRegion.h"
#include "geometry/Path.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/Bitmap.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/ObjectContentIndex.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kChangeWorld = 1 << 26;

// Every object of the layer, as a drawing asks for them.
size_t FindAllInLayer(CMemoryMapDataBase& db, const MString& layer) {
    TMapDataQuery query;
    query.layer = &layer;
    query.clip = TClipRegion(Rect());
    auto context = db.CreateContext();
    size_t found = 0;
    if (context->StartQuery(query))
        while (context->Next()) ++found;
    return found;
}

std::vector<uint64_t> InsertPoints(CMemoryMapDataBase& db, const MString& layer, int64_t count, bool spread) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> position(0, kChangeWorld);
    std::vector<uint64_t> ids;
    ids.reserve(size_t(count));
    Outline point;
    point.AppendContour().SetSize(1);
    for (int64_t i = 0; i < count; ++i) {
        Point p{kChangeWorld / 2, kChangeWorld / 2};
        if (spread) {
            p.x = position(random);
            p.y = position(random);
        }
        point.Contours()[0].SetPoint(0, OutlinePoint(p));
        uint64_t id = 0;
        db.InsertMapObject(0, layer, point, Text(), FeatureInfo(), id, true);
        ids.push_back(id);
    }
    return ids;
}

// range(0) points; range(1): 1 spread over the map, 0 at one spot; range(2): 1 when a query
// comes before the deletions.
void BM_MemoryDataBaseDeletePoints(benchmark::State& state) {
    const Text layer(u"poi");
    const int64_t count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<CMemoryMapDataBase>();
        const std::vector<uint64_t> ids = InsertPoints(*db, layer, count, state.range(1) != 0);
        if (state.range(2) && FindAllInLayer(*db, layer) != ids.size()) state.SkipWithError("points not found");
        state.ResumeTiming();
        for (uint64_t id : ids) {
            uint64_t deleted = 0;
            db->DeleteMapObjects(id, id, deleted, Text());
        }
        state.PauseTiming();
        const bool empty = db->HasNoObjects();
        db.reset();
        state.ResumeTiming();
        if (!empty) {
            state.SkipWithError("points left");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_MemoryDataBaseDeletePoints)
    ->ArgsProduct({{40001, 100001}, {0, 1}, {0, 1}})
    ->ArgNames({"points", "spread", "queried"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

constexpr size_t kLines = 300000;

struct TNamedLine {
    Outline geometry;
    String attributes;
};

// Lines of 2 to 9 points, each with a name and a reference.
const std::vector<TNamedLine>& NamedLines() {
    static const std::vector<TNamedLine> lines = [] {
        std::vector<TNamedLine> v(kLines);
        std::mt19937 random(17);
        std::uniform_int_distribution<int32_t> position(0, kChangeWorld), step(-2000, 2000), length(2, 9);
        for (size_t i = 0; i < kLines; ++i) {
            Contour& contour = v[i].geometry.AppendContour();
            Point p;
            p.x = position(random);
            p.y = position(random);
            const int32_t points = length(random);
            for (int32_t k = 0; k < points; ++k) {
                contour.AppendPoint(OutlinePoint(p));
                p.x += step(random);
                p.y += step(random);
            }
            v[i].attributes =
                String("Road " + std::to_string(i) + std::string(1, '\0') + "ref=B" + std::to_string(i % 977));
        }
        return v;
    }();
    return lines;
}

void AddNamedLines(CMemoryMapDataBase& db) {
    const Text layer(u"roads");
    for (const TNamedLine& line : NamedLines()) db.AddObject(1, layer, line.geometry, line.attributes, FeatureInfo());
}

void BM_MemoryDataBaseAddLines(benchmark::State& state) {
    NamedLines();
    for (auto _ : state) {
        auto db = std::make_unique<CMemoryMapDataBase>();
        AddNamedLines(*db);
        state.PauseTiming();
        const size_t added = db->ObjectCount();
        db.reset();
        state.ResumeTiming();
        if (added != kLines) {
            state.SkipWithError("lines lost");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kLines));
}
BENCHMARK(BM_MemoryDataBaseAddLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MemoryDataBaseDeleteAddedLines(benchmark::State& state) {
    NamedLines();
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<CMemoryMapDataBase>();
        AddNamedLines(*db);
        state.ResumeTiming();
        // AddObject hands out identifiers in turn from the first new one.
        for (uint64_t id = CMemoryMapDataBase::FirstNewId; id < CMemoryMapDataBase::FirstNewId + kLines; ++id) {
            uint64_t deleted = 0;
            db->DeleteMapObjects(id, id, deleted, Text());
        }
        state.PauseTiming();
        const bool empty = db->HasNoObjects();
        db.reset();
        state.ResumeTiming();
        if (!empty) {
            state.SkipWithError("lines left");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kLines));
}
BENCHMARK(BM_MemoryDataBaseDeleteAddedLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

TDataBaseCreateParam WebMercatorParam() {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    return param;
}

enum class TArraysDiffer { Labels, Pixels, Transforms, Nothing, NothingButNaNForTx };

// A saved store (version 4) of count arrays of 16 x 16 grey pixels, all on one rectangle in
// one layer, that differ only as asked: in their labels, or with one label in their pixels
// (each holds its number in its first two bytes) or in their transforms; or in nothing,
// with a transform of numbers or one whose tx is NaN.
std::vector<uint8_t> SavedArrays(CMemoryMapDataBase& db, int64_t count, TArraysDiffer differ) {
    MemoryOutputStream bytes;
    DataOutputStream out(bytes);
    out.WriteUint32(0x4F566D53);  // "OVmS", the stream being big-endian
    for (uint64_t v : {4, 0, 0, 0, 0, 1}) out.WriteVarUint(v);
    out.WriteVarString(Text(u"rasters"));
    auto layer = std::make_shared<String>("rasters");
    for (int64_t i = 0; i < count; ++i) {
        CBasicArrayMapObject array(layer, nullptr, uint64_t(i + 1));
        Bitmap pixels(Bitmap::kAlpha8, 16, 16, 16);
        for (uint32_t row = 0; row < 16; ++row)
            for (uint32_t x = 0; x < 16; ++x) pixels.Row(row)[x] = uint8_t(row * 16 + x);
        TAffineTransform transform(4000, 0, 0, -4000, 1000000, 1064000);
        String label("raster");
        if (differ == TArraysDiffer::Labels) label = String("raster " + std::to_string(i));
        if (differ == TArraysDiffer::Pixels) {
            pixels.Row(0)[0] = uint8_t(i);
            pixels.Row(0)[1] = uint8_t(i >> 8);
        }
        if (differ == TArraysDiffer::Transforms) transform.tx += double(i) / 1024;
        if (differ == TArraysDiffer::NothingButNaNForTx) transform.tx = std::numeric_limits<double>::quiet_NaN();
        array.SetBitmap(std::move(pixels));
        array.SetBitmapTransform(transform);
        array.SetStringAttributes(label);
        Contour& c = array.AppendContour();
        c.SetClosed(true);
        for (Point p :
             {Point{1000000, 1000000}, Point{1064000, 1000000}, Point{1064000, 1064000}, Point{1000000, 1064000}})
            c.AppendPoint(OutlinePoint(p));
        if (array.Write(out, db.Projection().get()) != 0) return {};
    }
    return bytes.TakeBytes();
}

// range(0) arrays; range(1): what they differ in (TArraysDiffer). Alike arrays leave one.
void BM_MemoryDataBaseLoadArraysAtOneSpot(benchmark::State& state) {
    const int64_t count = state.range(0);
    const TArraysDiffer differ = TArraysDiffer(state.range(1));
    const bool alike = differ == TArraysDiffer::Nothing || differ == TArraysDiffer::NothingButNaNForTx;
    std::vector<uint8_t> bytes;
    {
        CMemoryMapDataBase db(WebMercatorParam());
        bytes = SavedArrays(db, count, differ);
    }
    if (bytes.empty()) state.SkipWithError("the arrays were not written");
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<CMemoryMapDataBase>(WebMercatorParam());
        Outline point;
        point.AppendContour().AppendPoint(OutlinePoint(Point{0, 0}));
        uint64_t id = 0;
        db->InsertMapObject(0, Text(u"poi"), point, Text(), FeatureInfo(), id, true);
        MemoryInputStream in(bytes.data(), bytes.size());
        state.ResumeTiming();
        db->ReadSerialized(in);
        state.PauseTiming();
        const size_t loaded = db->ObjectCount() - 1;
        db.reset();
        state.ResumeTiming();
        if (loaded != (alike ? 1 : size_t(count))) {
            state.SkipWithError(alike ? "copies were kept" : "arrays were dropped");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
std::vector<int64_t> ArraysAtOneSpotCounts() {
    const char* large = std::getenv("ORVALIS_BENCH_LARGE");
    if (large && std::strcmp(large, "1") == 0) return {2000, 4000, 8000, 16000};
    return {2000, 4000, 8000};
}
BENCHMARK(BM_MemoryDataBaseLoadArraysAtOneSpot)
    ->ArgsProduct({ArraysAtOneSpotCounts(), {0, 1, 2, 3, 4}})
    ->ArgNames({"arrays", "differ"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A square array of range(0) pixels a side, four bytes each, every byte written.
std::unique_ptr<CBasicArrayMapObject> LargeArray(uint32_t side) {
    auto array = std::make_unique<CBasicArrayMapObject>(std::make_shared<String>("rasters"));
    Bitmap pixels(Bitmap::kArgb, side, side, side * 4);
    for (uint32_t row = 0; row < side; ++row)
        for (uint32_t x = 0; x < side * 4; ++x) pixels.Row(row)[x] = uint8_t(row * 31 + x);
    array->SetBitmap(std::move(pixels));
    array->AppendContour().AppendPoint(OutlinePoint(Point{0, 0}));
    return array;
}

void BM_ContentHashOfLargeArray(benchmark::State& state) {
    const auto array = LargeArray(uint32_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ContentHash(*array));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * state.range(0) * 4);
}
BENCHMARK(BM_ContentHashOfLargeArray)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// What the copy check does once the hashes agree.
void BM_SameContentOfLargeArrays(benchmark::State& state) {
    const auto a = LargeArray(uint32_t(state.range(0)));
    const auto b = LargeArray(uint32_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SameContent(*a, *b));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * state.range(0) * 4);
}
BENCHMARK(BM_SameContentOfLargeArrays)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
