// Labels inside areas: the "once" rule that labels a large area once per grid cell or
// only while its reference point is visible, interior places along horizontal spans,
// chords through the middle of an area, and areas closed to later labels.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/Rounding.h"
#include "geometry/FlatPath.h"
#include "geometry/Path.h"
#include "graphics/GraphicsContext.h"
#include "graphics/GraphicsContextTransformer.h"
#include "graphics/LabelGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "style/LabelStyle.h"
#include "style/MapDrawParam.h"
#include "style/MapView.h"

namespace OrvalisCore {

namespace {

// A once setting at or above this is "yes": the label is drawn only while the reference
// point is visible, not once per grid cell.
constexpr int64_t kOnceWhileVisible = 0x1FFFFFF;

// The line from a to b (1/64 pixel) grown at both ends by the label width times the
// style's extra, but to no more than its maximum area label length times the line's
// length in all.
Outline ExtendedLine(const Point& a, const Point& b, double width, const TLabelStyle& style) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double length = std::hypot(dx, dy);
    double grow = 0;
    if (length > 0) {
        grow = std::min(width * 64 * style.maximumAreaLabelExtra * 2, (style.maximumAreaLabelLength - 1) * length);
        grow = std::max(grow, 0.0) / 2 / length;
    }
    Outline line;
    Contour& c = line.AppendContour();
    c.AppendPoint(OutlinePoint(RoundClamped(a.x - dx * grow), RoundClamped(a.y - dy * grow)));
    c.AppendPoint(OutlinePoint(RoundClamped(b.x + dx * grow), RoundClamped(b.y + dy * grow)));
    return line;
}

// Whether the clipped bounds lie within one cell of the grid of that size laid from the
// reference point, in x or in y: the area is then labelled in another cell, or none.
bool WithinOneCell(const RectFP& visible, const Point& reference, int64_t cell) {
    auto same = [cell](double lo, double hi, int32_t r) {
        return (int64_t(lo) - r) / cell == (int64_t(hi) - r) / cell;
    };
    return same(visible.minX, visible.maxX, reference.x) || same(visible.minY, visible.maxY, reference.y);
}

// Switches a context's perspective off for a scope.
class TFlatScope {
public:
    explicit TFlatScope(GraphicsContext& context) : iContext(context), iWas(context.EnablePerspective(false)) {}
    ~TFlatScope() { iContext.EnablePerspective(iWas); }
    TFlatScope(const TFlatScope&) = delete;
    TFlatScope& operator=(const TFlatScope&) = delete;

private:
    GraphicsContext& iContext;
    bool iWas;
};

}  // namespace

void MapDrawer::DrawAreaLabel(LabelDrawer& drawer, const MPath& area, const Point* reference) {
    Outline projected;
    const MPath* shape = &area;
    Point projectedReference;
    if (iTarget.IsPerspective()) {
        int32_t error = 0;
        TGraphicsContextTransformer transformer(iTarget);
        projected = area.TransformPoints(error, transformer, 6);
        if (error) return;
        shape = &projected;
        if (reference) {
            projectedReference = *reference;
            if (iTarget.ProjectIntPoint(projectedReference, 6)) return;
            reference = &projectedReference;
        }
    }
    if (iLabelContext && iLabelContext->BitmapObserver() && shape->ContourCount() > 0) {
        const PointFP c = shape->Centroid();
        iLabelContext->SetObjectPosition(Point(RoundClamped(c.x / 64), RoundClamped(c.y / 64)));
    }
    {
        const TFlatScope flat(iTarget);
        PlaceInArea(drawer, *shape, RectFP(shape->Bounds()), reference);
    }
    // The whole area is closed to later labels.
    if (!drawer.AllowOtherLabels() && iLabelContext) iLabelContext->WritePathPriority(*shape, 1);
}

void MapDrawer::PlaceInArea(LabelDrawer& drawer, const MPath& area, const RectFP& bounds, const Point* reference) {
    const TLabelStyle* style = drawer.LabelStyle();
    CIcon* icon = drawer.Icon().get();
    if (!style || (!icon && drawer.LabelText().IsEmpty()) || area.ContourCount() == 0) return;
    const double minimum = style->minimumAreaSize;
    if ((bounds.maxX - bounds.minX) / 64 < minimum && (bounds.maxY - bounds.minY) / 64 < minimum) return;
    const RectFP view(iViewRect64);
    if (bounds.maxX < view.minX || bounds.minX > view.maxX || bounds.maxY < view.minY || bounds.minY > view.maxY)
        return;
    const RectFP visible(std::max(bounds.minX, view.minX), std::max(bounds.minY, view.minY),
                         std::min(bounds.maxX, view.maxX), std::min(bounds.maxY, view.maxY));

    if (reference && style->once > 0) {
        if (style->once < kOnceWhileVisible) {
            if (WithinOneCell(visible, *reference, int64_t(style->once) * 64)) return;
        } else if (!(reference->x >= visible.minX && reference->x <= visible.maxX && reference->y >= visible.minY &&
                     reference->y <= visible.maxY)) {
            return;
        }
    }

    const double w = drawer.Width();
    const int32_t position = style->position;
    const bool central = position == LabelPosition::CentralPath || position == LabelPosition::CentralPathHorizontal;
    bool placed = false;
    if (icon || !central || area.ContourCount() > 1) {
        // Horizontal spans inside the area, in the view or, for a wide search, in the view
        // grown on every side by its larger dimension.
        Rect search = iViewRect64;
        if (iParam && iParam->wideSearch) {
            const int64_t grow = std::max(int64_t(search.maxX) - search.minX, int64_t(search.maxY) - search.minY);
            search = Rect(SaturateInt32(search.minX - grow), SaturateInt32(search.minY - grow),
                          SaturateInt32(search.maxX + grow), SaturateInt32(search.maxY + grow));
        }
        const double longest = std::max(1.0, style->maximumAreaLabelLength);
        const std::array<Rect, 3> places = area.FindInteriorLabelPositions(
            nullptr, std::max(0, RoundClamped(w * 64 / longest)), std::max(0, RoundClamped(std::ceil(drawer.Ascent()))),
            std::max(0, RoundClamped(std::ceil(drawer.Descent()))), iMap.LabelUpVector(), nullptr, &search);
        for (const Rect& place : places) {
            if (place == Rect()) break;
            if (icon) {
                const Point middle(int32_t((int64_t(place.minX) + place.maxX) / 2),
                                   int32_t((int64_t(place.minY) + place.maxY) / 2));
                DrawPointLabel(drawer, middle, iParam ? iParam->pointIconMode : 1);
                return;
            }
            const Outline line = ExtendedLine(Point(place.minX, place.minY), Point(place.maxX, place.maxY), w, *style);
            iLabelPath.Set(line, 6, 1, nullptr);
            PlaceOnPath(drawer, iLabelPath, true, &placed);
            if (placed) return;
        }
        return;
    }

    // One contour, along a chord through the middle (horizontal for "centralpath-h").
    std::pair<Point, Point> ends;
    const Contour chord = area.Contour(0).FindInteriorLabelPath(nullptr, iViewRect64, true, ends,
                                                                position == LabelPosition::CentralPathHorizontal);
    if (chord.PointCount() == 0) return;
    iLabelPath.Set(chord, 6, 1, nullptr);
    PlaceOnPath(drawer, iLabelPath, true, &placed);
    if (!placed && ends.first != ends.second) {
        const Outline longer = ExtendedLine(ends.first, ends.second, w, *style);
        PlaceOnContour(drawer, longer, true, &placed);
    }
}

}  // namespace OrvalisCore
