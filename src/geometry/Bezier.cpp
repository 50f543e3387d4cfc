#include "geometry/Bezier.h"

#include <algorithm>
#include <cmath>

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

// ---- Stretches inside a rectangle

// Curves are halved until their coefficients on an axis are monotone, which floating-point
// halving reaches well before this depth; a piece still not monotone here is taken as one.
constexpr int kMaxHalvings = 64;
// Crossings of one bound kept at most: a cubic has three; rounding may add a few more near
// a turn that touches the bound.
constexpr size_t kMaxBoundCrossings = 8;

struct TCrossings {
    double at[kMaxBoundCrossings * 4 + 2];  // with the parameters 0 and 1
    size_t count = 0;
    size_t ofBound = 0;
};

// The coordinate at s of the segment whose coefficients (Bernstein form) are v[0..degree].
double CoordinateAt(const double* v, int degree, double s) {
    double w[4] = {};
    std::copy(v, v + degree + 1, w);
    for (int level = degree; level > 0; --level)
        for (int i = 0; i < level; ++i) w[i] += s * (w[i + 1] - w[i]);
    return w[0];
}

// Appends the parameters in (lo, hi) where the coordinate, of coefficients v over that range,
// crosses the value: each piece on which the coefficients are monotone crosses it at most
// once, where its ends lie on either side of it.
void AddCrossings(const double* v, int degree, double lo, double hi, double value, int depth, TCrossings& out) {
    double low = v[0], high = v[0];
    bool up = true, down = true;
    for (int i = 1; i <= degree; ++i) {
        low = std::min(low, v[i]);
        high = std::max(high, v[i]);
        up = up && v[i - 1] <= v[i];
        down = down && v[i - 1] >= v[i];
    }
    // The piece lies within the hull of its coefficients.
    if (!(low < value && value < high)) return;
    if (up || down || depth >= kMaxHalvings) {
        const double first = v[0], last = v[degree];
        if (!((first < value && value < last) || (last < value && value < first))) return;
        if (out.ofBound == kMaxBoundCrossings) return;
        double a = 0, b = 1;
        for (int step = 0; step < 40; ++step) {
            const double s = (a + b) / 2;
            if ((CoordinateAt(v, degree, s) < value) == (first < value))
                a = s;
            else
                b = s;
        }
        out.at[out.count++] = lo + (a + b) / 2 * (hi - lo);
        ++out.ofBound;
        return;
    }
    // De Casteljau at 1/2: left[0..degree] and right[0..degree].
    double left[4] = {}, right[4] = {}, w[4] = {};
    std::copy(v, v + degree + 1, w);
    for (int level = degree; level >= 0; --level) {
        left[degree - level] = w[0];
        right[level] = w[level];
        for (int i = 0; i < level; ++i) w[i] = (w[i] + w[i + 1]) / 2;
    }
    const double mid = (lo + hi) / 2;
    AddCrossings(left, degree, lo, mid, value, depth + 1, out);
    AddCrossings(right, degree, mid, hi, value, depth + 1, out);
}

PointFP CurvePointAt(const PointFP* points, int degree, double t) {
    double x[4] = {}, y[4] = {};
    for (int i = 0; i <= degree; ++i) {
        x[i] = points[i].x;
        y[i] = points[i].y;
    }
    return PointFP(CoordinateAt(x, degree, t), CoordinateAt(y, degree, t));
}

// Halvings that CurveMeetsRect takes at most, in depth and in all.
constexpr int kMeetDepth = 30;
constexpr int kMeetBudget = 4096;

bool MeetsRect(const PointFP* p, int degree, const RectFP& r, int depth, int& budget) {
    if (BeyondOneSide(p, degree + 1, r)) return false;
    for (const PointFP& e : {p[0], p[degree]})
        if (e.x >= r.minX && e.x <= r.maxX && e.y >= r.minY && e.y <= r.maxY) return true;
    if (depth == kMeetDepth || --budget <= 0) return true;
    // De Casteljau at 1/2: the first half in first[0..degree], the second in second[0..degree].
    PointFP w[4], first[4], second[4];
    std::copy(p, p + degree + 1, w);
    for (int level = degree; level >= 0; --level) {
        first[degree - level] = w[0];
        second[level] = w[level];
        for (int i = 0; i < level; ++i) w[i] = PointFP((w[i].x + w[i + 1].x) / 2, (w[i].y + w[i + 1].y) / 2);
    }
    return MeetsRect(first, degree, r, depth + 1, budget) || MeetsRect(second, degree, r, depth + 1, budget);
}

}  // namespace

bool CurveMeetsRect(const PointFP* points, int degree, const RectFP& rect) {
    int budget = kMeetBudget;
    return MeetsRect(points, degree, rect, 0, budget);
}

size_t CurveSpansInRect(const PointFP* points, int degree, const RectFP& rect, TCurveSpan* spans) {
    auto inside = [&rect](const PointFP& p) {
        return p.x >= rect.minX && p.x <= rect.maxX && p.y >= rect.minY && p.y <= rect.maxY;
    };
    double x[4] = {}, y[4] = {};
    RectFP box(points[0].x, points[0].y, points[0].x, points[0].y);
    for (int i = 0; i <= degree; ++i) {
        x[i] = points[i].x;
        y[i] = points[i].y;
        box.Combine(points[i]);
    }
    if (box.minX > rect.maxX || box.maxX < rect.minX || box.minY > rect.maxY || box.maxY < rect.minY) return 0;
    if (inside(PointFP(box.minX, box.minY)) && inside(PointFP(box.maxX, box.maxY))) {
        spans[0] = {0, 1};
        return 1;
    }
    // The parameters where the segment crosses an edge line split it into stretches that lie
    // wholly inside or wholly outside; the middle of each tells which.
    TCrossings crossings;
    crossings.at[crossings.count++] = 0;
    for (const double bound : {rect.minX, rect.maxX}) {
        crossings.ofBound = 0;
        AddCrossings(x, degree, 0, 1, bound, 0, crossings);
    }
    for (const double bound : {rect.minY, rect.maxY}) {
        crossings.ofBound = 0;
        AddCrossings(y, degree, 0, 1, bound, 0, crossings);
    }
    double* const ts = crossings.at;
    size_t count = crossings.count;
    ts[count++] = 1;
    std::sort(ts, ts + count);
    size_t found = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        const double a = ts[i], b = ts[i + 1];
        if (!(a < b) || !inside(CurvePointAt(points, degree, (a + b) / 2))) continue;
        if (found > 0 && spans[found - 1].end == a)
            spans[found - 1].end = b;
        else if (found < kMaxCurveSpans)
            spans[found++] = {a, b};
        else
            spans[found - 1].end = b;  // beyond what a cubic can have: kept as one stretch
    }
    return found;
}

void CurveBetween(const PointFP* points, int degree, const TCurveSpan& span, PointFP* out) {
    std::copy(points, points + degree + 1, out);
    // The part before the end, then the part of that after the start.
    if (span.end < 1) {
        if (degree == 2)
            SplitQuadratic(out[0], out[1], out[2], span.end, true);
        else
            SplitCubic(out[0], out[1], out[2], out[3], span.end, true);
    }
    if (span.start > 0) {
        const double t = span.start / span.end;
        if (degree == 2)
            SplitQuadratic(out[0], out[1], out[2], t, false);
        else
            SplitCubic(out[0], out[1], out[2], out[3], t, false);
    }
}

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
