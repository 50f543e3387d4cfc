#include "geometry/PathStroker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/Bezier.h"
#include "geometry/FastPath.h"
#include "geometry/Line.h"
#include "geometry/Path.h"

namespace OrvalisCore {

namespace {

// A quadratic piece whose legs both reach beyond this many curve steps, and turn by at most
// 1/kShallowTurn radian, counts as flat.
constexpr int32_t kLongLegSteps = 64;
constexpr double kShallowTurn = 16;

int32_t Coord(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) throw Result(ErrorCode::Overflow);
    return int32_t(v);
}

// An offset component: beyond 2^33 no point moved by it stays inside int32.
int64_t RoundOffset(double v) {
    if (!(std::fabs(v) < 8589934592.0)) throw Result(ErrorCode::Overflow);
    return Round64(v);
}

Point Moved(const Point& p, int64_t dx, int64_t dy) { return Point(Coord(p.x + dx), Coord(p.y + dy)); }

// Segments kept whole across the clip reach no farther than this from the origin (in 64ths of
// a pixel), nor pens farther from them, so that their offsets stay inside int32; beyond it they
// are cut at the clip.
constexpr int32_t kCurveReach = 1 << 30;

bool WithinCurveReach(const Rect& r) {
    return r.minX > -kCurveReach && r.minY > -kCurveReach && r.maxX < kCurveReach && r.maxY < kCurveReach;
}

// The average of two coordinates rounded down, without overflow.
int32_t Half(int32_t a, int32_t b) { return int32_t((int64_t(a) + b) >> 1); }
Point Midpoint(const Point& a, const Point& b) { return Point(Half(a.x, b.x), Half(a.y, b.y)); }

void Append(CFastPath& side, const Point& p, int32_t type = PointType::OnCurve) {
    side.AppendPoint(OutlinePoint(p, type));
}

Point LastPoint(const CFastPath& side) { return side.Point(side.PointCount() - 1).ToPoint(); }
void SetLastPoint(CFastPath& side, const Point& p) { side.SetPoint(side.PointCount() - 1, OutlinePoint(p)); }

// Where the lines through two segments cross; parallel lines give the midpoint of the
// first one's end and the second one's start. False when the crossing leaves int32.
bool Crossing(Point& out, const Point& p0, const Point& p1, const Point& q0, const Point& q1) {
    const uint32_t code = LineIntersection(out, p0, p1, q0, q1, nullptr).Code();
    if (code == ErrorCode::ParallelLines) {
        out = Midpoint(p1, q0);
        return true;
    }
    return code == 0;
}

bool OutsideBounds(const Point& p, const Point& a, const Point& b) {
    return (p.x < a.x && p.x < b.x) || (p.x > a.x && p.x > b.x) || (p.y < a.y && p.y < b.y) ||
           (p.y > a.y && p.y > b.y);
}

// One side of a closed outline that starts on the curve: what lies on the inner side of the
// line where x (onX) or y is bound (inner: at or above it when lower, at or below it otherwise).
// Lines are cut where they cross the line and left out beyond it, curves kept whole where any
// of their points lies inside and left out otherwise; a point beyond the line is joined to the
// next one kept by a straight line, which stays beyond it too.
void CutLinesAtBound(const OutlinePoint* in, size_t n, std::vector<OutlinePoint>& out, bool onX, int32_t bound,
                     bool lower) {
    out.clear();
    if (n == 0 || in[0].type != PointType::OnCurve) {
        out.assign(in, in + n);
        return;
    }
    auto coordinate = [onX](const OutlinePoint& p) { return onX ? p.x : p.y; };
    auto inside = [&](const OutlinePoint& p) { return lower ? coordinate(p) >= bound : coordinate(p) <= bound; };
    auto crossing = [&](const OutlinePoint& a, const OutlinePoint& b) {
        const double t = (double(bound) - coordinate(a)) / (double(coordinate(b)) - coordinate(a));
        const int32_t other = Round((onX ? a.y : a.x) + t * ((onX ? double(b.y) : double(b.x)) - (onX ? a.y : a.x)));
        return onX ? OutlinePoint(bound, other) : OutlinePoint(other, bound);
    };
    auto put = [&out](const OutlinePoint& p) {
        if (out.empty() || !(out.back().x == p.x && out.back().y == p.y && out.back().type == p.type)) out.push_back(p);
    };
    OutlinePoint start = in[0];
    size_t i = 1;
    while (i <= n) {
        // The segment from start through the control points before the next point on the
        // curve (the first point again at the end).
        size_t end = i;
        while (end < n && in[end].type != PointType::OnCurve) ++end;
        const OutlinePoint last = end < n ? in[end] : in[0];
        bool reaches = inside(start) || inside(last);
        for (size_t k = i; k < end && !reaches; ++k) reaches = inside(in[k]);
        if (end > i) {
            if (!reaches) {
                // A curve wholly beyond, as a cap at the far end of a line kept whole: left out
                // like a line.
            } else {
                put(OutlinePoint(start.x, start.y));
                for (size_t k = i; k < end; ++k) out.push_back(in[k]);
                out.push_back(last);
            }
        } else if (inside(start)) {
            put(start);
            put(inside(last) ? last : crossing(start, last));
        } else if (inside(last)) {
            put(crossing(start, last));
            put(last);
        }
        start = last;
        i = end + 1;
    }
}

}  // namespace

