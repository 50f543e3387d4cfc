// Loading and rendering every glyph of DejaVu Sans at 10 and 24 pixels, to set beside
// FreeType's own ftbench on the same font and sizes:
//   ftbench -s 10 -b c /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf   (load)
//   ftbench -s 10 -b d /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf   (render)
#include <ft2build.h>
#include FT_FREETYPE_H
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "graphics/text/FreeTypeTypeface.h"

using namespace OrvalisCore;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The codes of the font's Unicode map, read through FreeType.
const std::vector<uint32_t>& Codes() {
    static const std::vector<uint32_t> codes = [] {
        std::vector<uint32_t> out;
        FT_Library library;
        FT_Init_FreeType(&library);
        FT_Face face;
        if (FT_New_Face(library, kFont, 0, &face) == 0) {
            FT_UInt index;
            for (FT_ULong c = FT_Get_First_Char(face, &index); index; c = FT_Get_Next_Char(face, c, &index))
                out.push_back(uint32_t(c));
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
        return out;
    }();
    return codes;
}

void LoadGlyphs(benchmark::State& state) {
    CFreeTypeAccessor accessor;
    auto resource = accessor.CreateResource(TTypefaceSource(String(kFont)));
    CTypeface& face = *resource->Typefaces()[0];
    for (auto _ : state)
        for (uint32_t code : Codes()) benchmark::DoNotOptimize(face.GetGlyph(code));
    state.SetItemsProcessed(int64_t(state.iterations() * Codes().size()));
}

void RenderGlyphs(benchmark::State& state) {
    CFreeTypeAccessor accessor;
    auto resource = accessor.CreateResource(TTypefaceSource(String(kFont)));
    CTypeface& face = *resource->Typefaces()[0];
    std::vector<std::unique_ptr<CGlyph>> glyphs;
    for (uint32_t code : Codes()) glyphs.push_back(face.GetGlyph(code));
    const FontSize size{double(state.range(0)), {}};
    double x = 0;
    for (auto _ : state) {
        // A new sub-pixel position each round, so every glyph is rendered anew.
        x += 1.0 / 64;
        for (auto& glyph : glyphs) glyph->Draw(nullptr, size, 1, x, 0, nullptr);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * glyphs.size()));
}

}  // namespace

BENCHMARK(LoadGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderGlyphs)->Arg(10)->Arg(24)->Unit(benchmark::kMillisecond);
