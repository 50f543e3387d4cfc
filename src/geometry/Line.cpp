/*
 * Solves line crossings, point and segment distances and positions along a line in doubles, with
 * int32 forms that round or scale the result to fit. A crossing is found as a pair of parameters,
 * t along the first line and u along the second. They give both the crossing point and the
 * position codes, and SegmentToSegmentDistance branches on those codes before it passes endpoint
 * cases to SquaredDistanceToSegment. SegmentsMeet uses exact integer turn signs instead, so
 * rounding cannot change its answer. Distances between points, lines and segments are returned
 * squared. The only stored state is the length that TLineSegment caches.
 */
#include "geometry/Line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Rounding.h"

namespace OrvalisCore {

namespace {

int32_t PositionCode(double t) {
    if (t < 0) return SegmentPosition::Before;
    if (t <= 1) return SegmentPosition::On;
    return SegmentPosition::Beyond;
}

// The parameters along p0-p1 (t) and q0-q1 (u) of the crossing of the two lines; false
// when the lines are parallel.
bool CrossingParameters(double p0x, double p0y, double p1x, double p1y, double q0x, double q0y, double q1x, double q1y,
                        double& t, double& u) {
    // The cross product of the two directions, 0 when they are parallel and also when either pair
    // of points coincides. For (0,0)-(10,0) and (5,-5)-(5,5) it is 10 * 10 = 100, and t and u are
    // both 50 / 100 = 0.5.
    double den = (q1y - q0y) * (p1x - p0x) - (p1y - p0y) * (q1x - q0x);
    if (den == 0) return false;
    t = ((p0y - q0y) * (q1x - q0x) - (p0x - q0x) * (q1y - q0y)) / den;
    u = ((p0y - q0y) * (p1x - p0x) - (p0x - q0x) * (p1y - p0y)) / den;
    return true;
}

void SetCodes(int32_t* codes, int32_t a, int32_t b) {
    if (codes) {
        codes[0] = a;
        codes[1] = b;
    }
}

// start + round(t * delta), the product rounded before it is added; false (and the
// result clamped) when that leaves int32.
bool OffsetRounded(int32_t start, double t, int64_t delta, int32_t& out) {
    double v = t * double(delta);
    // 4.0e18 lies below 2^63, about 9.2e18, so the rounded product fits in 64 bits with room for
    // adding start. The negated comparison also sends NaN into this branch.
    if (!(std::fabs(v) < 4.0e18)) {
        out = v > 0 ? INT32_MAX : INT32_MIN;  // NaN cannot occur: t and delta are finite
        return false;
    }
    int64_t sum = start + Round64(v);
    if (sum > INT32_MAX || sum < INT32_MIN) {
        out = sum > 0 ? INT32_MAX : INT32_MIN;
        return false;
    }
    out = int32_t(sum);
    return true;
}

}  // namespace

Result LineIntersection(Point& crossing, const Point& p0, const Point& p1, const Point& q0, const Point& q1,
                        int32_t* codes) {
    double t, u;
    if (!CrossingParameters(p0.x, p0.y, p1.x, p1.y, q0.x, q0.y, q1.x, q1.y, t, u)) {
        SetCodes(codes, SegmentPosition::None, SegmentPosition::None);
        crossing = p0;
        return Result(ErrorCode::ParallelLines);
    }
    SetCodes(codes, PositionCode(t), PositionCode(u));
    // The differences are taken in 64 bits because two int32 coordinates can lie up to 2^32 - 1
    // apart.
    bool fits = OffsetRounded(p0.x, t, int64_t(p1.x) - p0.x, crossing.x);
    // The &= does not short-circuit, so the y coordinate is written even when x has already been
    // clamped.
    fits &= OffsetRounded(p0.y, t, int64_t(p1.y) - p0.y, crossing.y);
    return Result(fits ? ErrorCode::None : ErrorCode::Overflow);
}

Result LineIntersection(double& x, double& y, double p0x, double p0y, double p1x, double p1y, double q0x, double q0y,
                        double q1x, double q1y, int32_t* codes) {
    double t, u;
    if (!CrossingParameters(p0x, p0y, p1x, p1y, q0x, q0y, q1x, q1y, t, u)) {
        SetCodes(codes, SegmentPosition::None, SegmentPosition::None);
        x = p1x;
        y = p1y;
        return Result(ErrorCode::ParallelLines);
    }
    SetCodes(codes, PositionCode(t), PositionCode(u));
    x = p0x + t * (p1x - p0x);
    y = p0y + t * (p1y - p0y);
    return Result();
}

double SquaredDistanceToSegment(double x0, double y0, double x1, double y1, double px, double py, double* nearestX,
                                double* nearestY) {
    double dx = x1 - x0, dy = y1 - y0;
    double nx, ny;
    // The point projects at or before the start. A segment of zero length also ends here because
    // the dot product is 0, which keeps it away from the division by len2 below.
    if ((px - x0) * dx + (py - y0) * dy <= 0) {
        nx = x0;
        ny = y0;
    } else if ((x1 - px) * dx + (y1 - py) * dy <= 0) {
        nx = x1;
        ny = y1;
    } else {
        // h is the dot product of the segment's direction with the vector from the point to the
        // end, so h / len2 is the fraction to step back from the end. For (0,0)-(10,0) and the
        // point (3,4), h = 70 and len2 = 100: the nearest x is 10 - 7 = 3 and the squared distance
        // is 49 + 16 - 49 = 16.
        double h = (x1 - px) * dx + (y1 - py) * dy;
        double len2 = dx * dx + dy * dy;
        if (nearestX) *nearestX = x1 - h / len2 * dx;
        if (nearestY) *nearestY = y1 - h / len2 * dy;
        double ex = x1 - px, ey = y1 - py;
        double d2 = ex * ex + ey * ey - h * h / len2;
        // The subtraction can round to slightly below 0 for a point on the segment; clamping keeps
        // a later square root valid.
        return d2 > 0 ? d2 : 0;
    }
    if (nearestX) *nearestX = nx;
    if (nearestY) *nearestY = ny;
    double ex = px - nx, ey = py - ny;
    return ex * ex + ey * ey;
}

// (a, b) is a normal of the line as long as the segment, so v is the distance times that length,
// and dividing v squared by the squared length leaves the squared distance. The two points must
// differ, as the divisor is 0 otherwise.
double SquaredDistanceToLine(double x0, double y0, double x1, double y1, double px, double py) {
    double a = y0 - y1, b = x1 - x0;
    double v = a * px + b * py - (a * x0 + b * y0);
    return v * v / (b * b + a * a);
}

double SegmentToSegmentDistance(const PointFP& p0, const PointFP& p1, const PointFP& q0, const PointFP& q1,
                                PointFP* nearestOnP, PointFP* nearestOnQ, int32_t* codes) {
    double t = 0, u = 0;
    int32_t ct = SegmentPosition::None, cu = SegmentPosition::None;
    if (CrossingParameters(p0.x, p0.y, p1.x, p1.y, q0.x, q0.y, q1.x, q1.y, t, u)) {
        ct = PositionCode(t);
        cu = PositionCode(u);
    }
    SetCodes(codes, ct, cu);

    PointFP onP, onQ;
    double best;
    // PositionCode does not return None, so both codes are still None only when no crossing was
    // found.
    if (ct == SegmentPosition::None && cu == SegmentPosition::None) {
        // Parallel: the nearest endpoint-to-segment pair; a later one wins only when closer.
        PointFP n;
        best = SquaredDistanceToSegment(p0.x, p0.y, p1.x, p1.y, q0.x, q0.y, &n.x, &n.y);
        // n is overwritten by each later call, so a winning point is copied out at once.
        onP = n, onQ = q0;
        double d = SquaredDistanceToSegment(p0.x, p0.y, p1.x, p1.y, q1.x, q1.y, &n.x, &n.y);
        if (d < best) best = d, onP = n, onQ = q1;
        d = SquaredDistanceToSegment(q0.x, q0.y, q1.x, q1.y, p0.x, p0.y, &n.x, &n.y);
        if (d < best) best = d, onP = p0, onQ = n;
        d = SquaredDistanceToSegment(q0.x, q0.y, q1.x, q1.y, p1.x, p1.y, &n.x, &n.y);
        if (d < best) best = d, onP = p1, onQ = n;
    } else if (ct == SegmentPosition::On && cu == SegmentPosition::On) {
        onP = onQ = PointFP(p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y));
        best = 0;
    } else if (ct == SegmentPosition::On) {
        onQ = cu == SegmentPosition::Before ? q0 : q1;
        // The distance to P is 0 at the crossing and does not shrink along Q's line away from it,
        // so the end of Q nearer the crossing is the one to measure.
        best = SquaredDistanceToSegment(p0.x, p0.y, p1.x, p1.y, onQ.x, onQ.y, &onP.x, &onP.y);
    } else {
        onP = ct == SegmentPosition::Before ? p0 : p1;
        if (cu == SegmentPosition::On) {
            best = SquaredDistanceToSegment(q0.x, q0.y, q1.x, q1.y, onP.x, onP.y, &onQ.x, &onQ.y);
        } else {
            onQ = cu == SegmentPosition::Before ? q0 : q1;
            double dx = onP.x - onQ.x, dy = onP.y - onQ.y;
            best = dx * dx + dy * dy;
        }
    }
    if (nearestOnP) *nearestOnP = onP;
    if (nearestOnQ) *nearestOnQ = onQ;
    return best;
}

