#include "formats/sqlite/SqliteMapDataBase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/FilePin.h"
#include "base/HeldFiles.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "formats/sqlite/SqliteOpenHandoff.h"
#include "formats/sqlite/SqliteStoreFile.h"
#include "geometry/Path.h"
#include "geometry/Projection.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

constexpr int32_t kPointFormatMapUnits = 8;
constexpr int32_t kPointFormatMetres = 2;
// Map units per stored unit in whole-metre files.
constexpr int32_t kMetreShift = 5;

[[noreturn]] void ThrowSqlite(int code) { throw Result(ErrorCode::SqliteBase + uint32_t(code)); }

void Check(int code) {
    if (code != SQLITE_OK) ThrowSqlite(code);
}

// Resets a statement when the scope ends, so that a throw in between leaves no statement
// running (a running statement would hold on to the state of the file it began in).
class TResetOnExit {
public:
    explicit TResetOnExit(sqlite3_stmt* statement) : iStatement(statement) {}
    ~TResetOnExit() {
        sqlite3_reset(iStatement);
        sqlite3_clear_bindings(iStatement);
    }
    TResetOnExit(const TResetOnExit&) = delete;
    TResetOnExit& operator=(const TResetOnExit&) = delete;

private:
    sqlite3_stmt* iStatement;
};

// Steps a statement that returns no rows once and resets it: SQLITE_OK or the failure.
int Run(sqlite3_stmt* statement) {
    TResetOnExit reset(statement);
    const int code = sqlite3_step(statement);
    return code == SQLITE_DONE || code == SQLITE_ROW ? SQLITE_OK : code;
}

int BindText(sqlite3_stmt* statement, int index, const MString& text) {
    const std::string utf8 = text.ToUtf8();
    return sqlite3_bind_text64(statement, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int BindText(sqlite3_stmt* statement, int index, const char* utf8) {
    return sqlite3_bind_text(statement, index, utf8, -1, SQLITE_STATIC);
}

// A text column as a String; null reads as empty.
String ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text) return String();
    return String(text, size_t(sqlite3_column_bytes(statement, column)));
}

TSqliteStatement Prepare(sqlite3* connection, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
    TSqliteStatement owned(statement);
    Check(code);
    return owned;
}

void Execute(sqlite3* connection, const char* sql) {
    TSqliteStatement statement = Prepare(connection, sql);
    Check(Run(statement.get()));
}

int32_t Saturated(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

// Whole metres to map units, saturating.
Rect TimesThirtyTwo(const Rect& r) {
    return {Saturated(int64_t(r.minX) * 32), Saturated(int64_t(r.minY) * 32), Saturated(int64_t(r.maxX) * 32),
            Saturated(int64_t(r.maxY) * 32)};
}

int32_t DivideBy32Rounded(int32_t v) {
    const int64_t w = int64_t(v);
    return int32_t(w >= 0 ? (w + 16) >> kMetreShift : -((-w + 16) >> kMetreShift));
}

// The path in whole metres, each coordinate rounded half away from zero.
Outline InMetres(const MPath& path) {
    Outline metres(path);
    for (Contour& contour : metres.Contours()) {
        OutlinePoint* p = contour.OutlinePointData();
        for (size_t i = 0, n = contour.PointCount(); i < n; ++i) {
            p[i].x = DivideBy32Rounded(p[i].x);
            p[i].y = DivideBy32Rounded(p[i].y);
        }
    }
    return metres;
}

// The bounds row of a path: its Rect, made one unit wider and taller when it has no area
// (a point becomes 1 x 1), saturating at the top of the int32 range.
Rect BoundsRow(const MPath& path) {
    Rect b = path.Bounds();
    if (b.minX >= b.maxX || b.minY >= b.maxY) {
        b.maxX = Saturated(int64_t(b.maxX) + 1);
        b.maxY = Saturated(int64_t(b.maxY) + 1);
    }
    return b;
}

const char* const kCreateTables[] = {
    "CREATE TABLE orvalis_global (global_attrib_name TEXT NOT NULL PRIMARY KEY, global_attrib_value TEXT)",
    "CREATE TABLE orvalis_layer (layer_id INTEGER NOT NULL PRIMARY KEY, layer_name TEXT NOT NULL)",
    ("CREATE TABLE orvalis_object (id INTEGER NOT NULL PRIMARY KEY,"
     " layer_id INTEGER NOT NULL REFERENCES orvalis_layer (layer_id), object_type INTEGER NOT NULL,"
     " int_attrib INTEGER NOT NULL, geometry BLOB NOT NULL)"),
    "CREATE VIRTUAL TABLE orvalis_bounds USING rtree_i32 (id, min_x, max_x, min_y, max_y)",
    ("CREATE TABLE orvalis_attrib (id INTEGER NOT NULL REFERENCES orvalis_object (id), attrib_name TEXT NOT NULL,"
     " attrib_value TEXT NOT NULL, PRIMARY KEY (id, attrib_name))"),
};

// Refuses attributes whose rows would overwrite one another: the label is kept under the
// key "$", and (id, key) is the attribute table's key, so an item "$" or a key given twice
// would silently replace a row. Items with empty values are not stored and do not count.
void CheckAttributeKeys(const MString& attributes) {
    std::vector<std::u16string_view> keys;
    size_t position = 0;
    Text key, value;
    for (bool label = true; attributes.NextAttribute(position, key, value); label = false) {
        if (label || value.IsEmpty()) continue;
        if (key.View() == u"$") throw Result(ErrorCode::InvalidArgument);
        keys.push_back(key.View());
    }
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) throw Result(ErrorCode::InvalidArgument);
}

