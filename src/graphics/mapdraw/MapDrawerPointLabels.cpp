// Point labels: the icon of a point object, kept inside the view and tested against the
// labels already placed, and its text at the first free one of eight places around it.

#include <cmath>

#include "base/Rounding.h"
#include "graphics/GraphicsContext.h"
#include "graphics/LabelGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "style/Icon.h"
#include "style/LabelStyle.h"
#include "style/MapView.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

namespace {

// A place around a box: x = a * text width + b * (half box width + triangle size),
// y = c * descent + d * ascent + e * (half box height + triangle size), from the box
// centre, the baseline's start.
struct TBoxPlace {
    double a, b, c, d, e;
};

constexpr TBoxPlace kAroundBox[] = {
    {0, 1, 0, 0, 0},        // right
    {-1, -1, 0, 0, 0},      // left
    {-0.5, 0, -1, 0, -1},   // above, centred
    {-0.5, 0, 0, 1, 1},     // below, centred
    {-0.25, 0, -1, 0, -1},  // above, shifted right
    {-0.25, 0, 0, 1, 1},    // below, shifted right
    {-0.75, 0, -1, 0, -1},  // above, shifted left
    {-0.75, 0, 0, 1, 1},    // below, shifted left
};
constexpr TBoxPlace kOnPoint[] = {{-0.5, 0, 0, 0, 0}};

int32_t Sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The triangle from the box edge to the label, 1/64 pixel: apex at the edge point, base
// (t + 1/2 pixels away, t pixels wide) towards the label.
void MakeTriangle(Outline& triangle, const TBoxPlace& place, int32_t t, const PointFP& apex) {
    const double along = 64.0 * t + 32, half = 32.0 * t;
    PointFP corners[2] = {{along, half}, {along, -half}};
    for (PointFP& c : corners) {
        if (place.e < 0)
            c = PointFP(c.y, -c.x);  // the label above: the base points up
        else if (place.e > 0)
            c = PointFP(-c.y, c.x);  // below
        else if (place.b < 0)
            c.x = -c.x;  // left
    }
    triangle = Outline();
    Contour& contour = triangle.AppendContour();
    contour.AppendPoint(OutlinePoint(RoundClamped(apex.x), RoundClamped(apex.y)));
    for (const PointFP& c : corners)
        contour.AppendPoint(OutlinePoint(RoundClamped(apex.x + c.x), RoundClamped(apex.y + c.y)));
    contour.SetClosed(true);
}

}  // namespace

void MapDrawer::DrawPointLabel(LabelDrawer& drawer, const Point& p, uint8_t iconMode) {
    const TLabelStyle* style = drawer.LabelStyle();
    const TObjectStyle* objectStyle = drawer.ObjectStyle();
    if (!style || !objectStyle) return;
    if (iLabelContext->BitmapObserver()) {
        PointFP at(p.x, p.y);
        if (iTarget.ProjectPoint(at, 6)) return;
        iLabelContext->SetObjectPosition(Point(RoundClamped(at.x / 64), RoundClamped(at.y / 64)));
    }
    CIcon* icon = drawer.Icon().get();
    const bool hasLabel = style->enabled;
    if (icon && style->position == LabelPosition::Icon && hasLabel) {
        // The icon and its text are tested and drawn together, as a label on a point.
        TFlatPath path;
        path.Segments().emplace_back(p.x / 64.0, p.y / 64.0, p.x / 64.0, p.y / 64.0);
        bool placed = false;
        PlaceOnPath(drawer, path, false, &placed);
        return;
    }

    Point q(Round(p.x / 64.0), Round(p.y / 64.0));
    Rect box;
    int32_t result = 0;
    if (icon) {
        if (iTarget.ProjectIntPoint(q, 0)) return;
        const Rect bounds = icon->Bounds();
        box = Rect(RoundClamped(double(bounds.minX) + q.x), RoundClamped(double(bounds.minY) + q.y),
                   RoundClamped(double(bounds.maxX) + q.x), RoundClamped(double(bounds.maxY) + q.y));
        if (iconMode == 0) {
            // An icon whose point is in view is moved wholly into it, its left and top
            // edges winning when it is larger than the view.
            const Rect view = iTarget.Bounds();
            if (view.Contains(q)) {
                int64_t dx = 0, dy = 0;
                if (box.maxX > view.maxX) dx = int64_t(view.maxX) - box.maxX;
                if (box.minX + dx < 0) dx = -int64_t(box.minX);
                if (box.maxY > view.maxY) dy = int64_t(view.maxY) - box.maxY;
                if (box.minY + dy < 0) dy = -int64_t(box.minY);
                auto move = [](int32_t& v, int64_t by) { v = SaturateInt32(v + by); };
                move(q.x, dx);
                move(box.minX, dx);
                move(box.maxX, dx);
                move(q.y, dy);
                move(box.minY, dy);
                move(box.maxY, dy);
            }
        }
        result = TestLabelIcon(*icon, q, objectStyle->canOverlap ? 2 : iconMode);
    } else {
        PointFP at(p.x, p.y);
        if (iTarget.ProjectPoint(at, 6)) return;
        q = Point(RoundClamped(at.x / 64), RoundClamped(at.y / 64));
        box = Rect(q.x, q.y, q.x, q.y);
    }
    if (result != 0) return;
    if (hasLabel && iViewRect64.Contains(p) && !drawer.LabelText().IsEmpty()) PlaceAroundBox(drawer, box, p);
    // An icon that fits is drawn whether or not its text found a place.
    if (icon) DrawIcon(*icon, q, drawer.IconColor());
}

