#pragma once
// The receiver of flattened geometry: moves and lines reach the two virtual operations,
// quadratic and cubic Bezier pieces are subdivided into lines first.

#include <cstdint>

#include "base/Point.h"
#include "geometry/OutlinePoint.h"

namespace OrvalisCore {

class TFlattenTraverser {
public:
    explicit TFlattenTraverser(double squaredTolerance = 1) : iSquaredTolerance(squaredTolerance) {}
    virtual ~TFlattenTraverser() = default;

    virtual void MoveTo(const PointFP& p) = 0;
    virtual void LineTo(const PointFP& p) = 0;

    void MoveToPoint(const Point& p) {
        iCurrent = PointFP(p.x, p.y);
        MoveTo(iCurrent);
    }
    void LineToPoint(const Point& p) {
        iCurrent = PointFP(p.x, p.y);
        LineTo(iCurrent);
    }
    // Curves from the current point; the last line always reaches the exact end.
    void QuadraticTo(const OutlinePoint& control, const OutlinePoint& end);
    void CubicTo(const OutlinePoint& control1, const OutlinePoint& control2, const OutlinePoint& end);
    // Subdivides a curve of degree 2 (three points) or 3 (four points), the first being the
    // start, until every piece lies within the tolerance of its chord, and draws each piece
    // as a line to its end. At most 47 quadratic (31 cubic) halves are pending at once;
    // squared tolerances below 1e-6 count as 1e-6.
    void FlattenCurve(int32_t degree, const PointFP* points);

    double SquaredTolerance() const { return iSquaredTolerance; }
    void SetSquaredTolerance(double squaredTolerance) { iSquaredTolerance = squaredTolerance; }
    const PointFP& CurrentPoint() const { return iCurrent; }
    void SetCurrentPoint(const PointFP& p) { iCurrent = p; }

protected:
    double iSquaredTolerance;
    PointFP iCurrent;
};

}  // namespace OrvalisCore