TPathStroker::TPathStroker(CEnvelope& envelope, bool closed, const TStroke& stroke)
    : iContoursAtStart(envelope.ContourCount()),
      iClosed(closed),
      iSideA(&envelope.ResultPath()),
      iSideB(&envelope.WorkPath()),
      iWidth(stroke.width),
      iCap(stroke.lineCap),
      iJoin(stroke.lineJoin),
      iMiterLimit(stroke.miterLimit) {
    if (!std::isfinite(stroke.width) || stroke.width < 0 || !std::isfinite(stroke.miterLimit))
        throw Result(ErrorCode::InvalidArgument);
    iHalfWidth = stroke.width * 32;
    // Wide pens need no finer detail than 127/64 pixel; the step is both the distance
    // below which two offset points count as one and the leg length of a flat curve. Thin
    // pens keep the step of a 0.3-pixel pen: a smaller one would split every quadratic
    // curve down to its 64ths, tens of thousands of pieces each.
    iStep = stroke.width > 8 ? 127 : std::max(3, Round(stroke.width * 64) / 4 - 1);
    iSideA->BeginContour(false);
    iSideB->BeginContour(false);
}

double TPathStroker::Reach(const TStroke& pen) {
    if (!(pen.width >= 0 && std::isfinite(pen.width))) return INFINITY;
    double factor = pen.lineCap == TStroke::SquareCap ? std::sqrt(2.0) : 1.0;
    if (pen.lineJoin != TStroke::RoundJoin) {
        // A miter within the limit ends at most limit half widths out; one cut at the limit
        // ends where the cut, limit half widths out, meets a side, at most a half width
        // across.
        if (!(pen.miterLimit >= 1 && std::isfinite(pen.miterLimit))) return INFINITY;
        factor = std::max(factor, std::hypot(pen.miterLimit, 1.0));
    }
    // The curves of round caps and joins bulge up to 0.04 % beyond their circle, and the
    // outline's points are rounded to 64ths.
    return pen.width / 2 * factor * 1.001 + 2.0 / 64;
}

void TPathStroker::JumpTo(const Point& p) {
    iCurrent = p;
    iHasSegment = false;
}

void TPathStroker::NoteReach(const Point& p) {
    // Chords of curves lie within a pixel of the box, and the sides of curves start there;
    // lines kept whole may reach far beyond.
    const Rect& b = *iCurveBox;
    if (int64_t(p.x) < int64_t(b.minX) - 64 || int64_t(p.y) < int64_t(b.minY) - 64 ||
        int64_t(p.x) > int64_t(b.maxX) + 64 || int64_t(p.y) > int64_t(b.maxY) + 64)
        iBeyondClip = true;
}

