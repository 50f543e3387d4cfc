// The tile server: construction and arguments, tiles and quadkeys, metatiles and their
// cache, where content lands against the published tile formulas, areas, and the changes
// that drop the cache.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ResultCode.h"
#include "TileWorld.h"
#include "base/Rounding.h"
#include "base/String.h"
#include "engine/Map.h"
#include "engine/tiles/TileServer.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/MapDrawParam.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::Compare;
using OrvalisTest::TileWorld;

namespace {

// The rectangle of a tile of the tiling in map units (32 to the metre).
RectFP TileRect(int32_t tiling, int32_t z, int32_t x, int32_t y) { return TileRectInMapUnits(tiling, {z, x, y}, 5); }

// The colour of a pixel as straight RGB.
uint32_t PixelAt(const Bitmap& b, uint32_t x, uint32_t y) {
    const uint8_t* p = b.Row(y) + x * 4;
    return uint32_t(p[3]) << 16 | uint32_t(p[2]) << 8 | p[1];
}

// Whether the bitmap shows that colour (bytes alpha, blue, green, red) anywhere.
bool Shows(const Bitmap& b, uint32_t rgb) {
    for (uint32_t y = 0; y < b.Height(); ++y)
        for (uint32_t x = 0; x < b.Width(); ++x)
            if (b.Row(y)[x * 4] == 255 && PixelAt(b, x, y) == rgb) return true;
    return false;
}

// How many pixels show something other than the background (#f0ead8).
int32_t Inked(const Bitmap& b) {
    int32_t inked = 0;
    for (uint32_t y = 0; y < b.Height(); ++y)
        for (uint32_t x = 0; x < b.Width(); ++x) inked += PixelAt(b, x, y) != 0xf0ead8;
    return inked;
}

// A polygon of its own colour inside the given tile, inserted without telling the server.
constexpr uint32_t kMarker = 0xff00ff;
const char kMarkerSheet[] = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="land"><shape fill="#40a040"/></layer>
  <layer name="marker"><shape fill="#ff00ff"/></layer>
</OrvalisStyleSheet>
)";

void AddMarker(TileWorld& world, int32_t tiling, int32_t z, int32_t x, int32_t y) {
    const RectFP r = TileRect(tiling, z, x, y);
    const double w = r.maxX - r.minX;
    world.Add(2, "marker", {{r.minX + w / 4, r.minY + w / 4}, {r.minX + w / 4, r.maxY - w / 4},
                            {r.maxX - w / 4, r.maxY - w / 4}, {r.maxX - w / 4, r.minY + w / 4}});
}

}  // namespace

