/*
 * Finds the ground height at a map point from raster tiles held in map databases. HeightInMeters
 * tries the tiles kept in iTiles first; unless everything was preloaded, SearchAndCache then
 * searches the databases through FindInLayers, and Store keeps the tile that gave a height.
 * ArrayObjectHeight does the reading for both paths: it turns the point into a column and row,
 * then blends 16-bit samples or decodes one 8-bit code. The tiles and the use counter are shared
 * state that changes even when a lookup is answered from a kept tile.
 */
#include "mapdata/TerrainHeight.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

namespace {

// The cast to int16_t restores the sign: bytes 0xFF 0x38 give -200, not 65336.
int32_t BigEndian16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// Coded heights in feet: 1 to 195 in steps of 100 ft from -1400 ft, 196 to 255 in steps
// of 200 ft from 18200 ft.
double FeetCodeToMetres(uint8_t code) {
    // The two scales meet without a gap: code 195 gives (195 - 15) * 100 = 18000 ft and code 196
    // gives (196 - 105) * 200 = 18200 ft. Code 0 must be sorted out by the caller, as it would
    // come out as -1500 ft.
    const int32_t feet = code <= 195 ? (code - 15) * 100 : (code - 105) * 200;
    return feet * 0.3048;
}

const Text kMetresLayers(u"terrain-height-metres/");
const Text kFeetLayers(u"terrain-height-feet/");

// The objects of every layer of the database that the pattern matches (a final '/': the
// layer and its sub-layers) in the clip region, until the callback returns false.
void FindInLayers(CMapDataBase& dataBase, const MString& pattern, const TClipRegion& clip,
                  const std::function<bool(std::unique_ptr<MapObject>)>& callback) {
    // The update has to come before the list is read, or layers added through other database
    // objects could be missed.
    if (MWritableMapDataBase* writable = dataBase.Writable()) writable->UpdateLayers();
    const std::vector<std::shared_ptr<String>> layers = dataBase.Layers();
    bool more = true;
    for (const auto& layer : layers) {
        if (!more) break;
        if (!layer->WildMatchPath(pattern)) continue;
        // The callback's answer goes to FindObjects and is also kept in `more`, so that false
        // stops the loop before the next layer as well.
        dataBase.FindObjects(*layer, clip,
                             [&](std::unique_ptr<MapObject> object) { return more = callback(std::move(object)); });
    }
}

// Store uses both the bitmap and the transform without testing them, so an object has to pass this
// test first.
bool IsTile(const MapObject& object) { return object.Bitmap() && object.BitmapTransform(); }

// Lets a database's tiles be found whole while it lives, whatever its excluded area.
class TExcludedAreaIgnored {
public:
    explicit TExcludedAreaIgnored(CMapDataBase& dataBase)
        : iDataBase(dataBase), iSaved(dataBase.ExcludedAreaIgnored()) {
        iDataBase.SetExcludedAreaIgnored(true);
    }
    // Puts back the setting found at construction rather than plain false, also when an exception
    // leaves the scope.
    ~TExcludedAreaIgnored() { iDataBase.SetExcludedAreaIgnored(iSaved); }
    TExcludedAreaIgnored(const TExcludedAreaIgnored&) = delete;
    TExcludedAreaIgnored& operator=(const TExcludedAreaIgnored&) = delete;

private:
    CMapDataBase& iDataBase;
    bool iSaved;
};

}  // namespace