// The row of a global value, stepped onto; a missing value is a damaged store.
TSqliteStatement SelectGlobal(sqlite3* connection, const char* name) {
    TSqliteStatement statement =
        Prepare(connection, "SELECT global_attrib_value FROM orvalis_global WHERE global_attrib_name = ?1");
    Check(BindText(statement.get(), 1, name));
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) throw Result(ErrorCode::Corrupt);
    if (step != SQLITE_ROW) ThrowSqlite(step);
    return statement;
}

// Result 11 unless the file begins as an SQLite file; 15 for an empty name, 6 when it
// cannot be opened, SqliteBase + SQLITE_CANTOPEN when no descriptor is left to open it, 9
// when it cannot be read.
void CheckSqliteHeader(const std::string& fileName) {
    if (fileName.empty()) throw Result(ErrorCode::InvalidArgument);
    const TFileDescriptor file(fileName);
    if (file.Get() < 0) {
        if (OutOfDescriptors(errno)) ThrowSqlite(SQLITE_CANTOPEN);
        throw Result(ErrorCode::NotFound);
    }
    if (!BeginsAsSqliteFile(file.Get())) throw Result(ErrorCode::UnknownDataFormat);
}

// The name of a file for SQLite as a URI, which takes parameters: bytes other than
// letters, digits, "/", "-", ".", "_" and "~" as "%XX".
std::string FileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("/-._~").find(c) != std::string_view::npos)
            uri += c;
        else
            uri += {'%', hex[byte >> 4], hex[byte & 15]};
    }
    return uri;
}

// A file in WAL mode in a directory where SQLite cannot make its shared-memory file (a
// read-only directory or medium) does not read the usual way. Without a -wal file beside
// it no program writes it (a writer in WAL mode has one), and the file alone holds the
// store: it is then read as a file that does not change (read-only, without locks). Else
// the connection is kept, and its failure shows when the store is read.
TSqliteConnection ReadableConnection(TSqliteConnection connection, const std::string& path) {
    if (ExecuteSqlite(connection.get(), "PRAGMA schema_version") == SQLITE_OK) return connection;
    const int failure = sqlite3_extended_errcode(connection.get());
    if (failure != SQLITE_READONLY_DIRECTORY && failure != SQLITE_READONLY_CANTINIT) return connection;
    if (::access((path + "-wal").c_str(), F_OK) == 0 || errno != ENOENT) return connection;
    int code = SQLITE_OK;
    TSqliteConnection unchanging =
        OpenSqliteConnection(FileUri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, code);
    return unchanging ? std::move(unchanging) : std::move(connection);
}

}  // namespace

// Opening and creating

std::unique_ptr<CSqliteDataBase> CSqliteDataBase::Open(const std::string& fileName) {
    CheckSqliteHeader(fileName);
    return OpenStore(fileName, nullptr);
}

std::unique_ptr<CSqliteDataBase> CSqliteDataBase::OpenStore(const std::string& fileName, TSqliteOpenHandoff* prepared) {
    // Every store of the process on the file shares it, whatever name opened it. It stays
    // alive until the lock on it has gone.
    const std::shared_ptr<TSqliteStoreFile> file = TSqliteStoreFile::Find(fileName);
    const std::unique_lock<std::mutex> setUp = file->LockSetUp();
    // The first store of the file has, before SQLite reads anything, what its connection, the
    // switch to WAL mode and the log will need (SqliteOpenHandoff.h): refused when it cannot.
    TSqliteOpenHandoff own;
    TSqliteOpenHandoff* handoff = prepared;
    if (!handoff && !file->IsSetUp() && !file->Temporary() && own.PrepareFile(file->Path())) handoff = &own;
    std::unique_ptr<CSqliteDataBase> dataBase(new CSqliteDataBase);
    dataBase->iFileName = fileName;
    // Ends before the store may close (on a failure) and the file's last close opens it again.
    const TSqliteOpenHandoff::TScope handing(handoff);
    dataBase->OpenFile(file);
    // Only once the file has shown itself a store: another program's file is not touched.
    // The connection has read the file, through its log when it is in WAL mode.
    sqlite3* connection = dataBase->iConnection.get();
    file->SetUp(connection, !sqlite3_db_readonly(connection, "main"), kSqliteBusyTimeoutMilliseconds, handoff);
    return dataBase;
}

