#pragma once
// The peer of coordinate conversion benchmarks: PROJ's proj_trans_generic taking 10^6
// random points from degrees to a projection's metres (scaled to map units, 32 to the
// metre) and back over one interleaved array.

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/String.h"

namespace OrvalisBench {

inline constexpr size_t kProjPeerPoints = 1000000;

// The same random longitudes and latitudes for the engine and the peer.
inline std::vector<double> RandomDegrees() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> lon(-170, 170), lat(-80, 80);
    std::vector<double> pairs(2 * kProjPeerPoints);
    for (size_t i = 0; i < kProjPeerPoints; i++) {
        pairs[2 * i] = lon(random);
        pairs[2 * i + 1] = lat(random);
    }
    return pairs;
}

// Runs the benchmark's loop over the peer for a projection given by its PROJ definition.
inline void RunProjTransRoundTrip(benchmark::State& state, std::u16string_view definition) {
    PJ_CONTEXT* context = proj_context_create();
    proj_context_set_enable_network(context, 0);
    const std::string target = OrvalisCore::String(OrvalisCore::Text(definition)).ToUtf8() + " +type=crs";
    PJ* raw = proj_create_crs_to_crs(context, "+proj=latlong +datum=WGS84 +ellps=WGS84 +type=crs", target.c_str(),
                                     nullptr);
    PJ* operation = raw ? proj_normalize_for_visualization(context, raw) : nullptr;
    if (!operation) throw std::runtime_error("PROJ operation");
    const std::vector<double> degrees = RandomDegrees();
    std::vector<double> work;
    for (auto _ : state) {
        work = degrees;
        const size_t stride = 2 * sizeof(double);
        proj_trans_generic(operation, PJ_FWD, work.data(), stride, kProjPeerPoints, work.data() + 1, stride,
                           kProjPeerPoints, nullptr, 0, 0, nullptr, 0, 0);
        for (double& v : work) v *= 32;  // projected metres to map units
        for (double& v : work) v /= 32;
        proj_trans_generic(operation, PJ_INV, work.data(), stride, kProjPeerPoints, work.data() + 1, stride,
                           kProjPeerPoints, nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kProjPeerPoints * 2));
    proj_destroy(operation);
    proj_destroy(raw);
    proj_context_destroy(context);
}

}  // namespace OrvalisBench
