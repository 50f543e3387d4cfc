// Stroking a wandering polyline of 100,000 points and a chain of 20,000 cubic curves with
// a 6-pixel pen, beside FreeType's stroker (FT_Stroker) and Clipper's offset on the same
// integer paths (Clipper takes the curves flattened).
#include <ft2build.h>
#include FT_STROKER_H
#include <benchmark/benchmark.h>

#include <clipper.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/FastPath.h"
#include "geometry/Stroke.h"
#include "geometry/Path.h"

using namespace OrvalisCore;

namespace {

constexpr double kWidth = 6;  // pixels; the paths are in 64ths

// Both paths are built on the first call, whichever is asked for, and the returned reference stays
// valid for the rest of the run. Callers fetch it before their timed loop, so building is never
// measured.
const Outline& Wandering(bool curves) {
    static const Outline lines = [] {
        // The fixed seed gives every run and every stroker the same line.
        std::mt19937 rng(7);
        std::normal_distribution<double> turn(0, 0.4);
        Outline o;
        Contour& c = o.AppendContour();
        double x = 0, y = 0, heading = 0;
        for (int i = 0; i < 100'000; ++i) {
            heading += turn(rng);
            // A step is 400/64 = 6.25 pixels, barely longer than the pen is wide, so joins weigh
            // heavily in the work.
            x += 400 * std::cos(heading);
            y += 400 * std::sin(heading);
            c.AppendPoint(OutlinePoint(int32_t(x), int32_t(y)));
        }
        return o;
    }();
    static const Outline cubics = [] {
        Outline o;
        Contour& c = o.AppendContour();
        c.AppendPoint(OutlinePoint(0, 0));
        for (int i = 0; i < 20'000; ++i) {
            const int32_t x = i * 1200;
            // Each curve adds two controls and an end point, its start being the previous end, so
            // on-curve points sit at multiples of 3. Curve 0 arrives along (300, 900) and curve 1
            // leaves along (300, -900): every joint is a corner.
            c.AppendPoint(OutlinePoint(x + 300, (i % 2 ? -900 : 900), PointType::Cubic));
            c.AppendPoint(OutlinePoint(x + 900, (i % 2 ? 900 : -900), PointType::Cubic));
            c.AppendPoint(OutlinePoint(x + 1200, 0));
        }
        return o;
    }();
    return curves ? cubics : lines;
}

void Ours(benchmark::State& state) {
    const Outline& path = Wandering(state.range(0));
    TStroke pen;
    pen.width = kWidth;
    pen.lineCap = TStroke::RoundCap;
    CEnvelope envelope;
    for (auto _ : state) {
        envelope.Stroke(path, pen, nullptr);
        benchmark::DoNotOptimize(envelope.Contour(0).PointCount());
    }
}

void FreeTypeStroker(benchmark::State& state) {
    const Outline& path = Wandering(state.range(0));
    ContourView c = path.Contour(0);
    std::vector<FT_Vector> points(c.PointCount());
    std::vector<char> tags(c.PointCount());
    for (size_t i = 0; i < c.PointCount(); ++i) {
        points[i] = {c.Point(i).x, c.Point(i).y};
        tags[i] = c.Point(i).type == PointType::Cubic ? FT_CURVE_TAG_CUBIC : FT_CURVE_TAG_ON;
    }
    // FreeType's outlines count points in 16 bits: stroke the path in pieces.
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Stroker stroker;
    FT_Stroker_New(library, &stroker);
    // FreeType takes a radius, in the outline's units: half of 6 pixels is 6 * 32 = 192 64ths.
    FT_Stroker_Set(stroker, FT_Fixed(kWidth * 32), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    for (auto _ : state) {
        // Neighbouring pieces share their boundary point, so no segment is lost. The step must
        // stay a multiple of 3 so that a piece of the cubics starts on the curve, and its 30,001
        // points must fit a short.
        for (size_t first = 0; first + 1 < points.size(); first += 30000) {
            size_t end = std::min(points.size() - 1, first + 30000);
            while (tags[end] != FT_CURVE_TAG_ON) --end;
            short last = short(end - first);
            FT_Outline outline{};
            outline.n_contours = 1;
            outline.n_points = short(end - first + 1);
            outline.points = points.data() + first;
            outline.tags = tags.data() + first;
            outline.contours = &last;
            // The 1 marks the path as open, so each piece gets caps at both ends.
            FT_Stroker_ParseOutline(stroker, &outline, 1);
            FT_UInt n = 0, contours = 0;
            FT_Stroker_GetCounts(stroker, &n, &contours);
            benchmark::DoNotOptimize(n);
        }
    }
    // The stroker must go before the library it was created from.
    FT_Stroker_Done(stroker);
    FT_Done_FreeType(library);
}

void ClipperOffset(benchmark::State& state) {
    // Flattened ahead of the loop, so its cost is not in the timing.
    const Outline flat = Wandering(state.range(0)).Flatten(4);
    ClipperLib::Path line;
    ContourView c = flat.Contour(0);
    for (size_t i = 0; i < c.PointCount(); ++i) line.emplace_back(c.Point(i).x, c.Point(i).y);
    for (auto _ : state) {
        // Made afresh each time because AddPath accumulates paths. The arc tolerance of 8 is an
        // eighth of a pixel.
        ClipperLib::ClipperOffset offset(2.0, 8);
        offset.AddPath(line, ClipperLib::jtRound, ClipperLib::etOpenRound);
        ClipperLib::Paths solution;
        offset.Execute(solution, kWidth * 32);
        benchmark::DoNotOptimize(solution.size());
    }
}

}  // namespace

// Argument 0 selects the polyline, 1 the cubics.
BENCHMARK(Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FreeTypeStroker)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The polyline only: Clipper takes minutes over the flattened cubics.
BENCHMARK(ClipperOffset)->Arg(0)->Unit(benchmark::kMillisecond);