std::unique_ptr<CSqliteDataBase> CSqliteDataBase::Create(const TDataBaseCreateParam& param) {
    if (param.fileName.IsEmpty()) return CreateReplacement(param);
    const std::string fileName = param.fileName.ToUtf8();
    // Marked as a file the stores switch to WAL mode (SqliteStoreFile.h): its store does so
    // once it is in place, without writing the mark first.
    std::unique_ptr<CSqliteDataBase> replacement = CreateReplacement(param, true);
    // What the store needs once its file is in place is made before that, so that nothing
    // it opens then can fail for want of a descriptor: the file's descriptor for its
    // connection, and the journal, -wal and -shm of the switch to WAL mode with their pins
    // (SqliteOpenHandoff.h; the file carries the mark already). The -wal and -shm cannot be
    // made beside the file it replaces before the rename: other programs would take them for
    // that file's. Where no unnamed file can be made there, the creation is refused before the
    // file it replaces is touched when the process has too few descriptors left for the store
    // (the header check, the connection and the log; the replacement's own come free as it
    // closes).
    TSqliteOpenHandoff handoff;
    const std::string path = AbsoluteFileName(fileName);
    if (path.empty()) ThrowSqlite(SQLITE_CANTOPEN);
    if (!handoff.PrepareReplacement(path) && !DescriptorsLeft(kStoreLogDescriptors + 2)) ThrowSqlite(SQLITE_CANTOPEN);
    if (!handoff.OpenFileFor(replacement->iFileName, path)) ThrowSqlite(SQLITE_CANTOPEN);
    Replace(std::move(replacement));
    std::unique_ptr<CSqliteDataBase> dataBase = OpenStore(fileName, &handoff);
    sqlite3_extended_result_codes(dataBase->iConnection.get(), 1);
    return dataBase;
}

std::unique_ptr<CSqliteDataBase> CSqliteDataBase::CreateReplacement(const TDataBaseCreateParam& param) {
    return CreateReplacement(param, false);
}

std::unique_ptr<CSqliteDataBase> CSqliteDataBase::CreateReplacement(const TDataBaseCreateParam& param, bool marked) {
    std::unique_ptr<CSqliteDataBase> dataBase(new CSqliteDataBase);
    const std::string fileName = param.fileName.ToUtf8();
    if (fileName.empty()) {
        // SQLite's memory databases are private to one connection; a file can be shared
        // with copies.
        dataBase->iFile = TSqliteStoreFile::MakeTemporary();
        dataBase->CreateFile(param, dataBase->iFile ? dataBase->iFile->Path() : ":memory:", false);
        return dataBase;
    }
    CheckReplaceable(fileName);
    dataBase->iWrittenFile = MakeFileBeside(fileName);
    dataBase->iReplacedFile = fileName;
    dataBase->iFileName = dataBase->iWrittenFile.Name();
    dataBase->CreateFile(param, dataBase->iWrittenFile.SqliteName(), marked);
    return dataBase;
}

void CSqliteDataBase::Replace(std::unique_ptr<CSqliteDataBase> replacement) {
    const std::string target = std::move(replacement->iReplacedFile);
    TWrittenFile written = std::move(replacement->iWrittenFile);
    // Closed in rollback mode: the file alone holds the store. Its lock stays with written.
    replacement.reset();
    if (target.empty()) return;
    ReplaceFile(written, target);
}

CSqliteDataBase::~CSqliteDataBase() = default;

CSqliteDataBase::TCountedClose::~TCountedClose() {
    if (store.iFile && store.iConnection) store.iFile->CloseConnection(store.iConnection);
}

bool CSqliteDataBase::StoredIn(const std::string& fileName) const {
    return iFile && TSqliteStoreFile::FindOpen(fileName) == iFile;
}

void CSqliteDataBase::Checkpoint() {
    TSqliteStatement statement = Prepare(iConnection.get(), "PRAGMA wal_checkpoint(PASSIVE)");
    // Busy: another connection is checkpointing.
    const int step = sqlite3_step(statement.get());
    if (step != SQLITE_ROW && step != SQLITE_DONE && step != SQLITE_BUSY) ThrowSqlite(step);
}

void CSqliteDataBase::OpenFile(std::shared_ptr<TSqliteStoreFile> file) {
    SetFileType(FileType::Sqlite);
    iFile = std::move(file);
    int code = SQLITE_OK, systemError = 0;
    TSqliteConnection connection = OpenSqliteConnection(iFile->Path(), SQLITE_OPEN_READWRITE, code, &systemError);
    if (!connection) {
        if (OutOfDescriptors(systemError)) ThrowSqlite(SQLITE_CANTOPEN);
        throw Result(ErrorCode::General);
    }
    // Opened read-only for want of a descriptor (which another thread gave back in between),
    // not because the file may not be written: such a store would never write. Refused
    // before anything is written, and before the connection opens anything else.
    if (sqlite3_db_readonly(connection.get(), "main") == 1 && OpenedReadOnlyForWantOfDescriptors(iFile->Path()))
        ThrowSqlite(SQLITE_CANTOPEN);
    if (!iFile->Temporary()) connection = ReadableConnection(std::move(connection), iFile->Path());
    // Counted from here on, and closed through the file.
    iConnection = std::move(connection);
    iFile->ConnectionOpened();
    if (iFile->Temporary()) SkipSyncing();
    ReadStore();
}

