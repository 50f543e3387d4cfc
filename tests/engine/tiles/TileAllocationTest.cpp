// What tiles and areas cost in memory, measured by counting every heap request and pixel
// mapping: an area costs its own picture whatever the server's tile size and metatile
// setting, and a server with metatiles makes one block surface, when the first block is
// drawn, and holds only that between drawings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "CountingHeap.h"
#include "TileWorld.h"
#include "engine/tiles/TileServer.h"
#include "graphics/Bitmap.h"
#include "graphics/PixelStore.h"

using namespace OrvalisCore;
using OrvalisTest::TileWorld;

namespace {

constexpr int64_t kMiB = 1 << 20;
OrvalisTest::TCountingHeap& gHeap = OrvalisTest::gCountingHeap;
// No request here needs more; a surface out of all proportion fails at once.
constexpr size_t kRefused = size_t(1) << 29;

// The bytes of a 32-bit colour picture.
int64_t PictureBytes(int64_t width, int64_t height) { return width * height * 4; }

// Large pixel stores are mapped, not taken from the heap: they are counted with it.
void CountMapping(int64_t bytes) {
    if (bytes > 0) gHeap.Requested(size_t(bytes));
    gHeap.Hold(bytes);
}

struct TileAllocation : ::testing::Test {
    void SetUp() override {
        gHeap.limit = kRefused;
        PixelStore::SetMappingObserver(&CountMapping);
    }
    void TearDown() override { PixelStore::SetMappingObserver(nullptr); }
};

}  // namespace

// The framework makes the server for an area's longer side with its metatile setting, then
// draws the area. Both together ask for the area's bitmap and the tile map's label layer of
// the same size, plus the drawing's objects and style (under 4 MiB for this map), never a
// block's surface; afterwards the server holds nothing of the picture's size.
TEST_F(TileAllocation, AnAreaCostsItsOwnPicture) {
    TileWorld world(kWebMercatorDefinition, 300);
    const double half = OrvalisTest::kHalfWorldUnits;
    struct Case {
        int32_t width, height, shift;
    };
    const Case cases[] = {{16000, 64, 1}, {64, 8000, 2}, {600, 400, 0}, {300, 200, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " shift " << c.shift);
        // The whole width of the world, as tall as the picture's shape makes it (or the
        // reverse for a tall picture).
        const double across = c.width >= c.height ? 2 * half : 2 * half * c.width / c.height;
        const double down = across * c.height / c.width;
        const RectFP area(-across / 2, -down / 2, across / 2, down / 2);
        const int64_t picture = PictureBytes(c.width, c.height);

        const int64_t before = gHeap.held.load();
        gHeap.Reset();
        try {
            CTileServer server(world.map, nullptr, std::max(c.width, c.height), c.shift);
            std::unique_ptr<Bitmap> drawn = server.DrawArea(c.width, c.height, area);
            ASSERT_EQ(drawn->Width(), uint32_t(c.width));
            ASSERT_EQ(drawn->Height(), uint32_t(c.height));
            drawn.reset();
            EXPECT_LE(gHeap.largest.load(), size_t(picture));
            EXPECT_LE(gHeap.peak.load() - before, 2 * picture + 4 * kMiB);
            EXPECT_LT(gHeap.held.load() - before, std::min<int64_t>(picture, kMiB) / 2);
            EXPECT_EQ(server.MetatileSurface(), nullptr);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "a request of more than " << kRefused << " bytes";
        }
    }
}

// Tiles of 512 pixels in blocks of 2 x 2: the block's surface is 4 MiB, a tile 1 MiB.
TEST_F(TileAllocation, MetatilesMakeOneSurfaceAtTheFirstTile) {
    TileWorld world(kWebMercatorDefinition, 300);
    const int64_t block = PictureBytes(1024, 1024), tile = PictureBytes(512, 512);
    const int64_t start = gHeap.held.load();
    gHeap.Reset();
    CTileServer server(world.map, nullptr, 512, 1);
    // Made, the server asks for nothing of a tile's size.
    EXPECT_LT(gHeap.largest.load(), size_t(tile));
    EXPECT_LT(gHeap.held.load() - start, tile);
    EXPECT_EQ(server.MetatileSurface(), nullptr);

    // The first tile draws its block: the surface and, while the block is drawn, the tile
    // map's label layer of the same size; the tile is cut once the layer is gone.
    // Afterwards the server holds the block's surface and, of that size, nothing else.
    const int64_t made = gHeap.held.load();
    gHeap.Reset();
    server.DrawTile(5, 10, 7).reset();
    EXPECT_LE(gHeap.peak.load() - made, 2 * block + tile / 2);
    EXPECT_GE(gHeap.held.load() - made, block);
    EXPECT_LT(gHeap.held.load() - made, block + tile / 2);
    ASSERT_NE(server.MetatileSurface(), nullptr);
    EXPECT_EQ(server.MetatileSurface()->Width(), 1024u);

    // Another tile of the block is cut from it: nothing larger than the tile is asked for.
    gHeap.Reset();
    server.DrawTile(5, 11, 6).reset();
    EXPECT_LE(gHeap.largest.load(), size_t(tile));
    // A tile of another block is drawn into the same surface.
    server.DrawTile(5, 12, 7).reset();
    EXPECT_TRUE(server.CachedMetatile() == (TTileAddress{4, 6, 3}));
    EXPECT_GE(gHeap.held.load() - made, block);
    EXPECT_LT(gHeap.held.load() - made, block + tile / 2);
}

// Without metatiles, and for tiles below the metatile's zoom, no surface is made: each
// tile is drawn into its own bitmap, and nothing of its size stays behind.
TEST_F(TileAllocation, TilesDrawnAloneLeaveNothingBehind) {
    TileWorld world(kWebMercatorDefinition, 300);
    world.map->SetPixelSize(2);
    const int64_t tile = PictureBytes(512, 512);
    struct Case {
        int32_t shift, zoom, x, y;
    };
    const Case cases[] = {{0, 5, 10, 7}, {2, 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shift " << c.shift << " zoom " << c.zoom);
        const int64_t before = gHeap.held.load();
        CTileServer server(world.map, nullptr, 512, c.shift);
        server.DrawTile(c.zoom, c.x, c.y).reset();
        EXPECT_EQ(server.MetatileSurface(), nullptr);
        EXPECT_LT(gHeap.held.load() - before, tile / 2);
    }
}
