// Preparing and laying out labels of 1,000 street names (the format "name", DejaVu Sans
// at 16 px) beside FreeType summing the unhinted advances of the same texts, the least
// any measuring must do.
//   BM_LabelPrepare/0: Prepare, which lays the label out on one line;
//   BM_LabelPrepare/4: Prepare, then the wrapped layout in a text box.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "StubMapView.h"
#include "engine/Engine.h"
#include "graphics/mapdraw/LabelDrawer.h"
#include "graphics/text/FreeTypeTypeface.h"
#include "mapdata/MapObject.h"
#include "style/LabelStyle.h"
#include "style/LineStyle.h"
#include "style/ObjectStyle.h"

using namespace OrvalisCore;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr double kSize = 16;

// The trailing index keeps all the texts distinct: i = 13 takes words 5 and 1 and kind 3, giving
// "North Station Avenue 13". They are plain ASCII, so the FreeType loop can take each byte as one
// character code.
std::vector<std::string> Names() {
    static const char* const kWords[] = {"Mill", "Station", "Church", "Harbour", "Market", "North", "Old", "Bridge"};
    static const char* const kKinds[] = {"Road", "Street", "Lane", "Avenue", "Close"};
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back(fmt::format("{} {} {} {}", kWords[i % 8], kWords[(i / 8) % 8], kKinds[i % 5], i));
    return names;
}

struct TLabels {
    // Declared first and so destroyed last: map.textEngine is set from get(), which takes no share
    // in the engine's ownership.
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    OrvalisTest::TStubMapView map;
    TObjectStyle objectStyle;
    TLabelStyle label;
    TLineStyle line;
    std::vector<std::unique_ptr<CBasicMapObject>> objects;

    TLabels() {
        engine->AddTypefaceAccessor(std::make_unique<CFreeTypeAccessor>());
        engine->LoadFont(String(kFont));
        map.textEngine = engine.get();
        // Has to be the family name of the font in kFont; change the two together.
        label.font.familyName = String("DejaVu Sans");
        label.font.size.size = kSize;
        label.labelFormat = String("name");
        label.textCase = TextCase::None;
        for (const std::string& name : Names()) {
            auto object = std::make_unique<CBasicMapObject>(Point(0, 0), nullptr, nullptr, 0, 0);
            // The key must match labelFormat, which takes the label's text from this attribute.
            object->SetStringAttribute(String("name"), String(name.c_str()));
            objects.push_back(std::move(object));
        }
    }
};

void BM_LabelPrepare(benchmark::State& state) {
    // Built on the first call and reused for both arguments and every repeat, so font loading and
    // object creation stay outside the timed loop.
    static TLabels* labels = new TLabels;
    LabelDrawer drawer;
    const int32_t flags = int32_t(state.range(0));
    double width = 0;
    for (auto _ : state) {
        for (const auto& object : labels->objects) {
            drawer.Prepare(labels->map, labels->objectStyle, &labels->label, labels->line, *object);
            // Runs on what Prepare has just set up, so argument 4 times both steps and argument 0
            // only the first.
            if (flags) drawer.Layout(labels->engine, flags);
            width += drawer.Width();
        }
    }
    // Written as a negation so that a NaN sum fails too. Only the total is tested: one label of
    // zero width would go unnoticed.
    if (!(width > 0)) state.SkipWithError("nothing measured");
    state.SetItemsProcessed(int64_t(state.iterations() * labels->objects.size()));
}
BENCHMARK(BM_LabelPrepare)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeAdvances(benchmark::State& state) {
    const std::vector<std::string> names = Names();
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    if (FT_New_Face(library, kFont, 0, &face) != 0) {
        state.SkipWithError("no font");
        FT_Done_FreeType(library);
        return;
    }
    // The size is in 1/64 points, here 16 * 64 = 1024, and a width of 0 means the same as the
    // height. At 72 dpi a point is a pixel, which gives the 16 px of the labels.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(kSize * 64), 72, 72);
    double width = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            FT_Fixed sum = 0;
            for (unsigned char c : name) {
                // Starts at zero so that a failed lookup adds nothing to the sum.
                FT_Fixed advance = 0;
                FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING, &advance);
                sum += advance;
            }
            // Scaled advances come in 16.16 fixed point: 655360 stands for 10 pixels.
            width += double(sum) / 65536;
        }
    }
    benchmark::DoNotOptimize(width);
    state.SetItemsProcessed(int64_t(state.iterations() * names.size()));
    // The face goes first, because closing the library also frees the faces still open in it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeAdvances)->Unit(benchmark::kMicrosecond);

}  // namespace
