// The route-vector symbol: the icon of the "route-vector" layer's line, drawn once into a
// bitmap of its bounds when the style is built, so that the position arrow of navigation
// costs a bitmap copy per frame.
#include <algorithm>
#include <cstdint>

#include "base/Result.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/Icon.h"
#include "style/MapStyle.h"

namespace OrvalisCore {

namespace {

// The style of a plain line object of the layer: the own style of the first layer of that
// name without conditions, else the first matching condition's, trying later layers of the
// name while none matches.
const TObjectStyle* RouteVectorStyle(const CMapStyle& style) {
    const Text name(u"route-vector");
    const String noAttributes;
    for (const auto& layer : style.layers) {
        if (!(layer->name == name)) continue;
        if (const TObjectStyle* found = layer->FirstMatchingStyle(0, 1, name, 2048, noAttributes)) return found;
    }
    return nullptr;
}

}  // namespace

void CMapStyle::DrawRouteVector(const std::shared_ptr<MDrawingResources>& engine) {
    iRouteVectorBitmap = OrvalisCore::Bitmap();
    iRouteVectorBounds = Rect();
    const TObjectStyle* style = RouteVectorStyle(*this);
    if (!style) return;
    const TLineStyle& line = style->line;
    CIcon* icon = line.symbol ? line.symbol.get() : line.startIcon ? line.startIcon.get() : line.endIcon.get();
    if (!icon) return;

    const Rect bounds = icon->Bounds();
    // The icon comes from a style sheet: a symbol larger than any bitmap the engine makes
    // is a fault of the document. Empty bounds give the context's least size, one pixel.
    const int64_t width = std::max<int64_t>(int64_t(bounds.maxX) - bounds.minX, 0);
    const int64_t height = std::max<int64_t>(int64_t(bounds.maxY) - bounds.minY, 0);
    if (width > 32767 || height > 32767 || width * height > (int64_t(1) << 26) || bounds.minX == INT32_MIN ||
        bounds.minY == INT32_MIN)
        throw Result(ErrorCode::Corrupt);
    iRouteVectorBounds = bounds;
    C32BitColorBitmapGraphicsContext context(engine, int32_t(width), int32_t(height));
    icon->Draw(context, Point(-bounds.minX, -bounds.minY), TColor(0));
    iRouteVectorBitmap = std::move(*context.Bitmap());
}

}  // namespace OrvalisCore
