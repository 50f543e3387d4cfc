/*
 * Feeds the points of contours to a flattening traverser, and gathers what comes back as
 * straight-line contours of a new outline. Flatten drives this contour by contour: the walk calls
 * the traverser with moves, lines and curves, and TFlatPathTraverser turns the resulting MoveTo
 * and LineTo calls into rounded points. Separate from that path are the halving of integer cubics
 * and the thinning of contours, which both work in place on the caller's points.
 */
#include "geometry/Traverse.h"

#include <cmath>

#include "base/Rounding.h"
#include "geometry/Path.h"
#include "geometry/PathWalk.h"

namespace OrvalisCore {

namespace {

// The walk's steps on a flattening traverser.
struct FlattenSteps {
    TFlattenTraverser& t;
    void Move(const OutlinePoint& p) { t.MoveToPoint(p.ToPoint()); }
    void Move(const Point& p) { t.MoveToPoint(p); }
    void Line(const OutlinePoint& p) { t.LineToPoint(p.ToPoint()); }
    void Line(const Point& p) { t.LineToPoint(p); }
    void Quadratic(const OutlinePoint& c, const OutlinePoint& e) { t.QuadraticTo(c, e); }
    void Cubic(const OutlinePoint& c1, const OutlinePoint& c2, const OutlinePoint& e) { t.CubicTo(c1, c2, e); }
};

OutlinePoint RoundedOnCurve(const PointFP& p) {
    // Flattened curves stay inside the hull of their integer points; anything else that
    // reaches here out of range is refused rather than wrapped.
    return OutlinePoint(RoundChecked(p.x, ErrorCode::Overflow), RoundChecked(p.y, ErrorCode::Overflow));
}

// avg(a, b): the floor of the mean, without overflow.
int32_t FloorMean(int32_t a, int32_t b) { return (a >> 1) + (b >> 1) + (a & b & 1); }
// Each axis by itself, rounding towards negative infinity: 3 and 5 give 1 + 2 + 1 = 4, while -3
// and -4 give -2 - 2 + 0 = -4.
Point FloorMean(const Point& a, const Point& b) { return Point(FloorMean(a.x, b.x), FloorMean(a.y, b.y)); }

// Half the absolute cross product. The coordinates become doubles before they are subtracted,
// since the difference of two int32 values may not fit in an int32.
double TriangleArea(int32_t lx, int32_t ly, int32_t qx, int32_t qy, int32_t nx, int32_t ny) {
    return std::fabs((double(qx) - lx) * (double(ny) - ly) - (double(qy) - ly) * (double(nx) - lx)) / 2;
}

// Keeps l as the last kept point and sums the triangles (l, q, n) until they reach the threshold.
// Open (0,0), (1,1), (2,0), (3,1) with threshold 2: the first triangle has area 1, so (1,1) goes;
// the next adds 1, so (2,0) stays, between the two ends.
template <class P>
size_t Reduce(P* points, size_t count, bool closed, double threshold) {
    if (count < 3) return count;
    size_t out = 0;
    double sum = 0;
    if (!closed) {
        P l = points[0];
        out = 1;
        for (size_t i = 1; i + 1 < count; ++i) {
            const P q = points[i];
            const P& n = points[i + 1];
            sum += TriangleArea(l.x, l.y, q.x, q.y, n.x, n.y);
            if (sum >= threshold) {
                // out never exceeds i, so this write cannot touch a point still to be read.
                points[out++] = q;
                l = q;
                sum = 0;
            }
        }
        points[out++] = points[count - 1];
        return out;
    }
    // Closed: nothing is kept in advance; the last candidate's successor is whatever
    // position 0 holds by then (the first kept point, or still the first input point).
    P l = points[count - 1];
    for (size_t i = 0; i < count; ++i) {
        const P q = points[i];
        const P n = points[i + 1 < count ? i + 1 : 0];
        sum += TriangleArea(l.x, l.y, q.x, q.y, n.x, n.y);
        if (sum >= threshold) {
            points[out++] = q;
            l = q;
            sum = 0;
        }
    }
    return out;
}

}  // namespace

void TraverseOutlinePoints(TFlattenTraverser& t, const OutlinePoint* points, size_t count, bool closed) {
    FlattenSteps steps{t};
    WalkOutlinePoints(points, count, closed, steps);
}

void TraversePoints(TFlattenTraverser& t, const Point* points, size_t count, bool closed) {
    FlattenSteps steps{t};
    WalkPoints(points, count, closed, steps);
}

void TFlatPathTraverser::MoveTo(const PointFP& p) {
    // Rounding comes before AppendContour, so that a refused point leaves no empty contour behind.
    OutlinePoint q = RoundedOnCurve(p);
    iContour = &iOutput->AppendContour();
    iContour->SetClosed(iClosed);
    iContour->AppendPoint(q);
}

void TFlatPathTraverser::LineTo(const PointFP& p) {
    OutlinePoint q = RoundedOnCurve(p);
    if (!iContour) {  // a line before any move starts a contour of its own
        iContour = &iOutput->AppendContour();
        iContour->SetClosed(iClosed);
    }
    iContour->AppendPoint(q);
}

Outline MPath::Flatten(double tolerance) const {
    Outline out;
    // The traverser takes the tolerance squared: 0.5 becomes 0.25. Anything below 0.001, negative
    // values included, counts as 0.001.
    TFlatPathTraverser t(out, tolerance < 0.001 ? 1e-6 : tolerance * tolerance);
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        ContourView c = Contour(i);
        // Must precede the walk, since MoveTo copies the flag into the contour it begins.
        t.SetClosed(c.Closed());
        if (c.HasOutlinePoints())
            TraverseOutlinePoints(t, c.OutlinePoints(), c.PointCount(), c.Closed());
        else
            TraversePoints(t, c.Points(), c.PointCount(), c.Closed());
    }
    return out;
}

// De Casteljau's construction at the middle, on copies because the slots are overwritten. Slot 0
// stays, and slot 3 is the end of one half and the start of the other. Each mean rounds down: x
// values 0, 1, 2, 3 become 0, 0, 0, 0, 1, 2, 3.
void BisectCubicBezier(TCubicBezierSplit& split) {
    Point* s = split.points;
    Point p0 = s[0], p1 = s[1], p2 = s[2], p3 = s[3];
    Point l1 = FloorMean(p0, p1), r2 = FloorMean(p2, p3), h = FloorMean(p1, p2);
    Point l2 = FloorMean(l1, h), r1 = FloorMean(r2, h);
    Point m = FloorMean(l2, r1);
    s[1] = l1;
    s[2] = l2;
    s[3] = m;
    s[4] = r1;
    s[5] = r2;
    s[6] = p3;
}

// Only x and y enter the areas; a kept point moves as a whole, so its type goes with it.
size_t ReduceOutlinePoints(OutlinePoint* points, size_t count, bool closed, double threshold) {
    return Reduce(points, count, closed, threshold);
}

size_t ReducePoints(Point* points, size_t count, bool closed, double threshold) {
    return Reduce(points, count, closed, threshold);
}

void MWritableContour::ReducePoints(double threshold) {
    size_t n = PointCount();
    size_t kept;
    if (OutlinePoint* p = OutlinePointData())
        kept = ReduceOutlinePoints(p, n, Closed(), threshold);
    else if (OrvalisCore::Point* q = PointData())
        kept = OrvalisCore::ReducePoints(q, n, Closed(), threshold);
    else
        return;
    // A closed contour can arrive here with kept = 0.
    if (kept < n) ReduceSize(kept);
}

}  // namespace OrvalisCore
