// Bitmaps drawn into the 32-bit colour context: 1-bit and 8-bit masks in the paint (8-bit
// ones with a blurred shadow), BGR, premultiplied ARGB and paletted colour, tinted ARGB, and
// the shadow state. Positions are cut to the clip in 64 bits, so a stored bitmap of any
// size or position only costs the pixels that land inside.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Result.h"
#include "base/Rounding.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PaintServer.h"
#include "graphics/Raster32.h"

namespace OrvalisCore {

namespace {

// The pixels of a width x height image with its corner at (x, y) that lie inside the clip.
bool CutToClip(const Rect& clip, int64_t x, int64_t y, uint32_t width, uint32_t height, Rect& out) {
    // The corner is 64-bit, so adding an unsigned 32-bit size cannot wrap. The maximum edges are
    // exclusive, and an empty image or clip gives false with out untouched. The casts below lose
    // nothing, because a non-empty result lies within the clip's 32-bit edges.
    const int64_t minX = std::max<int64_t>(x, clip.minX), minY = std::max<int64_t>(y, clip.minY);
    const int64_t maxX = std::min<int64_t>(x + width, clip.maxX), maxY = std::min<int64_t>(y + height, clip.maxY);
    if (minX >= maxX || minY >= maxY) return false;
    out = Rect(int32_t(minX), int32_t(minY), int32_t(maxX), int32_t(maxY));
    return true;
}

// The leftmost pixel is the top bit of its byte: x = 10 reads byte 1, shifted right by 7 - 2 = 5.
bool MonoBit(const uint8_t* row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }


}  // namespace

// The checks and roundings come before the first assignment, so a refused argument leaves the
// earlier shadow in place.
void C32BitColorBitmapGraphicsContext::SetShadow(TColor color, double radius, const Point2<double>& offset) {
    if (!std::isfinite(radius) || !std::isfinite(offset.x) || !std::isfinite(offset.y))
        throw Result(ErrorCode::InvalidArgument);
    if (radius < 0) radius = 0;
    // The blurred copy is larger by the blur's reach on every side, so an offset of (0, 0)
    // puts the shadow under its mask.
    const int32_t reach = Bitmap::BlurReach(false, radius);
    // The shift is rounded once here, from the offset less the reach: an offset of 3 with a reach
    // of 5 starts the blurred copy 2 pixels left of its mask.
    const int32_t x = RoundChecked(offset.x - reach, ErrorCode::InvalidArgument);
    const int32_t y = RoundChecked(offset.y - reach, ErrorCode::InvalidArgument);
    // Only the colour needs the flag; DrawShadow reads the radius and the shift directly each time
    // it runs.
    if (color != iShadowColor) SetChangeFlags(ShadowChanged);
    iShadowColor = color;
    iShadowRadius = radius;
    iShadowOffset = offset;
    iShadowShift = Point(x, y);
}

// Gives back the offset as it was set, not the rounded shift used for drawing; a negative radius
// comes back as 0.
void C32BitColorBitmapGraphicsContext::GetShadow(TColor& color, double& radius, Point2<double>& offset) const {
    color = iShadowColor;
    radius = iShadowRadius;
    offset = iShadowOffset;
}

// Expects a nonzero mask value and an iPaint brought up to date by UpdateCache. Over takes colours
// already multiplied by alpha, StraightOver takes them unmultiplied, hence the two sets of paint
// channels.
void C32BitColorBitmapGraphicsContext::BlendMaskValue(uint8_t* p, uint32_t v) const {
    const uint32_t A = iPaint.alpha;
    if (v == 255) {
        if (A == 255)
            Pixel32::Store(p, iPaint.opaquePixel);
        else
            Pixel32::Over(p, A, iPaint.blue, iPaint.green, iPaint.red);
    } else {
        Pixel32::StraightOver(p, A == 255 ? v : Pixel32::Mul(A, v), iPaint.straightRed, iPaint.straightGreen,
                              iPaint.straightBlue);
    }
}

// Must run after UpdateCache, because it uses iPaint and iShadow, and before the mask is drawn,
// because the mask has to end up on top. The blur comes before the clip test since the larger
// blurred size decides what lands inside.
void C32BitColorBitmapGraphicsContext::DrawShadow(const OrvalisCore::Bitmap& mask, const Point& topLeft) {
    const OrvalisCore::Bitmap blurred = mask.Blur(false, iShadowRadius);
    Rect r;
    if (!CutToClip(Clip(), int64_t(topLeft.x) + iShadowShift.x, int64_t(topLeft.y) + iShadowShift.y,
                   blurred.Width(), blurred.Height(), r))
        return;
    iWritten.Mark(r);
    const int64_t x0 = int64_t(topLeft.x) + iShadowShift.x, y0 = int64_t(topLeft.y) + iShadowShift.y;
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        // Clipping has put r inside the blurred image, so both differences are zero or more and
        // within its size.
        const uint8_t* s = blurred.Row(uint32_t(y - y0)) + (r.minX - x0);
        uint8_t* p = Pixels() + size_t(y) * RowBytes() + size_t(r.minX) * 4;
        for (int32_t x = r.minX; x < r.maxX; ++x, ++s, p += 4) {
            const uint32_t v = *s;
            // Pixels the paint already covers fully (an earlier copy of the mask) stay.
            if (v == 0 || Pixel32::Load(p) == iPaint.opaquePixel) continue;
            if (v == 255)
                Pixel32::Store(p, iShadow.pixel);
            else
                Pixel32::StraightOver(p, v, iShadow.straightRed, iShadow.straightGreen, iShadow.straightBlue);
        }
    }
}

