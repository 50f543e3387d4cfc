// The tile server: the 16 tiles of a 4 x 4 block, 256 pixels each, drawn one by one
// (metatile shift 0), from 2 x 2 blocks (shift 1) and from one 4 x 4 block (shift 2), beside
// one DrawArea of the whole block at 1024 x 1024 pixels, the floor the metatiles approach.
// Items are tiles: time per tile is 1 / items_per_second. The cache is dropped before each
// run of 16, as the first request for a block finds it.

#include <benchmark/benchmark.h>

#include <memory>

#include "TileWorld.h"
#include "engine/tiles/TileServer.h"
#include "graphics/Bitmap.h"

using namespace OrvalisCore;

namespace {

// Zoom 6 columns 32 to 35, rows 20 to 23: one block of 4 x 4 tiles north of the equator.
constexpr int32_t kZoom = 6, kX0 = 32, kY0 = 20, kTile = 256;

OrvalisTest::TileWorld& World() {
    // Objects up to 40 pixels across at this zoom, about 1200 of them in the block.
    static OrvalisTest::TileWorld world(kWebMercatorDefinition, 300000, 3e6);
    return world;
}

// Arguments: the metatile shift, and the order of the tiles: 0 row by row, 1 in quadkey
// order (each 2 x 2 block complete before the next). The server caches one block, so row
// by row with shift 1 draws each 2 x 2 block twice.
void TilesOfBlock(benchmark::State& state) {
    CTileServer server(World().map, nullptr, kTile, int32_t(state.range(0)));
    const bool quadKeyOrder = state.range(1) != 0;
    for (auto _ : state) {
        server.OnDynamicDataChange();
        for (int32_t i = 0; i < 16; ++i) {
            const int32_t x = quadKeyOrder ? (i & 1) | ((i >> 1) & 2) : i % 4;
            const int32_t y = quadKeyOrder ? ((i >> 1) & 1) | ((i >> 2) & 2) : i / 4;
            benchmark::DoNotOptimize(server.DrawTile(kZoom, kX0 + x, kY0 + y));
        }
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(TilesOfBlock)
    ->ArgNames({"shift", "quadkey_order"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond);

void BlockAsOneArea(benchmark::State& state) {
    CTileServer server(World().map, nullptr, kTile, 0);
    const RectFP area = TileRectInMapUnits(Tiling::WebMercator, {kZoom - 2, kX0 / 4, kY0 / 4}, 5);
    for (auto _ : state) benchmark::DoNotOptimize(server.DrawArea(4 * kTile, 4 * kTile, area));
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BlockAsOneArea)->Unit(benchmark::kMillisecond);

}  // namespace
