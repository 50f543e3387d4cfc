#pragma once
// The scanline sinks of 32-bit colour bitmaps (bytes alpha, blue, green, red, colour
// premultiplied) and the blending they share. A pixel whose alpha is 0 may hold a label
// priority in its red byte; the two priority sinks write and test those.

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Rect.h"
#include "graphics/Color.h"
#include "graphics/PaintServer.h"
#include "graphics/Raster.h"
#include "graphics/WrittenCells.h"

namespace OrvalisCore {

namespace Pixel32 {

// Byte products, reduced as everywhere in the engine.
inline uint32_t Mul(uint32_t a, uint32_t b) { return (a * b + 255) >> 8; }

// Memory holds alpha, blue, green, red in that order.
inline uint32_t Word(uint32_t a, uint32_t b, uint32_t g, uint32_t r) {
    const uint8_t bytes[4] = {uint8_t(a), uint8_t(b), uint8_t(g), uint8_t(r)};
    uint32_t w;
    std::memcpy(&w, bytes, 4);
    return w;
}
inline void Store(uint8_t* p, uint32_t word) { std::memcpy(p, &word, 4); }
inline uint32_t Load(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// A premultiplied source over the pixel: the source replaces a pixel without alpha
// (dropping any priority held there), and an opaque source replaces any pixel; otherwise
// each byte becomes s + d x (255 - a). A wholly transparent source changes nothing.
inline void Over(uint8_t* d, uint32_t a, uint32_t b, uint32_t g, uint32_t r) {
    if ((a | b | g | r) == 0) return;
    if (d[0] == 0 || a == 255) {
        Store(d, Word(a, b, g, r));
        return;
    }
    // Two bytes at a time in 16-bit lanes of a word: (d x k + 255) >> 8 never exceeds 16 bits,
    // nor does s + that, so no lane carries into the next and each byte keeps its low 8 bits.
    const uint32_t k = 255 - a, w = Load(d), s = Word(a, b, g, r);
    const uint32_t even = (((w & 0x00FF00FF) * k + 0x00FF00FF) >> 8) & 0x00FF00FF;
    const uint32_t odd = ((((w >> 8) & 0x00FF00FF) * k + 0x00FF00FF) >> 8) & 0x00FF00FF;
    Store(d, (((s & 0x00FF00FF) + even) & 0x00FF00FF) | ((((s >> 8) & 0x00FF00FF) + odd) & 0x00FF00FF) << 8);
}

// count pixels set to one word, four at a time where SSE2 is there. The word is passed by
// value: read through the sink's members, the compiler reloads it after every byte store.
inline void Fill(uint8_t* p, int32_t count, uint32_t word) {
    static_assert(sizeof(wchar_t) == 4);
    if (count >= 64) {
        // The C library fills long runs fastest (whole cache lines, without reading them first).
        wchar_t w;
        std::memcpy(&w, &word, 4);
        std::wmemset(reinterpret_cast<wchar_t*>(p), w, size_t(count));
        return;
    }
    int32_t n = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(int32_t(word));
    for (; n + 4 <= count; n += 4, p += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
#endif
    for (; n < count; ++n, p += 4) Store(p, word);
}

#if defined(__SSE2__)
// Each byte of four pixels times a factor per pixel (in both 16-bit halves of its word),
// reduced as Mul.
inline __m128i Scale4(__m128i s, __m128i factor) {
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(255);
    const __m128i low = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi32(factor, factor)), round), 8);
    const __m128i high = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi32(factor, factor)), round), 8);
    return _mm_packus_epi16(low, high);
}

// Four premultiplied sources with alpha (in each word's low byte) over four pixels, as
// Over does each: a pixel without alpha takes the source (its bytes count as 0, and
// s + ((0 x k + 255) >> 8) is s), otherwise each byte becomes s + ((d x k + 255) >> 8),
// k = 255 - a, given in both 16-bit halves of each pixel's word.
inline __m128i OverWithFactor4(__m128i s, __m128i k, __m128i d) {
    const __m128i alphaByte = _mm_set1_epi32(0xFF);
    const __m128i empty = _mm_cmpeq_epi32(_mm_and_si128(d, alphaByte), _mm_setzero_si128());
    return _mm_add_epi8(Scale4(_mm_andnot_si128(empty, d), k), s);
}

// Four premultiplied sources over four pixels, as Over does each; a source without alpha
// leaves its pixel as it is.
inline __m128i Over4(__m128i s, __m128i d) {
    const __m128i alphaByte = _mm_set1_epi32(0xFF);
    const __m128i sourceAlpha = _mm_and_si128(s, alphaByte);
    const __m128i k = _mm_sub_epi32(alphaByte, sourceAlpha);
    const __m128i result = OverWithFactor4(s, _mm_or_si128(k, _mm_slli_epi32(k, 16)), d);
    const __m128i keep = _mm_cmpeq_epi32(sourceAlpha, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, result));
}
#endif

