/*
 * Grows, intersects and clips rectangles in integer and floating-point form. Clipping is done
 * once, in doubles: the integer ClipLine converts its input, calls the RectFP one and rounds the
 * ends it gets back.
 */
#include "base/Rect.h"

#include <algorithm>

#include "base/Rounding.h"

namespace OrvalisCore {

Rect::Rect(const RectFP& r)
    : minX(RoundClamped(r.minX)), minY(RoundClamped(r.minY)), maxX(RoundClamped(r.maxX)), maxY(RoundClamped(r.maxY)) {}

void Rect::Combine(const Rect& r) {
    // An empty rectangle adds nothing, wherever its corners lie; an empty target is replaced for
    // the same reason.
    if (r.IsEmpty()) return;
    if (IsEmpty()) {
        *this = r;
        return;
    }
    minX = std::min(minX, r.minX);
    minY = std::min(minY, r.minY);
    maxX = std::max(maxX, r.maxX);
    maxY = std::max(maxY, r.maxY);
}

// Does not test for empty: the present corners count regardless, so adding (5, 7) to a default
// rectangle gives 0, 0 to 5, 7.
void Rect::Combine(const Point& p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
}

// Without overlap a minimum ends up at or above its maximum, which IsEmpty reports: 0 to 4 with 6
// to 9 gives 6 to 4.
void Rect::Intersection(const Rect& r) {
    minX = std::max(minX, r.minX);
    minY = std::max(minY, r.minY);
    maxX = std::min(maxX, r.maxX);
    maxY = std::min(maxY, r.maxY);
}

bool Rect::ClipLine(const Point& a, const Point& b, Point* aOut, Point* bOut) const {
    PointFP fa, fb;
    if (!RectFP(*this).ClipLine(PointFP(a.x, a.y), PointFP(b.x, b.y), &fa, &fb)) return false;
    if (aOut) *aOut = Point(Round(fa.x), Round(fa.y));
    if (bOut) *bOut = Point(Round(fb.x), Round(fb.y));
    return true;
}

Rect RectFP::Rounded() const { return Rect(Round(minX), Round(minY), Round(maxX), Round(maxY)); }

void RectFP::Combine(const RectFP& r) {
    if (r.IsEmpty()) return;
    if (IsEmpty()) {
        *this = r;
        return;
    }
    minX = std::min(minX, r.minX);
    minY = std::min(minY, r.minY);
    maxX = std::max(maxX, r.maxX);
    maxY = std::max(maxY, r.maxY);
}

void RectFP::Combine(const PointFP& p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
}

// Each side narrows the range t0 to t1 of a + t·(b - a) that is kept. For x from 0 to 10, a
// segment from x = -5 to 15 gets t0 = 5/20 and t1 = 15/20, so its ends move to 0 and 10. The
// outputs are written only on success.
bool RectFP::ClipLine(const PointFP& a, const PointFP& b, PointFP* aOut, PointFP* bOut) const {
    if (maxX <= minX || maxY <= minY) return false;
    double t0 = 0, t1 = 1;
    // One side: the segment's coordinate p + t·d must stay on the inner side of the
    // boundary q; inner is p >= q when lower, p <= q otherwise.
    auto clip = [&](double p, double d, double q, bool lower) {
        // Parallel to this side: there is no crossing to divide for, so the segment passes or
        // fails whole.
        if (d == 0) return lower ? p >= q : p <= q;
        double t = (q - p) / d;
        bool entering = lower ? d > 0 : d < 0;
        if (entering) {
            t0 = std::max(t0, t);
            // Equality passes, so a segment that touches just a corner is kept as a single point.
            return t <= t1;
        }
        t1 = std::min(t1, t);
        return t >= t0;
    };
    if ((a.x < minX && b.x < minX) || !clip(a.x, b.x - a.x, minX, true)) return false;
    if ((a.x > maxX && b.x > maxX) || !clip(a.x, b.x - a.x, maxX, false)) return false;
    if ((a.y < minY && b.y < minY) || !clip(a.y, b.y - a.y, minY, true)) return false;
    if ((a.y > maxY && b.y > maxY) || !clip(a.y, b.y - a.y, maxY, false)) return false;
    const PointFP d = b - a;
    // An end that was not cut is copied, which spares it the rounding of a + d * t.
    const PointFP ca = t0 > 0 ? a + d * t0 : a;
    const PointFP cb = t1 < 1 ? a + d * t1 : b;
    if (aOut) *aOut = ca;
    if (bOut) *bOut = cb;
    return true;
}

}  // namespace OrvalisCore
