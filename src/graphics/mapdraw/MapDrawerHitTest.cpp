// Hit testing: the objects of the view are drawn again, one contour at a time, into the
// label test context, which only answers whether the shape would cover the search circle
// that the caller filled into the label context.

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "base/Rounding.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ViewTransform.h"
#include "graphics/GraphicsContext.h"
#include "graphics/GraphicsContextTransformer.h"
#include "graphics/LabelGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "mapdata/MapDataBase.h"
#include "style/Icon.h"
#include "style/LayerStyle.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"
#include "style/MapView.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

// Appends hits from each enabled map in data set order. The maximum counts what result already
// holds on entry, so a caller can pass the same vector for several layers and share one limit
// among them.
void MapDrawer::HitTestLayer(const TLayerStyle& layer, std::vector<std::unique_ptr<MapObject>>& result,
                             uint64_t maximum) {
    if (iParam && !iParam->LayerIsEnabled(layer.name)) return;
    CMapDataBaseArray& dataSet = iMap.DataSet();
    for (size_t i = 0; i < dataSet.Count() && result.size() < maximum; ++i) {
        CMapDataBase& dataBase = dataSet[i];
        if (iParam && !iParam->MapIsEnabled(dataBase.Handle())) continue;
        HitTestObjects(layer, result, maximum, dataBase);
    }
}

// Fills query for one layer and map, and sets search to the grown view in map coordinates, which
// the caller also uses to discard contours early. Returns false when the excluded area leaves
// nothing to search. The query keeps pointers to the layer and its name, so the layer must outlive
// it.
bool MapDrawer::MakeLayerQuery(TMapDataQuery& query, const TLayerStyle& layer, const CMapDataBase& dataBase,
                               Rect& search) const {
    // The view grown by how far the layer's drawing reaches beyond its objects.
    const double reach = layer.largestExtent > 0 ? std::ceil(layer.largestExtent) : 0;
    // The extent is capped before the cast, since a double too large for int64 has no defined
    // conversion. An extent of 2.3 gives a margin of 3, an infinite one gives 1e9, and the sums
    // below saturate at the int32 limits.
    const int64_t margin = reach < 1e9 ? int64_t(reach) : int64_t(1e9);
    const Rect view(SaturateInt32(iViewRect.minX - margin), SaturateInt32(iViewRect.minY - margin),
                    SaturateInt32(iViewRect.maxX + margin), SaturateInt32(iViewRect.maxY + margin));
    iMap.ViewTransform().DisplayRectToMap(view, search, false);
    query.clip = TClipRegion(search);
    // Only the query's clip loses the excluded area; search stays the full rectangle.
    if (!dataBase.ExcludedAreaIgnored() && !dataBase.ExcludedArea().IsEmpty()) {
        query.clip = TClipRegion(query.clip.outline.Clip(ClipOperation::Difference, dataBase.ExcludedArea()));
        if (query.clip.bounds.IsEmpty()) return false;
    }
    query.layer = &layer.name;
    query.clipMode = 0;
    query.detailSelector = iStyle->metresPerPixel;
    query.nearestDetailAccepted = true;
    query.furtherValue = double(iStyle->scale);
    query.styleLayer = &layer;
    return true;
}

