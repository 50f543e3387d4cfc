// Conversion of 10^6 points between degrees and map units through a framework, with
// perspective off and on (points that do not pass through the display take the same road
// either way), beside PROJ's proj_trans_generic over the same arrays with the same Web
// Mercator operation, scaled to map units.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ProjPeer.h"
#include "FrameworkBenchSupport.h"
#include "base/String.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "framework/api/FrameworkParam.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/text/Typeface.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;

namespace {

const std::string kSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#f0ead8"><layer name="land"><shape fill="#40a040"/></layer></OrvalisStyleSheet>
)";

// A framework over an in-memory Web Mercator map of one square of land.
std::unique_ptr<Framework> MakeFramework() {
    std::unique_ptr<CMemoryMapDataBase> map = OrvalisBench::NewWebMercatorMap();
    uint64_t id = 0;
    map->InsertMapObject(2, Text(u"land"), Outline(Rect(0, 0, 3200000, 3200000)), Text(u""), FeatureInfo(), id, true);
    return OrvalisBench::FrameworkOverMap(std::move(map), kSheet);
}

void BM_FrameworkDegreesToMapUnitsAndBack(benchmark::State& state) {
    const std::unique_ptr<Framework> framework = MakeFramework();
    framework->SetPerspective(state.range(0) != 0);
    const std::vector<double> degrees = OrvalisBench::RandomDegrees();
    std::vector<double> work;
    for (auto _ : state) {
        work = degrees;
        if (framework->ConvertCoords(work.data(), work.size(), CoordinateType::Degrees, CoordinateType::MapUnits) ||
            framework->ConvertCoords(work.data(), work.size(), CoordinateType::MapUnits, CoordinateType::Degrees))
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * OrvalisBench::kProjPeerPoints * 2));
}
BENCHMARK(BM_FrameworkDegreesToMapUnitsAndBack)->ArgName("perspective")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FrameworkProjTransGeneric(benchmark::State& state) {
    OrvalisBench::RunProjTransRoundTrip(state, kWebMercatorDefinition);
}
BENCHMARK(BM_FrameworkProjTransGeneric)->Unit(benchmark::kMillisecond);

}  // namespace
