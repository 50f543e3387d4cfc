// Bitmaps composited into the 32-bit colour context, in pixels per second, beside pixman
// doing the same (OVER onto a8r8g8b8: an a8r8g8b8 source, the same source through a solid
// mask of 128, a solid colour through an a8 mask) and the floor of memory traffic: a
// memcpy moving the same 4 bytes a pixel read and written. Sources are 1024 x 1024:
// premultiplied ARGB with a quarter transparent, a quarter opaque and half partly
// transparent pixels (drawn at the paint's full alpha and at 128), and an 8-bit coverage
// mask of the same spread.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"

using namespace OrvalisCore;

namespace {

constexpr uint32_t kSide = 1024;

Bitmap Source(uint32_t type) {
    Bitmap b(type, kSide, kSide, 0);
    uint32_t seed = 1;
    for (uint32_t y = 0; y < kSide; ++y) {
        uint8_t* row = b.Row(y);
        for (uint32_t x = 0; x < kSide; ++x) {
            seed = seed * 1664525 + 1013904223;
            const uint32_t kind = (x >> 4 ^ y >> 4) & 3;
            const uint8_t a = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(1 + (seed >> 25));
            if (type == Bitmap::kAlpha8) {
                row[x] = a;
            } else {
                const uint8_t p[4] = {a, uint8_t(a / 2), uint8_t(a / 3), uint8_t(a / 4)};
                std::memcpy(row + x * 4, p, 4);
            }
        }
    }
    return b;
}

void Composite(benchmark::State& state, uint32_t type, uint32_t paintAlpha) {
    const Bitmap source = Source(type);
    C32BitColorBitmapGraphicsContext context(nullptr, kSide, kSide);
    context.SetColor(TColor(paintAlpha << 24 | 0x3060C0));
    for (auto _ : state) {
        context.DrawBitmap(source, Point(0, 0));
        benchmark::DoNotOptimize(context.Bitmap()->Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DrawArgbBitmap(benchmark::State& state) { Composite(state, Bitmap::kArgb, 255); }
void BM_DrawArgbBitmapAtAlpha128(benchmark::State& state) { Composite(state, Bitmap::kArgb, 128); }
void BM_DrawMaskBitmap(benchmark::State& state) { Composite(state, Bitmap::kAlpha8, 255); }

// pixman with the same pixels, in its own channel order (the cost of a pixel is the same).
void PixmanComposite(benchmark::State& state, uint32_t type, uint32_t paintAlpha) {
    const Bitmap source = Source(type);
    std::vector<uint32_t> destination(size_t(kSide) * kSide);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, destination.data(), kSide * 4);
    std::vector<uint32_t> argb;
    pixman_image_t* src = nullptr;
    pixman_image_t* mask = nullptr;
    if (type == Bitmap::kAlpha8) {
        const pixman_color_t colour{0xC0C0, 0x6060, 0x3030, 0xFFFF};
        src = pixman_image_create_solid_fill(&colour);
        mask = pixman_image_create_bits(PIXMAN_a8, kSide, kSide,
                                        reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(source.Data())),
                                        int(source.RowBytes()));
    } else {
        argb.resize(size_t(kSide) * kSide);
        for (uint32_t y = 0; y < kSide; ++y) {
            const uint8_t* p = source.Row(y);
            for (uint32_t x = 0; x < kSide; ++x, p += 4)
                argb[size_t(y) * kSide + x] = uint32_t(p[0]) << 24 | uint32_t(p[3]) << 16 | uint32_t(p[2]) << 8 | p[1];
        }
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, argb.data(), kSide * 4);
        if (paintAlpha < 255) {
            const uint16_t a = uint16_t(paintAlpha * 257);
            const pixman_color_t alpha{a, a, a, a};
            mask = pixman_image_create_solid_fill(&alpha);
        }
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PixmanArgbBitmap(benchmark::State& state) { PixmanComposite(state, Bitmap::kArgb, 255); }
void BM_PixmanArgbBitmapAtAlpha128(benchmark::State& state) { PixmanComposite(state, Bitmap::kArgb, 128); }
void BM_PixmanMaskBitmap(benchmark::State& state) { PixmanComposite(state, Bitmap::kAlpha8, 255); }

// 4 bytes a pixel read and written: what the compositing is measured against.
void BM_MemcpyFourBytesAPixel(benchmark::State& state) {
    std::vector<uint8_t> from(size_t(kSide) * kSide * 4, 1), to(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_DrawArgbBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawArgbBitmapAtAlpha128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMaskBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanArgbBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanArgbBitmapAtAlpha128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanMaskBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFourBytesAPixel)->Unit(benchmark::kMillisecond);
