// Making a framework over a map file of 10^4 objects, and copying it (as each worker and
// background navigator does), beside the floor: opening the same map through an engine and
// building a map's style from the same sheet alone. Each reports the heap bytes the object
// made holds (mallinfo2), so that the cost of a copy in memory can be read beside its time.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/StyleSheetData.h"
#include "formats/ovm1/Database.h"
#include "graphics/text/FreeTypeTypeface.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkParam.h"
#include "mapdata/MapDataBase.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kExtent = 3200000;  // map units, 100 km
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const std::string kSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8">
  <layer name="water"><shape fill="#b0d8e8" border="#406080" borderWidth="1.5"/></layer>
  <layer name="road" road="yes"><line width="9" fill="#ffe080" border="#303030" borderWidth="1.5"/></layer>
  <layer name="place"><shape fill="#40a040"/></layer>
</OrvalisStyleSheet>
)";

// The map file, written once: water triangles, roads and labelled places.
const OrvalisTest::TempFile& MapFile() {
    static const OrvalisTest::TempFile file = [] {
        OrvalisTest::Ovm1TestMap map;
        map.layers = {{"water", {}}, {"road", {}}, {"place", {}}};
        std::mt19937 random(3);
        auto coordinate = [&] { return int32_t(random() % (kExtent - 20000)) + 10000; };
        for (int i = 0; i < 10000; ++i) {
            const int32_t x = coordinate(), y = coordinate();
            if (i % 3 == 0)
                map.layers[0].objects.push_back(
                    OrvalisTest::Ovm1Object::Polygon({{x, y}, {x + 5000, y}, {x, y + 5000}}));
            else if (i % 3 == 1)
                map.layers[1].objects.push_back(OrvalisTest::Ovm1Object::Line({{x, y}, {x + 9000, y + 4000}}));
            else
                map.layers[2].objects.push_back(OrvalisTest::Ovm1Object::Point(x, y).WithLabel(u"Place"));
        }
        return OrvalisTest::TempFile(map.Build());
    }();
    return file;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

FrameworkParam Param() {
    FrameworkParam param;
    param.MapFile = String(MapFile().Path());
    param.FontFile = String(kFont);
    param.StyleSheetText = kSheet;
    return param;
}

// The floor: an engine with the map-file accessor opens the map, and a map over it builds
// the style from the sheet; with argument 1 the engine also loads the font, as every
// framework engine does.
void BM_OpenMapAndBuildStyle(benchmark::State& state) {
    const String name(MapFile().Path());
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        auto engine = std::make_shared<CEngine>();
        engine->AddMapDataAccessor(std::make_unique<CType1MapDataAccessor>());
        if (state.range(0)) {
            engine->AddTypefaceAccessor(std::make_unique<CFreeTypeAccessor>());
            engine->LoadFont(String(kFont));
        }
        auto dataSet = std::make_shared<CMapDataBaseArray>();
        dataSet->Add(engine->OpenMapDataBase(name, nullptr));
        CMap map(engine, dataSet, 256, 256);
        std::vector<StyleSheetData> sheets{StyleSheetData::FromText(kSheet.data(), kSheet.size())};
        map.SetStyleSheets(&sheets, nullptr, nullptr);
        bytes = HeapInUse() - before;
        benchmark::DoNotOptimize(map.BuiltStyle());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_OpenMapAndBuildStyle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FrameworkNew(benchmark::State& state) {
    const FrameworkParam param = Param();
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        uint32_t code = 0;
        const std::unique_ptr<Framework> framework = Framework::New(code, param);
        if (!framework) state.SkipWithError("the framework was not made");
        bytes = HeapInUse() - before;
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FrameworkNew)->Unit(benchmark::kMillisecond);

void BM_FrameworkCopy(benchmark::State& state) {
    uint32_t code = 0;
    const std::unique_ptr<Framework> framework = Framework::New(code, Param());
    if (!framework) {
        state.SkipWithError("the framework was not made");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        const std::unique_ptr<Framework> copy = framework->Copy(code, true);
        if (!copy) state.SkipWithError("the copy was not made");
        bytes = HeapInUse() - before;
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FrameworkCopy)->Unit(benchmark::kMillisecond);

}  // namespace
