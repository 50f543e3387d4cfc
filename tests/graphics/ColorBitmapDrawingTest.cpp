// Bitmaps, tinted bitmaps, shadows and textures drawn into the 32-bit colour context:
// each source type's worked pixel values, premultiplied bitmaps under the paint's alpha
// against pixman's OVER with a constant mask, shadows against the blur that defines them,
// and textures sampled, interpolated, cut and refused.
#include <gtest/gtest.h>

#include <pixman.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "../support/ResultCode.h"
#include "../support/TestTexture.h"
#include "ColorContextFixture.h"
#include "base/Result.h"
#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PaintServer.h"
#include "graphics/Texture.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::TestTexture;
using B = OrvalisCore::Bitmap;

namespace {

using Bytes = OrvalisTest::Bytes;
using Context = OrvalisTest::ColorContext;

uint8_t Mul(uint32_t a, uint32_t b) { return uint8_t((a * b + 255) >> 8); }

// A texture that has no bitmap to give.
class NoBitmapTexture final : public Texture {
public:
    const B* Bitmap() const override { return nullptr; }
    Rect Bounds() const override { return Rect(0, 0, 1, 1); }
    bool IsEmpty() const override { return false; }
};

// A plain paint server; with a gradient, entry i is opaque grey i.
class Server final : public PaintServer {
public:
    explicit Server(bool gradient) : iGradient(gradient) {
        for (uint32_t i = 0; i < 256; ++i) iColors[i] = TColor(0xFF000000 | i << 16 | i << 8 | i);
    }
    TColor ColorAt(int32_t x, int32_t) const override { return x & 1 ? TColor(0x80400020) : TColor(0xFF00FF00); }
    std::shared_ptr<const B> TileBitmap() const override { return nullptr; }
    std::shared_ptr<PaintServer> BlendedCopy(TColor) const override { return nullptr; }
    const TColor* GradientColors() const override { return iGradient ? iColors : nullptr; }

private:
    bool iGradient;
    TColor iColors[256];
};

B Mask(uint32_t width, uint32_t height, const std::vector<uint8_t>& values) {
    B b(B::kAlpha8, width, height, width);
    std::memcpy(b.Data(), values.data(), values.size());
    return b;
}

}  // namespace