// The step is scaled by distance / length, so a negative distance runs backwards and a long one
// passes the second point: from (0,0) towards (3,4), distance 10 gives f = 2 and the point (6,8).
void PointAlongLine(double x0, double y0, double x1, double y1, double distance, double& x, double& y) {
    if (x0 == x1 && y0 == y1) {
        x = x0 + distance;
        y = y0;
        return;
    }
    double f = distance / std::hypot(x1 - x0, y1 - y0);
    x = x0 + f * (x1 - x0);
    y = y0 + f * (y1 - y0);
}

// Each axis is ordered separately because a and b may come in any order. The box alone does not
// show that p is on the segment; SegmentsMeet pairs it with a turn sign of 0.
bool PointInSegmentBounds(const Point& a, const Point& b, const Point& p) {
    bool inX = a.x <= b.x ? (p.x >= a.x && p.x <= b.x) : (p.x >= b.x && p.x <= a.x);
    bool inY = a.y <= b.y ? (p.y >= a.y && p.y <= b.y) : (p.y >= b.y && p.y <= a.y);
    return inX && inY;
}

bool SegmentsMeet(const Point& a, const Point& b, const Point& c, const Point& d) {
    const int o1 = TurnSign(a, b, c), o2 = TurnSign(a, b, d), o3 = TurnSign(c, d, a), o4 = TurnSign(c, d, b);
    // Each segment's ends have different signs as seen from the other. A 0 against a 1 or -1
    // counts as different, so an end touching the other segment passes too.
    if (o1 != o2 && o3 != o4) return true;
    // When all four points lie on one line every sign is 0 and the test above fails. A point on
    // the line of a segment and inside its box is on the segment, which settles overlaps and
    // shared ends.
    return (o1 == 0 && PointInSegmentBounds(a, b, c)) || (o2 == 0 && PointInSegmentBounds(a, b, d)) ||
           (o3 == 0 && PointInSegmentBounds(c, d, a)) || (o4 == 0 && PointInSegmentBounds(c, d, b));
}

