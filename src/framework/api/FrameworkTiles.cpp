// Tiles and areas through the framework's tile server, SVG images, icons, fonts, the
// engine configuration and abbreviations.

#include <algorithm>

#include "base/FileInputStream.h"
#include "base/InputStream.h"
#include "base/Rounding.h"
#include "base/XmlErrorPosition.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/tiles/TileServer.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkEngine.h"
#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "graphics/text/Font.h"
#include "style/BitmapIcon.h"
#include "style/svg/SvgInterpreter.h"

namespace OrvalisCore {

namespace {

// Icon files are read like map files: 64 KB pages, at most 32 of them cached.
constexpr int64_t kFilePageSize = 65536;
// Together with the page size this bounds the cache of one open icon file: 32 × 65536 bytes is 2
// MB.
constexpr int32_t kFilePageCount = 32;

// The bitmap a tile drawing gave, moved out of its pointer; empty for none.
Bitmap Take(std::unique_ptr<Bitmap> bitmap) { return bitmap ? std::move(*bitmap) : Bitmap(); }

}  // namespace

// Keeps one tile server for tiles and areas alike, with square tiles whose side is the larger
// dimension: a request for 600 × 400 makes a server of size 600, which a later 300 × 600 reuses.
// It throws a Result for a size that is not positive, so callers run it inside Guarded.
void Framework::EnsureTileServer(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) throw Result(ErrorCode::InvalidArgument);
    const int32_t tileSize = std::max(width, height);
    // The shift is compared as well, so a changed iMetatileShift takes effect at the next drawing,
    // by way of a new server.
    if (iTileServer && iTileServer->TileSize() == tileSize && iTileServer->MetatileShift() == iMetatileShift) return;
    iTileServer = std::make_shared<CTileServer>(iMap, iDrawParam, tileSize, iMetatileShift);
    AddObserver(iTileServer);
}

// The bitmap is assigned only once the drawing has returned, so a failure leaves it empty and the
// reason is in code.
Bitmap Framework::TileBitmap(uint32_t& code, int32_t tileSize, const MString& quadKey, const TTileDrawParam* param) {
    Bitmap tile;
    code = Guarded([&] {
        EnsureTileServer(tileSize, tileSize);
        tile = Take(iTileServer->DrawTileByQuadKey(quadKey, param));
    });
    return tile;
}

Bitmap Framework::TileBitmap(uint32_t& code, int32_t tileSize, int32_t zoom, int32_t x, int32_t y,
                             const TTileDrawParam* param) {
    Bitmap tile;
    code = Guarded([&] {
        EnsureTileServer(tileSize, tileSize);
        tile = Take(iTileServer->DrawTile(zoom, x, y, param));
    });
    return tile;
}

// The two points may be any opposite corners of the area, in any order. As with tiles, a failure
// gives an empty bitmap and sets code.
Bitmap Framework::AreaBitmap(uint32_t& code, int32_t width, int32_t height, double x1, double y1, double x2, double y2,
                             int32_t coordinateType, const TTileDrawParam* param) {
    Bitmap area;
    code = Guarded([&] {
        EnsureTileServer(width, height);
        double corners[4] = {x1, y1, x2, y2};
        if (coordinateType != CoordinateType::MapUnits)
            iMap->ConvertCoordArray(corners, 4, coordinateType, CoordinateType::MapUnits, ActivePerspectiveContext());
        // Whole map units, each corner within the int32 range.
        for (double& value : corners) value = double(RoundChecked(value, ErrorCode::InvalidArgument));
        // Sorting the corners comes after conversion and rounding, so it holds for the final map
        // units: (10, 50) and (30, 20) give the rectangle from (10, 20) to (30, 50).
        const RectFP rect(std::min(corners[0], corners[2]), std::min(corners[1], corners[3]),
                          std::max(corners[0], corners[2]), std::max(corners[1], corners[3]));
        area = Take(iTileServer->DrawArea(width, height, rect, param));
    });
    return area;
}

// The code from Guarded is dropped here, so a caller recognises failure by the null pointer.
std::unique_ptr<Bitmap> Framework::CreateBitmapFromSvg(MemoryInputStream& document, XmlErrorPosition* position,
                                                       int32_t width) const {
    std::unique_ptr<Bitmap> bitmap;
    Guarded([&] {
        CSvgXmlHandler handler(iMap->DrawingResources(), width, 0);
        const TAffineTransform identity;
        bitmap = handler.RenderToBitmap(document, &identity, position);
    });
    return bitmap;
}

uint32_t Framework::LoadIcon(const MString& fileName, const MString& id, const Point& hotSpot,
                             const Point& labelPosition) {
    return Guarded([&] {
        if (fileName.Length() == 0 || id.Length() == 0) throw Result(ErrorCode::InvalidArgument);
        FileInputStream file(fileName.ToUtf8(), kFilePageSize, kFilePageCount);
        // The bitmap is read completely before the map is touched: a file that cannot be read
        // leaves the map's icons as they were and sends no notice.
        auto icon = std::make_unique<CBitmapIcon>(std::make_unique<Bitmap>(file), hotSpot, labelPosition);
        icon->SetId(id);
        iMap->AddIcon(std::move(icon));
        Changed(&MFrameworkObserver::OnStyleChange);
    });
}

// Unlike LoadIcon this neither catches exceptions nor tells the observers; the icon passes to the
// map.
void Framework::AddIcon(std::unique_ptr<CIcon> icon) { iMap->AddIcon(std::move(icon)); }

uint32_t Framework::LoadFont(const MString& fileName) {
    return Guarded([&] { LoadFontSource(TTypefaceSource(fileName)); });
}

uint32_t Framework::LoadFont(const uint8_t* data, size_t length, bool copyData) {
    return Guarded([&] {
        // Copies of the framework load the recorded source after the caller's buffer may
        // have gone, so the recorded source owns its bytes even when the caller lends them;
        // the engine reads the same copy.
        (void)copyData;
        LoadFontSource(TTypefaceSource(data, length, true));
    });
}

// The engine goes first because it may throw: the built style is then kept and no observer is
// told. After a success the style is dropped before the notice, so that observers redrawing in
// response do not meet the old one. Exceptions are left to the Guarded call in both LoadFont
// methods.
void Framework::LoadFontSource(const TTypefaceSource& source) {
    iEngine->LoadFont(source);
    iMap->DropBuiltStyle();
    Changed(&MFrameworkObserver::OnStyleChange);
}

Font Framework::MakeFont(const FontSpec& spec) const { return Font(iEngine->Engine(), spec); }

uint32_t Framework::LoadConfigFile(const MString& fileName) {
    return Guarded([&] {
        iEngine->Engine()->LoadConfigFile(fileName);
        // Recorded only after the load has succeeded, so a failed load keeps the earlier name.
        iEngine->SetConfigFileName(fileName);
        Changed(&MFrameworkObserver::OnMainDataChange);
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnDynamicDataChange(); });
    });
}

void Framework::Abbreviate(String& text) const {
    // The local pointer keeps the engine alive while its dictionary is in use.
    const std::shared_ptr<CEngine> engine = iEngine->Engine();
    text.Abbreviate(engine->AbbreviationDictionary(), false);
}

}  // namespace OrvalisCore
