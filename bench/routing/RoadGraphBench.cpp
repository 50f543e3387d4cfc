// Building the A* road graph from 10^5 and 10^6 generated roads (objects per second and the
// peak memory the build adds), beside the floor: a bare std::stable_sort of the same point
// records, as building is one sort; and Boost.Graph building an adjacency list of the same
// nodes and arcs.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/routers/RoadGraph.h"

using namespace OrvalisCore;

namespace {

// Roads of two to five points wandering over a lattice of 10 m steps, so that they meet at
// shared points; a side of about 3 sqrt(count) steps.
struct Roads {
    explicit Roads(size_t count) {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        db = std::make_unique<CMemoryMapDataBase>(param);
        std::mt19937 random(7);
        const int32_t side = int32_t(3 * std::sqrt(double(count))) + 2;
        const uint32_t types[] = {1, 3, 6, 9, 10, 11};
        for (size_t k = 0; k < count; ++k) {
            Outline outline;
            Contour& contour = outline.AppendContour();
            Point p(int32_t(random() % side) * 320, int32_t(random() % side) * 320);
            const size_t n = 2 + random() % 4;
            const uint32_t info = FeatureInfo(FeatureType(types[random() % 6])).Value();
            for (size_t i = 0; i < n; ++i) {
                contour.AppendPoint(OutlinePoint(p));
                records.push_back({p.x, p.y, int32_t(info)});
                const int32_t step = (random() & 1) ? 320 : -320;
                if (random() & 1)
                    p.x += step;
                else
                    p.y += step;
            }
            uint64_t id = 0;
            db->InsertMapObject(1, String("road"), outline, String(""), FeatureInfo::FromValue(info), id, false);
        }
    }
    struct Record {
        int32_t x, y, featureInfo;
    };
    // The arcs of the graph as node index pairs, kept from the first build.
    const std::vector<std::pair<uint32_t, uint32_t>>& Edges(size_t& nodeCount) {
        if (edges.empty()) {
            const AStar::CRoadGraph graph(nullptr, {db.get()}, false, true, nullptr, nullptr);
            Keep(graph);
        }
        nodeCount = nodes;
        return edges;
    }
    void Keep(const AStar::CRoadGraph& graph) {
        if (!edges.empty()) return;
        nodes = graph.Nodes().size();
        for (const AStar::CArc& arc : graph.Arcs()) edges.emplace_back(arc.first->cost, arc.second->cost);
    }
    std::unique_ptr<CMemoryMapDataBase> db;
    std::vector<Record> records;
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    size_t nodes = 0;
};

Roads& RoadsOf(size_t count) {
    static std::map<size_t, std::unique_ptr<Roads>> made;
    auto& roads = made[count];
    if (!roads) roads = std::make_unique<Roads>(count);
    return *roads;
}

// Resident memory in kB: now, or the peak since the last reset.
using OrvalisBench::MemoryKb;
using OrvalisBench::ResetPeak;

void BM_RoadGraphFromRoads(benchmark::State& state) {
    Roads& roads = RoadsOf(size_t(state.range(0)));
    size_t nodes = 0, arcs = 0;
    long peak = 0;
    for (auto _ : state) {
        ResetPeak();
        const long before = MemoryKb("VmRSS:");
        AStar::CRoadGraph graph(nullptr, {roads.db.get()}, false, true, nullptr, nullptr);
        peak = std::max(peak, MemoryKb("VmHWM:") - before);
        nodes = graph.Nodes().size();
        arcs = graph.Arcs().size();
        benchmark::DoNotOptimize(graph.Arcs().data());
        state.PauseTiming();
        roads.Keep(graph);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["nodes"] = double(nodes);
    state.counters["arcs"] = double(arcs);
    state.counters["peak_MB"] = double(peak) / 1024;
}

void BM_StableSortOfPointRecords(benchmark::State& state) {
    Roads& roads = RoadsOf(size_t(state.range(0)));
    std::vector<const Roads::Record*> order(roads.records.size());
    for (auto _ : state) {
        for (size_t i = 0; i < order.size(); ++i) order[i] = &roads.records[i];
        std::stable_sort(order.begin(), order.end(), [](const Roads::Record* a, const Roads::Record* b) {
            if (a->x != b->x) return a->x < b->x;
            if (a->y != b->y) return a->y < b->y;
            return a->featureInfo < b->featureInfo;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_BoostAdjacencyListOfTheGraph(benchmark::State& state) {
    Roads& roads = RoadsOf(size_t(state.range(0)));
    size_t nodes = 0;
    const auto& edges = roads.Edges(nodes);
    for (auto _ : state) {
        boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS> list(nodes);
        for (const auto& [a, b] : edges) boost::add_edge(a, b, list);
        benchmark::DoNotOptimize(&list);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_RoadGraphFromRoads)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortOfPointRecords)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostAdjacencyListOfTheGraph)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
