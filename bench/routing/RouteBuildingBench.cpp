// Building a route from a router's path over a generated street grid (a junction analysis
// and AddSegment per road, the junction cache refilled per tile) beside gathering the roads
// of the same tiles alone (the floor); and reading a route document of 10^5 points beside
// xmllint --stream --noout on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/Junction.h"
#include "routing/route/RoadGathering.h"
#include "routing/route/Route.h"
#include "routing/routers/Router.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kBlock = 3200;  // 100 m
// Nodes per side, so there are 40 blocks between them: 40 times 100 m is the 4 km.
constexpr int32_t kNodes = 41;    // 4 km a side

// Streets of a grid, one road per block; the staircase path from the south-west corner to
// the north-east one, east then north block by block (8 km).
struct Grid {
    Grid() {
        auto road = [&](Point a, Point b, const char* name) {
            Outline outline;
            Contour& c = outline.AppendContour();
            c.AppendPoint(OutlinePoint(a));
            c.AppendPoint(OutlinePoint(b));
            uint64_t id = 0;
            db.InsertMapObject(1, String("road"), outline, String(name), FeatureInfo(FeatureType(10)), id, false);
        };
        // i picks the street and j the block along it, so one pass adds a block of an eastward
        // street and one of a northward street: 41 * 40 * 2 = 3280 roads in all.
        for (int32_t i = 0; i < kNodes; i++)
            for (int32_t j = 0; j + 1 < kNodes; j++) {
                road({j * kBlock, i * kBlock}, {(j + 1) * kBlock, i * kBlock}, "East Street");
                road({i * kBlock, j * kBlock}, {i * kBlock, (j + 1) * kBlock}, "North Street");
            }
        Point at{0, 0};
        // Each pass adds two blocks and ends one node further up the diagonal: from (0, 0) it goes
        // to (3200, 0), then (3200, 3200). The 40 passes give 80 pieces, each starting where the
        // one before ended, which AppendPathToRoute relies on when it analyses the junction at a
        // piece's first point.
        for (int32_t k = 0; k + 1 < kNodes; k++) {
            const Point east{at.x + kBlock, at.y}, north{at.x + kBlock, at.y + kBlock};
            path.push_back({at, east});
            path.push_back({east, north});
            at = north;
        }
        // Only a router routing on a map analyses junctions: a map over the same objects.
        auto set = std::make_shared<CMapDataBaseArray>();
        // The set takes ownership of what it is given, so it gets a copy and db remains usable
        // directly by both benchmarks.
        set->Add(db.Copy(false));
        map = std::make_shared<CMap>(std::make_shared<CEngine>(), set, 256, 256);
    }
    CMemoryMapDataBase db;
    std::shared_ptr<CMap> map;
    std::vector<std::vector<Point>> path;
};

Grid& TheGrid() {
    static Grid grid;
    return grid;
}

// Stands in for a router that has already searched: CalculatePath does nothing and the path is the
// grid's fixed staircase, so the benchmark times the building of the route and no search.
class GridRouter final : public Router::CRouter {
public:
    explicit GridRouter(CMap* map) : CRouter(map) {}
    RouterType GetRouterType() const override { return RouterType::AStar; }
    void CalculatePath(const TRouterWaypoint&, const TRouterWaypoint&, bool, uint64_t*,
                       Router::TRouterStatistics*) override {}
    void AppendPathToRoute(Route& route) override {
        OnCurveContour previous, road;
        bool first = true;
        for (const std::vector<Point>& points : TheGrid().path) {
            road.Points() = points;
            Turn turn;
            TJunctionInfo junction;
            // The junction is the point where previous ends and road starts. The first road has
            // none before it, hence the null. turn and junction are new for each road, so nothing
            // carries over from the last junction, and they are handed on to AddSegment, so the
            // analysis has to come first.
            AnalyseJunction(points.front(), first ? nullptr : &previous, road, turn, junction);
            analyses++;
            route.AddSegment(junction, turn.junctionName, turn.junctionRef, road,
                             String(points[0].y == points[1].y ? "East Street" : "North Street"), String(),
                             FeatureInfo(FeatureType(10)), 100, 12, 0);
            // The road just added becomes previous without copying its points. road is left with
            // the older contour, whose points are overwritten at the top of the next pass.
            std::swap(previous, road);
            first = false;
        }
    }
    void GetPathGeometry(Contour&, std::vector<TArcRef>*) override {}
    void ResetSearch() override {}
    bool CanSetProfile() const override { return true; }
    bool SupportsDynamicRouting() const override { return false; }
    bool DrivingSideKnown() const override { return true; }
    // Counts from construction; as each iteration makes its own router, it ends as the count for
    // one build.
    uint64_t analyses = 0;
};

