#pragma once
// Square map tiles of a fixed size, addressed by zoom, column and row or by a quadkey, and
// areas of any size, drawn by a map of the tile server's own that shares the engine, the
// data, the style and the icons of the application's map, so that tiles never move the
// application's view. With metatiles a block of 2 x 2 or 4 x 4 tiles is drawn at once
// and later tiles of the same block are cut from it: labels then run across tile edges
// as on one map, and the block's objects are gathered once.
//
// The framework registers the server as an observer: data, style and layer changes drop
// the cached block, and a style change hands the application's style to the tile map.
//
// Memory follows the pictures asked for: the block's surface is made when the first block
// is drawn (never for areas, or without metatiles), and the tile map, whose label layer is
// as large as its view, is sized by each drawing and shrunk to one pixel after it. Between
// drawings the server holds at most the one cached block.

#include <cstdint>
#include <memory>

#include "base/Rect.h"
#include "engine/legend/FrameworkObserver.h"
#include "engine/tiles/TileGrid.h"

namespace OrvalisCore {

class Bitmap;
class C32BitColorBitmapGraphicsContext;
class CMap;
class CMapDrawParam;
class MBitmapObserver;
class MString;

// What a caller of a tile or area drawing asks for; without one everything is drawn and
// no observer is used.
struct TTileDrawParam {
    bool drawObjects = true;
    bool drawLabels = true;
    // Not used by DrawArea, which keeps the application's background setting.
    bool drawBackground = true;
    // Receives the drawn label bitmaps in place of their drawing; used only with drawLabels.
    MBitmapObserver* labelObserver = nullptr;
};

class CTileServer final : public MFrameworkObserver {
public:
    // Sides and the metatile shift: Result 15 for a tile size below 1, a shift outside 0 to
    // 2, or a metatile (tile size x 2^shift) wider than 32767 pixels; Result 7 when the
    // projection of the map's first database is neither tiling's (compared as the map stores
    // it). A null map is Result 15; null draw parameters mean the defaults.
    CTileServer(std::shared_ptr<CMap> sourceMap, std::shared_ptr<CMapDrawParam> drawParam, int32_t tileSize,
                int32_t metatileShift);
    ~CTileServer() override;
    CTileServer(const CTileServer&) = delete;
    CTileServer& operator=(const CTileServer&) = delete;

    // A new 32-bit colour bitmap (type 96) of tile size x tile size. Result 15 for a zoom
    // outside 0 to 21, a tile outside the tiling, or a tile whose scale lies outside the
    // map's scale limits (1:100 to 1:10^9 at the map's pixel size: at the default pixel
    // size a zoom-0 tile under 256 pixels); Result 7 when the map has lost its main database
    // or that database's projection. The cached block is keyed by zoom, column and row only:
    // it is reused even when the drawing options differ.
    std::unique_ptr<Bitmap> DrawTile(int32_t zoom, int32_t x, int32_t y, const TTileDrawParam* param = nullptr);
    // The tile of the quadkey (see ParseQuadKey).
    std::unique_ptr<Bitmap> DrawTileByQuadKey(const MString& quadKey, const TTileDrawParam* param = nullptr);
    // A new type-96 bitmap of width x height showing the area in map units; Result 15 for a
    // side below 1 or above 32767, an area that is not finite, or one that cannot be shown
    // within the map's scale limits. The cached block stays.
    std::unique_ptr<Bitmap> DrawArea(int32_t width, int32_t height, const RectFP& area,
                                     const TTileDrawParam* param = nullptr);

    // Writable databases update their extents and the tile map's view limits become the
    // union of all extents; the cached block is dropped.
    void OnMainDataChange() override;
    void OnDynamicDataChange() override;
    // The tile map takes the application's style sheets, variables and blend styles.
    void OnStyleChange() override;
    void OnLayerChange() override;

    int32_t TilingCode() const { return iTiling; }
    int32_t TileSize() const { return iTileSize; }
    int32_t MetatileShift() const { return iMetatileShift; }
    // The block held, zoom -1 when none.
    TTileAddress CachedMetatile() const { return iCached; }
    // The surface blocks are drawn into, tile size x 2^shift square; null until the first
    // block is drawn.
    const Bitmap* MetatileSurface() const;
    // The map that draws the tiles, showing the last tile or area drawn: its scale, and
    // its top left corner at pixel (0, 0); between drawings the view is one pixel.
    const CMap& TileMap() const { return *iTileMap; }

private:
    void DropCache() { iCached = TTileAddress{-1, -1, -1}; }
    // Draws the tile of side pixels square into the target context.
    void DrawTileInto(C32BitColorBitmapGraphicsContext& target, const TTileAddress& tile, int32_t side,
                      const TTileDrawParam* param);
    // Draws the tile map's current view into the target with the caller's flags.
    void DrawView(C32BitColorBitmapGraphicsContext& target, const TTileDrawParam* param, bool takeBackground);

    std::unique_ptr<CMap> iTileMap;
    std::shared_ptr<CMap> iSourceMap;
    std::shared_ptr<CMapDrawParam> iDrawParam;
    int32_t iTiling = 0;
    int32_t iTileSize = 0;
    int32_t iMetatileShift = 0;
    TTileAddress iCached{-1, -1, -1};
    // Its bitmap is the cached block, tile size x 2^shift square; made with the first block.
    std::unique_ptr<C32BitColorBitmapGraphicsContext> iContext;
};

}  // namespace OrvalisCore
