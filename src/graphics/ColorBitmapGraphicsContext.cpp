/*
 * Fills paths and rectangles into one premultiplied 32-bit bitmap, keeps label priorities in its
 * undrawn pixels, and tests areas for overlap with both. Painting first calls UpdateCache, so that
 * iPaint matches the current paint, and stays inside Clip(). Whatever writes pixels also records
 * the area in iWritten, directly or through a rasterizer sink. Clear, DrawLayerOnto and the row
 * scans of the overlap tests visit only recorded cells, so a write without a mark would survive
 * Clear and be missed by them. The tests return 0 for no overlap, 1 for overlap and, in those that
 * take a clip flag, 2 for an area reaching beyond the bitmap.
 */
#include "graphics/ColorBitmapGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawingResources.h"
#include "graphics/Raster32.h"
#include "graphics/ScanlineRasterizer.h"
#include "graphics/Texture.h"

namespace OrvalisCore {

namespace {

// At this limit a row takes 131068 bytes and the pixels 4294705156, just under 2^32 but beyond
// int32, hence the size_t in the row offsets.
constexpr int32_t kMaxSide = 32767;

// The constructor passes both sizes through here for the clip, the bitmap and iWritten alike, so
// the three agree: 0 by 300 becomes 1 by 300 in each.
int32_t Side(int32_t v) {
    if (v > kMaxSide) throw Result(ErrorCode::InvalidArgument);
    return std::max(v, 1);
}

std::unique_ptr<Bitmap> NewBitmap(int32_t width, int32_t height) {
    return std::make_unique<Bitmap>(Bitmap::kArgb, uint32_t(Side(width)), uint32_t(Side(height)),
                                    uint32_t(Side(width)) * 4);
}

// The rectangle of the area (in 64 bits) inside (0, 0, width, height), or 2 in outside
// when it reaches beyond and is not to be cut.
bool CutToBitmap(int64_t minX, int64_t minY, int64_t maxX, int64_t maxY, int32_t width, int32_t height, bool clip,
                 Rect& out, int32_t& outside) {
    outside = 0;
    // An area ending exactly at the edge is still inside. In a bitmap 100 wide, 90 to 110 gives 2
    // without clip and is cut to 90 to 100 with it.
    if (!clip && (minX < 0 || minY < 0 || maxX > width || maxY > height)) {
        outside = 2;
        return false;
    }
    minX = std::max<int64_t>(minX, 0);
    minY = std::max<int64_t>(minY, 0);
    maxX = std::min<int64_t>(maxX, width);
    maxY = std::min<int64_t>(maxY, height);
    // Nothing left is no overlap: outside is still 0, and callers return it as their result. Past
    // this test the values lie between 0 and the bitmap's size, so narrowing them to int32 loses
    // nothing.
    if (minX >= maxX || minY >= maxY) return false;
    out = Rect(int32_t(minX), int32_t(minY), int32_t(maxX), int32_t(maxY));
    return true;
}

}  // namespace

C32BitColorBitmapGraphicsContext::C32BitColorBitmapGraphicsContext(std::shared_ptr<MDrawingResources> engine,
                                                                   int32_t width, int32_t height)
    : CLabelGraphicsContext(std::move(engine), Rect(0, 0, Side(width), Side(height)), NewBitmap(width, height)) {
    iWritten.Reset(Side(width), Side(height));
}

uint8_t* C32BitColorBitmapGraphicsContext::Pixels() { return iBitmap->Data(); }
uint32_t C32BitColorBitmapGraphicsContext::RowBytes() const { return iBitmap->RowBytes(); }
// Signed, so that comparisons with negative coordinates do not turn those into huge unsigned
// numbers.
int32_t C32BitColorBitmapGraphicsContext::Width() const { return int32_t(iBitmap->Width()); }
int32_t C32BitColorBitmapGraphicsContext::Height() const { return int32_t(iBitmap->Height()); }

// The order matters: the shadow step uses the alpha the paint step has just stored, and the paint
// step may add ShadowChanged to the local flags.
void C32BitColorBitmapGraphicsContext::UpdateCache() {
    using Pixel32::Mul;
    int32_t flags = ChangeFlags();
    if (flags == 0) return;
    if (flags & PaintChanged) {
        const TColor c = Color();
        // The shadow is premultiplied by the paint's alpha.
        if (c.Alpha() != iPaint.alpha) flags |= ShadowChanged;
        iPaint.alpha = c.Alpha();
        iPaint.straightRed = c.Red();
        iPaint.straightGreen = c.Green();
        iPaint.straightBlue = c.Blue();
        auto premultiplied = [&](uint32_t v) {
            return iPaint.alpha == 0 ? 0u : iPaint.alpha == 255 ? v : Mul(iPaint.alpha, v);
        };
        iPaint.red = premultiplied(c.Red());
        iPaint.green = premultiplied(c.Green());
        iPaint.blue = premultiplied(c.Blue());
        // Its alpha byte is 255 whatever the paint's alpha, so it may be stored only when that
        // alpha is 255, as FillRect does.
        iPaint.opaquePixel = Pixel32::Word(255, iPaint.blue, iPaint.green, iPaint.red);
    }
    if (flags & ShadowChanged) {
        const TColor s = iShadowColor;
        iShadow.straightRed = s.Red();
        iShadow.straightGreen = s.Green();
        iShadow.straightBlue = s.Blue();
        auto premultiplied = [&](uint32_t v) { return iPaint.alpha == 0 ? 0u : Mul(iPaint.alpha, v); };
        iShadow.red = premultiplied(s.Red());
        iShadow.green = premultiplied(s.Green());
        iShadow.blue = premultiplied(s.Blue());
        iShadow.pixel = Pixel32::Word(255, iShadow.blue, iShadow.green, iShadow.red);
        // Judged after the paint's alpha has been applied, not on the shadow colour as it was set.
        iShadow.white = iShadow.red == 255 && iShadow.green == 255 && iShadow.blue == 255;
    }
    if (flags & BackgroundChanged) {
        TColor b = BackgroundColor();
        b.Premultiply();
        // Laid out like the bitmap's own pixels, so DrawTexture can recognise background pixels,
        // which it skips, with one 32-bit comparison.
        iBackgroundPixel = Pixel32::Word(b.Alpha(), b.Blue(), b.Green(), b.Red());
    }
    ClearChangeFlags();
}

int32_t C32BitColorBitmapGraphicsContext::Clear() {
    // Only what was written since the last Clear can differ from 0; a label layer zeroes
    // its labels, not the picture's size.
    uint8_t* pixels = Pixels();
    const size_t rowBytes = RowBytes();
    if (pixels)  // none once the bitmap has been taken away
        iWritten.ForEachRun([&](const Rect& run) {
            for (int32_t y = run.minY; y < run.maxY; ++y)
                std::memset(pixels + size_t(y) * rowBytes + size_t(run.minX) * 4, 0, size_t(run.Width()) * 4);
        });
    // Only after the runs have been zeroed: forgetting them first would leave their pixels behind.
    iWritten.Clear();
    return 0;
}

// Methods here use iBitmap or Pixels() instead, since one call of this gives up the saving
// iWritten brings. The class is written with its namespace because this method's name hides it
// inside the class.
OrvalisCore::Bitmap* C32BitColorBitmapGraphicsContext::Bitmap() {
    iWritten.MarkAllForGood();
    return iBitmap.get();
}

int32_t C32BitColorBitmapGraphicsContext::FillPath(const MPath& path) {
    UpdateCache();
    const PaintServer* server = Paint().server.get();
    if ((iPaint.alpha == 0 && !server) || Clip().IsEmpty()) return 0;
    TScanlineRasterizer& rasterizer = Resources().Rasterizer();
    // The fast sink takes neither an alpha nor a server, so it serves only an opaque plain paint.
    // Both sinks are given the straight colour, not the premultiplied one.
    if (iPaint.alpha == 255 && !server) {
        TFast32BitRaster raster(Pixels(), RowBytes(), &Clip(), iPaint.straightRed, iPaint.straightGreen,
                                iPaint.straightBlue);
        // FillPath marks nothing itself, so the sink must have iWritten before Render starts.
        raster.SetWrittenCells(&iWritten);
        rasterizer.Render(path, raster);
    } else {
        T32BitRasterBase<TStandardBlender> raster(Pixels(), RowBytes(), &Clip(), iPaint.alpha, iPaint.straightRed,
                                                  iPaint.straightGreen, iPaint.straightBlue, server);
        raster.SetWrittenCells(&iWritten);
        rasterizer.Render(path, raster);
    }
    return 0;
}

int32_t C32BitColorBitmapGraphicsContext::FillRect(const Rect& rect) {
    Rect r = rect;
    r.Intersection(Clip());
    if (r.IsEmpty()) return 0;
    UpdateCache();
    // Marked even if the paint turns out to draw nothing: a mark too many costs only time.
    iWritten.Mark(r);
    const PaintServer* server = Paint().server.get();
    const uint32_t rowBytes = RowBytes();
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        uint8_t* p = Pixels() + size_t(y) * rowBytes + size_t(r.minX) * 4;
        if (server) {
            for (int32_t x = r.minX; x < r.maxX; ++x, p += 4) {
                TColor c = server->ColorAt(x, y);
                if (iPaint.alpha < 255) c = Pixel32::Scaled(c, iPaint.alpha);
                Pixel32::Over(p, c);
            }
        } else if (iPaint.alpha == 255) {
            // An opaque paint hides what was there, so the pixel is replaced whole, along with any
            // priority in its last byte.
            for (int32_t x = r.minX; x < r.maxX; ++x, p += 4) Pixel32::Store(p, iPaint.opaquePixel);
        } else if (iPaint.alpha != 0) {
            for (int32_t x = r.minX; x < r.maxX; ++x, p += 4)
                Pixel32::Over(p, iPaint.alpha, iPaint.blue, iPaint.green, iPaint.red);
        }
    }
    return 0;
}