void CSqliteDataBase::CopyPrivate(CSqliteDataBase& source) {
    SetFileType(FileType::Sqlite);
    int code = SQLITE_OK;
    iConnection = OpenSqliteConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, code);
    if (!iConnection) ThrowSqlite(code);
    sqlite3_extended_result_codes(iConnection.get(), 1);
    sqlite3_backup* backup = sqlite3_backup_init(iConnection.get(), "main", source.iConnection.get(), "main");
    if (!backup) ThrowSqlite(sqlite3_extended_errcode(iConnection.get()));
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE) ThrowSqlite(step);
    Check(finish);
    ReadStore();
}

void CSqliteDataBase::ReadStore() {
    const int64_t pointFormat = ReadIntGlobal("point_format");
    if (pointFormat == kPointFormatMetres)
        iCoordinatesInMetres = true;
    else if (pointFormat != kPointFormatMapUnits)
        throw Result(ErrorCode::Unimplemented);
    const int64_t xAxisRight = ReadIntGlobal("x_axis_right");
    const int64_t yAxisUp = ReadIntGlobal("y_axis_up");
    if (xAxisRight == 0 || yAxisUp == 0) throw Result(ErrorCode::Unimplemented);

    SetDataSetName(ReadTextGlobal("data_set_name"));
    SetCopyright(ReadTextGlobal("copyright"));
    // Objects leave the store in map units whatever the file holds, so the projection
    // always has 32 map units to the metre.
    const String definition = ReadTextGlobal("proj4_param");
    if (!definition.IsEmpty())
        SetProjection(std::make_unique<OrvalisCore::Projection>(TProjectionUnits{0, 5}, definition));

    // The version first: a change made while the rest is read shows up at the next check.
    iDataVersion = DataVersion();
    SetExtent(ComputeExtent());
    ReadLayers();
}

void CSqliteDataBase::ReadLayers() {
    TSqliteStatement layers =
        Prepare(iConnection.get(), "SELECT layer_id, layer_name FROM orvalis_layer ORDER BY layer_id");
    std::vector<std::shared_ptr<String>> names;
    std::vector<int64_t> ids;
    int step;
    while ((step = sqlite3_step(layers.get())) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(layers.get(), 0));
        names.push_back(std::make_shared<String>(ColumnText(layers.get(), 1)));
    }
    if (step != SQLITE_DONE) ThrowSqlite(step);
    SetLayers(std::move(names));
    iLayerIds = std::move(ids);
}

int32_t CSqliteDataBase::LayerPosition(int64_t layerId) const {
    const auto it = std::lower_bound(iLayerIds.begin(), iLayerIds.end(), layerId);
    return it != iLayerIds.end() && *it == layerId ? int32_t(it - iLayerIds.begin()) : -1;
}

int64_t CSqliteDataBase::DataVersion() {
    sqlite3_stmt* s = Cached(iDataVersionPragma, iConnection.get(), "PRAGMA data_version");
    TResetOnExit reset(s);
    const int step = sqlite3_step(s);
    if (step != SQLITE_ROW) ThrowSqlite(step == SQLITE_DONE ? SQLITE_ERROR : step);
    return sqlite3_column_int64(s, 0);
}

bool CSqliteDataBase::RefreshIfChanged() {
    const int64_t version = DataVersion();
    if (version == iDataVersion) return false;
    SetExtent(ComputeExtent());
    ReadLayers();
    iDataVersion = version;
    return true;
}

void CSqliteDataBase::CreateFile(const TDataBaseCreateParam& param, const std::string& sqliteName, bool marked) {
    SetFileType(FileType::Sqlite);
    if (!param.projection.IsEmpty())
        SetProjection(std::make_unique<OrvalisCore::Projection>(TProjectionUnits{0, 5}, param.projection));
    SetDataSetName(param.dataSetName);
    SetCopyright(param.copyright);

    int code = SQLITE_OK;
    iConnection =
        OpenSqliteConnection(sqliteName, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, code);
    if (!iConnection) ThrowSqlite(code);
    if (iFile) iFile->ConnectionOpened();
    sqlite3_extended_result_codes(iConnection.get(), 1);
    if (iFile) {
        // A temporary file, which no other store has yet.
        iFileName = iFile->Path();
        SkipSyncing();
        iFile->SetUp(iConnection.get(), true, kSqliteBusyTimeoutMilliseconds, nullptr);
    }

    iDataVersion = DataVersion();
    InTransaction([&] {
        for (const char* sql : kCreateTables) Execute(iConnection.get(), sql);
        WriteIntGlobal("point_format", kPointFormatMapUnits);
        WriteIntGlobal("x_axis_right", 1);
        WriteIntGlobal("y_axis_up", 1);
        WriteTextGlobal("proj4_param", param.projection);
        WriteTextGlobal("data_set_name", param.dataSetName);
        WriteTextGlobal("copyright", param.copyright);
        if (marked) WriteTextGlobal(kSwitchMarkName, String(kSwitchMarkValue));
    });
}