TEST(TileServer, RefusesBadSizesShiftsAndProjectionsBeforeDrawing) {
    TileWorld world(kWebMercatorDefinition, 10);
    struct Case {
        int32_t tileSize, shift;
        uint32_t code;
    };
    // Metatiles wider than 32767 pixels, or overflowing, fail before anything is made.
    const Case cases[] = {
        {0, 0, 15},     {-1, 0, 15},      {256, 3, 15},     {256, -1, 15}, {16384, 1, 15},
        {8192, 2, 15},  {INT_MAX, 2, 15}, {1 << 30, 2, 15}, {1, 0, 0},     {256, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOf([&] { CTileServer(world.map, nullptr, c.tileSize, c.shift); }), c.code)
            << c.tileSize << " " << c.shift;
    EXPECT_EQ(CodeOf([&] { CTileServer(nullptr, nullptr, 256, 0); }), 15u);

    // Projections: the two tilings' strings as stored, nothing else.
    for (const auto& [definition, code] : {std::pair{kWebMercatorDefinition, 0u}, std::pair{kPlateCarreeDefinition, 0u},
                                           std::pair{kMillerDefinition, 7u}}) {
        TileWorld other(definition, 4);
        EXPECT_EQ(CodeOf([&] { CTileServer(other.map, nullptr, 256, 1); }), code);
    }
    // Web Mercator written otherwise is the same projection but not the tiling's string.
    const std::u16string reordered = u"+proj=merc +a=6378137 +b=6378137 +lon_0=0 +k=1 +x_0=0 +y_0=0 +no_defs";
    TileWorld reorderedWorld(reordered, 4);
    EXPECT_EQ(CodeOf([&] { CTileServer(reorderedWorld.map, nullptr, 256, 0); }), 7u);
}

TEST(TileServer, TileArgumentsAndQuadKeys) {
    TileWorld mercator(kWebMercatorDefinition, 200);
    TileWorld plate(kPlateCarreeDefinition, 200);
    // Small tiles of the first zoom levels need pixels of 2 points to stay within the
    // map's scale limits (the tile map takes the application map's pixel size).
    mercator.map->SetPixelSize(2);
    plate.map->SetPixelSize(2);
    CTileServer m(mercator.map, nullptr, 64, 0);
    CTileServer p(plate.map, nullptr, 64, 1);
    EXPECT_EQ(m.TilingCode(), 3857);
    EXPECT_EQ(p.TilingCode(), 4326);
    struct Case {
        CTileServer* server;
        int32_t z, x, y;
        uint32_t code;
    };
    const Case cases[] = {
        {&m, 22, 0, 0, 15}, {&m, -1, 0, 0, 15}, {&m, INT_MIN, 0, 0, 15}, {&m, 3, 8, 0, 15},
        {&m, 3, 0, 8, 15},  {&m, 3, -1, 0, 15}, {&m, 21, 0, 0, 0},      {&p, 3, 8, 0, 0},
        {&p, 3, 15, 7, 0},  {&p, 3, 16, 0, 15}, {&p, 3, 0, 8, 15},      {&p, 0, 1, 0, 0},
        {&p, 0, 2, 0, 15},  {&p, -1, 0, 0, 15}, {&p, 22, 0, 0, 15},     {&p, 5, -1, 3, 15},
    };
    for (const Case& c : cases) {
        const TTileAddress cached = c.server->CachedMetatile();
        EXPECT_EQ(CodeOf([&] { c.server->DrawTile(c.z, c.x, c.y); }), c.code)
            << c.server->TilingCode() << " " << c.z << "/" << c.x << "/" << c.y;
        // A refused tile leaves the cache alone (the arguments fail before any drawing) or
        // drops it; it never keeps a block it did not finish.
        if (c.code != 0) {
            EXPECT_TRUE(c.server->CachedMetatile() == cached || c.server->CachedMetatile().zoom == -1);
        }
    }

    // A tile is the same by quadkey: "" is (0, 0, 0) in 3857 and refused in 4326; "213" is
    // (3, 3, 5); "7" in 4326 is (1, 3, 1); "44" is refused.
    const auto same = [](CTileServer& s, const char* key, int32_t z, int32_t x, int32_t y) {
        const auto byKey = s.DrawTileByQuadKey(String(key));
        const auto byNumber = s.DrawTile(z, x, y);
        EXPECT_EQ(Compare(*byKey, *byNumber).largest, 0) << key;
        EXPECT_EQ(byKey->Type(), uint32_t(Bitmap::kArgb));
        EXPECT_EQ(byKey->Width(), 64u);
        EXPECT_EQ(byKey->Height(), 64u);
    };
    same(m, "", 0, 0, 0);
    same(m, "213", 3, 3, 5);
    same(p, "7", 1, 3, 1);
    EXPECT_EQ(CodeOf([&] { p.DrawTileByQuadKey(String("")); }), 15u);
    EXPECT_EQ(CodeOf([&] { p.DrawTileByQuadKey(String("44")); }), 15u);
    EXPECT_EQ(CodeOf([&] { m.DrawTileByQuadKey(String("7")); }), 15u);
}

// Tiles of a block come from one drawing of the block: (5, 10, 7) and (5, 11, 6) share
// block (4, 5, 3) with shift 1, the second cut at (-256, 0). A marker added without
// telling the server shows only once the cache is dropped.
TEST(TileServer, MetatilesAreCachedAndCut) {
    TileWorld world;
    world.SetSheet(kMarkerSheet);
    CTileServer server(world.map, nullptr, 256, 1);
    EXPECT_EQ(server.CachedMetatile().zoom, -1);
    const auto first = server.DrawTile(5, 10, 7);
    EXPECT_TRUE(server.CachedMetatile() == (TTileAddress{4, 5, 3}));

    AddMarker(world, Tiling::WebMercator, 5, 11, 6);
    const auto second = server.DrawTile(5, 11, 6);
    EXPECT_TRUE(server.CachedMetatile() == (TTileAddress{4, 5, 3}));
    EXPECT_FALSE(Shows(*second, kMarker));

    // The block drawn as one area of 512 pixels: the tiles are its quarters.
    const auto block = server.DrawArea(512, 512, TileRect(Tiling::WebMercator, 4, 5, 3));
    const Bitmap secondQuarter = block->CopyRect(Rect(256, 0, 512, 256));
    const Bitmap firstQuarter = block->CopyRect(Rect(0, 256, 256, 512));
    // The area was drawn after the marker came: it shows there, and nowhere else.
    EXPECT_TRUE(Shows(secondQuarter, kMarker));
    EXPECT_FALSE(Shows(firstQuarter, kMarker));
    EXPECT_EQ(Compare(firstQuarter, *first).largest, 0);
    // The area did not touch the cache: the second tile still comes from the old block.
    EXPECT_TRUE(server.CachedMetatile() == (TTileAddress{4, 5, 3}));
    EXPECT_EQ(Compare(*server.DrawTile(5, 11, 6), *second).largest, 0);

    server.OnDynamicDataChange();
    EXPECT_EQ(server.CachedMetatile().zoom, -1);
    const auto redrawn = server.DrawTile(5, 11, 6);
    EXPECT_TRUE(Shows(*redrawn, kMarker));
    EXPECT_EQ(Compare(*redrawn, secondQuarter).largest, 0);
    // A tile of another block replaces the cache.
    server.DrawTile(5, 12, 7);
    EXPECT_TRUE(server.CachedMetatile() == (TTileAddress{4, 6, 3}));
}

// With shift 2 a tile of zoom 1 has no block: it is drawn directly, the cache untouched.
TEST(TileServer, LowZoomTilesBypassTheCache) {
    TileWorld world;
    world.SetSheet(kMarkerSheet);
    world.map->SetPixelSize(2);
    CTileServer server(world.map, nullptr, 128, 2);
    server.DrawTile(3, 5, 2);
    EXPECT_TRUE(server.CachedMetatile() == (TTileAddress{1, 1, 0}));
    const auto before = server.DrawTile(3, 6, 3);

    AddMarker(world, Tiling::WebMercator, 3, 6, 3);
    const auto direct = server.DrawTile(1, 1, 0);
    EXPECT_TRUE(Shows(*direct, kMarker));
    EXPECT_TRUE(server.CachedMetatile() == (TTileAddress{1, 1, 0}));
    EXPECT_EQ(Compare(*server.DrawTile(3, 6, 3), *before).largest, 0);
    // Zoom 0 too.
    EXPECT_EQ(server.DrawTile(0, 0, 0)->Width(), 128u);
    EXPECT_TRUE(server.CachedMetatile() == (TTileAddress{1, 1, 0}));
}

// Every change the server hears of drops the block; a style change also hands the new
// style to the tile map, so the next tile of the block is drawn in it.
TEST(TileServer, ChangesDropTheCacheAndAStyleChangeRedraws) {
    TileWorld world;
    CTileServer server(world.map, nullptr, 256, 1);
    const auto green = server.DrawTile(2, 1, 1);
    EXPECT_TRUE(Shows(*green, 0x40a040));

    world.SetSheet(OrvalisTest::TileSheet("#2050e0"));
    // Not told yet: the cached block, in the old style.
    EXPECT_EQ(Compare(*server.DrawTile(2, 0, 1), *server.DrawTile(2, 0, 1)).largest, 0);
    EXPECT_TRUE(Shows(*server.DrawTile(2, 0, 0), 0x40a040));
    server.OnStyleChange();
    const auto blue = server.DrawTile(2, 0, 0);
    EXPECT_TRUE(Shows(*blue, 0x2050e0));
    EXPECT_FALSE(Shows(*blue, 0x40a040));

    using Change = void (CTileServer::*)();
    for (Change change : {&CTileServer::OnMainDataChange, &CTileServer::OnDynamicDataChange,
                          &CTileServer::OnStyleChange, &CTileServer::OnLayerChange}) {
        server.DrawTile(2, 0, 0);
        ASSERT_EQ(server.CachedMetatile().zoom, 1);
        (server.*change)();
        EXPECT_EQ(server.CachedMetatile().zoom, -1);
    }
    // Neither the view nor the notices: nothing the tiles show.
    server.DrawTile(2, 0, 0);
    server.OnViewChange();
    server.OnNoticeChange();
    EXPECT_EQ(server.CachedMetatile().zoom, 1);
}

// New data beyond the old extent: the tile map's view limits take it in.
TEST(TileServer, MainDataChangeTakesTheNewExtent) {
    auto engine = std::make_shared<CEngine>();
    auto dataSet = std::make_shared<CMapDataBaseArray>();
    TDataBaseCreateParam param;
    param.projection = String(Text(kWebMercatorDefinition));
    auto& db = static_cast<CMemoryMapDataBase&>(dataSet->Add(std::make_unique<CMemoryMapDataBase>(param)));
    const auto add = [&](int32_t x, int32_t y) {
        uint64_t id = 0;
        db.InsertMapObject(2, String("land"), Outline(Rect(x, y, x + 1000, y + 1000)), String(""), FeatureInfo(), id,
                           false);
    };
    add(0, 0);
    CTileServer server(std::make_shared<CMap>(engine, dataSet, 64, 64), nullptr, 64, 1);
    EXPECT_EQ(server.TileMap().ViewLimits().maxX, 1000);
    server.DrawTile(3, 4, 4);
    add(5000000, 7000000);
    server.OnMainDataChange();
    EXPECT_EQ(server.CachedMetatile().zoom, -1);
    EXPECT_EQ(server.TileMap().ViewLimits(), RectFP(0, 0, 5001000, 7001000));
}

// The application may take its databases away or put one without a projection first:
// tiles then have no tiling to follow, as a map of another projection has none when the
// server is made (7), and the server stays usable once a tiling's database is back.
TEST(TileServer, TilesWithoutTheMainDatabaseOrItsProjection) {
    TileWorld world(kWebMercatorDefinition, 10);
    CTileServer server(world.map, nullptr, 64, 1);
    std::vector<std::unique_ptr<CMapDataBase>>& dataBases = world.dataSet->DataBases();
    std::unique_ptr<CMapDataBase> main = std::move(dataBases[0]);
    dataBases.clear();
    server.OnMainDataChange();
    EXPECT_EQ(CodeOf([&] { server.DrawTile(2, 1, 1); }), 7u);
    EXPECT_EQ(CodeOf([&] { server.DrawTile(0, 0, 0); }), 7u);
    // An area needs no tiling: it is drawn, without objects.
    EXPECT_EQ(CodeOf([&] { server.DrawArea(64, 64, TileRect(Tiling::WebMercator, 2, 1, 1)); }), 0u);
    dataBases.push_back(std::make_unique<CMemoryMapDataBase>(TDataBaseCreateParam()));
    server.OnMainDataChange();
    EXPECT_EQ(CodeOf([&] { server.DrawTile(2, 1, 1); }), 7u);
    EXPECT_EQ(server.CachedMetatile().zoom, -1);
    dataBases[0] = std::move(main);
    server.OnMainDataChange();
    EXPECT_EQ(CodeOf([&] { server.DrawTile(2, 1, 1); }), 0u);
}

// A tile cut from a block shows what the same tile drawn alone shows: the same objects,
// the same edges to within rounding. A block's coordinates may round to another 64th of a
// pixel, which changes an edge pixel's coverage by up to 4 and a thin line's by up to 8
// (two edges). Tolerance: every byte within 10, and fewer than 1% of the pixels different.
TEST(TileServer, TilesCutFromBlocksMatchTilesDrawnAlone) {
    TileWorld world;
    CTileServer alone(world.map, nullptr, 256, 0);
    CTileServer pairs(world.map, nullptr, 256, 1);
    CTileServer quads(world.map, nullptr, 256, 2);
    const TTileAddress tiles[] = {{5, 10, 7}, {5, 11, 6}, {6, 37, 22}, {7, 64, 64}, {4, 0, 15}};
    for (const TTileAddress& t : tiles) {
        const auto expected = alone.DrawTile(t.zoom, t.x, t.y);
        for (CTileServer* server : {&pairs, &quads}) {
            const OrvalisTest::TBitmapDifference d = Compare(*server->DrawTile(t.zoom, t.x, t.y), *expected);
            EXPECT_LE(d.largest, 10) << t.zoom << "/" << t.x << "/" << t.y << " shift " << server->MetatileShift();
            EXPECT_LT(d.pixels, 256u * 256 / 100);
        }
    }
}

// Two neighbouring tiles continue the dashes of a road and of an area's border that cross
// them from far outside: drawn alone, or cut from blocks of 2 x 2 that meet at their seam,
// each tile shows what the area of both shows on its side, each channel within 8 of 255 (the
// tile's and the area's transforms put the points up to a 64th of a pixel apart). Each
// drawing cut the road and the area to its own region, grown around its view, and the
// dashes started again where the cut fell: 829 to 1952 pixels of each tile differed, by up
// to 208.
TEST(TileServer, NeighbouringTilesContinueDashedLinesAndBorders) {
    TileWorld world(kWebMercatorDefinition, 0);
    world.SetSheet(R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="land"><shape fill="#c0e0c0" border="#204020" borderWidth="2" dashArray="4,3"/></layer>
  <layer name="road"><line width="3" fill="#802020" dashArray="3,2"/></layer>
</OrvalisStyleSheet>
)");
    // Tiles 8191 and 8192 of zoom 14 lie in different blocks of 2 x 2.
    const RectFP a = TileRect(Tiling::WebMercator, 14, 8191, 8191), b = TileRect(Tiling::WebMercator, 14, 8192, 8191);
    const double w = a.maxX - a.minX, h = a.maxY - a.minY;
    world.Add(1, "road", {{a.minX - 3 * w, a.minY + 0.2 * h}, {a.minX + 0.5 * w, a.minY + 0.7 * h},
                          {b.maxX + 3 * w, a.minY + 0.4 * h}});
    // An area whose dashed border crosses both tiles along the bottom and comes back along the top.
    world.Add(2, "land", {{a.minX - 2 * w, a.minY + 0.1 * h}, {b.maxX + 2 * w, a.minY + 0.15 * h},
                          {b.maxX + 2 * w, a.minY + 0.9 * h}, {a.minX - 2 * w, a.minY + 0.85 * h}});
    CTileServer areas(world.map, nullptr, 256, 0);
    const auto both = areas.DrawArea(512, 256, RectFP(a.minX, a.minY, b.maxX, b.maxY));
    for (const int32_t shift : {0, 1}) {
        CTileServer server(world.map, nullptr, 256, shift);
        for (const int32_t column : {8191, 8192}) {
            SCOPED_TRACE(::testing::Message() << "tile " << column << " shift " << shift);
            const auto tile = server.DrawTile(14, column, 8191);
            Bitmap half(Bitmap::kArgb, 256, 256, 256 * 4);
            const uint32_t left = column == 8191 ? 0 : 256;
            for (uint32_t y = 0; y < 256; ++y) std::memcpy(half.Row(y), both->Row(y) + left * 4, 256 * 4);
            // The road and the area show in the tile.
            EXPECT_GT(Inked(*tile), 300);
            const OrvalisTest::TBitmapDifference d = Compare(*tile, half);
            EXPECT_LE(d.largest, 8) << d.pixels << " pixels differ";
        }
    }
}

// Where content lands in a tile, against the published tile formulas: a marker of about
// 6 x 6 pixels is stored around a place's projected position (Web Mercator: x = R lon,
// y = R ln tan(pi / 4 + lat / 2); the equirectangular projection: x = R lon, y = R lat;
// R = 6378137 m, 32 map units a metre, rounded to whole units and taken back to degrees),
// and its centre in the tile is found from the pixels' coverage. The tile and the pixel come from the published
// grids: Web Mercator quad, pixel ((lon + 180) / 360, (1 - asinh(tan lat) / pi) / 2) times
// 256 x 2^z; CRS84 quad, ((lon + 180) / 180, (90 - lat) / 180) times 256 x 2^z. Each tile
// is drawn alone and cut from blocks of 2 x 2 and 4 x 4.
TEST(TileServer, ContentLandsWhereThePublishedTileFormulasPutIt) {
    constexpr double kRadius = 6378137, kPi = 3.14159265358979323846;
    struct Place {
        double lon, lat;
        int32_t zoom;
    };
    const Place places[] = {{-122.4194, 37.7749, 3}, {2.3522, 48.8566, 9},    {151.2093, -33.8688, 12},
                            {-43.1729, -22.9068, 16}, {139.6917, 35.6895, 18}, {-0.0005, 0.0003, 21}};
    for (const int32_t tiling : {Tiling::WebMercator, Tiling::Equirectangular}) {
        for (const Place& place : places) {
            const bool mercator = tiling == Tiling::WebMercator;
            // The place's projected position in whole map units (as objects are stored), and
            // the degrees it stands for exactly.
            const double x = std::round(kRadius * place.lon * kPi / 180 * 32);
            const double y = std::round(mercator ? kRadius * std::log(std::tan(kPi / 4 + place.lat * kPi / 360)) * 32
                                                 : kRadius * place.lat * kPi / 180 * 32);
            const double lon = x / (32 * kRadius) * 180 / kPi;
            const double lat = (mercator ? 2 * std::atan(std::exp(y / (32 * kRadius))) - kPi / 2 : y / (32 * kRadius)) *
                               180 / kPi;
            const double n = std::ldexp(256.0, place.zoom);  // pixels across the first row of tiles
            const double px = mercator ? (lon + 180) / 360 * n : (lon + 180) / 180 * n;
            const double py = mercator ? (1 - std::asinh(std::tan(lat * kPi / 180)) / kPi) / 2 * n : (90 - lat) / 180 * n;
            const int32_t column = int32_t(std::floor(px / 256)), row = int32_t(std::floor(py / 256));
            const double localX = px - column * 256.0, localY = py - row * 256.0;
            SCOPED_TRACE(::testing::Message() << (mercator ? "Web Mercator " : "CRS84 ") << place.zoom << "/"
                                              << column << "/" << row);
            ASSERT_TRUE(localX > 4 && localX < 252 && localY > 4 && localY < 252);  // inside the tile
            // A marker of about 6 pixels a side, in whole map units.
            const double unitsPerPixel = (mercator ? 2 : 1) * kRadius * kPi * 32 / n;
            const double h = std::round(3 * unitsPerPixel), side = 2 * h / unitsPerPixel;
            TileWorld world(mercator ? kWebMercatorDefinition : kPlateCarreeDefinition, 0);
            world.SetSheet(kMarkerSheet);
            world.Add(2, "marker", {{x - h, y - h}, {x - h, y + h}, {x + h, y + h}, {x + h, y - h}});
            for (const int32_t shift : {0, 1, 2}) {
                CTileServer server(world.map, nullptr, 256, shift);
                const auto tile = server.DrawTile(place.zoom, column, row);
                // The marker's centre from how much of each pixel it covers (green falls from
                // the background's 0xea to 0).
                double sum = 0, sumX = 0, sumY = 0;
                for (uint32_t j = 0; j < 256; ++j)
                    for (uint32_t i = 0; i < 256; ++i) {
                        const double cover = (0xea - double(tile->Row(j)[i * 4 + 2])) / 0xea;
                        sum += cover;
                        sumX += cover * (i + 0.5);
                        sumY += cover * (j + 0.5);
                    }
                ASSERT_NEAR(sum, side * side, 0.5) << "shift " << shift;
                EXPECT_NEAR(sumX / sum, localX, 0.05) << "shift " << shift;
                EXPECT_NEAR(sumY / sum, localY, 0.05) << "shift " << shift;
            }
        }
    }
}

// The caller's flags: without objects nothing is drawn, not even the background; without
// the background the objects are drawn over transparent pixels. The application's map
// keeps its view.
TEST(TileServer, DrawFlagsAndTheApplicationsView) {
    TileWorld world;
    const RectFP view = world.map->ViewBoundsInMapUnits(nullptr);
    const double scale = world.map->ScaleDenominator();
    CTileServer server(world.map, nullptr, 128, 0);
    const auto all = server.DrawTile(3, 2, 2);
    EXPECT_TRUE(Shows(*all, 0xf0ead8));
    EXPECT_TRUE(Shows(*all, 0x40a040));

    TTileDrawParam noObjects;
    noObjects.drawObjects = false;
    const auto empty = server.DrawTile(3, 2, 2, &noObjects);
    EXPECT_EQ(Compare(*empty, Bitmap(Bitmap::kArgb, 128, 128, 0)).largest, 0);

    TTileDrawParam noBackground;
    noBackground.drawBackground = false;
    const auto bare = server.DrawTile(3, 2, 2, &noBackground);
    EXPECT_FALSE(Shows(*bare, 0xf0ead8));
    EXPECT_TRUE(Shows(*bare, 0x40a040));
    EXPECT_LT(Compare(*bare, Bitmap(Bitmap::kArgb, 128, 128, 0)).pixels, 128u * 128);
    EXPECT_GT(Compare(*bare, *all).pixels, 0u);
    // DrawArea keeps the application's background setting.
    const auto area = server.DrawArea(128, 128, TileRect(Tiling::WebMercator, 3, 2, 2), &noBackground);
    EXPECT_EQ(Compare(*area, *all).largest, 0);

    EXPECT_EQ(world.map->ViewBoundsInMapUnits(nullptr), view);
    EXPECT_EQ(world.map->ScaleDenominator(), scale);
}

// Areas: any size up to 32767 a side; absurd sizes and areas fail before anything is made.
TEST(TileServer, AreaSizes) {
    TileWorld world(kWebMercatorDefinition, 100);
    CTileServer server(world.map, nullptr, 256, 1);
    const RectFP area = TileRect(Tiling::WebMercator, 2, 1, 1);
    const auto wide = server.DrawArea(300, 100, area);
    EXPECT_EQ(wide->Width(), 300u);
    EXPECT_EQ(wide->Height(), 100u);
    EXPECT_EQ(wide->Type(), uint32_t(Bitmap::kArgb));
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        int32_t width, height;
        RectFP area;
    } bad[] = {{0, 10, area},       {10, 0, area},       {-1, 10, area},
               {32768, 1, area},    {1, 32768, area},    {INT_MAX, INT_MAX, area},
               {INT_MIN, 1, area},  {10, 10, RectFP(kNaN, 0, 1, 1)}, {10, 10, RectFP(0, 0, kInf, 1)}};
    for (const auto& b : bad)
        EXPECT_EQ(CodeOf([&] { server.DrawArea(b.width, b.height, b.area); }), 15u) << b.width << " " << b.height;
}

