// SQLite map stores whose rows come from arbitrary bytes: a store made by the engine, then
// rows written straight into its tables with values of any SQLite type (the global
// attributes but the projection, layers, objects with their geometry blobs, bounds and
// attributes), and objects added through the store's own writer. The store is then opened
// through the accessor as an application opens it: opening, the layer list, the extent,
// queries of every layer, whole and clipped, and loads by id end in objects or a Result.
// The projection stays the engine's Web Mercator, which PROJ never looks up by name.
// Input: records of an operation byte and its fields (see Apply).
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Result.h"
#include "formats/sqlite/SqliteAccessor.h"
#include "formats/sqlite/SqliteMapDataBase.h"
#include "geometry/ClipRegion.h"
#include "geometry/Path.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;

namespace {

class TReader {
public:
    TReader(const uint8_t* data, size_t size) : iData(data), iSize(size) {}
    bool Empty() const { return iAt >= iSize; }
    uint8_t Byte() { return iAt < iSize ? iData[iAt++] : 0; }
    int64_t Int64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | Byte();
        return int64_t(v);
    }
    int32_t SmallInt() { return int8_t(Byte()); }
    std::string Bytes() {
        std::string text(Byte(), '\0');
        for (char& c : text) c = char(Byte());
        return text;
    }

private:
    const uint8_t* iData;
    size_t iSize;
    size_t iAt = 0;
};

