// Drawing a map: the pass over the view, the view's bounds in map units, and the notices
// drawn as part of the map image.

#include <limits>
#include <memory>

#include "engine/Map.h"
#include "engine/NoticeManager.h"
#include "graphics/GraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "style/MapDrawParam.h"

namespace OrvalisCore {

// Runs a draw pass of the map into a graphics context and answers questions about the view and the
// notices that belong to that pass. Draw sets the style scale first, which drops a built style if
// the scale changes, and DrawWithParam then makes sure a style exists before the drawer runs.
void CMap::Draw(GraphicsContext& target, const CMapDrawParam& param, double styleScale) {
    SetStyleScale(styleScale);
    DrawWithParam(target, param);
}

void CMap::DrawWithParam(GraphicsContext& target, const CMapDrawParam& param) {
    EnsureMapStyle();
    MapDrawer drawer(*this, &target, &param, true);
    drawer.Draw();
}

bool CMap::HasNotices() const { return iNoticeManager && iNoticeManager->HasNotices(); }

RectFP CMap::ViewBoundsInMapUnits(GraphicsContext* perspective) const {
    constexpr double kHuge = std::numeric_limits<double>::infinity();
    // The box starts inverted, so the first corner replaces every side. All four corners are
    // needed because, with rotation or perspective, each can hold an extreme.
    RectFP bounds(kHuge, kHuge, -kHuge, -kHuge);
    for (PointFP p : {PointFP(0, 0), PointFP(iWidth, 0), PointFP(iWidth, iHeight), PointFP(0, iHeight)}) {
        DisplayToMapUnits(p, perspective);
        bounds.Combine(p);
    }
    return bounds;
}

void CMap::ForEachNoticeDrawnWithMap(const std::function<void(const Bitmap*, const Point&)>& visit) const {
    if (!iNoticeManager) return;
    iNoticeManager->ForEachNotice(
        [&](CNotice& notice) {
            // The bitmap can be null, so visit has to check it.
            const auto& [bitmap, position] = notice.GetBitmap(*this);
            visit(bitmap.get(), position);
        },
        true);
}

}  // namespace OrvalisCore