std::unique_ptr<CMapDataContext> CSqliteDataBase::CreateContext() { return std::make_unique<CSqliteContext>(*this); }

std::unique_ptr<CMapDataBase> CSqliteDataBase::Copy(bool) {
    std::unique_ptr<CSqliteDataBase> copy(new CSqliteDataBase);
    copy->iFileName = iFileName;
    if (iFile) {
        // The file is known to be a store; its name may lead to another file by now, which
        // must not be opened with this store's log, or the log may have gone elsewhere
        // (the folder was renamed and the file moved back out of it): a connection opened
        // by the name would then make another log there.
        if (!iFile->LogAtPath()) ThrowSqlite(SQLITE_BUSY);
        copy->OpenFile(iFile);
        iFile->HoldLog(copy->iConnection.get());
    } else {
        copy->CopyPrivate(*this);
    }
    return copy;
}

void CSqliteDataBase::SkipSyncing() { Execute(iConnection.get(), "PRAGMA synchronous = OFF"); }

// Globals

int64_t CSqliteDataBase::ReadIntGlobal(const char* name) {
    return sqlite3_column_int64(SelectGlobal(iConnection.get(), name).get(), 0);
}

String CSqliteDataBase::ReadTextGlobal(const char* name) {
    return ColumnText(SelectGlobal(iConnection.get(), name).get(), 0);
}

void CSqliteDataBase::WriteIntGlobal(const char* name, int64_t value) {
    TSqliteStatement statement =
        Prepare(iConnection.get(),
                "INSERT OR REPLACE INTO orvalis_global (global_attrib_name, global_attrib_value) VALUES (?1, ?2)");
    Check(BindText(statement.get(), 1, name));
    Check(sqlite3_bind_int64(statement.get(), 2, value));
    Check(Run(statement.get()));
}

void CSqliteDataBase::WriteTextGlobal(const char* name, const MString& value) {
    TSqliteStatement statement =
        Prepare(iConnection.get(),
                "INSERT OR REPLACE INTO orvalis_global (global_attrib_name, global_attrib_value) VALUES (?1, ?2)");
    Check(BindText(statement.get(), 1, name));
    Check(BindText(statement.get(), 2, value));
    Check(Run(statement.get()));
}

Rect CSqliteDataBase::ComputeExtent() {
    TSqliteStatement statement =
        Prepare(iConnection.get(), "SELECT min(min_x), min(min_y), max(max_x), max(max_y) FROM orvalis_bounds");
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) throw Result(ErrorCode::Corrupt);
    if (step != SQLITE_ROW) ThrowSqlite(step);
    // An empty table gives nulls, which read as 0.
    sqlite3_stmt* s = statement.get();
    const Rect extent(Saturated(sqlite3_column_int64(s, 0)), Saturated(sqlite3_column_int64(s, 1)),
                      Saturated(sqlite3_column_int64(s, 2)), Saturated(sqlite3_column_int64(s, 3)));
    return iCoordinatesInMetres ? TimesThirtyTwo(extent) : extent;
}

Rect CSqliteDataBase::StoredRect(const Rect& r) const {
    if (!iCoordinatesInMetres) return r;
    const auto floorDiv = [](int32_t v) { return int32_t(int64_t(v) >> kMetreShift); };
    const auto ceilDiv = [](int32_t v) { return int32_t((int64_t(v) + 31) >> kMetreShift); };
    return {floorDiv(r.minX), floorDiv(r.minY), ceilDiv(r.maxX), ceilDiv(r.maxY)};
}

sqlite3_stmt* CSqliteDataBase::Cached(TSqliteStatement& slot, sqlite3* connection, const char* sql) {
    if (!slot) slot = Prepare(connection, sql);
    return slot.get();
}

// Writing

template <class TBody>
void CSqliteDataBase::InTransaction(TBody&& body) {
    sqlite3* connection = iConnection.get();
    std::vector<std::shared_ptr<String>> layers;
    std::vector<int64_t> layerIds;
    Rect extent;
    bool begun = false;
    try {
        // The write lock is taken at once, so that the layer list and extent brought up to
        // date here stay true until the commit: no other connection can write in between.
        Check(Run(Cached(iBegin, connection, "BEGIN IMMEDIATE")));
        RefreshIfChanged();
        layers = Layers();
        layerIds = iLayerIds;
        extent = Extent();
        begun = true;
        body();
        Check(Run(Cached(iCommit, connection, "COMMIT")));
    } catch (...) {
        // The layer list and the extent may have grown with rows that are now gone.
        if (begun) {
            SetLayers(std::move(layers));
            iLayerIds = std::move(layerIds);
            SetExtent(extent);
        }
        // No transaction is open when BEGIN failed or SQLite rolled back on its own.
        if (!sqlite3_get_autocommit(connection)) Check(Run(Cached(iRollback, connection, "ROLLBACK")));
        throw;
    }
}