TEST(ColorBitmapDrawing, EachBitmapTypeGivesItsPixels) {
    // A 1-bit bitmap 10 wide at x = 3 starts its first byte's top bit at x = 3.
    {
        Context c(16, 2);
        c.SetColor(0xFF0000FF);  // opaque red
        B mono(B::kMono, 10, 1, 2);
        mono.Row(0)[0] = 0xA0;  // columns 0 and 2
        mono.Row(0)[1] = 0x40;  // column 9
        EXPECT_EQ(c.DrawBitmap(mono, Point(3, 0)), 0);
        for (int32_t x = 0; x < 16; ++x) {
            const bool set = x == 3 || x == 5 || x == 12;
            EXPECT_EQ(c.At(x, 0), set ? Bytes({255, 0, 0, 255}) : Bytes({0, 0, 0, 0})) << x;
        }
        // Under alpha 128 the premultiplied paint is blended.
        c.SetColor(0x800000FF);
        c.DrawBitmap(mono, Point(3, 1));
        EXPECT_EQ(c.At(3, 1), Bytes({128, 0, 0, Mul(128, 255)}));
    }
    // A 24-bit bitmap under paint alpha 128 over transparent pixels: (128, 128 x b + 255 >> 8, ...),
    // not the paint colour; at alpha 255 the bytes themselves, opaque.
    {
        Context c(2, 1);
        B bgr(B::kBgr, 1, 1, 3);
        bgr.Data()[0] = 10, bgr.Data()[1] = 200, bgr.Data()[2] = 255;
        c.SetColor(0x80FFFFFF);
        c.DrawBitmap(bgr, Point(0, 0));
        EXPECT_EQ(c.At(0, 0), Bytes({128, Mul(128, 10), Mul(128, 200), Mul(128, 255)}));
        c.SetColor(0xFF000000);
        c.DrawBitmap(bgr, Point(1, 0));
        EXPECT_EQ(c.At(1, 0), Bytes({255, 10, 200, 255}));
    }
    // 8-bit masks: full values write the paint, others blend it straight at their alpha,
    // and under a paint alpha the product (A x v + 255) >> 8.
    {
        Context c(4, 2);
        c.SetColor(0xFF204080);  // red 0x80, green 0x40, blue 0x20
        const B mask = Mask(4, 1, {255, 128, 0, 1});
        c.DrawBitmap(mask, Point(0, 0));
        EXPECT_EQ(c.At(0, 0), Bytes({255, 0x20, 0x40, 0x80}));
        EXPECT_EQ(c.At(1, 0), Bytes({128, Mul(128, 0x20), Mul(128, 0x40), Mul(128, 0x80)}));
        EXPECT_EQ(c.At(2, 0), Bytes({0, 0, 0, 0}));
        c.SetAlpha(100);
        c.DrawBitmap(mask, Point(0, 1));
        EXPECT_EQ(c.At(0, 1), Bytes({100, Mul(100, 0x20), Mul(100, 0x40), Mul(100, 0x80)}));
        const uint8_t a = Mul(100, 128);
        EXPECT_EQ(c.At(1, 1), Bytes({a, Mul(a, 0x20), Mul(a, 0x40), Mul(a, 0x80)}));
        EXPECT_EQ(c.At(3, 1), Bytes({1, 1, 1, 1}));  // alpha (100 + 255) >> 8 = 1, each channel rounded up
    }
    // With a paint server, masks take the server's colours (premultiplied), scaled by coverage.
    {
        Context c(2, 2);
        c.SetPaint(TPaint{0xFF000000, std::make_shared<Server>(false)});
        c.DrawBitmap(Mask(2, 1, {255, 255}), Point(0, 0));
        EXPECT_EQ(c.At(0, 0), Bytes({255, 0, 255, 0}));
        EXPECT_EQ(c.At(1, 0), Bytes({0x80, 0x40, 0, 0x20}));
        c.DrawBitmap(Mask(2, 1, {128, 0}), Point(0, 1));
        EXPECT_EQ(c.At(0, 1), Bytes({128, 0, 128, 0}));
        EXPECT_EQ(c.At(1, 1), Bytes({0, 0, 0, 0}));
    }
    // Premultiplied ARGB at alpha 255: opaque pixels copied, others blended, 0 skipped.
    {
        Context c(3, 1);
        c.Set(1, 0, {255, 0, 0, 200});
        c.Set(2, 0, {255, 9, 9, 9});
        B argb(B::kArgb, 3, 1, 12);
        const uint8_t pixels[12] = {255, 1, 2, 3, 128, 64, 0, 0, 0, 0, 0, 0};
        std::memcpy(argb.Data(), pixels, 12);
        c.DrawBitmap(argb, Point(0, 0));
        EXPECT_EQ(c.At(0, 0), Bytes({255, 1, 2, 3}));
        EXPECT_EQ(c.At(1, 0), Bytes({255, 64, 0, Mul(200, 127)}));
        EXPECT_EQ(c.At(2, 0), Bytes({255, 9, 9, 9}));
    }
    // Paletted: index 0 and transparent entries skipped, opaque written, others premultiplied;
    // the paint's alpha plays no part.
    {
        Context c(5, 1);
        c.SetColor(0x10000000);
        auto palette = std::make_shared<Palette>(Palette{0xFF0000FF, 0xFF00FF00, 0x00FFFFFF, 0x80FF0000});
        B indexed(B::kPaletted, 5, 1, 5, palette);
        const uint8_t indexes[5] = {0, 1, 2, 3, 1};
        std::memcpy(indexed.Data(), indexes, 5);
        c.DrawBitmap(indexed, Point(0, 0));
        EXPECT_EQ(c.At(0, 0), Bytes({0, 0, 0, 0}));
        EXPECT_EQ(c.At(1, 0), Bytes({255, 0, 255, 0}));
        EXPECT_EQ(c.At(2, 0), Bytes({0, 0, 0, 0}));
        EXPECT_EQ(c.At(3, 0), Bytes({128, 128, 0, 0}));
        EXPECT_EQ(c.At(4, 0), Bytes({255, 0, 255, 0}));
        // An index past the palette: 10, the pixels before it drawn.
        indexed.Data()[3] = 4;
        Context d(5, 1);
        EXPECT_EQ(CodeOf([&] { d.DrawBitmap(indexed, Point(0, 0)); }), ErrorCode::Corrupt);
        EXPECT_EQ(d.At(1, 0), Bytes({255, 0, 255, 0}));
        EXPECT_EQ(d.At(4, 0), Bytes({0, 0, 0, 0}));
        // Without a palette every index is past it.
        B bare(B::kPaletted, 1, 1, 1);
        bare.Data()[0] = 1;
        EXPECT_EQ(CodeOf([&] { d.DrawBitmap(bare, Point(0, 0)); }), ErrorCode::Corrupt);
    }
    Context c(4, 4);
    EXPECT_EQ(CodeOf([&] { c.DrawBitmap(B(B::kAlpha16, 1, 1, 2), Point(0, 0)); }), ErrorCode::Unimplemented);
    EXPECT_EQ(CodeOf([&] { c.DrawBitmap(B(B::kRgb565, 1, 1, 2), Point(0, 0)); }), ErrorCode::Unimplemented);
}

