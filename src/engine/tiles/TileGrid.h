#pragma once
// The two tile grids the tile server draws: Web Mercator (3857), 2^z x 2^z square tiles,
// and the equirectangular grid (4326), 2^(z+1) x 2^z tiles; both start at the north-west
// corner of the world (-20037508.34278922 projected metres west), columns run east and rows
// south. Zoom levels are 0 to 21. Invalid arguments throw Result 15.

#include <cstdint>

#include "base/Rect.h"

namespace OrvalisCore {

class MString;

namespace Tiling {
inline constexpr int32_t WebMercator = 3857;
inline constexpr int32_t Equirectangular = 4326;
}  // namespace Tiling

inline constexpr int32_t kMaxTileZoom = 21;

struct TTileAddress {
    int32_t zoom = 0;
    int32_t x = 0;
    int32_t y = 0;

    constexpr bool operator==(const TTileAddress&) const = default;
};

// The tiling whose projection the definition is, compared code unit by code unit as the
// map stores it; 0 for neither.
int32_t TilingOfProjection(const MString& definition);

// Columns and rows of the tiling at a zoom of 0 to 21.
int32_t TileColumns(int32_t tiling, int32_t zoom);
int32_t TileRows(int32_t tiling, int32_t zoom);

// The tile's rectangle in map units (2^mapUnitShift to the projected metre); Result 15 for
// a zoom outside 0 to 21 or a column or row outside the tiling.
RectFP TileRectInMapUnits(int32_t tiling, const TTileAddress& tile, int32_t mapUnitShift);

// A quadkey: one digit per zoom level, 0 to 3 (in the 4326 tiling the first may be 0 to 7,
// for the two tiles side by side at zoom 0); each digit halves the tile, bit 0 east and
// bit 1 south, bit 2 of the first digit the eastern half of the 4326 world. Result 15 for
// more than 21 digits, another character, or an empty key in the 4326 tiling (which has no
// single tile at zoom 0).
TTileAddress ParseQuadKey(int32_t tiling, const MString& key);

}  // namespace OrvalisCore
