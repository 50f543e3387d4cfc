#include "geometry/PathStroker.h"

#include <cmath>

#include "base/Rounding.h"
#include "geometry/FastPath.h"
#include "geometry/Line.h"
#include "geometry/Path.h"
#include "geometry/Traverse.h"

namespace OrvalisCore {

namespace {

int32_t Coord(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) throw Result(ErrorCode::Overflow);
    return int32_t(v);
}

Point Shifted(const Point& p, int64_t dx, int64_t dy) { return Point(Coord(p.x + dx), Coord(p.y + dy)); }

void Append(CFastPath& path, const Point& p) { path.AppendPoint(OutlinePoint(p)); }

// Feeds flattened geometry into the stroker as integer points.
class StrokerFeed : public TFlattenTraverser {
public:
    explicit StrokerFeed(PathStroker& stroker) : TFlattenTraverser(1), iStroker(stroker) {}
    void MoveTo(const PointFP& p) override { iStroker.MoveTo(Rounded(p)); }
    void LineTo(const PointFP& p) override { iStroker.LineTo(Rounded(p)); }

private:
    static Point Rounded(const PointFP& p) {
        return Point(RoundChecked(p.x, ErrorCode::Overflow), RoundChecked(p.y, ErrorCode::Overflow));
    }
    PathStroker& iStroker;
};

}  // namespace

PathStroker::PathStroker(CEnvelope& envelope, bool closed, const TStroke& stroke)
    : iContoursAtStart(envelope.ContourCount()),
      iClosed(closed),
      iSideA(&envelope.ResultPath()),
      iSideB(&envelope.WorkPath()),
      iStroke(&stroke) {
    if (!std::isfinite(stroke.width)) throw Result(ErrorCode::InvalidArgument);
    iSideOffset = stroke.width * 32;
    iCurveStep = stroke.width > 8 ? 127 : Round(stroke.width * 64) / 4 - 1;
    iSideA->BeginContour(false);
    iSideB->BeginContour(false);
}

void PathStroker::Traverse(const ContourView& contour, const Rect* clip) { TraverseToStroker(contour, *this, clip); }

PathStroker::Segment PathStroker::Offset(const Point& from, const Point& to) const {
    Segment s;
    s.dx = int64_t(to.x) - from.x;
    s.dy = int64_t(to.y) - from.y;
    double d = s.dx == 0   ? std::fabs(double(s.dy))
               : s.dy == 0 ? std::fabs(double(s.dx))
                           : std::sqrt(double(s.dx) * double(s.dx) + double(s.dy) * double(s.dy));
    double e = d == 0 ? 1 : iSideOffset / d;
    int64_t f = Round64(e * double(s.dx)), g = Round64(e * double(s.dy));
    s.a0 = Shifted(from, -g, f);
    s.a1 = Shifted(to, -g, f);
    s.b0 = Shifted(from, g, -f);
    s.b1 = Shifted(to, g, -f);
    return s;
}

void PathStroker::MoveTo(const Point& p) {
    if (iSegments == 0) iFirst = p;
    iCurrent = p;
    iPieceStarted = false;
}

void PathStroker::LineTo(const Point& q) {
    if (q == iCurrent) return;
    Segment s = Offset(iCurrent, q);
    if (!iPieceStarted) {
        // A new piece starts both sides afresh (after a clipped-away gap, a straight line).
        Append(*iSideA, s.a0);
        Append(*iSideB, s.b0);
        if (iSegments == 0) iFirstSegment = s;
        iPieceStarted = true;
    } else {
        Join(iCurrent, iLastSegment, s);
    }
    Append(*iSideA, s.a1);
    Append(*iSideB, s.b1);
    iLastSegment = s;
    iCurrent = q;
    ++iSegments;
}