// The caller's label observer receives the icons of the tile in place of their drawing,
// only while labels are drawn, and only for that drawing.
TEST(TileServer, LabelObserverForOneDrawing) {
    struct TObserver : MBitmapObserver {
        void BitmapDrawn(const Bitmap&, const Rect& rect, const Point&) override { rects.push_back(rect); }
        std::vector<Rect> rects;
    };
    TileWorld world(kWebMercatorDefinition, 0);
    const RectFP tile = TileRect(Tiling::WebMercator, 2, 1, 1);
    world.Add(0, "poi", {{(tile.minX + tile.maxX) / 2, (tile.minY + tile.maxY) / 2}});
    world.SetSheet(R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="poi"><icon width="8" height="8"><svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="#ff00ff"/></svg></icon></layer>
</OrvalisStyleSheet>
)");
    CTileServer server(world.map, nullptr, 64, 1);
    EXPECT_TRUE(Shows(*server.DrawTile(2, 1, 1), kMarker));

    for (const bool labels : {true, false}) {
        TObserver observer;
        TTileDrawParam param;
        param.drawLabels = labels;
        param.labelObserver = &observer;
        server.OnLayerChange();
        const auto drawn = server.DrawTile(2, 1, 1, &param);
        EXPECT_FALSE(Shows(*drawn, kMarker));
        EXPECT_EQ(observer.rects.size(), labels ? 1u : 0u);
        EXPECT_EQ(server.TileMap().BitmapContext().BitmapObserver(), nullptr);
        if (labels && !observer.rects.empty()) {
            // The icon's place on the block of 128 pixels: the tile's centre is (96, 96).
            EXPECT_EQ(observer.rects[0], Rect(92, 92, 100, 100));
        }
    }
}