TEST(ColorBitmapDrawing, BitmapsAreCutToTheClipIn64Bits) {
    Context c(8, 8);
    c.SetColor(0xFF0000FF);
    c.SetClip(Rect(2, 2, 6, 6));
    B full(B::kAlpha8, 8, 8, 8);
    std::memset(full.Data(), 255, 64);
    EXPECT_EQ(c.DrawBitmap(full, Point(0, 0)), 0);
    EXPECT_EQ(c.Drawn(), Rect(2, 2, 6, 6));
    // Corners near the ends of int32: the sums would overflow 32 bits, nothing lands.
    for (const Point& p : {Point(INT32_MAX, 0), Point(INT32_MAX - 3, INT32_MAX - 3), Point(INT32_MIN, INT32_MIN)})
        for (uint32_t type : {B::kMono, B::kAlpha8, B::kBgr, B::kArgb, B::kPaletted}) {
            Context d(8, 8);
            EXPECT_EQ(d.DrawBitmap(B(type, 8, 8, 0), p), 0);
            EXPECT_EQ(d.DrawTintedBitmap(B(type, 8, 8, 0), p), 0);
            EXPECT_TRUE(d.Drawn().IsEmpty());
        }
    // Part of a bitmap hanging over the top left.
    Context e(4, 4);
    e.SetColor(0xFF0000FF);
    B corner = Mask(3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 255});
    e.DrawBitmap(corner, Point(-1, -1));
    EXPECT_EQ(e.Drawn(), Rect(0, 0, 2, 2));
    EXPECT_EQ(e.At(0, 0), Bytes({255, 0, 0, 255}));
    EXPECT_EQ(e.At(1, 0), Bytes({0, 0, 0, 0}));
}

// A type-96 image under paint alphas against pixman's OVER with a constant (solid) mask
// of that alpha: within 1 per byte at alpha 255, within 2 below it, where the source is
// scaled before it is blended and both byte products are reduced by (p + 255) >> 8, each
// up to 1 away from pixman's exactly rounded ones.
TEST(ColorBitmapDrawing, PremultipliedBitmapsUnderPaintAlphaMatchPixman) {
    constexpr int32_t kSide = 16;
    std::mt19937 random(7);
    for (uint32_t paintAlpha : {1u, 77u, 128u, 200u, 254u, 255u}) {
        B source(B::kArgb, kSide, kSide, kSide * 4);
        std::vector<uint32_t> src(kSide * kSide), dst(kSide * kSide);
        Context c(kSide, kSide);
        for (int32_t i = 0; i < kSide * kSide; ++i) {
            // Valid premultiplied pixels, with transparent and opaque ones among them.
            const uint32_t a = i % 7 == 0 ? 0 : i % 5 == 0 ? 255 : random() % 256;
            const uint8_t s[4] = {uint8_t(a), uint8_t(random() % (a + 1)), uint8_t(random() % (a + 1)),
                                  uint8_t(random() % (a + 1))};
            std::memcpy(source.Data() + i * 4, s, 4);
            const uint32_t da = i % 3 == 0 ? 0 : random() % 256;
            const Bytes d = {uint8_t(da), uint8_t(random() % (da + 1)), uint8_t(random() % (da + 1)),
                             uint8_t(random() % (da + 1))};
            c.Set(i % kSide, i / kSide, d);
            // pixman's a8r8g8b8 words: alpha, red, green, blue from the top byte down.
            src[i] = uint32_t(s[0]) << 24 | uint32_t(s[3]) << 16 | uint32_t(s[2]) << 8 | s[1];
            dst[i] = uint32_t(d[0]) << 24 | uint32_t(d[3]) << 16 | uint32_t(d[2]) << 8 | d[1];
        }
        c.SetColor(TColor(paintAlpha << 24 | 0x123456));
        c.DrawBitmap(source, Point(0, 0));

        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, src.data(), kSide * 4);
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst.data(), kSide * 4);
        const pixman_color_t alpha = {0, 0, 0, uint16_t(paintAlpha * 257)};
        pixman_image_t* m = pixman_image_create_solid_fill(&alpha);
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
        pixman_image_unref(s);
        pixman_image_unref(d);
        pixman_image_unref(m);
        const int tolerance = paintAlpha == 255 ? 1 : 2;
        for (int32_t i = 0; i < kSide * kSide; ++i) {
            const Bytes ours = c.At(i % kSide, i / kSide);
            const uint32_t w = dst[i];
            const Bytes reference = {uint8_t(w >> 24), uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16)};
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(std::abs(int(ours[k]) - int(reference[k])), tolerance)
                    << "alpha " << paintAlpha << " pixel " << i << " byte " << k;
        }
    }
}

