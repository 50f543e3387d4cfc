/*
 * Fills paths, rectangles and coverage bitmaps as grey bytes. Each of these draws on the context
 * first refreshes the cached grey and alpha through UpdateGrey, then either writes the pixels
 * itself or gives the rasterizer a T8BitRaster, which receives spans of coverage. A paint server,
 * where the paint has one, replaces the cached grey pixel by pixel. Bitmap::FillPath uses the same
 * raster without a context, on scratch memory of its own, while FillMonoMask goes through a
 * context and copies its rows out.
 */
#include "graphics/MonoBitmapGraphicsContext.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/Result.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawingResources.h"
#include "graphics/PaintServer.h"
#include "graphics/Raster.h"
#include "graphics/ScanlineRasterizer.h"

namespace OrvalisCore {

namespace {

constexpr int32_t kMaxSide = 32767;  // the rasterizer's spans hold x in 16 bits

// Moves p towards grey g by alpha a (0..255), rounding as every byte product does.
inline uint8_t Towards(uint8_t p, uint8_t g, uint32_t a) {
    // The shift rounds down, so a falling step at a = 255 can miss its goal: from 255 to 0 it
    // gives 255 - 254 = 1. Callers therefore set g directly at full alpha. From 0 to 255 the
    // result is exactly a.
    return uint8_t(p + ((int32_t(a) * (int32_t(g) - int32_t(p)) + 255) >> 8));
}

inline uint8_t Grey(TColor c) { return GreyLevel(c.Red(), c.Green(), c.Blue()); }

// Puts grey g at alpha a on a pixel: set when a is 255.
inline void Put(uint8_t& p, uint8_t g, uint32_t a) { p = a >= 255 ? g : Towards(p, g, a); }

// A paint server's colour at a pixel at alpha a: its own alpha times a.
inline void PutServed(uint8_t& p, const PaintServer& server, int32_t x, int32_t y, uint32_t a) {
    const TColor c = server.ColorAt(x, y);
    // The added 255 keeps full values full: 255 x 255 gives 255, so an opaque colour at full
    // coverage is set rather than blended.
    Put(p, Grey(c), (c.Alpha() * a + 255) >> 8);
}

// The rasterizer's spans into the bytes of an 8-bit bitmap.
class T8BitRaster final : public MRaster {
public:
    T8BitRaster(uint8_t* pixels, size_t rowBytes, const Rect& clip, uint8_t grey, uint8_t alpha,
                const PaintServer* server)
        : iPixels(pixels), iRowBytes(rowBytes), iClip(clip), iGrey(grey), iAlpha(alpha), iServer(server) {}

