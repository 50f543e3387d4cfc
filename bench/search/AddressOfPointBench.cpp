// The address of a point in a generated town of 100,000 numbered buildings and 10,000
// street segments (a grid of 80 m blocks, ten buildings to a block) in an in-memory
// database, beside SQLite's R*Tree answering the first question of it: the objects in the
// 250 m square around the point, and the nearest of them by a scan of their boxes.
//   BM_AddressOfPoint/0: the description alone (the routers' use); /1 with the regional
//   steps (containing areas, places, postcode);
//   BM_AddressOfPointFind: the 250 m find alone, the share of the description spent in it;
//   BM_SqliteRTreeNearest: the R*Tree query and the nearest-box scan.
// Items are points described (or queries answered) per second.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "search/AddressOfPoint.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t M = 32;                 // map units per metre
constexpr int32_t kBlock = 80 * M;        // block side
constexpr int32_t kBlocks = 100;          // blocks along each side
constexpr int32_t kOrigin = 160000000;    // south-west corner, x and y
constexpr int32_t kHalfSquare = 250 * M;  // the first find's square

struct TTown {
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    std::unique_ptr<CMap> map;
    std::vector<Rect> boxes;  // every object's bounds, by id - 1 in SQLite
    sqlite3* sqlite = nullptr;

    TTown() {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        auto db = std::make_unique<CMemoryMapDataBase>(param);
        const FeatureInfo road(RoadTypes::ResidentialRoad);
        const FeatureInfo building(FeatureTypeFromLetters('b', 'u', 'i'));
        const auto add = [&](int32_t kind, const char* layer, const Outline& geometry, const String& attributes,
                             FeatureInfo info) {
            db->AddObject(kind, String(layer), geometry, attributes, info);
            boxes.push_back(geometry.Bounds());
        };
        // Streets: the south and west sides of every other row and column of blocks, one
        // segment per block: 2 x 50 x 100 segments.
        for (int32_t j = 0; j < kBlocks; j += 2) {
            for (int32_t i = 0; i < kBlocks; ++i) {
                const int32_t a = kOrigin + i * kBlock, b = kOrigin + j * kBlock;
                Outline h, v;
                h.AppendContour().AppendPoint(OutlinePoint(a, b));
                h.Contours().back().AppendPoint(OutlinePoint(a + kBlock, b));
                v.AppendContour().AppendPoint(OutlinePoint(b, a));
                v.Contours().back().AppendPoint(OutlinePoint(b, a + kBlock));
                add(1, "road", h, String("Street " + std::to_string(j)), road);
                add(1, "road", v, String("Avenue " + std::to_string(j)), road);
            }
        }
        // Buildings: ten 12 m squares along the middle of each block.
        for (int32_t j = 0; j < kBlocks; ++j) {
            for (int32_t i = 0; i < kBlocks; ++i) {
                for (int32_t k = 0; k < 10; ++k) {
                    const int32_t x = kOrigin + i * kBlock + (k % 5) * 16 * M + 2 * M;
                    const int32_t y = kOrigin + j * kBlock + (k / 5) * 40 * M + 14 * M;
                    const Outline square(Rect(x, y, x + 12 * M, y + 12 * M));
                    String attributes;
                    attributes.Append(uint16_t(0));
                    attributes.Append(std::string_view("addr:housenumber=" + std::to_string(k + 1)));
                    add(2, "building", square, attributes, building);
                }
            }
        }
        dataSet->Add(std::move(db));
        map = std::make_unique<CMap>(engine, dataSet, 256, 256);
    }

