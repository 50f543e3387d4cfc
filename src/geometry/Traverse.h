#pragma once
// Walking contours into flattening receivers, flattening whole paths, halving integer
// cubic curves, and reducing contours by accumulated area.

#include <cstddef>
#include <cstdint>

#include "base/Point.h"
#include "geometry/FlattenTraverser.h"
#include "geometry/OutlinePoint.h"

namespace OrvalisCore {

class Outline;
class Contour;

// The curve-aware walk of one contour's points (see WalkOutlinePoints).
void TraverseOutlinePoints(TFlattenTraverser& t, const OutlinePoint* points, size_t count, bool closed);
// The walk of plain points: a move, lines, and a closing line when closed.
void TraversePoints(TFlattenTraverser& t, const Point* points, size_t count, bool closed);

// Builds an Outline of straight lines: every move begins a contour with the traverser's
// closed flag; points are rounded half away from zero and appended with the repeated-point
// rule of Contour::AppendPoint.
class TFlatPathTraverser : public TFlattenTraverser {
public:
    TFlatPathTraverser(Outline& output, double squaredTolerance)
        : TFlattenTraverser(squaredTolerance), iOutput(&output) {}

    void MoveTo(const PointFP& p) override;
    void LineTo(const PointFP& p) override;
    void SetClosed(bool closed) { iClosed = closed; }

private:
    Outline* iOutput;
    Contour* iContour = nullptr;
    bool iClosed = false;
};

// Slots 0-3 hold a cubic segment; after BisectCubicBezier slots 0-3 hold its first half
// and slots 3-6 its second half.
struct TCubicBezierSplit {
    Point points[7];
};

// Halves in place with floor means, exact and free of overflow.
void BisectCubicBezier(TCubicBezierSplit& split);

// Keep a point once the triangle areas accumulated since the last kept point reach
// threshold. An open contour keeps its ends; a closed one may lose every point. The
// arrays are compacted in place; the number of points kept is returned.
size_t ReduceOutlinePoints(OutlinePoint* points, size_t count, bool closed, double threshold);
size_t ReducePoints(Point* points, size_t count, bool closed, double threshold);

}  // namespace OrvalisCore
