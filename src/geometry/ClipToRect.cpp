#include "geometry/ClipToRect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "geometry/Bezier.h"
#include "geometry/Line.h"
#include "geometry/Path.h"
#include "geometry/PathWalk.h"
#include "geometry/Traverse.h"
#include "geometry/ViewTransform.h"

namespace OrvalisCore {

namespace {

// Curves are halved until their pieces are monotone, which floating-point halving reaches
// well before this depth; a piece still not monotone here is taken as a line.
constexpr int kMaxCurveDepth = 64;

PointFP Mid(const PointFP& a, const PointFP& b) { return PointFP((a.x + b.x) * 0.5, (a.y + b.y) * 0.5); }

template <class T>
bool Monotone(T a, T b, T c) {
    return (a <= b && b <= c) || (a >= b && b >= c);
}
template <class T>
bool Monotone(T a, T b, T c, T d) {
    return (a <= b && b <= c && c <= d) || (a >= b && b >= c && c >= d);
}

// avg(a, b): the floor of the mean, without overflow.
int32_t FloorMean(int32_t a, int32_t b) { return (a >> 1) + (b >> 1) + (a & b & 1); }
Point FloorMean(const Point& a, const Point& b) { return Point(FloorMean(a.x, b.x), FloorMean(a.y, b.y)); }

}  // namespace

// ---- Band clipper

TBandClipper::TBandClipper(std::vector<OutlinePointFP>& output, const RectFP& rect, bool axisX, double min, double max)
    : iOutput(&output), iRect(rect), iAxisX(axisX), iMin(min), iMax(max) {
    if (axisX) {
        iMinCrossing.x = min;
        iMaxCrossing.x = max;
    } else {
        iMinCrossing.y = min;
        iMaxCrossing.y = max;
    }
}

bool TBandClipper::BoxMissesRect(const PointFP* p, int count) const {
    RectFP box(p[0].x, p[0].y, p[0].x, p[0].y);
    for (int i = 1; i < count; ++i) box.Combine(p[i]);
    return !(iRect.maxX > box.minX && iRect.minX < box.maxX && iRect.maxY > box.minY && iRect.minY < box.maxY);
}

void TBandClipper::MoveTo(const PointFP& p) {
    iCurrent = p;
    if (Inside(Axis(p))) Write(p, PointType::OnCurve);
}

void TBandClipper::LineTo(const PointFP& p) {
    const PointFP previous = iCurrent;
    iCurrent = p;
    const double a = Axis(previous), b = Axis(p);
    if ((a < iMin && b < iMin) || (a > iMax && b > iMax)) return;
    const bool startInside = Inside(a);
    if (startInside && Inside(b)) {
        Write(p, PointType::OnCurve);
        return;
    }
    // a != b here: equal values are both below, both above or both inside the band.
    const double s = (iMin - a) / (b - a), t = (iMax - a) / (b - a);
    if (iAxisX) {
        iMinCrossing.y = previous.y + s * (p.y - previous.y);
        iMaxCrossing.y = previous.y + t * (p.y - previous.y);
    } else {
        iMinCrossing.x = previous.x + s * (p.x - previous.x);
        iMaxCrossing.x = previous.x + t * (p.x - previous.x);
    }
    if (a < iMin && b > iMax) {
        Write(iMinCrossing, PointType::OnCurve);
        Write(iMaxCrossing, PointType::OnCurve);
        return;
    }
    if (a > iMax && b < iMin) {
        Write(iMaxCrossing, PointType::OnCurve);
        Write(iMinCrossing, PointType::OnCurve);
        return;
    }
    Write(a < iMin || b < iMin ? iMinCrossing : iMaxCrossing, PointType::OnCurve);
    if (!startInside) Write(p, PointType::OnCurve);
}

void TBandClipper::CubicTo(const PointFP& control1, const PointFP& control2, const PointFP& end) {
    Cubic(control1, control2, end, 0);
}

void TBandClipper::QuadraticTo(const PointFP& control, const PointFP& end) { Quadratic(control, end, 0); }

void TBandClipper::Cubic(const PointFP& c1, const PointFP& c2, const PointFP& e, int depth) {
    PointFP p[4] = {iCurrent, c1, c2, e};
    if (BoxMissesRect(p, 4)) {
        LineTo(e);
        return;
    }
    const double u = Axis(p[0]), v = Axis(c1), w = Axis(c2), z = Axis(e);
    if (Inside(u) && Inside(v) && Inside(w) && Inside(z)) {
        Write(c1, PointType::Cubic);
        Write(c2, PointType::Cubic);
        Write(e, PointType::OnCurve);
        iCurrent = e;
        return;
    }
    if (Monotone(u, v, w, z)) {
        iCurrent = e;
        // The cuts do nothing unless the bound lies strictly between the ends.
        auto cut = [&](double at, bool keepFirst) {
            if (iAxisX)
                CutCubicAtX(p[0], p[1], p[2], p[3], at, keepFirst);
            else
                CutCubicAtY(p[0], p[1], p[2], p[3], at, keepFirst);
        };
        cut(iMin, !(z > u));
        cut(iMax, z > u);
        Write(p[0], PointType::OnCurve);
        Write(p[1], PointType::Cubic);
        Write(p[2], PointType::Cubic);
        Write(p[3], PointType::OnCurve);
        return;
    }
    if (depth >= kMaxCurveDepth) {
        LineTo(e);
        return;
    }
    // De Casteljau at t = 1/2.
    PointFP l1 = Mid(p[0], c1), h = Mid(c1, c2), r2 = Mid(c2, e);
    PointFP l2 = Mid(l1, h), r1 = Mid(h, r2), m = Mid(l2, r1);
    Cubic(l1, l2, m, depth + 1);
    Cubic(r1, r2, e, depth + 1);
}

void TBandClipper::Quadratic(const PointFP& c, const PointFP& e, int depth) {
    PointFP p[3] = {iCurrent, c, e};
    if (BoxMissesRect(p, 3)) {
        LineTo(e);
        return;
    }
    const double u = Axis(p[0]), v = Axis(c), z = Axis(e);
    if (Inside(u) && Inside(v) && Inside(z)) {
        Write(c, PointType::Quadratic);
        Write(e, PointType::OnCurve);
        iCurrent = e;
        return;
    }
    if (Monotone(u, v, z)) {
        iCurrent = e;
        auto cut = [&](double at, bool keepFirst) {
            if (iAxisX)
                CutQuadraticAtX(p[0], p[1], p[2], at, keepFirst);
            else
                CutQuadraticAtY(p[0], p[1], p[2], at, keepFirst);
        };
        cut(iMin, !(z > u));
        cut(iMax, z > u);
        Write(p[0], PointType::OnCurve);
        Write(p[1], PointType::Quadratic);
        Write(p[2], PointType::OnCurve);
        return;
    }
    if (depth >= kMaxCurveDepth) {
        LineTo(e);
        return;
    }
    PointFP l = Mid(p[0], c), r = Mid(c, e), m = Mid(l, r);
    Quadratic(l, m, depth + 1);
    Quadratic(r, e, depth + 1);
}

// ---- Run clipper

Contour& TRunClipper::Run(const Point& start) {
    if (!iRun) {
        iRun = &iOutput->AppendContour();
        iRun->AppendPoint(OutlinePoint(start));
    }
    return *iRun;
}

void TRunClipper::LineTo(const Point& p) {
    Point a, b;
    bool kept = iClip->ClipLine(iLast, p, &a, &b);
    if (!kept && iLast.x == p.x && p.x == iClip->minX && iClip->minX > INT32_MIN) {
        Rect lowered = *iClip;
        --lowered.minX;
        kept = lowered.ClipLine(iLast, p, &a, &b);
    } else if (!kept && iLast.y == p.y && p.y == iClip->minY && iClip->minY > INT32_MIN) {
        Rect lowered = *iClip;
        --lowered.minY;
        kept = lowered.ClipLine(iLast, p, &a, &b);
    }
    if (kept) Run(a).AppendPoint(OutlinePoint(b));
    iLast = p;
    if (!InsideHalfOpen(p)) iRun = nullptr;
}

void TRunClipper::CubicTo(const Point& control1, const Point& control2, const Point& end) {
    Cubic(control1, control2, end, 0);
}

void TRunClipper::QuadraticTo(const Point& control, const Point& end) { Quadratic(control, end, 0); }

void TRunClipper::Cubic(const Point& c1, const Point& c2, const Point& e, int depth) {
    if (Monotone(iLast.x, c1.x, c2.x, e.x) && Monotone(iLast.y, c1.y, c2.y, e.y)) {
        Point p0 = iLast, p1 = c1, p2 = c2, p3 = e;
        iLast = e;
        if (ClipCubicToRect(p0, p1, p2, p3, *iClip)) {
            Contour& run = Run(p0);
            run.AppendPoint(OutlinePoint(p1, PointType::Cubic));
            run.AppendPoint(OutlinePoint(p2, PointType::Cubic));
            run.AppendPoint(OutlinePoint(p3));
        }
        if (!InsideHalfOpen(e)) iRun = nullptr;
        return;
    }
    if (depth >= kMaxCurveDepth) {
        LineTo(e);
        return;
    }
    TCubicBezierSplit split{{iLast, c1, c2, e}};
    BisectCubicBezier(split);
    const Point* s = split.points;
    Cubic(s[1], s[2], s[3], depth + 1);
    Cubic(s[4], s[5], s[6], depth + 1);
}

void TRunClipper::Quadratic(const Point& c, const Point& e, int depth) {
    if (Monotone(iLast.x, c.x, e.x) && Monotone(iLast.y, c.y, e.y)) {
        Point p0 = iLast, p1 = c, p2 = e;
        iLast = e;
        if (ClipQuadraticToRect(p0, p1, p2, *iClip)) {
            Contour& run = Run(p0);
            run.AppendPoint(OutlinePoint(p1, PointType::Quadratic));
            run.AppendPoint(OutlinePoint(p2));
        }
        if (!InsideHalfOpen(e)) iRun = nullptr;
        return;
    }
    if (depth >= kMaxCurveDepth) {
        LineTo(e);
        return;
    }
    Point l = FloorMean(iLast, c), r = FloorMean(c, e), m = FloorMean(l, r);
    Quadratic(l, m, depth + 1);
    Quadratic(r, e, depth + 1);
}

namespace {

// Whether any of a curve lies in the rectangle, edges included: its ends, or else a stretch of
// one of its pieces (each quadratic control point in a row makes one, between the implied
// on-curve points). points[0] is its start, points[count - 1] its end.
bool CurveReachesRect(const OutlinePoint* points, size_t count, const Rect& clip) {
    if (clip.Contains(points[0].ToPoint()) || clip.Contains(points[count - 1].ToPoint())) return true;
    const RectFP rect(clip);
    auto fp = [](const OutlinePoint& p) { return PointFP(p.x, p.y); };
    if (points[1].type == PointType::Cubic) {
        const PointFP curve[4] = {fp(points[0]), fp(points[1]), fp(points[2]), fp(points[3])};
        return CurveMeetsRect(curve, 3, rect);
    }
    PointFP start = fp(points[0]);
    for (size_t i = 1; i + 1 < count; ++i) {
        const PointFP control = fp(points[i]);
        const PointFP next = i + 2 < count ? Mid(control, fp(points[i + 1])) : fp(points[i + 1]);
        const PointFP curve[3] = {start, control, next};
        if (CurveMeetsRect(curve, 2, rect)) return true;
        start = next;
    }
    return false;
}

}  // namespace

void TRunClipper::KeepCurve(const OutlinePoint* points, size_t count) {
    const Point end = points[count - 1].ToPoint();
    if (CurveReachesRect(points, count, *iClip)) {
        Contour& run = Run(iLast);
        for (size_t i = 1; i < count; ++i) run.AppendPoint(points[i]);
    }
    iLast = end;
    if (!InsideHalfOpen(end)) iRun = nullptr;
}

namespace {

// The runs of an open contour with its curves kept whole where they reach the rectangle:
// lines go through the run clipper, and each curve, from one on-curve point to the next, is
// kept with its own points or left out. False, with the runs unfinished, for a contour that
// does not start and end on the curve or holds points that do not make curves (a cubic
// control point that is not one of two, types above 2): the walks read those in their own
// ways, which the caller then takes.
bool AppendRunsKeepingCurves(TRunClipper& runs, const OutlinePoint* points, size_t count) {
    if (count < 2) return true;
    if (points[0].type != PointType::OnCurve) return false;
    runs.Start(points[0].ToPoint());
    size_t i = 1;
    while (i < count) {
        const int32_t type = points[i].type;
        if (type == PointType::OnCurve) {
            runs.LineTo(points[i].ToPoint());
            ++i;
            continue;
        }
        size_t end = i;  // the on-curve point that ends the curve
        if (type == PointType::Quadratic) {
            while (end < count && points[end].type == PointType::Quadratic) ++end;
        } else if (type == PointType::Cubic && i + 1 < count && points[i + 1].type == PointType::Cubic) {
            end = i + 2;
        } else {
            return false;
        }
        if (end >= count || points[end].type != PointType::OnCurve) return false;
        runs.KeepCurve(points + i - 1, end - i + 2);
        i = end + 1;
    }
    return true;
}

// The runs of an open contour with every segment that reaches the rectangle (edges included)
// kept whole, lines as curves, each run beginning with the segment before its first, whole
// too (see MContour::AppendClippedToRect). False, with the runs unfinished, for a contour whose
// points do not make segments (see AppendRunsKeepingCurves).
bool AppendWholeSegmentRuns(Outline& output, const ContourView& contour, const Rect& rect) {
    const size_t count = contour.PointCount();
    const OutlinePoint* const outline = contour.HasOutlinePoints() ? contour.OutlinePoints() : nullptr;
    const Point* const plain = outline ? nullptr : contour.Points();
    auto type = [&](size_t i) { return outline ? outline[i].type : int32_t(PointType::OnCurve); };
    auto at = [&](size_t i) { return outline ? outline[i] : OutlinePoint(plain[i]); };
    if (count < 2) return true;
    if (type(0) != PointType::OnCurve) return false;
    const RectFP within(rect);
    OrvalisCore::Contour* run = nullptr;
    size_t before = count;  // the start of the segment before, count when there is none
    for (size_t i = 0; i + 1 < count;) {
        size_t end = i + 1;  // the on-curve point that ends the segment
        const int32_t kind = type(end);
        if (kind == PointType::Quadratic) {
            while (end < count && type(end) == PointType::Quadratic) ++end;
        } else if (kind == PointType::Cubic) {
            if (end + 1 >= count || type(end + 1) != PointType::Cubic) return false;
            end += 2;
        } else if (kind != PointType::OnCurve) {
            return false;
        }
        if (end >= count || type(end) != PointType::OnCurve) return false;
        bool reaches;
        if (end == i + 1) {
            // A line reaches the rectangle when an end lies in it, never when both ends lie
            // beyond one side of it, and otherwise where it crosses it.
            const OutlinePoint a = at(i), b = at(end);
            const Point ends[2] = {a.ToPoint(), b.ToPoint()};
            reaches = rect.Contains(ends[0]) || rect.Contains(ends[1]) ||
                      (!BeyondOneSide(ends, 2, rect) &&
                       within.ClipLine(PointFP(a.x, a.y), PointFP(b.x, b.y), nullptr, nullptr));
        } else {
            reaches = CurveReachesRect(outline + i, end - i + 1, rect);
        }
        if (reaches) {
            if (!run) {
                run = &output.AppendContour();
                for (size_t k = before < count ? before : i; k < i; ++k) run->AppendPoint(at(k));
                run->AppendPoint(at(i));
            }
            for (size_t k = i + 1; k <= end; ++k) run->AppendPoint(at(k));
        } else {
            run = nullptr;
        }
        before = i;
        i = end;
    }
    return true;
}

// The runs of an open contour inside a rectangle in doubles, each point converted to
// display units as it is written (see AppendRunsInDisplayUnits).
class TDisplayRuns {
public:
    TDisplayRuns(Outline& output, const RectFP& rect, const TViewTransform& view)
        : iOutput(&output), iRect(rect), iView(&view) {}

