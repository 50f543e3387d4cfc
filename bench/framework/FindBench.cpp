// A text find near a location over 100,000 named points in a 200 km square of an
// in-memory database, beside SQLite's R*Tree and FTS5 answering the same question on the
// same data (the names beginning with a word inside the 2 km square around the location,
// the nearest 20). The find runs its passes (exact names anywhere, the 2 km square), then
// ranks; its parts are measured too: one pass over the square, ranking 1024 objects, and
// merging 10,000 pieces of lines. Items are finds (or objects) per second.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/SteadyClock.h"
#include "base/String.h"
#include "framework/FoundObjects.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;

namespace {

// Measures a text search around one point through the map database, through SQL on a copy of the
// same rows, and through single steps of the former. Places() generates the points and names once
// from a fixed seed, and DataBase(), Sqlite() and Copies() load from it, so the two searches see
// equal data. Both stores are built on first use, ahead of the timed loops, and then only queried.
// The merge benchmark uses none of this and makes its own road pieces.
constexpr int32_t kSide = 200 * 32000;  // 200 km in map units
constexpr size_t kCount = 100000;
// The square reaches 64,000 units each way from the centre, so its side is 128,000 of the
// 6,400,000 units of the whole: 1/50 of the side, 1/2500 of the area, or about 40 of the 100,000
// points.
constexpr int32_t kHalfSquare = 2 * 32000;
const char* const kWords[] = {"mill",   "oak",    "church", "station", "park",  "green", "high", "bridge",
                              "market", "castle", "river",  "hill",    "north", "south", "king", "queen"};

struct TPlace {
    Point point;
    std::string name;
};

const std::vector<TPlace>& Places() {
    static const std::vector<TPlace> places = [] {
        std::mt19937_64 random(7);
        std::uniform_int_distribution<int32_t> position(0, kSide);
        std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
        std::vector<TPlace> v(kCount);
        for (size_t i = 0; i < kCount; ++i) {
            // A braced list is evaluated from left to right, so x is drawn before y and the seed
            // fixes each point.
            v[i].point = {position(random), position(random)};
            // The index at the end makes each name unique even where the words repeat, as in "mill
            // oak 17" and "mill oak 530".
            v[i].name = std::string(kWords[word(random)]) + " " + kWords[word(random)] + " " + std::to_string(i);
        }
        return v;
    }();
    return places;
}

CMapDataBase& DataBase() {
    // The database is held by a plain pointer that is not deleted, so it stays valid for whichever
    // benchmark runs last and is not torn down at exit.
    static CMemoryMapDataBase* db = [] {
        auto* d = new CMemoryMapDataBase;
        const String layer("places");
        for (const TPlace& place : Places()) {
            Outline point;
            point.Contours().emplace_back().AppendPoint(OutlinePoint(place.point));
            uint64_t id = 0;
            d->InsertMapObject(0, layer, point, String(place.name), FeatureInfo(), id, false);
        }
        return d;
    }();
    return *db;
}

const Point kCentre{kSide / 2, kSide / 2};

TFindParam NearParam() {
    TFindParam param;
    param.text = String("mill");
    param.flags = TCompareFlags(TCompareFlags::Prefix, TCompareFlags::Fold);
    param.maxCount = 20;
    param.timeOut = 10;
    // This writes into the first contour without adding one, so it relies on a default TFindParam
    // holding at least one contour.
    param.location.contours.front().push_back(OutlinePointFP(kCentre.x, kCentre.y));
    return param;
}

// A successful step returns ROW or DONE rather than OK, so all three pass; any other code throws
// with the connection's own message.
void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

sqlite3* Sqlite() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        Check(sqlite3_open(":memory:", &d), d);
        // BEGIN leaves a transaction open until the COMMIT below, so the 200,000 inserts are not
        // each committed on their own.
        Check(sqlite3_exec(d,
                           "CREATE VIRTUAL TABLE boxes USING rtree_i32(id, minX, maxX, minY, maxY);"
                           "CREATE VIRTUAL TABLE names USING fts5(name);"
                           "BEGIN",
                           nullptr, nullptr, nullptr),
              d);
        sqlite3_stmt* box = nullptr;
        sqlite3_stmt* name = nullptr;
        // ?2 and ?3 are each used twice, so minimum equals maximum and a point is stored as a box
        // of no size.
        Check(sqlite3_prepare_v2(d, "INSERT INTO boxes VALUES (?1, ?2, ?2, ?3, ?3)", -1, &box, nullptr), d);
        Check(sqlite3_prepare_v2(d, "INSERT INTO names(rowid, name) VALUES (?1, ?2)", -1, &name, nullptr), d);
        const std::vector<TPlace>& places = Places();
        for (size_t i = 0; i < places.size(); ++i) {
            // The same i + 1 serves as the box id here and as the rowid of the name below; the
            // search query joins the two tables on it.
            sqlite3_bind_int64(box, 1, int64_t(i + 1));
            sqlite3_bind_int(box, 2, places[i].point.x);
            sqlite3_bind_int(box, 3, places[i].point.y);
            Check(sqlite3_step(box), d);
            // A statement that has been stepped must be reset before it can be bound again for the
            // next place.
            sqlite3_reset(box);
            sqlite3_bind_int64(name, 1, int64_t(i + 1));
            sqlite3_bind_text(name, 2, places[i].name.c_str(), -1, SQLITE_TRANSIENT);
            Check(sqlite3_step(name), d);
            sqlite3_reset(name);
        }
        sqlite3_finalize(box);
        sqlite3_finalize(name);
        Check(sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr), d);
        return d;
    }();
    return db;
}

