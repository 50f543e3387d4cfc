/*
 * Converts points to the tiles that hold them and tiles to their north-west corners, in degrees or
 * in scaled map coordinates, for a Mercator grid and a geographic one. Points become tile numbers
 * by flooring a fraction of the world's extent. Tile rows count down from the north while map y
 * grows upwards, so the functions that take map coordinates count rows from the south and flip
 * them. Nothing is kept between calls.
 */
#include "geometry/TileCoordinates.h"

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "base/Rounding.h"

namespace OrvalisCore {

namespace {

// Exactly these values, not recomputed from pi, so that tile edges agree everywhere.
constexpr double kWorldWidth = 40075016.68557844;
constexpr double kHalfWorld = 20037508.34278922;
constexpr double kQuarterWorld = 10018754.17139461;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegreesPerRadian = 57.29577951308232;

constexpr uint32_t kMaxZoom = 21;
// At 6 bits the world's edge is 20037508.34 * 64, about 1.28e9, which fits in int32; at 7 bits it
// would be about 2.56e9, too much for the unchecked casts in TileToMapUnits and GeoTileToMapUnits.
constexpr uint32_t kMaxFractionalBits = 6;

void Require(bool valid) {
    if (!valid) throw Result(ErrorCode::InvalidArgument);
}

// A NaN fails the comparisons and so is refused too.
bool ValidDegrees(double longitude, double latitude) {
    return longitude >= -180 && longitude <= 180 && latitude >= -90 && latitude <= 90;
}

// A tile number computed from valid arguments; refused when it is not a finite int32.
int32_t TileNumber(double v) {
    Require(FitsInt32(v));
    return int32_t(v);
}

// Clamps while still a double, so that the conversion cannot overflow. The bound max is itself a
// possible result, one past the last tile.
int32_t ClampedTileNumber(double v, int32_t max) { return int32_t(std::clamp(v, 0.0, double(max))); }

// The cap keeps a huge exponent from turning negative as an int; from 1024 on the result is
// infinity anyway.
double Power2(uint32_t e) { return std::ldexp(1.0, int(std::min<uint32_t>(e, 4096))); }

void CheckCorner(double longitude, double latitude) { Require(ValidDegrees(longitude, latitude)); }

}  // namespace

void DegreesToTile(double longitude, double latitude, uint32_t z, int32_t& x, int32_t& y) {
    Require(ValidDegrees(longitude, latitude) && z <= kMaxZoom);
    const double n = Power2(z);
    const double phi = latitude / kDegreesPerRadian;
    const double tx = std::floor((longitude + 180) / 360 * n);
    // The logarithm is the Mercator height, pi at the grid's north edge and -pi at its south edge.
    // At latitude 0 and z = 1 it is 0, so ty = 0.5 * 2 = 1.
    const double ty = std::floor((1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / kPi) * 0.5 * n);
    x = TileNumber(tx);
    y = TileNumber(ty);
}

void MapUnitsToTile(int32_t mx, int32_t my, uint32_t f, uint32_t z, int32_t& x, int32_t& y) {
    Require(z <= kMaxZoom && f <= kMaxFractionalBits);
    const int32_t n = int32_t(1) << z;
    const double scale = Power2(f);
    const double s = kWorldWidth / n;
    x = ClampedTileNumber(std::floor((mx / scale + kHalfWorld) / s), n);
    const int32_t t = ClampedTileNumber(std::floor((my / scale + kHalfWorld) / s), n);
    // Counting from the south gives a point on a horizontal edge to the tile north of it: my = 0
    // at z = 1 has t = 1 and y = 0, where DegreesToTile gives 1 for the equator.
    y = n - t - 1;
}

double TileSizeInMapUnits(int32_t z, uint32_t f) { return kWorldWidth / Power2(uint32_t(std::max(z, 0))) * Power2(f); }

void TileToDegrees(uint32_t z, int32_t x, int32_t y, double& longitude, double& latitude) {
    Require(z <= kMaxZoom);
    const int32_t n = int32_t(1) << z;
    Require(x >= 0 && y >= 0 && x <= n && y <= n);
    const double lon = double(x) / n * 360 - 180;
    const double t = kPi - y * kTwoPi / n;
    const double lat = std::atan((std::exp(t) - std::exp(-t)) / 2) * kDegreesPerRadian;
    CheckCorner(lon, lat);
    longitude = lon;
    latitude = lat;
}

void TileToMapUnits(uint32_t z, int32_t x, int32_t y, uint32_t f, int32_t& mx, int32_t& my) {
    Require(z <= kMaxZoom && f <= kMaxFractionalBits);
    const int32_t n = int32_t(1) << z;
    Require(x >= 0 && y >= 0 && x <= n && y <= n);
    const double s = kWorldWidth / n;
    const double scale = Power2(f);
    // Rounding x up and y down moves the corner into the tile, east and south.
    mx = int32_t(std::ceil((x * s - kHalfWorld) * scale));
    my = int32_t(std::floor((kHalfWorld - y * s) * scale));
}

void DegreesToGeoTile(double longitude, double latitude, uint32_t z, int32_t& x, int32_t& y) {
    Require(ValidDegrees(longitude, latitude) && z <= kMaxZoom);
    const double n = Power2(z);
    x = TileNumber(std::floor((longitude + 180) / 360 * n * 2));
    y = TileNumber(std::floor((latitude - 90) / -180 * n));
}

void MapUnitsToGeoTile(int32_t mx, int32_t my, uint32_t f, uint32_t z, int32_t& x, int32_t& y) {
    Require(z <= kMaxZoom && f <= kMaxFractionalBits);
    const int32_t n = int32_t(1) << z;
    const double scale = Power2(f);
    // One size serves both axes: 2n such tiles span the world's width, and n span the half of it
    // that is the map's height.
    const double s = kHalfWorld / n;
    x = ClampedTileNumber(std::floor((mx / scale + kHalfWorld) / s), 2 * n);
    const int32_t t = ClampedTileNumber(std::floor((my / scale + kQuarterWorld) / s), n);
    y = n - t - 1;
}

double GeoTileSizeInMapUnits(int32_t z, uint32_t f) {
    return kHalfWorld / Power2(uint32_t(std::max(z, 0))) * Power2(f);
}

void GeoTileToDegrees(uint32_t z, int32_t x, int32_t y, double& longitude, double& latitude) {
    Require(z <= kMaxZoom);
    const int32_t n = int32_t(1) << z;
    Require(x >= 0 && y >= 0 && x <= 2 * n && y <= n);
    const double lon = double(x) / (2 * n) * 360 - 180;
    const double lat = 90 - double(y) / n * 180;
    CheckCorner(lon, lat);
    longitude = lon;
    latitude = lat;
}

void GeoTileToMapUnits(uint32_t z, int32_t x, int32_t y, uint32_t f, int32_t& mx, int32_t& my) {
    Require(z <= kMaxZoom && f <= kMaxFractionalBits);
    const int32_t n = int32_t(1) << z;
    Require(x >= 0 && y >= 0 && x <= 2 * n && y <= n);
    const double s = kHalfWorld / n;
    const double scale = Power2(f);
    mx = int32_t(std::ceil((x * s - kHalfWorld) * scale));
    my = int32_t(std::floor((kQuarterWorld - y * s) * scale));
}

}  // namespace OrvalisCore
