/*
 * Checks the conversions between tile numbers, degrees and map units for two grids: Web Mercator,
 * with one tile at zoom 0, and a geographic grid, with two tiles side by side at zoom 0. Results
 * come back through reference arguments, and refused arguments show up as an error code through
 * CodeOf. Most tests use values worked by hand. The last one runs the cs2cs program, compares tile
 * corners with its answer, and then turns those corners back into tile numbers.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../support/ExternalTool.h"
#include "base/Result.h"
#include "geometry/TileCoordinates.h"
#include "../support/ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::ParseNumberLines;
using OrvalisTest::RunTool;

namespace {

using OrvalisTest::CodeOf;

}  // namespace

TEST(TileCoordinates, WorkedValues) {
    double lon, lat;
    TileToDegrees(0, 0, 0, lon, lat);
    EXPECT_EQ(lon, -180);
    EXPECT_NEAR(lat, 85.0511287798066, 1e-12);
    TileToDegrees(0, 1, 1, lon, lat);
    EXPECT_EQ(lon, 180);
    EXPECT_NEAR(lat, -85.0511287798066, 1e-12);

    int32_t x, y;
    // This point lies on a border both ways; from degrees it goes to the tile east and south of
    // it.
    DegreesToTile(0, 0, 1, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    DegreesToTile(180, 0, 3, x, y);
    EXPECT_EQ(x, 8);  // not clamped

    MapUnitsToTile(0, 20037509, 0, 4, x, y);  // on the north edge (whole metres cannot hit it exactly)
    EXPECT_EQ(y, -1);
    // With 5 fractional bits a metre is 32 units, so this is 20037508 m, 0.34 m south of the edge
    // and inside row 0.
    MapUnitsToTile(0, 20037508 * 32, 5, 4, x, y);
    EXPECT_EQ(y, 0);
    // Far outside points stop one past the grid: column 16, where the tiles are 0 to 15. Northing
    // 0 is the border of rows 7 and 8 and goes to the upper row, unlike the equator in
    // DegreesToTile.
    MapUnitsToTile(INT32_MAX, 0, 0, 4, x, y);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 7);
    MapUnitsToTile(INT32_MIN, INT32_MIN, 0, 4, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 15);

    int32_t mx, my;
    TileToMapUnits(1, 1, 0, 0, mx, my);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 20037508);
    TileToMapUnits(0, 0, 0, 6, mx, my);
    EXPECT_EQ(mx, -1282400533);  // ceil(-20037508.34278922 * 64)
    EXPECT_EQ(my, 1282400533);

    // The size is the world's width, halved per zoom level and doubled per fractional bit. A
    // negative zoom counts as 0: (-3, 5) gives the width times 32, with no further factor of 8.
    EXPECT_EQ(TileSizeInMapUnits(0, 0), 40075016.68557844);
    EXPECT_EQ(TileSizeInMapUnits(-3, 5), 40075016.68557844 * 32);
    EXPECT_EQ(TileSizeInMapUnits(2, 1), 40075016.68557844 / 2);
    EXPECT_EQ(GeoTileSizeInMapUnits(1, 0), 20037508.34278922 / 2);
}

TEST(TileCoordinates, GeographicGrid) {
    double lon, lat;
    GeoTileToDegrees(0, 2, 1, lon, lat);
    EXPECT_EQ(lon, 180);
    EXPECT_EQ(lat, -90);
    // At zoom 3 a tile spans 180 / 8 = 22.5 degrees, so row 2 starts at 90 - 45 = 45.
    GeoTileToDegrees(3, 5, 2, lon, lat);
    EXPECT_EQ(lon, -180 + 5 * 22.5);
    EXPECT_EQ(lat, 45);

    int32_t x, y;
    DegreesToGeoTile(-180, 90, 2, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Tiles are 45 degrees wide here: (10 + 180) / 45 = 4.2 and (90 + 10) / 45 = 2.2, both rounded
    // down.
    DegreesToGeoTile(10, -10, 2, x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 2);
    DegreesToGeoTile(180, -90, 0, x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);

    // The corner of a tile lies in that tile, whatever the fractional bits.
    for (uint32_t f : {0u, 3u, 6u}) {
        int32_t mx, my;
        GeoTileToMapUnits(3, 11, 5, f, mx, my);
        // In map units a point on a border belongs to the row above, so the test steps one unit
        // south to be inside the tile.
        MapUnitsToGeoTile(mx, my - 1, f, 3, x, y);
        EXPECT_EQ(x, 11);
        EXPECT_EQ(y, 5);
        TileToMapUnits(7, 100, 27, f, mx, my);
        MapUnitsToTile(mx, my - 1, f, 7, x, y);
        EXPECT_EQ(x, 100);
        EXPECT_EQ(y, 27);
    }
    MapUnitsToGeoTile(INT32_MAX, INT32_MAX, 0, 1, x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, -1);
}

TEST(TileCoordinates, InvalidArguments) {
    double lon, lat;
    int32_t x, y, mx, my;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::function<void()> calls[] = {
        [&] { TileToDegrees(22, 0, 0, lon, lat); },     [&] { TileToDegrees(1, 3, 0, lon, lat); },
        [&] { TileToDegrees(1, 0, -1, lon, lat); },     [&] { TileToMapUnits(22, 0, 0, 0, mx, my); },
        [&] { TileToMapUnits(2, 0, 0, 7, mx, my); },    [&] { TileToMapUnits(2, 5, 0, 0, mx, my); },
        [&] { DegreesToTile(180.5, 0, 1, x, y); },      [&] { DegreesToTile(0, -90.5, 1, x, y); },
        [&] { DegreesToTile(nan, 0, 1, x, y); },        [&] { DegreesToTile(0, 0, 22, x, y); },
        [&] { DegreesToTile(0, -90, 5, x, y); },  // no finite row at the south pole
        [&] { MapUnitsToTile(0, 0, 7, 1, x, y); },      [&] { MapUnitsToTile(0, 0, 0, 22, x, y); },
        [&] { GeoTileToDegrees(0, 3, 0, lon, lat); },   [&] { GeoTileToDegrees(0, 0, 2, lon, lat); },
        [&] { GeoTileToDegrees(22, 0, 0, lon, lat); },  [&] { GeoTileToMapUnits(1, 5, 0, 0, mx, my); },
        [&] { GeoTileToMapUnits(1, 0, 0, 9, mx, my); }, [&] { DegreesToGeoTile(0, nan, 1, x, y); },
        [&] { MapUnitsToGeoTile(0, 0, 0, 40, x, y); },
    };
    // Zoom 21 and 6 fractional bits are used elsewhere in these tests; 22 and 7 are refused here.
    // A tile number may equal the tile count, to name the far edge, but not exceed it: at zoom 1,
    // column 2 is valid and 3 is not.
    for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(CodeOf(calls[i]), ErrorCode::InvalidArgument) << i;
}

// Tile corners in degrees and in Web Mercator metres agree with PROJ's EPSG:3857.
TEST(TileCoordinates, CornersAgreeWithCs2cs) {
    struct Tile {
        uint32_t z;
        int32_t x, y;
    };
    const Tile tiles[] = {{0, 0, 0},
                          {0, 1, 1},
                          {1, 1, 0},
                          {5, 17, 9},
                          {10, 511, 340},
                          {14, 8185, 5447},
                          {21, 1048576, 1048575},
                          {21, 2097152, 2097152}};
    std::string metres;
    std::vector<std::pair<double, double>> degrees;
    for (const Tile& t : tiles) {
        double s = 40075016.68557844 / std::ldexp(1.0, int(t.z));
        metres += fmt::format("{} {}\n", t.x * s - 20037508.34278922, 20037508.34278922 - t.y * s);
        double lon, lat;
        TileToDegrees(t.z, t.x, t.y, lon, lat);
        degrees.emplace_back(lon, lat);
    }
    // EPSG:4326 is latitude first.
    auto reference = ParseNumberLines(RunTool({"cs2cs", "-f", "%.15f", "EPSG:3857", "EPSG:4326"}, metres));
    ASSERT_EQ(reference.size(), std::size(tiles));
    for (size_t i = 0; i < std::size(tiles); ++i) {
        // The reference has latitude in [0] and longitude in [1], the reverse of the stored pairs.
        EXPECT_NEAR(reference[i][1], degrees[i].first, 1e-9) << i;
        EXPECT_NEAR(reference[i][0], degrees[i].second, 1e-9) << i;
        int32_t x, y;
        // Leaves out corners on the world's north and south edges, near 85.05 degrees; past the
        // south-east corner there is no tile to find.
        if (std::abs(degrees[i].second) < 85) {
            // Just inside the tile's north-west corner lies that tile.
            DegreesToTile(degrees[i].first + 1e-9, degrees[i].second - 1e-9, tiles[i].z, x, y);
            EXPECT_EQ(x, tiles[i].x) << i;
            EXPECT_EQ(y, tiles[i].y) << i;
        }
    }
}
