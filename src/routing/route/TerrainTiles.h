#pragma once
// Names and corners of terrain-height tiles: square tiles of whole degrees named after
// their south-west corner, such as "N51W001" or "S12E130_5x5".

#include <cstdint>
#include <string>

#include "base/Point.h"

namespace OrvalisCore {

// The name of the tile of that size (degrees) whose south-west corner is at the longitude
// and latitude.
std::string TerrainTileName(int32_t longitude, int32_t latitude, int32_t size);
// The south-west corner (whole degrees) of the tile of that size holding the point.
// Result 15 for a size below 1 or a coordinate that is not finite.
Point TerrainTileCorner(double longitude, double latitude, int32_t size);

}  // namespace OrvalisCore
