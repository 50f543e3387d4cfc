#include "geometry/Bezier.h"

#include "base/Rounding.h"

namespace OrvalisCore {

namespace {

PointFP AsFP(const PointFP& p) { return p; }
PointFP AsFP(const Point& p) { return PointFP(p.x, p.y); }
void Store(PointFP& to, const PointFP& v) { to = v; }
void Store(Point& to, const PointFP& v) {
    to = Point(RoundChecked(v.x, ErrorCode::Overflow), RoundChecked(v.y, ErrorCode::Overflow));
}

PointFP Lerp(const PointFP& a, const PointFP& b, double t) {
    return PointFP(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
}

// De Casteljau on degree + 1 points (2 or 3); p[0] is the start.
template <class P>
void Split(P* const* p, int degree, double t, bool keepFirst) {
    PointFP a = AsFP(*p[0]), b = AsFP(*p[1]), c = AsFP(*p[2]);
    if (degree == 2) {
        PointFP q0 = Lerp(a, b, t), q1 = Lerp(b, c, t), s = Lerp(q0, q1, t);
        if (keepFirst) {
            Store(*p[1], q0);
            Store(*p[2], s);
        } else {
            Store(*p[0], s);
            Store(*p[1], q1);
        }
        return;
    }
    PointFP d = AsFP(*p[3]);
    PointFP q0 = Lerp(a, b, t), q1 = Lerp(b, c, t), q2 = Lerp(c, d, t);
    PointFP r0 = Lerp(q0, q1, t), r1 = Lerp(q1, q2, t), s = Lerp(r0, r1, t);
    if (keepFirst) {
        Store(*p[1], q0);
        Store(*p[2], r0);
        Store(*p[3], s);
    } else {
        Store(*p[0], s);
        Store(*p[1], r1);
        Store(*p[2], q2);
    }
}

double Coordinate(const PointFP& p, bool onX) { return onX ? p.x : p.y; }

// The segment's coordinate at t, in power form.
double Evaluate(const double* v, int degree, double t) {
    if (degree == 2) return t * t * (v[0] - 2 * v[1] + v[2]) + t * (2 * v[1] - 2 * v[0]) + v[0];
    return t * t * t * (-v[0] + 3 * v[1] - 3 * v[2] + v[3]) + t * t * (3 * v[0] - 6 * v[1] + 3 * v[2]) +
           t * (3 * v[1] - 3 * v[0]) + v[0];
}

template <class P>
bool Cut(P* const* p, int degree, bool onX, double value, bool keepFirst) {
    double v[4];
    for (int i = 0; i <= degree; ++i) v[i] = Coordinate(AsFP(*p[i]), onX);
    double first = v[0], last = v[degree];
    double low = first < last ? first : last, high = first < last ? last : first;
    if (!(value > low && value < high)) return false;
    // Bisection to a quarter unit; the step limit only guards against values beyond the
    // precision of the coordinates.
    double sign = first <= last ? 1 : -1;
    double lo = 0, hi = 1, t = 0.5;
    for (int step = 0; step < 100; ++step) {
        t = (lo + hi) / 2;
        double d = Evaluate(v, degree, t) - value;
        if (d >= -0.25 && d <= 0.25) break;
        if (sign * d > 0)
            hi = t;
        else
            lo = t;
    }
    Split(p, degree, t, keepFirst);
    return true;
}

// The clipping of one axis: cuts the segment to the open span (min, max); false when it
// misses it.
template <class Pts>
bool ClipAxis(Pts& p, int degree, bool onX, int32_t min, int32_t max) {
    auto start = [&] { return onX ? p[0]->x : p[0]->y; };
    auto end = [&] { return onX ? p[degree]->x : p[degree]->y; };
    if (start() < end()) {
        if (start() >= max || min >= end()) return false;
        if (start() < min) Cut(p, degree, onX, min, false);
        if (start() < max && max < end()) Cut(p, degree, onX, max, true);
    } else {
        if (min >= start() || end() >= max) return false;
        if (end() < min) Cut(p, degree, onX, min, true);
        if (max < start() && end() < max) Cut(p, degree, onX, max, false);
    }
    return true;
}

template <class Pts>
bool ClipToRect(Pts& p, int degree, const Rect& r) {
    return ClipAxis(p, degree, true, r.minX, r.maxX) && ClipAxis(p, degree, false, r.minY, r.maxY);
}

}  // namespace

void SplitCubic(PointFP& p0, PointFP& p1, PointFP& p2, PointFP& p3, double t, bool keepFirst) {
    PointFP* p[4] = {&p0, &p1, &p2, &p3};
    Split(p, 3, t, keepFirst);
}
void SplitCubic(Point& p0, Point& p1, Point& p2, Point& p3, double t, bool keepFirst) {
    Point* p[4] = {&p0, &p1, &p2, &p3};
    Split(p, 3, t, keepFirst);
}
void SplitQuadratic(PointFP& p0, PointFP& p1, PointFP& p2, double t, bool keepFirst) {
    PointFP* p[3] = {&p0, &p1, &p2};
    Split(p, 2, t, keepFirst);
}
void SplitQuadratic(Point& p0, Point& p1, Point& p2, double t, bool keepFirst) {
    Point* p[3] = {&p0, &p1, &p2};
    Split(p, 2, t, keepFirst);
}

bool CutCubicAtX(PointFP& p0, PointFP& p1, PointFP& p2, PointFP& p3, double x, bool keepFirst) {
    PointFP* p[4] = {&p0, &p1, &p2, &p3};
    return Cut(p, 3, true, x, keepFirst);
}
bool CutCubicAtY(PointFP& p0, PointFP& p1, PointFP& p2, PointFP& p3, double y, bool keepFirst) {
    PointFP* p[4] = {&p0, &p1, &p2, &p3};
    return Cut(p, 3, false, y, keepFirst);
}
bool CutCubicAtX(Point& p0, Point& p1, Point& p2, Point& p3, double x, bool keepFirst) {
    Point* p[4] = {&p0, &p1, &p2, &p3};
    return Cut(p, 3, true, x, keepFirst);
}
bool CutCubicAtY(Point& p0, Point& p1, Point& p2, Point& p3, double y, bool keepFirst) {
    Point* p[4] = {&p0, &p1, &p2, &p3};
    return Cut(p, 3, false, y, keepFirst);
}
bool CutQuadraticAtX(PointFP& p0, PointFP& p1, PointFP& p2, double x, bool keepFirst) {
    PointFP* p[3] = {&p0, &p1, &p2};
    return Cut(p, 2, true, x, keepFirst);
}
bool CutQuadraticAtY(PointFP& p0, PointFP& p1, PointFP& p2, double y, bool keepFirst) {
    PointFP* p[3] = {&p0, &p1, &p2};
    return Cut(p, 2, false, y, keepFirst);
}
bool CutQuadraticAtX(Point& p0, Point& p1, Point& p2, double x, bool keepFirst) {
    Point* p[3] = {&p0, &p1, &p2};
    return Cut(p, 2, true, x, keepFirst);
}
bool CutQuadraticAtY(Point& p0, Point& p1, Point& p2, double y, bool keepFirst) {
    Point* p[3] = {&p0, &p1, &p2};
    return Cut(p, 2, false, y, keepFirst);
}

bool ClipCubicToRect(Point& p0, Point& p1, Point& p2, Point& p3, const Rect& rect) {
    Point* p[4] = {&p0, &p1, &p2, &p3};
    return ClipToRect(p, 3, rect);
}

bool ClipQuadraticToRect(Point& p0, Point& p1, Point& p2, const Rect& rect) {
    Point* p[3] = {&p0, &p1, &p2};
    return ClipToRect(p, 2, rect);
}

}  // namespace OrvalisCore