    void Move(const OutlinePointFP& p) {
        iLast = p.ToPointFP();
        iRun = nullptr;
    }
    void Line(const OutlinePointFP& p) {
        const PointFP to = p.ToPointFP();
        PointFP a, b;
        if (iRect.ClipLine(iLast, to, &a, &b)) {
            // A run goes on from a line that ended inside; a line that only touches the
            // rectangle at a point starts none.
            if (iRun && a == iLast) {
                iRun->AppendPoint(Shown(b, PointType::OnCurve));
            } else if (!(a == b)) {
                Begin(a);
                iRun->AppendPoint(Shown(b, PointType::OnCurve));
            }
        }
        iLast = to;
        if (!Inside(iLast)) iRun = nullptr;
    }
    void Quadratic(const OutlinePointFP& c, const OutlinePointFP& e) {
        const PointFP points[3] = {iLast, c.ToPointFP(), e.ToPointFP()};
        Curve(points, 2);
    }
    void Cubic(const OutlinePointFP& c1, const OutlinePointFP& c2, const OutlinePointFP& e) {
        const PointFP points[4] = {iLast, c1.ToPointFP(), c2.ToPointFP(), e.ToPointFP()};
        Curve(points, 3);
    }

private:
    bool Inside(const PointFP& p) const {
        return p.x >= iRect.minX && p.x <= iRect.maxX && p.y >= iRect.minY && p.y <= iRect.maxY;
    }
    OutlinePoint Shown(const PointFP& p, int32_t type) const {
        PointFP d;
        iView->MapToDisplay(p, d, true);
        return OutlinePoint(RoundChecked(d.x, ErrorCode::Overflow), RoundChecked(d.y, ErrorCode::Overflow), type);
    }
    void Begin(const PointFP& p) {
        iRun = &iOutput->AppendContour();
        iRun->AppendPoint(Shown(p, PointType::OnCurve));
    }
    void Curve(const PointFP* points, int degree) {
        TCurveSpan spans[kMaxCurveSpans];
        const size_t count = CurveSpansInRect(points, degree, iRect, spans);
        const int32_t control = degree == 2 ? PointType::Quadratic : PointType::Cubic;
        for (size_t i = 0; i < count; ++i) {
            PointFP stretch[4];
            CurveBetween(points, degree, spans[i], stretch);
            // A stretch from the curve's start goes on with the run its start ended inside.
            if (!iRun || spans[i].start > 0) Begin(stretch[0]);
            for (int k = 1; k < degree; ++k) iRun->AppendPoint(Shown(stretch[k], control));
            iRun->AppendPoint(Shown(stretch[degree], PointType::OnCurve));
        }
        iLast = points[degree];
        if (count == 0 || spans[count - 1].end < 1 || !Inside(iLast)) iRun = nullptr;
    }