double BilinearHeight(const uint8_t* samples, int32_t width, int32_t height, int32_t rowStride, int32_t columnStride,
                      double x, double y, int32_t base, int32_t noData) {
    auto v = [&](int32_t i, int32_t j) {
        // The index counts samples, hence the factor 2 for bytes. Widening j first keeps the
        // product with the row stride from overflowing 32 bits.
        return BigEndian16(samples + 2 * (base + int64_t(columnStride) * (int64_t(j) * rowStride + i)));
    };
    const int32_t i = int32_t(x);
    const int32_t j = int32_t(y);
    // The weight of the left sample: x = 2.25 gives 0.75, leaving 0.25 for the right one. In the
    // last column it is 1, which also keeps the code below from reading a sample beyond the grid;
    // wy does the same for the last row.
    const double wx = i == width - 1 ? 1 : 1 - (x - std::floor(x));
    const double wy = j == height - 1 ? 1 : 1 - (y - std::floor(y));

    double top = v(i, j);
    if (wx < 1) {
        const int32_t right = v(i + 1, j);
        if (right != noData) top = (1 - wx) * right + wx * top;
    }
    if (wy < 1 && top != noData) {
        // A bottom row whose own sample has no data is left out, as a neighbour without
        // data is on the top row; blending the no-data value in would give nonsense.
        const int32_t left = v(i, j + 1);
        if (left == noData) return top;
        double bottom = left;
        if (wx < 1) {
            const int32_t right = v(i + 1, j + 1);
            if (right != noData) bottom = (1 - wx) * right + wx * left;
        }
        // With 100 on the top row, 200 on the bottom row and wy = 0.75 the result is 0.25 * 200 +
        // 0.75 * 100 = 125.
        return (1 - wy) * bottom + wy * top;
    }
    return top;
}

bool ArrayObjectHeight(const MapObject& object, const Point& point, bool is16Bit, const TAffineTransform* inverse,
                       int32_t& height) {
    height = NoHeight;
    const Bitmap* bitmap = object.Bitmap();
    if (!bitmap || bitmap->Type() != (is16Bit ? 16u : 8u)) return false;
    TAffineTransform inverted;
    if (!inverse) {
        const TAffineTransform* transform = object.BitmapTransform();
        if (!transform) return false;
        // Invert works in place, so it is given a copy and the object's own transform stays as it
        // is.
        inverted = *transform;
        inverted.Invert();
        inverse = &inverted;
    }

    // Tiles whose geometry cannot hold the point's sample have no data.
    const uint32_t width = bitmap->Width(), rows = bitmap->Height();
    // Sizes are cast to int32_t further down, and a row shorter than its pixels would let reads
    // run into the next row. A width or height of 0 would wrap round in the subtraction of 1 for
    // the clamps.
    if (width == 0 || rows == 0 || width > INT32_MAX || rows > INT32_MAX || bitmap->RowBytes() / 2 > INT32_MAX ||
        bitmap->RowBytes() < uint64_t(width) * (is16Bit ? 2 : 1))
        return false;
    PointFP p(point.x, point.y);
    double column = inverse->a * p.x + inverse->c * p.y + inverse->tx;
    double row = inverse->b * p.x + inverse->d * p.y + inverse->ty;
    // This must come before the clamps: they let NaN through, and converting NaN to an integer is
    // undefined.
    if (!std::isfinite(column) || !std::isfinite(row)) return false;
    // A point off the raster takes the nearest edge sample instead of failing: in a raster 100
    // wide, column -0.3 becomes 0 and 99.6 becomes 99. Choosing a tile that covers the point is
    // therefore up to the caller.
    column = std::clamp(column, 0.0, double(width - 1));
    row = std::clamp(row, 0.0, double(rows - 1));
    const int32_t i = int32_t(column), j = int32_t(row);
    const uint8_t* pixels = bitmap->Data();

    if (is16Bit) {
        // BilinearHeight expects data in this sample; without the test it could blend the no-data
        // value with a valid neighbour.
        if (BigEndian16(pixels + int64_t(j) * bitmap->RowBytes() + 2 * i) == NoHeight) return false;
        const double h = BilinearHeight(pixels, int32_t(width), int32_t(rows), int32_t(bitmap->RowBytes() / 2), 1,
                                        column, row, 0, NoHeight);
        height = Round(h);
        return height != NoHeight;
    }
    // Codes are not interpolated; the cell that holds the point gives the height.
    const uint8_t code = pixels[int64_t(j) * bitmap->RowBytes() + i];
    if (code == 0) return false;
    height = Round(FeetCodeToMetres(code));
    return true;
}

