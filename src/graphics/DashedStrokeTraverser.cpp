#include "graphics/DashedStrokeTraverser.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "geometry/Line.h"
#include "geometry/Path.h"
#include "geometry/PathStroker.h"
#include "graphics/GraphicsContext.h"

namespace OrvalisCore {

namespace {

// Elements shorter than this count as of no length.
constexpr double kTiny = 1e-5;

// A pattern repeating in less than this many device pixels along a line is not walked.
constexpr double kFaintPeriod = 0.25;

// How long an element of the pattern lasts: a dash of no length is a dot, a gap of no
// length one pixel.
double ElementLength(double element, bool dash) { return element >= kTiny ? element : dash ? 0.0 : 1.0; }

Point SixtyFourths(const PointFP& pixel) { return Point(RoundClamped(pixel.x * 64), RoundClamped(pixel.y * 64)); }

// The length of a line of these sides: one formula for every line, shown or not.
double DashedLineLength(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

}  // namespace

CDashedStrokeTraverser::CDashedStrokeTraverser(GraphicsContext& target, const TAffineTransform* transform,
                                               const DashArray& dashes)
    : TFlattenTraverser(0.0625), iTarget(target), iTransform(transform), iDashes(dashes) {
    const TStroke& pen = iTarget.Stroke();
    const double caps = pen.lineCap == TStroke::ButtCap || !(pen.width > 0) ? 0 : pen.width;
    Period(dashes, caps, iPeriod, iDashShare);

    // Where a dash can show: the clip widened by twice the pen's reach (a dot's square
    // reaches as far as a square cap) and a pixel, for the 64ths the dash's points are
    // rounded to, carried through the transform (the Frobenius norm of its linear part
    // bounds how far it stretches any distance), and two device pixels for the rounding
    // of the transformed outline and the pixels its edges touch. Generous: a dash too
    // many costs a stroke, one too few a wrong picture. A pen of unbounded reach (a miter
    // limit below 1 cuts corners where the sides' lines cross a cut through the corner,
    // however far out) is taken to reach as far as its width: dashes farther from the clip
    // are left out, spikes and all, which keeps the work bounded. An empty clip
    // shows nothing. A transform without an inverse and a clip that is everything keep
    // every dash.
    const Rect& clip = iTarget.Clip();
    if (clip == Rect::Everything()) return;
    const bool periodic = iPeriod > 0 && std::isfinite(iPeriod);
    if (clip.IsEmpty()) {
        iShown = RectFP(0, 0, -1, -1);
        iSkips = periodic;
        return;
    }
    double norm = 1;
    if (iTransform) {
        const TAffineTransform& t = *iTransform;
        const double det = t.a * t.d - t.b * t.c;
        if (!std::isfinite(det) || det == 0) return;
        norm = std::sqrt(t.a * t.a + t.b * t.b + t.c * t.c + t.d * t.d);
    }
    double reach = TPathStroker::Reach(pen);
    if (!std::isfinite(reach) && pen.width >= 0 && std::isfinite(pen.width)) reach = pen.width;
    const double margin = (2 * reach + 1) * norm + 2;
    iShown = RectFP(clip.minX - margin, clip.minY - margin, clip.maxX + margin, clip.maxY + margin);
    iSkips = std::isfinite(margin) && periodic;
}

void CDashedStrokeTraverser::Period(const DashArray& dashes, double capLength, double& period, double& dashShare) {
    const size_t n = dashes.size();
    double total = 0, covered = 0;
    for (size_t i = 0, steps = n % 2 ? 2 * n : n; i < steps; ++i) {
        const bool dash = i % 2 == 0;
        const double length = ElementLength(dashes[i % n], dash);
        total += length;
        if (dash) covered += length + capLength;
    }
    period = total;
    // An element of no end (an infinite length) leaves a pattern that never repeats, so it is
    // never drawn faint and its share (infinity over infinity when a dash and a gap are both
    // endless) is taken as all of it; the share is always a figure from 0 to 1.
    const double share = covered / total;
    dashShare = !(total > 0) ? 0 : share >= 0 ? std::min(share, 1.0) : 1;
}

void CDashedStrokeTraverser::MoveTo(const PointFP& p) {
    // A new contour: the last one's dash ends here and now, where that contour ended (its
    // points already run there), and the pattern starts again. Left for the next line or the
    // end of the path, it would run on to this contour's start, which may be all of this
    // contour there is (a walk that stops on a malformed element after its move).
    if (iIndex != -1 && !iCode) {
        if (iPenDown && !iPoints.empty()) Emit();
        iPoints.clear();
        iDashShows = false;
        iRemaining = 0;
        iIndex = -1;
        iPenDown = false;
    }
    // A contour that begins along a longer line: the pattern is moved on over what was cut
    // away before it as over lines where nothing shows, when the first line that may show comes.
    iUnseen = iStart > 0 && std::isfinite(iStart) ? iStart : 0;
    iStart = 0;
    iCurrentPixel = PointFP(p.x / 64, p.y / 64);
    iFaintOpen = false;
    iSolidOpen = false;
}

inline bool CDashedStrokeTraverser::MayShow(const PointFP& from, const PointFP& to) const {
    PointFP a = from, b = to;
    if (iTransform) {
        iTransform->Transform(a);
        iTransform->Transform(b);
        // A point the transform put beyond the doubles (or a sum of them that is) may show.
        if (!std::isfinite(a.x + a.y + b.x + b.y)) return true;
    }
    // Most lines that cannot show lie wholly to one side of the box (tested without
    // branches: which side varies from line to line).
    const int aside = int(std::max(a.x, b.x) < iShown.minX) | int(std::min(a.x, b.x) > iShown.maxX) |
                      int(std::max(a.y, b.y) < iShown.minY) | int(std::min(a.y, b.y) > iShown.maxY);
    return !aside && iShown.ClipLine(a, b, nullptr, nullptr);
}

inline void CDashedStrokeTraverser::PassOver(double dx, double dy) {
    iPoints.clear();
    iDashShows = false;
    iFaintOpen = false;
    iSolidOpen = false;
    iUnseen += DashedLineLength(dx, dy);
}

void CDashedStrokeTraverser::LineTo(const PointFP& p) {
    if (iCode) return;
    const PointFP to(p.x / 64, p.y / 64);
    const double dx = to.x - iCurrentPixel.x, dy = to.y - iCurrentPixel.y;
    // Nothing drawn along the line can show: no dash, nor the faint or solid stroke that stands
    // for them. Unless a dash that shows runs on into it, the line only adds to the run of such
    // lines, over which the pattern is moved on at once when a line that may show comes (or
    // never, when the contour ends first). A dash under way that cannot show is dropped: its
    // points lie out of sight, as far beyond the clip as the pen can reach and more, and it
    // goes on from the start of the next line that may show.
    if (iSkips && !(iPenDown && iDashShows) && !MayShow(iCurrentPixel, to)) {
        PassOver(dx, dy);
        iCurrentPixel = to;
        return;
    }
    TLineSegment segment(iCurrentPixel.x, iCurrentPixel.y, to.x, to.y);
    // Every line is measured alike, wherever the picture is: the pattern's phase depends on
    // the path only. (The coordinates are int32 64ths, so the squares cannot overflow.)
    segment.length = DashedLineLength(dx, dy);
    const double length = segment.length;
    // Device pixels per unit along the line.
    double stretch = 1;
    if (iTransform && length > 0) {
        const PointFP d(dx / length, dy / length);
        const TAffineTransform& t = *iTransform;
        stretch = std::hypot(t.a * d.x + t.c * d.y, t.b * d.x + t.d * d.y);
    }
    const bool faint = length > 0 && iPeriod * stretch < kFaintPeriod;
    double showFrom = 0, showTo = length;
    if (iSkips) ShownStretch(iCurrentPixel, to, length, showFrom, showTo);
    const bool hidden = showFrom > showTo;
    if (hidden && !(iPenDown && iDashShows && !faint && iSteps < kMaxSteps)) {
        // A dash that shows ends where a faint line starts, as on a faint line that shows.
        if (iPenDown && iDashShows) Emit();
        PassOver(dx, dy);
        iCurrentPixel = to;
        return;
    }
    if (faint) {
        FaintLine(iCurrentPixel, to, length);
        iSolidOpen = false;
        iCurrentPixel = to;
        return;
    }
    iFaintOpen = false;
    if (HasUnseen()) PassUnseen();
    // With the steps spent, the rest of the path is stroked solid.
    if (iSteps >= kMaxSteps) {
        if (length > 0) {
            StartSolid(SixtyFourths(iCurrentPixel));
            AppendSolid(SixtyFourths(to));
        }
        iCurrentPixel = to;
        return;
    }
    if (length > 0) iDirection = PointFP(dx / length, dy / length);
    // A dash under way after a faint line, or after lines where it could not show, starts
    // where this line does.
    if (iPenDown && iPoints.empty() && iRemaining >= kTiny && !hidden) iPoints.push_back(SixtyFourths(iCurrentPixel));
    double s = 0;
    // Each pass begins an element, which is a step, except the first, which may go on with
    // the element under way from the line before: a line costs at most one pass more than
    // its steps.
    while (s < length && iSteps < kMaxSteps && !iCode) {
        if (iRemaining < kTiny) {
            if (iPenDown) Emit();
            if (iCode) return;
            // Between elements, before the stretch that can show or after it: whole
            // periods up to it (or to the end) bring the pattern back to where it is, so
            // they are passed at once. The dashes of the last part period are walked.
            if (s < showFrom || s > showTo) {
                const double until = s < showFrom ? std::min(showFrom, length) : length;
                if (until - s >= iPeriod) {
                    s += std::floor((until - s) / iPeriod) * iPeriod;
                    if (!(s < length)) break;
                }
            }
            ++iSteps;
            iIndex = iIndex + 1 >= int32_t(iDashes.size()) ? 0 : iIndex + 1;
            iPenDown = !iPenDown;
            // Dash and gap go by what the element does to the pen: a dash of no length is
            // a dot, a gap of no length one pixel.
            iRemaining = ElementLength(iDashes[size_t(iIndex)], iPenDown);
            if (iPenDown) {
                iPoints.clear();
                iDashShows = false;
                if (!hidden) iPoints.push_back(SixtyFourths(segment.PointAtDistance(s)));
            }
        }
        double e = s + iRemaining;
        if (e < length) {
            iRemaining = 0;
        } else {
            e = length;
            iRemaining -= length - s;
        }
        if (iPenDown && !iPoints.empty()) {
            iDashShows = iDashShows || (e >= showFrom && s <= showTo);
            iPoints.push_back(SixtyFourths(segment.PointAtDistance(e)));
        }
        s = e;
    }
    // The steps ran out within the line: solid from where the pattern stopped.
    if (!iCode && s < length && iSteps >= kMaxSteps) {
        StartSolid(SixtyFourths(segment.PointAtDistance(s)));
        AppendSolid(SixtyFourths(to));
    }
    iCurrentPixel = to;
}


void CDashedStrokeTraverser::PassUnseen() {
    // As the walk of a line does it, without the dashes' points: whole periods at once, the
    // elements of the part period one by one, each begun a step.
    const double length = iUnseen;
    iUnseen = 0;
    double s = 0;
    while (s < length && iSteps < kMaxSteps) {
        if (iRemaining < kTiny) {
            if (length - s >= iPeriod) {
                s += std::floor((length - s) / iPeriod) * iPeriod;
                if (!(s < length)) break;
            }
            ++iSteps;
            iIndex = iIndex + 1 >= int32_t(iDashes.size()) ? 0 : iIndex + 1;
            iPenDown = !iPenDown;
            iRemaining = ElementLength(iDashes[size_t(iIndex)], iPenDown);
        }
        const double e = s + iRemaining;
        if (e < length) {
            iRemaining = 0;
            s = e;
        } else {
            iRemaining -= length - s;
            s = length;
        }
    }
    iPoints.clear();
    iDashShows = false;
}

void CDashedStrokeTraverser::StartSolid(const Point& from) {
    if (!iSolidOpen) {
        // The dash under way, if any, runs on into the solid stroke: one outline, joined
        // as the pen joins, without a cap between them.
        iSolid.AppendContour();
        iSolidOpen = true;
        if (iPenDown)
            for (const Point& q : iPoints) AppendSolid(q);
    }
    AppendSolid(from);
    // No pattern is under way any more: nothing is left to emit, at a new contour or at
    // the end.
    iPoints.clear();
    iPenDown = false;
    iIndex = -1;
    iRemaining = 0;
    iDashShows = false;
    iUnseen = 0;
}

void CDashedStrokeTraverser::AppendSolid(const Point& p) {
    Contour& c = iSolid.Contours().back();
    if (c.PointCount() == 0 || c.Point(c.PointCount() - 1).ToPoint() != p) c.AppendPoint(OutlinePoint(p));
}

void CDashedStrokeTraverser::ShownStretch(const PointFP& from, const PointFP& to, double length, double& showFrom,
                                          double& showTo) const {
    PointFP a = from, b = to;
    if (iTransform) {
        iTransform->Transform(a);
        iTransform->Transform(b);
    }
    if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y))) return;
    PointFP ca, cb;
    if (!iShown.ClipLine(a, b, &ca, &cb)) {
        showFrom = INFINITY;
        showTo = -INFINITY;
        return;
    }
    // The clipped ends as distances along the line, by its longer axis on the device.
    const bool alongX = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
    const double span = alongX ? b.x - a.x : b.y - a.y;
    if (span == 0) return;  // a point on the device, inside
    showFrom = std::max(0.0, (alongX ? ca.x - a.x : ca.y - a.y) / span * length);
    showTo = std::min(length, (alongX ? cb.x - a.x : cb.y - a.y) / span * length);
}

