#pragma once
// Runs a drawing of the map as the map's drawing entry orders it, for the tests and fuzz
// targets of the map drawing until the engine's map draws itself: the store gathered over
// the view grown by the style's largest extent, icons combined when labels are drawn, then
// stratum by stratum the layers below the first road layer, then the road layers, then the
// stratum's labels.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "base/Rect.h"
#include "geometry/AffineTransform.h"
#include "geometry/ViewTransform.h"
#include "graphics/GraphicsContext.h"
#include "graphics/LabelGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "graphics/mapdraw/MapStore.h"
#include "graphics/mapdraw/TestGraphicsContexts.h"
#include "style/LayerStyle.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"
#include "style/MapView.h"

namespace OrvalisTest {

// The object pass of every stratum, and with labelPass the label pass after it: labels
// are placed in labels (tested through a test context over it) and composited onto the
// target after each label group, unless labels has a bitmap observer. Results thrown by
// the store or a context pass to the caller. Returns what the label pass did.
inline OrvalisCore::MapDrawer::TLabelStats DrawMap(const OrvalisCore::MMapView& map,
                                                   OrvalisCore::GraphicsContext& target,
                                                   const OrvalisCore::CMapDrawParam* param,
                                                   OrvalisCore::CLabelGraphicsContext* labels,
                                                   OrvalisCore::TTestZGraphicsContext* z, bool labelPass) {
    using namespace OrvalisCore;
    const std::shared_ptr<CMapStyle> style = map.MapStyle();
    if (!style || map.Width() <= 0 || map.Height() <= 0 || target.Clip().IsEmpty()) return {};
    std::unique_ptr<TTestLabelGraphicsContext> labelTest;
    if (labelPass && labels)
        labelTest = std::make_unique<TTestLabelGraphicsContext>(map.DrawingResources(), labels->Bounds().maxX,
                                                                labels->Bounds().maxY, labels);
    MapDrawer drawer(map, target, param, labels, labelTest.get(), z);
    const Point2<double> up = map.LabelUpVector();
    if (!(up.x == 0 && up.y == 1)) {
        const double vector[2] = {up.x, up.y};
        drawer.MainLabelDrawer().SetDefaultBaseline(vector);
        drawer.ExtraLabelDrawer().SetDefaultBaseline(vector);
    }

    const Rect& view = drawer.ViewRect64();
    RectFP clip(view.minX, view.minY, view.maxX, view.maxY);
    map.ViewTransform().DisplayToMapTransform().TransformRect(clip);
    const double grow = style->largestExtentInMapUnits;
    clip = RectFP(clip.minX - grow, clip.minY - grow, clip.maxX + grow, clip.maxY + grow);
    const bool labelsDrawn = !param || param->drawLabels;
    const int32_t clipMode = param && param->drawLabels && param->wideSearch ? 0 : 1;
    auto store = std::make_shared<CMapStore>(map, param, clip, false, clipMode);
    if (labelsDrawn) store->CombineIcons(clip, map.ViewTransform());
    drawer.SetStore(store);

    const uint64_t count = style->layers.size();
    const uint64_t road = style->firstRoadLayer < 0 ? count : uint64_t(style->firstRoadLayer);
    for (uint64_t j = 0; j < count;) {
        uint64_t i = j;
        while (i < count && style->layers[i]->kind != LayerKind::Stratum) ++i;
        i = std::min(i + 1, count);
        if (drawer.DrawsObjects()) {
            drawer.DrawObjects(j, std::min(road, i));
            drawer.DrawObjects(std::max(j, road), i);
        }
        if (labelTest) drawer.DrawLabels(j, i);
        j = i;
    }
    return drawer.LabelStats();
}

// The object pass of every stratum only.
inline void DrawMapObjects(const OrvalisCore::MMapView& map, OrvalisCore::GraphicsContext& target,
                           const OrvalisCore::CMapDrawParam* param,
                           OrvalisCore::CLabelGraphicsContext* labels = nullptr,
                           OrvalisCore::TTestZGraphicsContext* z = nullptr) {
    DrawMap(map, target, param, labels, z, false);
}

}  // namespace OrvalisTest
