/*
 * Maps a coordinate to the corner of its terrain tile, and a corner to the tile's name.
 */
#include "routing/route/TerrainTiles.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "base/Result.h"
#include "base/Rounding.h"

namespace OrvalisCore {

std::string TerrainTileName(int32_t longitude, int32_t latitude, int32_t size) {
    // In 64 bits, since -2147483648 has no int32 absolute value.
    const int64_t lat = std::llabs(int64_t(latitude)), lon = std::llabs(int64_t(longitude));
    const char north = latitude >= 0 ? 'N' : 'S', east = longitude >= 0 ? 'E' : 'W';
    // One-degree tiles carry no size suffix.
    if (size < 2) return fmt::format("{}{:02d}{}{:03d}", north, lat, east, lon);
    return fmt::format("{}{:02d}{}{:03d}_{}x{}", north, lat, east, lon, size, size);
}

Point TerrainTileCorner(double longitude, double latitude, int32_t size) {
    if (size < 1 || !std::isfinite(longitude) || !std::isfinite(latitude)) throw Result(ErrorCode::InvalidArgument);
    // The grid starts at -180 and -90, and floor rounds towards the south-west for negative
    // coordinates too: with size 5, longitude -0.5 gives 5 * floor(35.9) - 180 = -5.
    const double x = size * std::floor((longitude + 180) / size) - 180;
    const double y = size * std::floor((latitude + 90) / size) - 90;
    return Point(RoundChecked(x, ErrorCode::InvalidArgument), RoundChecked(y, ErrorCode::InvalidArgument));
}

}  // namespace OrvalisCore
