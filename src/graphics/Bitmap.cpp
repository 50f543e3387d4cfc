/*
 * Keeps a bitmap's raw data pointer, sizes and pixel store in step through construction, copying,
 * moving and release, and supplies the functions that fetch single pixels. Each constructor and
 * assignment takes the data pointer from the bitmap's own store once that store is in place. The
 * readers do no checks of type or emptiness themselves: TiledPixelReader makes that choice once,
 * and the reader it returns then serves every fetch.
 */
#include "graphics/Bitmap.h"

#include <utility>

#include "base/Result.h"

namespace OrvalisCore {

Bitmap::Bitmap(uint32_t type, uint32_t width, uint32_t height, uint32_t rowBytes,
               std::shared_ptr<const Palette> palette)
    : iPalette(std::move(palette)), iWidth(width), iHeight(height), iType(type) {
    // Bits round up to whole bytes, in 64 bits so that the product cannot wrap: 9 pixels of type 1
    // need (9 + 7) / 8 = 2 bytes, 3 pixels of type 80 (16 bits) need 6.
    const uint64_t needed = (uint64_t(width) * (type & 63) + 7) / 8;
    if (needed > UINT32_MAX) throw Result(ErrorCode::InvalidArgument);
    iRowBytes = uint32_t(rowBytes > needed ? rowBytes : needed);
    iPixels = PixelStore(size_t(iRowBytes) * height);
    iData = iPixels.Data();
}

Bitmap::Bitmap(const Bitmap& other)
    : iPalette(other.iPalette),
      iWidth(other.iWidth),
      iHeight(other.iHeight),
      iRowBytes(other.iRowBytes),
      iType(other.iType),
      iPixels(other.iPixels) {
    // The other bitmap's pointer would lead into its pixels, not this copy's.
    iData = iPixels.Data();
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    // The copy is made in full before anything here changes, so a failed allocation leaves this
    // bitmap as it was.
    if (this != &other) *this = Bitmap(other);
    return *this;
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : iPalette(other.iPalette),
      iWidth(other.iWidth),
      iHeight(other.iHeight),
      iRowBytes(other.iRowBytes),
      iType(other.iType),
      iPixels(std::move(other.iPixels)) {
    iData = iPixels.Data();
    // Zero sizes make the source count as empty, so a reader chosen for it later is ReadNothing.
    other.Release();
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        iPalette = other.iPalette;
        iWidth = other.iWidth;
        iHeight = other.iHeight;
        iRowBytes = other.iRowBytes;
        iType = other.iType;
        iPixels = std::move(other.iPixels);
        iData = iPixels.Data();
        other.Release();
    }
    return *this;
}

void Bitmap::Release() noexcept {
    iPixels.Release();
    iData = nullptr;
    iWidth = iHeight = iRowBytes = 0;
}

// Pixel readers: one plain function per type, chosen once, so that fetching a pixel
// tests nothing.

namespace {

// The remainder needs a height above 0, which TiledPixelReader ensures by testing IsEmpty.
const uint8_t* PixelRow(const Bitmap& b, uint32_t y) { return b.Data() + size_t(y % b.Height()) * b.RowBytes(); }

TColor ReadNothing(const Bitmap&, uint32_t, uint32_t) { return 0; }

TColor ReadMono(const Bitmap& b, uint32_t x, uint32_t y) {
    x %= b.Width();
    // For x = 10 this takes byte 1 and shifts it by 2, which brings bit 0x20 to the tested place.
    return (PixelRow(b, y)[x >> 3] << (x & 7)) & 0x80 ? 0xFF000000 : 0;
}

TColor ReadAlpha8(const Bitmap& b, uint32_t x, uint32_t y) { return uint32_t(PixelRow(b, y)[x % b.Width()]) << 24; }

TColor ReadAlpha16(const Bitmap& b, uint32_t x, uint32_t y) {
    const uint8_t* p = PixelRow(b, y) + size_t(x % b.Width()) * 2;
    return ((uint32_t(p[0]) << 8 | p[1]) / 257) << 24;
}

TColor ReadRgb565(const Bitmap& b, uint32_t x, uint32_t y) {
    const uint8_t* p = PixelRow(b, y) + size_t(x % b.Width()) * 2;
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    const uint32_t r = v >> 11, g = (v >> 5) & 63, bl = v & 31;
    // The top bits fill the low ones so that full scale stays full: 31 gives 248 + 7 = 255, and
    // green 63 gives 252 + 3 = 255.
    return 0xFF000000 | (r * 8 + r / 4) | (g * 4 + g / 16) << 8 | (bl * 8 + bl / 4) << 16;
}

TColor ReadBgr(const Bitmap& b, uint32_t x, uint32_t y) {
    const uint8_t* p = PixelRow(b, y) + size_t(x % b.Width()) * 3;
    return 0xFF000000 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

TColor ReadArgb(const Bitmap& b, uint32_t x, uint32_t y) {
    const uint8_t* p = PixelRow(b, y) + size_t(x % b.Width()) * 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

TColor ReadPaletted(const Bitmap& b, uint32_t x, uint32_t y) {
    const uint8_t index = PixelRow(b, y)[x % b.Width()];
    const Palette* palette = b.GetPalette().get();
    // An index past the palette's end, or a missing palette, reads as transparent.
    return palette && index < palette->size() ? (*palette)[index] : TColor(0);
}

}  // namespace

// Choose again after the bitmap is assigned to or moved from: a reader kept from before would
// divide by a zero width or misread another type.
PixelReader Bitmap::TiledPixelReader() const {
    if (IsEmpty()) return ReadNothing;
    switch (iType) {
        case kMono:
            return ReadMono;
        case kAlpha8:
            return ReadAlpha8;
        case kAlpha16:
            return ReadAlpha16;
        case kRgb565:
            return ReadRgb565;
        case kBgr:
            return ReadBgr;
        case kArgb:
            return ReadArgb;
        case kPaletted:
            return ReadPaletted;
        default:
            return ReadNothing;
    }
}

}  // namespace OrvalisCore