void BM_BuildRouteFromGridPath(benchmark::State& state) {
    Grid& grid = TheGrid();
    uint64_t segments = 0, analyses = 0, fills = 0;
    for (auto _ : state) {
        GridRouter router(grid.map.get());  // a cold junction cache
        // The databases and the profile have to be in place before the route is created from the
        // path.
        router.SetMapDataBases({&grid.db});
        router.SetProfile(RouteProfile(RouteProfileType::Car), true);
        std::unique_ptr<Route> route = router.CreateRouteFromPath();
        benchmark::DoNotOptimize(route->Distance());
        // Overwritten on each iteration rather than summed, so the counters describe a single
        // build.
        segments = route->Segments().size();
        analyses = router.analyses;
        fills = router.JunctionCacheFills();
    }
    const double km = double(grid.path.size()) * 0.1;
    state.counters["km"] = km;
    state.counters["segments"] = double(segments);
    state.counters["analyses"] = double(analyses);
    state.counters["tile_fills"] = double(fills);
    state.counters["per_km"] = benchmark::Counter(km, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildRouteFromGridPath)->Unit(benchmark::kMillisecond);

// The floor: the tiles' roads gathered once each, as the cache fills do.
void BM_GatherGridTiles(benchmark::State& state) {
    Grid& grid = TheGrid();
    std::set<std::pair<int32_t, int32_t>> tiles;
    // A tile is 65536 units a side, and the set keeps each one once. The staircase starts in tile
    // (0, 0); the piece starting at (67200, 64000) lies in (1, 0), and the next in (1, 1), so the
    // 80 pieces give 3 tiles.
    for (const auto& road : grid.path) tiles.insert({road[0].x >> 16, road[0].y >> 16});
    // Compiled once outside the loop, so that only the gathering is timed; it is the same car
    // profile as the route build uses.
    const TCompiledRouteProfile profile(RouteProfile(RouteProfileType::Car), nullptr, false, nullptr);
    CMapDataBase* dbs[] = {&grid.db};
    for (auto _ : state) {
        for (const auto& [tx, ty] : tiles) {
            std::vector<std::unique_ptr<MapObject>> roads;
            uint64_t points = 0;
            GetRoadObjectsInRect(dbs, roads, Rect(tx << 16, ty << 16, (tx + 1) << 16, (ty + 1) << 16), points,
                                 &profile, true, true);
            benchmark::DoNotOptimize(points);
        }
    }
    const double km = double(grid.path.size()) * 0.1;
    state.counters["tiles"] = double(tiles.size());
    state.counters["per_km"] = benchmark::Counter(km, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GatherGridTiles)->Unit(benchmark::kMillisecond);

// A route document of 10^5 points in segments of 100, written once to a file.
struct Document {
    Document() {
        TCylindricalProjectionParams params;
        params.units.mapUnitShift = 5;
        projection = CreateMercatorProjection(params);
        Route route;
        for (int32_t s = 0; s < 1000; s++) {
            auto segment = std::make_unique<RouteSegment>();
            segment->name = String("Long Road");
            segment->turn.type = TurnType::Ahead;
            // x runs on across segments, from 31680 at the end of the first to 32000 at the start
            // of the second, while y climbs from 1000000 to 1000693 within a segment and drops
            // back for the next.
            for (int32_t k = 0; k < 100; k++) segment->path.Points().push_back({(s * 100 + k) * 320, 1000000 + k * 7});
            route.Segments().push_back(std::move(segment));
        }
        MemoryOutputStream out;
        route.WriteAsXml(out, *projection);
        // Copied because out ends with this constructor; the in-memory benchmark reads these
        // bytes, while xmllint reads the file.
        bytes.assign(reinterpret_cast<const char*>(out.Data()), out.Size());
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~Document() { std::remove(file.c_str()); }
    std::unique_ptr<Projection> projection;
    std::string bytes;
    // Initialised before the constructor's body runs, which already uses it to write the file. The
    // destructor removes the file at program exit, as the only Document is static.
    std::string file = "/tmp/orvalis-bench-route.xml";
};

Document& TheDocument() {
    static Document document;
    return document;
}

void BM_ReadRouteDocument(benchmark::State& state) {
    Document& doc = TheDocument();
    for (auto _ : state) {
        // A new stream for each iteration, so that every read starts at the first byte. The
        // projection must be the one the document was written with, or the points would come back
        // in different map units.
        MemoryInputStream stream(doc.bytes.data(), doc.bytes.size());
        Route route(stream, *doc.projection);
        benchmark::DoNotOptimize(route.Points().PointCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.bytes.size()));
}
BENCHMARK(BM_ReadRouteDocument)->Unit(benchmark::kMillisecond);

// The reference: libxml2's streaming parser on the same file, process start included.
void BM_XmllintStreamSameDocument(benchmark::State& state) {
    Document& doc = TheDocument();
    const std::string command = "xmllint --stream --noout " + doc.file;
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("xmllint failed or is missing");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.bytes.size()));
}
// The parsing happens in a child process, whose CPU time is not counted as this one's, so
// wall-clock time is what has to be measured.
BENCHMARK(BM_XmllintStreamSameDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
