// Font data from arbitrary bytes: loaded from memory through FreeType into an engine,
// then glyphs made and rendered at two sizes, mono and smooth. Each ends in a result or a
// Result, never a crash, a hang or a huge allocation; a failed load registers nothing.
#include <cstdint>
#include <cstdlib>

#include "base/Result.h"
#include "engine/Engine.h"
#include "graphics/text/Font.h"
#include "graphics/text/FreeTypeTypeface.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto engine = std::make_shared<CEngine>();
    engine->AddTypefaceAccessor(std::make_unique<CFreeTypeAccessor>());
    try {
        engine->LoadFont(data, size, false);
    } catch (const Result&) {
        if (!engine->Fonts().empty()) std::abort();
        return 0;
    }
    const uint32_t codes[] = {' ', 'A', 'H', 'g', 'p', 'x', 0xE9, 0x416, 0x4E01, 0xFFFD, 0x1F600};
    for (double pixels : {9.5, 48.0}) {
        for (int32_t smoothing : {0, 1}) {
            FontSpec spec;
            spec.size.Set(pixels);
            spec.smoothing = smoothing;
            Font font(engine, spec);
            try {
                font.Metrics();
                for (uint32_t code : codes) {
                    std::shared_ptr<CGlyph> glyph = font.GetGlyph(code, font.Typeface());
                    if (!glyph) continue;
                    Rect bounds;
                    glyph->Draw(nullptr, spec.size, smoothing, 1.25, 7.5, &bounds);
                }
            } catch (const Result&) {
            }
        }
    }
    return 0;
}