// A map view stays within 1:100 and 1:10^9; at the default pixel size (0.5 pt) a zoom-0
// tile of 256 pixels is 1:8.9 x 10^8, one of 128 pixels would need 1:1.8 x 10^9, and a
// zoom-21 tile of 2048 pixels in 4326 1:26. Such tiles and areas are refused rather than
// drawn at the limit, which would show another place.
TEST(TileServer, TilesBeyondTheScaleLimitsAreRefused) {
    TileWorld mercator(kWebMercatorDefinition, 10);
    TileWorld plate(kPlateCarreeDefinition, 10);
    CTileServer small(mercator.map, nullptr, 128, 0);
    CTileServer normal(mercator.map, nullptr, 256, 0);
    CTileServer large(plate.map, nullptr, 2048, 0);
    EXPECT_EQ(CodeOf([&] { small.DrawTile(0, 0, 0); }), 15u);
    EXPECT_EQ(CodeOf([&] { small.DrawTile(1, 1, 1); }), 0u);
    EXPECT_EQ(CodeOf([&] { normal.DrawTile(0, 0, 0); }), 0u);
    EXPECT_EQ(CodeOf([&] { large.DrawTile(21, 5, 5); }), 15u);
    EXPECT_EQ(CodeOf([&] { large.DrawTile(18, 5, 5); }), 0u);
    const double half = OrvalisTest::kHalfWorldUnits;
    const RectFP world(-half, -half, half, half);
    EXPECT_EQ(CodeOf([&] { normal.DrawArea(100, 100, world); }), 15u);
    EXPECT_EQ(CodeOf([&] { normal.DrawArea(300, 300, world); }), 0u);
    // A point shows at the largest scale, as an area of nothing would.
    EXPECT_EQ(CodeOf([&] { normal.DrawArea(100, 100, RectFP(5, 5, 5, 5)); }), 0u);
}

