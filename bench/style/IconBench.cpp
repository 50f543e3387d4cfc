// Icons along lines. A bitmap icon repeated along a line beside as many bare DrawBitmap
// calls at the same places (the floor: what is left is the walk along the line and the
// placement); an SVG icon round a circle of 360 sides, drawn again for every side's angle,
// beside rsvg-convert drawing the same icon at the same 360 angles in one document, whose
// start-up is timed on an empty document of the same size and is to be taken off. All
// times are wall-clock times, the child process included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "RsvgRun.h"
#include "base/InputStream.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/BitmapIcon.h"
#include "style/IconsAlongPath.h"
#include "style/svg/SvgInterpreter.h"

using namespace OrvalisCore;

namespace {

constexpr int kSize = 512;
constexpr double kInterval = 16;  // pixels between bitmap icons

// An arrow of 16 x 12 pixels pointing along the line.
const std::string kArrowHead = "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='12'>";
const std::string kArrowContent =
    "<path d='M 1 4 H 9 V 1 L 15 6 L 9 11 V 8 H 1 Z' fill='#c03' stroke='#036' stroke-width='1' "
    "stroke-linejoin='round'/>";

std::unique_ptr<Bitmap> ArrowBitmap() {
    const std::string svg = kArrowHead + kArrowContent + "</svg>";
    CSvgXmlHandler handler(nullptr, 0, 0);
    MemoryInputStream stream(svg.data(), svg.size());
    return handler.RenderToBitmap(stream, nullptr);
}

Outline Diagonal() {
    Outline path;
    Contour& c = path.AppendContour();
    c.AppendPoint(OutlinePoint(8 * 64, 8 * 64));
    c.AppendPoint(OutlinePoint((kSize - 8) * 64, (kSize - 8) * 64));
    return path;
}

// A closed 360-sided polygon of radius 200 pixels round the middle, in 1/64 pixel.
Outline Circle() {
    Outline path;
    Contour& c = path.AppendContour();
    for (int i = 0; i <= 360; ++i) {
        const double a = i * std::numbers::pi / 180;
        c.AppendPoint(OutlinePoint(int32_t(std::lround((256 + 200 * std::cos(a)) * 64)),
                                   int32_t(std::lround((256 + 200 * std::sin(a)) * 64))));
    }
    return path;
}

// The side of the polygon in pixels: one icon on each side.
double CircleStep() {
    return 2 * 200 * std::sin(std::numbers::pi / 360);
}

void BitmapIconAlongLine(benchmark::State& state) {
    C32BitColorBitmapGraphicsContext target(nullptr, kSize, kSize);
    CBitmapIcon icon(ArrowBitmap(), {8, 6}, {0, 0});
    const Outline line = Diagonal();
    for (auto _ : state) {
        if (DrawIconsAlongPath(icon, target, nullptr, line, false, 0, kInterval) != 0) {
            state.SkipWithError("an icon was not drawn");
            break;
        }
    }
    benchmark::DoNotOptimize(target.Bitmap()->Data());
}

// The same bitmaps at the same places, drawn directly.
void BareDrawBitmapAlongLine(benchmark::State& state) {
    C32BitColorBitmapGraphicsContext target(nullptr, kSize, kSize);
    const std::unique_ptr<Bitmap> arrow = ArrowBitmap();
    std::vector<Point> places;
    const double length = (kSize - 16) * std::numbers::sqrt2;
    for (double d = kInterval / 2; d < length; d += kInterval) {
        const double p = 8 + d / std::numbers::sqrt2;
        places.push_back({int32_t(std::lround(p)) - 8, int32_t(std::lround(p)) - 6});
    }
    for (auto _ : state) {
        for (const Point& p : places) {
            if (target.DrawBitmap(*arrow, p) != 0) {
                state.SkipWithError("a bitmap was not drawn");
                break;
            }
        }
    }
    state.counters["icons"] = double(places.size());
    benchmark::DoNotOptimize(target.Bitmap()->Data());
}

void SvgIconRoundCircle(benchmark::State& state) {
    const std::string sheet = kArrowHead + kArrowContent;
    MemoryInputStream stream(sheet.data(), sheet.size());
    CBitmapIcon icon(nullptr, stream, 0, int64_t(sheet.size()), 0, 0, String("50%"), String("50%"), String(),
                     String());
    C32BitColorBitmapGraphicsContext target(nullptr, kSize, kSize);
    const Outline circle = Circle();
    for (auto _ : state) {
        if (DrawIconsAlongPath(icon, target, nullptr, circle, false, 0, CircleStep()) != 0) {
            state.SkipWithError("an icon was not drawn");
            break;
        }
    }
    benchmark::DoNotOptimize(target.Bitmap()->Data());
}

// The arrow at the middle of each side, turned to it, in one document.
void SvgIconRoundCircleRsvg(benchmark::State& state) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>";
    for (int i = 0; i < 360; ++i) {
        const double a = (i + 0.5) * std::numbers::pi / 180;
        const double x = 256 + 200 * std::cos(std::numbers::pi / 360) * std::cos(a);
        const double y = 256 + 200 * std::cos(std::numbers::pi / 360) * std::sin(a);
        svg += "<svg x='" + std::to_string(x - 8) + "' y='" + std::to_string(y - 6) +
               "' width='16' height='12'><g transform='rotate(" + std::to_string(i + 90.5) + " 8 6)'>" +
               kArrowContent + "</g></svg>";
    }
    OrvalisBench::TimeRsvg(state, svg + "</svg>", "icons360");
}

void EmptyRsvg(benchmark::State& state) {
    OrvalisBench::TimeRsvg(state, "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'/>", "empty512");
}

}  // namespace

BENCHMARK(BitmapIconAlongLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareDrawBitmapAlongLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(SvgIconRoundCircle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SvgIconRoundCircleRsvg)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(EmptyRsvg)->Unit(benchmark::kMicrosecond)->UseRealTime();