void CDashedStrokeTraverser::FaintLine(const PointFP& from, const PointFP& to, double length) {
    if (HasUnseen()) PassUnseen();
    // A dash under way ends where this line starts (its last point is already there).
    if (iPenDown && !iPoints.empty()) Emit();
    if (iCode) return;
    if (!iFaintOpen) {
        iFaint.AppendContour().AppendPoint(OutlinePoint(SixtyFourths(from)));
        iFaintOpen = true;
    }
    iFaint.Contours().back().AppendPoint(OutlinePoint(SixtyFourths(to)));
    // Whole periods leave the phase as it was; the rest moves it on. A dash under way at
    // the end goes on from there on the next line.
    Advance(std::fmod(length, iPeriod));
    iPoints.clear();
    iDashShows = false;
}

void CDashedStrokeTraverser::Advance(double distance) {
    // Less than a period: each element is passed at most twice (an odd array runs twice).
    for (size_t steps = 0, most = 4 * iDashes.size() + 2; distance > 0 && steps < most; ++steps) {
        if (iRemaining < kTiny) {
            iIndex = iIndex + 1 >= int32_t(iDashes.size()) ? 0 : iIndex + 1;
            iPenDown = !iPenDown;
            iRemaining = ElementLength(iDashes[size_t(iIndex)], iPenDown);
        }
        const double step = std::min(distance, iRemaining);
        iRemaining -= step;
        distance -= step;
    }
}

