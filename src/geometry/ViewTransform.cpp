/*
 * Keeps a map-to-display transform together with its inverse, pixel length and point step, and
 * converts points, rectangles and contours through them. The stored transform yields display
 * units, so pixels are reached by dividing by 64 afterwards, and the way back multiplies by 64
 * first. The view changes build a modified copy of the transform and hand it to Commit, the one
 * place that replaces the transform and its derived values.
 */
#include "geometry/ViewTransform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/DisplayPoints.h"
#include "geometry/Path.h"

namespace OrvalisCore {

namespace {

constexpr double kDisplayUnitsPerPixel = 64;

int32_t Rounded(double v) { return RoundChecked(v, ErrorCode::Overflow); }

// r must already hold a real point, as the callers see to by starting from the first corner.
void Grow(RectFP& r, const PointFP& p) {
    r.minX = std::min(r.minX, p.x);
    r.minY = std::min(r.minY, p.y);
    r.maxX = std::max(r.maxX, p.x);
    r.maxY = std::max(r.maxY, p.y);
}

// The corners in the order (min x, min y), (max x, max y), (min x, max y), (max x, min y).
std::array<PointFP, 4> Corners(const RectFP& r) {
    // All four are needed: under a rotation, two opposite corners alone do not give the bounds.
    return {PointFP(r.minX, r.minY), PointFP(r.maxX, r.maxY), PointFP(r.minX, r.maxY), PointFP(r.maxX, r.minY)};
}

}  // namespace

TViewTransform::TViewTransform(int32_t fractionalBits, const TAffineTransform* initial) {
    Set(fractionalBits, initial);
}

void TViewTransform::Set(int32_t fractionalBits, const TAffineTransform* transform) {
    const int32_t oldBits = iFractionalBits;
    // Has to be set before Commit, which reads it for the pixel length; the handler below puts the
    // old value back if Commit throws.
    iFractionalBits = fractionalBits;
    try {
        // A null transform stands for a default-constructed one.
        Commit(transform ? *transform : TAffineTransform());
    } catch (...) {
        iFractionalBits = oldBits;
        throw;
    }
}

double TViewTransform::Update() {
    Commit(iMapToDisplay);
    return iPixelLength;
}

// Works everything out in locals and assigns the members last, so that an exception from Invert
// leaves the object as it was. Update passes the member itself, which works because the inversion
// is done on a copy.
void TViewTransform::Commit(const TAffineTransform& mapToDisplay) {
    TAffineTransform inverse = mapToDisplay;
    inverse.Invert();
    // The root is the length in display units of one step along the map's x axis; 2^f such steps
    // make a map unit, and 64 display units a pixel. With f = 0, a = 16 and b = 0 the length is
    // 0.25, and the step below becomes 4.
    const double length = std::ldexp(1.0, iFractionalBits) *
                          std::sqrt(mapToDisplay.a * mapToDisplay.a + mapToDisplay.b * mapToDisplay.b) /
                          kDisplayUnitsPerPixel;
    int32_t step = 1;
    if (length < 1) {
        // The whole number of map coordinate units that make about one pixel.
        const double units = 1 / length;
        // The comparison comes before the conversion because a tiny length makes units too large
        // for int32, or even infinite.
        step = units >= 2147483647.0 ? INT32_MAX : std::max(int32_t(units), 1);
    }
    iMapToDisplay = mapToDisplay;
    iDisplayToMap = inverse;
    iPixelLength = length;
    iPointStep = step;
}

// The result is built in a local, so map and display may be the same object.
void TViewTransform::MapToDisplay(const PointFP& map, PointFP& display, bool displayUnits) const {
    PointFP p = map;
    iMapToDisplay.Transform(p);
    if (!displayUnits) p = PointFP(p.x / kDisplayUnitsPerPixel, p.y / kDisplayUnitsPerPixel);
    display = p;
}

void TViewTransform::MapPointToDisplay(const Point& map, Point& display, bool displayUnits) const {
    PointFP p;
    MapToDisplay(PointFP(map.x, map.y), p, displayUnits);
    // Rounding follows the change to pixels: 96 display units are 1.5 pixels and give 2. If either
    // axis overflows, display is left untouched.
    display = Point(Rounded(p.x), Rounded(p.y));
}

void TViewTransform::DisplayToMap(const PointFP& display, PointFP& map, bool displayUnits) const {
    // The inverse expects display units, so pixels are scaled up before it is applied.
    PointFP p = displayUnits ? display : display * kDisplayUnitsPerPixel;
    iDisplayToMap.Transform(p);
    map = p;
}

void TViewTransform::DisplayPointToMap(const Point& display, Point& map, bool displayUnits) const {
    PointFP p;
    DisplayToMap(PointFP(display.x, display.y), p, displayUnits);
    map = Point(Rounded(p.x), Rounded(p.y));
}

// Rounds each corner before joining it to the bounds, and writes the result only once all four
// have converted without overflow.
void TViewTransform::DisplayRectToMap(const Rect& display, Rect& map, bool displayUnits) const {
    const auto corners = Corners(RectFP(display));
    Rect r;
    for (size_t i = 0; i < 4; ++i) {
        PointFP q;
        DisplayToMap(corners[i], q, displayUnits);
        const Point p(Rounded(q.x), Rounded(q.y));
        // Starting from the first corner keeps the default Rect's values out of the bounds.
        if (i == 0)
            r = Rect(p.x, p.y, p.x, p.y);
        else
            r.Combine(p);
    }
    map = r;
}

// As DisplayRectToMap, but without rounding, so no corner is refused for lying outside int32.
void TViewTransform::DisplayRectToMapFP(const RectFP& display, RectFP& map, bool displayUnits) const {
    const auto corners = Corners(display);
    PointFP p;
    DisplayToMap(corners[0], p, displayUnits);
    RectFP r(p.x, p.y, p.x, p.y);
    for (size_t i = 1; i < 4; ++i) {
        DisplayToMap(corners[i], p, displayUnits);
        Grow(r, p);
    }
    map = r;
}

void TViewTransform::MapRectToDisplay(const Rect& map, Rect& display, bool displayUnits) const {
    const Point corners[] = {{map.minX, map.minY}, {map.maxX, map.maxY}, {map.minX, map.maxY}, {map.maxX, map.minY}};
    Rect r;
    for (size_t i = 0; i < 4; ++i) {
        Point p;
        MapPointToDisplay(corners[i], p, displayUnits);
        if (i == 0)
            r = Rect(p.x, p.y, p.x, p.y);
        else
            r.Combine(p);
    }
    display = r;
}

void TViewTransform::MapRectToDisplayFP(const RectFP& map, RectFP& display, bool displayUnits) const {
    const auto corners = Corners(map);
    PointFP p = corners[0];
    iMapToDisplay.Transform(p);
    RectFP r(p.x, p.y, p.x, p.y);
    for (size_t i = 1; i < 4; ++i) {
        p = corners[i];
        iMapToDisplay.Transform(p);
        Grow(r, p);
    }
    // Dividing the finished bounds is enough, since a positive factor keeps minima and maxima in
    // place.
    if (!displayUnits)
        r = RectFP(r.minX / kDisplayUnitsPerPixel, r.minY / kDisplayUnitsPerPixel, r.maxX / kDisplayUnitsPerPixel,
                   r.maxY / kDisplayUnitsPerPixel);
    display = r;
}

namespace {

// Compacts the contour in its own buffer, as either outline or plain points. This relies on
// ForEachDisplayPoint handing over the kept points in order, each at most once, so that written
// never passes the index being read.
template <DisplayRounding Rounding>
void TransformContourWith(const TViewTransform& view, MWritableContour& contour) {
    const size_t count = contour.PointCount();
    OutlinePoint* outline = contour.OutlinePointData();
    Point* plain = outline ? nullptr : contour.PointData();
    if (!outline && !plain) return;
    // Each point is read before it is written, and written no later than where it was read.
    size_t written = 0;
    if (outline) {
        ForEachDisplayPoint<Rounding>(
            view, count, [&](size_t i) { return outline[i].ToPoint(); }, [&](size_t i) { return outline[i].type; },
            [&](size_t i, const Point& p) {
                outline[written++] = OutlinePoint(p, outline[i].type);
                return true;
            });
    } else {
        // Plain points carry no type, so each is reported as lying on the curve and none is
        // treated as a control point.
        ForEachDisplayPoint<Rounding>(
            view, count, [&](size_t i) { return plain[i]; }, [](size_t) { return int32_t(PointType::OnCurve); },
            [&](size_t, const Point& p) {
                plain[written++] = p;
                return true;
            });
    }
    if (written < count) contour.ReduceSize(written);
}

}  // namespace

// Turns the runtime choice of rounding into a template argument, so that it is not tested again
// for each point.
void TViewTransform::TransformContour(MWritableContour& contour, DisplayRounding rounding) const {
    if (rounding == DisplayRounding::Steady)
        TransformContourWith<DisplayRounding::Steady>(*this, contour);
    else
        TransformContourWith<DisplayRounding::Drawn>(*this, contour);
}

// Shifts the centre to the display's origin, turns and scales there, then shifts it back, so that
// the centre stays where it is on the screen. The centre is in pixels and tx in display units: x =
// 10 shifts by 640.
void TViewTransform::RotateAndScaleAbout(double angle, double scale, double x, double y) {
    if (angle == 0 && scale == 1) return;
    TAffineTransform t = iMapToDisplay;
    t.tx -= kDisplayUnitsPerPixel * x;
    t.ty -= kDisplayUnitsPerPixel * y;
    if (angle != 0) t.Rotate(angle);
    if (scale != 1) t.Scale(scale, scale);
    t.tx += kDisplayUnitsPerPixel * x;
    t.ty += kDisplayUnitsPerPixel * y;
    Commit(t);
}

double TViewTransform::Rotation() const {
    // Besides naming the result for a zero axis, this covers negative zeros, for which atan2 can
    // return pi.
    if (iMapToDisplay.a == 0 && iMapToDisplay.b == 0) return 0;
    return std::atan2(iMapToDisplay.b, iMapToDisplay.a);
}

// Sets the rotation rather than adding to it. current is the negated present angle, so the first
// Rotate undoes it and the second applies the new one: from 0.5 to 0.2 it turns by -0.5, then by
// 0.2.
void TViewTransform::SetRotation(double angle, double x, double y) {
    TAffineTransform t = iMapToDisplay;
    t.tx -= kDisplayUnitsPerPixel * x;
    t.ty -= kDisplayUnitsPerPixel * y;
    const double current =
        (iMapToDisplay.b == 0 && iMapToDisplay.a == 0) ? 0 : std::atan2(-iMapToDisplay.b, iMapToDisplay.a);
    t.Rotate(current);
    t.Rotate(angle);
    t.tx += kDisplayUnitsPerPixel * x;
    t.ty += kDisplayUnitsPerPixel * y;
    // Nothing changed, so the derived values still hold and the inversion is spared.
    if (t == iMapToDisplay) return;
    Commit(t);
}

// Unlike RotateAndScaleAbout, this moves no centre to the origin and back. A factor of 0 leaves no
// inverse, so Commit throws.
void TViewTransform::Scale(double factor) {
    TAffineTransform t = iMapToDisplay;
    t.Scale(factor, factor);
    Commit(t);
}

// Adds to the offset that follows the map's scaling, so the shift on screen is the same at any
// scale. The pixel length and point step come out as before, but the inverse has to be renewed.
void TViewTransform::TranslateDisplay(double dx, double dy, bool displayUnits) {
    TAffineTransform t = iMapToDisplay;
    const double k = displayUnits ? 1 : kDisplayUnitsPerPixel;
    t.tx += dx * k;
    t.ty += dy * k;
    Commit(t);
}

void TViewTransform::Translate(double dx, double dy) {
    TAffineTransform t = iMapToDisplay;
    // Applied ahead of the existing transform, the offset is scaled and rotated with the map: with
    // a = 64 and b = 0, dx = 2 moves it 128 display units, or 2 pixels.
    t.PreConcat(TAffineTransform(1, 0, 0, 1, dx, dy));
    Commit(t);
}

}  // namespace OrvalisCore