void PathStroker::Join(const Point& vertex, const Segment& previous, const Segment& next) {
    if (previous.a1 == next.a0 && previous.b1 == next.b0) return;
    // Positive for a turn to the right (clockwise with y up): the left side is outside.
    __int128 turn = __int128(previous.dy) * next.dx - __int128(previous.dx) * next.dy;
    const bool leftIsA = iSideOffset >= 0;
    const bool outerA = turn == 0 || (turn > 0) == leftIsA;
    const bool outerB = turn == 0 || (turn < 0) == leftIsA;
    const bool round = iStroke->lineJoin == TStroke::RoundJoin;
    // Outside a corner the offset turns with the path: clockwise on the left side.
    // Inside a corner the two offset segments cross: the side is cut back to the crossing.
    // Where they do not (segments shorter than the offset), the side runs straight across.
    auto join = [&](CFastPath& side, const Point& start, const Point& from, const Point& to, const Point& end,
                    bool outer, bool left) {
        if (outer) {
            if (round)
                side.AppendCircularArc(vertex, from, to, left ? ArcDirection::Decreasing : ArcDirection::Increasing,
                                       false);
            else
                Append(side, to);
            return;
        }
        Point crossing;
        int32_t codes[2];
        if (LineIntersection(crossing, start, from, to, end, codes).Code() == 0 && codes[0] == SegmentPosition::On &&
            codes[1] == SegmentPosition::On)
            side.SetPoint(side.PointCount() - 1, OutlinePoint(crossing));
        else
            Append(side, to);
    };
    join(*iSideA, previous.a0, previous.a1, next.a0, next.a1, outerA, leftIsA);
    join(*iSideB, previous.b0, previous.b1, next.b0, next.b1, outerB, !leftIsA);
}

void PathStroker::CloseContour() {
    if (iSegments == 0 || iSideA->ContourCount() == 0 || iSideB->ContourCount() == 0 || !(iCurrent == iFirst)) return;
    Join(iFirst, iLastSegment, iFirstSegment);
    for (CFastPath* side : {iSideA, iSideB}) {
        size_t n = side->PointCount();
        if (n) side->SetPoint(0, side->Point(n - 1));
    }
}

void PathStroker::AddCap(const Point& centre, const Point& from, const Point& to, int64_t dx, int64_t dy) {
    switch (iStroke->lineCap) {
        case TStroke::RoundCap:
            // From the left side round the end to the right side: clockwise with y up.
            iSideA->AppendSemicircle(centre, from, to, iSideOffset >= 0 ? 3 : 1, false);
            break;
        case TStroke::SquareCap: {
            double d = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
            double e = d == 0 ? 0 : std::fabs(iSideOffset) / d;
            int64_t ex = Round64(e * double(dx)), ey = Round64(e * double(dy));
            Append(*iSideA, Shifted(from, ex, ey));
            Append(*iSideA, Shifted(to, ex, ey));
            Append(*iSideA, to);
            break;
        }
        default:
            Append(*iSideA, to);
            break;
    }
}

void PathStroker::EndContour(bool strokeMode) {
    CFastPath& a = *iSideA;
    CFastPath& b = *iSideB;
    if (a.PointCount() == 0 && b.PointCount() == 0) return;
    const size_t n = b.PointCount();
    if (iClosed || !strokeMode) {
        a.SetClosed(iClosed);
        a.BeginContour(iClosed);
        for (size_t i = n; i-- > 0;) a.AppendPoint(b.Point(i));
        return;
    }
    // The caps end on the right side's point, so its reversal starts one point further.
    AddCap(iCurrent, a.Point(a.PointCount() - 1).ToPoint(), b.Point(n - 1).ToPoint(), iLastSegment.dx,
           iLastSegment.dy);
    for (size_t i = n - 1; i-- > 0;) a.AppendPoint(b.Point(i));
    AddCap(iFirst, b.Point(0).ToPoint(), a.Point(0).ToPoint(), -iFirstSegment.dx, -iFirstSegment.dy);
    a.SetClosed(true);
}

void TraverseToStroker(const ContourView& contour, PathStroker& stroker, const Rect* clip) {
    const size_t n = contour.PointCount();
    if (n < 2) return;
    if (clip && !(*clip == Rect::Everything()) && contour.ClipState(*clip) != 0) {
        Outline pieces = contour.ClipToRect(*clip);
        for (const Contour& piece : pieces.Contours()) TraverseToStroker(piece.View(), stroker, nullptr);
        return;
    }
    StrokerFeed feed(stroker);
    if (contour.HasOutlinePoints())
        TraverseOutlinePoints(feed, contour.OutlinePoints(), n, contour.Closed());
    else
        TraversePoints(feed, contour.Points(), n, contour.Closed());
}

}  // namespace OrvalisCore