// The shadow is the mask blurred by Bitmap::Blur, its corner at the mask's top left moved
// by the offset less the blur's reach; drawn only under 8-bit masks with an opaque paint.
TEST(ColorBitmapDrawing, ShadowsFollowTheBlurAndItsReach) {
    const TColor paint = 0xFF0000FF, shadow = 0xFF00FF00;
    B mask(B::kAlpha8, 4, 4, 4);
    std::memset(mask.Data(), 255, 16);

    // What the shadow and the mask give, pixel by pixel, for a blurred copy at (sx, sy).
    auto expected = [&](int32_t side, const B& blurred, int32_t sx, int32_t sy, Point at) {
        std::vector<Bytes> image(size_t(side) * side, Bytes{0, 0, 0, 0});
        for (uint32_t y = 0; y < blurred.Height(); ++y)
            for (uint32_t x = 0; x < blurred.Width(); ++x) {
                const int32_t px = sx + int32_t(x), py = sy + int32_t(y);
                const uint8_t v = blurred.Row(y)[x];
                if (v == 0 || px < 0 || py < 0 || px >= side || py >= side) continue;
                image[size_t(py) * side + px] = v == 255 ? Bytes{255, 0, 255, 0} : Bytes{v, 0, Mul(v, 255), 0};
            }
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) image[size_t(at.y + y) * side + at.x + x] = {255, 0, 0, 255};
        return image;
    };
    struct Case {
        double radius;
        PointFP offset;
        int32_t reach;
    };
    // Radius 2.4, offset (3, 3): integer offsets 0, the shadow 3 pixels right of and below
    // the mask. Radius 0 and huge radii (clamped to 32) with offset 0 stay centred.
    for (const Case& k : {Case{2.4, {3, 3}, 3}, Case{0, {0, 0}, 1}, Case{-5, {0, 0}, 1}, Case{1e9, {0, 0}, 32},
                          Case{1.0, {-1.4, 2.5}, 1}}) {
        const int32_t side = 80;
        const Point at(38, 38);
        Context c(side, side);
        c.SetColor(paint);
        c.SetShadow(shadow, k.radius, k.offset);
        c.DrawBitmap(mask, at);
        const B blurred = mask.Blur(false, k.radius);
        ASSERT_EQ(blurred.Width(), 4u + 2 * k.reach);
        const int32_t sx = at.x + int32_t(std::lround(k.offset.x - k.reach));
        const int32_t sy = at.y + int32_t(std::lround(k.offset.y - k.reach));
        const std::vector<Bytes> want = expected(side, blurred, sx, sy, at);
        int wrong = 0;
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                if (c.At(x, y) != want[size_t(y) * side + x] && ++wrong < 5)
                    ADD_FAILURE() << "radius " << k.radius << " at " << x << ", " << y;
        if (k.offset == PointFP(0, 0)) {
            // Centred: the drawn box reaches equally far on every side of the mask.
            const Rect drawn = c.Drawn();
            EXPECT_EQ(at.x - drawn.minX, drawn.maxX - (at.x + 4)) << k.radius;
            EXPECT_EQ(at.y - drawn.minY, drawn.maxY - (at.y + 4)) << k.radius;
        }
        TColor color;
        double radius;
        PointFP offset;
        c.GetShadow(color, radius, offset);
        EXPECT_EQ(color, shadow);
        EXPECT_EQ(radius, std::max(0.0, k.radius));
        EXPECT_EQ(offset, k.offset);
    }
    // Offset (3, 3) at radius 2.4: the first column of shadow lies at the mask's left edge and
    // the shadow runs 3 pixels past its right edge (6 with the blur).
    {
        Context c(30, 30);
        c.SetColor(paint);
        c.SetShadow(shadow, 2.4, PointFP(3, 3));
        c.DrawBitmap(mask, Point(10, 10));
        EXPECT_EQ(c.Drawn(), Rect(10, 10, 20, 20));
    }
    // Colour 0: no shadow whatever the radius; a paint alpha below 255 or a paint server:
    // no shadow either.
    for (int which = 0; which < 3; ++which) {
        Context c(30, 30);
        c.SetColor(which == 1 ? TColor(0x800000FF) : paint);
        if (which == 2) c.SetPaint(TPaint{paint, std::make_shared<Server>(false)});
        c.SetShadow(which == 0 ? TColor(0) : shadow, 5, PointFP(2, 2));
        c.DrawBitmap(mask, Point(10, 10));
        EXPECT_EQ(c.Drawn(), Rect(10, 10, 14, 14)) << which;
    }
    // A mask drawn twice with its shadow: pixels already holding the paint keep it.
    {
        Context c(30, 30);
        c.SetColor(paint);
        c.SetShadow(shadow, 3, PointFP(1, 1));
        c.DrawBitmap(mask, Point(10, 10));
        c.DrawBitmap(mask, Point(10, 10));
        for (int32_t y = 10; y < 14; ++y)
            for (int32_t x = 10; x < 14; ++x) EXPECT_EQ(c.At(x, y), Bytes({255, 0, 0, 255}));
    }
    // Bad radii and offsets from style sheets: 15, the shadow kept.
    Context c(4, 4);
    c.SetShadow(shadow, 2, PointFP(1, 1));
    for (const auto& bad : std::vector<std::pair<double, PointFP>>{
             {NAN, {0, 0}}, {INFINITY, {0, 0}}, {1, {NAN, 0}}, {1, {0, -INFINITY}}, {1, {3e9, 0}}, {1, {0, -3e9}}}) {
        EXPECT_EQ(CodeOf([&] { c.SetShadow(0xFFFFFFFF, bad.first, bad.second); }), ErrorCode::InvalidArgument);
        TColor color;
        double r;
        PointFP o;
        c.GetShadow(color, r, o);
        EXPECT_EQ(color, shadow);
        EXPECT_EQ(r, 2);
    }
}