// Binds a value of the type the input chooses: null, a small or any integer, text, a
// blob or a real number.
void BindValue(sqlite3_stmt* statement, int index, TReader& in) {
    switch (in.Byte() % 6) {
        case 0:
            sqlite3_bind_null(statement, index);
            break;
        case 1:
            sqlite3_bind_int64(statement, index, in.SmallInt());
            break;
        case 2:
            sqlite3_bind_int64(statement, index, in.Int64());
            break;
        case 3: {
            const std::string text = in.Bytes();
            sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case 4: {
            const std::string blob = in.Bytes();
            sqlite3_bind_blob(statement, index, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const int64_t bits = in.Int64();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            sqlite3_bind_double(statement, index, value);
        }
    }
}

// The statements that write rows straight into the store's tables, prepared once per process
// on the store's own connection (preparing them for every record took much of an input's
// time) and reset after each use, so that none holds a transaction open.
class TRowWriters {
public:
    explicit TRowWriters(sqlite3* connection) : iConnection(connection) {}
    ~TRowWriters() {
        for (auto& [sql, statement] : iStatements) sqlite3_finalize(statement);
    }
    sqlite3_stmt* Get(const char* sql) {
        for (auto& [known, statement] : iStatements)
            if (known == sql) return statement;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(iConnection, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            __builtin_trap();
        iStatements.emplace_back(sql, statement);
        return statement;
    }
    static void Run(sqlite3_stmt* statement) {
        sqlite3_step(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }

private:
    sqlite3* iConnection;
    std::vector<std::pair<const char*, sqlite3_stmt*>> iStatements;  // keyed by the literal's address
};

// One row of a table, its values chosen by the input; a row SQLite refuses is left out.
void InsertRow(TRowWriters& writers, const char* sql, int columns, TReader& in) {
    sqlite3_stmt* statement = writers.Get(sql);
    for (int i = 1; i <= columns; ++i) BindValue(statement, i, in);
    TRowWriters::Run(statement);
}

const char* const kGlobals[] = {"point_format", "x_axis_right", "y_axis_up", "data_set_name", "copyright"};

// Operation byte % 7: 0 a global attribute (by number) and its value; 1 a layer row; 2 an
// object row; 3 a bounds row; 4 an attribute row; 5 an object through the writer (kind,
// layer name, attributes, up to 16 points); 6 deletes a range of ids through the writer.
void Apply(CSqliteDataBase& store, TRowWriters& writers, TReader& in) {
    switch (in.Byte() % 7) {
        case 0: {
            sqlite3_stmt* statement = writers.Get(
                "INSERT OR REPLACE INTO orvalis_global (global_attrib_name, global_attrib_value) VALUES (?1, ?2)");
            sqlite3_bind_text(statement, 1, kGlobals[in.Byte() % 5], -1, SQLITE_STATIC);
            BindValue(statement, 2, in);
            TRowWriters::Run(statement);
            break;
        }
        case 1:
            InsertRow(writers, "INSERT OR REPLACE INTO orvalis_layer (layer_id, layer_name) VALUES (?1, ?2)", 2, in);
            break;
        case 2:
            InsertRow(writers,
                      "INSERT OR REPLACE INTO orvalis_object (id, layer_id, object_type, int_attrib, geometry)"
                      " VALUES (?1, ?2, ?3, ?4, ?5)",
                      5, in);
            break;
        case 3:
            InsertRow(
                writers,
                "INSERT OR REPLACE INTO orvalis_bounds (id, min_x, max_x, min_y, max_y) VALUES (?1, ?2, ?3, ?4, ?5)", 5,
                in);
            break;
        case 4:
            InsertRow(writers,
                      "INSERT OR REPLACE INTO orvalis_attrib (id, attrib_name, attrib_value) VALUES (?1, ?2, ?3)", 3,
                      in);
            break;
        case 5: {
            const int32_t kind = in.Byte() % 3;
            const String layer(in.Bytes());
            const String attributes(in.Bytes());
            Outline outline;
            Contour& contour = outline.AppendContour();
            for (int i = in.Byte() % 17; i > 0; --i)
                contour.AppendPoint(OutlinePoint(int32_t(in.Int64()), int32_t(in.Int64())));
            contour.SetClosed(kind == 2);
            uint64_t id = 0;
            try {
                store.InsertMapObject(kind, layer, outline, attributes, FeatureInfo(), id, false);
            } catch (const Result&) {
            }
            break;
        }
        default: {
            uint64_t count = 0;
            const uint64_t first = uint64_t(in.Int64());
            try {
                store.DeleteMapObjects(first, first + in.Byte(), count, String());
            } catch (const Result&) {
            }
        }
    }
}

// What an application reads: layers, extent, every object of every layer (whole and in the
// middle of the extent), each loaded again by id.
void ReadAll(CMapDataBase& dataBase) {
    const Rect extent = dataBase.Extent();
    const Rect middle(int32_t((int64_t(extent.minX) * 3 + extent.maxX) / 4),
                      int32_t((int64_t(extent.minY) * 3 + extent.maxY) / 4),
                      int32_t((int64_t(extent.minX) + int64_t(extent.maxX) * 3) / 4),
                      int32_t((int64_t(extent.minY) + int64_t(extent.maxY) * 3) / 4));
    std::vector<uint64_t> ids;
    for (const Rect& clip : {Rect(), middle}) {
        try {
            dataBase.FindObjectsInAllLayers(TClipRegion(clip), [&](std::unique_ptr<MapObject> object) {
                if (!object) __builtin_trap();
                if (ids.size() < 64) ids.push_back(object->Id());
                return true;
            });
        } catch (const Result&) {
        }
    }
    for (uint64_t id : ids) {
        try {
            dataBase.LoadObject(id);
        } catch (const Result&) {
        }
    }
}

// The store the inputs write into, made once per process: making it (SQLite parsing and
// creating the schema, the R*Tree's among it) took most of each input's time. After each
// input it is brought back to what Create left, through a connection of its own: the
// globals as they were written, every other table empty. The store sees another
// connection's change as it sees any other program's, and re-reads its layer list and
// extent, empty again as after Create. Emptying at the end rather than the start frees
// what the input made (layer names, cached pages) within the input: memory kept from one
// input to the next looks to libFuzzer like a leak, and it runs the input again to check.
class TStore {
public:
    TStore() {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        param.fileName = String(iName);
        iStore = CSqliteDataBase::Create(param);
        // Durability and a journal file per write are no part of what is tested.
        Exec(iStore->Connection(), "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY");
        iWriters = std::make_unique<TRowWriters>(iStore->Connection());
        if (sqlite3_open_v2(iName.c_str(), &iEmptier, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) __builtin_trap();
        Exec(iEmptier,
             "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;"
             " CREATE TEMP TABLE created_globals AS SELECT * FROM main.orvalis_global");
        for (const char* sql :
             {"BEGIN", "DELETE FROM main.orvalis_global",
              "INSERT INTO main.orvalis_global SELECT * FROM temp.created_globals", "DELETE FROM main.orvalis_layer",
              "DELETE FROM main.orvalis_object", "DELETE FROM main.orvalis_bounds", "DELETE FROM main.orvalis_attrib",
              "COMMIT"}) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(iEmptier, sql, -1, &statement, nullptr) != SQLITE_OK) __builtin_trap();
            iEmpty.push_back(statement);
        }
    }
    ~TStore() {
        for (sqlite3_stmt* statement : iEmpty) sqlite3_finalize(statement);
        sqlite3_close_v2(iEmptier);
        iWriters.reset();
        iStore.reset();
        std::remove(iName.c_str());
    }

    CSqliteDataBase& Store() { return *iStore; }
    TRowWriters& Writers() { return *iWriters; }
    const std::string& Name() const { return iName; }

    void Empty() {
        for (sqlite3_stmt* statement : iEmpty) {
            if (sqlite3_step(statement) != SQLITE_DONE) __builtin_trap();
            sqlite3_reset(statement);
        }
        iStore->UpdateLayers();
        if (iStore->LayerCount() != 0 || !iStore->Extent().IsEmpty()) __builtin_trap();
        sqlite3_db_release_memory(iStore->Connection());
        sqlite3_db_release_memory(iEmptier);
    }

private:
    static void Exec(sqlite3* connection, const char* sql) {
        if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK) __builtin_trap();
    }

    // A file of this process in memory (SQLite needs a name for the other connections).
    const std::string iName = "/dev/shm/fuzz_sqlite_store_" + std::to_string(getpid()) + ".sqlite";
    std::unique_ptr<CSqliteDataBase> iStore;
    std::unique_ptr<TRowWriters> iWriters;
    sqlite3* iEmptier = nullptr;
    std::vector<sqlite3_stmt*> iEmpty;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CSqliteAccessor accessor;
    static TStore file;
    if (size > 8192) return 0;
    TReader in(data, size);
    for (int records = 0; records < 64 && !in.Empty(); ++records) Apply(file.Store(), file.Writers(), in);
    try {
        std::unique_ptr<CMapDataBase> opened = accessor.OpenFile(String(file.Name()));
        ReadAll(*opened);
    } catch (const Result&) {
    }
    file.Empty();
    return 0;
}