    Outline* iOutput;
    RectFP iRect;
    const TViewTransform* iView;
    OrvalisCore::Contour* iRun = nullptr;  // the contour of the open run, if any
    PointFP iLast;
};

}  // namespace

void AppendRunsInDisplayUnits(Outline& outline, const ContourView& contour, const RectFP& rect,
                              const TViewTransform& view) {
    const size_t count = contour.PointCount();
    if (count < 2 || rect.IsEmpty()) return;
    std::vector<OutlinePointFP> points;
    points.reserve(count);
    for (size_t i = 0; i < count; ++i) points.emplace_back(contour.Point(i));
    TDisplayRuns runs(outline, rect, view);
    WalkOutlinePoints(points.data(), count, false, runs);
}

// ---- Line crossings

void TLineCrossings::LineTo(const Point& p) {
    Point crossing;
    // Parallel lines give 19; 17 means the crossing lies beyond int32 and so beyond the
    // segment.
    if (LineIntersection(crossing, iLineStart, iLineEnd, iLast, p, nullptr).Code() == ErrorCode::None &&
        PointInSegmentBounds(iLast, p, crossing) && (iCrossings.empty() || iCrossings.back().point != crossing))
        iCrossings.push_back({crossing, iLast});
    iLast = p;
}

// ---- Clipping contours and paths

int32_t MPath::ClipState(const Rect& clip) const {
    const size_t n = ContourCount();
    if (n == 0 || clip == Rect::Everything()) return 0;
    auto outside = [&clip](int32_t x, int32_t y) {
        return x < clip.minX || x > clip.maxX || y < clip.minY || y > clip.maxY;
    };
    bool anyOutside = false, anyOffCurve = false;
    const bool curves = MayHaveCurves();
    for (size_t i = 0; i < n; ++i) {
        ContourView c = Contour(i);
        const size_t m = c.PointCount();
        if (const OutlinePoint* p = c.OutlinePoints()) {
            for (size_t j = 0; j < m; ++j) {
                if (!anyOutside && outside(p[j].x, p[j].y)) {
                    if (!curves) return 1;
                    anyOutside = true;
                }
                if (p[j].type != PointType::OnCurve) anyOffCurve = true;
                if (anyOutside && anyOffCurve) return 2;
            }
        } else if (const Point* q = c.Points()) {
            for (size_t j = 0; j < m && !anyOutside; ++j) {
                if (outside(q[j].x, q[j].y)) {
                    if (!curves) return 1;
                    anyOutside = true;
                }
            }
            if (anyOutside && anyOffCurve) return 2;
        }
    }
    return anyOutside ? 1 : 0;
}

void MContour::AppendClippedToRect(Outline& outline, const Rect& r, CurvesAtEdges curves) const {
    // Nothing lies inside an empty rectangle, as Rect::ClipLine finds for lines. (The curve
    // cuts land within a quarter unit of a bound, which a band of no width cannot take.)
    if (r.IsEmpty()) return;
    const ContourView view = Contour(0);
    // Pieces are gathered aside: this contour may be a view into outline itself.
    Outline pieces;
    if (!view.Closed()) {
        TRunClipper runs(pieces, r);
        bool kept = false;
        if (curves == CurvesAtEdges::AllKeptWhole)
            kept = AppendWholeSegmentRuns(pieces, view, r);
        else if (curves == CurvesAtEdges::KeptWhole && view.HasOutlinePoints())
            kept = AppendRunsKeepingCurves(runs, view.OutlinePoints(), view.PointCount());
        if (!kept) {
            // Cut at the edges; also a contour whose points do not make segments, which the
            // walks read in their own ways.
            pieces.Contours().clear();
            TRunClipper cuts(pieces, r);
            if (view.HasOutlinePoints())
                TraverseOutlinePoints(cuts, view.OutlinePoints(), view.PointCount(), false);
            else
                TraversePoints(cuts, view.Points(), view.PointCount(), false);
        }
    } else {
        const RectFP rect(r);
        std::vector<OutlinePointFP> first, second;
        TBandClipper onX(first, rect, true, rect.minX, rect.maxX);
        if (view.HasOutlinePoints())
            TraverseOutlinePoints(onX, view.OutlinePoints(), view.PointCount(), true);
        else
            TraversePoints(onX, view.Points(), view.PointCount(), true);
        TBandClipper onY(second, rect, false, rect.minY, rect.maxY);
        TraverseOutlinePoints(onY, first.data(), first.size(), true);
        if (second.size() > 1) {
            OrvalisCore::Contour& c = pieces.AppendContour();
            c.SetClosed(true);
            // Every point lies within the hull of the contour's points and the rectangle.
            for (const OutlinePointFP& p : second)
                c.AppendPoint(OutlinePoint(RoundChecked(p.x, ErrorCode::Overflow),
                                           RoundChecked(p.y, ErrorCode::Overflow), p.type));
        }
    }
    for (OrvalisCore::Contour& c : pieces.Contours()) outline.Contours().push_back(std::move(c));
}

Outline MPath::ClipToRect(const Rect& clip, CurvesAtEdges curves) const {
    Outline out;
    for (size_t i = 0, n = ContourCount(); i < n; ++i) Contour(i).AppendClippedToRect(out, clip, curves);
    return out;
}

size_t MContour::SplitByLine(Outline& outline, const PointFP& origin, const PointFP& direction) const {
    const size_t n = PointCount();
    if (n == 0) return 0;
    TAffineTransform turn(1, 0, 0, 1, -origin.x, -origin.y);
    turn.Rotate(direction.x == 0 && direction.y == 0 ? 0 : std::atan2(-direction.y, direction.x));
    OrvalisCore::Contour turned(*this);
    for (size_t i = 0; i < n; ++i) {
        OutlinePoint p = turned.Point(i);
        OrvalisCore::Point q = p.ToPoint();
        turn.TransformRounded(q);
        turned.SetPoint(i, OutlinePoint(q, p.type));
    }
    Outline pieces;
    turned.AppendClippedToRect(pieces, Rect(INT32_MIN, 0, INT32_MAX, INT32_MAX));
    const size_t left = pieces.ContourCount();
    turned.AppendClippedToRect(pieces, Rect(INT32_MIN, INT32_MIN, INT32_MAX, 0));
    TAffineTransform back = turn;
    back.Invert();
    for (OrvalisCore::Contour& c : pieces.Contours()) {
        for (size_t i = 0, m = c.PointCount(); i < m; ++i) {
            OutlinePoint p = c.Point(i);
            OrvalisCore::Point q = p.ToPoint();
            back.TransformRounded(q);
            c.SetPoint(i, OutlinePoint(q, p.type));
        }
    }
    for (OrvalisCore::Contour& c : pieces.Contours()) outline.Contours().push_back(std::move(c));
    return left;
}

void AppendTransformedPoint(Contour& contour, const TAffineTransform& t, const PointFP& p, int32_t type) {
    PointFP q = p;
    t.Transform(q);
    contour.AppendPoint(
        OutlinePoint(RoundChecked(q.x * 64, ErrorCode::Overflow), RoundChecked(q.y * 64, ErrorCode::Overflow), type));
}

void PushTransformedPoint(std::vector<Point>& points, const TAffineTransform& t, const PointFP& p) {
    PointFP q = p;
    t.Transform(q);
    points.emplace_back(RoundChecked(q.x * 64, ErrorCode::Overflow), RoundChecked(q.y * 64, ErrorCode::Overflow));
}

}  // namespace OrvalisCore