void C32BitColorBitmapGraphicsContext::WriteRectPriority(const Rect& rect, uint8_t priority) {
    Rect r = rect;
    r.Intersection(Clip());
    if (r.IsEmpty()) return;
    iWritten.Mark(r);
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        uint8_t* p = Pixels() + size_t(y) * RowBytes() + size_t(r.minX) * 4;
        // Byte 3 is a priority only while alpha is 0; in a drawn pixel it is red and must stay.
        // Priorities only rise: 5 over 3 gives 5, 5 over 9 leaves 9.
        for (int32_t x = r.minX; x < r.maxX; ++x, p += 4)
            if (p[0] == 0 && p[3] < priority) p[3] = priority;
    }
}

void C32BitColorBitmapGraphicsContext::WritePathPriority(const MPath& path, int32_t priority) {
    if (Clip().IsEmpty()) return;
    // Clamped before narrowing: 300 becomes 255, where a bare cast would give 44, and -1 becomes 0
    // instead of 255.
    T32BitZRaster raster(Pixels(), RowBytes(), &Clip(), uint8_t(std::clamp(priority, 0, 255)));
    raster.SetWrittenCells(&iWritten);
    Resources().Rasterizer().Render(path, raster);
}

int32_t C32BitColorBitmapGraphicsContext::DrawLayerOnto(GraphicsContext& target) {
    // Cells never written are transparent without priorities: drawing them changes nothing.
    struct TClipScope {
        GraphicsContext& target;
        // A copy, because SetClip changes the target's clip for each run while every run must be
        // cut to the original one. The destructor restores it even when DrawBitmap throws.
        const Rect clip;
        ~TClipScope() { target.SetClip(clip); }
    } scope{target, target.Clip()};
    int32_t code = 0;
    iWritten.ForEachRun([&](const Rect& run) {
        Rect r = run;
        r.Intersection(scope.clip);
        // The callback cannot stop the walk, so after a failure the remaining runs are passed over
        // and the first code is kept.
        if (code || r.IsEmpty()) return;
        target.SetClip(r);
        code = target.DrawBitmap(*iBitmap, Point(0, 0));
    });
    return code;
}