void TPathStroker::StartContour(const Point& p) {
    // Each piece of a clipped contour is finished, capped, before the next one starts: sides
    // Side A's path keeps the piece's outline; side B's last contour is reused.
    // running on from one piece to the next would fill a band between them, across the clip.
    if (iContoursStarted > 0 && iLinesWholeAtClip && iSideA->PointCount() + iSideB->PointCount() > 0) {
        Finish(true);
        iSideA->BeginContour(false);
        iSideB->SetSize(0);
    }
    iFirst = iCurrent = p;
    ++iContoursStarted;
    iHasSegment = false;
}

void TPathStroker::TraverseContour(const ContourView& contour, const Rect* clip) {
    const size_t n = contour.PointCount();
    if (n < 2) return;
    if (clip && !(*clip == Rect::Everything()) && contour.ClipState(*clip) != 0) {
        // The curves whole, and for an outline cut to the clip afterwards the lines too, each
        // run of them with the segment before it: what shows is then stroked from the same
        // segments, joined the same way, as where the contour is stroked whole. The halves of
        // curves beyond the box grown by the stroke's reach show nothing, nor do their chords
        // and the joins at the chords' ends, which the stroke takes no farther than its reach.
        // (Closed contours, contours reaching beyond kCurveReach and pens reaching as far are
        // cut at the clip.)
        const double reach = std::ceil(Reach(TStroke{iWidth, iCap, iJoin, iMiterLimit, nullptr}) * 64);
        const bool whole = !contour.Closed() && reach < kCurveReach && WithinCurveReach(contour.Bounds());
        const CurvesAtEdges kept = !whole              ? CurvesAtEdges::Cut
                                   : iLinesWholeAtClip ? CurvesAtEdges::AllKeptWhole
                                                       : CurvesAtEdges::KeptWhole;
        Outline pieces = contour.ClipToRect(*clip, kept);
        const int64_t grow = whole ? int64_t(reach) : 0;
        const Rect box(SaturateInt32(clip->minX - grow), SaturateInt32(clip->minY - grow),
                       SaturateInt32(clip->maxX + grow), SaturateInt32(clip->maxY + grow));
        if (whole) iCurveBox = &box;
        if (kept == CurvesAtEdges::AllKeptWhole) iClip = *clip;
        for (const Contour& piece : pieces.Contours())
            if (piece.PointCount() > 1) TraverseContour(piece.View(), nullptr);
        iCurveBox = nullptr;
        return;
    }
    if (const OutlinePoint* points = contour.OutlinePoints()) {
        for (size_t i = 0; i < n; ++i)
            if (points[i].type != PointType::OnCurve) return TraverseCurvedContour(points, n, contour.Closed());
        StartContour(points[0].ToPoint());
        for (size_t i = 1; i < n; ++i) LineTo(points[i].ToPoint());
        if (contour.Closed() && !(points[n - 1].ToPoint() == iFirst)) LineTo(iFirst);
        return;
    }
    TraversePoints(contour.Points(), n, contour.Closed());
}

void TPathStroker::TraversePoints(const Point* points, size_t count, bool closed) {
    if (count < 2) return;
    StartContour(points[0]);
    for (size_t i = 1; i < count; ++i) LineTo(points[i]);
    if (closed && !(points[count - 1] == points[0])) LineTo(points[0]);
}

void TPathStroker::TraversePath(const MPath& path, const Rect* clip) {
    for (size_t i = 0, n = path.ContourCount(); i < n; ++i) TraverseContour(path.Contour(i), clip);
}

