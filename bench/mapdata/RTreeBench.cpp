// Rectangle queries on the R-tree, on the in-memory map database and on SQLite's R*Tree
// (rtree_i32, in a memory database) holding the same 1,000,000 rectangles: queries per
// second for small windows (a handful of hits) and larger ones (several hundred hits).
// The map database hands out a copy of every object found, SQLite only the identifier.
// Its query index is packed by a first query before the timing.
// Also: building the tree, and saving and loading a serialised database of a million
// objects (objects per second), and the first query after loading.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <ctime>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "geometry/ClipRegion.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/RTree.h"
#include "mapdata/SerializedMapDataBase.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t World = 1000000;
constexpr size_t RectCount = 1000000;

std::vector<Rect> MakeRects(size_t count, int32_t maxSide, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int32_t> position(0, World), side(0, maxSide);
    std::vector<Rect> rects(count);
    for (Rect& r : rects) {
        int32_t x = position(random), y = position(random);
        r = {x, y, x + side(random), y + side(random)};
    }
    return rects;
}

const std::vector<Rect>& Rects() {
    static const std::vector<Rect> rects = MakeRects(RectCount, 2000, 1);
    return rects;
}

// 4096 square windows of the given side.
std::vector<Rect> Queries(int32_t side) {
    std::vector<Rect> queries = MakeRects(4096, 0, uint64_t(side));
    for (Rect& q : queries) q = {q.minX, q.minY, q.minX + side, q.minY + side};
    return queries;
}

const RTree& Tree() {
    static RTree* tree = [] {
        auto* t = new RTree;
        const std::vector<Rect>& rects = Rects();
        for (size_t i = 0; i < rects.size(); ++i) t->Insert(rects[i], reinterpret_cast<void*>(i + 1));
        return t;
    }();
    return *tree;
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

sqlite3* SqliteDb() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        Check(sqlite3_open(":memory:", &d), d);
        Check(sqlite3_exec(d, "CREATE VIRTUAL TABLE boxes USING rtree_i32(id, minX, maxX, minY, maxY); BEGIN", nullptr,
                           nullptr, nullptr),
              d);
        sqlite3_stmt* insert = nullptr;
        Check(sqlite3_prepare_v2(d, "INSERT INTO boxes VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr), d);
        const std::vector<Rect>& rects = Rects();
        for (size_t i = 0; i < rects.size(); ++i) {
            const Rect& r = rects[i];
            sqlite3_bind_int64(insert, 1, int64_t(i + 1));
            sqlite3_bind_int(insert, 2, r.minX);
            sqlite3_bind_int(insert, 3, r.maxX);
            sqlite3_bind_int(insert, 4, r.minY);
            sqlite3_bind_int(insert, 5, r.maxY);
            Check(sqlite3_step(insert), d);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Check(sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr), d);
        return d;
    }();
    return db;
}

void BM_RTreeQuery(benchmark::State& state) {
    const RTree& tree = Tree();
    const std::vector<Rect> queries = Queries(int32_t(state.range(0)));
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Rect& q = queries[i++ & 4095];
        int32_t n = tree.Search(q, [](void*) { return true; });
        hits += size_t(n);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits/query"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_RTreeQuery)->Arg(1000)->Arg(20000);

void BM_SqliteRTreeQuery(benchmark::State& state) {
    sqlite3* db = SqliteDb();
    const std::vector<Rect> queries = Queries(int32_t(state.range(0)));
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT id FROM boxes WHERE maxX >= ?1 AND minX <= ?3 AND maxY >= ?2 AND minY <= ?4",
                             -1, &select, nullptr),
          db);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Rect& q = queries[i++ & 4095];
        sqlite3_reset(select);
        sqlite3_bind_int(select, 1, q.minX);
        sqlite3_bind_int(select, 2, q.minY);
        sqlite3_bind_int(select, 3, q.maxX);
        sqlite3_bind_int(select, 4, q.maxY);
        while (sqlite3_step(select) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
            ++hits;
        }
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations());
    state.counters["hits/query"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_SqliteRTreeQuery)->Arg(1000)->Arg(20000);