// Runs the layer's query on one map and moves each object hit into result, in the order the query
// returns them. A query that fails to start adds nothing.
void MapDrawer::HitTestObjects(const TLayerStyle& layer, std::vector<std::unique_ptr<MapObject>>& result,
                               uint64_t maximum, CMapDataBase& dataBase) {
    if (!iStyle || !iLabelTestContext || result.size() >= maximum) return;
    TMapDataQuery query;
    Rect search;
    if (!MakeLayerQuery(query, layer, dataBase, search)) return;
    std::unique_ptr<CMapDataContext> context = dataBase.CreateContext();
    if (!context->StartQuery(query)) return;

    const auto& conditions = layer.Conditions();
    Contour work;
    while (std::unique_ptr<MapObject> object = context->Next()) {
        // The style the query matched; an index the layer does not have counts as none.
        const int64_t matched = object->UserData();
        const TObjectStyle& style =
            (matched >= 0 && uint64_t(matched) < conditions.size()) ? conditions[size_t(matched)]->style : layer.style;
        bool hit = false;
        // Array objects are passed over and never reported.
        if (object->Type() != MapObjectType::Array) {
            for (size_t c = 0; c < object->ContourCount() && !hit; ++c) {
                const ContourView contour = object->Contour(c);
                Rect bounds = contour.Bounds();
                // One more at the far edges gives a lone point or a level line a rectangle with
                // some area: x from 5 to 5 becomes 5 to 6. INT32_MAX stays as it is, because
                // adding one would overflow.
                bounds.maxX = bounds.maxX == INT32_MAX ? INT32_MAX : bounds.maxX + 1;
                bounds.maxY = bounds.maxY == INT32_MAX ? INT32_MAX : bounds.maxY + 1;
                if (!bounds.Intersects(search)) continue;
                // The transform works in place, so it gets a copy; the object handed to the caller
                // keeps its map coordinates.
                work = Contour(contour);
                iMap.ViewTransform().TransformContour(work);
                hit = HitTestContour(*object, style, work);
            }
        }
        if (hit) result.push_back(std::move(object));
        if (result.size() >= maximum) break;
    }
}

// Expects the contour already in display coordinates, in 1/64 pixel. Only a drawing result of 1
// counts as a hit; any other code is a miss.
bool MapDrawer::HitTestContour(const MapObject& object, const TObjectStyle& style, Contour& contour) {
    GraphicsContext& test = *iLabelTestContext;
    GraphicsContext* perspective = iHasTarget ? &iTarget : nullptr;
    const MapObjectType kind = object.Type();

    if (kind == MapObjectType::Line || kind == MapObjectType::Polygon) {
        if (contour.PointCount() < 2) return false;
        Outline projected;
        const MPath* path = &contour;
        if (perspective) {
            int32_t error = 0;
            TGraphicsContextTransformer transformer(*perspective);
            projected = contour.TransformPoints(error, transformer, 6);
            // A contour the camera cannot show is not hit.
            if (error) return false;
            path = &projected;
        }
        if (kind == MapObjectType::Polygon) return test.FillPath(*path) == 1;
        TStroke pen;
        pen.width = Round(std::clamp(style.line.width, 0.0, 32767.0));
        pen.lineCap = TStroke::RoundCap;
        pen.lineJoin = TStroke::RoundJoin;
        pen.miterLimit = 2;
        test.SetStroke(pen);
        return test.StrokePath(*path, nullptr, false) == 1;
    }

    // Points: a whole-pixel position on the display, or false when the camera cannot
    // show the point.
    const auto pixel = [perspective](const OutlinePoint& q, Point& p) {
        p = Point(q.x, q.y);
        if (perspective && perspective->ProjectIntPoint(p, 6) != 0) return false;
        // The shift rounds down on both sides of zero: 130 becomes 2 and -1 becomes -1, where a
        // division by 64 would give 0.
        p = Point(p.x >> 6, p.y >> 6);
        return true;
    };
    if (contour.PointCount() == 0) return false;
    TColor color;
    const std::shared_ptr<CIcon> icon = iMap.IconForObject(object, style, color);
    // An icon that may overlap is tested by its own shape against the label context, at the first
    // point only. Other points fall through to the one-pixel test below.
    if (icon && style.canOverlap && iLabelContext) {
        Point p;
        return pixel(contour.Point(0), p) && icon->TestOverlap(*iLabelContext, p, false) == 1;
    }
    const Rect clip = test.Clip();
    for (size_t i = 0; i < contour.PointCount(); ++i) {
        Point p;
        // One point that cannot be projected ends the test as a miss, even if later points could
        // be shown.
        if (!pixel(contour.Point(i), p)) return false;
        const Rect pixelRect(p.x, p.y, p.x + 1, p.y + 1);
        if (!clip.Contains(pixelRect)) continue;
        const int32_t code = test.FillRect(pixelRect);
        // Zero moves on to the next point; the first other code settles the answer for the whole
        // contour.
        if (code != 0) return code == 1;
    }
    return false;
}

}  // namespace OrvalisCore
