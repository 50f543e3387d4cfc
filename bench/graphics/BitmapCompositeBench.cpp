// Bitmaps composited into the 32-bit colour context, in pixels per second, beside the
// floor of memory traffic: a memcpy moving the same 4 bytes a pixel read and written.
// Sources are 1024 x 1024: premultiplied ARGB with a quarter transparent, a quarter opaque
// and half partly transparent pixels (drawn at the paint's full alpha and at 128), and an
// 8-bit coverage mask of the same spread.
#include <benchmark/benchmark.h>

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
BENCHMARK(BM_MemcpyFourBytesAPixel)->Unit(benchmark::kMillisecond);
