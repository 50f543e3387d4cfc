#pragma once
// Tile numbers of two tile grids on the sphere of radius 6378137 m, to and from degrees
// and map coordinates (Web Mercator or Plate Carree metres times 2^f, f = 0 to 6).
//
// The Web Mercator grid has 2^z by 2^z square tiles at zoom z, tile (0, 0) in the
// north-west. The geographic grid of Plate Carree maps has 2^(z+1) tiles across and 2^z
// down, each 180 / 2^z degrees square. Zoom levels are 0 to 21. Invalid arguments throw
// Result 15.

#include <cstdint>

namespace OrvalisCore {

// The tile holding a point; neither number is clamped (longitude 180 gives x = 2^z).
void DegreesToTile(double longitude, double latitude, uint32_t z, int32_t& x, int32_t& y);
// The tile holding a map point, clamped so that x lies in [0, 2^z] and y in [-1, 2^z - 1].
void MapUnitsToTile(int32_t mx, int32_t my, uint32_t f, uint32_t z, int32_t& x, int32_t& y);
// The width of a tile in map coordinates; a negative zoom counts as 0.
double TileSizeInMapUnits(int32_t z, uint32_t f);
// The north-west corner of a tile; x or y equal to 2^z give the east or south edge.
void TileToDegrees(uint32_t z, int32_t x, int32_t y, double& longitude, double& latitude);
// The north-west corner in map coordinates, x rounded up and y down.
void TileToMapUnits(uint32_t z, int32_t x, int32_t y, uint32_t f, int32_t& mx, int32_t& my);

void DegreesToGeoTile(double longitude, double latitude, uint32_t z, int32_t& x, int32_t& y);
void MapUnitsToGeoTile(int32_t mx, int32_t my, uint32_t f, uint32_t z, int32_t& x, int32_t& y);
double GeoTileSizeInMapUnits(int32_t z, uint32_t f);
void GeoTileToDegrees(uint32_t z, int32_t x, int32_t y, double& longitude, double& latitude);
void GeoTileToMapUnits(uint32_t z, int32_t x, int32_t y, uint32_t f, int32_t& mx, int32_t& my);

}  // namespace OrvalisCore
