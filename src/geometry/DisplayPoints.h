#pragma once
// The points of a contour that TViewTransform::TransformContour keeps, converted as it
// converts them, for the code that converts contours and for code that must measure a line as
// the converted contour will be (without converting it).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/Point.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/OutlinePoint.h"
#include "geometry/ViewTransform.h"

namespace OrvalisCore {

// Calls visit(i, display point) for each kept point i of the count, in order, until it answers
// false, whose map
// coordinates are position(i) and whose type is type(i). When a map unit is smaller than a
// pixel, a point closer than the point step (in map coordinates, in both directions) to the
// last kept one is dropped, unless it is the last point, a control point or the point after
// one, and the kept ones are truncated toward zero; otherwise every point is kept and rounded
// half away from zero. Those are the points drawn (DisplayRounding::Drawn). With
// DisplayRounding::Steady the same points are rounded down, or to nearest with halves up,
// instead: one rule on either side of the picture's edge lines, so that a picture moved by
// whole display units moves every point by as much, and what is measured along a line from
// such points does not depend on where the picture lies (a line that crosses the extended
// edge of a picture many times would otherwise lose up to a display unit at each crossing).
// Both agree on points with no negative coordinate. Result 17 for a point outside int32.
template <DisplayRounding Rounding = DisplayRounding::Drawn, class Position, class Type, class Visit>
void ForEachDisplayPoint(const TViewTransform& view, size_t count, const Position& position, const Type& type,
                         Visit&& visit) {
    const TAffineTransform& t = view.MapToDisplayTransform();
    // Steadily: rounded down (after adding a half, to round to nearest with halves up).
    [[maybe_unused]] auto steady = [](double v, double half) {
        const double w = v + half;
        if (!(w >= -2147483648.0 && w < 2147483648.0)) throw Result(ErrorCode::Overflow);
        const int32_t toward = int32_t(w);
        return toward - int32_t(w < toward);
    };
    if (view.PointStep() == 1) {
        // As TAffineTransform::TransformRounded, written out here to be inlined.
        for (size_t i = 0; i < count; ++i) {
            const Point p = position(i);
            const double x = t.a * p.x + t.c * p.y + t.tx, y = t.b * p.x + t.d * p.y + t.ty;
            Point shown;
            if constexpr (Rounding == DisplayRounding::Steady)
                shown = Point(steady(x, 0.5), steady(y, 0.5));
            else
                shown = Point(RoundChecked(x, ErrorCode::Overflow), RoundChecked(y, ErrorCode::Overflow));
            if (!visit(i, shown)) return;
        }
        return;
    }
    auto truncated = [&](double v) {
        if constexpr (Rounding == DisplayRounding::Steady) {
            return steady(v, 0);
        } else {
            if (!(v > -2147483649.0 && v < 2147483648.0)) throw Result(ErrorCode::Overflow);
            return int32_t(v);
        }
    };
    const int64_t step = view.PointStep();
    int64_t previousX = count ? int64_t(position(0).x) - step : 0, previousY = 0;
    bool previousOnCurve = true;
    for (size_t i = 0; i < count; ++i) {
        const Point p = position(i);
        const bool onCurve = type(i) == PointType::OnCurve;
        const bool keep = i + 1 == count || !onCurve || !previousOnCurve || std::llabs(p.x - previousX) >= step ||
                          std::llabs(p.y - previousY) >= step;
        if (!keep) continue;
        previousX = p.x;
        previousY = p.y;
        previousOnCurve = onCurve;
        const double x = t.a * p.x + t.c * p.y + t.tx, y = t.b * p.x + t.d * p.y + t.ty;
        if (!visit(i, Point(truncated(x), truncated(y)))) return;
    }
}

}  // namespace OrvalisCore