void TPathStroker::TraverseCurvedContour(const OutlinePoint* points, size_t count, bool closed) {
    if (count < 2) return;
    size_t i = 0, end = count;
    Point start = points[0].ToPoint();
    if (points[0].type == PointType::Quadratic) {
        // A curve through the start: begin between the last and the first control point,
        // or at the last point when that lies on the curve.
        if (points[count - 1].type == PointType::Quadratic) {
            start = Midpoint(points[count - 1].ToPoint(), start);
        } else {
            start = points[count - 1].ToPoint();
            end = count - 1;
        }
    } else {
        i = 1;
    }
    StartContour(start);
    // The point after index j, running past the end back to the start.
    auto at = [&](size_t j) { return j < end ? points[j] : OutlinePoint(start); };
    while (i < end) {
        const OutlinePoint p = points[i];
        if (p.type == PointType::OnCurve) {
            LineTo(p.ToPoint());
            ++i;
        } else if (p.type == PointType::Quadratic) {
            const OutlinePoint next = at(i + 1);
            if (next.type == PointType::Quadratic) {
                QuadraticTo(p.ToPoint(), Midpoint(p.ToPoint(), next.ToPoint()));
                ++i;
            } else if (next.type == PointType::OnCurve) {
                QuadraticTo(p.ToPoint(), next.ToPoint());
                i += 2;
            } else {
                break;
            }
        } else {
            const OutlinePoint c2 = at(i + 1), e = at(i + 2);
            if (i + 1 >= end || c2.type != PointType::Cubic || e.type != PointType::OnCurve) break;
            CubicTo(p.ToPoint(), c2.ToPoint(), e.ToPoint());
            i += 3;
        }
    }
    if (closed && !(iCurrent == start)) LineTo(start);
}

void TPathStroker::SetSegmentOffsets(const Point& v, const Point& q, const Direction& d, int slot) {
    const double dx = double(d.dx), dy = double(d.dy);
    const double length = d.dx == 0 ? std::fabs(dy) : d.dy == 0 ? std::fabs(dx) : std::sqrt(dx * dx + dy * dy);
    const double e = length == 0 ? 1 : iHalfWidth / length;
    const int64_t f = RoundOffset(e * dx), g = RoundOffset(e * dy);
    iA[slot] = {Moved(v, -g, f), Moved(q, -g, f)};
    iB[slot] = {Moved(v, g, -f), Moved(q, g, -f)};
}

// The step of a new segment from the current point: the start of the sides for the first
// segment of a contour, else the join from the previous segment.
void TPathStroker::FirstSegmentOrJoin(const Point& q) {
    if (!iHasSegment) {
        if (iContoursStarted == 1 && !iHasFirstSegment) {
            iHasFirstSegment = true;
            iFirstSegmentStart = iCurrent;
            iFirstSegmentEnd = q;
            iFirstDirection = iDirection;
        }
        Append(*iSideA, iA[kCurrent].start);
        Append(*iSideB, iB[kCurrent].start);
        iHasSegment = true;
    } else {
        Join();
    }
}

void TPathStroker::LineTo(const Point& q) {
    if (q == iCurrent) return;
    if (iCurveBox && iLinesWholeAtClip) {
        NoteReach(iCurrent);
        NoteReach(q);
    }
    iPreviousDirection = iDirection;
    iDirection = {int64_t(q.x) - iCurrent.x, int64_t(q.y) - iCurrent.y};
    SetSegmentOffsets(iCurrent, q, iDirection, kCurrent);
    FirstSegmentOrJoin(q);
    Append(*iSideA, iA[kCurrent].end);
    Append(*iSideB, iB[kCurrent].end);
    iCurrent = q;
    iA[kPrevious] = iA[kCurrent];
    iB[kPrevious] = iB[kCurrent];
    iLastWasCurve = false;
}

void TPathStroker::Join() {
    if (iA[kPrevious].end == iA[kCurrent].start && iB[kPrevious].end == iB[kCurrent].start) return;
    const __int128 turn = __int128(iPreviousDirection.dy) * iDirection.dx - __int128(iPreviousDirection.dx) * iDirection.dy;
    if (turn < 0) {
        InnerJoin(*iSideA, iA[kPrevious], iA[kCurrent]);
        OuterJoin(*iSideB, iB[kPrevious], iB[kCurrent], false);
    } else if (turn > 0) {
        OuterJoin(*iSideA, iA[kPrevious], iA[kCurrent], true);
        InnerJoin(*iSideB, iB[kPrevious], iB[kCurrent]);
    } else {  // a reversal: both sides go round the end
        OuterJoin(*iSideA, iA[kPrevious], iA[kCurrent], true);
        OuterJoin(*iSideB, iB[kPrevious], iB[kCurrent], false);
    }
}

bool TPathStroker::WithinStep(const Point& a, const Point& b) const {
    return std::llabs(int64_t(a.x) - b.x) <= iStep && std::llabs(int64_t(a.y) - b.y) <= iStep;
}

