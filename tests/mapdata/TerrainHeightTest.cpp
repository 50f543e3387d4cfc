// Terrain heights from one tile: bilinear interpolation of 16-bit metres with no-data
// samples, coded feet, clamping to the tile and the tiles that give no answer.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>

#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/TerrainHeight.h"
#include "SerializedStore.h"

using namespace OrvalisCore;

namespace {

// A tile of 16-bit big-endian samples, rows of `width` samples.
std::unique_ptr<CBasicArrayMapObject> Tile16(uint32_t width, std::initializer_list<int32_t> samples) {
    auto tile = std::make_unique<CBasicArrayMapObject>(std::make_shared<String>("terrain-height-metres/t"));
    const uint32_t rows = uint32_t(samples.size()) / width;
    Bitmap bitmap(16, width, rows, 2 * width);
    uint8_t* p = bitmap.Data();
    for (int32_t s : samples) {
        *p++ = uint8_t(uint16_t(s) >> 8);
        *p++ = uint8_t(s);
    }
    tile->SetBitmap(std::move(bitmap));
    return tile;
}

std::unique_ptr<CBasicArrayMapObject> Tile8(std::initializer_list<uint8_t> codes) {
    auto tile = std::make_unique<CBasicArrayMapObject>(std::make_shared<String>("terrain-height-feet/t"));
    Bitmap bitmap(8, uint32_t(codes.size()), 1, uint32_t(codes.size()));
    std::copy(codes.begin(), codes.end(), bitmap.Data());
    tile->SetBitmap(std::move(bitmap));
    return tile;
}

int32_t HeightAt(const MapObject& tile, Point p, bool is16Bit, const TAffineTransform* inverse, bool* found = nullptr) {
    int32_t h = 0;
    bool ok = ArrayObjectHeight(tile, p, is16Bit, inverse, h);
    if (found) *found = ok;
    EXPECT_EQ(ok, h != NoHeight);
    return h;
}

const TAffineTransform kHalf(0.5, 0, 0, 0.5, 0, 0);  // map units to pixels: two units a pixel

TEST(TerrainHeight, BilinearInterpolationAndNoData) {
    auto tile = Tile16(2, {100, 200, 300, 400});
    const uint8_t* s = tile->Bitmap()->Data();
    EXPECT_DOUBLE_EQ(BilinearHeight(s, 2, 2, 2, 1, 0.5, 0.5, 0, NoHeight), 250);
    EXPECT_DOUBLE_EQ(BilinearHeight(s, 2, 2, 2, 1, 1, 1, 0, NoHeight), 400);
    EXPECT_DOUBLE_EQ(BilinearHeight(s, 2, 2, 2, 1, 0.25, 0, 0, NoHeight), 125);

    struct Case {
        Point p;
        int32_t height;
    } cases[] = {
        {{0, 0}, 100},  {{1, 1}, 250},  {{2, 2}, 400},
        {{1, 0}, 150},  {{2, 1}, 300},  {{-9, -9}, 100},  // clamped into the tile
        {{99, 0}, 200}, {{0, 99}, 300},
    };
    for (const Case& c : cases) EXPECT_EQ(HeightAt(*tile, c.p, true, &kHalf), c.height) << c.p.x << "," << c.p.y;
    // The tile's own transform, pixels to map units, is inverted when no inverse is given.
    tile->SetBitmapTransform(TAffineTransform(2, 0, 0, 2, 0, 0));
    EXPECT_EQ(HeightAt(*tile, {1, 1}, true, nullptr), 250);

    auto gap = Tile16(2, {100, NoHeight, 300, 400});
    EXPECT_EQ(HeightAt(*gap, {1, 0}, true, &kHalf), 100);  // the neighbour without data is ignored
    EXPECT_EQ(HeightAt(*gap, {2, 0}, true, &kHalf), NoHeight);
    // A bottom row whose first sample has no data is left out instead of blended in.
    auto bottomGap = Tile16(2, {100, 200, NoHeight, 400});
    EXPECT_EQ(HeightAt(*bottomGap, {1, 1}, true, &kHalf), 150);

    // Rounded half away from zero.
    auto negative = Tile16(2, {-1, -2, -1, -2});
    EXPECT_EQ(HeightAt(*negative, {1, 0}, true, &kHalf), -2);
}

TEST(TerrainHeight, CodedFeet) {
    auto tile = Tile8({15, 16, 195, 196, 0, 1, 255});
    const int32_t expected[] = {0, 30, 5486, 5547, NoHeight, -427, 9144};
    const TAffineTransform identity;
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(HeightAt(*tile, {i, 0}, false, &identity), expected[i]) << i;
}

TEST(TerrainHeight, TilesWithoutAnAnswer) {
    auto tile = Tile16(2, {100, 200, 300, 400});
    EXPECT_EQ(HeightAt(*tile, {0, 0}, false, &kHalf), NoHeight);  // the other sample type

    CBasicMapObject noRaster(std::make_shared<String>("t"), MapObjectType::Array);
    EXPECT_EQ(HeightAt(noRaster, {0, 0}, true, &kHalf), NoHeight);
    auto empty = std::make_unique<CBasicArrayMapObject>(std::make_shared<String>("t"));
    empty->SetBitmap(Bitmap(16, 0, 0, 0));
    EXPECT_EQ(HeightAt(*empty, {0, 0}, true, &kHalf), NoHeight);

    const TAffineTransform notFinite(NAN, 0, 0, 1, 0, 0);
    EXPECT_EQ(HeightAt(*tile, {0, 0}, true, &notFinite), NoHeight);

    tile->SetBitmapTransform(TAffineTransform(0, 0, 0, 0, 0, 0));
    int32_t h = 0;
    try {
        ArrayObjectHeight(*tile, {0, 0}, true, nullptr, h);
        FAIL() << "a singular transform has no inverse";
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::NoInverse);
    }
}