TEST(ColorBitmapDrawing, TintedBitmaps) {
    Context c(5, 2);
    c.SetColor(0xFF2080C0);  // red 0xC0, green 0x80, blue 0x20
    B argb(B::kArgb, 5, 1, 20);
    const uint8_t pixels[20] = {255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 128, 64, 64, 64, 128, 0, 0, 0};
    std::memcpy(argb.Data(), pixels, 20);
    EXPECT_EQ(c.DrawTintedBitmap(argb, Point(0, 0)), 0);
    EXPECT_EQ(c.At(0, 0), Bytes({255, 0x20, 0x80, 0xC0}));  // black takes the paint colour
    EXPECT_EQ(c.At(1, 0), Bytes({255, 255, 255, 255}));     // white stays white
    EXPECT_EQ(c.At(2, 0), Bytes({0, 0, 0, 0}));             // transparent skipped
    // Half-transparent grey 64: luminance 64 brought back to straight 127 before tinting.
    {
        const uint32_t L = 64 * 255 / 128;
        auto tint = [&](uint32_t ch) { return ch + (L * (255 - ch) + 255) / 256; };
        EXPECT_EQ(c.At(3, 0), Bytes({128, Mul(128, tint(0x20)), Mul(128, tint(0x80)), Mul(128, tint(0xC0))}));
    }
    EXPECT_EQ(c.At(4, 0), Bytes({128, Mul(128, 0x20), Mul(128, 0x80), Mul(128, 0xC0)}));
    // Under paint alpha 128 the pixel alpha is (128 x a + 255) >> 8.
    c.SetAlpha(128);
    c.DrawTintedBitmap(argb, Point(0, 1));
    EXPECT_EQ(c.At(0, 1), Bytes({128, Mul(128, 0x20), Mul(128, 0x80), Mul(128, 0xC0)}));
    // Other types are drawn as they are.
    Context d(1, 1);
    d.SetColor(0xFF0000FF);
    d.DrawTintedBitmap(Mask(1, 1, {255}), Point(0, 0));
    EXPECT_EQ(d.At(0, 0), Bytes({255, 0, 0, 255}));
}

