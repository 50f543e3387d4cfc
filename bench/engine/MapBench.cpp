// Conversion of 10^6 points between degrees and map units through a map, beside PROJ's
// proj_trans_generic over the same arrays with the same operation (then scaled to map
// units), for the Web Mercator definition (which the engine computes itself) and for
// Miller (which goes through PROJ). And the polygons holding one point among 10^5, found
// through the map, beside SQLite's R*Tree with an even-odd test of its candidates.
#include <benchmark/benchmark.h>
#include <proj.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ProjPeer.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;

namespace {

// Shared with the PROJ peer so that both sides count the same number of points. The item rate
// below is right only while RandomDegrees returns this many.
constexpr size_t kPoints = OrvalisBench::kProjPeerPoints;

// Builds a map over one in-memory database in the given projection. The land square goes in first,
// so the database has an object even without a fill. The engine is created here and handed to the
// map alone; callers keep no pointer to it.
std::unique_ptr<CMap> MakeMap(std::u16string_view definition, const std::function<void(CMemoryMapDataBase&)>& fill) {
    TDataBaseCreateParam param;
    param.projection = Text(definition);
    auto db = std::make_unique<CMemoryMapDataBase>(param);
    uint64_t id = 0;
    db->InsertMapObject(2, Text(u"land"), Outline(Rect(0, 0, 32000, 32000)), Text(u""), FeatureInfo(), id, true);
    // An empty std::function would throw when called, so a null fill is skipped. Filling has to
    // come before the move into the set, which leaves db null.
    if (fill) fill(*db);
    auto set = std::make_shared<CMapDataBaseArray>();
    set->Add(std::move(db));
    return std::make_unique<CMap>(std::make_shared<CEngine>(), set, 256, 256);
}

// 0 selects Web Mercator and any other value Miller, matching the Arg(0) and Arg(1) registrations
// of both conversion benchmarks.
std::u16string_view Definition(int64_t which) { return which == 0 ? kWebMercatorDefinition : kMillerDefinition; }

void BM_MapDegreesToMapUnitsAndBack(benchmark::State& state) {
    auto map = MakeMap(Definition(state.range(0)), nullptr);
    const std::vector<double> degrees = OrvalisBench::RandomDegrees();
    std::vector<double> work;
    for (auto _ : state) {
        // Both conversions work in place, so each round starts again from the same degrees and
        // rounding errors do not build up. The copy is timed, but after the first round it reuses
        // the vector's memory.
        work = degrees;
        map->ConvertCoordArray(work.data(), work.size(), CoordinateType::Degrees, CoordinateType::MapUnits);
        map->ConvertCoordArray(work.data(), work.size(), CoordinateType::MapUnits, CoordinateType::Degrees);
        benchmark::DoNotOptimize(work.data());
    }
    // Each point counts twice, once for each direction.
    state.SetItemsProcessed(int64_t(state.iterations() * kPoints * 2));
}
BENCHMARK(BM_MapDegreesToMapUnitsAndBack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ProjTransGeneric(benchmark::State& state) {
    OrvalisBench::RunProjTransRoundTrip(state, Definition(state.range(0)));
}
BENCHMARK(BM_ProjTransGeneric)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 10^5 overlapping squares (side 4800 map units on a grid of 3200) as polygons of 9 points.
constexpr int32_t kColumns = 400, kRows = 250, kStep = 3200, kSide = 4800;

std::vector<std::vector<Point>> Polygons() {
    std::vector<std::vector<Point>> polygons;
    polygons.reserve(kColumns * kRows);
    // Row by row, so polygon (r, c) has index r * 400 + c. The R*Tree benchmark uses this index as
    // the row id.
    for (int32_t r = 0; r < kRows; r++)
        for (int32_t c = 0; c < kColumns; c++) {
            // Each side's midpoint is pushed out by 100 and the first corner is repeated at the
            // end. For r = c = 0 the ring runs (0,0), (2400,-100), (4800,0), (4900,2400) and so on
            // back to (0,0), and its box spans -100 to 4900.
            const int32_t x = c * kStep, y = r * kStep, h = kSide / 2;
            polygons.push_back({{x, y}, {x + h, y - 100}, {x + kSide, y}, {x + kSide + 100, y + h}, {x + kSide, y + kSide},
                                {x + h, y + kSide + 100}, {x, y + kSide}, {x - 100, y + h}, {x, y}});
        }
    return polygons;
}

// This is (641000, 401000), 1000 units into column 200 and row 125. Neighbours overlap by 4800 -
// 3200 = 1600, so columns 199 and 200 and rows 124 and 125 reach it: four polygons.
const Point kProbe{200 * kStep + 1000, 125 * kStep + 1000};

void BM_MapFindPolygonsInPath(benchmark::State& state) {
    // Static, because the benchmark library may call this function several times while it settles
    // the iteration count, and inserting 10^5 polygons each time would be slow.
    static const auto map = MakeMap(kWebMercatorDefinition, [](CMemoryMapDataBase& db) {
        for (const auto& polygon : Polygons()) {
            Outline outline;
            auto& contour = outline.AppendContour();
            for (const Point& p : polygon) contour.AppendPoint(OutlinePoint(p));
            contour.SetClosed(true);
            uint64_t id = 0;
            db.InsertMapObject(2, Text(u"area"), outline, Text(u""), FeatureInfo(), id, false);
        }
    });
    TContourSet point(CoordinateType::MapUnits, false);
    point.contours.front().push_back(OutlinePointFP(kProbe.x, kProbe.y));
    // The first find after the polygons were inserted packs the database's query index, a
    // set-up made once: made here, outside the timing, so that a short run times finds alone.
    size_t found = map->FindPolygonsInPath(point).size();
    for (auto _ : state) found = map->FindPolygonsInPath(point).size();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_MapFindPolygonsInPath)->Unit(benchmark::kMicrosecond);

bool EvenOdd(const std::vector<Point>& ring, const Point& p) {
    bool inside = false;
    // The edge runs from the previous point j to i, starting with last to first. On an empty ring
    // the index j wraps round, but the loop body never runs.
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point& a = ring[i];
        const Point& b = ring[j];
        // Counts the edges crossed by a ray from p towards greater x. Treating y as above or not
        // above counts a vertex on the ray once, and skips level edges, so the division never sees
        // b.y == a.y.
        if ((a.y > p.y) != (b.y > p.y) &&
            double(p.x) < double(b.x - a.x) * double(p.y - a.y) / double(b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

void BM_SqliteRTreeEvenOdd(benchmark::State& state) {
    static const std::vector<std::vector<Point>> polygons = Polygons();
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // The i32 variant keeps integer coordinates exactly, where a plain rtree rounds them to 32-bit
    // floats. One transaction around all inserts avoids a commit for each row.
    sqlite3_exec(db, "CREATE VIRTUAL TABLE boxes USING rtree_i32(id, minX, maxX, minY, maxY); BEGIN", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO boxes VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr);
    for (size_t i = 0; i < polygons.size(); i++) {
        Rect box(polygons[i][0].x, polygons[i][0].y, polygons[i][0].x, polygons[i][0].y);
        for (const Point& p : polygons[i])
            box = Rect(std::min(box.minX, p.x), std::min(box.minY, p.y), std::max(box.maxX, p.x),
                       std::max(box.maxY, p.y));
        sqlite3_bind_int64(insert, 1, int64_t(i));
        sqlite3_bind_int(insert, 2, box.minX);
        sqlite3_bind_int(insert, 3, box.maxX);
        sqlite3_bind_int(insert, 4, box.minY);
        sqlite3_bind_int(insert, 5, box.maxY);
        sqlite3_step(insert);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM boxes WHERE minX <= ?1 AND maxX >= ?1 AND minY <= ?2 AND maxY >= ?2", -1,
                       &query, nullptr);
    size_t found = 0;
    for (auto _ : state) {
        // Cleared each round, so the counter reports the hits of one query and can be compared
        // with the map's.
        found = 0;
        sqlite3_bind_int(query, 1, kProbe.x);
        sqlite3_bind_int(query, 2, kProbe.y);
        while (sqlite3_step(query) == SQLITE_ROW)
            if (EvenOdd(polygons[size_t(sqlite3_column_int64(query, 0))], kProbe)) found++;
        sqlite3_reset(query);
    }
    state.counters["found"] = double(found);
    // Statements are finalized first, since sqlite3_close refuses to close a connection that still
    // has any.
    sqlite3_finalize(query);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteRTreeEvenOdd)->Unit(benchmark::kMicrosecond);

}  // namespace
