// One pair of a TECH cost matrix: the four merges of sorted hub-label lists of about 100
// labels each (the forward lists of the start road's two nodes with the backward lists of
// the end road's two), beside std::set_intersection of the same lists by hub (the floor:
// the same merges keeping the common hubs, without the sums).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "routing/route/RouteBuilding.h"

using namespace OrvalisCore;

namespace {

constexpr size_t kLabels = 100;

// Lists of kLabels labels with ascending hubs drawn from 0 to 999, so that two lists share
// about a tenth of their hubs.
struct Lists {
    Lists() {
        std::mt19937 random(12345);
        std::uniform_int_distribution<uint32_t> cost(0, 100000);
        for (auto* list : {&forward[0], &forward[1], &backward[0], &backward[1]}) {
            std::vector<uint32_t> hubs(1000);
            for (uint32_t i = 0; i < hubs.size(); i++) hubs[i] = i;
            std::shuffle(hubs.begin(), hubs.end(), random);
            hubs.resize(kLabels);
            std::sort(hubs.begin(), hubs.end());
            for (uint32_t hub : hubs) list->push_back({hub, cost(random), cost(random) / 10, cost(random) / 5});
        }
    }
    std::vector<TMeetingLabel> forward[2], backward[2];
};

const Lists& TheLists() {
    static const Lists lists;
    return lists;
}

void BM_TECHMatrixPair(benchmark::State& state) {
    const Lists& l = TheLists();
    for (auto _ : state) {
        TMeetingLabel best{0, 0xFFFFFFFF, 0, 0};
        for (const auto& from : l.forward)
            for (const auto& to : l.backward) {
                const TMeetingLabel m = FindBestMeetingNode(from, to);
                if (m.cost < best.cost) best = m;
            }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_TECHMatrixPair);

void BM_TECHMatrixPairSetIntersectionFloor(benchmark::State& state) {
    const Lists& l = TheLists();
    const auto byHub = [](const TMeetingLabel& a, const TMeetingLabel& b) { return a.node < b.node; };
    std::vector<TMeetingLabel> common;
    common.reserve(kLabels);
    for (auto _ : state) {
        size_t found = 0;
        for (const auto& from : l.forward)
            for (const auto& to : l.backward) {
                common.clear();
                std::set_intersection(from.begin(), from.end(), to.begin(), to.end(), std::back_inserter(common), byHub);
                found += common.size();
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_TECHMatrixPairSetIntersectionFloor);

}  // namespace
