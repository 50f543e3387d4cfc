// Tile numbers: quadkeys, and tile rectangles checked against the published tile matrix
// sets (the Web Mercator quad: 2^z x 2^z tiles from (-20037508.3427892, 20037508.3427892);
// the CRS84 quad: 2^(z+1) x 2^z tiles of 180 / 2^z degrees) and, in degrees, against
// PROJ's cs2cs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ExternalTool.h"
#include "ResultCode.h"
#include "base/String.h"
#include "engine/Map.h"
#include "engine/tiles/TileGrid.h"
#include "engine/tiles/TileServer.h"
#include "geometry/ProjectionParameters.h"
#include "TileWorld.h"

using namespace OrvalisCore;

namespace {

struct QuadKeyCase {
    int32_t tiling;
    const char* key;
    int32_t code;  // 0, or the Result
    TTileAddress tile;
};

// The published tile matrix sets' numbers, in projected metres and degrees.
constexpr double kOrigin = 20037508.3427892;

}  // namespace

TEST(TileGrid, QuadKeys) {
    const QuadKeyCase cases[] = {
        {Tiling::WebMercator, "", 0, {0, 0, 0}},
        {Tiling::WebMercator, "213", 0, {3, 3, 5}},
        {Tiling::WebMercator, "0123", 0, {4, 5, 3}},
        {Tiling::WebMercator, "333333333333333333333", 0, {21, 2097151, 2097151}},
        {Tiling::WebMercator, "3333333333333333333333", 15, {}},  // 22 digits
        {Tiling::WebMercator, "4", 15, {}},
        {Tiling::WebMercator, "1a", 15, {}},
        {Tiling::WebMercator, "-1", 15, {}},
        {Tiling::Equirectangular, "", 15, {}},
        {Tiling::Equirectangular, "7", 0, {1, 3, 1}},
        {Tiling::Equirectangular, "4", 0, {1, 2, 0}},
        {Tiling::Equirectangular, "0", 0, {1, 0, 0}},
        {Tiling::Equirectangular, "52", 0, {2, 6, 1}},
        {Tiling::Equirectangular, "44", 15, {}},
        {Tiling::Equirectangular, "8", 15, {}},
        {Tiling::Equirectangular, "733333333333333333333", 0, {21, 4194303, 2097151}},
    };
    for (const QuadKeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + std::to_string(c.tiling));
        const String key(c.key);
        if (c.code != 0) {
            EXPECT_EQ(OrvalisTest::CodeOf([&] { ParseQuadKey(c.tiling, key); }), uint32_t(c.code));
            continue;
        }
        const TTileAddress tile = ParseQuadKey(c.tiling, key);
        EXPECT_EQ(tile.zoom, c.tile.zoom);
        EXPECT_EQ(tile.x, c.tile.x);
        EXPECT_EQ(tile.y, c.tile.y);
    }
}

TEST(TileGrid, ProjectionsAreComparedAsStored) {
    EXPECT_EQ(TilingOfProjection(String(Text(kWebMercatorDefinition))), Tiling::WebMercator);
    EXPECT_EQ(TilingOfProjection(String(Text(kPlateCarreeDefinition))), Tiling::Equirectangular);
    // The same projections written otherwise are not recognised.
    for (const char* other : {"+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs ",
                              "+proj=merc +a=6378137 +b=6378137 +lon_0=0 +k=1 +x_0=0 +y_0=0 +no_defs",
                              "+proj=eqc +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs", ""})
        EXPECT_EQ(TilingOfProjection(String(other)), 0) << other;
}

