#pragma once
// Splitting Bezier segments at a parameter and cutting them where a coordinate reaches a
// value, so that clipped curves stay curves. The integer forms round every new
// coordinate half away from zero. A split replaces the segment by its first half (start to
// split point) or its second half (split point to end).

#include <cstddef>

#include "base/Point.h"
#include "base/Rect.h"

namespace OrvalisCore {

void SplitCubic(PointFP& p0, PointFP& p1, PointFP& p2, PointFP& p3, double t, bool keepFirst);
void SplitCubic(Point& p0, Point& p1, Point& p2, Point& p3, double t, bool keepFirst);
void SplitQuadratic(PointFP& p0, PointFP& p1, PointFP& p2, double t, bool keepFirst);
void SplitQuadratic(Point& p0, Point& p1, Point& p2, double t, bool keepFirst);

// Cut where x (or y) reaches the value, to within a quarter unit. False, with nothing
// changed, unless the value lies strictly between the start's and the end's coordinate.
bool CutCubicAtX(PointFP& p0, PointFP& p1, PointFP& p2, PointFP& p3, double x, bool keepFirst);
bool CutCubicAtY(PointFP& p0, PointFP& p1, PointFP& p2, PointFP& p3, double y, bool keepFirst);
bool CutCubicAtX(Point& p0, Point& p1, Point& p2, Point& p3, double x, bool keepFirst);
bool CutCubicAtY(Point& p0, Point& p1, Point& p2, Point& p3, double y, bool keepFirst);
bool CutQuadraticAtX(PointFP& p0, PointFP& p1, PointFP& p2, double x, bool keepFirst);
bool CutQuadraticAtY(PointFP& p0, PointFP& p1, PointFP& p2, double y, bool keepFirst);
bool CutQuadraticAtX(Point& p0, Point& p1, Point& p2, double x, bool keepFirst);
bool CutQuadraticAtY(Point& p0, Point& p1, Point& p2, double y, bool keepFirst);

// Cuts a segment that is monotonic between its ends to the rectangle; false when its
// span misses the rectangle's open span on either axis.
bool ClipCubicToRect(Point& p0, Point& p1, Point& p2, Point& p3, const Rect& rect);
bool ClipQuadraticToRect(Point& p0, Point& p1, Point& p2, const Rect& rect);

// A stretch of a segment between two parameters, 0 <= start < end <= 1.
struct TCurveSpan {
    double start;
    double end;
};
// Room for every stretch a segment can have inside a rectangle: each coordinate of a cubic
// crosses each bound of its axis at most three times, so no more than 7 stretches lie inside.
inline constexpr size_t kMaxCurveSpans = 8;

// The stretches, in order, in which a quadratic (degree 2: points[0..2]) or cubic (degree 3)
// segment lies inside the rectangle, edges included; returns their number (0 when the
// segment misses it or only touches it). The parameters where it crosses an edge are found
// to within a 2^-40th of the parameter range.
size_t CurveSpansInRect(const PointFP* points, int degree, const RectFP& rect, TCurveSpan* spans);
// Whether the points (a segment's start, control points and end, whose hull holds the
// segment) all lie beyond one side of the rectangle, so that none of the segment lies in it.
template <class P, class R>
bool BeyondOneSide(const P* points, int count, const R& rect) {
    bool left = true, right = true, below = true, above = true;
    for (int i = 0; i < count; ++i) {
        left = left && points[i].x < rect.minX;
        right = right && points[i].x > rect.maxX;
        below = below && points[i].y < rect.minY;
        above = above && points[i].y > rect.maxY;
    }
    return left || right || below || above;
}

// Whether any of a quadratic (degree 2) or cubic (degree 3) segment lies inside the
// rectangle, edges included: halving the segment, pieces whose control points lie beyond one
// side are passed over, and one whose end lies inside answers. A segment that only runs
// within a billionth of its size of the rectangle, or that takes more than a few thousand
// halvings to tell, counts as meeting it.
bool CurveMeetsRect(const PointFP* points, int degree, const RectFP& rect);
// The part of the segment between two parameters, by de Casteljau's construction in doubles:
// the control points of the stretch itself, with nothing rounded.
void CurveBetween(const PointFP* points, int degree, const TCurveSpan& span, PointFP* out);

}  // namespace OrvalisCore