int32_t CSqliteDataBase::InsertObjectRows(int32_t kind, const MString& layer, const MPath& path,
                                          const MString& attributes, FeatureInfo info, uint64_t& id, bool replace) {
    if (path.PointCount() == 0) return 1;
    sqlite3* connection = iConnection.get();
    int code;

    if (id != 0 && !replace) {
        // The stored object is kept and the new one dropped.
        sqlite3_stmt* exists = Cached(iObjectExists, connection, "SELECT 1 FROM orvalis_object WHERE id = ?1");
        TResetOnExit reset(exists);
        if ((code = sqlite3_bind_int64(exists, 1, int64_t(id)))) return code;
        code = sqlite3_step(exists);
        if (code == SQLITE_ROW) return SQLITE_OK;
        if (code != SQLITE_DONE) return code;
    }

    int64_t layerId;
    if (const int32_t position = LayerIndex(layer); position >= 0) {
        layerId = iLayerIds[size_t(position)];
    } else {
        // The next id after the largest, whatever gaps the ids have.
        if (!iLayerIds.empty() && iLayerIds.back() == INT64_MAX) return SQLITE_FULL;
        layerId = iLayerIds.empty() ? 0 : iLayerIds.back() + 1;
        sqlite3_stmt* s =
            Cached(iInsertLayer, connection, "INSERT INTO orvalis_layer (layer_id, layer_name) VALUES (?1, ?2)");
        if ((code = sqlite3_bind_int64(s, 1, layerId)) || (code = BindText(s, 2, layer)) || (code = Run(s)))
            return code;
        AddLayer(layer);
        iLayerIds.push_back(layerId);
    }

    Outline metres;
    const MPath& stored = iCoordinatesInMetres ? (metres = InMetres(path)) : path;
    MemoryOutputStream buffer;
    DataOutputStream data(buffer);
    stored.Write(data);
    const Rect bounds = BoundsRow(stored);

    if (id != 0 && replace) {
        // The replaced object's attributes and bounds go with it.
        sqlite3_stmt* a = Cached(iDeleteAttributesOfId, connection, "DELETE FROM orvalis_attrib WHERE id = ?1");
        sqlite3_stmt* b = Cached(iDeleteBoundsOfId, connection, "DELETE FROM orvalis_bounds WHERE id = ?1");
        if ((code = sqlite3_bind_int64(a, 1, int64_t(id))) || (code = Run(a)) ||
            (code = sqlite3_bind_int64(b, 1, int64_t(id))) || (code = Run(b)))
            return code;
    }

    sqlite3_stmt* s;
    if (id == 0)
        s = Cached(iInsertObject, connection,
                   "INSERT INTO orvalis_object (layer_id, object_type, int_attrib, geometry) VALUES (?2, ?3, ?4, ?5)");
    else if (replace)
        s = Cached(iReplaceObject, connection,
                   "INSERT OR REPLACE INTO orvalis_object (id, layer_id, object_type, int_attrib, geometry)"
                   " VALUES (?1, ?2, ?3, ?4, ?5)");
    else
        s = Cached(iInsertObjectWithId, connection,
                   "INSERT INTO orvalis_object (id, layer_id, object_type, int_attrib, geometry)"
                   " VALUES (?1, ?2, ?3, ?4, ?5)");
    if ((id != 0 && (code = sqlite3_bind_int64(s, 1, int64_t(id)))) || (code = sqlite3_bind_int64(s, 2, layerId)) ||
        (code = sqlite3_bind_int64(s, 3, kind)) || (code = sqlite3_bind_int64(s, 4, int32_t(info.Value()))) ||
        (code = sqlite3_bind_blob64(s, 5, buffer.Data(), buffer.Size(), SQLITE_STATIC)) || (code = Run(s)))
        return code;
    const int64_t newId = sqlite3_last_insert_rowid(connection);

    // Keys were checked to be distinct (CheckAttributeKeys), so no row replaces another.
    sqlite3_stmt* a = Cached(iInsertAttribute, connection,
                             "INSERT INTO orvalis_attrib (id, attrib_name, attrib_value) VALUES (?1, ?2, ?3)");
    size_t position = 0;
    Text key, value;
    for (bool label = true; attributes.NextAttribute(position, key, value); label = false) {
        if (value.IsEmpty()) continue;
        if ((code = sqlite3_bind_int64(a, 1, newId)) || (code = label ? BindText(a, 2, "$") : BindText(a, 2, key)) ||
            (code = BindText(a, 3, value)) || (code = Run(a)))
            return code;
    }

    sqlite3_stmt* b = Cached(iInsertBounds, connection,
                             "INSERT INTO orvalis_bounds (id, min_x, max_x, min_y, max_y) VALUES (?1, ?2, ?3, ?4, ?5)");
    if ((code = sqlite3_bind_int64(b, 1, newId)) || (code = sqlite3_bind_int(b, 2, bounds.minX)) ||
        (code = sqlite3_bind_int(b, 3, bounds.maxX)) || (code = sqlite3_bind_int(b, 4, bounds.minY)) ||
        (code = sqlite3_bind_int(b, 5, bounds.maxY)) || (code = Run(b)))
        return code;

    Rect extent = Extent();
    extent.Combine(iCoordinatesInMetres ? TimesThirtyTwo(bounds) : bounds);
    SetExtent(extent);
    id = uint64_t(newId);
    return SQLITE_OK;
}

