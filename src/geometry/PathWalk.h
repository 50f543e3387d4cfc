#pragma once
// The curve-aware walk of a contour's points, written once for every receiver. A receiver
// provides four steps taking point records:
//   Move(start), Line(p), Quadratic(control, end), Cubic(control1, control2, end).
// The record type provides x, y and type, and WalkMidpoint(a, b, type) for the implied
// on-curve point between two quadratic control points.

#include <cstddef>
#include <cstdint>

#include "geometry/OutlinePoint.h"

namespace OrvalisCore {

inline OutlinePoint WalkMidpoint(const OutlinePoint& a, const OutlinePoint& b, int32_t type) {
    return OutlinePoint(Midpoint(a.x, b.x), Midpoint(a.y, b.y), type);
}
inline OutlinePointFP WalkMidpoint(const OutlinePointFP& a, const OutlinePointFP& b, int32_t type) {
    return OutlinePointFP((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, type);
}

// Walks count points:
// - an on-curve point is a line to it;
// - a quadratic control point is a curve to the next on-curve point, with an implied
//   on-curve point at the midpoint between two successive control points;
// - two cubic control points and the point after them are a cubic curve;
// - a curve still open at the end of the points ends at the start point.
// A contour that begins with a quadratic control point starts at its last point when
// that is on-curve (which is then not visited again), otherwise at the midpoint of its last
// and first points. A closed contour gets a closing line unless the last point visited is
// its start (same position and type).
// An unusable point type (a quadratic control point followed by a cubic one, a lone cubic
// control point, a type above 2) ends the walk there.
template <class P, class Steps>
void WalkOutlinePoints(const P* points, size_t count, bool closed, Steps& steps) {
    if (count < 2) return;
    P start = points[0];
    size_t end = count - 1;  // last index visited
    size_t i = 1;            // next index visited
    if (start.type == PointType::Quadratic) {
        const P& last = points[end];
        if (last.type == PointType::OnCurve) {
            start = last;
            --end;
        } else {
            start = WalkMidpoint(last, points[0], PointType::Quadratic);
        }
        i = 0;
    }
    steps.Move(start);

    while (i <= end) {
        const P& p = points[i++];
        if (p.type == PointType::OnCurve) {
            steps.Line(p);
        } else if (p.type == PointType::Quadratic) {
            P control = p;
            for (;;) {
                if (i > end) {
                    steps.Quadratic(control, start);
                    return;
                }
                const P& q = points[i++];
                if (q.type == PointType::OnCurve) {
                    steps.Quadratic(control, q);
                    break;
                }
                if (q.type != PointType::Quadratic) return;
                steps.Quadratic(control, WalkMidpoint(control, q, PointType::OnCurve));
                control = q;
            }
        } else {
            if (p.type != PointType::Cubic || i > end) return;
            const P& control2 = points[i++];
            if (i > end) {
                steps.Cubic(p, control2, start);
                return;
            }
            steps.Cubic(p, control2, points[i++]);
        }
    }
    // A walk that gets here stands on the last point it visited (curves that end at the
    // start have returned above).
    const P& last = points[end];
    if (closed && !(start.x == last.x && start.y == last.y && start.type == last.type)) steps.Line(start);
}

// The walk of plain points: a move, a line to each further point and, when closed and not
// back at the first point, a closing line.
template <class P, class Steps>
void WalkPoints(const P* points, size_t count, bool closed, Steps& steps) {
    if (count < 2) return;
    steps.Move(points[0]);
    for (size_t i = 1; i < count; ++i) steps.Line(points[i]);
    if (closed && !(points[count - 1].x == points[0].x && points[count - 1].y == points[0].y)) steps.Line(points[0]);
}

}  // namespace OrvalisCore
