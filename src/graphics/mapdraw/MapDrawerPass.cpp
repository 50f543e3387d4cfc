// The drawing pass of a map: the store gathered once, the background, the layers stratum
// by stratum, then the notices that belong to the map image.

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/ViewTransform.h"
#include "graphics/Bitmap.h"
#include "graphics/GraphicsContext.h"
#include "graphics/LabelGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "style/LayerStyle.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"
#include "style/MapView.h"

namespace OrvalisCore {

void MapDrawer::Draw() {
    if (iMap.Width() <= 0 || iMap.Height() <= 0 || iClip.IsEmpty()) return;
    SetUp();
    if (iStyle) {
        const uint64_t count = iStyle->layers.size();
        const uint64_t road = iStyle->firstRoadLayer < 0 ? count : std::min<uint64_t>(iStyle->firstRoadLayer, count);
        // A group runs to its stratum layer, included, or to the last layer. Its objects
        // below the first road layer and those from it on go in separate runs, so that the
        // road layers' casings and centres are ordered among themselves only.
        for (uint64_t j = 0; j < count;) {
            uint64_t i = j;
            while (i < count && iStyle->layers[i]->kind != LayerKind::Stratum) ++i;
            i = std::min(i + 1, count);
            if (iDrawObjects) {
                DrawObjects(j, std::min(road, i));
                DrawObjects(std::max(j, road), i);
            }
            if (iDrawLabels) DrawLabels(j, i);
            j = i;
        }
    }
    DrawNotices();
}

void MapDrawer::SetUp() {
    if (iLabelContext) iLabelContext->Clear();
    if (!iStore && iStyle) {
        RectFP area;
        iMap.ViewTransform().DisplayRectToMapFP(RectFP(iViewRect64), area, true);
        const double grow = iStyle->largestExtentInMapUnits;
        area = RectFP(area.minX - grow, area.minY - grow, area.maxX + grow, area.maxY + grow);
        // Whole objects are taken only when labels may look for places beyond the view.
        const int32_t clipMode = iParam && iParam->drawLabels && iParam->wideSearch ? 0 : 1;
        iStore = std::make_shared<CMapStore>(iMap, iParam, area, iDrawing, clipMode);
        if (clipMode == 1) {
            RectFP shown;
            iMap.ViewTransform().MapRectToDisplayFP(area, shown, true);
            iLineLabelClip = Rect(RectFP(shown.minX - 64, shown.minY - 64, shown.maxX + 64, shown.maxY + 64));
        }
        if (iDrawLabels) iStore->CombineIcons(area, iMap.ViewTransform());
    }
    if (iHasTarget) DrawBackground();
}

// The corners of the map-unit rectangle on the target, projected; their bounding box.
static RectFP ProjectedBounds(const MMapView& map, GraphicsContext& target, const RectFP& r) {
    constexpr double kHuge = std::numeric_limits<double>::infinity();
    RectFP box(kHuge, kHuge, -kHuge, -kHuge);
    for (const PointFP corner : {PointFP(r.minX, r.minY), PointFP(r.maxX, r.minY), PointFP(r.maxX, r.maxY),
                                 PointFP(r.minX, r.maxY)}) {
        PointFP p;
        map.ViewTransform().MapToDisplay(corner, p, false);
        if (target.ProjectPoint(p, 0) != 0) throw Result(ErrorCode::ProjectionOverflow);
        box.Combine(p);
    }
    return box;
}

void MapDrawer::DrawBackground() {
    if (!iStyle) return;
    Rect fill = iClip;
    TPaint paint = iStyle->background;
    // Outside a map that marks its extent the border shows, the extent layer drawing
    // the map's area over it.
    if (iMap.HasMapExtentLayer() && iStyle->border.IsVisible()) paint = iStyle->border;
    const bool filling = iDrawObjects && (!iParam || iParam->drawBackground) && paint.IsVisible();
    // A plain opaque fill covers the whole target: no need to clear it first.
    bool clear = !filling || paint.server || paint.color.Alpha() != 255;

    if (filling && iParam && iParam->backgroundWithinViewLimits) {
        const RectFP bounds = iMap.ViewBoundsInMapUnits(&iTarget);
        const RectFP limits = iMap.ViewLimits();
        const bool inside = limits.IsEmpty() || (bounds.minX >= limits.minX && bounds.minY >= limits.minY &&
                                                 bounds.maxX <= limits.maxX && bounds.maxY <= limits.maxY);
        if (!inside) {
            const RectFP kept(
                std::clamp(bounds.minX, limits.minX, limits.maxX), std::clamp(bounds.minY, limits.minY, limits.maxY),
                std::clamp(bounds.maxX, limits.minX, limits.maxX), std::clamp(bounds.maxY, limits.minY, limits.maxY));
            RectFP box = ProjectedBounds(iMap, iTarget, kept);
            box = RectFP(std::max(box.minX, double(iClip.minX)), std::max(box.minY, double(iClip.minY)),
                         std::min(box.maxX, double(iClip.maxX)), std::min(box.maxY, double(iClip.maxY)));
            fill = Rect(box);
            clear = true;
        }
    }

    if (clear && (!iParam || iParam->clearFirst)) iTarget.Clear();
    if (filling && !fill.IsEmpty()) {
        iTarget.SetPaint(paint);
        const bool perspective = iTarget.EnablePerspective(false);
        const int32_t code = iTarget.FillRect(fill);
        iTarget.EnablePerspective(perspective);
        if (code) throw Result(uint32_t(code));
    }
    iTarget.SetBackgroundColor(iStyle->background.color);
}

void MapDrawer::DrawNotices() {
    if (!iHasTarget) return;
    MBitmapObserver* observer = iLabelContext ? iLabelContext->BitmapObserver() : nullptr;
    iMap.ForEachNoticeDrawnWithMap([&](const Bitmap* bitmap, const Point& position) {
        if (!bitmap || bitmap->Width() == 0 || bitmap->Height() == 0) return;
        if (observer) {
            const Rect rect(position.x, position.y, SaturateInt32(int64_t(position.x) + bitmap->Width()),
                            SaturateInt32(int64_t(position.y) + bitmap->Height()));
            observer->BitmapDrawn(*bitmap, rect, position);
            return;
        }
        const int32_t code = iTarget.DrawBitmap(*bitmap, position);
        if (code) throw Result(uint32_t(code));
    });
}

}  // namespace OrvalisCore
