// PNG reading and writing beside libpng's simplified interface on the same 2048 x 2048
// RGBA pixels, and reading, palette reduction and indexed writing of a photo-like image
// beside pngquant at its fastest setting on the same file.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "graphics/Bitmap.h"

using namespace OrvalisCore;

namespace {

constexpr uint32_t kSide = 2048;

// Straight RGBA: smooth gradients, a little noise and soft transparency, like a map tile
// or a photo; partly transparent so that premultiplication is exercised.
std::vector<uint8_t> PhotoLikeRgba(uint32_t side, bool opaque) {
    std::vector<uint8_t> rgba(size_t(side) * side * 4);
    uint32_t seed = 1;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            seed = seed * 1664525 + 1013904223;
            const double fx = double(x) / side, fy = double(y) / side;
            uint8_t* p = rgba.data() + 4 * (size_t(y) * side + x);
            p[0] = uint8_t(127 + 120 * std::sin(fx * 9 + fy * 3) + (seed >> 29));
            p[1] = uint8_t(127 + 120 * std::cos(fy * 7 - fx * 2) + (seed >> 30));
            p[2] = uint8_t(127 + 120 * std::sin((fx + fy) * 5) + (seed >> 28));
            p[3] = opaque ? 255 : uint8_t(fx < 0.1 ? 0 : fx < 0.2 ? 128 : 255);
        }
    return rgba;
}

std::vector<uint8_t> LibpngWrite(const std::vector<uint8_t>& rgba, uint32_t side) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGBA;
    // Room for the largest PNG of the image, so that it is encoded once.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

const std::vector<uint8_t>& Pixels() {
    static const std::vector<uint8_t> pixels = PhotoLikeRgba(kSide, false);
    return pixels;
}

const std::vector<uint8_t>& File() {
    static const std::vector<uint8_t> file = LibpngWrite(Pixels(), kSide);
    return file;
}

void ReadEngine(benchmark::State& state) {
    File();  // made before the timing starts
    for (auto _ : state) {
        MemoryInputStream in(File().data(), File().size());
        Bitmap b(in);
        benchmark::DoNotOptimize(b.Data());
    }
}

void ReadLibpng(benchmark::State& state) {
    File();
    std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, File().data(), File().size());
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}

void WriteEngine(benchmark::State& state) {
    MemoryInputStream in(File().data(), File().size());
    const Bitmap b(in);
    for (auto _ : state) {
        MemoryOutputStream out;
        uint32_t result = 0;
        b.WritePng(result, out, false);
        benchmark::DoNotOptimize(out.Data());
    }
}

void WriteLibpng(benchmark::State& state) {
    Pixels();
    for (auto _ : state) benchmark::DoNotOptimize(LibpngWrite(Pixels(), kSide).data());
}

// The photo-like file for the palette comparison, written once where pngquant can read it.
const std::string& PhotoFile() {
    static const std::string path = [] {
        const std::string name = "/tmp/orvalis-bench-photo.png";
        const std::vector<uint8_t> file = LibpngWrite(PhotoLikeRgba(1024, true), 1024);
        if (FILE* f = std::fopen(name.c_str(), "wb")) {
            std::fwrite(file.data(), 1, file.size(), f);
            std::fclose(f);
        }
        return name;
    }();
    return path;
}

void PaletteEngine(benchmark::State& state) {
    std::vector<uint8_t> file;
    if (FILE* f = std::fopen(PhotoFile().c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) file.push_back(uint8_t(c));
        std::fclose(f);
    }
    for (auto _ : state) {
        MemoryInputStream in(file.data(), file.size());
        const Bitmap b(in);
        MemoryOutputStream out;
        uint32_t result = 0;
        b.WritePng(result, out, true);
        benchmark::DoNotOptimize(out.Data());
    }
}

void PalettePngquant(benchmark::State& state) {
    const std::string command = "pngquant --speed 11 --force --output /tmp/orvalis-bench-photo-q.png " + PhotoFile();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("pngquant failed (scripts/install-deps.sh installs it)");
            break;
        }
    }
}

}  // namespace

BENCHMARK(ReadEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteLibpng)->Unit(benchmark::kMillisecond);
// pngquant runs in a process of its own: both are timed by the clock on the wall.
BENCHMARK(PaletteEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PalettePngquant)->Unit(benchmark::kMillisecond)->UseRealTime();
