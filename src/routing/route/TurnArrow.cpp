#include "routing/route/TurnArrow.h"

#include <cmath>
#include <numbers>

#include "base/Rounding.h"
#include "engine/Engine.h"
#include "geometry/Path.h"
#include "geometry/Stroke.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "routing/route/Navigator.h"

namespace OrvalisCore {

namespace {

// A point at distance r from (m, m) in the direction sin, cos (0 up, clockwise positive),
// in 64ths, rounded half away from zero.
OutlinePoint Along(int32_t m, double r, double sin, double cos) { return {Round(m + r * sin), Round(m - r * cos)}; }

Contour Polyline(std::initializer_list<OutlinePoint> points) {
    Contour c;
    for (const OutlinePoint& p : points) c.AppendPoint(p);
    return c;
}

void Check(int32_t code) {
    if (code != 0) throw Result(uint32_t(code));
}

}  // namespace

Bitmap DrawTurnArrow(const TNavigatorTurn& turn, std::shared_ptr<CEngine> engine, const RouteProfile& profile,
                     int32_t size, TColor color) {
    if (size > 32767) throw Result(ErrorCode::InvalidArgument);
    const int32_t d = std::max(size, 12);
    C32BitColorBitmapGraphicsContext context(std::move(engine), d, d);
    context.SetColor(color);
    TStroke pen;
    pen.width = d / 8;
    pen.lineCap = TStroke::ButtCap;
    pen.lineJoin = TStroke::RoundJoin;
    pen.miterLimit = 2;
    context.SetStroke(pen);

    // In 64ths of a pixel: the centre m, the arrowhead's half width l and the stem o.
    const int32_t D = 64 * d, m = D / 2, l = D / 6, o = m - l;
    const double theta = turn.turn.angle * std::numbers::pi / 180;
    const double s = std::sin(theta), c = std::cos(theta);
    const OutlinePoint tip = Along(m, o, s, c);
    const OutlinePoint bottom(m, D);

    const bool roundabout = turn.turn.roundaboutState == RoundaboutState::Enter &&
                            (profile.vehicle.flags & TVehicle::ObeysOneWay) != 0;
    if (roundabout) {
        const int32_t r = D / 5;
        Contour circle;
        circle.SetCircle(m, m, r);
        Check(context.StrokePath(circle, nullptr, false));
        Check(context.StrokePath(Polyline({bottom, {m, m + r}}), nullptr, false));
        Check(context.StrokePath(Polyline({Along(m, r, s, c), tip}), nullptr, false));
    } else {
        Check(context.StrokePath(Polyline({bottom, {m, m}, tip}), nullptr, false));
    }

    // The head: its base one pixel short of the stem's tip, its apex on the square's edge.
    const double bx = m + (o - 64) * s, by = m - (o - 64) * c;
    Contour head = Polyline({{Round(bx + l * c), Round(by + l * s)},
                             {Round(bx - l * c), Round(by - l * s)},
                             Along(m, m, s, c)});
    head.SetClosed(true);
    Check(context.FillPath(head));
    return *context.Bitmap();
}

Bitmap TNavigationState::CreateTurnBitmap(const TNavigatorTurn& first, std::shared_ptr<CEngine> engine,
                                          const RouteProfile& profile, int32_t size, TColor color) {
    Rect kept;
    return DrawTurnArrow(first, std::move(engine), profile, size, color).Trim(true, true, true, true, kept);
}

}  // namespace OrvalisCore