void MapDrawer::PlaceAroundBox(LabelDrawer& drawer, const Rect& box, const Point& anchor) {
    const TLabelStyle* style = drawer.LabelStyle();
    if (!style) return;
    const Point2<double> up = iMap.LabelUpVector();
    const bool turned = !(up.x == 0 && up.y == 1);
    // The text's direction: (cos, sin) of atan2(up x, up y).
    const double cosine = turned ? std::cos(std::atan2(up.x, up.y)) : 1;
    const double sine = turned ? std::sin(std::atan2(up.x, up.y)) : 0;
    const int32_t t = style->triangleColor.Alpha() && style->triangleSize > 0 ? style->triangleSize : 0;
    const bool onPoint = style->position == LabelPosition::Point && t == 0;
    const TBoxPlace* places = onPoint ? kOnPoint : kAroundBox;
    const size_t placeCount = onPoint ? std::size(kOnPoint) : std::size(kAroundBox);
    const double cx = (double(box.minX) + box.maxX) / 2, cy = (double(box.minY) + box.maxY) / 2;
    double hw = double(box.Width()) / 2, hh = double(box.Height()) / 2;
    if (turned) hw = hh = std::hypot(hw, hh);
    const bool emptyBox = box.Width() == 0 && box.Height() == 0;

    std::array<int32_t, 7> variants;
    const int32_t count = LayoutVariants(drawer, variants);
    for (int32_t v = 0; v < count; ++v) {
        UseLayout(drawer, variants[size_t(v)]);
        const double w = drawer.Width(), ascent = drawer.Ascent(), descent = drawer.Descent();
        for (size_t i = 0; i < placeCount; ++i) {
            const TBoxPlace& place = places[i];
            double x = place.a * w + place.b * (hw + t);
            double y = place.c * descent + place.d * ascent + place.e * (hh + t);
            if (!emptyBox) {
                x += Sign(place.b);
                y += Sign(place.e);
            }
            const double px = cx + x * cosine - y * sine, py = cy + x * sine + y * cosine;
            if (!FitsInt32(px) || !FitsInt32(py)) continue;
            if (t > 0) {
                const double ex = hw * place.b, ey = hh * place.e;
                const PointFP apex(anchor.x + 64 * (ex * cosine - ey * sine),
                                   anchor.y + 64 * (ex * sine + ey * cosine));
                MakeTriangle(drawer.Triangle(), place, t, apex);
                drawer.SetDrawTriangle(true);
            }
            const int32_t code = DrawLabelAt(drawer, PointFP(Round(px), Round(py)), nullptr);
            drawer.SetDrawTriangle(false);
            if (code == 0) return;
        }
    }
}

}  // namespace OrvalisCore
