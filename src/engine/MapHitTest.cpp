// Finding the objects drawn around a display point: the search circle is filled into the
// map's bitmap context, and the view's objects are drawn against it in test mode.

#include <algorithm>

#include "base/Result.h"
#include "engine/Map.h"
#include "framework/FoundObjects.h"
#include "geometry/Path.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "mapdata/MapObject.h"
#include "style/MapStyle.h"

namespace OrvalisCore {

// Finds the objects near a display point by filling a circle into the map's bitmap context and
// testing the style's layers against it. The context is shared state, so it must be cleared and
// filled before HitTestLayers runs. Line objects in the result are merged last.
std::vector<std::unique_ptr<MapObject>> CMap::FindInDisplay(const Point& point, int32_t radius, uint64_t maximum,
                                                            const CMapDrawParam* param, GraphicsContext* perspective) {
    std::vector<std::unique_ptr<MapObject>> result;
    if (iWidth <= 0 || iHeight <= 0) return result;
    // The circle is given in 64ths of a pixel: x = 100 becomes 6400. Multiplying in 64 bits lets
    // the check see an overflow; whole pixels from -33554432 to 33554431 pass.
    const int64_t x = int64_t(point.x) * 64, y = int64_t(point.y) * 64;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) throw Result(ErrorCode::InvalidArgument);
    iBitmapContext->Clear();
    // A radius of zero or less still searches one pixel around the point.
    const int32_t r = std::clamp(radius, 1, 32767);
    Contour circle;
    circle.SetCircle(double(x), double(y), double(r) * 64);
    iBitmapContext->FillPath(circle);
    result = HitTestLayers(perspective, param, maximum);
    MergeLineObjects(result, 0);
    return result;
}

std::vector<std::unique_ptr<MapObject>> CMap::HitTestLayers(GraphicsContext* perspective, const CMapDrawParam* param,
                                                            uint64_t maximum) {
    std::vector<std::unique_ptr<MapObject>> result;
    EnsureMapStyle();
    MapDrawer drawer(*this, perspective, param, false);
    const std::shared_ptr<CMapStyle>& style = drawer.Style();
    if (!style) return result;
    for (const auto& layer : style->layers) {
        // The count is tested before each layer, so a maximum of 0 tests none.
        if (result.size() >= maximum) break;
        drawer.HitTestLayer(*layer, result, maximum);
    }
    return result;
}

}  // namespace OrvalisCore