// Failures are thrown, and the return value is 0 on every normal path. An unsupported type is
// refused before clipping, so it fails even when nothing of it would be visible.
int32_t C32BitColorBitmapGraphicsContext::DrawBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) {
    const uint32_t type = bitmap.Type();
    if (type != Bitmap::kMono && type != Bitmap::kAlpha8 && type != Bitmap::kBgr && type != Bitmap::kArgb &&
        type != Bitmap::kPaletted)
        throw Result(ErrorCode::Unimplemented);
    Rect r;
    if (!CutToClip(Clip(), topLeft.x, topLeft.y, bitmap.Width(), bitmap.Height(), r)) return 0;
    // iPaint and iShadow are read from here on, so changes to the paint or the shadow must be
    // worked into them first.
    UpdateCache();
    iWritten.Mark(r);
    const PaintServer* server = Paint().server.get();
    const uint32_t A = iPaint.alpha;
    // Only an 8-bit mask in a plain, opaque paint casts a shadow, and a shadow colour of 0 turns
    // it off. It is drawn first so that the mask covers it.
    if (type == Bitmap::kAlpha8 && !server && A == 255 && iShadowColor != 0) DrawShadow(bitmap, topLeft);

    // Each type has its own loop, so that nothing is decided per pixel that a row already knows.
    const uint32_t sx0 = uint32_t(int64_t(r.minX) - topLeft.x);
    const int32_t columns = r.maxX - r.minX;
    // draw(source row at the first column, first pixel, pixels drawn four at a time) returns
    // how many it drew; the scalar draw finishes the row.
    auto eachRow = [&](uint32_t bytesPerPixel, auto&& fourAtATime, auto&& draw) {
        for (int32_t y = r.minY; y < r.maxY; ++y) {
            const uint8_t* row = bitmap.Row(uint32_t(int64_t(y) - topLeft.y));
            uint8_t* p = Pixels() + size_t(y) * RowBytes() + size_t(r.minX) * 4;
            // The block function gets copies of the pointers, so its progress must be added to sx
            // and p below. With 10 columns it can draw 8, leaving 2 to the scalar loop; without
            // SSE2 it returns 0 and the scalar loop draws the whole row.
            const int32_t done = fourAtATime(row + size_t(sx0) * bytesPerPixel, p, columns);
            uint32_t sx = sx0 + uint32_t(done);
            p += size_t(done) * 4;
            for (int32_t x = r.minX + done; x < r.maxX; ++x, ++sx, p += 4) draw(row, sx, p, x, y);
        }
    };
    // For types without a block version; it also hands x and y on, which a paint server needs to
    // find its colour.
    auto eachPixel = [&](auto&& draw) {
        for (int32_t y = r.minY; y < r.maxY; ++y) {
            const uint8_t* row = bitmap.Row(uint32_t(int64_t(y) - topLeft.y));
            uint8_t* p = Pixels() + size_t(y) * RowBytes() + size_t(r.minX) * 4;
            uint32_t sx = sx0;
            for (int32_t x = r.minX; x < r.maxX; ++x, ++sx, p += 4) draw(row, sx, p, x, y);
        }
    };
    switch (type) {
        case Bitmap::kMono:
            eachPixel([&](const uint8_t* row, uint32_t sx, uint8_t* p, int32_t x, int32_t y) {
                if (!MonoBit(row, sx)) return;
                if (server) {
                    const TColor c = server->ColorAt(x, y);
                    // The server's colour is already premultiplied, so it goes to Over directly,
                    // and a paint alpha below 255 has to scale all of its channels.
                    Pixel32::Over(p, A < 255 ? Pixel32::Scaled(c, A) : c);
                } else if (A == 255) {
                    Pixel32::Store(p, iPaint.opaquePixel);
                } else {
                    Pixel32::Over(p, A, iPaint.blue, iPaint.green, iPaint.red);
                }
            });
            break;
        case Bitmap::kAlpha8:
            if (server) {
                eachPixel([&](const uint8_t* row, uint32_t sx, uint8_t* p, int32_t x, int32_t y) {
                    const uint32_t v = row[sx];
                    if (v == 0) return;
                    // Mask value and paint alpha are joined into one factor first, so that the
                    // server's colour is scaled only once.
                    const uint32_t alpha = A < 255 ? Pixel32::Mul(v, A) : v;
                    const TColor c = server->ColorAt(x, y);
                    Pixel32::Over(p, alpha == 255 ? c : Pixel32::Scaled(c, alpha));
                });
            } else {
                // The source of a mask value v is the paint at alpha Mul(A, v), premultiplied:
                // (Mul(alpha, 255), Mul(alpha, blue), ...), as BlendMaskValue makes it.
                const uint32_t paint = Pixel32::Word(255, iPaint.straightBlue, iPaint.straightGreen, iPaint.straightRed);
                eachRow(
                    1,
                    [&](const uint8_t* s, uint8_t* p, int32_t count) {
                        int32_t n = 0;
#if defined(__SSE2__)
                        // The paint alpha is put in both 16-bit halves of each word, 128 becoming
                        // 0x00800080, to match the layout of the mask values below.
                        const __m128i colour = _mm_set1_epi32(int32_t(paint)), a = _mm_set1_epi32(int32_t(A | A << 16));
                        for (; n + 4 <= count; n += 4, s += 4, p += 16) {
                            uint32_t values;
                            // memcpy reads the four mask bytes at any alignment.
                            std::memcpy(&values, s, 4);
                            // The loop step still runs after continue, so skipped pixels count as
                            // done and the scalar loop does not visit them again.
                            if (values == 0) continue;
                            // Full coverage in opaque paint replaces the pixels, so they need not
                            // be loaded.
                            if (values == 0xFFFFFFFF && A == 255) {
                                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), colour);
                                continue;
                            }
                            // Each value in both 16-bit halves of its pixel's word, times A.
                            __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(values)), _mm_setzero_si128());
                            // The first unpack widens v0 v1 v2 v3 to 16 bits; this one doubles
                            // them to v0 v0 v1 v1 v2 v2 v3 v3, one pair per pixel.
                            v = _mm_unpacklo_epi16(v, v);
                            // The largest sum, 255 * 255 + 255 = 65280, still fits in 16 unsigned
                            // bits; the shift must be the logical one, since such sums have the
                            // top bit set.
                            const __m128i alpha = _mm_srli_epi16(
                                _mm_add_epi16(_mm_mullo_epi16(v, a), _mm_set1_epi16(255)), 8);
                            const __m128i source = Pixel32::Scale4(colour, alpha);
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                                             Pixel32::Over4(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
                        }
#endif
                        return n;
                    },
                    [&](const uint8_t* row, uint32_t sx, uint8_t* p, int32_t, int32_t) {
                        // Zero is filtered out here because BlendMaskValue does not test for it.
                        if (row[sx] != 0) BlendMaskValue(p, row[sx]);
                    });
            }
            break;
        case Bitmap::kBgr:
            eachPixel([&](const uint8_t* row, uint32_t sx, uint8_t* p, int32_t, int32_t) {
                // Three bytes per pixel, blue first, then green and red, the order in which Word
                // and Over take them.
                const uint8_t* s = row + size_t(sx) * 3;
                if (A == 255)
                    Pixel32::Store(p, Pixel32::Word(255, s[0], s[1], s[2]));
                else
                    Pixel32::Over(p, A, Pixel32::Mul(s[0], A), Pixel32::Mul(s[1], A), Pixel32::Mul(s[2], A));
            });
            break;
        case Bitmap::kArgb:
            // The stored pixels have alpha in byte 0, then blue, green and red, already multiplied
            // by alpha. With an opaque paint they can be used unchanged.
            if (A == 255) {
                eachRow(
                    4,
                    [&](const uint8_t* s, uint8_t* p, int32_t count) {
                        int32_t n = 0;
#if defined(__SSE2__)
                        // Runs of opaque or transparent pixels are copied or passed over whole.
                        const __m128i alphaByte = _mm_set1_epi32(0xFF);
                        for (; n + 4 <= count; n += 4, s += 16, p += 16) {
                            const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                            const __m128i alpha = _mm_and_si128(source, alphaByte);
                            // A mask of 0xFFFF means that all 16 compared bytes matched, so all
                            // four pixels are opaque and can be copied.
                            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaByte)) == 0xFFFF) {
                                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), source);
                            } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) != 0xFFFF) {
                                // Reached when the four are neither all opaque nor all
                                // transparent; Over4 then blends them together with what is there.
                                _mm_storeu_si128(
                                    reinterpret_cast<__m128i*>(p),
                                    Pixel32::Over4(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
                            }
                        }
#endif
                        return n;
                    },
                    [&](const uint8_t* row, uint32_t sx, uint8_t* p, int32_t, int32_t) {
                        const uint8_t* s = row + size_t(sx) * 4;
                        // The same three cases as in the block version, so a pixel is treated
                        // alike whichever loop reaches it.
                        if (s[0] == 255)
                            Pixel32::Store(p, Pixel32::Load(s));
                        else if (s[0] != 0)
                            Pixel32::Over(p, s[0], s[1], s[2], s[3]);
                    });
            } else if (A != 0) {
                // An opaque source pixel takes the paint's alpha as its own.
                eachRow(
                    4,
                    [&](const uint8_t* s, uint8_t* p, int32_t count) {
                        int32_t n = 0;
#if defined(__SSE2__)
                        // The factor applies to alpha and colour alike, which keeps the scaled
                        // source premultiplied.
                        const __m128i a = _mm_set1_epi32(int32_t(A | A << 16));
                        for (; n + 4 <= count; n += 4, s += 16, p += 16) {
                            const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                            // Four transparent pixels would change nothing, so scaling and
                            // blending are passed over.
                            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(source, _mm_set1_epi32(0xFF)),
                                                                  _mm_setzero_si128())) == 0xFFFF)
                                continue;
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                                             Pixel32::Over4(Pixel32::Scale4(source, a),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
                        }
#endif
                        return n;
                    },
                    [&](const uint8_t* row, uint32_t sx, uint8_t* p, int32_t, int32_t) {
                        const uint8_t* s = row + size_t(sx) * 4;
                        if (s[0] != 0)
                            Pixel32::Over(p, Pixel32::Mul(s[0], A), Pixel32::Mul(s[1], A), Pixel32::Mul(s[2], A),
                                          Pixel32::Mul(s[3], A));
                    });
            }
            break;
        default: {  // paletted; the paint's alpha is not used
            // A missing palette counts as size 0, so the first nonzero index then fails as
            // corrupt.
            const Palette* palette = bitmap.GetPalette().get();
            const size_t paletteSize = palette ? palette->size() : 0;
            // Index 0 can stand for "nothing looked up yet", because pixels with that index return
            // before the comparison.
            uint32_t lastIndex = 0;
            TColor lastColor = 0;
            eachPixel([&](const uint8_t* row, uint32_t sx, uint8_t* p, int32_t, int32_t) {
                const uint32_t i = row[sx];
                // Index 0 is transparent whatever the palette holds for it.
                if (i == 0) return;
                // Runs of one index reuse the colour already looked up and premultiplied.
                if (i != lastIndex) {
                    // Checked while drawing, so pixels before the bad index have already been
                    // changed when this throws.
                    if (i >= paletteSize) throw Result(ErrorCode::Corrupt);
                    lastIndex = i;
                    lastColor = (*palette)[i];
                    // Palette colours are straight, while Over needs them premultiplied.
                    lastColor.Premultiply();
                }
                if (lastColor.Alpha() != 0) Pixel32::Over(p, lastColor);
            });
            break;
        }
    }
    return 0;
}

