// Cutting and copying bitmaps: trimming to what is not 0, clipping to a path, copying a
// rectangle and copying into a larger bitmap with a margin.

#include <algorithm>
#include <cstring>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"

namespace OrvalisCore {

namespace {

// Bytes of a pixel for the byte-aligned types; type 1 counts whole bytes.
uint32_t BytesPerPixel(uint32_t type) { return type == Bitmap::kMono ? 1 : (type >> 3) & 7; }

// The bytes of a row that hold pixels.
size_t UsedRowBytes(const Bitmap& b) { return size_t((uint64_t(b.Width()) * b.BitsPerPixel() + 7) / 8); }

bool MonoBit(const uint8_t* row, uint64_t x) { return (row[x >> 3] << (x & 7)) & 0x80; }
void SetMonoBit(uint8_t* row, uint64_t x) { row[x >> 3] |= uint8_t(0x80 >> (x & 7)); }

}  // namespace

Bitmap Bitmap::Trim(bool left, bool right, bool top, bool bottom, Rect& pixels) const {
    pixels = Rect();
    const uint32_t bits = BitsPerPixel(), unit = BytesPerPixel(iType);
    if (IsEmpty() || bits == 0 || unit == 0) return Bitmap();

    // Padding bytes past the last pixel of a row are not pixels, so they are not scanned.
    const size_t used = UsedRowBytes(*this);
    size_t firstColumn = SIZE_MAX, endColumn = 0;
    uint32_t firstRow = UINT32_MAX, endRow = 0;
    for (uint32_t y = 0; y < iHeight; ++y) {
        const uint8_t* row = Row(y);
        size_t a = 0;
        while (a < used && !row[a]) ++a;
        if (a == used) continue;
        size_t b = used;
        while (!row[b - 1]) --b;
        firstColumn = std::min(firstColumn, a);
        endColumn = std::max(endColumn, b);
        firstRow = std::min(firstRow, y);
        endRow = y + 1;
    }
    if (firstRow == UINT32_MAX) return Bitmap();

    size_t l = left ? firstColumn : 0, r = right ? endColumn : used;
    const uint32_t t = top ? firstRow : 0, b = bottom ? endRow : iHeight;
    // Whole pixels: for type 1 whole bytes, so the width is a multiple of 8.
    l = l / unit * unit;
    r = (r + unit - 1) / unit * unit;
    const uint64_t x0 = uint64_t(l) * 8 / bits, x1 = uint64_t(r) * 8 / bits;
    pixels = Rect(SaturateInt32(int64_t(x0)), int32_t(t), SaturateInt32(int64_t(x1)), int32_t(b));

    Bitmap out(iType, uint32_t(x1 - x0), b - t, uint32_t(r - l), iPalette);
    for (uint32_t y = t; y < b; ++y) std::memcpy(out.Row(y - t), Row(y) + l, r - l);
    return out;
}

Bitmap Bitmap::CopyRect(Rect rect) const {
    const Rect whole(0, 0, SaturateInt32(iWidth), SaturateInt32(iHeight));
    rect.Intersection(whole);
    if (rect.IsEmpty()) return Bitmap();
    if (rect == whole && whole.maxX == int64_t(iWidth) && whole.maxY == int64_t(iHeight)) return *this;
    const uint64_t bits = BitsPerPixel();
    const uint32_t width = uint32_t(rect.Width()), height = uint32_t(rect.Height());
    if (iType == kMono && rect.minX % 8) {
        // The pixels do not start on a byte: move them bit by bit.
        Bitmap out(iType, width, height, 0, iPalette);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* from = Row(uint32_t(rect.minY) + y);
            uint8_t* to = out.Row(y);
            for (uint32_t x = 0; x < width; ++x)
                if (MonoBit(from, uint64_t(rect.minX) + x)) SetMonoBit(to, x);
        }
        return out;
    }
    const uint64_t first = uint64_t(rect.minX) * bits / 8;
    const uint64_t rowBytes = (uint64_t(rect.maxX) * bits + 7) / 8 - first;
    Bitmap out(iType, width, height, uint32_t(rowBytes), iPalette);
    for (uint32_t y = 0; y < height; ++y) std::memcpy(out.Row(y), Row(uint32_t(rect.minY) + y) + first, rowBytes);
    return out;
}

Bitmap Bitmap::ClipToPath(const MPath& path, Rect& pixels) const {
    const Rect b = path.Bounds();
    if (iType != kAlpha8) {
        pixels = Rect(SaturateInt32((int64_t(b.minX) - 63) >> 6), SaturateInt32((int64_t(b.minY) - 63) >> 6),
                      SaturateInt32((int64_t(b.maxX) + 63) >> 6), SaturateInt32((int64_t(b.maxY) + 63) >> 6));
        pixels.Intersection(Rect(0, 0, SaturateInt32(iWidth), SaturateInt32(iHeight)));
        if (pixels.IsEmpty()) pixels = Rect();
        return CopyRect(pixels);
    }
    Rect covered = b;
    covered.Intersection(Rect(0, 0, SaturateInt32(int64_t(iWidth) * 64), SaturateInt32(int64_t(iHeight) * 64)));
    if (covered.IsEmpty()) {
        pixels = Rect();
        return Bitmap();
    }
    // The coverage of the path, kept where at least half of a pixel is covered. The mask
    // can only be drawn up to 32767 pixels a side: larger rasters are refused before it is
    // made.
    if (iWidth > 32767 || iHeight > 32767) throw Result(ErrorCode::InvalidArgument);
    Bitmap masked(kAlpha8, iWidth, iHeight, 0, iPalette);
    masked.FillPath(path, 255, 255, 255);
    for (uint32_t y = 0; y < iHeight; ++y) {
        const uint8_t* from = Row(y);
        uint8_t* to = masked.Row(y);
        for (uint32_t x = 0; x < iWidth; ++x) to[x] = to[x] >= 128 ? from[x] : 0;
    }
    return masked.Trim(true, true, true, true, pixels);
}

Bitmap Bitmap::CopyWithMargin(int32_t margin) const {
    const uint32_t m = uint32_t(std::max(margin, 0));
    const uint64_t width = uint64_t(iWidth) + 2 * uint64_t(m), height = uint64_t(iHeight) + 2 * uint64_t(m);
    if (width > UINT32_MAX || height > UINT32_MAX) throw Result(ErrorCode::InvalidArgument);
    // A stored bitmap without rows may give any row bytes; they do not make the copy.
    Bitmap out(iType, uint32_t(width), uint32_t(height), iHeight ? iRowBytes : 0, iPalette);
    if (IsEmpty()) return out;
    if (m == 0) {
        if (!iPixels.Empty()) std::memcpy(out.Data(), iData, size_t(iRowBytes) * iHeight);
        return out;
    }
    if (iType == kMono) {
        for (uint32_t y = 0; y < iHeight; ++y) {
            const uint8_t* from = Row(y);
            uint8_t* to = out.Row(m + y);
            for (uint32_t x = 0; x < iWidth; ++x)
                if (MonoBit(from, x)) SetMonoBit(to, uint64_t(m) + x);
        }
        return out;
    }
    const size_t unit = BytesPerPixel(iType), used = size_t(iWidth) * unit;
    for (uint32_t y = 0; y < iHeight; ++y) std::memcpy(out.Row(m + y) + size_t(m) * unit, Row(y), used);
    return out;
}

}  // namespace OrvalisCore
