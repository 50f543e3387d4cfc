/*
 * Derives new contours from contour 0 of an MContour: the part between two positions or two
 * points, the contour shortened at its ends, one with fewer points, and one with concave vertices
 * taken out. The source stays unchanged. SectionBetween turns points into positions with
 * DistanceFromPoint and hands them to Section. RemoveConcavities prepares a working contour and
 * repeats RemoveConcavitiesPass on it until a pass removes nothing or the limit of passes is
 * reached.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/Rounding.h"
#include "geometry/Line.h"
#include "geometry/Path.h"
#include "geometry/PathDetail.h"
#include "geometry/Traverse.h"

namespace OrvalisCore {

namespace {

// The subtraction is done in double, where far-apart coordinates cannot overflow.
double SegmentLength(const OutlinePoint& a, const OutlinePoint& b) {
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// The point at a distance from a towards b, rounded half away from zero.
OutlinePoint Along(const OutlinePoint& a, const OutlinePoint& b, double distance) {
    double x, y;
    PointAlongLine(a.x, a.y, b.x, b.y, distance, x, y);
    return OutlinePoint(RoundChecked(x, ErrorCode::Overflow), RoundChecked(y, ErrorCode::Overflow));
}

// A contour of exactly these points, repeats included.
Contour ContourOf(const std::vector<OutlinePoint>& points, bool closed) {
    Contour c;
    c.SetClosed(closed);
    c.SetSize(points.size());
    if (!points.empty()) std::copy(points.begin(), points.end(), c.OutlinePointData());
    return c;
}

}  // namespace

Contour MContour::Section(double start, double end) const {
    const ContourView v = Contour(0);
    const size_t n = v.PointCount();
    // Inside a member the bare name Contour finds the method, so the type needs its namespace.
    OrvalisCore::Contour result;
    if (n == 0) return result;
    const double last = double(n - 1);
    if (std::isnan(start)) start = 0;
    if (std::isnan(end)) end = last;
    if (start <= 0 && end >= last) return OrvalisCore::Contour(v);
    start = std::max(start, 0.0);
    end = std::min(end, last);
    result.AppendPoint(v.PointAtPosition(start));
    // Every step reaches the next whole position or the end, so at most n + 1 steps.
    for (double position = start; position != end;) {
        // From a fraction the step goes up to the next whole position, from a whole one to the one
        // after. Start 0.5 and end 2.25 visit 0.5, 1, 2 and 2.25. The cap at end lets the != test
        // finish the loop.
        position = position == std::floor(position) ? position + 1 : std::ceil(position);
        if (position > end) position = end;
        result.AppendPoint(v.PointAtPosition(position));
    }
    // A section that shrinks to one point is doubled, so that it still has a start and an end.
    if (result.PointCount() == 1) {
        const OutlinePoint only = result.Point(0);
        result.SetSize(2);
        result.SetPoint(1, OutlinePoint(only.x, only.y));
    }
    return result;
}

Contour MContour::SectionBetween(const PointFP* start, const PointFP* end) const {
    const ContourView v = Contour(0);
    const size_t n = v.PointCount();
    if ((!start && !end) || n == 0) return OrvalisCore::Contour(v);
    // A null start keeps the first point and a null end the last one.
    double a = 0, b = double(n - 1);
    if (start) v.DistanceFromPoint(*start, nullptr, nullptr, nullptr, nullptr, &a);
    if (end) v.DistanceFromPoint(*end, nullptr, nullptr, nullptr, nullptr, &b);
    return v.Section(a, b);
}

Contour MContour::Truncate(double startCut, double endCut) const {
    const ContourView v = Contour(0);
    const size_t n = v.PointCount();
    OrvalisCore::Contour result;
    if (n < 2) return result;
    const size_t last = n - 1;
    size_t i = 0;
    // Drops whole segments while they fit in the cut, so that what remains of startCut falls
    // within segment i. The loop for the end does the same backwards and stops at i.
    while (i < last && startCut > 0) {
        const double length = SegmentLength(v.Point(i), v.Point(i + 1));
        if (length > startCut) break;
        startCut -= length;
        ++i;
    }
    size_t e = last;
    while (i < e && endCut > 0) {
        const double length = SegmentLength(v.Point(e - 1), v.Point(e));
        if (length > endCut) break;
        endCut -= length;
        --e;
    }
    // The cuts have used up the contour, so two equal points mark where it vanished.
    if (i == e) {
        result.SetSize(2);
        result.SetPoint(0, v.Point(i));
        result.SetPoint(1, v.Point(i));
        return result;
    }
    // For points at x = 0, 10, 20, 30 with cuts 12 and 5, i is 1 with 2 left over and e stays 3,
    // which gives 12, 20, 25.
    result.AppendPoint(Along(v.Point(i), v.Point(i + 1), startCut));
    for (size_t k = i + 1; k < e; ++k) result.AppendPoint(v.Point(k));
    result.AppendPoint(Along(v.Point(e), v.Point(e - 1), endCut));
    return result;
}

Contour MContour::Simplified(double tolerance) const {
    OrvalisCore::Contour copy(Contour(0));
    // The reduction works on the copy's own points and takes the squared tolerance; it returns how
    // many points remain.
    const size_t kept =
        ReduceOutlinePoints(copy.OutlinePointData(), copy.PointCount(), copy.Closed(), tolerance * tolerance);
    copy.ReduceSize(kept);
    return copy;
}

Contour MContour::RemoveConcavities(double distance, int32_t orientation) const {
    const ContourView v = Contour(0);
    const size_t n = v.PointCount();
    if (!v.Closed() || n < 4 || !(distance > 0)) return OrvalisCore::Contour(v);
    // A working contour of on-curve points without repeats of the point before.
    OrvalisCore::Contour work;
    std::vector<OutlinePoint> points;
    points.reserve(n);
    // Starting from the last point also drops a first point that repeats it across the closing
    // edge.
    OutlinePoint previous = v.Point(n - 1);
    for (size_t i = 0; i < n; ++i) {
        const OutlinePoint p = v.Point(i);
        if (p != previous) points.emplace_back(p.x, p.y);
        previous = p;
    }
    work = ContourOf(points, true);
    // The orientation is settled once, before points go, and holds for all the passes. The codes
    // are those of Orientation().
    const bool anticlockwise = orientation == 0 ? v.IsAnticlockwise() : orientation == 2;
    for (int pass = 0; pass < 32; ++pass) {
        OrvalisCore::Contour next = work.RemoveConcavitiesPass(distance, anticlockwise);
        const bool removed = next.PointCount() < work.PointCount();
        work = std::move(next);
        if (!removed) break;
    }
    // Three points or fewer are not returned as a contour; the result is then empty.
    if (work.PointCount() > 3) return work;
    return OrvalisCore::Contour();
}

Contour MContour::RemoveConcavitiesPass(double distance, bool anticlockwise) const {
    const ContourView v = Contour(0);
    const size_t n = v.PointCount();
    if (!v.Closed() || n < 4 || !(distance > 0)) return OrvalisCore::Contour(v);

    // Vertex flags: 1 convex, -1 concave, 0 straight (a cross product of 1 counts as concave).
    std::vector<int8_t> flags(n);
    for (size_t k = 0; k < n; ++k) {
        const OutlinePoint a = v.Point((k + n - 1) % n), b = v.Point(k), c = v.Point((k + 1) % n);
        // The products are taken in 128 bits, as a product of two 64-bit differences may not fit
        // in 64. The corner (0,0), (10,0), (10,10) gives 100, which is convex in an anticlockwise
        // contour.
        const __int128 cross =
            __int128(int64_t(b.x) - a.x) * (int64_t(c.y) - b.y) - __int128(int64_t(b.y) - a.y) * (int64_t(c.x) - b.x);
        flags[k] = cross == 0 ? 0 : ((cross > 1) == anticlockwise ? 1 : -1);
    }
    const double limit2 = distance * distance;
    auto squaredDistance = [&](size_t i, size_t j) {
        const OutlinePoint a = v.Point(i), b = v.Point(j);
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        return dx * dx + dy * dy;
    };
    // From vertex s over a run of vertices of one flag: stops on a convex vertex, before a
    // concave run leaves the limit around s, or on the first vertex of another flag.
    struct Stop {
        size_t vertex;
        size_t steps;
    };
    auto walk = [&](size_t s, bool limited, size_t budget) {
        size_t current = (s + 1) % n;
        int8_t f = flags[current];
        size_t steps = 1;
        while (steps < budget) {
            if (f == 1) break;
            const size_t next = (current + 1) % n;
            // With distance 10, a concave vertex 8 across and 6 up from s has the square 100,
            // which is not above the limit, so the walk may pass over it.
            if (limited && f == -1 && squaredDistance(next, s) > limit2) break;
            current = next;
            ++steps;
            if (flags[next] != f) break;
        }
        return Stop{current, steps};
    };

    std::vector<OutlinePoint> kept;
    // The first walk only finds a starting vertex at the end of a run, so that the kept points do
    // not depend on beginning in the middle of one.
    size_t vertex = walk(0, false, n).vertex;
    size_t budget = n, total = 0;
    while (total < n) {
        const Stop stop = walk(vertex, true, budget);
        // total and budget add up to n, and a walk takes at least one step, so the loop goes round
        // exactly once and ends on its starting vertex. Only the stops are kept: from a convex
        // vertex, flags -1, -1, 1 take three steps and drop the two concave vertices.
        total += stop.steps;
        budget = stop.steps < budget ? budget - stop.steps : 0;
        vertex = stop.vertex;
        kept.push_back(v.Point(vertex));
    }
    return ContourOf(kept, true);
}

}  // namespace OrvalisCore