Point DirectionBetween(const Point& a, const Point& b) {
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    // A difference of exactly -2147483648 is halved as well, although it fits in int32, because
    // its negation would not.
    if (std::max(std::abs(dx), std::abs(dy)) > INT32_MAX) {
        // Halving towards zero brings 2^32 - 1, the largest difference, down to 2^31 - 1.
        dx /= 2;
        dy /= 2;
    }
    return Point(int32_t(dx), int32_t(dy));
}

void VertexTangentPoint(PointFP& out, const PointFP& a, const PointFP& b, const PointFP& c) {
    // The preset (1, 0) stands in for an edge of zero length and avoids a division by 0.
    PointFP u1(1, 0), u2(1, 0);
    double l1 = std::hypot(b.x - a.x, b.y - a.y);
    if (l1 != 0) u1 = PointFP((b.x - a.x) / l1, (b.y - a.y) / l1);
    double l2 = std::hypot(c.x - b.x, c.y - b.y);
    if (l2 != 0) u2 = PointFP((c.x - b.x) / l2, (c.y - b.y) / l2);
    // The sum is not normalised, so the offset's length depends on the turn: 1024 straight on,
    // about 724 at a right angle, and 0 when the path doubles back, which leaves out at b. For
    // (0,0), (10,0), (10,10) the result is (522, 512).
    out = PointFP(b.x + 512 * (u1.x + u2.x), b.y + 512 * (u1.y + u2.y));
}

void VertexTangentPoint(Point& out, const Point& a, const Point& b, const Point& c) {
    PointFP p;
    VertexTangentPoint(p, PointFP(a.x, a.y), PointFP(b.x, b.y), PointFP(c.x, c.y));
    out = Point(RoundChecked(p.x, ErrorCode::Overflow), RoundChecked(p.y, ErrorCode::Overflow));
}

double TLineSegment::Length() {
    // A real length is never negative, so a value below 0 marks it as not computed. Changing the
    // end points later does not reset it; set length back to -1 when doing so.
    if (length < 0) length = std::hypot(endX - startX, endY - startY);
    return length;
}

PointFP TLineSegment::PointAtDistance(double distance) {
    if (startX == endX && startY == endY) return PointFP(startX + distance, startY);
    double f = distance / Length();
    return PointFP(startX + f * (endX - startX), startY + f * (endY - startY));
}

bool TLineSegment::AnyPointFartherThan(double ax, double ay, double bx, double by, int32_t count,
                                       double tolerance) const {
    if (count <= 0) return false;
    // The helper returns a squared distance, so the root is taken before comparing with tolerance.
    // A distance equal to the tolerance is not farther.
    if (std::sqrt(SquaredDistanceToSegment(startX, startY, endX, endY, ax, ay)) > tolerance) return true;
    return count >= 2 && std::sqrt(SquaredDistanceToSegment(startX, startY, endX, endY, bx, by)) > tolerance;
}

}  // namespace OrvalisCore