void TPathStroker::InnerJoin(CFastPath& side, const Segment& p, const Segment& s) {
    if (WithinStep(p.end, s.start)) return;
    if (iLastWasCurve) Append(side, s.start);
    Point crossing;
    if (!Crossing(crossing, p.start, p.end, s.start, s.end)) crossing = Midpoint(p.end, s.start);
    if (OutsideBounds(crossing, p.start, p.end)) {
        // The sides do not cross within the previous segment: run straight across.
        Append(side, s.start);
    } else if (iLastWasCurve) {
        Append(side, crossing);
    } else if (!OutsideBounds(crossing, s.start, s.end)) {
        SetLastPoint(side, crossing);  // cut the corner back to where the sides cross
    } else {
        Append(side, p.end);
    }
}

void TPathStroker::OuterJoin(CFastPath& side, const Segment& p, const Segment& s, bool sideA) {
    if (WithinStep(p.end, s.start)) return;
    if (iJoin == TStroke::RoundJoin) {
        // Side A lies to the left of the direction of travel, so its outer corners turn
        // with decreasing angle; side B's the other way.
        side.AppendCircularArc(iCurrent, p.end, s.start, sideA ? ArcDirection::Decreasing : ArcDirection::Increasing,
                               false);
        return;
    }
    // Bevel and miter joins alike: the sides meet where their lines cross, unless that
    // lies beyond the miter limit, where the corner is cut square to its bisector.
    Point miter;
    if (!Crossing(miter, p.start, p.end, s.start, s.end)) return;
    const double vx = double(miter.x) - iCurrent.x, vy = double(miter.y) - iCurrent.y;
    const double r = std::sqrt(vx * vx + vy * vy) / 64;
    if (r == 0 || iMiterLimit >= 2 * r / iWidth) {
        Append(side, miter);
        return;
    }
    const double reach = iMiterLimit * iWidth / 2 * 64 / (r * 64);
    const double mx = iCurrent.x + vx * reach, my = iCurrent.y + vy * reach;
    // The cut line through M, square to the line from the current point to the miter.
    const double nx = mx - vy, ny = my + vx;
    auto cut = [&](const Segment& seg, Point& out) {
        double x, y;
        const uint32_t code = LineIntersection(x, y, seg.start.x, seg.start.y, seg.end.x, seg.end.y, mx, my, nx, ny,
                                               nullptr)
                                  .Code();
        if (code == ErrorCode::ParallelLines) {
            x = (seg.end.x + mx) / 2;
            y = (seg.end.y + my) / 2;
        } else if (code != 0) {
            return false;
        }
        if (!FitsInt32(x) || !FitsInt32(y)) return false;
        out = Point(Round(x), Round(y));
        return true;
    };
    Point j1, j2;
    if (cut(p, j1)) {
        if (iLastWasCurve)
            Append(side, j1);
        else
            SetLastPoint(side, j1);
    } else {
        return;
    }
    if (cut(s, j2)) Append(side, j2);
}

bool TPathStroker::IsFlat(const Point* points, int n) const {
    auto isShort = [&](const Point& a, const Point& b) { return WithinStep(a, b); };
    if (n == 2) {
        if (isShort(points[0], points[1]) || isShort(points[1], points[2])) return true;
        // Long legs that hardly turn are offset as they are: their offset curve is off by
        // under 1/4000 of the pen. Halving them until a leg is short would take as many
        // pieces as the curve is long in steps, millions for a control point far away.
        const int64_t reach = int64_t(kLongLegSteps) * std::max(iStep, 1);
        auto isLong = [&](const Point& a, const Point& b) {
            return std::llabs(int64_t(a.x) - b.x) > reach || std::llabs(int64_t(a.y) - b.y) > reach;
        };
        if (!isLong(points[0], points[1]) || !isLong(points[1], points[2])) return false;
        const double ax = double(points[1].x) - points[0].x, ay = double(points[1].y) - points[0].y;
        const double bx = double(points[2].x) - points[1].x, by = double(points[2].y) - points[1].y;
        const double dot = ax * bx + ay * by, cross = ax * by - ay * bx;
        return dot > 0 && std::fabs(cross) * kShallowTurn <= dot;
    }
    // A cubic is flat when no two consecutive long legs turn by more than a right angle.
    int64_t lx[3], ly[3];
    int legs = 0;
    for (int i = 0; i < 3; ++i) {
        if (isShort(points[i], points[i + 1])) continue;
        lx[legs] = int64_t(points[i + 1].x) - points[i].x;
        ly[legs] = int64_t(points[i + 1].y) - points[i].y;
        ++legs;
    }
    for (int i = 0; i + 1 < legs; ++i)
        if (__int128(lx[i]) * lx[i + 1] + __int128(ly[i]) * ly[i + 1] < 0) return false;
    return true;
}