int32_t C32BitColorBitmapGraphicsContext::TestRectOverlap(const Rect& rect, bool clip, uint8_t priority) {
    Rect r;
    int32_t outside = 0;
    if (!CutToBitmap(rect.minX, rect.minY, rect.maxX, rect.maxY, Width(), Height(), clip, r, outside))
        return outside;
    // Unwritten pixels are 0: they overlap only a test at priority 0.
    if (priority == 0) return 1;
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const uint8_t* row = Pixels() + size_t(y) * RowBytes();
        // Drawn pixels block every priority, reserved ones only priorities up to their own: over a
        // reserved 3, a test at 3 overlaps and one at 4 does not.
        const bool found = iWritten.FindInRow(y, r.minX, r.maxX, [&](int32_t x0, int32_t x1) {
            const uint8_t* p = row + size_t(x0) * 4;
            for (int32_t x = x0; x < x1; ++x, p += 4)
                if (p[0] != 0 || p[3] >= priority) return true;
            return false;
        });
        if (found) return 1;
    }
    return 0;
}

int32_t C32BitColorBitmapGraphicsContext::TestPathOverlap(const MPath& path, int32_t priority) {
    if (Clip().IsEmpty()) return 0;
    T32BitTestZRaster raster(Pixels(), RowBytes(), &Clip(), uint8_t(std::clamp(priority, 0, 255)));
    raster.SetWrittenCells(&iWritten);
    Resources().Rasterizer().Render(path, raster);
    return raster.Overlap() ? 1 : 0;
}