    void DrawSpans(int32_t y, int32_t count, const TRasterSpan* spans) override {
        // Neither y nor the span's x is checked here; the spans must keep to ClipRect, or the
        // writes leave the bitmap.
        uint8_t* row = iPixels + size_t(y) * iRowBytes;
        for (const TRasterSpan* s = spans; s < spans + count; ++s) {
            uint8_t* p = row + s->x;
            const uint32_t c = uint32_t(s->coverage);
            if (iServer) {
                for (int32_t i = 0; i < s->length; ++i) PutServed(p[i], *iServer, s->x + i, y, c);
            } else if (iAlpha == 255 && c == 255) {
                std::memset(p, iGrey, size_t(s->length));
            } else {
                // Paint alpha and coverage combine into one factor; with alpha 255 it is the
                // coverage itself, e.g. (255 x 128 + 255) >> 8 = 128.
                const uint32_t a = (iAlpha * c + 255) >> 8;
                for (int32_t i = 0; i < s->length; ++i) p[i] = Towards(p[i], iGrey, a);
            }
        }
    }
    const Rect* ClipRect() override { return &iClip; }

private:
    uint8_t* iPixels;
    size_t iRowBytes;
    Rect iClip;
    uint8_t iGrey;
    uint8_t iAlpha;
    const PaintServer* iServer;
};

// Brings a side into 1..32767 or throws: 0 and -5 become 1, 32768 is refused.
int32_t Side(int32_t v) {
    if (v > kMaxSide) throw Result(ErrorCode::InvalidArgument);
    return std::max(v, 1);
}

}  // namespace

// Bounds and bitmap take their sides through the same Side calls, so the clip rectangle and the
// memory agree even when a size was raised to 1.
C8BitMonoBitmapGraphicsContext::C8BitMonoBitmapGraphicsContext(std::shared_ptr<MDrawingResources> engine,
                                                               int32_t width, int32_t height)
    : GraphicsContext(std::move(engine), Rect(0, 0, Side(width), Side(height)),
                      std::make_unique<OrvalisCore::Bitmap>(OrvalisCore::Bitmap::kAlpha8, uint32_t(Side(width)),
                                                            uint32_t(Side(height)), uint32_t(Side(width)))) {}

C8BitMonoBitmapGraphicsContext::~C8BitMonoBitmapGraphicsContext() = default;

// Converts the paint's colour only after a paint change, so a run of draws in one colour pays
// once. The server is not cached here; each draw reads it from Paint().
void C8BitMonoBitmapGraphicsContext::UpdateGrey() {
    if (!(ChangeFlags() & PaintChanged)) return;
    const TColor c = Color();
    iGrey = Grey(c);
    iAlpha = uint8_t(c.Alpha());
    ClearChangeFlags();
}

int32_t C8BitMonoBitmapGraphicsContext::FillPath(const MPath& path) {
    UpdateGrey();
    T8BitRaster raster(iBitmap->Data(), iBitmap->RowBytes(), Clip(), iGrey, iAlpha, Paint().server.get());
    Resources().Rasterizer().Render(path, raster);
    return 0;
}

int32_t C8BitMonoBitmapGraphicsContext::FillRect(const Rect& rect) {
    UpdateGrey();
    Rect r = rect;
    // The loops below index the bitmap without checks, so the cut to the clip must come first. The
    // maximum edges are exclusive: columns -5..10 on a clip starting at 0 write 0 to 9.
    r.Intersection(Clip());
    if (r.IsEmpty()) return 0;
    const PaintServer* server = Paint().server.get();
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        uint8_t* p = iBitmap->Row(uint32_t(y));
        if (server) {
            for (int32_t x = r.minX; x < r.maxX; ++x) PutServed(p[x], *server, x, y, 255);
        } else if (iAlpha == 255) {
            std::memset(p + r.minX, iGrey, size_t(r.maxX - r.minX));
        } else {
            for (int32_t x = r.minX; x < r.maxX; ++x) p[x] = Towards(p[x], iGrey, iAlpha);
        }
    }
    return 0;
}

int32_t C8BitMonoBitmapGraphicsContext::DrawBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) {
    const uint32_t type = bitmap.Type();
    if (type != OrvalisCore::Bitmap::kMono && type != OrvalisCore::Bitmap::kAlpha8)
        throw Result(ErrorCode::Unimplemented);
    UpdateGrey();
    // The bitmap's rectangle cut to the clip in 64 bits: stored bitmaps may be of any size
    // and lie anywhere.
    const Rect& clip = Clip();
    const int64_t x0 = std::max<int64_t>(topLeft.x, clip.minX);
    const int64_t y0 = std::max<int64_t>(topLeft.y, clip.minY);
    // The sum needs 64 bits: a left edge of 2147483600 plus a width of 100 passes the int32
    // maximum.
    const int64_t x1 = std::min<int64_t>(int64_t(topLeft.x) + bitmap.Width(), clip.maxX);
    const int64_t y1 = std::min<int64_t>(int64_t(topLeft.y) + bitmap.Height(), clip.maxY);
    if (x0 >= x1 || y0 >= y1) return 0;

    const PaintServer* server = Paint().server.get();
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* from = bitmap.Row(uint32_t(y - topLeft.y));
        uint8_t* to = iBitmap->Row(uint32_t(y));
        for (int64_t x = x0; x < x1; ++x) {
            // Not negative, since x0 is at least topLeft.x. A bitmap placed at x = -3 starts with
            // its source pixel 3 in column 0.
            const uint64_t sx = uint64_t(x - topLeft.x);
            uint32_t v;  // coverage of the source pixel
            // One-bit rows hold the leftmost pixel in the highest bit: pixel 10 is in byte 1,
            // shifted down by 7 - 2 = 5.
            if (type == OrvalisCore::Bitmap::kMono)
                v = (from[sx >> 3] >> (7 - (sx & 7))) & 1 ? 255 : 0;
            else
                v = from[sx];
            if (v == 0) continue;
            uint8_t& p = to[x];
            // Full coverage goes through Put so that opaque paint sets the grey exactly; partial
            // coverage is scaled by the paint's alpha and blended.
            if (server)
                PutServed(p, *server, int32_t(x), int32_t(y), v);
            else if (v == 255)
                Put(p, iGrey, iAlpha);
            else
                p = Towards(p, iGrey, iAlpha == 255 ? v : (iAlpha * v + 255) >> 8);
        }
    }
    return 0;
}

