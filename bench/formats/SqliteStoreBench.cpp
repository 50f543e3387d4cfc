// The SQLite map store with 100,000 objects (points with a label and an attribute, and
// lines of five points): inserting them in one transaction through the store, beside the
// same rows inserted by the sqlite3 shell from a script; rectangle queries through the
// store's R*Tree, objects delivered per second (each decoded with its attributes); a small
// store opened and closed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/DataOutputStream.h"
#include "base/OutputStream.h"
#include "formats/sqlite/SqliteMapDataBase.h"
#include "geometry/Path.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;

namespace {

constexpr size_t kObjects = 100000;
constexpr int32_t kWorld = 10000000;

std::string TempName(const char* what) {
    return "/tmp/orvalis-sqlite-bench-" + std::to_string(::getpid()) + "-" + what + ".sqlite";
}

const std::vector<std::unique_ptr<MapObject>>& Objects() {
    static const std::vector<std::unique_ptr<MapObject>> objects = [] {
        std::vector<std::unique_ptr<MapObject>> v;
        std::mt19937 random(11);
        std::uniform_int_distribution<int32_t> position(0, kWorld), step(-400, 400);
        auto points = std::make_shared<String>("poi");
        auto lines = std::make_shared<String>("roads");
        for (size_t i = 0; i < kObjects; ++i) {
            const bool point = i % 2 == 0;
            auto o = MakeBasicMapObject(point ? points : lines, point ? MapObjectType::Point : MapObjectType::Line,
                                        nullptr, 0, 0);
            Contour& c = o->AppendContour();
            int32_t x = position(random), y = position(random);
            c.AppendPoint({x, y});
            if (!point)
                for (int k = 0; k < 4; ++k) c.AppendPoint({x += step(random), y += step(random)});
            o->SetLabel(String("Object " + std::to_string(i)));
            if (point) o->SetStringAttribute(String("amenity"), String("cafe"));
            o->SetFeatureInfo(FeatureInfo::FromValue(2048 + uint32_t(i % 7)));
            v.push_back(std::move(o));
        }
        return v;
    }();
    return objects;
}

TDataBaseCreateParam Param(const std::string& name) {
    TDataBaseCreateParam param;
    param.projection = String("+proj=merc +datum=WGS84");
    param.fileName = String(name);
    return param;
}

void StoreInsert(benchmark::State& state) {
    const auto& objects = Objects();
    const std::string name = TempName("insert");
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(name));
        state.ResumeTiming();
        db->InsertMapObjects(objects, false);
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    std::remove(name.c_str());
    state.SetItemsProcessed(int64_t(state.iterations() * objects.size()));
}
BENCHMARK(StoreInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::string Quoted(const MString& text) {
    std::string out = "'";
    for (char c : text.ToUtf8()) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The script of the rows the store writes for the objects, in one transaction.
std::string ShellScript() {
    static const char* hex = "0123456789abcdef";
    std::string script =
        "BEGIN;\nINSERT INTO orvalis_layer VALUES (0, 'poi');\n"
        "INSERT INTO orvalis_layer VALUES (1, 'roads');\n";
    const auto& objects = Objects();
    for (size_t i = 0; i < objects.size(); ++i) {
        const MapObject& o = *objects[i];
        const size_t id = i + 1;
        MemoryOutputStream buffer;
        DataOutputStream data(buffer);
        o.Write(data);
        std::string blob;
        for (uint8_t b : buffer.Bytes()) blob += {hex[b >> 4], hex[b & 15]};
        Rect r = o.Bounds();
        if (r.minX >= r.maxX || r.minY >= r.maxY) ++r.maxX, ++r.maxY;
        const int layer = o.Type() == MapObjectType::Point ? 0 : 1;
        script += "INSERT INTO orvalis_object VALUES (" + std::to_string(id) + "," + std::to_string(layer) + "," +
                  std::to_string(int(o.Type())) + "," + std::to_string(o.GetFeatureInfo().Value()) + ",x'" + blob +
                  "');\n";
        size_t position = 0;
        Text key, value;
        for (bool label = true; o.NextStringAttribute(position, key, value); label = false)
            if (!value.IsEmpty())
                script += "INSERT INTO orvalis_attrib VALUES (" + std::to_string(id) + "," +
                          (label ? std::string("'$'") : Quoted(key)) + "," + Quoted(value) + ");\n";
        script += "INSERT INTO orvalis_bounds VALUES (" + std::to_string(id) + "," + std::to_string(r.minX) + "," +
                  std::to_string(r.maxX) + "," + std::to_string(r.minY) + "," + std::to_string(r.maxY) + ");\n";
    }
    return script + "COMMIT;\n";
}

void ShellInsert(benchmark::State& state) {
    const std::string name = TempName("shell");
    const std::string scriptName = TempName("script") + ".sql";
    std::ofstream(scriptName) << ShellScript();
    const std::string command = "sqlite3 " + name + " < " + scriptName;
    for (auto _ : state) {
        state.PauseTiming();
        CSqliteDataBase::Create(Param(name));
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("the sqlite3 shell failed");
    }
    std::remove(name.c_str());
    std::remove(scriptName.c_str());
    state.SetItemsProcessed(int64_t(state.iterations() * kObjects));
}
BENCHMARK(ShellInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Opening a store of 100 objects and closing it: 0, the only store of its file, which
// switches it to WAL mode, holds its log and puts it back at the close; 1, a second store
// of a file that another store of the process keeps open; 2, a copy of that store.
void StoreOpenClose(benchmark::State& state) {
    const std::string name = TempName("open");
    {
        std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Create(Param(name));
        std::vector<std::unique_ptr<MapObject>> some;
        Result error;
        for (size_t i = 0; i < 100; ++i) some.push_back(Objects()[i]->Copy(error));
        db->InsertMapObjects(some, false);
    }
    std::unique_ptr<CSqliteDataBase> kept;
    if (state.range(0) > 0) kept = CSqliteDataBase::Open(name);
    for (auto _ : state) {
        if (state.range(0) == 2)
            benchmark::DoNotOptimize(kept->Copy(false));
        else
            benchmark::DoNotOptimize(CSqliteDataBase::Open(name));
    }
    kept.reset();
    std::remove(name.c_str());
}
// A fixed count of openings, so that instruction counts (callgrind) compare between builds.
BENCHMARK(StoreOpenClose)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Windows of the given side: about side^2 / 10^14 * 100,000 objects each, plus the lines
// that reach in.
// The store of the queries: made at their first run, removed when the program ends (with
// whatever SQLite keeps beside it), which looks that nothing of it is left.
class TQueryStoreFile {
public:
    TQueryStoreFile() { CSqliteDataBase::Create(Param(name))->InsertMapObjects(Objects(), false); }
    ~TQueryStoreFile() {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const std::string file = name + suffix;
            std::remove(file.c_str());
            if (::access(file.c_str(), F_OK) == 0) {
                std::fprintf(stderr, "StoreQuery left %s behind\n", file.c_str());
                std::_Exit(1);
            }
        }
    }
    const std::string name = TempName("query");
};

void StoreQuery(benchmark::State& state) {
    static const TQueryStoreFile file;
    std::unique_ptr<CSqliteDataBase> db = CSqliteDataBase::Open(file.name);
    const int32_t side = int32_t(state.range(0));
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> position(0, kWorld - side);
    std::unique_ptr<CMapDataContext> context = db->CreateContext();
    const String layers[] = {String("poi"), String("roads")};
    int64_t found = 0, queries = 0;
    for (auto _ : state) {
        const int32_t x = position(random), y = position(random);
        TMapDataQuery query;
        query.layer = &layers[queries & 1];
        query.clip = TClipRegion(Rect(x, y, x + side, y + side));
        if (context->StartQuery(query))
            while (std::unique_ptr<MapObject> o = context->Next()) ++found;
        ++queries;
    }
    state.SetItemsProcessed(found);
    state.counters["objects/query"] = double(found) / double(queries);
    state.counters["queries/s"] = benchmark::Counter(double(queries), benchmark::Counter::kIsRate);
}
BENCHMARK(StoreQuery)->Arg(100000)->Arg(1000000);

}  // namespace
