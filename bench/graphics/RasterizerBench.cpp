// The scanline rasterizer beside FreeType's gray rasterizer (FT_Outline_Render with a span
// callback) on the same 26.6 outlines, both drawing into an 8-bit bitmap by memset of each
// span: large opaque fills in pixels per second, with a plain memset of the same area as
// the floor, and glyphs and complex polygons in edges (outline points) per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "FreeTypeOutline.h"
#include "geometry/Path.h"
#include "graphics/ScanlineRasterizer.h"

using namespace OrvalisCore;

namespace {

// An 8-bit bitmap that the spans of both rasterizers are written into.
class TGrayBitmap final : public MRaster {
public:
    TGrayBitmap(int32_t width, int32_t height)
        : iClip(0, 0, width, height), iWidth(width), iPixels(size_t(width) * size_t(height)) {}
    void DrawSpans(int32_t y, int32_t count, const TRasterSpan* spans) override {
        uint8_t* row = iPixels.data() + size_t(y) * size_t(iWidth);
        for (int32_t i = 0; i < count; ++i) std::memset(row + spans[i].x, spans[i].coverage, size_t(spans[i].length));
    }
    const Rect* ClipRect() override { return &iClip; }
    static void FreeTypeSpans(int y, int count, const FT_Span* spans, void* user) {
        auto* self = static_cast<TGrayBitmap*>(user);
        uint8_t* row = self->iPixels.data() + size_t(y) * size_t(self->iWidth);
        for (int i = 0; i < count; ++i) std::memset(row + spans[i].x, spans[i].coverage, spans[i].len);
    }
    uint8_t* Pixels() { return iPixels.data(); }
    const Rect& Clip() const { return iClip; }

private:
    Rect iClip;
    int32_t iWidth;
    std::vector<uint8_t> iPixels;
};

class TFreeTypeRenderer {
public:
    TFreeTypeRenderer() { FT_Init_FreeType(&iLibrary); }
    ~TFreeTypeRenderer() { FT_Done_FreeType(iLibrary); }
    void Render(OrvalisTest::TFreeTypeOutline& o, TGrayBitmap& bitmap) {
        FT_Raster_Params params{};
        params.source = &o.outline;
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = TGrayBitmap::FreeTypeSpans;
        params.user = &bitmap;
        const Rect& c = bitmap.Clip();
        params.clip_box = {c.minX, c.minY, c.maxX, c.maxY};
        if (FT_Outline_Render(iLibrary, &o.outline, &params) != 0) std::abort();
    }

private:
    FT_Library iLibrary{};
};

// A rasterizer over a 64 KB buffer, as the engine's.
struct TEngineRasterizer {
    alignas(16) uint8_t buffer[65536];
    TScanlineRasterizer rasterizer{buffer, sizeof buffer};
};

// A square of n pixels with its edges half way through pixels.
Outline OpaqueSquare(int32_t n) { return Outline(Rect(32, 32, n * 64 - 32, n * 64 - 32)); }

void FillRasterizer(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    TGrayBitmap bitmap(n, n);
    Outline square = OpaqueSquare(n);
    auto r = std::make_unique<TEngineRasterizer>();
    for (auto _ : state) r->rasterizer.Render(square, bitmap);
    benchmark::DoNotOptimize(bitmap.Pixels());
    state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
}

void FillFreeType(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    TGrayBitmap bitmap(n, n);
    Outline square = OpaqueSquare(n);
    OrvalisTest::TFreeTypeOutline outline(square);
    TFreeTypeRenderer freetype;
    for (auto _ : state) freetype.Render(outline, bitmap);
    benchmark::DoNotOptimize(bitmap.Pixels());
    state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
}

void FillMemset(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    TGrayBitmap bitmap(n, n);
    for (auto _ : state) {
        for (int32_t y = 0; y < n; ++y) std::memset(bitmap.Pixels() + size_t(y) * size_t(n), 255, size_t(n));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
}

// Glyph outlines of DejaVu Sans (quadratic) and Nimbus Sans (cubic), side by side in one
// bitmap, at the size in pixels given.
const char* const kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"};

std::vector<Outline> GlyphOutlines(const char* file, int32_t pixels, int32_t& width) {
    std::vector<Outline> glyphs;
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    if (FT_New_Face(library, file, 0, &face) != 0) std::abort();
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    int32_t x = 64;
    for (const char* s = "Hamburgefonstiv@&%ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"; *s; ++s) {
        if (FT_Load_Char(face, FT_ULong(*s), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) std::abort();
        glyphs.push_back(OrvalisTest::OutlineFromFreeType(face->glyph->outline, Point(x, pixels * 64 / 3)));
        x += int32_t(face->glyph->advance.x);
    }
    width = x / 64 + 2;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return glyphs;
}

// Complex polygons: a 301-point star and three random contours of 150 points, crossing
// each other everywhere, in 256 by 256 pixels.
std::vector<Outline> ComplexPolygons() {
    std::vector<Outline> shapes;
    Outline star;
    Contour& c = star.AppendContour();
    for (int i = 0; i < 301; ++i) {
        double a = 2 * M_PI * i * 150 / 301;
        c.AppendPoint(OutlinePoint(int32_t(std::lround(64 * (128 + 125 * std::cos(a)))),
                                   int32_t(std::lround(64 * (128 + 125 * std::sin(a))))));
    }
    c.SetClosed(true);
    shapes.push_back(star);
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> coordinate(0, 256 * 64);
    Outline polygon;
    for (int k = 0; k < 3; ++k) {
        Contour& p = polygon.AppendContour();
        for (int i = 0; i < 150; ++i) p.AppendPoint(OutlinePoint(coordinate(random), coordinate(random)));
        p.SetClosed(true);
    }
    shapes.push_back(polygon);
    return shapes;
}

struct TShapes {
    std::vector<Outline> outlines;
    int32_t width = 0;
    int32_t height = 0;
    int64_t edges = 0;
};

TShapes Shapes(int64_t kind, int32_t pixels) {
    TShapes s;
    if (kind < 2) {
        s.outlines = GlyphOutlines(kFonts[kind], pixels, s.width);
        s.height = pixels * 4 / 3;
    } else {
        s.outlines = ComplexPolygons();
        s.width = s.height = 256;
    }
    for (const Outline& o : s.outlines) s.edges += int64_t(o.PointCount());
    return s;
}

void EdgesRasterizer(benchmark::State& state) {
    TShapes s = Shapes(state.range(0), int32_t(state.range(1)));
    TGrayBitmap bitmap(s.width, s.height);
    auto r = std::make_unique<TEngineRasterizer>();
    for (auto _ : state)
        for (const Outline& o : s.outlines) r->rasterizer.Render(o, bitmap);
    benchmark::DoNotOptimize(bitmap.Pixels());
    state.counters["edges"] = benchmark::Counter(double(s.edges), benchmark::Counter::kIsIterationInvariantRate);
}

void EdgesFreeType(benchmark::State& state) {
    TShapes s = Shapes(state.range(0), int32_t(state.range(1)));
    TGrayBitmap bitmap(s.width, s.height);
    std::vector<OrvalisTest::TFreeTypeOutline> outlines;
    for (const Outline& o : s.outlines) outlines.emplace_back(o);
    TFreeTypeRenderer freetype;
    for (auto _ : state)
        for (OrvalisTest::TFreeTypeOutline& o : outlines) freetype.Render(o, bitmap);
    benchmark::DoNotOptimize(bitmap.Pixels());
    state.counters["edges"] = benchmark::Counter(double(s.edges), benchmark::Counter::kIsIterationInvariantRate);
}

// Fills: side in pixels. Edges: kind (0 quadratic glyphs, 1 cubic glyphs, 2 complex
// polygons) and glyph size in pixels.
void FillSizes(benchmark::internal::Benchmark* b) { b->Arg(256)->Arg(1024)->Arg(4096); }
void EdgeCases(benchmark::internal::Benchmark* b) {
    b->Args({0, 16})->Args({0, 64})->Args({1, 16})->Args({1, 64})->Args({2, 0});
}

}  // namespace

BENCHMARK(FillRasterizer)->Apply(FillSizes);
BENCHMARK(FillFreeType)->Apply(FillSizes);
BENCHMARK(FillMemset)->Apply(FillSizes);
BENCHMARK(EdgesRasterizer)->Apply(EdgeCases);
BENCHMARK(EdgesFreeType)->Apply(EdgeCases);
