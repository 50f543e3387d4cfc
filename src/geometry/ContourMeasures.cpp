/*
 * Measures and tests contours: orientation, containment, overlap with a rectangle, nearest points,
 * distances between two contours, points along one, and clipping. The MContour methods read
 * contour 0 through a ContourView and keep no state; optional results go through pointers that may
 * be null. DistanceTo feeds ContourRelation, which asks DistanceFromPoint about single points and
 * otherwise compares segments in pairs. Positions number the points, with a fraction for the part
 * of a segment, so a position from DistanceFromPoint can go straight into PointAtPosition. The
 * last part repeats the tests for contours of doubles and clips polygons and polylines to a
 * rectangle.
 */
#include "geometry/ContourMeasures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "base/Rounding.h"
#include "geometry/Line.h"
#include "geometry/PathDetail.h"

namespace OrvalisCore {

using PathDetail::AsFP;

namespace {

// The number of segments measured from a contour of n points: the closing one counts for a
// closed contour that does not end on its first point.
size_t SegmentCount(const ContourView& c) {
    // An open contour of 3 points gives 2, a closed one of 3 distinct points gives 3, and a closed
    // one of 4 that ends on its first point also gives 3. The callers fetch the end of segment i
    // with a wrap to point 0, which only the closing segment reaches.
    size_t n = c.PointCount();
    if (n < 2) return 0;
    if (!c.Closed() || c.Point(n - 1) == c.Point(0)) return n - 1;
    return n;
}

double Distance(const PointFP& a, const PointFP& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Whether the contour of doubles crosses r: steps 2 to 4 of the rectangle test.
template <class Get>
bool SegmentsMeetRect(size_t n, bool closed, Get get, const RectFP& r) {
    if (n <= 1) return false;
    // The closing edge is tested apart because the loop below joins only stored neighbours. The
    // null outputs ask ClipLine for its verdict alone.
    if (closed && r.ClipLine(get(n - 1), get(0), nullptr, nullptr)) return true;
    for (size_t i = 1; i < n; ++i)
        if (r.ClipLine(get(i - 1), get(i), nullptr, nullptr)) return true;
    return false;
}

// The minimum sides belong to r and the maximum sides do not, so a point on the border of two
// adjoining rectangles falls in just one of them. A NaN coordinate falls in none.
bool InHalfOpen(const RectFP& r, double x, double y) { return x >= r.minX && x < r.maxX && y >= r.minY && y < r.maxY; }

}  // namespace

// ---- Orientation and containment

bool MContour::IsAnticlockwise() const {
    // The turn at the vertex with the smallest x, and the smallest y among those, settles the
    // answer. That vertex is on the convex hull, so for an outline that does not cross itself its
    // turn has the sign of the whole; a vertex picked freely could be a concave corner and give
    // the opposite.
    const ContourView v = Contour(0);
    const size_t n = v.PointCount();
    if (n < 3) return false;
    size_t ci = 0;
    OutlinePoint c = v.Point(0);
    for (size_t i = 1; i < n; ++i) {
        OutlinePoint p = v.Point(i);
        if (p.x < c.x || (p.x == c.x && p.y < c.y)) {
            c = p;
            ci = i;
        }
    }
    OutlinePoint p = c, q = c;
    // A neighbour at the same position as c would give a zero turn, so both searches step over
    // such points, backwards here and forwards below. Adding n before taking off k keeps the
    // unsigned index from wrapping. If all points coincide, the turn is 0 and the answer false.
    for (size_t k = 1; k < n; ++k) {
        p = v.Point((ci + n - k) % n);
        if (!p.SamePosition(c)) break;
    }
    for (size_t k = 1; k < n; ++k) {
        q = v.Point((ci + k) % n);
        if (!q.SamePosition(c)) break;
    }
    // (c - p) x (q - p) > 0
    return TurnSign(p.ToPoint(), c.ToPoint(), q.ToPoint()) > 0;
}

int32_t MContour::Orientation() const {
    // An open contour, or one of at most two points, has no orientation. A closed one with all its
    // points on one line gives 1, as its turn is 0 and IsAnticlockwise returns false.
    if (!Closed() || PointCount() <= 2) return 0;
    return IsAnticlockwise() ? 2 : 1;
}

bool MContour::IsRectangle(Rect* rect) const {
    const ContourView v = Contour(0);
    const size_t n = v.PointCount();
    if (!v.Closed() || (n != 4 && n != 5)) return false;
    if (n == 5 && v.Point(4) != v.Point(0)) return false;
    const OutlinePoint p0 = v.Point(0), p1 = v.Point(1), p2 = v.Point(2), p3 = v.Point(3);
    // The two patterns differ in whether the first edge is vertical or level. The points (0,0),
    // (0,5), (8,5), (8,0) match the first one and give Rect(0, 0, 8, 5). On failure rect is left
    // untouched.
    bool ok = (p0.x == p1.x && p1.y == p2.y && p2.x == p3.x && p3.y == p0.y) ||
              (p0.y == p1.y && p1.x == p2.x && p2.y == p3.y && p3.x == p0.x);
    if (ok && rect)
        *rect = Rect(std::min(p0.x, p2.x), std::min(p0.y, p2.y), std::max(p0.x, p2.x), std::max(p0.y, p2.y));
    return ok;
}

bool PathDetail::EvenOddToggles(const ContourView& c, double x, double y) {
    const size_t n = c.PointCount();
    bool inside = false;
    if (n == 0) return false;
    // Starting from the last point makes the closing edge the first one tested, so the contour
    // counts as closed whatever its flag says.
    PointFP a = AsFP(c.Point(n - 1));
    for (size_t i = 0; i < n; ++i) {
        const PointFP b = AsFP(c.Point(i));
        // An edge counts from its lower end, left out, to its upper end, included, so a vertex
        // shared by two rising edges is counted once and a level edge not at all. At y = 5 the
        // edge from y 0 to 5 counts and the one from 5 to 10 does not.
        if ((y > a.y) != (y > b.y)) {
            // A point left of both ends has the edge to its right, and one right of both does not;
            // the cross product is needed only in between. For the edge (0,0)-(10,10) and the
            // point (2,5) it is 5 * -2 - 8 * -5 = 30, positive on a rising edge, so the point is
            // to the left and inside flips.
            if (x <= a.x && x < b.x)
                inside = !inside;
            else if (x > a.x && x >= b.x)
                ;
            else if ((((b.y - y) * (a.x - x) - (b.x - x) * (a.y - y)) > 0) == (a.y < b.y))
                inside = !inside;
        }
        a = b;
    }
    return inside;
}

bool PathDetail::ContourContains(const ContourView& c, double x, double y) {
    // The closed flag is not asked here, so callers that care test Closed() first, as
    // ContourIntersectsRect does.
    return c.PointCount() >= 3 && EvenOddToggles(c, x, y);
}

bool PathDetail::ContourIntersectsRect(const ContourView& c, const Rect& r) {
    const size_t n = c.PointCount();
    // The points are the cheapest test, and the only one that a contour of a single point can
    // pass.
    for (size_t i = 0; i < n; ++i) {
        const OutlinePoint p = c.Point(i);
        if (p.x >= r.minX && p.x < r.maxX && p.y >= r.minY && p.y < r.maxY) return true;
    }
    if (n <= 1) return false;
    if (c.Closed() && r.ClipLine(c.Point(n - 1).ToPoint(), c.Point(0).ToPoint(), nullptr, nullptr)) return true;
    for (size_t i = 1; i < n; ++i)
        if (r.ClipLine(c.Point(i - 1).ToPoint(), c.Point(i).ToPoint(), nullptr, nullptr)) return true;
    // No edge meets r at this stage, so r lies wholly inside or wholly outside the contour, and
    // one corner decides for all of it.
    return c.Closed() && ContourContains(c, r.minX, r.minY);
}

bool PathDetail::ContourMayIntersectRect(const ContourView& c, const Rect& r) {
    const size_t n = c.PointCount();
    if (n == 0) return false;
    if (n == 1) {
        const OutlinePoint p = c.Point(0);
        return p.x >= r.minX && p.x < r.maxX && p.y >= r.minY && p.y < r.maxY;
    }
    // Together the flags tell whether the bounding box of the points overlaps r. A closed contour
    // can surround r without a segment near it, so its segments cannot be judged singly like those
    // of an open one below. True means only that the two may meet.
    if (c.Closed()) {
        bool right = false, left = false, above = false, below = false;
        for (size_t i = 0; i < n; ++i) {
            const OutlinePoint p = c.Point(i);
            right |= p.x >= r.minX;
            left |= p.x < r.maxX;
            above |= p.y >= r.minY;
            below |= p.y < r.maxY;
            if (right && left && above && below) return true;
        }
        return false;
    }
    for (size_t i = 1; i < n; ++i) {
        const OutlinePoint a = c.Point(i - 1), b = c.Point(i);
        // The segment's box widened by 1 at its maximum sides, in 64 bits.
        const int64_t minX = std::min(a.x, b.x), maxX = int64_t(std::max(a.x, b.x)) + 1;
        const int64_t minY = std::min(a.y, b.y), maxY = int64_t(std::max(a.y, b.y)) + 1;
        // The widening gives a level segment at y = 5 the range 5 to 6, so these strict
        // comparisons still find it in a rectangle from 5 to 10: 5 < 10 and 5 < 6.
        if (minX < r.maxX && r.minX < maxX && minY < r.maxY && r.minY < maxY) return true;
    }
    return false;
}

// ---- Nearest points and distances

double MContour::DistanceFromPoint(const PointFP& point, PointFP* nearest, double* distanceAlong, bool* leftSide,
                                   size_t* segmentIndex, double* position, bool treatAsLine) const {
    // Cleared before the early returns, so that these report false.
    if (leftSide) *leftSide = false;
    const ContourView v = Contour(0);
    const size_t n = v.PointCount();
    // DBL_MAX marks that there is no nearest point, and SIZE_MAX that there is no segment, the
    // latter also for a single point below.
    if (n == 0) {
        if (nearest) *nearest = PointFP(DBL_MAX, DBL_MAX);
        if (distanceAlong) *distanceAlong = DBL_MAX;
        if (segmentIndex) *segmentIndex = SIZE_MAX;
        if (position) *position = 0;
        return DBL_MAX;
    }
    if (n == 1) {
        const PointFP p = AsFP(v.Point(0));
        if (nearest) *nearest = p;
        if (distanceAlong) *distanceAlong = 0;
        if (segmentIndex) *segmentIndex = SIZE_MAX;
        if (position) *position = 0;
        return Distance(p, point);
    }
    // A point within a closed contour is its own nearest point at distance 0. With treatAsLine the
    // test is skipped and the distance to the outline is measured even from inside.
    if (v.Closed() && n > 2 && !treatAsLine && PathDetail::ContourContains(v, point.x, point.y)) {
        if (nearest) *nearest = point;
        if (distanceAlong) *distanceAlong = 0;
        if (segmentIndex) *segmentIndex = 0;
        if (position) *position = 0;
        return 0;
    }
    const size_t m = SegmentCount(v);
    double best = 0, along = 0;
    PointFP start = AsFP(v.Point(0));
    for (size_t i = 0; i < m; ++i) {
        const PointFP end = AsFP(v.Point(i + 1 < n ? i + 1 : 0));
        PointFP q;
        const double d2 = SquaredDistanceToSegment(start.x, start.y, end.x, end.y, point.x, point.y, &q.x, &q.y);
        // Squared distances are enough to compare, so the one root is taken at the return. The
        // strict test keeps the first of equally near segments, and i == 0 makes sure that the
        // outputs are written at least once.
        if (i == 0 || d2 < best) {
            best = d2;
            const double dx = end.x - start.x, dy = end.y - start.y;
            const double toNearest = Distance(start, q);
            const double length = std::hypot(dx, dy);
            if (nearest) *nearest = q;
            if (distanceAlong) *distanceAlong = along + toNearest;
            // For the first segment (0,0)-(10,0) and the point (3,4) the nearest point is (3,0):
            // distance 4, along 3, position 0.3. The cross product 4 * 10 - 3 * 0 = 40 puts the
            // point on the left. A zero-length segment gives its index alone, which avoids
            // dividing by zero.
            if (position) *position = length == 0 ? double(i) : i + toNearest / length;
            if (leftSide) *leftSide = (point.y - start.y) * dx - (point.x - start.x) * dy > 0;
            if (segmentIndex) *segmentIndex = i;
        }
        // While segment i is compared, along must hold only the length of the segments before it,
        // so it grows afterwards.
        if (distanceAlong) along += Distance(start, end);
        start = end;
    }
    return std::sqrt(best);
}

int32_t PathDetail::ContourRelation(const ContourView& a, const ContourView& b, bool same, double* distance,
                                    PointFP* nearestOnA, PointFP* nearestOnB) {
    auto set = [&](double d, const PointFP& pa, const PointFP& pb) {
        if (distance) *distance = d;
        if (nearestOnA) *nearestOnA = pa;
        if (nearestOnB) *nearestOnB = pb;
    };
    const size_t na = a.PointCount(), nb = b.PointCount();
    if (na == 0 || nb == 0) {
        set(DBL_MAX, PointFP(DBL_MAX, DBL_MAX), PointFP(DBL_MAX, DBL_MAX));
        return PathRelation::Apart;
    }
    // The first point serves as the nearest one on both sides, and the pairwise loops are spared.
    if (same) {
        const PointFP p = AsFP(a.Point(0));
        set(0, p, p);
        return PathRelation::Touching;
    }
    // A single point has no segment for the loops below, so the other contour measures its
    // distance to it. At distance 0 the point counts as Inside b; the mirrored case gives
    // Contains.
    if (na == 1) {
        const PointFP p = AsFP(a.Point(0));
        PointFP q;
        const double d = b.DistanceFromPoint(p, &q);
        set(d, p, q);
        return d == 0 ? PathRelation::Inside : PathRelation::Apart;
    }
    if (nb == 1) {
        const PointFP q = AsFP(b.Point(0));
        PointFP p;
        const double d = a.DistanceFromPoint(q, &p);
        set(d, p, q);
        return d == 0 ? PathRelation::Contains : PathRelation::Apart;
    }
    const size_t ma = SegmentCount(a), mb = SegmentCount(b);
    double best = DBL_MAX;
    PointFP bestA(DBL_MAX, DBL_MAX), bestB(DBL_MAX, DBL_MAX);
    // The work grows with ma * mb. A squared distance of 0 cannot be beaten, so it ends the search
    // at once.
    for (size_t i = 0; i < ma; ++i) {
        const PointFP a0 = AsFP(a.Point(i)), a1 = AsFP(a.Point(i + 1 < na ? i + 1 : 0));
        for (size_t j = 0; j < mb; ++j) {
            const PointFP b0 = AsFP(b.Point(j)), b1 = AsFP(b.Point(j + 1 < nb ? j + 1 : 0));
            PointFP pa, pb;
            const double d2 = SegmentToSegmentDistance(a0, a1, b0, b1, &pa, &pb, nullptr);
            if (d2 < best) {
                best = d2;
                bestA = pa;
                bestB = pb;
                if (d2 == 0) {
                    set(0, pa, pb);
                    return PathRelation::Touching;
                }
            }
        }
    }
    // Reached only when no two segments touch, so each contour lies wholly inside or wholly
    // outside the other and its first point can stand for all of it. Containment reports distance
    // 0 even though the outlines are apart.
    const PointFP b0 = AsFP(b.Point(0)), a0 = AsFP(a.Point(0));
    if (a.Closed() && ContourContains(a, b0.x, b0.y)) {
        set(0, b0, b0);
        return PathRelation::Contains;
    }
    if (b.Closed() && ContourContains(b, a0.x, a0.y)) {
        set(0, a0, a0);
        return PathRelation::Inside;
    }
    set(std::sqrt(best), bestA, bestB);
    return PathRelation::Apart;
}

bool PathDetail::SameContour(const MContour& a, const MContour& b, const ContourView& va, const ContourView& vb) {
    // Two objects also count as the same contour when their views share one point array with equal
    // count and closed flag. Null arrays never match.
    if (&a == &b) return true;
    const void* pa = va.HasOutlinePoints() ? static_cast<const void*>(va.OutlinePoints()) : va.Points();
    const void* pb = vb.HasOutlinePoints() ? static_cast<const void*>(vb.OutlinePoints()) : vb.Points();
    return pa && pa == pb && va.PointCount() == vb.PointCount() && va.Closed() == vb.Closed();
}

int32_t MContour::DistanceTo(const MContour& other, double* distance, PointFP* nearestOnThis,
                             PointFP* nearestOnOther) const {
    const ContourView a = Contour(0), b = other.Contour(0);
    return PathDetail::ContourRelation(a, b, PathDetail::SameContour(*this, other, a, b), distance, nearestOnThis,
                                       nearestOnOther);
}

double ContourDistance(const MContour& a, const MContour& b, PointFP* nearestOnA, PointFP* nearestOnB,
                       int32_t* relation) {
    double d = DBL_MAX;
    int32_t r = a.DistanceTo(b, &d, nearestOnA, nearestOnB);
    if (relation) *relation = r;
    return d;
}

PathDistanceInfo ContourDistanceRecord(const MContour& a, const MContour& b) {
    PathDistanceInfo info;
    info.relation = a.DistanceTo(b, &info.distance, &info.nearestOnThis, &info.nearestOnOther);
    return info;
}

// ---- Points along the contour

OutlinePoint MContour::PointAtPosition(double position) const {
    const ContourView v = Contour(0);
    const size_t n = v.PointCount();
    if (n == 0) return OutlinePoint();
    if (!(position > 0)) return v.Point(0);  // also NaN
    if (position >= double(n - 1)) {
        // Beyond the last point an open contour stays there; a closed one runs on along its
        // closing edge and ends at its first point.
        if (!v.Closed()) return v.Point(n - 1);
        if (position >= double(n)) return v.Point(0);
    }
    // Position 2.5 is halfway between points 2 and 3. On a closed contour of 4 points, 3.5 is
    // halfway along the closing edge from point 3 to point 0.
    const double whole = std::floor(position);
    const size_t i = size_t(whole);
    const double f = position - whole;
    // A whole position returns the stored point as it is, without the rounding below.
    if (f == 0) return v.Point(i);
    const OutlinePoint a = v.Point(i), b = v.Point(i + 1 < n ? i + 1 : 0);
    return OutlinePoint(Round(a.x + (double(b.x) - a.x) * f), Round(a.y + (double(b.y) - a.y) * f));
}

PointFP MContour::PointAtDistance(double distance, double offset, int32_t* segmentIndex) const {
    const ContourView v = Contour(0);
    const size_t n = v.PointCount();
    auto setIndex = [&](int32_t i) {
        if (segmentIndex) *segmentIndex = i;
    };
    if (n == 0) {
        setIndex(-1);
        return PointFP();
    }
    if (n == 1 || distance <= 0) {
        // Index -1 tells that there is no segment. No direction is worked out in this branch, so
        // offset is simply added to y.
        setIndex(n == 1 ? -1 : 0);
        const OutlinePoint p = v.Point(0);
        return PointFP(p.x, p.y + offset);
    }
    double sum = 0;
    size_t i = 0;
    PointFP start, end, result;
    // Only stored neighbours are walked, so the closing edge is not followed. A distance past the
    // end stays on the last point, with n - 2 as the index.
    for (;; ++i) {
        start = AsFP(v.Point(i));
        end = AsFP(v.Point(i + 1));
        const double length = Distance(start, end);
        sum += length;
        if (sum >= distance) {
            // back is the part of the segment to return from its end. For (0,0), (10,0), (10,10)
            // and distance 13, sum reaches 20 in segment 1, back is 0.7 and the result is (10, 3).
            const double back = length == 0 ? 1 : (sum - distance) / length;
            result = PointFP(end.x - (end.x - start.x) * back, end.y - (end.y - start.y) * back);
            break;
        }
        if (i + 2 == n) {
            result = end;
            break;
        }
    }
    setIndex(int32_t(std::min<size_t>(i, INT32_MAX)));
    // A positive offset goes to the left of the direction of travel when y points up. In the
    // example above the direction is (0, 10), so an offset of 2 gives (8, 3). A zero-length
    // segment has no direction and leaves the point in place.
    if (offset != 0) {
        const double dx = end.x - start.x, dy = end.y - start.y, length = std::hypot(dx, dy);
        if (length != 0) result = PointFP(result.x - offset * dy / length, result.y + offset * dx / length);
    }
    return result;
}

void MContour::EndDirections(double distance, double& startAngle, double& endAngle) const {
    startAngle = endAngle = 0;
    const ContourView v = Contour(0);
    const size_t n = v.PointCount();
    if (n < 2 || !(distance > 0)) return;
    auto angle = [](const PointFP& from, const PointFP& to) {
        const double dx = to.x - from.x, dy = to.y - from.y;
        return dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx);
    };
    // Both angles look from an end into the contour, in radians, so a straight contour along x
    // gives 0 at the start and pi at the end.
    startAngle = angle(AsFP(v.Point(0)), PointAtDistance(distance));
    endAngle = angle(AsFP(v.Point(n - 1)), PointAtDistance(v.Length() - distance));
}

bool MContour::PrincipalAxis(PointFP& centroid, PointFP& axis) const {
    const ContourView v = Contour(0);
    centroid = v.Centroid();
    axis = PointFP(1, 0);
    const size_t n = v.PointCount();
    if (n < 3) return IsAnticlockwise();
    auto rel = [&](size_t i) { return AsFP(v.Point(i)) - centroid; };
    auto cross = [](const PointFP& a, const PointFP& b) { return a.x * b.y - a.y * b.x; };
    double a = 0, b = 0, x = 0;
    PointFP previous = rel(n - 1), current = rel(0);
    for (size_t i = 0; i < n; ++i) {
        const PointFP next = rel(i + 1 < n ? i + 1 : 0);
        const PointFP mPrev = (previous + current) * 0.5, mNext = (current + next) * 0.5;
        // The weight is the signed area of the two triangles that the vertex forms with its
        // neighbours and the centroid. It comes out negative where the contour runs clockwise.
        const double weight = cross(mPrev, current) + cross(current, mNext);
        a += weight * current.x * current.x;
        b += weight * current.y * current.y;
        x -= weight * current.x * current.y;
        previous = current;
        current = next;
    }
    // lambda is the smaller eigenvalue of the matrix of moments, and d, the sum of its columns
    // once lambda is taken off the diagonal, points along the other eigenvector. An anticlockwise
    // rectangle 4 wide and 2 high gives a = 64, b = 16, x = 0, so lambda is 16 and d is (48, 0).
    const double lambda = (a + b - std::sqrt(4 * x * x + (a - b) * (a - b))) / 2;
    PointFP d(a - lambda - x, b - lambda - x);
    const double length = std::hypot(d.x, d.y);
    // A square spreads equally both ways and leaves d at zero; the axis then stays (1, 0).
    if (length != 0 && std::isfinite(length)) axis = PointFP(d.x / length, d.y / length);
    const bool anticlockwise = IsAnticlockwise();
    // Negative weights swap the roles of the eigenvalues, so d is the short axis: the same
    // rectangle run clockwise gives lambda = -64 and d = (0, 48). The quarter turn leads back to
    // the long axis, here (-1, 0).
    if (!anticlockwise) axis = PointFP(-axis.y, axis.x);
    return anticlockwise;
}

// ---- Contours of doubles

bool ContourFPView::Contains(const PointFP& p) const {
    const size_t n = Size();
    if (n < 3) return false;
    bool inside = false;
    // These are the steps of EvenOddToggles on raw points. A change to the edge rule must be made
    // in both, or the two kinds of contour would disagree about the same point.
    PointFP a = begin[n - 1];
    for (size_t i = 0; i < n; ++i) {
        const PointFP b = begin[i];
        if ((p.y > a.y) != (p.y > b.y)) {
            if (p.x <= a.x && p.x < b.x)
                inside = !inside;
            else if (p.x > a.x && p.x >= b.x)
                ;
            else if ((((b.y - p.y) * (a.x - p.x) - (b.x - p.x) * (a.y - p.y)) > 0) == (a.y < b.y))
                inside = !inside;
        }
        a = b;
    }
    return inside;
}

bool ContourFPView::IntersectsRect(const RectFP& r) const {
    const size_t n = Size();
    for (size_t i = 0; i < n; ++i)
        if (InHalfOpen(r, begin[i].x, begin[i].y)) return true;
    if (SegmentsMeetRect(
            n, closed, [this](size_t i) { return begin[i]; }, r))
        return true;
    return n > 1 && closed && Contains(PointFP(r.minX, r.minY));
}

RectFP PolylineBounds(std::span<const PointFP> points) {
    if (points.empty()) return RectFP();
    // Starting from the first point keeps the origin, which an empty RectFP would bring in, out of
    // the bounds.
    RectFP r(points[0].x, points[0].y, points[0].x, points[0].y);
    for (const PointFP& p : points) r.Combine(p);
    return r;
}

RectFP PolylineListBounds(const std::vector<std::vector<PointFP>>& polylines) {
    bool any = false;
    RectFP r;
    for (const std::vector<PointFP>& line : polylines) {
        for (const PointFP& p : line) {
            // The first point found, in whichever polyline, replaces the initial rectangle, so a
            // lone point (5, 5) has bounds of just that point.
            if (!any) r = RectFP(p.x, p.y, p.x, p.y);
            any = true;
            r.Combine(p);
        }
    }
    return r;
}

namespace {

// One pass of the polygon clipper against [lo, hi] on one axis.
std::vector<PointFP> ClipPolygonAxis(const std::vector<PointFP>& in, bool onX, double lo, double hi) {
    std::vector<PointFP> out;
    const size_t n = in.size();
    auto axis = [onX](const PointFP& p) { return onX ? p.x : p.y; };
    // Asked for only when the ends differ along the axis, so the divisor is not 0. The clipped
    // coordinate is bound itself, free of rounding.
    auto crossing = [&](const PointFP& s, const PointFP& e, double bound) {
        const double t = (bound - axis(s)) / (axis(e) - axis(s));
        return onX ? PointFP(bound, s.y + t * (e.y - s.y)) : PointFP(s.x + t * (e.x - s.x), bound);
    };
    // i runs up to n so that the edge from the last point back to the first is clipped too.
    for (size_t i = 1; i <= n; ++i) {
        const PointFP& s = in[i - 1];
        const PointFP& e = in[i < n ? i : 0];
        const double a = axis(s), b = axis(e);
        const bool aIn = a >= lo && a <= hi, bIn = b >= lo && b <= hi;
        if ((a < lo && b < lo) || (a > hi && b > hi)) continue;
        if (aIn && bIn) {
            // An edge adds its end, which is the start of the next one, so only the first edge
            // adds its start as well.
            if (i == 1) out.push_back(s);
            out.push_back(e);
        } else if (a < lo && b > hi) {
            out.push_back(crossing(s, e, lo));
            out.push_back(crossing(s, e, hi));
        } else if (a > hi && b < lo) {
            out.push_back(crossing(s, e, hi));
            out.push_back(crossing(s, e, lo));
        } else {
            if (i == 1 && aIn) out.push_back(s);
            // Just one end is inside here, so the crossing is on the bound that the other end has
            // passed. With bounds 0 to 10 on x, the edge (-5,0)-(5,10) has t = 0.5 and adds (0,5),
            // then (5,10).
            out.push_back(crossing(s, e, a < lo || b < lo ? lo : hi));
            if (!aIn) out.push_back(e);
        }
    }
    return out;
}

}  // namespace

std::vector<std::vector<PointFP>> ClipPolygonToRect(std::span<const PointFP> polygon, const RectFP& r) {
    std::vector<std::vector<PointFP>> result;
    if (polygon.size() < 2) return result;
    // Each pass closes back onto its first point; that repeat is dropped, so that the
    // second pass sees no zero-length closing edge and a polygon inside comes back as it was.
    auto dropClosingRepeat = [](std::vector<PointFP>& p) {
        if (p.size() > 1 && p.back() == p.front()) p.pop_back();
    };
    std::vector<PointFP> points(polygon.begin(), polygon.end());
    // The second pass works on the result of the first. Where r cuts a concave polygon into
    // several parts, they stay in one polygon, joined along the sides of r.
    points = ClipPolygonAxis(points, true, r.minX, r.maxX);
    dropClosingRepeat(points);
    points = ClipPolygonAxis(points, false, r.minY, r.maxY);
    dropClosingRepeat(points);
    if (points.size() >= 3) result.push_back(std::move(points));
    return result;
}

std::vector<std::vector<PointFP>> ClipPolylineToRect(std::span<const PointFP> polyline, const RectFP& r) {
    std::vector<std::vector<PointFP>> pieces;
    bool open = false;  // the last piece ends where the last segment left off
    for (size_t i = 1; i < polyline.size(); ++i) {
        PointFP a, b;
        if (!r.ClipLine(polyline[i - 1], polyline[i], &a, &b)) {
            open = false;
            continue;
        }
        // open must be asked first, since pieces can still be empty while it is false.
        if (!open || !(pieces.back().back() == a)) pieces.push_back({a});
        pieces.back().push_back(b);
        // If the clip moved the segment's end, the line has left r and the next hit starts a new
        // piece. With r from 0 to 10 both ways, (5,5), (15,5), (15,8), (5,8) gives the pieces
        // (5,5)-(10,5) and (10,8)-(5,8).
        open = b == polyline[i];
    }
    return pieces;
}

}  // namespace OrvalisCore
