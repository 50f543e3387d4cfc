#pragma once
// The receivers that clip contours to rectangles, fed step by step by the contour walks:
// the band clipper keeps what lies between two bounds on one axis (in doubles, curves kept
// as curves), the run clipper keeps the runs of an open contour inside a rectangle (in
// integers), and the line-crossing collector records where a contour's straight segments
// cross a line. MContour::AppendClippedToRect puts the first two together.
// AppendRunsInDisplayUnits cuts an open contour's runs in doubles, for a drawing that shows
// them, so that the cut curves run exactly where the whole curves do.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/OutlinePoint.h"

namespace OrvalisCore {

class Outline;
class Contour;
class ContourView;
class TViewTransform;
struct TAffineTransform;

// Keeps the part of a path between two values on one axis. Written points go to the
// output in order; every point is on-curve unless it is a kept control point.
class TBandClipper {
public:
    // axisX: the band lies between min and max on x, else on y. The rectangle is the whole
    // clip rectangle: curves whose bounding box misses it are taken as lines.
    TBandClipper(std::vector<OutlinePointFP>& output, const RectFP& rect, bool axisX, double min, double max);

    void MoveTo(const PointFP& p);
    void LineTo(const PointFP& p);
    void QuadraticTo(const PointFP& control, const PointFP& end);
    void CubicTo(const PointFP& control1, const PointFP& control2, const PointFP& end);

    const PointFP& CurrentPoint() const { return iCurrent; }

private:
    double Axis(const PointFP& p) const { return iAxisX ? p.x : p.y; }
    bool Inside(double v) const { return v >= iMin && v <= iMax; }
    bool BoxMissesRect(const PointFP* p, int count) const;
    void Write(const PointFP& p, int32_t type) { iOutput->emplace_back(p, type); }
    void Cubic(const PointFP& c1, const PointFP& c2, const PointFP& e, int depth);
    void Quadratic(const PointFP& c, const PointFP& e, int depth);

    std::vector<OutlinePointFP>* iOutput;
    RectFP iRect;
    bool iAxisX;
    double iMin;
    double iMax;
    PointFP iMinCrossing;  // on the band's axis it always holds its bound
    PointFP iMaxCrossing;
    PointFP iCurrent;
};

// Keeps the runs of open paths inside a rectangle: each run becomes an open contour of the
// output. A walk starts each contour with Start.
class TRunClipper {
public:
    TRunClipper(Outline& output, const Rect& clip) : iOutput(&output), iClip(&clip) {}

    void Start(const Point& p) {
        iLast = p;
        iRun = nullptr;
    }
    void LineTo(const Point& p);
    void QuadraticTo(const Point& control, const Point& end);
    void CubicTo(const Point& control1, const Point& control2, const Point& end);
    // A curve from the last point through count - 2 control points (quadratic ones in a row,
    // with the on-curve points between them implied, or two cubic ones) to points[count - 1],
    // kept whole, its points as they are, when any of it lies in the rectangle; points[0] is
    // the last point.
    void KeepCurve(const OutlinePoint* points, size_t count);

private:
    bool InsideHalfOpen(const Point& p) const {
        return p.x >= iClip->minX && p.x < iClip->maxX && p.y >= iClip->minY && p.y < iClip->maxY;
    }
    Contour& Run(const Point& start);
    void Quadratic(const Point& c, const Point& e, int depth);
    void Cubic(const Point& c1, const Point& c2, const Point& e, int depth);

    Outline* iOutput;
    Contour* iRun = nullptr;  // the contour of the open run, if any
    const Rect* iClip;
    Point iLast;
};

// Records where the straight segments of a path cross the line through two points, each
// crossing with the start of the segment it lies on.
class TLineCrossings {
public:
    struct Crossing {
        Point point;
        Point segmentStart;
        constexpr bool operator==(const Crossing&) const = default;
    };

    TLineCrossings(const Point& lineStart, const Point& lineEnd) : iLineStart(lineStart), iLineEnd(lineEnd) {}

    void Start(const Point& p) {
        iFirst = p;
        iLast = p;
    }
    void LineTo(const Point& p);

    const std::vector<Crossing>& Crossings() const { return iCrossings; }
    std::vector<Crossing>& Crossings() { return iCrossings; }
    const Point& FirstPoint() const { return iFirst; }

private:
    Point iLineStart;
    Point iLineEnd;
    Point iFirst;
    Point iLast;
    std::vector<Crossing> iCrossings;
};

// The walks of one contour's points into a receiver: a start step, line steps, curve
// steps where the receiver takes them, and a closing line when closed.
void TraversePoints(TBandClipper& t, const Point* points, size_t count, bool closed);
void TraverseOutlinePoints(TBandClipper& t, const OutlinePoint* points, size_t count, bool closed);
void TraverseOutlinePoints(TBandClipper& t, const OutlinePointFP* points, size_t count, bool closed);
void TraversePoints(TRunClipper& t, const Point* points, size_t count, bool closed);
void TraverseOutlinePoints(TRunClipper& t, const OutlinePoint* points, size_t count, bool closed);
// Curves are passed over: the next line runs from the last point before the curve.
void TraversePoints(TLineCrossings& t, const Point* points, size_t count, bool closed);
void TraverseOutlinePoints(TLineCrossings& t, const OutlinePoint* points, size_t count, bool closed);

// Appends the runs of an open contour inside a rectangle (in the contour's units) as
// display units: the runs are found in doubles, lines cut where they cross the rectangle's
// edges and curves between the parameters where they do (each stretch by de Casteljau's
// construction, with the on-curve points between quadratic control points in a row taken
// exactly), and each point of them goes through the view to display units, rounded half away
// from zero: no point is rounded before that, so every piece lies where the contour runs, to
// within the display unit. Result 17 for a point outside int32.
void AppendRunsInDisplayUnits(Outline& outline, const ContourView& contour, const RectFP& rect,
                              const TViewTransform& view);

// The point transformed, times 64, rounded half away from zero and appended; Result 17
// when it leaves int32.
void AppendTransformedPoint(Contour& contour, const TAffineTransform& t, const PointFP& p, int32_t type);
void PushTransformedPoint(std::vector<Point>& points, const TAffineTransform& t, const PointFP& p);

}  // namespace OrvalisCore
