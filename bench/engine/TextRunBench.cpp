// Glyphs of map labels laid out and rendered per second, Latin in DejaVu Sans and Chinese
// in WenQuanYi Micro Hei at 16 pixels, with the engine's glyph-cache hit rate. Labels
// drawn at the same place reuse each glyph's image; labels that move by a 64th of a pixel
// each round render every glyph anew. Beside FreeType's own benchmark on the same faces:
//   ftbench -s 16 -b c /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf     (render)
//   ftbench -s 16 -b c /usr/share/fonts/truetype/wqy/wqy-microhei.ttc
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "graphics/text/Font.h"
#include "graphics/text/FreeTypeTypeface.h"
#include "graphics/text/TextRun.h"

using namespace OrvalisCore;

namespace {

const char16_t* const kLatin[] = {u"Hauptstra\u00DFe",       u"Rue de la Paix",   u"Avenida Paulista",
                                  u"Via del Corso",          u"Karl-Marx-Allee",  u"Boulevard Saint-Germain",
                                  u"Nieuwe Herengracht",     u"Calle de Alcal\u00E1", u"Ulica Marsza\u0142kowska",
                                  u"Old Kent Road",          u"Champs-\u00C9lys\u00E9es", u"Fifth Avenue"};
const char16_t* const kChinese[] = {u"\u4EBA\u6C11\u5927\u9053", u"\u957F\u5B89\u8857",
                                    u"\u5357\u4EAC\u8DEF\u6B65\u884C\u8857", u"\u738B\u5E9C\u4E95\u5927\u8857",
                                    u"\u4E2D\u5C71\u516C\u56ED", u"\u6D66\u4E1C\u5927\u9053",
                                    u"\u5929\u5B89\u95E8\u5E7F\u573A", u"\u6EE8\u6C5F\u8DEF"};

void DrawLabels(benchmark::State& state) {
    const bool chinese = state.range(0) != 0, moving = state.range(1) != 0;
    auto engine = std::make_shared<CEngine>();
    engine->AddTypefaceAccessor(std::make_unique<CFreeTypeAccessor>());
    engine->LoadFont(String(chinese ? "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
                                    : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    FontSpec spec;
    spec.size.Set(16);
    Font font(engine, spec);
    std::vector<Text> labels;
    if (chinese)
        for (const char16_t* label : kChinese) labels.emplace_back(label);
    else
        for (const char16_t* label : kLatin) labels.emplace_back(label);
    TextMetrics metrics;
    double x = 0;
    int64_t glyphs = 0;
    const int64_t hits = engine->GlyphCacheHits(), misses = engine->GlyphCacheMisses();
    for (auto _ : state) {
        if (moving) x += 1.0 / 64;
        for (const Text& label : labels) {
            font.DrawText(nullptr, label, {x, 20}, TextDrawParam(), metrics);
            glyphs += metrics.count;
        }
    }
    state.SetItemsProcessed(glyphs);
    const double h = double(engine->GlyphCacheHits() - hits), m = double(engine->GlyphCacheMisses() - misses);
    state.counters["hit_rate"] = h + m > 0 ? h / (h + m) : 0;
}

}  // namespace

BENCHMARK(DrawLabels)->ArgNames({"chinese", "moving"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