// Building the tree: rectangles inserted per second.
void BM_RTreeInsert(benchmark::State& state) {
    const std::vector<Rect>& rects = Rects();
    for (auto _ : state) {
        RTree tree;
        for (size_t i = 0; i < rects.size(); ++i) tree.Insert(rects[i], reinterpret_cast<void*>(i + 1));
        benchmark::DoNotOptimize(tree.Cover());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * rects.size()));
}
BENCHMARK(BM_RTreeInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

TDataBaseCreateParam MercatorParam() {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    return param;
}

// Each rectangle as a line from its minimum to its maximum corner, in one layer.
CMemoryMapDataBase& MemoryDataBase() {
    static CMemoryMapDataBase* db = [] {
        auto* d = new CMemoryMapDataBase(MercatorParam());
        Outline line;
        line.AppendContour().SetSize(2);
        const Text layer(u"boxes");
        for (const Rect& r : Rects()) {
            line.Contours()[0].SetPoint(0, OutlinePoint(r.minX, r.minY));
            line.Contours()[0].SetPoint(1, OutlinePoint(r.maxX, r.maxY));
            uint64_t id = 0;
            d->InsertMapObject(1, layer, line, Text(), FeatureInfo(), id, true);
        }
        // The first query after loading packs the query index (and moves the objects next
        // to their neighbours): made here, so that the timed queries are all alike.
        TMapDataQuery query;
        query.layer = &layer;
        query.clip = TClipRegion(Rect(World / 2, World / 2, World / 2 + 1, World / 2 + 1));
        auto context = d->CreateContext();
        context->StartQuery(query);
        return d;
    }();
    return *db;
}

void BM_MemoryDataBaseQuery(benchmark::State& state) {
    CMemoryMapDataBase& db = MemoryDataBase();
    const std::vector<Rect> queries = Queries(int32_t(state.range(0)));
    const Text layer(u"boxes");
    TMapDataQuery query;
    query.layer = &layer;
    auto context = db.CreateContext();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        query.clip = TClipRegion(queries[i++ & 4095]);
        if (context->StartQuery(query))
            while (auto object = context->Next()) ++hits;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits/query"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_MemoryDataBaseQuery)->Arg(1000)->Arg(20000);

// The same with an arena lent to the database, as the road graph and map drawing lend one:
// the copies of the objects found go into it, and it is reset between queries.
void BM_MemoryDataBaseQueryInArena(benchmark::State& state) {
    CMemoryMapDataBase& db = MemoryDataBase();
    const std::vector<Rect> queries = Queries(int32_t(state.range(0)));
    const Text layer(u"boxes");
    TMapDataQuery query;
    query.layer = &layer;
    auto context = db.CreateContext();
    TArena arena(size_t(1) << 20);
    TArenaUse lent(db, arena);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        query.clip = TClipRegion(queries[i++ & 4095]);
        if (context->StartQuery(query))
            while (auto object = context->Next()) ++hits;
        arena.Reset();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits/query"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_MemoryDataBaseQueryInArena)->Arg(1000)->Arg(20000);

const std::vector<uint8_t>& SavedMillion() {
    static const std::vector<uint8_t> bytes = [] {
        MemoryOutputStream out;
        WriteSerializedDataBase(MemoryDataBase(), out, Text(), TClipRegion(Rect()), nullptr, -1);
        return out.TakeBytes();
    }();
    return bytes;
}

// Saving a million objects; the file must hold them all.
void BM_SaveSerialized(benchmark::State& state) {
    CMemoryMapDataBase& db = MemoryDataBase();
    const size_t size = SavedMillion().size();
    for (auto _ : state) {
        MemoryOutputStream out;
        out.Reserve(size);
        WriteSerializedDataBase(db, out, Text(), TClipRegion(Rect()), nullptr, -1);
        if (out.Size() != size) state.SkipWithError("the save is incomplete");
    }
    state.SetItemsProcessed(int64_t(state.iterations() * db.ObjectCount()));
    state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_SaveSerialized)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadSerialized(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = SavedMillion();
    size_t objects = 0;
    std::unique_ptr<CMemoryMapDataBase> db;
    for (auto _ : state) {
        state.PauseTiming();  // destroying the last one is not loading
        db = std::make_unique<CMemoryMapDataBase>(MercatorParam());
        state.ResumeTiming();
        MemoryInputStream in(bytes.data(), bytes.size());
        db->ReadSerialized(in);
        objects = db->ObjectCount();
    }
    if (objects != RectCount) state.SkipWithError("objects were lost");
    state.SetItemsProcessed(int64_t(state.iterations() * objects));
    // The first query after loading packs the query index and moves the objects: its
    // time, beside the loading's.
    const Text layer(u"boxes");
    TMapDataQuery query;
    query.layer = &layer;
    query.clip = TClipRegion(Queries(20000)[0]);
    auto context = db->CreateContext();
    const std::clock_t start = std::clock();  // CPU time, as the benchmark's own column
    context->StartQuery(query);
    state.counters["first query CPU ms"] = double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
}
BENCHMARK(BM_LoadSerialized)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