// Two neighbouring tiles continue the symbols repeated along a road that crosses them from far
// outside (an arrow every 20 pixels): drawn alone, or cut from blocks of 2 x 2 that meet at
// their seam, each tile shows what the area of both shows on its side, each channel within 8
// of 255. Each drawing placed the symbols from where its view's edge cut the road, so they
// did not continue across the seam.
TEST(TileServer, NeighbouringTilesContinueSymbolsAlongLines) {
    TileWorld world(kWebMercatorDefinition, 0);
    world.SetSheet(R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="road"><line width="4" fill="#ffffff"/>
    <repeatedSymbol path="M -512 -400 L 512 0 L -512 400 Z" width="8" fill="#c00000" gap="2560" maxScale="1000000000"/></layer>
</OrvalisStyleSheet>
)");
    // Tiles 8191 and 8192 of zoom 14 lie in different blocks of 2 x 2.
    const RectFP a = TileRect(Tiling::WebMercator, 14, 8191, 8191), b = TileRect(Tiling::WebMercator, 14, 8192, 8191);
    const double w = a.maxX - a.minX, h = a.maxY - a.minY;
    world.Add(1, "road",
              {{a.minX - 3.1 * w, a.minY + 0.2 * h},
               {a.minX + 0.5 * w, a.minY + 0.7 * h},
               {b.maxX + 3 * w, a.minY + 0.4 * h}});
    CTileServer areas(world.map, nullptr, 256, 0);
    const auto both = areas.DrawArea(512, 256, RectFP(a.minX, a.minY, b.maxX, b.maxY));
    for (const int32_t shift : {0, 1}) {
        CTileServer server(world.map, nullptr, 256, shift);
        for (const int32_t column : {8191, 8192}) {
            SCOPED_TRACE(::testing::Message() << "tile " << column << " shift " << shift);
            const auto tile = server.DrawTile(14, column, 8191);
            Bitmap half(Bitmap::kArgb, 256, 256, 256 * 4);
            const uint32_t left = column == 8191 ? 0 : 256;
            for (uint32_t y = 0; y < 256; ++y) std::memcpy(half.Row(y), both->Row(y) + left * 4, 256 * 4);
            // Arrows show in the tile.
            int32_t arrows = 0;
            for (uint32_t y = 0; y < 256; ++y)
                for (uint32_t x = 0; x < 256; ++x) arrows += ((PixelAt(*tile, x, y) >> 8) & 0xff) < 0x40;
            EXPECT_GT(arrows, 50);
            const OrvalisTest::TBitmapDifference d = Compare(*tile, half);
            EXPECT_LE(d.largest, 8) << d.pixels << " pixels differ";
        }
    }
}

