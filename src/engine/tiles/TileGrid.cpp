// Tile numbers of the two tilings: their projections, sizes, rectangles and quadkeys.

#include "engine/tiles/TileGrid.h"

#include <cmath>

#include "base/Result.h"
#include "base/String.h"
#include "geometry/ProjectionParameters.h"

namespace OrvalisCore {

namespace {

constexpr double kHalfWorld = 20037508.34278922;  // projected metres from the prime meridian to 180 degrees

void RequireTiling(int32_t tiling) {
    if (tiling != Tiling::WebMercator && tiling != Tiling::Equirectangular) throw Result(ErrorCode::InvalidArgument);
}

void RequireZoom(int32_t zoom) {
    if (zoom < 0 || zoom > kMaxTileZoom) throw Result(ErrorCode::InvalidArgument);
}

}  // namespace

int32_t TilingOfProjection(const MString& definition) {
    if (definition.View() == kWebMercatorDefinition) return Tiling::WebMercator;
    if (definition.View() == kPlateCarreeDefinition) return Tiling::Equirectangular;
    return 0;
}

int32_t TileColumns(int32_t tiling, int32_t zoom) {
    RequireTiling(tiling);
    RequireZoom(zoom);
    return int32_t(1) << (zoom + (tiling == Tiling::Equirectangular ? 1 : 0));
}

int32_t TileRows(int32_t tiling, int32_t zoom) {
    RequireTiling(tiling);
    RequireZoom(zoom);
    return int32_t(1) << zoom;
}

RectFP TileRectInMapUnits(int32_t tiling, const TTileAddress& tile, int32_t mapUnitShift) {
    if (tile.x < 0 || tile.y < 0 || tile.x >= TileColumns(tiling, tile.zoom) || tile.y >= TileRows(tiling, tile.zoom))
        throw Result(ErrorCode::InvalidArgument);
    // The side of a tile and the top edge of the grid, in projected metres.
    const bool mercator = tiling == Tiling::WebMercator;
    const double side = (mercator ? 2 * kHalfWorld : kHalfWorld) / double(int64_t(1) << tile.zoom);
    const double top = mercator ? kHalfWorld : kHalfWorld / 2;
    const double f = std::ldexp(1.0, mapUnitShift);
    const double left = (tile.x * side - kHalfWorld) * f;
    const double upper = (top - tile.y * side) * f;
    return RectFP(left, upper - side * f, left + side * f, upper);
}

TTileAddress ParseQuadKey(int32_t tiling, const MString& key) {
    RequireTiling(tiling);
    if (key.IsEmpty() && tiling == Tiling::Equirectangular) throw Result(ErrorCode::InvalidArgument);
    if (key.Length() > size_t(kMaxTileZoom)) throw Result(ErrorCode::InvalidArgument);
    TTileAddress tile;
    for (size_t i = 0; i < key.Length(); ++i) {
        // The first digit of a 4326 key also says which half of the world: 4 to 7 are east.
        const uint16_t highest = tiling == Tiling::Equirectangular && i == 0 ? u'7' : u'3';
        const uint16_t c = key[i];
        if (c < u'0' || c > highest) throw Result(ErrorCode::InvalidArgument);
        const int32_t digit = c - u'0';
        tile.x = 2 * tile.x + (digit & 1) + (digit >> 2) * 2;
        tile.y = 2 * tile.y + ((digit >> 1) & 1);
    }
    tile.zoom = int32_t(key.Length());
    return tile;
}

}  // namespace OrvalisCore