void TPathStroker::QuadraticTo(const Point& control, const Point& end) {
    const Point points[3] = {iCurrent, control, end};
    StrokeCurve(points, 2);
}

void TPathStroker::CubicTo(const Point& control1, const Point& control2, const Point& end) {
    const Point points[4] = {iCurrent, control1, control2, end};
    StrokeCurve(points, 3);
}

void TPathStroker::StrokeCurve(const Point* points, int n) {
    // The pieces wait on a stack, stored from the end backwards as FreeType's rasterizer
    // does: the top piece runs from stack[top + n] (its start) down to stack[top] (its
    // end). Splitting the top piece leaves its second half in place and puts the first on
    // top of it, so pieces come off the stack in path order.
    constexpr int kStack = 36;
    Point stack[kStack];
    for (int i = 0; i <= n; ++i) stack[n - i] = points[i];
    int top = 0;
    // Pieces beyond the curve box are stroked as chords between their ends moved to within a
    // pixel of the box (a point beyond a side stays beyond it), so that no chord reaches out
    // far. The stroke jumps to the chords and back to the curve where a piece near the box
    // is stroked, or at the curve's end, without joins: a join there would move the end of the
    // offset piece before it, while the sides run straight from one to the other beyond
    // the box.
    bool aside = false;
    auto nearBox = [&](const Point& p) {
        const Rect& b = *iCurveBox;
        return Point(SaturateInt32(std::clamp<int64_t>(p.x, int64_t(b.minX) - 64, int64_t(b.maxX) + 64)),
                     SaturateInt32(std::clamp<int64_t>(p.y, int64_t(b.minY) - 64, int64_t(b.maxY) + 64)));
    };
    for (;;) {
        Point* arc = stack + top;
        Point piece[4];
        for (int i = 0; i <= n; ++i) piece[i] = arc[n - i];
        if (iCurveBox && BeyondOneSide(piece, n + 1, *iCurveBox)) {
            if (!aside) JumpTo(nearBox(piece[0]));
            LineTo(nearBox(piece[n]));
            aside = true;
            if (top == 0) break;
            top -= n;
            continue;
        }
        if (!IsFlat(piece, n) && top + 2 * n + 1 <= kStack) {
            // de Casteljau at t = 1/2, written reversed: arc[0..n] the second half,
            // arc[n..2n] the first.
            if (n == 2) {
                const Point a = Midpoint(piece[0], piece[1]), b = Midpoint(piece[1], piece[2]), m = Midpoint(a, b);
                arc[4] = piece[0];
                arc[3] = a;
                arc[2] = m;
                arc[1] = b;
                arc[0] = piece[2];
            } else {
                const Point a = Midpoint(piece[0], piece[1]), b = Midpoint(piece[1], piece[2]),
                            c = Midpoint(piece[2], piece[3]);
                const Point ab = Midpoint(a, b), bc = Midpoint(b, c), m = Midpoint(ab, bc);
                arc[6] = piece[0];
                arc[5] = a;
                arc[4] = ab;
                arc[3] = m;
                arc[2] = bc;
                arc[1] = c;
                arc[0] = piece[3];
            }
            top += n;
            continue;
        }
        if (aside) {
            JumpTo(piece[0]);
            aside = false;
        }
        StrokeFlatPiece(piece, n);
        if (top == 0) break;
        top -= n;
    }
    if (aside) JumpTo(points[n]);
}

