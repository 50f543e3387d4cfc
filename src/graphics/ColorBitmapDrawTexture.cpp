// Textures drawn into the 32-bit colour context: an 8-bit mask in the paint, or 8-bit
// indexes into the bitmap's palette or the paint's gradient, under an affine transform.
// Each destination pixel is mapped back into the bitmap; when the transform magnifies,
// masks and gradient indexes are interpolated bilinearly, samples of 0 counting as missing
// so that an edge next to nothing stays sharp instead of fading.

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PaintServer.h"
#include "graphics/Raster32.h"
#include "graphics/Texture.h"

namespace OrvalisCore {

namespace {

// The interpolated value at (x, y) inside the bitmap, whose sample at the truncated
// position (ix, iy) is p00, not 0.
double Bilinear(const Bitmap& bitmap, double x, double y, uint32_t ix, uint32_t iy, uint32_t p00) {
    const double fx = x - std::floor(x), fy = y - std::floor(y);
    const uint8_t* row = bitmap.Row(iy);
    const bool lastColumn = ix + 1 >= bitmap.Width(), lastRow = iy + 1 >= bitmap.Height();
    const uint32_t p10 = lastColumn ? p00 : row[ix + 1];
    const uint32_t p01 = lastRow ? p00 : bitmap.Row(iy + 1)[ix];
    const uint32_t p11 = lastRow ? p10 : lastColumn ? p01 : bitmap.Row(iy + 1)[ix + 1];
    const double top = p10 == 0 ? p00 : (1 - fx) * p00 + fx * p10;
    const double bottom = p01 == 0 ? p11 : p11 == 0 ? p01 : (1 - fx) * p01 + fx * p11;
    if (top == 0) return bottom;
    if (bottom == 0) return top;
    return (1 - fy) * top + fy * bottom;
}

}  // namespace

int32_t C32BitColorBitmapGraphicsContext::DrawTexture(const Texture& texture, const Point2<double>& position,
                                                      const TAffineTransform& transform) {
    if (texture.IsEmpty()) return 0;
    const OrvalisCore::Bitmap* bitmap = texture.Bitmap();
    if (!bitmap) throw Result(ErrorCode::Unimplemented);
    UpdateCache();
    const PaintServer* server = Paint().server.get();
    const Palette* palette = bitmap->GetPalette().get();
    const bool indexed = server || palette;
    const TColor* table = nullptr;
    size_t tableSize = 0;
    if (indexed) {
        if (bitmap->BitsPerPixel() != 8) throw Result(ErrorCode::Unimplemented);
        table = palette ? palette->data() : server->GradientColors();
        tableSize = palette ? palette->size() : 256;
        if (!table) throw Result(ErrorCode::Unimplemented);
    } else if (bitmap->Type() != Bitmap::kAlpha8) {
        throw Result(ErrorCode::Unimplemented);
    }
    if (bitmap->IsEmpty()) return 0;

    TAffineTransform t = transform;
    t.tx += position.x;
    t.ty += position.y;
    const double w = bitmap->Width(), h = bitmap->Height();
    PointFP corners[4] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (PointFP& c : corners) {
        t.Transform(c);
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) throw Result(ErrorCode::InvalidArgument);
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
        maxX = std::max(maxX, c.x);
        maxY = std::max(maxY, c.y);
    }
    // The box is cut to the clip while still in doubles, so a texture far outside never
    // reaches an integer conversion.
    const Rect& clip = Clip();
    const double x0 = std::max<double>(std::trunc(minX), clip.minX), y0 = std::max<double>(std::trunc(minY), clip.minY);
    const double x1 = std::min<double>(std::trunc(maxX) + 1, clip.maxX);
    const double y1 = std::min<double>(std::trunc(maxY) + 1, clip.maxY);
    if (!(x0 < x1 && y0 < y1)) return 0;
    const Rect box{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    iWritten.Mark(box);

    const bool magnifying = std::hypot(t.a, t.b) * std::hypot(t.c, t.d) > 1;
    TAffineTransform inverse = t;
    inverse.Invert();

    const uint32_t A = iPaint.alpha;
    for (int32_t y = box.minY; y < box.maxY; ++y) {
        uint8_t* p = Pixels() + size_t(y) * RowBytes() + size_t(box.minX) * 4;
        PointFP start(box.minX, y);
        inverse.Transform(start);
        for (int32_t x = box.minX; x < box.maxX; ++x, p += 4) {
            if (Pixel32::Load(p) == iBackgroundPixel) continue;
            const double n = x - box.minX;
            const double sx = start.x + n * inverse.a, sy = start.y + n * inverse.b;
            // Also false for NaN, so nothing unchecked becomes an integer.
            if (!(sx >= 0 && sx < w && sy >= 0 && sy < h)) continue;
            const uint32_t ix = uint32_t(sx), iy = uint32_t(sy);
            const uint32_t v = bitmap->Row(iy)[ix];
            if (v == 0) continue;
            if (!indexed) {
                BlendMaskValue(p, magnifying ? uint32_t(Bilinear(*bitmap, sx, sy, ix, iy, v)) : v);
                continue;
            }
            if (v >= tableSize) throw Result(ErrorCode::Corrupt);
            TColor c = table[v];
            if (magnifying && !palette) {
                const double u = Bilinear(*bitmap, sx, sy, ix, iy, v);
                const uint32_t i = uint32_t(u);
                if (i == 0) continue;
                c = table[i];
                if (i < 255 && table[i + 1] != c && u != i) c.Mix(table[i + 1], int32_t((u - i) * 255));
            }
            if (c.Alpha() == 0) continue;
            Pixel32::Over(p, A < 255 ? Pixel32::Scaled(c, A) : c);
        }
    }
    return 0;
}

}  // namespace OrvalisCore
