// The step-wise address search on a written map of 100 towns, 10,000 streets and 100,000
// numbered buildings with its text and street indexes. "Street 42" stands in every town;
// house 5 on each of them. The locality "Town*" finds every town, so the search makes one
// step per town, each searching its street inside the town's square of 4 km.
//   BM_StartAddressSearch: the areas found (the towns by prefix);
//   BM_ContinueAddressSearch: one step (the street in one town, then its buildings);
//   BM_StepwiseWholeSearch: the start and every step, as a caller runs them all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Ovm1AddressMap.h"
#include "base/InputStream.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "framework/StreetFind.h"
#include "mapdata/MapObject.h"
#include "search/Address.h"
#include "search/StepwiseAddressSearch.h"

using namespace OrvalisCore;

namespace {

constexpr size_t kTowns = 100, kStreets = 10000, kBuildings = 100000;
constexpr uint64_t kMaxCount = 1000;

struct TStepwiseBenchMap {
    OrvalisTest::Ovm1AddressMap layout = OrvalisTest::GeneratedAddressMap(kTowns, kStreets, kBuildings);
    OrvalisTest::Bytes bytes = layout.Build(true);
    MemoryInputStream stream{bytes.data(), bytes.size()};
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    std::unique_ptr<CMap> map;
    TStepwiseBenchMap() {
        InstallStreetAreaFinder();
        dataSet->Add(std::make_unique<CType1MapDataBase>(stream, 6));
        map = std::make_unique<CMap>(engine, dataSet, 4, 4);
    }
};

const CMap& StepwiseBenchMap() {
    static TStepwiseBenchMap* m = new TStepwiseBenchMap;
    return *m->map;
}

Address Query() {
    Address a;
    a.Building = String("5");
    a.Street = String("Street 42");
    a.Locality = String("Town*");
    return a;
}

std::unique_ptr<TAddressSearchState> Start(benchmark::State& state, const CMap& map) {
    auto search = StartAddressSearch(map, kMaxCount, nullptr, Query(), nullptr);
    if (!search || search->stepCount != kTowns) state.SkipWithError("the towns were not found");
    return search;
}

void BM_StartAddressSearch(benchmark::State& state) {
    const CMap& map = StepwiseBenchMap();
    for (auto _ : state) benchmark::DoNotOptimize(Start(state, map));
}
BENCHMARK(BM_StartAddressSearch)->Unit(benchmark::kMillisecond);

void BM_ContinueAddressSearch(benchmark::State& state) {
    const CMap& map = StepwiseBenchMap();
    auto search = Start(state, map);
    size_t found = 0;
    for (auto _ : state) {
        if (!search) break;
        if (!ContinueAddressSearch(map, search)) {
            state.PauseTiming();
            found += search->TakeResults().size();
            search = Start(state, map);
            state.ResumeTiming();
        }
    }
    if (search) found += search->TakeResults().size();
    if (found == 0 && uint64_t(state.iterations()) >= kTowns) state.SkipWithError("nothing found");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ContinueAddressSearch)->Unit(benchmark::kMicrosecond);

void BM_StepwiseWholeSearch(benchmark::State& state) {
    const CMap& map = StepwiseBenchMap();
    size_t found = 0;
    for (auto _ : state) {
        auto search = Start(state, map);
        while (ContinueAddressSearch(map, search)) {
        }
        if (search) found += search->TakeResults().size();
    }
    if (found == 0) state.SkipWithError("nothing found");
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["results"] = double(found) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_StepwiseWholeSearch)->Unit(benchmark::kMillisecond);

}  // namespace