// Offsets the legs of a flat piece's control polygon and puts the crossings of
// consecutive offset legs as the control points of the offset curve.
void TPathStroker::StrokeFlatPiece(const Point* points, int n) {
    Direction legs[3];
    int longest = -1;
    for (int i = 0; i < n; ++i) {
        legs[i] = {int64_t(points[i + 1].x) - points[i].x, int64_t(points[i + 1].y) - points[i].y};
        if (legs[i].dx || legs[i].dy) longest = i;
    }
    if (longest < 0) return;  // every point equal: nothing to draw, as for a repeated point
    // A leg of no length (a control point on its end point) takes the direction of the
    // nearest leg that has one, so that its offset lies on the side and not on the centre.
    for (int i = 0; i < n; ++i) {
        if (legs[i].dx || legs[i].dy) continue;
        for (int j = 1; j < n; ++j) {
            if (i + j < n && (legs[i + j].dx || legs[i + j].dy)) {
                legs[i] = legs[i + j];
                break;
            }
            if (i - j >= 0 && (legs[i - j].dx || legs[i - j].dy)) {
                legs[i] = legs[i - j];
                break;
            }
        }
    }
    iPreviousDirection = iDirection;
    iDirection = legs[0];
    SetSegmentOffsets(points[0], points[1], legs[0], kCurrent);
    FirstSegmentOrJoin(points[1]);
    for (int i = 1; i < n; ++i) SetSegmentOffsets(points[i], points[i + 1], legs[i], i);
    const int32_t type = n == 2 ? PointType::Quadratic : PointType::Cubic;
    for (int i = 0; i + 1 < n; ++i) {
        Point a, b;
        if (!Crossing(a, iA[i].start, iA[i].end, iA[i + 1].start, iA[i + 1].end)) a = Midpoint(iA[i].end, iA[i + 1].start);
        if (!Crossing(b, iB[i].start, iB[i].end, iB[i + 1].start, iB[i + 1].end)) b = Midpoint(iB[i].end, iB[i + 1].start);
        Append(*iSideA, a, type);
        Append(*iSideB, b, type);
    }
    Append(*iSideA, iA[n - 1].end);
    Append(*iSideB, iB[n - 1].end);
    iCurrent = points[n];
    iDirection = legs[n - 1];
    if (n == 3) {
        iA[kPrevious] = iA[kThird];
        iB[kPrevious] = iB[kThird];
    } else {
        iA[kPrevious] = iA[1];
        iB[kPrevious] = iB[1];
    }
    iLastWasCurve = true;
}

void TPathStroker::Close() {
    if (!iHasFirstSegment || iSideA->PointCount() == 0 || iSideB->PointCount() == 0 || !(iCurrent == iFirst))
        return;
    iPreviousDirection = iDirection;
    iDirection = iFirstDirection;
    SetSegmentOffsets(iFirstSegmentStart, iFirstSegmentEnd, iDirection, kCurrent);
    Join();
    for (CFastPath* side : {iSideA, iSideB}) side->SetPoint(0, OutlinePoint(LastPoint(*side)));
}

void TPathStroker::SquareCaps() {
    CFastPath& a = *iSideA;
    CFastPath& b = *iSideB;
    const Point a0 = a.Point(0).ToPoint(), b0 = b.Point(0).ToPoint();
    const Point an = LastPoint(a), bn = LastPoint(b);
    // Half the width along the line, outwards at each end.
    const int64_t sx = (int64_t(b0.y) - a0.y) / 2, sy = (int64_t(a0.x) - b0.x) / 2;
    const int64_t ex = (int64_t(an.y) - bn.y) / 2, ey = (int64_t(bn.x) - an.x) / 2;
    MoveEnd(a, true, Moved(a0, sx, sy));
    MoveEnd(b, true, Moved(b0, sx, sy));
    MoveEnd(a, false, Moved(an, ex, ey));
    MoveEnd(b, false, Moved(bn, ex, ey));
}