// The whole find: passes, ranking by name and distance, the best 20.
void BM_FindNearLocation(benchmark::State& state) {
    CMapDataBase* list[1] = {&DataBase()};
    TFindParam param = NearParam();
    // Argument 1 turns merging on and 0 leaves it off; the rest of the search is the same, so the
    // two results differ by that setting alone.
    param.merge = state.range(0) != 0;
    // Here the location is a square of 32 units about the centre, given beside the single point
    // already in param.
    const TClipRegion location(Rect(kCentre.x - 16, kCentre.y - 16, kCentre.x + 16, kCentre.y + 16));
    size_t found = 0;
    for (auto _ : state) found += CMapDataBaseArray::Find(list, param, TClipRegion(), location).size();
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FindNearLocation)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One pass: the prefix search in the 2 km square alone.
void BM_FindInSquare(benchmark::State& state) {
    CMapDataBase* list[1] = {&DataBase()};
    const TFindParam param = NearParam();
    const TClipRegion square(
        Rect(kCentre.x - kHalfSquare, kCentre.y - kHalfSquare, kCentre.x + kHalfSquare, kCentre.y + kHalfSquare));
    size_t found = 0;
    for (auto _ : state) {
        // The callback takes ownership of each object and drops it on return, so nothing is
        // collected. The count is raised before the comparison, so the result is true for each
        // object.
        CMapDataBaseArray::FindInClip(
            list, [&found](std::unique_ptr<MapObject>) { return ++found > 0; }, param, square, INT64_MAX);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FindInSquare)->Unit(benchmark::kMicrosecond);

// SQLite: the names beginning with "mill" in the square, nearest 20 first.
void BM_SqliteRTreeFts5(benchmark::State& state) {
    sqlite3* db = Sqlite();
    sqlite3_stmt* query = nullptr;
    // With boxes of no size, minX and minY are the point itself, and the four comparisons keep
    // what lies in the square, borders included. The match accepts a word starting with "mill"
    // anywhere in the name, so "oak mill 18" qualifies as well as "mill oak 17". Rows are ordered
    // by squared distance, which ranks as the distance does without a root; at a corner it is 2 *
    // 64,000 * 64,000 = 8,192,000,000, beyond 32 bits but well within SQLite's 64-bit integers.
    Check(sqlite3_prepare_v2(db,
                             "SELECT boxes.id, names.name FROM boxes JOIN names ON names.rowid = boxes.id "
                             "WHERE boxes.minX >= ?1 AND boxes.maxX <= ?2 AND boxes.minY >= ?3 AND boxes.maxY <= ?4 "
                             "AND names MATCH 'mill*' "
                             "ORDER BY (boxes.minX - ?5) * (boxes.minX - ?5) + (boxes.minY - ?6) * (boxes.minY - ?6) "
                             "LIMIT 20",
                             -1, &query, nullptr),
          db);
    size_t found = 0;
    for (auto _ : state) {
        sqlite3_bind_int(query, 1, kCentre.x - kHalfSquare);
        sqlite3_bind_int(query, 2, kCentre.x + kHalfSquare);
        sqlite3_bind_int(query, 3, kCentre.y - kHalfSquare);
        sqlite3_bind_int(query, 4, kCentre.y + kHalfSquare);
        sqlite3_bind_int64(query, 5, kCentre.x);
        sqlite3_bind_int64(query, 6, kCentre.y);
        while (sqlite3_step(query) == SQLITE_ROW) ++found;
        sqlite3_reset(query);
    }
    sqlite3_finalize(query);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SqliteRTreeFts5)->Unit(benchmark::kMicrosecond);

// The count must not exceed the 100,000 places, since they are indexed without a check. Ids are i
// + 1, as in the SQLite tables, and the objects share one layer string.
std::vector<std::unique_ptr<MapObject>> Copies(size_t count) {
    std::vector<std::unique_ptr<MapObject>> objects;
    const auto layer = std::make_shared<String>("places");
    for (size_t i = 0; i < count; ++i) {
        auto object = MakeOnCurveMapObject(layer, MapObjectType::Point, nullptr, i + 1, 0);
        object->AppendContour().AppendPoint(OutlinePoint(Places()[i].point));
        object->SetLabel(String(Places()[i].name));
        objects.push_back(std::move(object));
    }
    return objects;
}

// Ranking the 1024 candidates that a find collects at most for a small count.
void BM_SortObjectsByRelevance(benchmark::State& state) {
    // The objects are made once before the loop, so copying them is not timed and each iteration
    // passes the same vector.
    std::vector<std::unique_ptr<MapObject>> objects = Copies(1024);
    const String text("mill");
    Outline location;
    location.SetRect(Rect(kCentre.x - 16, kCentre.y - 16, kCentre.x + 16, kCentre.y + 16));
    for (auto _ : state) SortObjectsByRelevance(objects, &text, 0, &location, nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_SortObjectsByRelevance)->Unit(benchmark::kMicrosecond);

// Merging a road cut into 10,000 pieces, given in scattered order.
void BM_MergeLineObjects(benchmark::State& state) {
    constexpr int32_t kPieces = 10000;
    const auto layer = std::make_shared<String>("roads");
    for (auto _ : state) {
        // Merging works on the vector itself, so each iteration needs fresh pieces; the paused
        // timer keeps their making out of the result.
        state.PauseTiming();
        std::vector<std::unique_ptr<MapObject>> objects;
        for (int32_t i = 0; i < kPieces; ++i) {
            // 7919 shares no factor with 10,000, so k takes each value from 0 to 9999 exactly
            // once, out of order: i = 0, 1, 2, 3 gives 0, 7919, 5838, 3757.
            const int32_t k = int32_t((int64_t(i) * 7919) % kPieces);
            auto line = MakeOnCurveMapObject(layer, MapObjectType::Line, nullptr, uint64_t(k + 1), 0);
            OnCurveContour& contour = line->AppendContour();
            // Piece k ends at k * 100 + 100, where piece k + 1 begins, so the pieces form one
            // chain: piece 3 runs from 300 to 400 and piece 4 from 400 to 500. The middle point
            // lies 10 units off the axis, so a piece is not a straight line.
            contour.AppendPoint(OutlinePoint(k * 100, 0));
            contour.AppendPoint(OutlinePoint(k * 100 + 50, 10));
            contour.AppendPoint(OutlinePoint(k * 100 + 100, 0));
            line->SetLabel(Text(u"Long Road"));
            objects.push_back(std::move(line));
        }
        state.ResumeTiming();
        MergeLineObjects(objects, 0);
        benchmark::DoNotOptimize(objects.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPieces);
}
BENCHMARK(BM_MergeLineObjects)->Unit(benchmark::kMillisecond);

}  // namespace