TEST(ColorBitmapDrawing, MaskTexturesSampleAndInterpolate) {
    // Scaled by 3, a 200 next to 0 stays 200 across the gap; between two values it is mixed.
    {
        Context c(12, 3);
        c.SetBackgroundColor(0xFF010101);  // so that transparent pixels are drawn
        c.SetColor(0xFFFFFFFF);
        const B mask = Mask(4, 1, {200, 0, 100, 200});
        TestTexture texture(mask);
        EXPECT_EQ(c.DrawTexture(texture, PointFP(0, 0), TAffineTransform(3, 0, 0, 3, 0, 0)), 0);
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(c.At(x, 1)[0], 200) << x;
        for (int32_t x = 3; x < 6; ++x) EXPECT_EQ(c.At(x, 1)[0], 0) << x;
        // Column 7 maps to 7/3: 100 one third of the way to 200.
        EXPECT_EQ(c.At(7, 1)[0], 133);
        EXPECT_EQ(c.At(9, 1)[0], 200);  // the last column repeats itself
    }
    // Scaled by 0.5: the nearest source pixel, no blending of neighbours.
    {
        Context c(4, 4);
        c.SetBackgroundColor(0xFF010101);
        c.SetColor(0xFF0000FF);
        B mask(B::kAlpha8, 8, 8, 8);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) mask.Row(y)[x] = (x + y) % 2 ? 255 : 60;
        TestTexture texture(mask);
        c.DrawTexture(texture, PointFP(0, 0), TAffineTransform(0.5, 0, 0, 0.5, 0, 0));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(c.At(x, y), Bytes({60, 0, 0, 60})) << x << "," << y;
    }
    // Paint alpha and the background pixel, which is never drawn over.
    {
        Context c(3, 1);
        c.SetBackgroundColor(0xFF0000FF);
        c.Set(1, 0, {255, 0, 0, 255});
        c.SetColor(0x80FFFFFF);
        const B mask = Mask(3, 1, {255, 255, 128});
        TestTexture texture(mask);
        c.DrawTexture(texture, PointFP(0, 0), TAffineTransform());
        EXPECT_EQ(c.At(0, 0), Bytes({128, 128, 128, 128}));
        EXPECT_EQ(c.At(1, 0), Bytes({255, 0, 0, 255}));
        EXPECT_EQ(c.At(2, 0), Bytes({Mul(128, 128), Mul(64, 255), Mul(64, 255), Mul(64, 255)}));
    }
}

TEST(ColorBitmapDrawing, IndexedTextures) {
    // Through the palette: index 0 never drawn, even when its entry is opaque.
    {
        Context c(4, 1);
        c.SetBackgroundColor(0xFF010101);
        auto palette = std::make_shared<Palette>(Palette{0xFFFFFFFF, 0xFF0000FF, 0x00FFFFFF});
        B indexed(B::kPaletted, 4, 1, 4, palette);
        const uint8_t indexes[4] = {0, 1, 2, 1};
        std::memcpy(indexed.Data(), indexes, 4);
        TestTexture texture(indexed);
        c.DrawTexture(texture, PointFP(0, 0), TAffineTransform());
        EXPECT_EQ(c.At(0, 0), Bytes({0, 0, 0, 0}));
        EXPECT_EQ(c.At(1, 0), Bytes({255, 0, 0, 255}));
        EXPECT_EQ(c.At(2, 0), Bytes({0, 0, 0, 0}));
        EXPECT_EQ(c.At(3, 0), Bytes({255, 0, 0, 255}));
        indexed.Data()[2] = 3;
        EXPECT_EQ(CodeOf([&] { c.DrawTexture(texture, PointFP(0, 0), TAffineTransform()); }), ErrorCode::Corrupt);
    }
    // Through the paint's gradient, mixed between neighbouring entries when magnifying.
    {
        Context c(6, 1);
        c.SetBackgroundColor(0xFF010101);
        c.SetPaint(TPaint{0xFF000000, std::make_shared<Server>(true)});
        const B mask = Mask(2, 1, {10, 20});
        TestTexture texture(mask);
        c.DrawTexture(texture, PointFP(0, 0), TAffineTransform(3, 0, 0, 3, 0, 0));
        EXPECT_EQ(c.At(0, 0), Bytes({255, 10, 10, 10}));
        // Column 1 maps to 1/3: u = 13.33, entry 13 mixed a third of the way to entry 14.
        TColor mixed = 0xFF0D0D0D;
        mixed.Mix(0xFF0E0E0E, 84);
        EXPECT_EQ(c.At(1, 0), Bytes({255, uint8_t(mixed.Blue()), uint8_t(mixed.Green()), uint8_t(mixed.Red())}));
        EXPECT_EQ(c.At(4, 0), Bytes({255, 20, 20, 20}));
    }
}

