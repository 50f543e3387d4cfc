// Finding the place on a route nearest a point (NearestPosition, which scores every
// segment and measures each path) beside a plain scan for the nearest line over the same
// points (the floor), on routes of 10^3 to 10^5 points in segments of 16 points.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "geometry/Line.h"
#include "routing/route/Route.h"

using namespace OrvalisCore;

namespace {

std::unique_ptr<Route> MakeRoute(size_t pointCount) { return OrvalisBench::WindingRoute(pointCount); }

// Makes 64 points near the route, each a random route point moved by up to 3200 units either way
// on both axes. The fixed seed gives both benchmarks the same queries for the same route. The
// route needs at least one point, as size() - 1 would wrap round at zero.
std::vector<Point> Queries(const Route& route) {
    std::mt19937 random(11);
    const std::vector<Point>& points = route.Points().Points();
    std::uniform_int_distribution<size_t> pick(0, points.size() - 1);
    std::uniform_int_distribution<int32_t> offset(-3200, 3200);
    std::vector<Point> queries;
    for (int i = 0; i < 64; i++) {
        const Point p = points[pick(random)];
        queries.push_back({p.x + offset(random), p.y + offset(random)});
    }
    return queries;
}

void NearestPosition(benchmark::State& state) {
    const auto route = MakeRoute(size_t(state.range(0)));
    const std::vector<Point> queries = Queries(*route);
    size_t i = 0;
    for (auto _ : state) {
        // The expected distance is 0 for every query, so no search gets a hint from the one
        // before.
        const TRoutePosition p = route->NearestPosition(queries[i++ % queries.size()], 0, 0);
        benchmark::DoNotOptimize(p.distanceAlongRoute);
    }
    // Counting points rather than queries gives a rate that can be compared across route lengths.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(NearestPosition)->RangeMultiplier(10)->Range(1000, 100000);

void NearestLineScan(benchmark::State& state) {
    const auto route = MakeRoute(size_t(state.range(0)));
    const std::vector<Point> queries = Queries(*route);
    const std::vector<Point>& points = route->Points().Points();
    size_t i = 0;
    for (auto _ : state) {
        const Point q = queries[i++ % queries.size()];
        double best = DBL_MAX;
        size_t bestLine = 0;
        // Written as j + 1 < size so that an empty route gives no lines instead of wrapping; n
        // points give n - 1 lines.
        for (size_t j = 0; j + 1 < points.size(); j++) {
            const double d2 = SquaredDistanceToSegment(points[j].x, points[j].y, points[j + 1].x, points[j + 1].y,
                                                       q.x, q.y);
            // Squared distances order the same way as distances, so no square root is needed. On a
            // tie the earlier line stays.
            if (d2 < best) {
                best = d2;
                bestLine = j;
            }
        }
        benchmark::DoNotOptimize(bestLine);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(NearestLineScan)->RangeMultiplier(10)->Range(1000, 100000);

}  // namespace