// A road that zigzags 800 times across the line of a tile's left edge, in the tile above it,
// before it runs down through the tile, with an arrow every 20 pixels along it, or dashed:
// drawn alone, the tile shows the arrows and dashes where the area of the 3 x 3 tiles around
// it shows them, each channel within 8 of 255. Display points were truncated toward zero, so
// the tile measured each line across its left edge's line up to a 64th of a pixel shorter
// than the area did, and the arrows lay pixels away from the area's.
TEST(TileServer, SymbolsAndDashesDoNotDriftWithCrossingsOfTheTilesEdgeLines) {
    const char* const styles[] = {
        R"(<line width="4" fill="#ffffff"/><repeatedSymbol path="M -512 -400 L 512 0 L -512 400 Z" width="8" fill="#c00000" gap="2560" maxScale="1000000000"/>)",
        R"(<line width="3" fill="#802020" dashArray="6,4"/>)",
    };
    const RectFP t = TileRect(Tiling::WebMercator, 14, 8192, 8191),
                 above = TileRect(Tiling::WebMercator, 14, 8192, 8190);
    const double w = t.maxX - t.minX, h = t.maxY - t.minY, pixel = w / 256;
    Outline road;
    Contour& c = road.AppendContour();
    constexpr int kCrossings = 800;
    for (int i = 0; i <= kCrossings; ++i) {
        const double x = t.minX + (i % 2 ? 2.3 : -2.1) * pixel, y = above.maxY - 0.2 * h - 0.3 * h * i / kCrossings;
        c.AppendPoint(OutlinePoint(Round(x), Round(y)));
    }
    c.AppendPoint(OutlinePoint(Round(t.minX + 0.6 * w), Round(t.minY - 2 * h)));
    for (const char* style : styles) {
        SCOPED_TRACE(style);
        TileWorld world(kWebMercatorDefinition, 0);
        world.SetSheet(std::string(R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8"><layer name="road">)") +
                       style + "</layer></OrvalisStyleSheet>");
        uint64_t id = 0;
        world.db->InsertMapObject(1, String("road"), road, String(""), FeatureInfo(), id, false);
        CTileServer areas(world.map, nullptr, 256, 0);
        const auto around = areas.DrawArea(768, 768, RectFP(t.minX - w, t.minY - h, t.maxX + w, t.maxY + h));
        CTileServer server(world.map, nullptr, 256, 0);
        const auto tile = server.DrawTile(14, 8192, 8191);
        Bitmap middle(Bitmap::kArgb, 256, 256, 256 * 4);
        for (uint32_t y = 0; y < 256; ++y) std::memcpy(middle.Row(y), around->Row(y + 256) + 256 * 4, 256 * 4);
        EXPECT_GT(Inked(*tile), 300);
        const OrvalisTest::TBitmapDifference d = Compare(*tile, middle);
        EXPECT_LE(d.largest, 8) << d.pixels << " pixels differ";
    }
}