TEST(TileGrid, RectanglesMatchThePublishedTileMatrixSets) {
    struct Case {
        int32_t zoom, x, y;
    };
    const Case tiles[] = {{0, 0, 0}, {1, 1, 0}, {3, 3, 5}, {5, 11, 6}, {12, 2047, 1361}, {21, 2097151, 0}};
    for (const Case& t : tiles) {
        SCOPED_TRACE(::testing::Message() << t.zoom << "/" << t.x << "/" << t.y);
        const double n = std::ldexp(1.0, t.zoom);
        // Web Mercator quad: cells of 2 x 20037508.3427892 / 2^z metres; map units of 1/32 m.
        const double cell = 2 * kOrigin / n;
        const RectFP m = TileRectInMapUnits(Tiling::WebMercator, {t.zoom, t.x, t.y}, 5);
        // The published origin has 7 decimals: within a millimetre.
        EXPECT_NEAR(m.minX / 32, -kOrigin + t.x * cell, 1e-3);
        EXPECT_NEAR(m.maxY / 32, kOrigin - t.y * cell, 1e-3);
        EXPECT_NEAR(m.maxX / 32, -kOrigin + (t.x + 1) * cell, 1e-3);
        EXPECT_NEAR(m.minY / 32, kOrigin - (t.y + 1) * cell, 1e-3);
        // CRS84 quad: cells of 180 / 2^z degrees from (-180, 90); one degree is
        // 20037508.34278922 / 180 metres on the sphere of the equirectangular projection.
        const double degrees = 180 / n, metresPerDegree = kOrigin / 180;
        const RectFP g = TileRectInMapUnits(Tiling::Equirectangular, {t.zoom, t.x, t.y}, 0);
        EXPECT_NEAR(g.minX / metresPerDegree, -180 + t.x * degrees, 1e-9);
        EXPECT_NEAR(g.maxY / metresPerDegree, 90 - t.y * degrees, 1e-9);
        EXPECT_NEAR(g.maxX / metresPerDegree, -180 + (t.x + 1) * degrees, 1e-9);
        EXPECT_NEAR(g.minY / metresPerDegree, 90 - (t.y + 1) * degrees, 1e-9);
    }
    // The grids' sizes, and tiles outside them.
    EXPECT_EQ(TileColumns(Tiling::WebMercator, 3), 8);
    EXPECT_EQ(TileColumns(Tiling::Equirectangular, 3), 16);
    EXPECT_EQ(TileRows(Tiling::Equirectangular, 3), 8);
    const TTileAddress outside[] = {{3, 8, 0}, {3, 0, 8}, {3, -1, 0}, {0, 0, -1}, {22, 0, 0}, {-1, 0, 0}};
    for (const TTileAddress& t : outside)
        EXPECT_EQ(OrvalisTest::CodeOf([&] { TileRectInMapUnits(Tiling::WebMercator, t, 5); }), 15u);
    EXPECT_EQ(TileRectInMapUnits(Tiling::Equirectangular, {3, 8, 0}, 5).minX, 0);
    EXPECT_EQ(OrvalisTest::CodeOf([&] { TileRectInMapUnits(Tiling::Equirectangular, {3, 16, 0}, 5); }), 15u);
}

// The corners of tiles drawn by the tile server, taken back to degrees through the tile
// map, against cs2cs converting the same corners of the published grids.
TEST(TileGrid, DrawnTileCornersInDegreesMatchCs2cs) {
    struct Case {
        std::u16string_view definition;
        const char* proj;
        int32_t tiling;
    };
    const Case projections[] = {
        {kWebMercatorDefinition, "+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs",
         Tiling::WebMercator},
        {kPlateCarreeDefinition, "+proj=eqc +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs",
         Tiling::Equirectangular},
    };
    const TTileAddress tiles[] = {{1, 0, 0}, {4, 9, 5}, {9, 301, 170}, {15, 16384, 9000}};
    for (const Case& p : projections) {
        SCOPED_TRACE(p.proj);
        OrvalisTest::TileWorld world(p.definition, 10);
        CTileServer server(world.map, nullptr, 256, 0);
        std::string input;
        std::vector<double> ours;
        for (const TTileAddress& t : tiles) {
            server.DrawTile(t.zoom, t.x, t.y);
            const double n = std::ldexp(1.0, t.zoom);
            const double side = (p.tiling == Tiling::WebMercator ? 2 * kOrigin : kOrigin) / n;
            const double top = p.tiling == Tiling::WebMercator ? kOrigin : kOrigin / 2;
            for (const auto& [px, py] : {std::pair{0, 0}, std::pair{256, 256}}) {
                double x = px, y = py;
                server.TileMap().ConvertPoint(x, y, CoordinateType::DisplayPixels, CoordinateType::Degrees);
                ours.push_back(x);
                ours.push_back(y);
                const int32_t cx = t.x + px / 256, cy = t.y + py / 256;
                input += fmt::format("{:.4f} {:.4f}\n", -kOrigin + cx * side, top - cy * side);
            }
        }
        const auto lines = OrvalisTest::ParseNumberLines(OrvalisTest::RunTool(
            {"cs2cs", "-f", "%.10f", p.proj, "+to", "+proj=longlat", "+datum=WGS84", "+no_defs"}, input));
        ASSERT_EQ(lines.size() * 2, ours.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            // A 64th of a pixel at zoom 15 is about 2e-7 degrees; cs2cs writes -180 as 180.
            EXPECT_NEAR(std::remainder(ours[2 * i] - lines[i].at(0), 360), 0, 2e-7) << i;
            EXPECT_NEAR(ours[2 * i + 1], lines[i].at(1), 2e-7) << i;
        }
    }
}