// Recolours premultiplied ARGB by its brightness: dark pixels take the paint colour and bright
// ones go towards white, with the bitmap's alpha kept as coverage. Other types go to DrawBitmap
// with its own rules. The ARGB path uses only the paint's plain colour and alpha, not its server.
int32_t C32BitColorBitmapGraphicsContext::DrawTintedBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) {
    if (bitmap.Type() != Bitmap::kArgb) return DrawBitmap(bitmap, topLeft);
    Rect r;
    if (!CutToClip(Clip(), topLeft.x, topLeft.y, bitmap.Width(), bitmap.Height(), r)) return 0;
    UpdateCache();
    iWritten.Mark(r);
    const uint32_t A = iPaint.alpha;
    const uint32_t paint[3] = {iPaint.straightRed, iPaint.straightGreen, iPaint.straightBlue};
    const uint32_t sx0 = uint32_t(int64_t(r.minX) - topLeft.x);
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const uint8_t* s = bitmap.Row(uint32_t(int64_t(y) - topLeft.y)) + size_t(sx0) * 4;
        uint8_t* p = Pixels() + size_t(y) * RowBytes() + size_t(r.minX) * 4;
        for (int32_t x = r.minX; x < r.maxX; ++x, s += 4, p += 4) {
            const uint32_t a = s[0];
            if (a == 0) continue;
            // The luminance of the stored (premultiplied) bytes, brought back to straight.
            uint32_t L = (77 * s[3] + 150 * s[2] + 29 * s[1]) >> 8;
            // Undoes the premultiplication: 64 at alpha 128 becomes 64 * 255 / 128 = 127. The
            // limit catches stored colours brighter than their alpha allows; a cannot be 0 here.
            if (a < 255) L = std::min<uint32_t>(255, L * 255 / a);
            // Black takes the paint colour, white stays white.
            uint32_t c[3];
            // Adds a share of the distance to white: paint 100 with L = 128 gives 100 + (128 * 155
            // + 255) / 256 = 178. At L = 255 the result is exactly 255, so it cannot pass the byte
            // range.
            for (int i = 0; i < 3; ++i) c[i] = paint[i] + (L * (255 - paint[i]) + 255) / 256;
            const uint32_t alpha = A < 255 ? Pixel32::Mul(A, a) : a;
            // The tinted channels are straight, so this blend must apply alpha itself; Over would
            // treat them as already multiplied.
            Pixel32::StraightOver(p, alpha, c[0], c[1], c[2]);
        }
    }
    return 0;
}

}  // namespace OrvalisCore
