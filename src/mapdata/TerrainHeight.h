#pragma once
// Terrain heights from raster array objects: tiles of 16-bit big-endian heights in metres
// (layers under "terrain-height-metres/") or of 8-bit codes in feet (layers under
// "terrain-height-feet/"), placed on the map by their bitmap transform. Heights are whole
// metres; NoHeight means unknown.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/AffineTransform.h"

namespace OrvalisCore {

class CMapDataBase;
class MapObject;
class MString;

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

// The height of the ground at map points, from the terrain-height layers of a list of
// databases: either every tile is loaded once, or a few recently used tiles are kept and
// the databases are searched only when none of them covers the point. Used by one thread
// at a time.
class TTerrainHeightFinder {
public:
    // The cache size that loads every tile at once.
    static constexpr size_t Preload = SIZE_MAX;

    // The databases must outlive the finder. A cache size of 0 counts as 1.
    TTerrainHeightFinder(std::span<CMapDataBase* const> dataBases, size_t cacheSize);
    ~TTerrainHeightFinder();
    TTerrainHeightFinder(const TTerrainHeightFinder&) = delete;
    TTerrainHeightFinder& operator=(const TTerrainHeightFinder&) = delete;

    // Whole metres, or NoHeight.
    int32_t HeightInMeters(const Point& point);

private:
    struct TTile {
        std::unique_ptr<MapObject> object;  // null: an empty slot
        bool is16Bit = false;
        TAffineTransform inverse;  // map units to (column, row)
        Rect bounds;
        uint64_t lastUse = 0;  // 0 for an empty slot
    };

    void Store(TTile& tile, std::unique_ptr<MapObject> object);
    // Tries the databases' tiles under the layer prefix at the point; stores the first
    // that has a height there.
    bool SearchAndCache(const MString& prefix, const Point& point, int32_t& height);

    std::vector<CMapDataBase*> iDataBases;
    std::vector<TTile> iTiles;
    uint64_t iUseCounter = 0;
    bool iPreloaded = false;
};

}  // namespace OrvalisCore
