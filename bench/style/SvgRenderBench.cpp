// SVG documents rendered by the interpreter beside rsvg-convert on the same files: a
// 24-pixel icon and a 512-pixel document; and, ours alone, dashed lines far longer than
// the picture they cross (as the SVG document fuzz target found them). rsvg-convert runs as a program, so its
// start-up is timed on an empty document of the same size and is to be taken off; all
// times are wall-clock times, the child process included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "RsvgRun.h"
#include "base/InputStream.h"
#include "graphics/Bitmap.h"
#include "style/svg/SvgInterpreter.h"

using namespace OrvalisCore;

namespace {

const std::string kIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>"
    "<radialGradient id='g' cx='12' cy='10' r='10' gradientUnits='userSpaceOnUse'>"
    "<stop offset='0' stop-color='#fff'/><stop offset='1' stop-color='#2a6'/></radialGradient>"
    "<circle cx='12' cy='12' r='10' fill='url(#g)' stroke='#063' stroke-width='1.5'/>"
    "<path d='M 7 13 l 3 3 l 7 -8' fill='none' stroke='white' stroke-width='2' stroke-linecap='round' "
    "stroke-linejoin='round'/></svg>";

std::string LargeDocument() {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512'>"
                      "<linearGradient id='sky' x2='0' y2='100%'><stop offset='0' stop-color='#9cf'/>"
                      "<stop offset='1' stop-color='#fff'/></linearGradient>"
                      "<rect width='512' height='512' fill='url(#sky)'/>";
    for (int i = 0; i < 40; ++i) {
        const int x = (i * 97) % 480, y = (i * 53) % 480;
        svg += "<g opacity='" + std::string(i % 5 == 0 ? "0.6" : "1") + "' transform='rotate(" + std::to_string(i * 9) +
               " " + std::to_string(x + 16) + " " + std::to_string(y + 16) + ")'>";
        svg += "<rect x='" + std::to_string(x) + "' y='" + std::to_string(y) +
               "' width='48' height='32' rx='6' fill='#c63' stroke='#333' stroke-width='2'/>";
        svg += "<circle cx='" + std::to_string(x + 24) + "' cy='" + std::to_string(y + 16) +
               "' r='12' fill='none' stroke='#036' stroke-width='3' stroke-dasharray='6 3'/>";
        svg += "<path d='M " + std::to_string(x) + " " + std::to_string(y + 40) + " c 20 -30 40 30 60 0 s 40 30 60 0'"
               " fill='none' stroke='#080' stroke-width='2'/></g>";
    }
    return svg + "</svg>";
}

// Eight lines of 9,000,000 units dashed [5, 2], squeezed along x and turned by 30
// degrees, of which about 128 units each reach the 33-pixel picture.
std::string LongDashedLines() {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8e6'><g transform='rotate(30 5 5)' "
                      "opacity='0.5'><path d='M0 0";
    for (int i = 0; i < 4; ++i) svg += "L9e6 0L0 0";
    return svg + "' stroke='black' stroke-dasharray='5 2'/></g></svg>";
}

void RenderOurs(benchmark::State& state, const std::string& svg, int size) {
    for (auto _ : state) {
        CSvgXmlHandler handler(nullptr, size, size);
        MemoryInputStream stream(svg.data(), svg.size());
        auto bitmap = handler.RenderToBitmap(stream, nullptr);
        if (!bitmap) {
            state.SkipWithError("the document did not render");
            break;
        }
        benchmark::DoNotOptimize(bitmap->Data());
    }
}

void RenderRsvg(benchmark::State& state, const std::string& svg, int size, const char* name) {
    OrvalisBench::TimeRsvg(state, svg, name, "-w " + std::to_string(size) + " -h " + std::to_string(size));
}

std::string Empty(int size) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(size) + "' height='" +
           std::to_string(size) + "'/>";
}

void Icon24(benchmark::State& state) { RenderOurs(state, kIcon, 24); }
void Icon24Rsvg(benchmark::State& state) { RenderRsvg(state, kIcon, 24, "icon"); }
void Empty24Rsvg(benchmark::State& state) { RenderRsvg(state, Empty(24), 24, "empty24"); }
void Document512(benchmark::State& state) { RenderOurs(state, LargeDocument(), 512); }
void Document512Rsvg(benchmark::State& state) { RenderRsvg(state, LargeDocument(), 512, "doc512"); }
void Empty512Rsvg(benchmark::State& state) { RenderRsvg(state, Empty(512), 512, "empty512"); }
void LongDashedLines33(benchmark::State& state) { RenderOurs(state, LongDashedLines(), 33); }

}  // namespace

BENCHMARK(Icon24)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Icon24Rsvg)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Empty24Rsvg)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Document512)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Document512Rsvg)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Empty512Rsvg)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LongDashedLines33)->Unit(benchmark::kMicrosecond)->UseRealTime();
