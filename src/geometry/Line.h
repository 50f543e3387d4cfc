#pragma once
// Points, segments and lines: crossings, distances, points along a line and the tangent
// direction at a polyline vertex. Nothing here allocates.

#include <cstdint>

#include "base/Point.h"
#include "base/Result.h"

namespace OrvalisCore {

// Where a parameter t lies on a segment from t = 0 to t = 1.
namespace SegmentPosition {
inline constexpr int32_t None = 0;    // no crossing: the lines are parallel
inline constexpr int32_t Before = 1;  // t < 0
inline constexpr int32_t On = 2;      // 0 <= t <= 1
inline constexpr int32_t Beyond = 3;  // t > 1
}  // namespace SegmentPosition

// The crossing of the infinite lines p0-p1 and q0-q1; codes (when given) receive its
// position on p0-p1 and on q0-q1. Returns 0, or 19 for parallel lines (codes 0, crossing
// p0). The integer crossing is rounded; 17 when it lies outside int32 (crossing clamped).
Result LineIntersection(Point& crossing, const Point& p0, const Point& p1, const Point& q0, const Point& q1,
                        int32_t* codes);
// The same in doubles; parallel lines leave the crossing at p1.
Result LineIntersection(double& x, double& y, double p0x, double p0y, double p1x, double p1y, double q0x, double q0y,
                        double q1x, double q1y, int32_t* codes);

// Squared distance from (px, py) to the segment, and the nearest point on it when asked.
double SquaredDistanceToSegment(double x0, double y0, double x1, double y1, double px, double py,
                                double* nearestX = nullptr, double* nearestY = nullptr);
// Squared distance from (px, py) to the infinite line through the two points.
double SquaredDistanceToLine(double x0, double y0, double x1, double y1, double px, double py);
// Squared distance between two segments, their nearest points and the position codes.
double SegmentToSegmentDistance(const PointFP& p0, const PointFP& p1, const PointFP& q0, const PointFP& q1,
                                PointFP* nearestOnP, PointFP* nearestOnQ, int32_t* codes);
// The point at a distance from (x0, y0) towards (x1, y1); along +x when the two coincide.
void PointAlongLine(double x0, double y0, double x1, double y1, double distance, double& x, double& y);
// p lies in the box spanned by a and b, edges included.
bool PointInSegmentBounds(const Point& a, const Point& b, const Point& p);
// The sign of the turn from a through b to c, exactly: 1 left (anticlockwise with y up),
// -1 right, 0 when the three lie on one line.
// Inline: plane sweeps call it for every comparison.
inline int TurnSign(const Point& a, const Point& b, const Point& c) {
    const __int128 v =
        __int128(int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) - __int128(int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}
// Whether the segments a-b and c-d cross or touch (an end on the other segment counts),
// exactly.
bool SegmentsMeet(const Point& a, const Point& b, const Point& c, const Point& d);
// The direction from a to b in int32 coordinates: b - a, halved when either coordinate lies
// beyond 2147483647 either way (the difference of two int32 coordinates takes 33 bits). It
// keeps its direction, and both coordinates lie within -2147483647 to 2147483647, so the
// opposite direction is its negation.
Point DirectionBetween(const Point& a, const Point& b);
// A point 512 units from b along the sum of the unit directions a->b and b->c. The
// integer form rounds half away from zero (Result 17 outside int32).
void VertexTangentPoint(PointFP& out, const PointFP& a, const PointFP& b, const PointFP& c);
void VertexTangentPoint(Point& out, const Point& a, const Point& b, const Point& c);

// A straight segment with its length computed once.
struct TLineSegment {
    double startX = 0;
    double startY = 0;
    double endX = 0;
    double endY = 0;
    double length = -1;  // -1 until computed

    constexpr TLineSegment() = default;
    constexpr TLineSegment(double x0, double y0, double x1, double y1) : startX(x0), startY(y0), endX(x1), endY(y1) {}

    double Length();
    // The point at a distance from the start along the segment's line; distances outside
    // [0, length] extrapolate. A segment of one point runs along +x.
    PointFP PointAtDistance(double distance);
    // Whether (ax, ay), or for count >= 2 also (bx, by), lies farther than tolerance from
    // the segment.
    bool AnyPointFartherThan(double ax, double ay, double bx, double by, int32_t count, double tolerance) const;
};

}  // namespace OrvalisCore