// One premultiplied source over count pixels, each as Over does it: four pixels at a time
// where SSE2 is there. The source has alpha wherever this is called.
inline void OverRow(uint8_t* p, int32_t count, uint32_t a, uint32_t b, uint32_t g, uint32_t r) {
    if ((a | b | g | r) == 0) return;
    int32_t n = 0;
#if defined(__SSE2__)
    const __m128i source = _mm_set1_epi32(int32_t(Word(a, b, g, r)));
    const __m128i k = _mm_set1_epi16(int16_t(255 - a));
    for (; n + 4 <= count; n += 4, p += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         OverWithFactor4(source, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
#endif
    for (; n < count; ++n, p += 4) Over(p, a, b, g, r);
}

// A premultiplied TColor (red in the low byte) over the pixel.
inline void Over(uint8_t* d, TColor c) { Over(d, c.Alpha(), c.Blue(), c.Green(), c.Red()); }

// A straight colour at an alpha over the pixel: premultiplied first, nothing at alpha 0.
inline void StraightOver(uint8_t* d, uint32_t alpha, uint32_t r, uint32_t g, uint32_t b) {
    if (alpha == 0) return;
    Over(d, alpha, b ? Mul(alpha, b) : 0, g ? Mul(alpha, g) : 0, r ? Mul(alpha, r) : 0);
}

// Every byte of a premultiplied colour scaled by an alpha.
inline TColor Scaled(TColor c, uint32_t alpha) {
    return TColor(Mul(c.Red(), alpha) | Mul(c.Green(), alpha) << 8 | Mul(c.Blue(), alpha) << 16 |
                  Mul(c.Alpha(), alpha) << 24);
}

}  // namespace Pixel32

// What every 32-bit sink holds: where the rows are and the clip its spans keep within.
class T32BitRasterCommon : public MRaster {
public:
    T32BitRasterCommon(uint8_t* pixels, uint32_t rowBytes, const Rect* clip)
        : iPixels(pixels), iRowBytes(rowBytes), iClip(clip) {}
    const Rect* ClipRect() override { return iClip; }
    // Sinks that write mark the cells their spans reach, and the test sink reads only
    // marked ones; none by default.
    void SetWrittenCells(TWrittenCells* cells) { iWritten = cells; }

protected:
    uint8_t* At(int32_t x, int32_t y) const { return iPixels + size_t(y) * iRowBytes + size_t(x) * 4; }
    void MarkWritten(int32_t y, int32_t count, const TRasterSpan* spans) const {
        if (iWritten && count > 0) iWritten->MarkRow(y, spans[0].x, spans[count - 1].x + spans[count - 1].length);
    }

    uint8_t* iPixels;
    uint32_t iRowBytes;
    const Rect* iClip;
    TWrittenCells* iWritten = nullptr;
};

// An opaque plain colour: full coverage writes whole words without reading the pixels.
class TFast32BitRaster final : public T32BitRasterCommon {
public:
    TFast32BitRaster(uint8_t* pixels, uint32_t rowBytes, const Rect* clip, uint32_t red, uint32_t green,
                     uint32_t blue)
        : T32BitRasterCommon(pixels, rowBytes, clip),
          iRed(red),
          iGreen(green),
          iBlue(blue),
          iOpaque(Pixel32::Word(255, blue, green, red)) {}

    void DrawSpans(int32_t y, int32_t count, const TRasterSpan* spans) override {
        MarkWritten(y, count, spans);
        for (int32_t i = 0; i < count; ++i) {
            const TRasterSpan& s = spans[i];
            uint8_t* p = At(s.x, y);
            if (s.coverage == 255) {
                Pixel32::Fill(p, s.length, iOpaque);
            } else {
                const uint32_t c = uint32_t(s.coverage);
                const uint32_t b = Pixel32::Mul(c, iBlue), g = Pixel32::Mul(c, iGreen), r = Pixel32::Mul(c, iRed);
                if (s.length == 1)
                    Pixel32::Over(p, c, b, g, r);
                else
                    Pixel32::OverRow(p, s.length, c, b, g, r);
            }
        }
    }

private:
    uint32_t iRed, iGreen, iBlue;
    uint32_t iOpaque;
};

// The source over the destination, as Pixel32::Over does it.
struct TStandardBlender {
    static void Blend(uint8_t* d, uint32_t a, uint32_t b, uint32_t g, uint32_t r) { Pixel32::Over(d, a, b, g, r); }
};

// Any paint: a colour at any alpha, or a paint server asked for each pixel.
template <class Blender>
class T32BitRasterBase final : public T32BitRasterCommon {
public:
    T32BitRasterBase(uint8_t* pixels, uint32_t rowBytes, const Rect* clip, uint32_t alpha, uint32_t red,
                     uint32_t green, uint32_t blue, const PaintServer* server)
        : T32BitRasterCommon(pixels, rowBytes, clip),
          iAlpha(alpha),
          iRed(red),
          iGreen(green),
          iBlue(blue),
          iOpaque(Pixel32::Word(255, blue, green, red)),
          iServer(server) {}

    void DrawSpans(int32_t y, int32_t count, const TRasterSpan* spans) override {
        MarkWritten(y, count, spans);
        for (int32_t i = 0; i < count; ++i) {
            const TRasterSpan& s = spans[i];
            // The coverage with the paint's alpha.
            uint32_t g = uint32_t(s.coverage);
            if (g == 255)
                g = iAlpha;
            else if (iAlpha < 255)
                g = Pixel32::Mul(g, iAlpha);
            uint8_t* p = At(s.x, y);
            if (iServer) {
                for (int32_t n = 0; n < s.length; ++n, p += 4) {
                    TColor c = iServer->ColorAt(s.x + n, y);
                    if (g < 255) c = Pixel32::Scaled(c, g);
                    Blender::Blend(p, c.Alpha(), c.Blue(), c.Green(), c.Red());
                }
            } else if (iAlpha == 255 && s.coverage == 255) {
                Pixel32::Fill(p, s.length, iOpaque);
            } else if (g != 0) {
                const uint32_t b = iBlue ? Pixel32::Mul(g, iBlue) : 0, gr = iGreen ? Pixel32::Mul(g, iGreen) : 0,
                               r = iRed ? Pixel32::Mul(g, iRed) : 0;
                if constexpr (std::is_same_v<Blender, TStandardBlender>)
                    Pixel32::OverRow(p, s.length, g, b, gr, r);
                else
                    for (int32_t n = 0; n < s.length; ++n, p += 4) Blender::Blend(p, g, b, gr, r);
            }
        }
    }

private:
    uint32_t iAlpha, iRed, iGreen, iBlue;
    uint32_t iOpaque;
    const PaintServer* iServer;
};

// Reserves pixels for labels: every pixel a span names (whatever its coverage) that has
// no alpha and a lower priority takes the priority.
class T32BitZRaster final : public T32BitRasterCommon {
public:
    T32BitZRaster(uint8_t* pixels, uint32_t rowBytes, const Rect* clip, uint8_t priority)
        : T32BitRasterCommon(pixels, rowBytes, clip), iPriority(priority) {}

    void DrawSpans(int32_t y, int32_t count, const TRasterSpan* spans) override {
        MarkWritten(y, count, spans);
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* p = At(spans[i].x, y);
            for (int32_t n = 0; n < spans[i].length; ++n, p += 4)
                if (p[0] == 0 && p[3] < iPriority) p[3] = iPriority;
        }
    }

private:
    uint8_t iPriority;
};