int32_t C32BitColorBitmapGraphicsContext::TestBitmapOverlap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft,
                                                            bool clip) {
    const uint32_t type = bitmap.Type();
    // Checked before the position, so an unsupported type throws even when it lies outside, and
    // the switch below reaches its default only for kBgr.
    if (type != Bitmap::kMono && type != Bitmap::kAlpha8 && type != Bitmap::kPaletted && type != Bitmap::kArgb &&
        type != Bitmap::kBgr)
        throw Result(ErrorCode::Unimplemented);
    Rect r;
    int32_t outside = 0;
    // Added in 64 bits, as a corner near the int32 limit plus the size would overflow.
    if (!CutToBitmap(topLeft.x, topLeft.y, int64_t(topLeft.x) + bitmap.Width(), int64_t(topLeft.y) + bitmap.Height(),
                     Width(), Height(), clip, r, outside))
        return outside;
    // Pixels outside the written cells are 0 and overlap nothing.
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const uint8_t* destination = Pixels() + size_t(y) * RowBytes();
        // Never negative after the cut: with topLeft.y at -10, row 0 of the target meets row 10 of
        // the source.
        const uint8_t* source = bitmap.Row(uint32_t(int64_t(y) - topLeft.y));
        const bool found = iWritten.FindInRow(y, r.minX, r.maxX, [&](int32_t x0, int32_t x1) {
            const uint8_t* d = destination + size_t(x0) * 4;
            for (int32_t x = x0; x < x1; ++x, d += 4) {
                // The whole word is compared, so a pixel holding only a priority counts as taken
                // too.
                if (Pixel32::Load(d) == 0) continue;
                const uint32_t sx = uint32_t(int64_t(x) - topLeft.x);
                switch (type) {
                    case Bitmap::kMono:
                        // The leftmost pixel is the highest bit: sx = 10 is in byte 1, shifted
                        // down by 5.
                        if ((source[sx >> 3] >> (7 - (sx & 7))) & 1) return true;
                        break;
                    case Bitmap::kAlpha8:
                    case Bitmap::kPaletted:
                        // For paletted bitmaps this is the index, so index 0 counts as empty
                        // whatever colour the palette gives it.
                        if (source[sx] != 0) return true;
                        break;
                    case Bitmap::kArgb:
                        if (Pixel32::Load(source + size_t(sx) * 4) != 0) return true;
                        break;
                    default:  // every pixel of a BGR bitmap is opaque
                        return true;
                }
            }
            return false;
        });
        if (found) return 1;
    }
    return 0;
}

// Tests the transformed outline of the texture's bounds, not its samples, so empty parts of the
// texture count as well.
int32_t C32BitColorBitmapGraphicsContext::TestTextureOverlap(const Texture& texture, const Point2<double>& position,
                                                             const TAffineTransform& transform, bool clip) {
    TAffineTransform t = transform;
    t.tx += position.x;
    t.ty += position.y;
    const Rect b = texture.Bounds();
    // In order around the rectangle, so that the closed contour does not cross itself.
    const Point corners[4] = {{b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}};
    Contour quad;
    quad.SetClosed(true);
    for (const Point& corner : corners) {
        PointFP p(corner.x, corner.y);
        t.Transform(p);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw Result(ErrorCode::Overflow);
        // The clamp keeps the rounding and the products with 64 below well within int64.
        const int64_t x = Round64(std::clamp(p.x, -1e12, 1e12)), y = Round64(std::clamp(p.y, -1e12, 1e12));
        // Comes before the range check, so without clip a far-off corner gives 2; with clip, one
        // at 33554432 or beyond throws.
        if (!clip && (x < 0 || x > Width() || y < 0 || y > Height())) return 2;
        if (x * 64 < INT32_MIN || x * 64 > INT32_MAX || y * 64 < INT32_MIN || y * 64 > INT32_MAX)
            throw Result(ErrorCode::Overflow);
        // Outline points are in 64ths of a pixel: pixel 5 becomes 320.
        quad.AppendPoint(OutlinePoint(int32_t(x * 64), int32_t(y * 64)));
    }
    return TestPathOverlap(quad, 1);
}

}  // namespace OrvalisCore