void CSqliteDataBase::InsertMapObject(int32_t kind, const MString& layer, const MPath& geometry,
                                      const MString& attributes, FeatureInfo info, uint64_t& id, bool replace) {
    if (kind == int32_t(MapObjectType::Array)) throw Result(ErrorCode::Unimplemented);
    if (kind < 0 || kind > 2) throw Result(ErrorCode::InvalidArgument);
    CheckAttributeKeys(attributes);
    uint64_t newId = id;
    InTransaction([&] {
        const int32_t code = InsertObjectRows(kind, layer, geometry, attributes, info, newId, replace);
        if (code == 1) throw Result(ErrorCode::General);
        Check(code);
    });
    id = newId;
}

void CSqliteDataBase::InsertMapObjects(const std::vector<std::unique_ptr<MapObject>>& objects, bool) {
    InTransaction([&] {
        for (const std::unique_ptr<MapObject>& object : objects) {
            if (object->Type() == MapObjectType::Array) throw Result(ErrorCode::Unimplemented);
            CheckAttributeKeys(object->StringAttributes());
            uint64_t id = 0;
            const int32_t code = InsertObjectRows(int32_t(object->Type()), object->LayerNameText(), *object,
                                                  object->StringAttributes(), object->GetFeatureInfo(), id, false);
            // An object without points has nothing to store.
            if (code != 1) Check(code);
        }
    });
}

void CSqliteDataBase::DeleteRange(int64_t first, int64_t last, uint64_t& count) {
    sqlite3* connection = iConnection.get();
    sqlite3_stmt* o = Cached(iDeleteObjects, connection, "DELETE FROM orvalis_object WHERE id >= ?1 AND id <= ?2");
    Check(sqlite3_bind_int64(o, 1, first));
    Check(sqlite3_bind_int64(o, 2, last));
    Check(Run(o));
    const int64_t deleted = sqlite3_changes64(connection);
    if (deleted <= 0) return;
    count += uint64_t(deleted);
    for (sqlite3_stmt* s :
         {Cached(iDeleteAttributes, connection, "DELETE FROM orvalis_attrib WHERE id >= ?1 AND id <= ?2"),
          Cached(iDeleteBounds, connection, "DELETE FROM orvalis_bounds WHERE id >= ?1 AND id <= ?2")}) {
        Check(sqlite3_bind_int64(s, 1, first));
        Check(sqlite3_bind_int64(s, 2, last));
        Check(Run(s));
    }
}

void CSqliteDataBase::DeleteMapObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) {
    if (!condition.IsEmpty()) throw Result(ErrorCode::Unimplemented);
    count = 0;
    if (first > last) return;
    uint64_t deleted = 0;
    InTransaction([&] {
        // Ids are 64-bit patterns stored as signed rowids: a range across 2^63 is two ranges.
        if (int64_t(first) <= int64_t(last)) {
            DeleteRange(int64_t(first), int64_t(last), deleted);
        } else {
            DeleteRange(int64_t(first), INT64_MAX, deleted);
            DeleteRange(INT64_MIN, int64_t(last), deleted);
        }
    });
    count = deleted;
}

// Reading