// Looks for a pixel a span names (whatever its coverage) that is drawn or reserved at the
// priority or above; stops looking once it has found one.
class T32BitTestZRaster final : public T32BitRasterCommon {
public:
    T32BitTestZRaster(uint8_t* pixels, uint32_t rowBytes, const Rect* clip, uint8_t priority)
        : T32BitRasterCommon(pixels, rowBytes, clip), iPriority(priority) {}

    void DrawSpans(int32_t y, int32_t count, const TRasterSpan* spans) override {
        for (int32_t i = 0; i < count && !iOverlap; ++i) {
            const int32_t x0 = spans[i].x, x1 = spans[i].x + spans[i].length;
            if (!iWritten) {
                iOverlap = Find(y, x0, x1);
                continue;
            }
            // Unwritten pixels are 0: they overlap only a test at priority 0.
            if (iPriority == 0 && x0 < x1) {
                iOverlap = true;
                return;
            }
            iOverlap = iWritten->FindInRow(y, x0, x1, [&](int32_t a, int32_t b) { return Find(y, a, b); });
        }
    }
    bool Overlap() const { return iOverlap; }

private:
    bool Find(int32_t y, int32_t x0, int32_t x1) const {
        const uint8_t* p = At(x0, y);
        for (int32_t x = x0; x < x1; ++x, p += 4)
            if (p[0] != 0 || p[3] >= iPriority) return true;
        return false;
    }

    uint8_t iPriority;
    bool iOverlap = false;
};

}  // namespace OrvalisCore