TEST(ColorBitmapDrawing, TexturesRefuseAndCutBeforeIntegers) {
    Context c(8, 8);
    c.SetBackgroundColor(0xFF010101);
    c.SetColor(0xFF0000FF);
    B mask(B::kAlpha8, 2, 2, 2);
    std::memset(mask.Data(), 255, 4);
    const B argb(B::kArgb, 2, 2, 8);
    const B empty;
    EXPECT_EQ(c.DrawTexture(TestTexture(empty), PointFP(0, 0), TAffineTransform()), 0);
    EXPECT_EQ(CodeOf([&] { c.DrawTexture(NoBitmapTexture(), PointFP(0, 0), TAffineTransform()); }),
              ErrorCode::Unimplemented);
    EXPECT_EQ(CodeOf([&] { c.DrawTexture(TestTexture(argb), PointFP(0, 0), TAffineTransform()); }),
              ErrorCode::Unimplemented);
    // A singular transform over the context: Invert's 12 passes out.
    EXPECT_EQ(CodeOf([&] { c.DrawTexture(TestTexture(mask), PointFP(2, 2), TAffineTransform(0, 0, 0, 0, 0, 0)); }),
              ErrorCode::NoInverse);
    // Indexes with a server that has no gradient: no table.
    c.SetPaint(TPaint{0xFF000000, std::make_shared<Server>(false)});
    EXPECT_EQ(CodeOf([&] { c.DrawTexture(TestTexture(mask), PointFP(0, 0), TAffineTransform()); }),
              ErrorCode::Unimplemented);
    EXPECT_EQ(CodeOf([&] { c.DrawTexture(TestTexture(argb), PointFP(0, 0), TAffineTransform()); }),
              ErrorCode::Unimplemented);
    c.SetColor(0xFF0000FF);
    // Far outside, huge scales and non-finite values: nothing drawn, no integer overflow.
    struct Case {
        PointFP position;
        TAffineTransform transform;
        uint32_t code;
    };
    for (const Case& k : {Case{{1e300, 0}, {}, 0}, Case{{-1e18, -1e18}, {}, 0}, Case{{0, 0}, {1e15, 0, 0, 1e15, -1e20, 0}, 0},
                          Case{{0, 0}, {1e-300, 0, 0, 1e-300, 4, 4}, ErrorCode::NoInverse}, Case{{NAN, 0}, {}, ErrorCode::InvalidArgument},
                          Case{{0, 0}, {INFINITY, 0, 0, 1, 0, 0}, ErrorCode::InvalidArgument}}) {
        EXPECT_EQ(CodeOf([&] { c.DrawTexture(TestTexture(mask), k.position, k.transform); }), k.code);
        EXPECT_TRUE(c.Drawn().IsEmpty());
    }
    // Rotated by a quarter turn and moved back in: the square (2, 2)-(4, 4), sampled at the
    // pixels' integer corners, which the turn maps to the square's other side: x 3 and 4.
    c.DrawTexture(TestTexture(mask), PointFP(4, 2), TAffineTransform(0, 1, -1, 0, 0, 0));
    EXPECT_EQ(c.Drawn(), Rect(3, 2, 5, 4));
}
