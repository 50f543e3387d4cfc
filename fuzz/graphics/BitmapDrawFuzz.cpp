// Arbitrary bitmaps drawn into a small 32-bit colour context as bitmaps, tinted bitmaps,
// masks with shadows and textures under arbitrary transforms: each call ends in 0 or a
// Result, never a crash, an overrun, a huge allocation or a hang. The first 16 bytes choose
// the bitmap's type, size and palette, the paint, the shadow, the position and the
// transform (from a table of ordinary, tiny, huge and non-finite values); the rest are
// the pixel bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/Result.h"
#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PaintServer.h"
#include "graphics/Texture.h"

using namespace OrvalisCore;

namespace {

constexpr double kValues[16] = {0, 1, -1, 0.5, 3, 2.4, -0.25, 7, 33, 1e-300, 1e300, -1e18, 1e9, NAN, INFINITY, 12.75};

double Value(uint8_t b) { return b < 16 ? kValues[b] : (double(b) - 128) / 8; }

template <class F>
void Try(F f) {
    try {
        f();
    } catch (const Result&) {
    }
}

class Server final : public PaintServer {
public:
    explicit Server(bool gradient) : iGradient(gradient) {
        for (uint32_t i = 0; i < 256; ++i) iColors[i] = TColor(i << 24 | i << 16 | (255 - i));
    }
    TColor ColorAt(int32_t x, int32_t y) const override { return (x ^ y) & 1 ? TColor(0x80400020) : TColor(0); }
    std::shared_ptr<const Bitmap> TileBitmap() const override { return nullptr; }
    std::shared_ptr<PaintServer> BlendedCopy(TColor) const override { return nullptr; }
    const TColor* GradientColors() const override { return iGradient ? iColors : nullptr; }

private:
    bool iGradient;
    TColor iColors[256];
};

class BitmapTexture final : public Texture {
public:
    explicit BitmapTexture(const OrvalisCore::Bitmap* b) : iBitmap(b) {}
    const OrvalisCore::Bitmap* Bitmap() const override { return iBitmap; }
    Rect Bounds() const override { return Rect(0, 0, int32_t(iBitmap->Width()), int32_t(iBitmap->Height())); }
    bool IsEmpty() const override { return iBitmap->IsEmpty(); }

private:
    const OrvalisCore::Bitmap* iBitmap;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    const uint8_t* h = data;
    static constexpr uint32_t kTypes[8] = {Bitmap::kMono,    Bitmap::kAlpha8, Bitmap::kBgr,    Bitmap::kArgb,
                                           Bitmap::kPaletted, Bitmap::kAlpha8, Bitmap::kAlpha16, Bitmap::kRgb565};
    const uint32_t type = kTypes[h[0] & 7];
    const uint32_t width = h[1] & 63, height = h[2] & 63;
    std::shared_ptr<const Palette> palette;
    if (h[0] & 8) {
        auto p = std::make_shared<Palette>(h[3] & 15);
        for (size_t i = 0; i < p->size(); ++i) (*p)[i] = TColor(uint32_t(i) * 0x11223344u);
        palette = p;
    }
    Bitmap bitmap(type, width, height, 0, palette);
    const size_t bytes = size_t(bitmap.RowBytes()) * height, given = size - 16;
    for (size_t i = 0; i < bytes && given; ++i) bitmap.Data()[i] = data[16 + i % given];

    C32BitColorBitmapGraphicsContext context(nullptr, 16 + (h[4] & 15), 16 + (h[4] >> 4));
    TColor color = TColor(uint32_t(h[5]) << 24 | uint32_t(h[6]) << 8 | h[7]);
    if (h[0] & 16)
        context.SetPaint(TPaint{color, std::make_shared<Server>(h[0] & 32)});
    else
        context.SetColor(color);
    if (h[0] & 64) context.SetBackgroundColor(0xFF010203);
    if (h[0] & 128) context.SetClip(Rect(h[3] >> 4, 1, 12, 14));
    Try([&] { context.SetShadow(TColor(uint32_t(h[8]) << 16 | 0xFF000000), Value(h[9]), PointFP(Value(h[10]), Value(h[11]))); });

    const Point at(int32_t(int8_t(h[12])) * (h[13] & 128 ? 16777216 : 1), int32_t(int8_t(h[13] << 1)));
    Try([&] { context.DrawBitmap(bitmap, at); });
    Try([&] { context.DrawTintedBitmap(bitmap, at); });
    const TAffineTransform transform(Value(h[14]), Value(h[15] & 7), Value(h[15] >> 3 & 7), Value(h[14] ^ h[15]),
                                     Value(h[12]), Value(h[13]));
    BitmapTexture texture(&bitmap);
    Try([&] { context.DrawTexture(texture, PointFP(Value(h[10]), Value(h[11])), transform); });
    return 0;
}
