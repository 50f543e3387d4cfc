// The scanline rasterizer beside FreeType's gray rasterizer (FT_Outline_Render with a span
// callback) on the same 26.6 outlines, both drawing into an 8-bit bitmap by memset of each
// span: large opaque fills in pixels per second, with a plain memset of the same area as
// the floor, glyphs and complex polygons in edges (outline points) per second, and the
// glyphs by both in one benchmark with the ratio of the times. Then the 32-bit colour
// context's path fills beside Cairo's (an ARGB32 image surface, the same outlines as a
// Cairo path, non-zero winding, OVER): opaque and half-transparent squares, the complex
// polygons and glyph curves. Last, dashed strokes beside Cairo's: a wandering line of
// 20,000 segments on a 256-pixel picture, within it or over a square of 8192 pixels around
// it, where the dashes outside the picture are passed over.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "FreeTypeOutline.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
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

// The glyphs filled by both rasterizers in turn within each iteration, so that both run
// under the same load: the counters give each one's time for all the glyphs (mean and best
// iteration) and the ratios of ours to FreeType's.
void GlyphsBesideFreeType(benchmark::State& state) {
    TShapes s = Shapes(state.range(0), int32_t(state.range(1)));
    TGrayBitmap bitmap(s.width, s.height);
    auto r = std::make_unique<TEngineRasterizer>();
    std::vector<OrvalisTest::TFreeTypeOutline> outlines;
    for (const Outline& o : s.outlines) outlines.emplace_back(o);
    TFreeTypeRenderer freetype;
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    double bestOurs = 1e300, bestTheirs = 1e300;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (const Outline& o : s.outlines) r->rasterizer.Render(o, bitmap);
        const Clock::time_point middle = Clock::now();
        for (OrvalisTest::TFreeTypeOutline& o : outlines) freetype.Render(o, bitmap);
        const Clock::time_point end = Clock::now();
        const double a = std::chrono::duration<double, std::micro>(middle - start).count();
        const double b = std::chrono::duration<double, std::micro>(end - middle).count();
        ours += a;
        theirs += b;
        bestOurs = std::min(bestOurs, a);
        bestTheirs = std::min(bestTheirs, b);
    }
    benchmark::DoNotOptimize(bitmap.Pixels());
    const double n = double(state.iterations());
    state.counters["ours_us"] = ours / n;
    state.counters["freetype_us"] = theirs / n;
    state.counters["ratio"] = ours / theirs;
    state.counters["best_ratio"] = bestOurs / bestTheirs;
}

// The outline as a Cairo path: quadratic controls (with the on-curve points between two
// of them implied) raised to cubics, cubic controls in pairs, every contour closed.
void AppendCairoPath(cairo_t* cr, const MPath& path) {
    for (size_t i = 0; i < path.ContourCount(); ++i) {
        const ContourView c = path.Contour(i);
        const size_t n = c.PointCount();
        size_t start = 0;
        while (start < n && c.Point(start).type != PointType::OnCurve) ++start;
        if (n < 2 || start == n) continue;
        auto at = [&](size_t k, double& x, double& y) {
            const OutlinePoint p = c.Point((start + k) % n);
            x = p.x / 64.0;
            y = p.y / 64.0;
            return p.type;
        };
        double x0, y0;
        at(0, x0, y0);
        cairo_move_to(cr, x0, y0);
        double qx = 0, qy = 0;
        bool quadratic = false;
        auto quadTo = [&](double x, double y) {
            double cx, cy;
            cairo_get_current_point(cr, &cx, &cy);
            cairo_curve_to(cr, cx + 2 * (qx - cx) / 3, cy + 2 * (qy - cy) / 3, x + 2 * (qx - x) / 3,
                           y + 2 * (qy - y) / 3, x, y);
        };
        for (size_t k = 1; k <= n; ++k) {
            double x, y;
            const int32_t type = at(k, x, y);
            if (type == PointType::OnCurve) {
                if (quadratic)
                    quadTo(x, y);
                else
                    cairo_line_to(cr, x, y);
                quadratic = false;
            } else if (type == PointType::Quadratic) {
                if (quadratic) quadTo((qx + x) / 2, (qy + y) / 2);
                qx = x, qy = y;
                quadratic = true;
            } else {
                double x2, y2, x3, y3;
                at(k + 1, x2, y2);
                at(k + 2, x3, y3);
                cairo_curve_to(cr, x, y, x2, y2, x3, y3);
                k += 2;
            }
        }
        cairo_close_path(cr);
    }
}