TTerrainHeightFinder::TTerrainHeightFinder(std::span<CMapDataBase* const> dataBases, size_t cacheSize)
    : iDataBases(dataBases.begin(), dataBases.end()) {
    if (cacheSize != Preload) {
        // The slots are all made here and their number stays fixed. SearchAndCache starts from the
        // first slot, so there has to be at least one.
        iTiles.resize(std::max<size_t>(cacheSize, 1));
        return;
    }
    for (CMapDataBase* dataBase : iDataBases) {
        TExcludedAreaIgnored whole(*dataBase);
        // The extent becomes the clip region of the search, so it is brought up to date before it
        // is read.
        if (MWritableMapDataBase* writable = dataBase->Writable()) writable->UpdateExtent();
        const TClipRegion clip(dataBase->Extent());
        const size_t before = iTiles.size();
        auto take = [&](std::unique_ptr<MapObject> object) {
            if (object && IsTile(*object)) {
                TTile tile;
                Store(tile, std::move(object));
                iTiles.push_back(std::move(tile));
            }
            return true;
        };
        FindInLayers(*dataBase, kMetresLayers, clip, take);
        // Feet layers are loaded only if this database added no tile in metres; `before` leaves
        // out the tiles of earlier databases.
        if (iTiles.size() == before) FindInLayers(*dataBase, kFeetLayers, clip, take);
    }
    iPreloaded = true;
}

TTerrainHeightFinder::~TTerrainHeightFinder() = default;

void TTerrainHeightFinder::Store(TTile& tile, std::unique_ptr<MapObject> object) {
    TAffineTransform inverse = *object->BitmapTransform();
    inverse.Invert();  // before the tile changes: Result 12 leaves it as it was
    tile.is16Bit = object->Bitmap()->Type() == 16;
    tile.inverse = inverse;
    tile.bounds = object->Bounds();
    tile.object = std::move(object);
    // The counter is raised before it is stored, so the first tile gets 1 and a filled slot is not
    // mistaken for an empty one, which has 0.
    tile.lastUse = ++iUseCounter;
}

int32_t TTerrainHeightFinder::HeightInMeters(const Point& point) {
    for (TTile& tile : iTiles) {
        const Rect& b = tile.bounds;
        // The upper bounds are exclusive: of two tiles spanning 0 to 100 and 100 to 200, a point
        // at 100 belongs to the second.
        if (!tile.object || point.x < b.minX || point.y < b.minY || point.x >= b.maxX || point.y >= b.maxY) continue;
        int32_t height = NoHeight;
        ArrayObjectHeight(*tile.object, point, tile.is16Bit, &tile.inverse, height);
        // A tile without data at the point does not end the search, since another kept tile may
        // overlap it.
        if (height != NoHeight) {
            tile.lastUse = ++iUseCounter;
            return height;
        }
    }
    // A preloaded finder may hold no tiles at all, and SearchAndCache needs a slot to store into.
    if (iPreloaded) return NoHeight;
    int32_t height = NoHeight;
    // Metres are tried in all the databases before feet in any of them.
    if (SearchAndCache(kMetresLayers, point, height) || SearchAndCache(kFeetLayers, point, height)) return height;
    return NoHeight;
}

bool TTerrainHeightFinder::SearchAndCache(const MString& prefix, const Point& point, int32_t& height) {
    // A square of one map unit at the point. At INT32_MAX the upper edge stays put, because adding
    // 1 would overflow.
    const Rect square(point.x, point.y, point.x == INT32_MAX ? INT32_MAX : point.x + 1,
                      point.y == INT32_MAX ? INT32_MAX : point.y + 1);
    const TClipRegion clip(square);
    bool found = false;
    for (CMapDataBase* dataBase : iDataBases) {
        FindInLayers(*dataBase, prefix, clip, [&](std::unique_ptr<MapObject> object) {
            int32_t h = NoHeight;
            if (!object || !IsTile(*object) ||
                !ArrayObjectHeight(*object, point, object->Bitmap()->Type() == 16, nullptr, h))
                return true;
            // The first empty slot, else the one used longest ago.
            TTile* slot = &iTiles[0];
            // With last uses of 7, 4 and 9 the second slot is replaced.
            for (TTile& tile : iTiles) {
                if (tile.lastUse == 0) {
                    slot = &tile;
                    break;
                }
                if (tile.lastUse < slot->lastUse) slot = &tile;
            }
            Store(*slot, std::move(object));
            height = h;
            found = true;
            return false;
        });
        // The order of the databases is their priority: later ones are not searched once a height
        // is found.
        if (found) return true;
    }
    return false;
}

}  // namespace OrvalisCore