// Curved roads through a tile's corner and out of its edge and back, drawn solid with a
// casing, at zooms 12 to 17 on both sides of the map's origin: each tile, drawn alone and cut
// from blocks of 2 x 2, shows what the area of the 3 x 3 tiles around it shows, each channel
// within 8 of 255. Each drawing cut the curves to its own region in whole map units, and the
// pieces strayed from the curves by up to a pixel. So do roads of straight segments across
// the tile, turning beside it, and a straight part that leads into a cubic through the
// tile's corner at maximum x and minimum y: the straight segments were cut in whole map units
// (a map unit is 0.6 pixel at zoom 17), and the cubic was joined otherwise where the straight
// part before it had been left out.
TEST(TileServer, CurvesCutAtTheTilesEdgesAreDrawnWhereTheWholeCurveRuns) {
    for (int32_t zoom = 12; zoom <= 17; ++zoom) {
        const int32_t half = 1 << (zoom - 1);
        for (const auto& [column, row] : {std::pair(half + 5, half - 7), std::pair(half - 6, half + 4)}) {
            SCOPED_TRACE(::testing::Message() << "tile " << zoom << "/" << column << "/" << row);
            TileWorld world(kWebMercatorDefinition, 0);
            world.SetSheet(R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="road"><line width="5" fill="#ffc040" border="#000000" borderWidth="1"/></layer>
</OrvalisStyleSheet>
)");
            const RectFP t = TileRect(Tiling::WebMercator, zoom, column, row);
            const double w = t.maxX - t.minX, h = t.maxY - t.minY;
            auto at = [&](double u, double v, int32_t type = PointType::OnCurve) {
                return OutlinePoint(Round(t.minX + u * w), Round(t.minY + v * h), type);
            };
            // A quadratic round the corner at the tile's minimum x and y, and a cubic out of
            // its edge at maximum y and back.
            Outline curves;
            Contour& corner = curves.AppendContour();
            for (const OutlinePoint& p : {at(-0.12, 0.82), at(-0.12, -0.12, PointType::Quadratic), at(0.82, -0.12)})
                corner.AppendPoint(p);
            Contour& edge = curves.AppendContour();
            for (const OutlinePoint& p :
                 {at(0.15, 0.7), at(0.3, 1.6, PointType::Cubic), at(0.7, 1.6, PointType::Cubic), at(0.85, 0.7)})
                edge.AppendPoint(p);
            Contour& straight = curves.AppendContour();
            for (const OutlinePoint& p : {at(-3, 0.3), at(-0.05, 0.42), at(1.1, 0.55), at(4, 2.2)})
                straight.AppendPoint(p);
            Contour& led = curves.AppendContour();
            for (const OutlinePoint& p : {at(1.6, 0.5), at(1.15, 0.25), at(1.15, 0.1, PointType::Cubic),
                                          at(0.95, 0.0, PointType::Cubic), at(0.5, -0.15)})
                led.AppendPoint(p);
            uint64_t id = 0;
            world.db->InsertMapObject(1, String("road"), curves, String(""), FeatureInfo(), id, false);
            CTileServer areas(world.map, nullptr, 256, 0);
            const auto around = areas.DrawArea(768, 768, RectFP(t.minX - w, t.minY - h, t.maxX + w, t.maxY + h));
            Bitmap middle(Bitmap::kArgb, 256, 256, 256 * 4);
            for (uint32_t y = 0; y < 256; ++y) std::memcpy(middle.Row(y), around->Row(y + 256) + 256 * 4, 256 * 4);
            for (const int32_t shift : {0, 1}) {
                CTileServer server(world.map, nullptr, 256, shift);
                const auto tile = server.DrawTile(zoom, column, row);
                EXPECT_GT(Inked(*tile), 1000);
                const OrvalisTest::TBitmapDifference d = Compare(*tile, middle);
                EXPECT_LE(d.largest, 8) << d.pixels << " pixels differ, shift " << shift;
            }
        }
    }
}
