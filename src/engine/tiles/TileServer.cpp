// The tile server: the tile map, tiles and metatiles, areas, and the changes it hears of.

#include "engine/tiles/TileServer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "base/Result.h"
#include "base/String.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ClipRegion.h"
#include "geometry/Projection.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/WritableMapDataBase.h"
#include "style/MapDrawParam.h"

namespace OrvalisCore {

namespace {

// Graphics contexts are at most this many pixels a side.
constexpr int32_t kMaxSide = 32767;

void RequireSide(int64_t side) {
    if (side < 1 || side > kMaxSide) throw Result(ErrorCode::InvalidArgument);
}

// Map views are kept within the map's scale limits (1:100 to 1:10^9), so a tile or area
// too large or too small for them on a pixel would be drawn at the limit, showing another
// area: refused with Result 15 instead of a picture of the wrong place.
void RequireWholeArea(const CMap& map, const RectFP& area, int32_t width, int32_t height) {
    const double wanted = std::max((area.maxX - area.minX) / width, (area.maxY - area.minY) / height);
    const double scale = map.ScaleDenominator();
    if (!(wanted > 0) || (scale != map.MinScaleDenominator() && scale != map.MaxScaleDenominator())) return;
    double x0 = 0, y0 = 0, x1 = 1, y1 = 0;
    map.ConvertPoint(x0, y0, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
    map.ConvertPoint(x1, y1, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
    if (std::abs(std::hypot(x1 - x0, y1 - y0) / wanted - 1) > 1e-6) throw Result(ErrorCode::InvalidArgument);
}

// Gives the tile map's label context the caller's label observer for one drawing and
// takes it back afterwards, also on failure.
class TLabelObserverScope {
public:
    TLabelObserverScope(C32BitColorBitmapGraphicsContext& labels, const TTileDrawParam* param)
        : iLabels(labels), iPrevious(labels.BitmapObserver()) {
        iLabels.SetBitmapObserver(param && param->drawLabels ? param->labelObserver : nullptr);
    }
    ~TLabelObserverScope() { iLabels.SetBitmapObserver(iPrevious); }
    TLabelObserverScope(const TLabelObserverScope&) = delete;
    TLabelObserverScope& operator=(const TLabelObserverScope&) = delete;

private:
    C32BitColorBitmapGraphicsContext& iLabels;
    MBitmapObserver* iPrevious;
};

// Shrinks the tile map to one pixel when a drawing ends, also on failure, keeping the top
// left corner where the drawing had it. The map's label layer is as large as its view, so
// a map left at the size of the last block or area would hold a second surface of that
// size between drawings; each drawing sizes the view anew before it draws.
class TTileMapViewScope {
public:
    explicit TTileMapViewScope(CMap& map) : iMap(map) {}
    ~TTileMapViewScope() {
        try {
            double x = 0, y = 0;
            iMap.ConvertPoint(x, y, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
            iMap.SetViewDimensions(1, 1);
            iMap.Pan(x, y, CoordinateType::MapUnits, 0, 0, CoordinateType::DisplayPixels);
        } catch (...) {
            // Left at the drawing's size, which the next drawing replaces.
        }
    }
    TTileMapViewScope(const TTileMapViewScope&) = delete;
    TTileMapViewScope& operator=(const TTileMapViewScope&) = delete;

private:
    CMap& iMap;
};

// The drawn bitmap of a context made for one tile or area, taken out of it.
std::unique_ptr<Bitmap> TakeBitmap(C32BitColorBitmapGraphicsContext& context) {
    return std::make_unique<Bitmap>(std::move(*context.Bitmap()));
}

}  // namespace

CTileServer::CTileServer(std::shared_ptr<CMap> sourceMap, std::shared_ptr<CMapDrawParam> drawParam, int32_t tileSize,
                         int32_t metatileShift)
    : iSourceMap(std::move(sourceMap)),
      iDrawParam(drawParam ? std::move(drawParam) : std::make_shared<CMapDrawParam>()),
      iTileSize(tileSize),
      iMetatileShift(metatileShift) {
    if (!iSourceMap || tileSize < 1 || metatileShift < 0 || metatileShift > 2) throw Result(ErrorCode::InvalidArgument);
    RequireSide(int64_t(tileSize) << metatileShift);

    const CMapDataBaseArray& dataSet = iSourceMap->DataSet();
    const std::shared_ptr<Projection>& projection = dataSet.Count() > 0 ? dataSet[0].Projection() : nullptr;
    if (projection) iTiling = TilingOfProjection(projection->Definition());
    if (iTiling == 0) throw Result(ErrorCode::Unimplemented);

    // Nothing of a tile's or a block's size is made yet: the block's surface comes with the
    // first block, and the tile map is sized by each drawing.
    iTileMap = std::make_unique<CMap>(iSourceMap->Engine(), iSourceMap->SharedDataSet(), 1, 1);
    OnStyleChange();
    iTileMap->SetPixelSize(iSourceMap->PixelSize());
    iTileMap->ShareIconList(*iSourceMap);
}

CTileServer::~CTileServer() = default;

const Bitmap* CTileServer::MetatileSurface() const { return iContext ? iContext->Bitmap() : nullptr; }

std::unique_ptr<Bitmap> CTileServer::DrawTile(int32_t zoom, int32_t x, int32_t y, const TTileDrawParam* param) {
    if (zoom < 0 || zoom > kMaxTileZoom) throw Result(ErrorCode::InvalidArgument);
    const int32_t s = iMetatileShift;
    if (s == 0 || zoom < s) {
        // A single tile, drawn directly; the cached block stays.
        C32BitColorBitmapGraphicsContext target(iSourceMap->DrawingResources(), iTileSize, iTileSize);
        DrawTileInto(target, TTileAddress{zoom, x, y}, iTileSize, param);
        return TakeBitmap(target);
    }
    const TTileAddress block{zoom - s, x >> s, y >> s};
    if (block != iCached) {
        // The key is set only once the whole block is drawn.
        DropCache();
        const int32_t side = iTileSize << s;
        if (!iContext) {
            // Made for the first block and kept for the next ones.
            iContext = std::make_unique<C32BitColorBitmapGraphicsContext>(iSourceMap->DrawingResources(), side, side);
        } else {
            // Cleared even when the drawing options say not to: the last block must not
            // show through a transparent background.
            iContext->Clear();
        }
        DrawTileInto(*iContext, block, side, param);
        iCached = block;
    }
    // The tile's square of the block: a plain copy, the same pixels as drawing the block
    // over a transparent tile.
    const int32_t left = iTileSize * (x - (block.x << s));
    const int32_t top = iTileSize * (y - (block.y << s));
    return std::make_unique<Bitmap>(
        iContext->Bitmap()->CopyRect(Rect(left, top, left + iTileSize, top + iTileSize)));
}

std::unique_ptr<Bitmap> CTileServer::DrawTileByQuadKey(const MString& quadKey, const TTileDrawParam* param) {
    const TTileAddress tile = ParseQuadKey(iTiling, quadKey);
    return DrawTile(tile.zoom, tile.x, tile.y, param);
}

std::unique_ptr<Bitmap> CTileServer::DrawArea(int32_t width, int32_t height, const RectFP& area,
                                              const TTileDrawParam* param) {
    RequireSide(width);
    RequireSide(height);
    if (!std::isfinite(area.minX) || !std::isfinite(area.minY) || !std::isfinite(area.maxX) ||
        !std::isfinite(area.maxY))
        throw Result(ErrorCode::InvalidArgument);
    try {
        const TTileMapViewScope sized(*iTileMap);
        iTileMap->SetViewDimensions(width, height);
        iTileMap->SetViewToContourSet(TContourSet(area, CoordinateType::MapUnits), 0, 1, false);
        RequireWholeArea(*iTileMap, area, width, height);
        C32BitColorBitmapGraphicsContext target(iSourceMap->DrawingResources(), width, height);
        DrawView(target, param, false);
        return TakeBitmap(target);
    } catch (...) {
        DropCache();
        throw;
    }
}

void CTileServer::DrawTileInto(C32BitColorBitmapGraphicsContext& target, const TTileAddress& tile, int32_t side,
                               const TTileDrawParam* param) {
    try {
        // The application may have taken its main database away or put one without a
        // projection first since the server was made: then there is no tiling to follow.
        const CMapDataBaseArray& dataSet = iTileMap->DataSet();
        if (dataSet.Count() == 0 || !dataSet[0].Projection()) throw Result(ErrorCode::Unimplemented);
        const RectFP rect = TileRectInMapUnits(iTiling, tile, dataSet[0].Projection()->Units().mapUnitShift);
        const TTileMapViewScope sized(*iTileMap);
        iTileMap->SetViewDimensions(side, side);
        iTileMap->SetViewToContourSet(TContourSet(rect, CoordinateType::MapUnits), 0, 1, false);
        RequireWholeArea(*iTileMap, rect, side, side);
        target.SetClip(Rect(0, 0, side, side));
        DrawView(target, param, true);
    } catch (...) {
        DropCache();
        throw;
    }
}

void CTileServer::DrawView(C32BitColorBitmapGraphicsContext& target, const TTileDrawParam* param,
                           bool takeBackground) {
    CMapDrawParam drawParam = *iDrawParam;
    drawParam.drawObjects = !param || param->drawObjects;
    drawParam.drawLabels = !param || param->drawLabels;
    if (takeBackground) drawParam.drawBackground = !param || param->drawBackground;
    {
        const TLabelObserverScope observer(iTileMap->BitmapContext(), param);
        iTileMap->Draw(target, drawParam, 0);
    }
    target.SetAlpha(255);
}

void CTileServer::OnMainDataChange() {
    DropCache();
    CMapDataBaseArray& dataSet = iTileMap->DataSet();
    Rect extent;
    for (size_t i = 0; i < dataSet.Count(); ++i) {
        if (MWritableMapDataBase* writable = dataSet[i].Writable()) writable->UpdateExtent();
        extent.Combine(dataSet[i].Extent());
    }
    iTileMap->SetViewLimits(RectFP(extent));
}

void CTileServer::OnDynamicDataChange() { DropCache(); }

void CTileServer::OnStyleChange() {
    DropCache();
    // Copied under the application map's lock, handed over outside it.
    std::vector<StyleSheetData> sheets;
    VariableDictionary variables;
    TBlendStyleSet blendStyle;
    {
        std::lock_guard lock(iSourceMap->Mutex());
        sheets = iSourceMap->StyleSheets();
        variables = iSourceMap->StyleVariables();
        blendStyle = iSourceMap->BlendStyle();
    }
    iTileMap->SetStyleSheets(&sheets, &variables, &blendStyle);
}

void CTileServer::OnLayerChange() { DropCache(); }

}  // namespace OrvalisCore
