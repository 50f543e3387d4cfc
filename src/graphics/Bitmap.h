#pragma once
// The engine's raster image: rows of pixels RowBytes() apart, top to bottom, in one of
// seven formats given by the type code (bits per pixel in bits 0-5, plus 64 for colour,
// plus 128 for paletted):
//   1    one bit a pixel, most significant bit first: set is opaque black
//   8    one byte: black with that alpha (masks, coverage, shadows)
//   16   two bytes big-endian: black with alpha v / 257
//   80   one little-endian word, red 5 bits, green 6, blue 5: opaque
//   88   bytes blue, green, red: opaque
//   96   bytes alpha, blue, green, red, premultiplied
//   136  one byte, an index into the palette
// Copies share the palette. Graphics contexts draw into bitmaps, array map objects carry
// them, and PNG and JPEG images are read into them.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Rect.h"
#include "graphics/Color.h"
#include "graphics/PixelStore.h"

namespace OrvalisCore {

class DataInputStream;
class DataOutputStream;
class MInputStream;
class MOutputStream;
class MPath;

using Palette = std::vector<TColor>;

class Bitmap;
// Reads pixel (x mod width, y mod height) as a straight or premultiplied TColor as the
// format holds it.
using PixelReader = TColor (*)(const Bitmap& bitmap, uint32_t x, uint32_t y);

class Bitmap {
public:
    // Type codes.
    enum : uint32_t {
        kMono = 1,
        kAlpha8 = 8,
        kAlpha16 = 16,
        kRgb565 = 80,
        kBgr = 88,
        kArgb = 96,
        kPaletted = 136,
    };

    // The empty bitmap: type 8, no pixels, no palette.
    Bitmap() = default;
    // Zero-filled pixels; row bytes are raised to what the width needs, and Result 15 when
    // that exceeds 32 bits. The caller bounds the sizes. Large bitmaps make their pages only
    // as they are written (PixelStore.h).
    Bitmap(uint32_t type, uint32_t width, uint32_t height, uint32_t rowBytes,
           std::shared_ptr<const Palette> palette = nullptr);
    // Decodes a PNG or JPEG image from the start of the stream. Throws Result 11 for
    // neither, 36 and 37 for what the PNG and JPEG decoders refuse, 7 for an image kind
    // that has no bitmap type.
    explicit Bitmap(MInputStream& stream);
    // Copies share the palette and copy the pixels.
    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    // Moves take the pixels; the source keeps its type and palette, with no pixels left.
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;

    // The first byte of row 0; rows start RowBytes() apart.
    uint8_t* Data() { return iData; }
    const uint8_t* Data() const { return iData; }
    uint8_t* Row(uint32_t y) { return iData + size_t(y) * iRowBytes; }
    const uint8_t* Row(uint32_t y) const { return iData + size_t(y) * iRowBytes; }
    uint32_t Width() const { return iWidth; }
    uint32_t Height() const { return iHeight; }
    uint32_t RowBytes() const { return iRowBytes; }
    uint32_t Type() const { return iType; }
    uint32_t BitsPerPixel() const { return iType & 63; }
    const std::shared_ptr<const Palette>& GetPalette() const { return iPalette; }
    bool IsEmpty() const { return iWidth == 0 || iHeight == 0; }

    // The reader for this bitmap's type; one that always gives transparent 0 for an empty
    // bitmap or an unknown type. Readers repeat the bitmap endlessly in both directions.
    PixelReader TiledPixelReader() const;

    // The bitmaps below have the source's type and palette, unless they are the empty one.

    // Cut to the bytes that are not 0 on the sides asked for; pixels receives where the
    // result lies in this bitmap. Nothing left gives the empty bitmap and an empty rectangle.
    Bitmap Trim(bool left, bool right, bool top, bool bottom, Rect& pixels) const;
    // The part inside the path (26.6 fixed point) and the pixels it covers. Type 8 is masked
    // by the path (pixels less than half covered become 0) and trimmed; other types keep the
    // pixels of the path's bounds.
    Bitmap ClipToPath(const MPath& path, Rect& pixels) const;
    // Type 8 only: fills the path (26.6) with the grey level of the colour, anti-aliased,
    // with a rasterizer of its own. Result 15 for another type or a side above 32767.
    void FillPath(const MPath& path, uint8_t red, uint8_t green, uint8_t blue);
    // The pixels of the rectangle, cut to the bitmap; the empty bitmap when nothing is left.
    Bitmap CopyRect(Rect rect) const;
    // A bitmap larger by margin pixels on every side with this one in the middle.
    Bitmap CopyWithMargin(int32_t margin) const;

    // Type 8 without palette, larger by the kernel's reach on every side and blurred with
    // a box or gaussian kernel; other bitmaps give a copy.
    Bitmap Blur(bool gaussian, double radius) const;
    // The reach of Blur's kernel: 1 for a box of exactly 1.0, else ceil(radius) clamped to
    // 1..32 (box) or 1..4 (gaussian); NaN and negative radii give 1.
    static int32_t BlurReach(bool gaussian, double radius);
    // Type 96 to type 136: entry 0 transparent, the exact colours when there are at most
    // 255, else a colour octree's; other types give a copy.
    Bitmap PalettedCopy() const;
    // 8-bit paletted to type 96; other bitmaps give a copy.
    Bitmap ColorCopy() const;

    // The stored form: type, width, height and row bytes as varints, row bytes times height
    // pixel bytes, the palette size as a varint and each colour as a uint32 in the stream's
    // byte order. Returns 0 or the failure's code.
    uint32_t Write(DataOutputStream& stream) const noexcept;
    // Reads the stored form, bounded by the bytes present. On failure gives the empty
    // bitmap and sets result: 10 for missing pixel bytes, an unknown type or row bytes too
    // small for the width, and the stream's codes (3, 10).
    static Bitmap Read(uint32_t& result, DataInputStream& stream) noexcept;
    // Writes a type-96 (RGBA) or type-136 (indexed) bitmap as a PNG; with paletted, type
    // 96 is written indexed through PalettedCopy. result: 0, 7 for another type, 22 for
    // type 136 without palette, 55 for what libpng refuses. Never throws.
    void WritePng(uint32_t& result, MOutputStream& stream, bool paletted) const noexcept;

private:
    void Release() noexcept;

    uint8_t* iData = nullptr;
    std::shared_ptr<const Palette> iPalette;
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
    uint32_t iRowBytes = 0;
    uint32_t iType = kAlpha8;
    PixelStore iPixels;
};

}  // namespace OrvalisCore