std::unique_ptr<MapObject> CSqliteDataBase::ObjectFromRow(sqlite3_stmt* statement) {
    const int64_t id = sqlite3_column_int64(statement, 0);
    const int32_t layer = LayerPosition(sqlite3_column_int64(statement, 1));
    const int64_t kind = sqlite3_column_int64(statement, 2);
    const uint32_t info = uint32_t(sqlite3_column_int64(statement, 3));
    if (layer < 0 || kind < 0 || kind > 2) throw Result(ErrorCode::Corrupt);

    const void* blob = sqlite3_column_blob(statement, 4);
    const size_t blobSize = size_t(sqlite3_column_bytes(statement, 4));
    MemoryInputStream input(blob, blob ? blobSize : 0);
    DataInputStream data(input);
    Outline outline(data);

    String attributes;
    {
        sqlite3_stmt* a = SelectAttributes();
        TResetOnExit reset(a);
        Check(sqlite3_bind_int64(a, 1, id));
        String items;
        int step;
        while ((step = sqlite3_step(a)) == SQLITE_ROW) {
            if (sqlite3_column_type(a, 0) == SQLITE_NULL || sqlite3_column_type(a, 1) == SQLITE_NULL) continue;
            const String key = ColumnText(a, 0);
            if (key == "$") {
                attributes = ColumnText(a, 1);
            } else {
                items.Append(uint16_t(0));
                items.Append(key);
                items.Append(uint16_t('='));
                items.Append(ColumnText(a, 1));
            }
        }
        if (step != SQLITE_DONE) ThrowSqlite(step);
        attributes.Append(items);
    }

    auto object =
        std::make_unique<CBasicMapObject>(Layer(size_t(layer)), MapObjectType(kind), Projection(), uint64_t(id), -1);
    object->TakeContours(std::move(outline));
    object->SetStringAttributes(attributes);
    object->SetFeatureInfo(FeatureInfo::FromValue(info));
    if (iCoordinatesInMetres) object->MultiplyCoordinatesBy32();
    return object;
}

sqlite3_stmt* CSqliteDataBase::SelectAttributes() {
    if (iSelectAttributes) return iSelectAttributes.get();
    sqlite3* connection = iConnection.get();
    // Items come back in the order they were stored. An attribute table declared WITHOUT
    // ROWID (by another program) has no such order and no rowid: its rows come in key order.
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(
        connection, "SELECT attrib_name, attrib_value FROM orvalis_attrib WHERE id = ?1 ORDER BY rowid", -1, &statement,
        nullptr);
    iSelectAttributes.reset(statement);
    if (code == SQLITE_ERROR)
        iSelectAttributes = Prepare(
            connection, "SELECT attrib_name, attrib_value FROM orvalis_attrib WHERE id = ?1 ORDER BY attrib_name");
    else
        Check(code);
    return iSelectAttributes.get();
}

std::unique_ptr<MapObject> CSqliteDataBase::LoadObject(uint64_t id) {
    RefreshIfChanged();
    sqlite3_stmt* s =
        Cached(iSelectObject, iConnection.get(),
               "SELECT id, layer_id, object_type, int_attrib, geometry FROM orvalis_object WHERE id = ?1");
    TResetOnExit reset(s);
    Check(sqlite3_bind_int64(s, 1, int64_t(id)));
    const int step = sqlite3_step(s);
    if (step == SQLITE_DONE) throw Result(ErrorCode::NotFound);
    if (step != SQLITE_ROW) ThrowSqlite(step);
    // An object whose layer row is gone belongs to no layer that can be asked for.
    if (LayerPosition(sqlite3_column_int64(s, 1)) < 0) throw Result(ErrorCode::NotFound);
    return ObjectFromRow(s);
}

// Queries

bool CSqliteContext::Start() {
    iStatement.reset();
    const TMapDataQuery& query = Query();
    if (!query.layer) return false;
    iDataBase->UpdateExtent();
    Rect rect = iDataBase->Extent();
    if (!query.clip.bounds.IsEmpty()) rect.Intersection(query.clip.bounds);
    if (rect.IsEmpty()) return false;
    const int32_t layer = iDataBase->LayerIndex(*query.layer);
    if (layer < 0) return false;

    const Rect stored = iDataBase->StoredRect(rect);
    TSqliteStatement statement =
        Prepare(iDataBase->Connection(),
                "SELECT o.id, o.layer_id, o.object_type, o.int_attrib, o.geometry"
                " FROM orvalis_bounds AS b JOIN orvalis_object AS o ON o.id = b.id"
                " WHERE b.min_x <= ?1 AND b.max_x >= ?2 AND b.min_y <= ?3 AND b.max_y >= ?4 AND o.layer_id = ?5");
    sqlite3_stmt* s = statement.get();
    Check(sqlite3_bind_int(s, 1, stored.maxX));
    Check(sqlite3_bind_int(s, 2, stored.minX));
    Check(sqlite3_bind_int(s, 3, stored.maxY));
    Check(sqlite3_bind_int(s, 4, stored.minY));
    Check(sqlite3_bind_int64(s, 5, iDataBase->LayerId(size_t(layer))));
    iStatement = std::move(statement);
    return true;
}

std::unique_ptr<MapObject> CSqliteContext::Next() {
    while (iStatement) {
        const int step = sqlite3_step(iStatement.get());
        if (step != SQLITE_ROW) {
            iStatement.reset();
            if (step != SQLITE_DONE) ThrowSqlite(step);
            return nullptr;
        }
        std::unique_ptr<MapObject> object = iDataBase->ObjectFromRow(iStatement.get());
        int64_t matched = -1;
        if (const TAttributeTestTree* tree = ConditionTree()) {
            const CMapAttributeTest* match = tree->FindMatch(*object);
            if (!match) continue;
            matched = match->UserValue();
        }
        object->SetUserData(matched);
        return object;
    }
    return nullptr;
}

}  // namespace OrvalisCore