int32_t C8BitMonoBitmapGraphicsContext::DrawTexture(const Texture&, const Point2<double>&, const TAffineTransform&) {
    throw Result(ErrorCode::Unimplemented);
}

int32_t C8BitMonoBitmapGraphicsContext::Clear() {
    // Clears the whole bitmap, whatever the clip is.
    std::memset(iBitmap->Data(), 0, size_t(iBitmap->RowBytes()) * iBitmap->Height());
    return 0;
}

size_t MaskFillBufferBytes(uint32_t width, uint32_t height) {
    // As large as the bitmap, so that a band seldom splits, but not beyond 4 MiB: bands of
    // 32768 rows already hold any bitmap the rasterizer can draw.
    constexpr size_t kLeast = 10000, kMost = size_t(4) << 20;
    // 100 x 50 is raised to 10000, 300 x 200 gives 60000, and 4096 x 4096 is held at 4194304.
    // Widening before the product keeps it from wrapping at 32 bits.
    return std::clamp(size_t(width) * height, kLeast, kMost);
}

void Bitmap::FillPath(const MPath& path, uint8_t red, uint8_t green, uint8_t blue) {
    if (iType != kAlpha8 || iWidth > uint32_t(kMaxSide) || iHeight > uint32_t(kMaxSide))
        throw Result(ErrorCode::InvalidArgument);
    if (IsEmpty()) return;
    struct alignas(32) TBlock {
        uint8_t bytes[32];
    };
    // Rounded up to whole blocks, so the scratch memory is 32-byte aligned and never smaller than
    // asked: 10000 bytes take 313 blocks, 10016 bytes.
    std::vector<TBlock> buffer((MaskFillBufferBytes(iWidth, iHeight) + 31) / 32);
    TScanlineRasterizer rasterizer(buffer.data(), buffer.size() * sizeof(TBlock));
    // The clip is the whole bitmap, and pixels the path does not touch keep their values.
    T8BitRaster raster(iData, iRowBytes, Rect(0, 0, int32_t(iWidth), int32_t(iHeight)),
                       GreyLevel(red, green, blue), 255, nullptr);
    rasterizer.Render(path, raster);
}

void FillMonoMask(std::shared_ptr<MDrawingResources> engine, const MPath& path, uint8_t* pixels, int32_t width,
                  int32_t height) {
    C8BitMonoBitmapGraphicsContext context(std::move(engine), width, height);
    // Opaque white is grey 255, as the weights add up to 256; over the zeroed bitmap each byte
    // then becomes the coverage itself.
    context.SetColor(0xFFFFFFFF);
    context.FillPath(path);
    const OrvalisCore::Bitmap& mask = *context.Bitmap();
    // The context raises a side of 0 to 1, so the smaller of both sizes is copied: nothing is
    // written for a width or height of 0.
    for (int32_t y = 0; y < std::min<int32_t>(height, int32_t(mask.Height())); ++y)
        std::memcpy(pixels + size_t(y) * size_t(width), mask.Row(uint32_t(y)),
                    size_t(std::min<int32_t>(width, int32_t(mask.Width()))));
}

}  // namespace OrvalisCore
