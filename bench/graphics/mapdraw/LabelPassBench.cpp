// The label pass over 600 named points in a 512 x 512 view (DejaVu Sans at 12 px, eight
// places around each point, repeat cells off), beside the least any label drawing must do:
// one blit of each drawn glyph's image.
//   LabelPass: labels drawn per second, with the places tried and the texts rendered per
//     label drawn (each place renders its text once into the test context; a drawn label
//     replays the recorded glyphs instead of rendering again);
//   GlyphBlitFloor: the same number of glyph images blitted into a colour context.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../tests/engine/FreeTypeEngine.h"
#include "MapDrawFixture.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/text/TextEngine.h"
#include "style/MapDrawParam.h"
#include "style/ObjectStyle.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kSide = 512;

struct TLabelScene {
    std::shared_ptr<CEngine> engine = OrvalisTest::FreeTypeEngine({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    OrvalisTest::TDrawTestMap map{kSide, kSide};
    CMapDrawParam param;

    TLabelScene() {
        map.textEngine = engine.get();
        map.drawingResources = engine;
        TObjectStyle& poi = map.AddLayer(u"poi", 0);
        poi.hasLabel = true;
        TLabelStyle& label = poi.label;
        label.enabled = true;
        label.font.familyName = String("DejaVu Sans");
        label.font.size.size = 12;
        label.textCase = TextCase::None;
        label.labelFormat = String("name");
        label.flags = 0;
        static const char* const kWords[] = {"Mill",   "Station", "Church", "Harbour",
                                             "Market", "North",   "Old",    "Bridge"};
        uint32_t seed = 12345;
        auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 8; };
        for (int i = 0; i < 600; ++i) {
            const std::string name = fmt::format("{} {}", kWords[i % 8], kWords[(i / 8) % 8]);
            std::u16string attributes = u"name=";
            for (char c : name) attributes += char16_t(c);
            map.Add(MapObjectType::Point, u"poi", {Point(int32_t(next() % kSide), int32_t(next() % kSide))},
                    attributes);
        }
    }
};

void LabelPass(benchmark::State& state) {
    TLabelScene scene;
    C32BitColorBitmapGraphicsContext target(scene.engine, kSide, kSide);
    C32BitColorBitmapGraphicsContext labels(scene.engine, kSide, kSide);
    scene.map.SetLabelContext(labels);
    MapDrawer::TLabelStats stats;
    for (auto _ : state) stats = scene.map.Draw(target, &scene.param);
    if (stats.labels == 0) {
        state.SkipWithError("no label drawn");
        return;
    }
    state.counters["labels/s"] =
        benchmark::Counter(double(stats.labels) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["places/label"] = double(stats.places) / double(stats.labels);
    state.counters["renderings/label"] = double(stats.renderings) / double(stats.labels);
    state.counters["labels"] = double(stats.labels);
    state.counters["glyphs"] = double(stats.glyphs);
}

void GlyphBlitFloor(benchmark::State& state) {
    TLabelScene scene;
    C32BitColorBitmapGraphicsContext target(scene.engine, kSide, kSide);
    C32BitColorBitmapGraphicsContext labels(scene.engine, kSide, kSide);
    scene.map.SetLabelContext(labels);
    const MapDrawer::TLabelStats stats = scene.map.Draw(target, &scene.param);
    // The glyph images the pass recorded, at their places.
    std::vector<TQueuedGlyph> glyphs;
    const TGlyphRing& ring = scene.engine->GlyphRing();
    for (int32_t i = 0; i < TGlyphRing::kSize; ++i)
        if (ring.Entry(i).bitmap) glyphs.push_back(ring.Entry(i));
    if (glyphs.empty() || stats.glyphs == 0) {
        state.SkipWithError("no glyphs");
        return;
    }
    target.SetColor(0xFF000000);
    for (auto _ : state) {
        for (uint64_t g = 0; g < stats.glyphs; ++g) {
            const TQueuedGlyph& glyph = glyphs[g % glyphs.size()];
            benchmark::DoNotOptimize(target.DrawBitmap(*glyph.bitmap, glyph.position));
        }
    }
    state.counters["labels/s"] =
        benchmark::Counter(double(stats.labels) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["glyphs"] = double(stats.glyphs);
}

}  // namespace

BENCHMARK(LabelPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(GlyphBlitFloor)->Unit(benchmark::kMicrosecond);