// Fills into a 32-bit context of the shapes' size, in edges (outline points) per second
// and pixels of the bitmap per second; the colour's alpha is the second argument.
void ContextFill(benchmark::State& state, const std::vector<Outline>& outlines, int32_t width, int32_t height,
                 uint32_t alpha) {
    C32BitColorBitmapGraphicsContext context(nullptr, width, height);
    context.SetColor(TColor(alpha << 24 | 0x3060C0));
    int64_t edges = 0;
    for (const Outline& o : outlines) edges += int64_t(o.PointCount());
    for (auto _ : state) {
        for (const Outline& o : outlines) context.FillPath(o);
        benchmark::DoNotOptimize(context.Bitmap()->Data());
        benchmark::ClobberMemory();
    }
    state.counters["edges"] = benchmark::Counter(double(edges), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(width) * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void CairoFill(benchmark::State& state, const std::vector<Outline>& outlines, int32_t width, int32_t height,
               uint32_t alpha) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0xC0 / 255.0, 0x60 / 255.0, 0x30 / 255.0, alpha / 255.0);
    std::vector<cairo_path_t*> paths;
    int64_t edges = 0;
    for (const Outline& o : outlines) {
        cairo_new_path(cr);
        AppendCairoPath(cr, o);
        paths.push_back(cairo_copy_path(cr));
        edges += int64_t(o.PointCount());
    }
    cairo_new_path(cr);
    for (auto _ : state) {
        for (cairo_path_t* p : paths) {
            cairo_append_path(cr, p);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        benchmark::ClobberMemory();
    }
    for (cairo_path_t* p : paths) cairo_path_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["edges"] = benchmark::Counter(double(edges), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(width) * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// A line wandering in steps of 4 to 40 pixels within a square of the given side centred on
// a 256-pixel picture, turned back at the square's edges, in 26.6.
Outline WalkAroundThePicture(int32_t side) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> step(4, 40), turn(-1.2, 1.2);
    Outline o;
    Contour& c = o.AppendContour();
    double x = 128, y = 128, heading = 0.3;
    const double low = 128 - side / 2.0, high = 128 + side / 2.0;
    for (int32_t i = 0; i <= 20000; ++i) {
        c.AppendPoint(OutlinePoint(int32_t(std::lround(x * 64)), int32_t(std::lround(y * 64))));
        const double s = step(random);
        heading += turn(random);
        x += s * std::cos(heading);
        y += s * std::sin(heading);
        if (x < low || x > high) heading = std::acos(-1.0) - heading;
        if (y < low || y > high) heading = -heading;
        x = std::clamp(x, low, high);
        y = std::clamp(y, low, high);
    }
    return o;
}

void DashedContext(benchmark::State& state) {
    const Outline line = WalkAroundThePicture(int32_t(state.range(0)));
    C32BitColorBitmapGraphicsContext context(nullptr, 256, 256);
    context.SetColor(TColor(0xFF3060C0));
    TStroke pen;
    pen.width = 2;
    pen.lineCap = TStroke::ButtCap;
    pen.dashArray = std::make_shared<DashArray>(DashArray{5, 3});
    context.SetStroke(pen);
    for (auto _ : state) {
        context.StrokePath(line, nullptr, true);
        benchmark::DoNotOptimize(context.Bitmap()->Data());
        benchmark::ClobberMemory();
    }
    state.counters["edges"] = benchmark::Counter(double(line.PointCount()), benchmark::Counter::kIsIterationInvariantRate);
}

void DashedCairo(benchmark::State& state) {
    const Outline line = WalkAroundThePicture(int32_t(state.range(0)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0xC0 / 255.0, 0x60 / 255.0, 0x30 / 255.0, 1);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const double dashes[] = {5, 3};
    cairo_set_dash(cr, dashes, 2, 0);
    const ContourView c = line.Contour(0);
    for (auto _ : state) {
        cairo_move_to(cr, c.Point(0).x / 64.0, c.Point(0).y / 64.0);
        for (size_t i = 1; i < c.PointCount(); ++i) cairo_line_to(cr, c.Point(i).x / 64.0, c.Point(i).y / 64.0);
        cairo_stroke(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["edges"] = benchmark::Counter(double(line.PointCount()), benchmark::Counter::kIsIterationInvariantRate);
}

// Shape 0: a square of 1024 pixels; 1, 2, 3: the edge cases' kinds at 64 pixels.
template <void (*Fill)(benchmark::State&, const std::vector<Outline>&, int32_t, int32_t, uint32_t)>
void ColorFill(benchmark::State& state) {
    const uint32_t alpha = uint32_t(state.range(1));
    if (state.range(0) == 0) {
        Fill(state, {OpaqueSquare(1024)}, 1024, 1024, alpha);
        return;
    }
    const TShapes s = Shapes(state.range(0) - 1, 64);
    Fill(state, s.outlines, s.width, s.height, alpha);
}
void ContextFillShapes(benchmark::State& state) { ColorFill<ContextFill>(state); }
void CairoFillShapes(benchmark::State& state) { ColorFill<CairoFill>(state); }
void FillColorCases(benchmark::internal::Benchmark* b) {
    b->Args({0, 255})->Args({0, 128})->Args({1, 255})->Args({2, 255})->Args({3, 255})->Args({3, 128});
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
// Kind and size as for the edges, the glyphs only.
BENCHMARK(GlyphsBesideFreeType)->Args({0, 16})->Args({0, 64})->Args({1, 16})->Args({1, 64});
BENCHMARK(ContextFillShapes)->Apply(FillColorCases);
BENCHMARK(CairoFillShapes)->Apply(FillColorCases);
// The side of the square the line wanders in.
BENCHMARK(DashedContext)->Arg(256)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(DashedCairo)->Arg(256)->Arg(8192)->Unit(benchmark::kMicrosecond);
