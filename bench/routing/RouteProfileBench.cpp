// Route profiles: reading the car profile's XML beside Expat parsing the same bytes with
// no handlers (the floor), compiling it with extended road types, and the cost of an arc
// of an extended road type beside a bare load and multiply.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <random>
#include <string>
#include <vector>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/route/RouteProfile.h"

using namespace OrvalisCore;

namespace {

// The default profile is serialised once, on the first call. Both reading benchmarks fetch the
// string before their timed loops, so neither pays for writing it and both parse identical bytes.
const std::string& CarXml() {
    static const std::string xml = [] {
        MemoryOutputStream out;
        RouteProfile().WriteAsXml(out);
        return std::string(out.Bytes().begin(), out.Bytes().end());
    }();
    return xml;
}

// The fixed seed gives the same 256 types on every run. The count must cover the type indices
// TArcs draws, 0 to 255, because ExtendedArcCost looks them up without a bounds check.
std::shared_ptr<std::vector<Router::TExtendedRoadType>> Types() {
    std::vector<Router::TExtendedRoadType> types;
    std::mt19937 random(5);
    for (uint32_t i = 0; i < 256; i++) {
        Router::TExtendedRoadType t;
        // The parts occupy separate bits, so OR cannot mix them: i % 24 stays within bits 6 to 10,
        // the random value (at most 129) within bits 15 to 22, and the flags take bits 14 and 31.
        t.featureInfo = FeatureInfo::FromValue(3 | ((i % 24) << 6) | ((random() % 130) << 15) | (i & 1 ? 0x4000 : 0) |
                                               (i % 7 == 0 ? 0x80000000 : 0));
        // Only entries that also have bit 31 set get a height: i = 0, 7 and 14 give 3.5, 4.5 and
        // 5.5.
        t.height = i % 7 == 0 ? 3.5f + float(i % 3) : 0;
        types.push_back(t);
    }
    return std::make_shared<std::vector<Router::TExtendedRoadType>>(std::move(types));
}

void ReadCarProfile(benchmark::State& state) {
    const std::string& xml = CarXml();
    for (auto _ : state) {
        MemoryInputStream stream(xml.data(), xml.size());
        RouteProfile profile(stream);
        benchmark::DoNotOptimize(profile.speed[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(ReadCarProfile);

void ExpatWithoutHandlers(benchmark::State& state) {
    const std::string& xml = CarXml();
    for (auto _ : state) {
        // A parser that has finished a document cannot take another without a reset, so creating
        // and freeing one is part of the measured floor.
        XML_Parser parser = XML_ParserCreate(nullptr);
        const XML_Status status = XML_Parse(parser, xml.data(), int(xml.size()), 1);
        benchmark::DoNotOptimize(status);
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(ExpatWithoutHandlers);

void CompileCarProfile(benchmark::State& state) {
    const RouteProfile car;
    const auto types = Types();
    for (auto _ : state) {
        TCompiledRouteProfile compiled(car, nullptr, true, types);
        benchmark::DoNotOptimize(compiled.minCostPerMetre);
    }
}
BENCHMARK(CompileCarProfile);

// The fixed seed makes both arc benchmarks walk the same 65536 pairs in the same order, so their
// times differ by the work per arc and not by the access pattern.
struct TArcs {
    std::vector<uint32_t> type, length;
    TArcs() {
        std::mt19937 random(9);
        for (int i = 0; i < 1 << 16; i++) {
            type.push_back(random() % 256);
            length.push_back(random() % 2000);
        }
    }
};

void ExtendedArcCost(benchmark::State& state) {
    const TCompiledRouteProfile compiled(RouteProfile(), nullptr, true, Types());
    const TArcs arcs;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (size_t i = 0; i < arcs.type.size(); i++) {
            // Forbidden and restricted types add nothing, without a branch to mispredict.
            const TExtendedRoadCost& e = compiled.extendedRoadCosts[arcs.type[i]];
            // The test for -1 has to precede the conversion below, where -1 would become
            // 4294967295 and swamp the sum.
            const bool usable = e.cost != -1 && !e.restricted;
            sum += usable ? uint64_t(uint32_t(e.cost)) * arcs.length[i] : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(arcs.type.size()));
}
BENCHMARK(ExtendedArcCost);

void BareLoadAndMultiply(benchmark::State& state) {
    std::vector<uint32_t> costs(256);
    // Costs run from 16 to 65. With lengths up to 1999 the sum over all arcs can pass 8 * 10^9,
    // hence the 64-bit arithmetic.
    for (size_t i = 0; i < costs.size(); i++) costs[i] = uint32_t(16 + i % 50);
    const TArcs arcs;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (size_t i = 0; i < arcs.type.size(); i++) sum += uint64_t(costs[arcs.type[i]]) * arcs.length[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(arcs.type.size()));
}
BENCHMARK(BareLoadAndMultiply);

}  // namespace