void CDashedStrokeTraverser::Finish() {
    if (iCode) return;
    // A dash still open ends at the end of the last line, of the contour the dash lies on.
    if (iPenDown && !iPoints.empty()) {
        iPoints.push_back(SixtyFourths(iCurrentPixel));
        Emit();
    }
    iPenDown = false;
    if (iCode) return;
    const int32_t alpha = iFaint.IsEmpty() ? 0 : Round(iTarget.Paint().color.Alpha() * iDashShare);
    if (alpha > 0) {
        const TPaint full = iTarget.Paint();
        iTarget.SetAlpha(alpha);
        try {
            iCode = iTarget.StrokePath(iFaint, iTransform, false);
        } catch (...) {
            iTarget.SetPaint(full);
            throw;
        }
        iTarget.SetPaint(full);
        if (iCode) return;
    }
    if (!iSolid.IsEmpty()) iCode = iTarget.StrokePath(iSolid, iTransform, false);
}

// A dash of no length shows its caps only: the stroker draws nothing for it, so the dot is
// outlined here, a disc for round caps and a square along the line for square caps.
void CDashedStrokeTraverser::EmitDot(const Point& at) {
    const TStroke& pen = iTarget.Stroke();
    if (pen.lineCap == TStroke::ButtCap || !(pen.width > 0)) return;
    const double r = std::min(pen.width, 1e6) * 32;  // half the width in 26.6
    const double cx = at.x, cy = at.y;
    const double ux = iDirection.x * r, uy = iDirection.y * r;  // along the line
    const double vx = -uy, vy = ux;                             // across it
    Contour dot;
    dot.SetClosed(true);
    auto add = [&](double a, double b, int32_t type) {
        dot.AppendPoint(OutlinePoint(RoundClamped(cx + a * ux + b * vx), RoundClamped(cy + a * uy + b * vy), type));
    };
    if (pen.lineCap == TStroke::SquareCap) {
        add(-1, -1, PointType::OnCurve);
        add(1, -1, PointType::OnCurve);
        add(1, 1, PointType::OnCurve);
        add(-1, 1, PointType::OnCurve);
    } else {
        // Four cubic quarter circles.
        constexpr double k = 0.551915024494;
        add(1, 0, PointType::OnCurve);
        add(1, k, PointType::Cubic);
        add(k, 1, PointType::Cubic);
        add(0, 1, PointType::OnCurve);
        add(-k, 1, PointType::Cubic);
        add(-1, k, PointType::Cubic);
        add(-1, 0, PointType::OnCurve);
        add(-1, -k, PointType::Cubic);
        add(-k, -1, PointType::Cubic);
        add(0, -1, PointType::OnCurve);
        add(k, -1, PointType::Cubic);
        add(1, -k, PointType::Cubic);
    }
    if (iTransform) {
        TAffineTransform t = *iTransform;
        t.tx *= 64;
        t.ty *= 64;
        iCode = iTarget.FillPath(dot.TransformAffine(t));
    } else {
        iCode = iTarget.FillPath(dot);
    }
}

void CDashedStrokeTraverser::Emit() {
    if (iPoints.empty()) return;
    if (!iDashShows) {
        // Wholly outside what the clip can show: the pattern moved on over it.
        iPoints.clear();
        return;
    }
    iDashShows = false;
    bool dot = true;
    for (const Point& q : iPoints) dot = dot && q == iPoints.front();
    if (dot) {
        EmitDot(iPoints.front());
    } else {
        const ContourView dash(iPoints.data(), iPoints.size(), false);
        iCode = iTarget.StrokePath(dash, iTransform, false);
    }
    iPoints.clear();
}

}  // namespace OrvalisCore