    void Check(int rc) const {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(sqlite));
    }

    sqlite3* Sqlite() {
        if (sqlite) return sqlite;
        Check(sqlite3_open(":memory:", &sqlite));
        Check(sqlite3_exec(sqlite, "CREATE VIRTUAL TABLE boxes USING rtree_i32(id, minX, maxX, minY, maxY); BEGIN",
                           nullptr, nullptr, nullptr));
        sqlite3_stmt* insert = nullptr;
        Check(sqlite3_prepare_v2(sqlite, "INSERT INTO boxes VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr));
        for (size_t i = 0; i < boxes.size(); ++i) {
            sqlite3_bind_int64(insert, 1, int64_t(i + 1));
            sqlite3_bind_int(insert, 2, boxes[i].minX);
            sqlite3_bind_int(insert, 3, boxes[i].maxX);
            sqlite3_bind_int(insert, 4, boxes[i].minY);
            sqlite3_bind_int(insert, 5, boxes[i].maxY);
            Check(sqlite3_step(insert));
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Check(sqlite3_exec(sqlite, "COMMIT", nullptr, nullptr, nullptr));
        return sqlite;
    }
};

TTown& Town() {
    static TTown* town = new TTown;
    return *town;
}

// Points spread over the inner town, the same for every benchmark.
const std::vector<Point>& Points() {
    static const std::vector<Point> points = [] {
        std::mt19937_64 random(11);
        std::uniform_int_distribution<int32_t> position(kOrigin + 10 * kBlock, kOrigin + 90 * kBlock);
        std::vector<Point> v(256);
        for (Point& p : v) p = {position(random), position(random)};
        return v;
    }();
    return points;
}

void BM_AddressOfPoint(benchmark::State& state) {
    const CMap& map = *Town().map;
    const bool full = state.range(0) != 0;
    size_t i = 0, named = 0;
    for (auto _ : state) {
        const Point& p = Points()[i++ % Points().size()];
        named += !GetAddressOfPoint(map, p.x, p.y, CoordinateType::MapUnits, nullptr, nullptr, full).Street.IsEmpty();
    }
    state.counters["named"] = double(named) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_AddressOfPoint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AddressOfPointFind(benchmark::State& state) {
    const CMap& map = *Town().map;
    TFindParam param;
    param.layers = String("land/ waterway/ road/ railway/ path/ address/ building/ tourism/ amenity/");
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const Point& p = Points()[i++ % Points().size()];
        param.clip = TContourSet(RectFP(p.x - kHalfSquare, p.y - kHalfSquare, p.x + kHalfSquare, p.y + kHalfSquare),
                                 CoordinateType::MapUnits);
        found += map.Find(param).size();
    }
    state.counters["objects"] = double(found) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_AddressOfPointFind)->Unit(benchmark::kMicrosecond);

void BM_SqliteRTreeNearest(benchmark::State& state) {
    TTown& town = Town();
    sqlite3* db = town.Sqlite();
    sqlite3_stmt* query = nullptr;
    town.Check(sqlite3_prepare_v2(db,
                                  "SELECT id, minX, maxX, minY, maxY FROM boxes "
                                  "WHERE maxX >= ?1 AND minX <= ?2 AND maxY >= ?3 AND minY <= ?4",
                                  -1, &query, nullptr));
    size_t i = 0;
    int64_t nearestSum = 0;
    for (auto _ : state) {
        const Point& p = Points()[i++ % Points().size()];
        sqlite3_bind_int(query, 1, p.x - kHalfSquare);
        sqlite3_bind_int(query, 2, p.x + kHalfSquare);
        sqlite3_bind_int(query, 3, p.y - kHalfSquare);
        sqlite3_bind_int(query, 4, p.y + kHalfSquare);
        double best = INFINITY;
        int64_t nearest = 0;
        while (sqlite3_step(query) == SQLITE_ROW) {
            const double dx = std::max({double(sqlite3_column_int(query, 1)) - p.x, 0.0,
                                        double(p.x) - sqlite3_column_int(query, 2)});
            const double dy = std::max({double(sqlite3_column_int(query, 3)) - p.y, 0.0,
                                        double(p.y) - sqlite3_column_int(query, 4)});
            const double d = std::hypot(dx, dy);
            if (d < best) {
                best = d;
                nearest = sqlite3_column_int64(query, 0);
            }
        }
        sqlite3_reset(query);
        nearestSum += nearest;
    }
    sqlite3_finalize(query);
    benchmark::DoNotOptimize(nearestSum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SqliteRTreeNearest)->Unit(benchmark::kMicrosecond);

}  // namespace
