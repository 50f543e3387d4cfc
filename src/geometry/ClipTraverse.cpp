// The walks of contours and paths into the clipping receivers and the flattening
// traverser, each contour first cut to the clip rectangle when it crosses it.

#include "geometry/ClipToRect.h"
#include "geometry/Path.h"
#include "geometry/PathWalk.h"
#include "geometry/Traverse.h"

namespace OrvalisCore {

namespace {

PointFP AsFP(const OutlinePoint& p) { return PointFP(p.x, p.y); }
PointFP AsFP(const OutlinePointFP& p) { return PointFP(p.x, p.y); }
PointFP AsFP(const Point& p) { return PointFP(p.x, p.y); }

struct BandSteps {
    TBandClipper& t;
    template <class P>
    void Move(const P& p) {
        t.MoveTo(AsFP(p));
    }
    template <class P>
    void Line(const P& p) {
        t.LineTo(AsFP(p));
    }
    template <class P>
    void Quadratic(const P& c, const P& e) {
        t.QuadraticTo(AsFP(c), AsFP(e));
    }
    template <class P>
    void Cubic(const P& c1, const P& c2, const P& e) {
        t.CubicTo(AsFP(c1), AsFP(c2), AsFP(e));
    }
};

Point AsPoint(const OutlinePoint& p) { return p.ToPoint(); }
Point AsPoint(const Point& p) { return p; }

struct RunSteps {
    TRunClipper& t;
    template <class P>
    void Move(const P& p) {
        t.Start(AsPoint(p));
    }
    template <class P>
    void Line(const P& p) {
        t.LineTo(AsPoint(p));
    }
    void Quadratic(const OutlinePoint& c, const OutlinePoint& e) { t.QuadraticTo(c.ToPoint(), e.ToPoint()); }
    void Cubic(const OutlinePoint& c1, const OutlinePoint& c2, const OutlinePoint& e) {
        t.CubicTo(c1.ToPoint(), c2.ToPoint(), e.ToPoint());
    }
};

// The walk of the crossing collector: the start rules and the closing rule of
// WalkOutlinePoints, but curves, and the on-curve point that ends each, are passed over, so
// the next line runs from the last point before the curve. A run of quadratic control
// points at the end is followed by the usual closing line; a cubic ending at the start and
// an unusable point type end the walk without one.
void WalkCrossings(TLineCrossings& t, const OutlinePoint* points, size_t count, bool closed) {
    if (count < 2) return;
    OutlinePoint start = points[0];
    size_t end = count - 1;
    size_t i = 1;
    if (start.type == PointType::Quadratic) {
        const OutlinePoint& last = points[end];
        if (last.type == PointType::OnCurve) {
            start = last;
            --end;
        } else {
            start = WalkMidpoint(last, points[0], PointType::Quadratic);
        }
        i = 0;
    }
    t.Start(start.ToPoint());
    while (i <= end) {
        const OutlinePoint& p = points[i++];
        if (p.type == PointType::OnCurve) {
            t.LineTo(p.ToPoint());
        } else if (p.type == PointType::Quadratic) {
            bool ended = false;
            while (i <= end) {
                const OutlinePoint& q = points[i++];
                if (q.type == PointType::OnCurve) {
                    ended = true;
                    break;
                }
                if (q.type != PointType::Quadratic) return;
            }
            if (!ended) break;  // the control points ran to the end: close as usual
        } else {
            if (p.type != PointType::Cubic || i > end) return;
            ++i;
            if (i > end) return;
            ++i;
        }
    }
    const OutlinePoint& last = points[end];
    if (closed && !(start.x == last.x && start.y == last.y && start.type == last.type)) t.LineTo(start.ToPoint());
}

struct CrossingSteps {
    TLineCrossings& t;
    void Move(const Point& p) { t.Start(p); }
    void Line(const Point& p) { t.LineTo(p); }
};

// The walk of one contour's own points by its storage kind.
void WalkView(TBandClipper& t, const ContourView& c) {
    if (c.HasOutlinePoints())
        TraverseOutlinePoints(t, c.OutlinePoints(), c.PointCount(), c.Closed());
    else
        TraversePoints(t, c.Points(), c.PointCount(), c.Closed());
}
void WalkView(TRunClipper& t, const ContourView& c) {
    if (c.HasOutlinePoints())
        TraverseOutlinePoints(t, c.OutlinePoints(), c.PointCount(), c.Closed());
    else
        TraversePoints(t, c.Points(), c.PointCount(), c.Closed());
}
void WalkView(TLineCrossings& t, const ContourView& c) {
    if (c.HasOutlinePoints())
        TraverseOutlinePoints(t, c.OutlinePoints(), c.PointCount(), c.Closed());
    else
        TraversePoints(t, c.Points(), c.PointCount(), c.Closed());
}
void WalkView(TFlattenTraverser& t, const ContourView& c) {
    if (c.HasOutlinePoints())
        TraverseOutlinePoints(t, c.OutlinePoints(), c.PointCount(), c.Closed());
    else
        TraversePoints(t, c.Points(), c.PointCount(), c.Closed());
}

// One contour with the clipping prelude: a contour that crosses the clip rectangle is cut
// to it first and its pieces are walked.
template <class R>
void TraverseClipped(R& t, const ContourView& c, const Rect* clip) {
    if (clip && *clip == Rect::Everything()) clip = nullptr;
    if (clip && c.ClipState(*clip) != 0) {
        if (c.PointCount() < 2) return;
        Outline pieces;
        c.AppendClippedToRect(pieces, *clip);
        for (const OrvalisCore::Contour& piece : pieces.Contours()) WalkView(t, piece.View());
        return;
    }
    WalkView(t, c);
}

template <class R>
void TraversePath(R& t, const MPath& path, const Rect* clip) {
    for (size_t i = 0, n = path.ContourCount(); i < n; ++i) TraverseClipped(t, path.Contour(i), clip);
}

}  // namespace

void TraversePoints(TBandClipper& t, const Point* points, size_t count, bool closed) {
    BandSteps steps{t};
    WalkPoints(points, count, closed, steps);
}
void TraverseOutlinePoints(TBandClipper& t, const OutlinePoint* points, size_t count, bool closed) {
    BandSteps steps{t};
    WalkOutlinePoints(points, count, closed, steps);
}
void TraverseOutlinePoints(TBandClipper& t, const OutlinePointFP* points, size_t count, bool closed) {
    BandSteps steps{t};
    WalkOutlinePoints(points, count, closed, steps);
}
void TraversePoints(TRunClipper& t, const Point* points, size_t count, bool closed) {
    RunSteps steps{t};
    WalkPoints(points, count, closed, steps);
}
void TraverseOutlinePoints(TRunClipper& t, const OutlinePoint* points, size_t count, bool closed) {
    RunSteps steps{t};
    WalkOutlinePoints(points, count, closed, steps);
}
void TraversePoints(TLineCrossings& t, const Point* points, size_t count, bool closed) {
    CrossingSteps steps{t};
    WalkPoints(points, count, closed, steps);
}
void TraverseOutlinePoints(TLineCrossings& t, const OutlinePoint* points, size_t count, bool closed) {
    WalkCrossings(t, points, count, closed);
}

void MPath::Traverse(TFlattenTraverser& t, const Rect* clip) const { TraversePath(t, *this, clip); }
void MPath::Traverse(TBandClipper& t, const Rect* clip) const { TraversePath(t, *this, clip); }
void MPath::Traverse(TRunClipper& t, const Rect* clip) const { TraversePath(t, *this, clip); }
void MPath::Traverse(TLineCrossings& t, const Rect* clip) const { TraversePath(t, *this, clip); }

}  // namespace OrvalisCore
