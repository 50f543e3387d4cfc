#include "graphics/Gradient.h"

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "base/Rounding.h"

namespace OrvalisCore {

namespace {

// Entry k of n between colours p and q (straight), premultiplied.
TColor Interpolate(TColor p, TColor q, int32_t k, int32_t n) {
    const int32_t t = Round(k * 256.0 / n);
    // Differences scaled by t / 256 with arithmetic shifts, as the table has always been made.
    const auto channel = [t](int32_t from, int32_t to) { return uint32_t(from - ((t * (from - to)) >> 8)) & 0xFF; };
    const int32_t pa = int32_t(p.Alpha());
    const uint32_t alpha = uint32_t(pa + ((t * (int32_t(q.Alpha()) - pa) + 255) >> 8)) & 0xFF;
    if (alpha == 0) return 0;
    uint32_t r = channel(int32_t(p.Red()), int32_t(q.Red()));
    uint32_t g = channel(int32_t(p.Green()), int32_t(q.Green()));
    uint32_t b = channel(int32_t(p.Blue()), int32_t(q.Blue()));
    if (alpha < 255) {
        r = (r * alpha + 255) >> 8;
        g = (g * alpha + 255) >> 8;
        b = (b * alpha + 255) >> 8;
    }
    return r | g << 8 | b << 16 | alpha << 24;
}

// A copy of the gradient with its table blended.
template <class G>
std::shared_ptr<PaintServer> BlendedCopyOf(const G& gradient, TColor blend) {
    auto copy = std::make_shared<G>(gradient);
    copy->BlendColors(blend);
    return copy;
}

// The table position of a stop's offset, 0..256.
int32_t StopPosition(double offset) {
    const double v = offset * 256;
    if (!(v > 0)) return 0;  // NaN too
    return v >= 256 ? 256 : Round(v);
}

}  // namespace

void CLinearOrRadialGradient::SetSpread(int32_t spread) {
    if (spread < Pad || spread > Repeat) throw Result(ErrorCode::InvalidArgument);
    iSpread = spread;
}

void CLinearOrRadialGradient::SetStops(const TGradientStop* stops, size_t count) {
    if (count == 0) return;
    TColor previousColor = stops[0].color;
    int32_t previous = 0;
    // Once for each stop, then once more to carry the last colour to the end.
    for (size_t i = 0; i <= count; ++i) {
        const bool end = i == count;
        const int32_t position = end ? 256 : StopPosition(stops[i].offset);
        const TColor color = end ? previousColor : stops[i].color;
        const int32_t n = position - previous;
        for (int32_t k = 0; k < n; ++k) iColors[size_t(previous + k)] = Interpolate(previousColor, color, k, n);
        // A stop before the previous one moves the start back, so later entries may be
        // written again.
        previous = position;
        previousColor = color;
    }
}

void CLinearOrRadialGradient::SetRanges(const TGradientRange* ranges, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        TColor color = ranges[i].color;
        color.Premultiply();
        const int32_t start = std::max(ranges[i].start, 0);
        const int32_t end = std::min(ranges[i].end, 256);
        for (int32_t k = start; k < end; ++k) iColors[size_t(k)] = color;
    }
}

void CLinearOrRadialGradient::BlendColors(TColor blend) {
    for (TColor& c : iColors) c.Blend(blend);
}

TColor CLinearOrRadialGradient::ColorAtPosition(double v) const {
    // Positions far outside the table are brought near it first, keeping the entry that
    // every position inside int32 gets: the spread repeats every 512 (reflect) or 256
    // (repeat) positions. A position that is no number counts as 0.
    if (v != v) v = 0;
    if (iSpread == Pad) {
        const int32_t i = Round(std::clamp(v, -1.0, 256.0));
        return iColors[size_t(std::clamp(i, 0, 255))];
    }
    double reduced = std::fmod(v, 512.0);
    if (reduced != reduced) reduced = 0;  // infinite
    const int32_t i = Round(reduced);
    if (iSpread == Reflect && (i & 0x100)) return iColors[size_t((i & 0xFF) ^ 0xFF)];
    return iColors[size_t(i & 0xFF)];
}

CLinearGradient::CLinearGradient(Point start, Point end) {
    const double dx = double(end.x) - start.x;
    const double dy = double(end.y) - start.y;
    iTransform.tx = -double(start.x);
    iTransform.ty = -double(start.y);
    // Turned so that the end lies on the positive x axis, then scaled to reach 255 there.
    iTransform.Rotate(dx == 0 && dy == 0 ? 0 : std::atan2(-dy, dx));
    PointFP e(end.x, end.y);
    iTransform.Transform(e);
    iTransform.Scale(e.x > 0 ? 255 / e.x : 255, 1);
}

CLinearGradient::CLinearGradient(const TAffineTransform& positions) : iTransform(positions) {}

TColor CLinearGradient::ColorAt(int32_t x, int32_t y) const {
    return ColorAtPosition(iTransform.a * x + iTransform.c * y + iTransform.tx);
}

std::shared_ptr<PaintServer> CLinearGradient::BlendedCopy(TColor blend) const { return BlendedCopyOf(*this, blend); }

CRadialGradient::CRadialGradient(Point centre, int32_t radius)
    : iCentre(centre), iScale(255.0 / (radius <= 0 ? 1 : radius)) {}

CRadialGradient::CRadialGradient(const TAffineTransform& positions) : iMapped(true), iPositions(positions) {}

TColor CRadialGradient::ColorAt(int32_t x, int32_t y) const {
    if (iMapped) {
        PointFP p(x, y);
        iPositions.Transform(p);
        return ColorAtPosition(std::sqrt(p.x * p.x + p.y * p.y));
    }
    const double dx = double(x) - iCentre.x;
    const double dy = double(y) - iCentre.y;
    return ColorAtPosition(std::sqrt(dx * dx + dy * dy) * iScale);
}

std::shared_ptr<PaintServer> CRadialGradient::BlendedCopy(TColor blend) const { return BlendedCopyOf(*this, blend); }

std::shared_ptr<PaintServer> CRampGradient::BlendedCopy(TColor blend) const { return BlendedCopyOf(*this, blend); }

}  // namespace OrvalisCore
