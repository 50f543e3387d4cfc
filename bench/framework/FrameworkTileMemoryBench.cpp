// What Framework::AreaBitmap and TileBitmap cost in memory and time over a small town:
// strips of 16000 x 64 and 4096 x 64 pixels at each metatile setting that allows them, and
// tiles of 256 and 4096 pixels in blocks of 2 x 2, each tile the first of its block (the
// cache is dropped before each call). Each benchmark has a framework of its own, so that
// no server is left from another. Counters, the largest over the calls:
// - heap_peak_MB: the most the heap and the mapped pixel stores held during a call, every
//   request of the program counted (CountingHeap.h, PixelStore.h), the framework and its map
//   included: the memory asked for, resident or not;
// - rss_peak_MB: the process's peak resident size during a call (VmHWM, started again
//   before it), which also holds what the allocator kept from earlier benchmarks. A label
//   layer is mapped and holds only the pages labels were written on, so this is below the
//   heap figure for large tiles.
// The calls are long (a 4096-pixel tile draws a block of 8192 x 8192), so each runs once.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "../ProcessMemory.h"
#include "CountingHeap.h"
#include "FrameworkBenchSupport.h"
#include "base/String.h"
#include "engine/tiles/TileServer.h"
#include "framework/api/Framework.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/PixelStore.h"
#include "mapdata/FeatureInfo.h"

using namespace OrvalisCore;

namespace {

// The town: 10 km square from the origin (32 map units to the metre), in tile (12, 2048,
// 2047) of Web Mercator, with its buildings, named streets, a river and parks.
constexpr int32_t kTown = 320000;

const std::string kSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="park"><shape fill="#a0d090"/></layer>
  <layer name="water"><shape fill="#b0d8e8" border="#406080" borderWidth="1"/></layer>
  <layer name="building"><shape fill="#d8c8b8" border="#a09080" borderWidth="0.5"/></layer>
  <layer name="street" road="yes"><line width="6" fill="#ffffff" border="#808080" borderWidth="1"/>
    <label font-size="11" color="#222222" labelFormat="name"/></layer>
</OrvalisStyleSheet>
)";

std::unique_ptr<Framework> MakeTownFramework() {
    std::unique_ptr<CMemoryMapDataBase> map = OrvalisBench::NewWebMercatorMap();
    std::mt19937 random(7);
    auto at = [&](int32_t margin) { return int32_t(random() % uint32_t(kTown - 2 * margin)) + margin; };
    auto add = [&](int32_t kind, const char16_t* layer, std::initializer_list<Point> points,
                   const std::u16string& name) {
        Outline outline;
        Contour& contour = outline.AppendContour();
        for (const Point& p : points) contour.AppendPoint(OutlinePoint(p));
        contour.SetClosed(kind == 2);
        uint64_t id = 0;
        map->InsertMapObject(kind, String(Text(layer)), outline, String(Text(name.data(), name.size())), FeatureInfo(),
                             id, true);
    };
    static const char16_t* const kNames[] = {u"Mill",   u"Station", u"Church", u"Harbour",
                                             u"Market", u"North",   u"Old",    u"Bridge"};
    for (int32_t i = 0; i < 4000; ++i) {
        const int32_t x = at(2000), y = at(2000), w = 300 + int32_t(random() % 900), h = 300 + int32_t(random() % 900);
        add(2, u"building", {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, u"");
    }
    for (int32_t i = 0; i < 400; ++i) {
        const int32_t x = at(20000), y = at(20000), dx = int32_t(random() % 30000) - 15000;
        const int32_t dy = int32_t(random() % 30000) - 15000;
        add(1, u"street", {{x, y}, {x + dx / 2, y + dy / 3}, {x + dx, y + dy}},
            std::u16string(u"\0name=", 6) + kNames[i % 8] + u" " + kNames[(i / 8) % 8] + u" Street");
    }
    for (int32_t i = 0; i < 30; ++i) {
        const int32_t x = at(10000), y = at(10000);
        add(2, u"park", {{x, y}, {x + 8000, y + 1000}, {x + 6000, y + 9000}, {x - 1000, y + 7000}}, u"");
    }
    add(2, u"water", {{0, 150000}, {kTown, 140000}, {kTown, 150000}, {0, 160000}}, u"");
    std::unique_ptr<Framework> framework = OrvalisBench::FrameworkOverMap(std::move(map), kSheet);
    return framework;
}

// Pixel stores large enough to be mapped are counted with the heap.
void CountMapping(int64_t bytes) {
    if (bytes > 0) OrvalisTest::gCountingHeap.Requested(size_t(bytes));
    OrvalisTest::gCountingHeap.Hold(bytes);
}

// Measures one call: its heap and resident peaks go into the state's counters.
template <typename Call>
void MeasureCall(benchmark::State& state, Call&& call) {
    OrvalisTest::TCountingHeap& heap = OrvalisTest::gCountingHeap;
    PixelStore::SetMappingObserver(&CountMapping);
    OrvalisBench::ResetPeak();
    heap.Reset();
    call();
    constexpr double kMB = 1e6;
    state.counters["heap_peak_MB"] = std::max<double>(state.counters["heap_peak_MB"], double(heap.peak.load()) / kMB);
    state.counters["rss_peak_MB"] =
        std::max<double>(state.counters["rss_peak_MB"], double(OrvalisBench::MemoryKb("VmHWM:")) * 1024 / kMB);
}

// Arguments: width, height, metatile shift. The strip runs across the town.
void BM_AreaBitmap(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = MakeTownFramework();
    const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    framework->SetMetatileShift(uint32_t(state.range(2)));
    const double tall = double(kTown) * height / width;
    for (auto _ : state) {
        MeasureCall(state, [&] {
            uint32_t code = 0;
            const Bitmap strip = framework->AreaBitmap(code, width, height, 0, kTown / 2 - tall / 2, kTown,
                                                       kTown / 2 + tall / 2, CoordinateType::MapUnits, nullptr);
            if (code || int32_t(strip.Width()) != width) state.SkipWithError("drawing failed");
            benchmark::DoNotOptimize(strip.Data());
        });
    }
}
BENCHMARK(BM_AreaBitmap)
    ->ArgNames({"width", "height", "shift"})
    ->Args({16000, 64, 1})
    ->Args({4096, 64, 0})
    ->Args({4096, 64, 1})
    ->Args({4096, 64, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arguments: tile size, metatile shift. The tile of zoom 13 at the town's south-west corner,
// whose block of 2 x 2 is the town.
void BM_TileBitmap(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = MakeTownFramework();
    const int32_t size = int32_t(state.range(0));
    framework->SetMetatileShift(uint32_t(state.range(1)));
    for (auto _ : state) {
        if (const std::shared_ptr<CTileServer>& server = framework->TileServer()) server->OnDynamicDataChange();
        MeasureCall(state, [&] {
            uint32_t code = 0;
            const Bitmap tile = framework->TileBitmap(code, size, 13, 4096, 4095, nullptr);
            if (code || int32_t(tile.Width()) != size) state.SkipWithError("drawing failed");
            benchmark::DoNotOptimize(tile.Data());
        });
    }
}
BENCHMARK(BM_TileBitmap)
    ->ArgNames({"size", "shift"})
    ->Args({256, 1})
    ->Args({4096, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
