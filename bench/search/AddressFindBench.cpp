// The whole-address search on a written map of 100 towns, 10,000 streets and 100,000
// numbered buildings with its text and street indexes, fuzzy matching on and at most 100
// results, beside SQLite answering the same lookups on the same objects (the streets by
// an FTS5 name match, then the buildings of that number in an R*Tree rectangle around
// each). "Street 42" stands in every town; house 5 on each of them.
//   BM_FindAddress/0: building and street, no place: every part searched and scored;
//   BM_FindAddress/1: with the town: the quick street search in a place;
//   BM_AddressFinds and BM_AddressScoring: the finds of /0 and the scoring, ranking and
//   sorting of what they found, apart.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ovm1AddressMap.h"
#include "base/InputStream.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "framework/StreetFind.h"
#include "mapdata/MapObject.h"
#include "search/AddressFind.h"
#include "search/AddressPartFind.h"
#include "search/AddressScoring.h"

using namespace OrvalisCore;
using OrvalisTest::Ovm1AddressMap;

namespace {

constexpr size_t kTowns = 100, kStreets = 10000, kBuildings = 100000;
constexpr uint64_t kMaxCount = 100;
constexpr int32_t kAroundStreet = 3200;  // 100 m, as the buildings of a street are looked for

struct TBenchMap {
    Ovm1AddressMap layout = OrvalisTest::GeneratedAddressMap(kTowns, kStreets, kBuildings);
    OrvalisTest::Bytes bytes = layout.Build(true);
    MemoryInputStream stream{bytes.data(), bytes.size()};
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    std::unique_ptr<CMap> map;
    TBenchMap() {
        InstallStreetAreaFinder();
        dataSet->Add(std::make_unique<CType1MapDataBase>(stream, 6));
        map = std::make_unique<CMap>(engine, dataSet, 4, 4);
    }
};

TBenchMap& BenchMap() {
    static TBenchMap* m = new TBenchMap;
    return *m;
}

Address Query(bool withTown) {
    Address a;
    a.Building = String("5");
    a.Street = String("Street 42");
    if (withTown) a.Locality = String("Town 7");
    return a;
}

void BM_FindAddress(benchmark::State& state) {
    const CMap& map = *BenchMap().map;
    const Address address = Query(state.range(0) != 0);
    size_t found = 0;
    for (auto _ : state) found += FindAddress(map, address, kMaxCount, true).size();
    if (found == 0) state.SkipWithError("nothing found");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FindAddress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The part searches of a building on a street without a place: the street by name (not the
// main part: 16), then the buildings of that number along each street found.
TAddressResults PartFinds(const CMap& map, TAddressResultRange& streets, TAddressResultRange& buildings) {
    const Address a = Query(false);
    TAddressResults results;
    FindAddressPart(map, a.Street, AddressPart::Street, results, 16, true, false, 0, 0, false);
    streets = {&results, 0, int64_t(results.size())};
    FindAddressPart(map, a.Building, AddressPart::Building, results, 10000, true, false, 0, streets.count, true);
    buildings = {&results, streets.count, int64_t(results.size()) - streets.count};
    return results;
}

void BM_AddressFinds(benchmark::State& state) {
    const CMap& map = *BenchMap().map;
    size_t found = 0;
    for (auto _ : state) {
        TAddressResultRange streets, buildings;
        found += PartFinds(map, streets, buildings).size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["objects"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_AddressFinds)->Unit(benchmark::kMillisecond);

void BM_AddressScoring(benchmark::State& state) {
    const CMap& map = *BenchMap().map;
    TAddressResultRange streets, buildings;
    TAddressResults results = PartFinds(map, streets, buildings);
    streets.results = buildings.results = &results;
    const Address a = Query(false);
    std::vector<int64_t> words;
    std::vector<const MapObject*> order;
    for (const auto& o : results) {
        words.push_back(o->UserData());
        order.push_back(o.get());
    }
    for (auto _ : state) {
        for (size_t i = 0; i < results.size(); ++i) results[i]->SetUserData(words[i]);
        ScoreAddressCandidates(streets, nullptr, a.Street, 0x7FFFFFFF, 0, nullptr);
        ScoreAddressCandidates(buildings, &streets, a.Building, 1000, 0, nullptr);
        for (const auto& o : results) {
            const uint32_t rank = AddressRank(AddressPart::Building, o->GeoCodeKind());
            o->SetUserData(int64_t((uint32_t(o->UserData()) & ~(0xFFu << AddressMatchWord::RankShift)) |
                                   (rank << AddressMatchWord::RankShift)));
        }
        std::stable_sort(results.begin(), results.end(), CompareAddressResults);
        benchmark::DoNotOptimize(results.data());
        // Back in find order for the next round, so that each round scores the same list.
        state.PauseTiming();
        TAddressResults back(results.size());
        for (auto& o : results) {
            const size_t i = size_t(std::find(order.begin(), order.end(), o.get()) - order.begin());
            back[i] = std::move(o);
        }
        results.swap(back);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["objects"] = double(results.size());
}
BENCHMARK(BM_AddressScoring)->Unit(benchmark::kMillisecond);

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// The value of a key in a stored attribute text ("label\0key=value\0...").
std::string AttributeOf(const OrvalisTest::Ovm1Object& object, const std::u16string& key) {
    const std::u16string& units = *object.attributes;
    const std::u16string item = std::u16string(1, u'\0') + key + u"=";
    size_t at = units.find(item);
    if (at == std::u16string::npos) return {};
    at += item.size();
    const size_t end = std::min(units.find(u'\0', at), units.size());
    return std::string(units.begin() + ptrdiff_t(at), units.begin() + ptrdiff_t(end));
}

std::string LabelOf(const OrvalisTest::Ovm1Object& object) {
    const std::u16string& units = *object.attributes;
    return std::string(units.begin(), units.begin() + ptrdiff_t(std::min(units.find(u'\0'), units.size())));
}

// The same streets and buildings: street names in FTS5 with their bounds, building boxes
// in an R*Tree with their numbers.
sqlite3* Sqlite() {
    static sqlite3* db = [] {
        const Ovm1AddressMap& layout = BenchMap().layout;
        sqlite3* d = nullptr;
        Check(sqlite3_open(":memory:", &d), d);
        Check(sqlite3_exec(d,
                           "CREATE VIRTUAL TABLE streets USING fts5(name);"
                           "CREATE TABLE street_bounds(id INTEGER PRIMARY KEY, minX, minY, maxX, maxY);"
                           "CREATE VIRTUAL TABLE buildings USING rtree_i32(id, minX, maxX, minY, maxY);"
                           "CREATE TABLE houses(id INTEGER PRIMARY KEY, number TEXT, street TEXT);"
                           "BEGIN",
                           nullptr, nullptr, nullptr),
              d);
        sqlite3_stmt *name = nullptr, *bounds = nullptr, *box = nullptr, *house = nullptr;
        Check(sqlite3_prepare_v2(d, "INSERT INTO streets(rowid, name) VALUES (?1, ?2)", -1, &name, nullptr), d);
        Check(sqlite3_prepare_v2(d, "INSERT INTO street_bounds VALUES (?1, ?2, ?3, ?4, ?5)", -1, &bounds, nullptr), d);
        Check(sqlite3_prepare_v2(d, "INSERT INTO buildings VALUES (?1, ?2, ?2, ?3, ?3)", -1, &box, nullptr), d);
        Check(sqlite3_prepare_v2(d, "INSERT INTO houses VALUES (?1, ?2, ?3)", -1, &house, nullptr), d);
        const auto& roads = layout.Objects(Ovm1AddressMap::kRoads);
        for (size_t i = 0; i < roads.size(); ++i) {
            const auto& points = roads[i].contours.front();
            const std::string label = LabelOf(roads[i]);
            sqlite3_bind_int64(name, 1, int64_t(i + 1));
            sqlite3_bind_text(name, 2, label.c_str(), -1, SQLITE_TRANSIENT);
            Check(sqlite3_step(name), d);
            sqlite3_reset(name);
            sqlite3_bind_int64(bounds, 1, int64_t(i + 1));
            sqlite3_bind_int(bounds, 2, std::min(points.front().x, points.back().x));
            sqlite3_bind_int(bounds, 3, std::min(points.front().y, points.back().y));
            sqlite3_bind_int(bounds, 4, std::max(points.front().x, points.back().x));
            sqlite3_bind_int(bounds, 5, std::max(points.front().y, points.back().y));
            Check(sqlite3_step(bounds), d);
            sqlite3_reset(bounds);
        }
        const auto& houses = layout.Objects(Ovm1AddressMap::kBuildings);
        for (size_t i = 0; i < houses.size(); ++i) {
            const auto& p = houses[i].contours.front().front();
            sqlite3_bind_int64(box, 1, int64_t(i + 1));
            sqlite3_bind_int(box, 2, p.x);
            sqlite3_bind_int(box, 3, p.y);
            Check(sqlite3_step(box), d);
            sqlite3_reset(box);
            const std::string number = AttributeOf(houses[i], u"addr:housenumber");
            const std::string street = AttributeOf(houses[i], u"addr:street");
            sqlite3_bind_int64(house, 1, int64_t(i + 1));
            sqlite3_bind_text(house, 2, number.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(house, 3, street.c_str(), -1, SQLITE_TRANSIENT);
            Check(sqlite3_step(house), d);
            sqlite3_reset(house);
        }
        for (sqlite3_stmt* s : {name, bounds, box, house}) sqlite3_finalize(s);
        Check(sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr), d);
        return d;
    }();
    return db;
}

// The streets named "street 42" (16 of them, as the street part is limited), then the
// buildings numbered 5 naming the street within 100 m of each.
void BM_SqliteFts5RTree(benchmark::State& state) {
    sqlite3* db = Sqlite();
    sqlite3_stmt *streets = nullptr, *near = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "SELECT b.minX, b.minY, b.maxX, b.maxY, s.name FROM streets AS s "
                             "JOIN street_bounds AS b ON b.id = s.rowid WHERE streets MATCH ?1 LIMIT 16",
                             -1, &streets, nullptr),
          db);
    Check(sqlite3_prepare_v2(db,
                             "SELECT r.id FROM buildings AS r JOIN houses AS h ON h.id = r.id "
                             "WHERE r.minX >= ?1 AND r.maxX <= ?2 AND r.minY >= ?3 AND r.maxY <= ?4 "
                             "AND h.number = ?5 AND h.street = ?6",
                             -1, &near, nullptr),
          db);
    size_t found = 0;
    for (auto _ : state) {
        sqlite3_bind_text(streets, 1, "\"street 42\"", -1, SQLITE_STATIC);
        while (sqlite3_step(streets) == SQLITE_ROW) {
            sqlite3_bind_int(near, 1, sqlite3_column_int(streets, 0) - kAroundStreet);
            sqlite3_bind_int(near, 2, sqlite3_column_int(streets, 2) + kAroundStreet);
            sqlite3_bind_int(near, 3, sqlite3_column_int(streets, 1) - kAroundStreet);
            sqlite3_bind_int(near, 4, sqlite3_column_int(streets, 3) + kAroundStreet);
            sqlite3_bind_text(near, 5, "5", -1, SQLITE_STATIC);
            sqlite3_bind_text(near, 6, reinterpret_cast<const char*>(sqlite3_column_text(streets, 4)), -1,
                              SQLITE_TRANSIENT);
            while (sqlite3_step(near) == SQLITE_ROW) ++found;
            sqlite3_reset(near);
        }
        sqlite3_reset(streets);
    }
    for (sqlite3_stmt* s : {streets, near}) sqlite3_finalize(s);
    if (found == 0) state.SkipWithError("nothing found");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SqliteFts5RTree)->Unit(benchmark::kMillisecond);

}  // namespace
