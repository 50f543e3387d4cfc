// Drawing a map: the pass over the view, the view's bounds in map units, and the notices
// drawn as part of the map image.

#include <memory>

#include "engine/Map.h"
#include "engine/NoticeManager.h"
#include "graphics/GraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "style/MapDrawParam.h"

namespace OrvalisCore {

void CMap::Draw(GraphicsContext& target, const CMapDrawParam& param, double styleScale) {
    if (styleScale != iStyleScale) {
        iStyleScale = styleScale;
        DropBuiltStyle();
    }
    DrawWithParam(target, param);
}

void CMap::DrawWithParam(GraphicsContext& target, const CMapDrawParam& param) {
    MapDrawer drawer(*this, &target, &param, true);
    drawer.Draw();
}

bool CMap::HasNotices() const { return iNoticeManager && iNoticeManager->HasNotices(); }

RectFP CMap::ViewBoundsInMapUnits(GraphicsContext* perspective) const {
    RectFP bounds;
    bool first = true;
    for (const PointFP corner : {PointFP(0, 0), PointFP(iWidth, 0), PointFP(iWidth, iHeight), PointFP(0, iHeight)}) {
        PointFP p = corner;
        DisplayToMapUnits(p, perspective);
        if (first)
            bounds = RectFP(p.x, p.y, p.x, p.y);
        else
            bounds.Combine(p);
        first = false;
    }
    return bounds;
}

void CMap::ForEachNoticeDrawnWithMap(const std::function<void(const Bitmap*, const Point&)>& visit) const {
    if (!iNoticeManager) return;
    iNoticeManager->ForEachNotice(
        [&](CNotice& notice) {
            const auto& [bitmap, position] = notice.GetBitmap(*this);
            visit(bitmap.get(), position);
        },
        true);
}

}  // namespace OrvalisCore
