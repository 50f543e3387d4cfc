// Point conversion through Projection beside the same conversions made with proj_trans
// directly, on the same points and the same PROJ operation.

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/Projection.h"
#include "geometry/ProjectionParameters.h"

using namespace OrvalisCore;

namespace {

// Times conversion between degrees and map coordinates in both directions, through Projection and
// through bare proj_trans calls, and also the cost of constructing a Projection. The benchmark
// argument picks an entry of kSettings, from which Degrees makes a grid of points; the inverse
// benchmarks first project that grid to get their input. One iteration converts the whole grid, so
// the time shown is for 4096 points, while the items rate is per point.
constexpr size_t kPoints = 4096;

// A projection to test and where to test it; spread is the full width in degrees of longitude, and
// the height in latitude is half of it.
struct Setting {
    const char* definition;
    double lon0, lat0, spread;  // the points lie in a square around (lon0, lat0)
};

// The index here is the benchmark argument, so the DenseRange bounds at the end must match the
// number of entries.
const Setting kSettings[] = {
    {"+proj=utm +zone=33 +ellps=WGS84 +no_defs", 15, 48, 4},
    {"+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563 +b=6356256.161 "
     "+towgs84=446.448,-125.157,542.060,0.1502,0.2470,0.8421,-20.4894 +units=m +no_defs",
     -2, 53, 4},
    {"+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs", 0, 0, 150},
};

std::vector<PointFP> Degrees(const Setting& s) {
    std::vector<PointFP> points(kPoints);
    for (size_t i = 0; i < kPoints; ++i) {
        // Column and row of a 64 by 64 grid, each scaled from 0..63 to -0.5..0.5. The 64 and 63
        // are tied to kPoints being 4096; with more points v would pass 0.5.
        double u = double(i % 64) / 63 - 0.5, v = double(i / 64) / 63 - 0.5;
        // For the first setting this gives longitudes 13 to 17 and latitudes 47 to 49.
        points[i] = PointFP(s.lon0 + u * s.spread, s.lat0 + v * s.spread * 0.5);
    }
    return points;
}

std::vector<PointFP> MapUnits(const Projection& p, const std::vector<PointFP>& degrees) {
    std::vector<PointFP> map(degrees.size());
    for (size_t i = 0; i < degrees.size(); ++i) p.DegreesToMapUnits(degrees[i], map[i]);
    return map;
}

void ProjectionForward(benchmark::State& state) {
    const Setting& s = kSettings[state.range(0)];
    Projection p(TProjectionUnits{0, 5}, String(s.definition));
    std::vector<PointFP> degrees = Degrees(s);
    PointFP out;
    for (auto _ : state)
        for (const PointFP& d : degrees) {
            p.DegreesToMapUnits(d, out);
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

void ProjectionInverse(benchmark::State& state) {
    const Setting& s = kSettings[state.range(0)];
    Projection p(TProjectionUnits{0, 5}, String(s.definition));
    // Projecting forward with the same p gives points in the units p expects back and inside the
    // area it covers.
    std::vector<PointFP> map = MapUnits(p, Degrees(s));
    PointFP out;
    for (auto _ : state)
        for (const PointFP& m : map) {
            p.MapUnitsToDegrees(m, out);
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

// The same operation as Projection makes: WGS84 to the map's system, longitude first.
struct DirectProj {
    // The context is created by its initializer, before the constructor's body uses it.
    PJ_CONTEXT* context = proj_context_create();
    PJ* operation = nullptr;
    explicit DirectProj(const char* definition) {
        // Keeps PROJ from fetching grids over the network, which would make results depend on the
        // connection.
        proj_context_set_enable_network(context, 0);
        PJ* source = proj_create(context, "+proj=latlong +datum=WGS84 +ellps=WGS84 +type=crs");
        // Without +type=crs PROJ reads such a string as a conversion, not as a coordinate system,
        // and no operation between two systems could be made from it.
        PJ* target = proj_create(context, (std::string(definition) + " +type=crs").c_str());
        PJ* raw = proj_create_crs_to_crs_from_pj(context, source, target, nullptr, nullptr);
        // Returns a new object that takes longitude before latitude, so raw can be destroyed just
        // after.
        operation = proj_normalize_for_visualization(context, raw);
        proj_destroy(raw);
        proj_destroy(source);
        proj_destroy(target);
    }
    ~DirectProj() {
        // The operation belongs to the context and must go first.
        proj_destroy(operation);
        proj_context_destroy(context);
    }
};

void DirectForward(benchmark::State& state) {
    const Setting& s = kSettings[state.range(0)];
    DirectProj proj(s.definition);
    std::vector<PointFP> degrees = Degrees(s);
    for (auto _ : state)
        for (const PointFP& d : degrees) {
            PJ_COORD c;
            // Height 0, and HUGE_VAL as the time, which is PROJ's way to say that no time is
            // given.
            c.xyzt = {d.x, d.y, 0, HUGE_VAL};
            c = proj_trans(proj.operation, PJ_FWD, c);
            benchmark::DoNotOptimize(c);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

void DirectInverse(benchmark::State& state) {
    const Setting& s = kSettings[state.range(0)];
    DirectProj proj(s.definition);
    // These points go straight into proj_trans, which expects the definition's own unit, hence {0,
    // 0} here and not the {0, 5} of the Projection benchmarks.
    Projection p(TProjectionUnits{0, 0}, String(s.definition));
    std::vector<PointFP> projected = MapUnits(p, Degrees(s));
    for (auto _ : state)
        for (const PointFP& m : projected) {
            PJ_COORD c;
            c.xyzt = {m.x, m.y, 0, HUGE_VAL};
            c = proj_trans(proj.operation, PJ_INV, c);
            benchmark::DoNotOptimize(c);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

// proj_trans with the error check that every conversion needs: the floor for Projection.
void DirectCheckedForward(benchmark::State& state) {
    const Setting& s = kSettings[state.range(0)];
    DirectProj proj(s.definition);
    std::vector<PointFP> degrees = Degrees(s);
    for (auto _ : state)
        for (const PointFP& d : degrees) {
            // The error number stays set on the operation until reset, so one failed point would
            // otherwise make the check fail for the points after it.
            proj_errno_reset(proj.operation);
            PJ_COORD c;
            c.xyzt = {d.x, d.y, 0, HUGE_VAL};
            c = proj_trans(proj.operation, PJ_FWD, c);
            if (proj_errno(proj.operation)) state.SkipWithError("PROJ failed");
            benchmark::DoNotOptimize(c);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

// Making a projection: a PROJ context, the two systems and the operation between them.
void ProjectionSetUp(benchmark::State& state) {
    // Made outside the loop so that building the string is not timed; the destruction of p is.
    const String definition(kSettings[state.range(0)].definition);
    for (auto _ : state) {
        Projection p(TProjectionUnits{0, 5}, definition);
        benchmark::DoNotOptimize(&p);
    }
}

// Argument: 0 UTM, 1 national grid with its datum shift, 2 Web Mercator (built in for
// Projection, PROJ's spherical Mercator for the direct calls).
BENCHMARK(ProjectionForward)->DenseRange(0, 2);
// DenseRange includes both ends, so each benchmark runs for settings 0, 1 and 2.
BENCHMARK(DirectForward)->DenseRange(0, 2);
BENCHMARK(DirectCheckedForward)->DenseRange(0, 2);
BENCHMARK(ProjectionInverse)->DenseRange(0, 2);
BENCHMARK(DirectInverse)->DenseRange(0, 2);
BENCHMARK(ProjectionSetUp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
