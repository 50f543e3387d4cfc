#pragma once
// Terrain heights from raster array objects: tiles of 16-bit big-endian heights in metres
// (layers under "terrain-height-metres/") or of 8-bit codes in feet (layers under
// "terrain-height-feet/"), placed on the map by their bitmap transform. Heights are whole
// metres; NoHeight means unknown.

#include <cstdint>

#include "base/Point.h"

namespace OrvalisCore {

class MapObject;
struct TAffineTransform;

inline constexpr int32_t NoHeight = -32768;

// Interpolates bilinearly in a grid of big-endian 16-bit samples: sample (i, j) lies at
// sample index base + columnStride * (j * rowStride + i). (x, y) must lie inside the
// grid. Samples equal to noData are left out of the blend; the sample at
// (trunc(x), trunc(y)) is expected to hold data.
double BilinearHeight(const uint8_t* samples, int32_t width, int32_t height, int32_t rowStride, int32_t columnStride,
                      double x, double y, int32_t base, int32_t noData);

// The height at a map point from one array object whose raster is of type 16 (is16Bit)
// or 8. `inverse` maps map units to (column, row); when null the object's transform is
// inverted (Result 12 when it has no inverse). False, with height NoHeight, when the
// raster is missing or of the other type, the object has no transform, or there is no
// data at the point.
bool ArrayObjectHeight(const MapObject& object, const Point& point, bool is16Bit, const TAffineTransform* inverse,
                       int32_t& height);

}  // namespace OrvalisCore
