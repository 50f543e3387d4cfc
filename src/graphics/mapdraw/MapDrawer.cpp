// The drawer's state and the object pass over levels, layer groups, areas and rasters.

#include "graphics/mapdraw/MapDrawer.h"

#include <algorithm>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "geometry/ViewTransform.h"
#include "graphics/Color.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/GraphicsContext.h"
#include "graphics/mapdraw/BitmapTexture.h"
#include "graphics/mapdraw/StyleChoice.h"
#include "graphics/mapdraw/TestGraphicsContexts.h"
#include "style/LayerStyle.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"
#include "style/MapView.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

// Without parameters both the object and label passes stay enabled, as their members default to
// true.
MapDrawer::MapDrawer(const MMapView& map, GraphicsContext& target, const CMapDrawParam* param,
                     CLabelGraphicsContext* labelContext, GraphicsContext* labelTestContext,
                     TTestZGraphicsContext* zContext)
    : iMap(map),
      iStyle(map.MapStyle()),
      iTarget(target),
      iLabelContext(labelContext),
      iLabelTestContext(labelTestContext),
      iZContext(zContext),
      iParam(param),
      iClip(target.Clip()) {
    // iHasTarget still has its default of true here; the constructor for passes without a target
    // corrects that and computes the rectangles again.
    InitRectangles();
    if (param) {
        iDrawObjects = param->drawObjects;
        iDrawLabels = param->drawLabels;
    }
}

// Sizes are widened to 64 bits before adding and multiplying, then limited to the int32 range. A
// view 800 pixels wide gives 801 pixels and 51264 units of 1/64 pixel.
void MapDrawer::InitRectangles() {
    const int64_t w = int64_t(iMap.Width()) + 1, h = int64_t(iMap.Height()) + 1;
    iViewRect = Rect(0, 0, int32_t(std::min<int64_t>(w, INT32_MAX)), int32_t(std::min<int64_t>(h, INT32_MAX)));
    iViewRect64 = Rect(0, 0, int32_t(std::min<int64_t>(w * 64, INT32_MAX)), int32_t(std::min<int64_t>(h * 64, INT32_MAX)));
    // Keeps the flat view rectangle, since a perspective target replaces iViewRect64 below.
    iViewRect64Copy = iViewRect64;
    if (iHasTarget && iTarget.IsPerspective()) {
        const Rect b = iTarget.Bounds();
        iViewRect64 = Rect(SaturateInt32(int64_t(b.minX) * 64), SaturateInt32(int64_t(b.minY) * 64),
                           SaturateInt32(int64_t(b.maxX) * 64), SaturateInt32(int64_t(b.maxY) * 64));
        // Grown, not replaced: the clip reaches the screen under the camera, whose own
        // rectangle it must keep when the seen ground lies elsewhere on the flat map.
        iClip.Combine(b);
    }
}

// The context a hit test without a perspective context stands on: it draws nothing.
static GraphicsContext& TargetOrTestContext(const MMapView& map, GraphicsContext* target) {
    if (target) return *target;
    GraphicsContext* test = map.LabelTestContext();
    // The drawer holds its target by reference, so a pass with neither context cannot be set up.
    if (!test) throw Result(ErrorCode::InvalidArgument);
    return *test;
}

// The dynamic_cast gives null when the map's Z context is absent or of another type, and the
// drawer then works without one.
MapDrawer::MapDrawer(const MMapView& map, GraphicsContext* target, const CMapDrawParam* param, bool drawing)
    : MapDrawer(map, TargetOrTestContext(map, target), param, &map.BitmapContext(), map.LabelTestContext(),
                dynamic_cast<TTestZGraphicsContext*>(map.ZTestContext())) {
    iDrawing = drawing;
    if (!target) {
        iHasTarget = false;
        iClip = Rect();
        InitRectangles();
    }
    const Point2<double> up = map.LabelUpVector();
    // The direction (0, 1) needs no call; any other is given to both label drawers, so main and
    // extra labels share one baseline.
    if (!(up.x == 0 && up.y == 1)) {
        const double vector[2] = {up.x, up.y};
        iMainLabel.SetDefaultBaseline(vector);
        iExtraLabel.SetDefaultBaseline(vector);
    }
}

MapDrawer::~MapDrawer() = default;

// Takes over the contour. DrawPolygons empties the queue before each list of areas and has the
// queued faces drawn after it.
void MapDrawer::AddExtrudedFace(int32_t key, int32_t shade, Contour contour) {
    iFaces.push_back({key, shade, std::move(contour)});
}