// Moving the end point of a side that ends in a curve would bend the curve's last piece:
// there the moved point is added as a straight extension instead.
void TPathStroker::MoveEnd(CFastPath& side, bool first, const Point& p) {
    const size_t n = side.PointCount();
    const size_t neighbour = first ? 1 : n - 2;
    if (n < 2 || side.Point(neighbour).type == PointType::OnCurve) {
        side.SetPoint(first ? 0 : n - 1, OutlinePoint(p));
    } else if (!first) {
        Append(side, p);
    } else {
        side.SetSize(n + 1);
        OutlinePoint* points = side.OutlinePointData();
        for (size_t i = n; i > 0; --i) points[i] = points[i - 1];
        points[0] = OutlinePoint(p);
    }
}

// Cuts the outline just finished to the clip, one side of it at a time: the lines of the
// outline where they cross it, while its curves stay whole (the stroke takes them no farther
// than a pixel beyond its reach around the clip, see StrokeCurve; cut, their control points
// would be rounded and the curves moved). What lies beyond each side is replaced by lines
// on that side, so every point inside keeps the winding it had, and nothing of the lines kept
// whole reaches far out.
void TPathStroker::CutOutlineToClip() {
    CFastPath& a = *iSideA;
    const size_t n = a.PointCount();
    const OutlinePoint* const outline = a.OutlinePointData();
    if (n == 0) return;
    Rect bounds(outline[0].x, outline[0].y, outline[0].x, outline[0].y);
    for (size_t i = 1; i < n; ++i) bounds.Combine(outline[i].ToPoint());
    if (iClip.Contains(bounds)) return;
    // Only the sides of the clip that the outline crosses, the first read where the outline
    // lies, the others from the one before; the buffers are kept for the next outline (up to
    // the points a fast path keeps).
    const bool sides[4] = {(bounds.minX < iClip.minX), (bounds.maxX > iClip.maxX), (bounds.minY < iClip.minY),
                           (bounds.maxY > iClip.maxY)};
    thread_local std::vector<OutlinePoint> buffers[2];
    const OutlinePoint* points = outline;
    size_t count = n;
    int next = 0;
    for (int side = 0; side < 4 && count > 0; ++side) {
        if (!sides[side]) continue;
        std::vector<OutlinePoint>& cut = buffers[next];
        CutLinesAtBound(points, count, cut, side < 2,
                        side % 2 == 0 ? (side < 2 ? iClip.minX : iClip.minY) : (side < 2 ? iClip.maxX : iClip.maxY),
                        side % 2 == 0);
        points = cut.data();
        count = cut.size();
        next = 1 - next;
    }
    a.SetSize(count);
    std::copy(points, points + count, a.OutlinePointData());
    for (std::vector<OutlinePoint>& buffer : buffers)
        if (buffer.capacity() > CFastPath::kKeptPoints) buffer = {};
}

void TPathStroker::Finish(bool caps) {
    CFastPath& a = *iSideA;
    CFastPath& b = *iSideB;
    size_t nb = b.PointCount();
    if (a.PointCount() == 0 && nb == 0) return;
    if (iClosed || !caps) {
        // A closed centre line gives two contours: the outer and the inner outline.
        a.SetClosed(iClosed);
        a.BeginContour(iClosed);
        for (size_t i = nb; i-- > 0;) a.AppendPoint(b.Point(i));
        return;
    }
    if (iCap == TStroke::SquareCap) {
        SquareCaps();
        nb = b.PointCount();
    }
    const Point aFirst = a.Point(0).ToPoint(), bLast = b.Point(nb - 1).ToPoint();
    if (iCap == TStroke::RoundCap)
        a.AppendSemicircle(Midpoint(LastPoint(a), bLast), LastPoint(a), bLast, 3, false);
    else
        Append(a, bLast);
    for (size_t i = nb - 1; i-- > 0;) a.AppendPoint(b.Point(i));
    const Point bFirst = b.Point(0).ToPoint();
    if (iCap == TStroke::RoundCap)
        a.AppendSemicircle(Midpoint(bFirst, aFirst), bFirst, aFirst, 3, false);
    else
        Append(a, aFirst);
    a.SetClosed(true);
    if (iBeyondClip) {
        CutOutlineToClip();
        iBeyondClip = false;
    }
}

}  // namespace OrvalisCore
