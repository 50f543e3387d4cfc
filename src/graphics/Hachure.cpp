#include "graphics/Hachure.h"

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "base/Rounding.h"
#include "graphics/Bitmap.h"

namespace OrvalisCore {

namespace {

// How much of [0, x) lines [k s, k s + w) cover, k = 0, 1, 2 ...; the lines do not
// overlap (w < s). Counted in whole periods and the rest, so that a spacing far below a
// pixel costs no more than a wide one.
double Covered(double x, double w, double s) {
    const double rest = std::fmod(x, s);
    return (x - rest) / s * w + std::min(rest, w);
}

// Entry i of the table: the colour scaled by how much of the one-pixel window
// [p, p + 1), p = i s / 256, the lines cover.
TColor Entry(TColor full, double w, double s, int32_t i) {
    const double p = i * s / 256;
    // Lines as wide as their spacing cover everything, as does a window inside the first.
    if (s <= 0 || w >= s || w >= p + 1) return full;
    double f = 0;
    if (w > 0 && !(w <= p && s > p + 1)) f = Covered(p + 1, w, s) - Covered(p, w, s);
    const int32_t v = Round(std::clamp(f, 0.0, 1.0) * 255);
    if (v == 0) return 0;
    if (v == 255) return full;
    const uint32_t c = full;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) result |= ((((c >> shift) & 0xFF) * uint32_t(v) + 255) >> 8) << shift;
    return result;
}

// A 32-bit pixel: the bytes alpha, blue, green, red of a premultiplied colour.
void StorePixel(uint8_t* p, TColor c) {
    p[0] = uint8_t(c.Alpha());
    p[1] = uint8_t(c.Blue());
    p[2] = uint8_t(c.Green());
    p[3] = uint8_t(c.Red());
}

constexpr double kMaxTileSide = 32767;
constexpr double kMaxTilePixels = 67108864;  // 2^26

}  // namespace

CHachure::CHachure(TColor color, double width, double spacing, double angle) : iParam{color, width, spacing, angle} {
    if (!std::isfinite(width) || !std::isfinite(spacing) || !std::isfinite(angle))
        throw Result(ErrorCode::InvalidArgument);
    // Turned to the direction, then scaled so that one spacing spans the 256 entries; a
    // spacing of 0 or less is never divided by, and all its entries are the full colour.
    const double scale = spacing > 0 ? 256 / spacing : 0;
    const double cosine = std::cos(angle), sine = std::sin(angle);
    iTransform = TAffineTransform(cosine * scale, -sine, sine * scale, cosine, 0, 0);
    TColor full = color;
    full.Premultiply();
    for (int32_t i = 0; i < 256; ++i) iColors[size_t(i)] = Entry(full, width, spacing, i);
}

CHachure::CHachure(const CHachure& other)
    : PaintServer(other), iTransform(other.iTransform), iColors(other.iColors), iParam(other.iParam) {}

TColor CHachure::ColorAt(int32_t x, int32_t y) const {
    // Positions far from the origin are reduced by whole periods first; a position that is
    // not finite (a spacing far below a pixel) counts as 0.
    double v = std::fmod(iTransform.a * x + iTransform.c * y + iTransform.tx, 256.0);
    if (v != v) v = 0;
    return iColors[size_t(Round(v) & 0xFF)];
}

std::shared_ptr<const Bitmap> CHachure::TileBitmap() const {
    std::call_once(iTileMade, [this] {
        const double s = iParam.spacing;
        const double angle = iParam.angle;
        double width = 0, height = 0;
        if (s > 0) {
            // Whole periods along the longer side, at least 64 pixels of it; the other side
            // follows the slope.
            const double dx = std::fabs(std::cos(angle) * s), dy = std::fabs(std::sin(angle) * s);
            const double e = std::ceil(std::max(s, 64.0));
            if (dx > dy) {
                width = std::floor(e / dx) * dx;
                if (width > kMaxTileSide) return;
                width = Round(width);
                height = Round(width * dy / dx);
            } else {
                height = std::floor(e / dy) * dy;
                if (height > kMaxTileSide) return;
                height = Round(height);
                width = Round(height * dx / dy);
            }
        }
        if (width == 0) width = 16;
        if (height == 0) height = 16;
        if (width > kMaxTileSide || height > kMaxTileSide || width * height > kMaxTilePixels) return;
        // The tile repeats without a seam when its lines cross whole periods along both
        // sides: p periods across the width and q down the height (signs kept, so the lines
        // slope as ColorAt draws them). The nearest such direction and spacing replace the
        // hachure's own; with no whole period along either side (or no spacing) the hachure
        // itself draws the tile.
        const double p = s > 0 ? std::round(width * std::cos(angle) / s) : 0;
        const double q = s > 0 ? std::round(height * std::sin(angle) / s) : 0;
        const bool adjusted = p != 0 || q != 0;
        const double u = p / width, v = q / height;
        const CHachure tileHachure =
            adjusted ? CHachure(iParam.color, iParam.width, 1 / std::hypot(u, v), std::atan2(v, u)) : *this;
        auto tile = std::make_shared<Bitmap>(Bitmap::kArgb, uint32_t(width), uint32_t(height), uint32_t(width) * 4);
        for (uint32_t i = 0; i < tile->Height(); ++i) {
            uint8_t* row = tile->Row(i);
            for (uint32_t j = 0; j < tile->Width(); ++j) StorePixel(row + j * 4, tileHachure.ColorAt(int32_t(j), int32_t(i)));
        }
        iTile = std::move(tile);
    });
    return iTile;
}

std::shared_ptr<PaintServer> CHachure::BlendedCopy(TColor blend) const {
    std::shared_ptr<CHachure> copy(new CHachure(*this));
    copy->iParam.color.Blend(blend);
    for (TColor& c : copy->iColors) c.Blend(blend);
    return copy;
}

}  // namespace OrvalisCore
