// Changes to the in-memory map database, the set-up untimed:
// - points deleted one by one, all at one spot beside the same number spread over the map,
//   with or without a query before (which packs the query index, from which each deletion
//   then withdraws its object); the spot must cost about what the spread does;
// - 300,000 named lines added with AddObject (which keeps the content index that finds the
//   copies it drops), and the same lines deleted one by one afterwards.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/String.h"
#include "geometry/ClipRegion.h"
#include "geometry/Path.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kChangeWorld = 1 << 26;

// Every object of the layer, as a drawing asks for them.
size_t FindAllInLayer(CMemoryMapDataBase& db, const MString& layer) {
    TMapDataQuery query;
    query.layer = &layer;
    query.clip = TClipRegion(Rect());
    auto context = db.CreateContext();
    size_t found = 0;
    if (context->StartQuery(query))
        while (context->Next()) ++found;
    return found;
}

std::vector<uint64_t> InsertPoints(CMemoryMapDataBase& db, const MString& layer, int64_t count, bool spread) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> position(0, kChangeWorld);
    std::vector<uint64_t> ids;
    ids.reserve(size_t(count));
    Outline point;
    point.AppendContour().SetSize(1);
    for (int64_t i = 0; i < count; ++i) {
        Point p{kChangeWorld / 2, kChangeWorld / 2};
        if (spread) {
            p.x = position(random);
            p.y = position(random);
        }
        point.Contours()[0].SetPoint(0, OutlinePoint(p));
        uint64_t id = 0;
        db.InsertMapObject(0, layer, point, Text(), FeatureInfo(), id, true);
        ids.push_back(id);
    }
    return ids;
}

// range(0) points; range(1): 1 spread over the map, 0 at one spot; range(2): 1 when a query
// comes before the deletions.
void BM_MemoryDataBaseDeletePoints(benchmark::State& state) {
    const Text layer(u"poi");
    const int64_t count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<CMemoryMapDataBase>();
        const std::vector<uint64_t> ids = InsertPoints(*db, layer, count, state.range(1) != 0);
        if (state.range(2) && FindAllInLayer(*db, layer) != ids.size()) state.SkipWithError("points not found");
        state.ResumeTiming();
        for (uint64_t id : ids) {
            uint64_t deleted = 0;
            db->DeleteMapObjects(id, id, deleted, Text());
        }
        state.PauseTiming();
        const bool empty = db->HasNoObjects();
        db.reset();
        state.ResumeTiming();
        if (!empty) {
            state.SkipWithError("points left");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_MemoryDataBaseDeletePoints)
    ->ArgsProduct({{40001, 100001}, {0, 1}, {0, 1}})
    ->ArgNames({"points", "spread", "queried"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

constexpr size_t kLines = 300000;

struct TNamedLine {
    Outline geometry;
    String attributes;
};

// Lines of 2 to 9 points, each with a name and a reference.
const std::vector<TNamedLine>& NamedLines() {
    static const std::vector<TNamedLine> lines = [] {
        std::vector<TNamedLine> v(kLines);
        std::mt19937 random(17);
        std::uniform_int_distribution<int32_t> position(0, kChangeWorld), step(-2000, 2000), length(2, 9);
        for (size_t i = 0; i < kLines; ++i) {
            Contour& contour = v[i].geometry.AppendContour();
            Point p;
            p.x = position(random);
            p.y = position(random);
            const int32_t points = length(random);
            for (int32_t k = 0; k < points; ++k) {
                contour.AppendPoint(OutlinePoint(p));
                p.x += step(random);
                p.y += step(random);
            }
            v[i].attributes =
                String("Road " + std::to_string(i) + std::string(1, '\0') + "ref=B" + std::to_string(i % 977));
        }
        return v;
    }();
    return lines;
}

void AddNamedLines(CMemoryMapDataBase& db) {
    const Text layer(u"roads");
    for (const TNamedLine& line : NamedLines()) db.AddObject(1, layer, line.geometry, line.attributes, FeatureInfo());
}

void BM_MemoryDataBaseAddLines(benchmark::State& state) {
    NamedLines();
    for (auto _ : state) {
        auto db = std::make_unique<CMemoryMapDataBase>();
        AddNamedLines(*db);
        state.PauseTiming();
        const size_t added = db->ObjectCount();
        db.reset();
        state.ResumeTiming();
        if (added != kLines) {
            state.SkipWithError("lines lost");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kLines));
}
BENCHMARK(BM_MemoryDataBaseAddLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MemoryDataBaseDeleteAddedLines(benchmark::State& state) {
    NamedLines();
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<CMemoryMapDataBase>();
        AddNamedLines(*db);
        state.ResumeTiming();
        // AddObject hands out identifiers in turn from the first new one.
        for (uint64_t id = CMemoryMapDataBase::FirstNewId; id < CMemoryMapDataBase::FirstNewId + kLines; ++id) {
            uint64_t deleted = 0;
            db->DeleteMapObjects(id, id, deleted, Text());
        }
        state.PauseTiming();
        const bool empty = db->HasNoObjects();
        db.reset();
        state.ResumeTiming();
        if (!empty) {
            state.SkipWithError("lines left");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kLines));
}
BENCHMARK(BM_MemoryDataBaseDeleteAddedLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