// A tile of 2 x 2 samples, all `height`, covering (x, 0) to (x + 200, 200): 100 map units
// a pixel.
std::unique_ptr<CBasicArrayMapObject> PlacedTile(const char* layer, int32_t x, int32_t height, bool feet = false) {
    auto tile = feet ? Tile8({uint8_t(height), uint8_t(height)}) : Tile16(2, {height, height, height, height});
    auto placed = std::make_unique<CBasicArrayMapObject>(std::make_shared<String>(layer));
    placed->SetBitmap(Bitmap(*tile->Bitmap()));
    placed->SetBitmapTransform(TAffineTransform(100, 0, 0, 100, x, 0));
    auto& c = placed->AppendContour();
    c.SetClosed(true);
    for (Point p : {Point{x, 0}, Point{x + 200, 0}, Point{x + 200, 200}, Point{x, 200}}) c.AppendPoint(OutlinePoint(p));
    return placed;
}

// A database holding the tiles, loaded as a serialised database.
std::unique_ptr<CMemoryMapDataBase> TileDataBase(const std::vector<std::unique_ptr<CBasicArrayMapObject>>& tiles) {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    auto db = std::make_unique<CMemoryMapDataBase>(param);
    OrvalisTest::LoadAsSerializedStore(*db, tiles);
    return db;
}

TEST(TerrainHeightFinder, CacheKeepsTheTilesUsedLast) {
    std::vector<std::unique_ptr<CBasicArrayMapObject>> tiles;
    tiles.push_back(PlacedTile("terrain-height-metres/a", 0, 100));
    tiles.push_back(PlacedTile("terrain-height-metres/a", 10000, 200));
    tiles.push_back(PlacedTile("terrain-height-metres/b", 20000, 300));
    tiles.push_back(PlacedTile("terrain-height-feet/c", 30000, 16, true));
    auto db = TileDataBase(tiles);
    CMapDataBase* list[] = {db.get()};
    TTerrainHeightFinder finder(list, 2);
    const Point t1{100, 100}, t2{10100, 100}, t3{20100, 100}, feet{30100, 100}, none{50000, 100};
    EXPECT_EQ(finder.HeightInMeters(t1), 100);
    EXPECT_EQ(finder.HeightInMeters(t2), 200);
    EXPECT_EQ(finder.HeightInMeters(t3), 300);  // replaces T1
    EXPECT_EQ(finder.HeightInMeters(t1), 100);  // replaces T2, used longer ago than T3
    EXPECT_EQ(finder.HeightInMeters(feet), 30);
    EXPECT_EQ(finder.HeightInMeters(none), NoHeight);

    // With the data gone, only the two cached tiles still answer: the feet tile and T1.
    db->DeleteAllObjects();
    EXPECT_EQ(finder.HeightInMeters(t1), 100);
    EXPECT_EQ(finder.HeightInMeters(feet), 30);
    EXPECT_EQ(finder.HeightInMeters(t2), NoHeight);
    EXPECT_EQ(finder.HeightInMeters(t3), NoHeight);

    TTerrainHeightFinder noSlots(list, 0);  // counts as one slot
    EXPECT_EQ(noSlots.HeightInMeters(t1), NoHeight);
}

TEST(TerrainHeightFinder, Preloading) {
    std::vector<std::unique_ptr<CBasicArrayMapObject>> tiles;
    tiles.push_back(PlacedTile("terrain-height-metres", 0, 100));
    tiles.push_back(PlacedTile("terrain-height-feet/x", 10000, 16, true));  // not loaded: metres were found
    auto first = TileDataBase(tiles);
    tiles.clear();
    tiles.push_back(PlacedTile("terrain-height-feet/y", 20000, 195, true));
    auto second = TileDataBase(tiles);
    // The excluded area would hide the tiles from searches; preloading looks past it.
    first->SetExcludedArea(Outline(Rect(-1000, -1000, 100000, 1000)));
    first->SetExcludedAreaIgnored(false);

    CMapDataBase* list[] = {first.get(), second.get()};
    TTerrainHeightFinder finder(list, TTerrainHeightFinder::Preload);
    EXPECT_FALSE(first->ExcludedAreaIgnored());
    first->DeleteAllObjects();
    second->DeleteAllObjects();
    EXPECT_EQ(finder.HeightInMeters({100, 100}), 100);
    EXPECT_EQ(finder.HeightInMeters({199, 199}), 100);
    EXPECT_EQ(finder.HeightInMeters({200, 100}), NoHeight);  // the max x edge lies outside the tile
    EXPECT_EQ(finder.HeightInMeters({10100, 100}), NoHeight);
    EXPECT_EQ(finder.HeightInMeters({20100, 100}), 5486);

    CMemoryMapDataBase empty;
    CMapDataBase* nothing[] = {&empty};
    TTerrainHeightFinder none(nothing, TTerrainHeightFinder::Preload);
    EXPECT_EQ(none.HeightInMeters({0, 0}), NoHeight);

    // A tile whose transform has no inverse fails the preload, and the flag is restored.
    tiles.clear();
    tiles.push_back(PlacedTile("terrain-height-metres", 0, 100));
    tiles[0]->SetBitmapTransform(TAffineTransform(0, 0, 0, 0, 0, 0));
    auto singular = TileDataBase(tiles);
    singular->SetExcludedAreaIgnored(false);
    CMapDataBase* bad[] = {singular.get()};
    try {
        TTerrainHeightFinder failing(bad, TTerrainHeightFinder::Preload);
        FAIL();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::NoInverse);
    }
    EXPECT_FALSE(singular->ExcludedAreaIgnored());
}

}  // namespace
