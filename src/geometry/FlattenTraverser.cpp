#include "geometry/FlattenTraverser.h"

#include "base/Result.h"

namespace OrvalisCore {

namespace {

constexpr int kStackSize = 97;
// The finest flatness: a thousandth of a unit. The stack bounds the pending pieces, not
// the pieces drawn, so a tolerance of zero would subdivide without end.
constexpr double kMinSquaredTolerance = 1e-6;

PointFP Mid(const PointFP& a, const PointFP& b) { return PointFP((a.x + b.x) * 0.5, (a.y + b.y) * 0.5); }

// Whether every control point of the piece p[degree] (start) ... p[0] (end) lies within
// the tolerance of the chord: its distance to the chord segment, or to the nearer end when
// it projects outside it.
bool IsFlat(const PointFP* p, int degree, double squaredTolerance) {
    const PointFP& end = p[0];
    PointFP chord = p[degree] - end;
    double chord2 = chord.x * chord.x + chord.y * chord.y;
    for (int k = 1; k < degree; ++k) {
        PointFP w = p[k] - end;
        double along = w.x * chord.x + w.y * chord.y;
        double deviation;
        if (chord2 == 0 || along < 0) {
            deviation = w.x * w.x + w.y * w.y;
        } else if (along > chord2) {
            PointFP s = p[k] - p[degree];
            deviation = s.x * s.x + s.y * s.y;
        } else {
            double cross = w.x * chord.y - w.y * chord.x;
            deviation = cross * cross / chord2;
        }
        if (deviation > squaredTolerance) return false;
    }
    return true;
}

// De Casteljau at t = 1/2 in place: the piece p[degree] ... p[0] becomes two pieces sharing
// the middle point, the first half on top (p[2 degree] ... p[degree]).
void Bisect(PointFP* p, int degree) {
    if (degree == 2) {
        PointFP s = p[2], c = p[1], e = p[0];
        p[4] = s;
        p[3] = Mid(s, c);
        p[1] = Mid(c, e);
        p[2] = Mid(p[3], p[1]);
    } else {
        PointFP s = p[3], c1 = p[2], c2 = p[1], e = p[0];
        PointFP h = Mid(c1, c2);
        p[6] = s;
        p[5] = Mid(s, c1);
        p[1] = Mid(c2, e);
        p[4] = Mid(p[5], h);
        p[2] = Mid(h, p[1]);
        p[3] = Mid(p[4], p[2]);
    }
}

}  // namespace

void TFlattenTraverser::FlattenCurve(int32_t degree, const PointFP* points) {
    if (degree != 2 && degree != 3) throw Result(ErrorCode::InvalidArgument);
    // The stack holds the pending pieces end first; the topmost degree + 1 points are the
    // piece being worked on. Its fixed size bounds the subdivision depth.
    PointFP stack[kStackSize];
    for (int i = 0; i <= degree; ++i) stack[degree - i] = points[i];
    const int limit = kStackSize - 1 - degree;
    const double tolerance = iSquaredTolerance >= kMinSquaredTolerance ? iSquaredTolerance : kMinSquaredTolerance;
    int top = degree;
    while (top > 0) {
        PointFP* piece = stack + top - degree;
        if (top <= limit && !IsFlat(piece, degree, tolerance)) {
            Bisect(piece, degree);
            top += degree;
        } else {
            LineTo(piece[0]);
            top -= degree;
        }
    }
}

void TFlattenTraverser::QuadraticTo(const OutlinePoint& control, const OutlinePoint& end) {
    PointFP points[3] = {iCurrent, PointFP(control.x, control.y), PointFP(end.x, end.y)};
    iCurrent = points[2];
    FlattenCurve(2, points);
}

void TFlattenTraverser::CubicTo(const OutlinePoint& control1, const OutlinePoint& control2, const OutlinePoint& end) {
    PointFP points[4] = {iCurrent, PointFP(control1.x, control1.y), PointFP(control2.x, control2.y),
                         PointFP(end.x, end.y)};
    iCurrent = points[3];
    FlattenCurve(3, points);
}

}  // namespace OrvalisCore
