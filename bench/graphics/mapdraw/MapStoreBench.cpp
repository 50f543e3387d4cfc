// Gathering every object of a map into the store, with the arena and on the heap, beside
// the bare query of the same layer that reads and drops each object, or keeps them all. The map is the test
// writer's random map of 100,000 objects, or the OVM1 file named by ORVALIS_BENCH_MAP
// (such as the million-object map ovm1_bench_map writes), whose objects lie in "objects".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Ovm1RandomMap.h"
#include "base/InputStream.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "graphics/mapdraw/MapStore.h"
#include "mapdata/MapObject.h"
#include "style/MapStyle.h"

using namespace OrvalisCore;

namespace {

struct TBenchMap {
    std::vector<uint8_t> bytes;
    std::unique_ptr<MemoryInputStream> stream;
    CMapDataBaseArray array;
    std::shared_ptr<CMapStyle> style = std::make_shared<CMapStyle>();

    TBenchMap() {
        if (const char* name = std::getenv("ORVALIS_BENCH_MAP")) {
            std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name, "rb"), std::fclose);
            if (file) {
                uint8_t buffer[1 << 16];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
                    bytes.insert(bytes.end(), buffer, buffer + n);
            }
        }
        if (bytes.empty()) {
            const OrvalisTest::Bytes built = OrvalisTest::RandomObjectMap(100000).Build();
            bytes.assign(built.begin(), built.end());
        }
        stream = std::make_unique<MemoryInputStream>(bytes.data(), bytes.size());
        array.Add(std::make_unique<CType1MapDataBase>(*stream, 6));
        style->layers.push_back(std::make_unique<TLayerStyle>(String("objects")));
    }
};

TBenchMap& BenchMap() {
    static TBenchMap* m = new TBenchMap;
    return *m;
}

size_t StoredObjects(const CMapStore& store) {
    size_t n = 0;
    for (const auto& level : store.Levels()) {
        for (const auto& layer : level.layers) {
            for (const auto& list : layer->lists) n += list.size();
        }
    }
    return n;
}

// Arg 1: the objects in the store's arena; 0: on the heap.
void BM_StoreGather(benchmark::State& state) {
    TBenchMap& map = BenchMap();
    size_t objects = 0;
    for (auto _ : state) {
        CMapStore store(&map.array, nullptr, map.style, RectFP(), state.range(0) != 0);
        objects = StoredObjects(store);
    }
    if (objects == 0) state.SkipWithError("nothing gathered");
    state.SetItemsProcessed(int64_t(state.iterations() * objects));
}
BENCHMARK(BM_StoreGather)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same layer read object by object; arg 0: each dropped at once, 1: all kept in one
// vector until the end, as the store keeps them (on the heap).
void BM_BareQuery(benchmark::State& state) {
    TBenchMap& map = BenchMap();
    const TLayerStyle& layer = *map.style->layers[0];
    const bool keep = state.range(0) != 0;
    size_t objects = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<MapObject>> kept;
        TMapDataQuery query;
        query.layer = &layer.name;
        query.detailSelector = map.style->metresPerPixel;
        query.styleLayer = &layer;
        std::unique_ptr<CMapDataContext> context = map.array[0].CreateContext();
        objects = 0;
        if (context->StartQuery(query)) {
            while (std::unique_ptr<MapObject> object = context->Next()) {
                ++objects;
                if (keep) kept.push_back(std::move(object));
            }
        }
    }
    if (objects == 0) state.SkipWithError("nothing read");
    state.SetItemsProcessed(int64_t(state.iterations() * objects));
}
BENCHMARK(BM_BareQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