// Relies on each level listing its layers by ascending styleLayerIndex. With group numbers 1, 1, 2
// and the range 0 to 3, layers 0 and 1 form one run and layer 2 the next. Without a store or style
// nothing is drawn.
void MapDrawer::DrawObjects(uint64_t first, uint64_t end) {
    if (!iStore || !iStyle) return;
    const auto& styleLayers = iStyle->layers;
    TRun run;
    for (const TMapStoreLevel& level : iStore->Levels()) {
        const auto& layers = level.layers;
        size_t k = 0;
        while (k < layers.size() && layers[k]->styleLayerIndex < first) ++k;
        while (k < layers.size() && layers[k]->styleLayerIndex < end) {
            // The run reaches to the last style layer of the group the list starts in.
            uint64_t j = layers[k]->styleLayerIndex;
            while (j + 1 < styleLayers.size() && styleLayers[j + 1]->groupNumber == styleLayers[j]->groupNumber) ++j;
            // A group that continues past the requested range is cut at its end. The layer at k is
            // still within the limit, so every run holds at least one layer and the loop advances.
            const uint64_t last = std::min(j, end - 1);
            run.clear();
            while (k < layers.size() && layers[k]->styleLayerIndex <= last) run.push_back(layers[k++].get());
            DrawRun(level, run);
        }
    }
}

// Areas and rasters of the whole run are drawn first and its lines once afterwards, so the lines
// of a layer group lie over the areas of all its layers.
void MapDrawer::DrawRun(const TMapStoreLevel& level, const TRun& run) {
    iTarget.SetClip(iClip);
    bool hasLines = false;
    for (const TMapStoreLayer* layer : run) {
        const TLayerStyle& layerStyle = *iStyle->layers[layer->styleLayerIndex];
        for (uint64_t s = 0; s < layer->styleCount; ++s) {
            const TObjectStyle& style = StyleOf(layerStyle, s);
            DrawPolygons(layer->List(s, MapObjectType::Polygon), style);
            DrawArrays(layer->List(s, MapObjectType::Array), style);
            hasLines = hasLines || !layer->List(s, MapObjectType::Line).empty();
        }
    }
    if (hasLines) DrawLines(level, run);
}

// The object's colour attribute as a plain paint, or the style's paint when it has none.
static TPaint AttributePaint(const MapObject& object, const char16_t* key, const TPaint& fallback) {
    // An attribute that is present but empty counts as missing.
    const Text value = object.LocalizedStringAttribute(Text(key), nullptr);
    if (value.Length() == 0) return fallback;
    return TPaint{TColor(value), nullptr};
}

// Each flat area gets its fill and then its border before the next area follows, so a later area
// can cover the border of an earlier one.
void MapDrawer::DrawPolygons(const TMapObjectList& polygons, const TObjectStyle& style) {
    if (polygons.empty()) return;
    iFaces.clear();
    const bool fillVisible = style.fill.IsVisible();
    const bool borderVisible = style.borderWidth != 0 && style.border.IsVisible();
    const bool raise = style.height && iParam && iParam->threeDimensional;
    for (const auto& object : polygons) {
        if (raise) {
            const double top = object->TopHeight(), base = object->BaseHeight();
            // An area without height, or one that Extrude turns down, falls through and is drawn
            // flat.
            if (top > base && Extrude(*object, top, base)) continue;
        }
        if (fillVisible) {
            iTarget.SetPaint(AttributePaint(*object, u"_color", style.fill));
            iTarget.FillPath(*object);
        }
        if (borderVisible) {
            // Fill and border use the target's one current paint, so each is set just before it is
            // used.
            iTarget.SetPaint(AttributePaint(*object, u"_border_color", style.border));
            TStroke stroke;
            stroke.width = style.borderWidth;
            stroke.lineCap = TStroke::RoundCap;
            stroke.lineJoin = TStroke::RoundJoin;
            stroke.miterLimit = 2;
            stroke.dashArray = style.borderDashArray;
            iTarget.SetStroke(stroke);
            // Dashes run along the whole border, wherever the drawing's region cut the area.
            if (stroke.dashArray) {
                const CMapStore::TAlongLine along = iStore->AlongLine(*object);
                iTarget.StrokePathFrom(along.path, along.starts, true);
            } else {
                iTarget.StrokePath(*object, nullptr, true);
            }
        }
    }
    // Faces wait until the list is finished, so raised parts are drawn over the flat areas of the
    // same style and can be ordered among each other.
    if (!iFaces.empty()) DrawExtrudedFaces(style);
}

void MapDrawer::DrawArrays(const TMapObjectList& arrays, const TObjectStyle& style) {
    for (const auto& object : arrays) {
        const Bitmap* bitmap = object->Bitmap();
        const TAffineTransform* toMap = object->BitmapTransform();
        if (!bitmap || !toMap) continue;
        // Works on a copy, as Concat changes the transform in place. The steps go from bitmap to
        // map units, then to display units of 1/64 pixel, then to pixels: a display coordinate of
        // 6400 ends at 100.
        TAffineTransform transform = *toMap;
        transform.Concat(iMap.ViewTransform().MapToDisplayTransform());
        transform.Concat(TAffineTransform(1.0 / 64, 0, 0, 1.0 / 64, 0, 0));
        iTarget.SetPaint(style.fill);
        // A raster whose pixel type the target cannot draw is left out, not an error of
        // the whole drawing.
        try {
            iTarget.DrawTexture(BitmapTexture(bitmap), Point2<double>(0, 0), transform);
        } catch (const Result& error) {
            // Other errors are passed on unchanged and end the drawing.
            if (error.Code() != uint32_t(ErrorCode::Unimplemented)) throw;
        }
    }
}

}  // namespace OrvalisCore
