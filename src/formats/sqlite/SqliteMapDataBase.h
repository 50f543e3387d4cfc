#pragma once
// Map databases kept in SQLite files: a writable store of points, lines and polygons with
// their layers, labels, attributes and feature info, found by rectangle through an R*Tree.
//
// The file holds five tables:
//   orvalis_global  (global_attrib_name, global_attrib_value): point_format (8: 1/32 metre,
//                   2: whole metres), x_axis_right, y_axis_up, proj4_param, data_set_name,
//                   copyright;
//   orvalis_layer   (layer_id, layer_name): the layer list holds the layers in ascending
//                   layer_id; ids may have gaps (rows deleted by other programs), and a
//                   new layer takes the largest id + 1;
//   orvalis_object  (id, layer_id, object_type, int_attrib, geometry): kind 0 to 2, the
//                   feature info as a 32-bit integer and the path in the outline stream
//                   format;
//   orvalis_bounds  an rtree_i32 of (id, min_x, max_x, min_y, max_y);
//   orvalis_attrib  (id, attrib_name, attrib_value): one row per non-empty item, the label
//                   under "$".
// Every value reaches SQLite as a bound parameter. SQLite failures are thrown as
// Result(ErrorCode::SqliteBase + the SQLite code).
//
// Several connections may use one file (a database and its copies, other programs): each
// re-reads the layer list and the extent when SQLite reports that another connection has
// changed the file, at the start of every write, query and load. A database has one
// connection, on which a query reads its objects' attributes too, so that both come from
// one state of the file. A store and its copies keep the file in write-ahead-log mode
// while they use it (SqliteStoreFile.h): a query, on any thread, reads the file as it was
// when it began while another connection commits, and neither waits for the other.
// Writers take turns, and a connection waits for a lock that another program holds up to
// a busy timeout. A write while a query of this same database is still being stepped
// fails at once as busy (SQLite's busy-snapshot code) when another connection has written
// since the query began, since the query holds that older state of the file.
//
// Saving a store onto its own file writes nothing new (the file already holds it);
// creating or saving a store onto any other file writes it beside that file and renames
// it over it, with that file's mode bits and owner, and syncs the directory; what saves
// killed mid-way left beside it goes at the next save (SqliteFileReplacement.h).
//
// A temporary store (made without a file name) lives in a file of its own in the
// temporary directory, which its copies share and which goes with the last of them; where
// no file can be made there, it lives in memory (an SQLite memory database, which never
// needs a file), and a copy of it copies its contents.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Rect.h"
#include "base/String.h"
#include "formats/sqlite/SqliteConnection.h"
#include "formats/sqlite/SqliteFileReplacement.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

class MPath;
class TSqliteOpenHandoff;
class TSqliteStoreFile;

class CSqliteDataBase final : public CMapDataBase, public MWritableMapDataBase {
public:
    // Opens an existing store (UTF-8 name), sharing the file with the other stores of the
    // process on it, and puts the file in WAL mode (SqliteStoreFile.h). A file in WAL mode
    // in a read-only directory, without a -wal file beside it, is read as it is, read-only.
    // Result 11 when the file is not an SQLite file, 1 when it cannot be opened (for another
    // reason than a want of descriptors), 7 for an unsupported point format or axis
    // directions, 10 for a missing global attribute, SqliteBase + SQLITE_BUSY when an open
    // store of the process still uses the -wal and -shm of that name for the file the name
    // led to before (removed or renamed over), or has its log elsewhere (its folder was
    // renamed and the file moved back out of it), SqliteBase + SQLITE_CANTOPEN when the
    // process has too few descriptors left to open the file for writing and hold its log,
    // also when another thread takes them at any moment (nothing is read or written then:
    // the file, and a -wal and -shm that a killed program left beside it, stay byte for
    // byte, and nothing new is left beside it); SQLite failures as their Results. A file in
    // WAL mode needs as many free descriptors as SQLite's own and the two pins: 5. A store
    // that answers is never one that SQLite opened read-only for want of a descriptor (one
    // that the kernel keeps from writing the file is read-only).
    static std::unique_ptr<CSqliteDataBase> Open(const std::string& fileName);
    // Makes a new store, replacing a regular file of that name whole, or a temporary store
    // for an empty name. Results as CreateReplacement, Replace and Open; SqliteBase +
    // SQLITE_CANTOPEN, with the file and what is beside it left untouched, when the process
    // has too few descriptors left to make and open the new store: everything that the new
    // store needs once in place (its connection's descriptor, its log and their pins) is had
    // before the rename (SqliteOpenHandoff.h).
    static std::unique_ptr<CSqliteDataBase> Create(const TDataBaseCreateParam& param);
    // A new store written in a file beside the file the parameter names, which it replaces
    // when handed to Replace; until then that file is left as it is, and the new file goes
    // with the store. The files that killed saves onto that name left beside it are
    // removed first. For an empty name, a temporary store, which Replace closes. Results:
    // SqliteBase + SQLITE_CANTOPEN when the file is not a regular file or no file can be
    // made beside it, SqliteBase + SQLITE_BUSY while it is the file of an open store of
    // this process; SQLite failures as their Results.
    static std::unique_ptr<CSqliteDataBase> CreateReplacement(const TDataBaseCreateParam& param);
    // Closes a store made by CreateReplacement, gives its file the mode bits, owner and
    // group of the one it replaces (those the process may set), renames it over that one
    // and syncs the directory. Results as CreateReplacement, and SqliteBase + SQLITE_BUSY
    // while another program keeps that file in WAL mode or writes it, Io when the rename
    // fails: the file is left as it was, and the new one removed; Io too when the directory
    // cannot be synced after the rename.
    static void Replace(std::unique_ptr<CSqliteDataBase> replacement);
    ~CSqliteDataBase() override;

    std::unique_ptr<CMapDataContext> CreateContext() override;
    // Another database on the same file (by its absolute name), with its own connection;
    // a temporary store's copies keep its file. A store in memory is copied into another
    // one: the copy does not see later writes, nor this one the copy's. SqliteBase +
    // SQLITE_BUSY when the file's name leads to another file by now (the store's file was
    // removed or renamed over), or its log is not beside that name: the store alone keeps
    // its file and its log then. 1 or SqliteBase + SQLITE_CANTOPEN when no descriptor is
    // left for the copy's connection or its log.
    std::unique_ptr<CMapDataBase> Copy(bool flag) override;
    MWritableMapDataBase* Writable() override { return this; }
    // Result 6 when no object has that id, or when its layer id has no layer row.
    std::unique_ptr<MapObject> LoadObject(uint64_t id) override;

    // One object in its own transaction. Result 7 for an array, 15 for another kind that
    // is not 0 to 2 or for attributes that would overwrite each other (a key "$", which
    // is the label's row, or a key given twice), 1 for a path without points; SQLite
    // failures roll the write back.
    void InsertMapObject(int32_t kind, const MString& layer, const MPath& geometry, const MString& attributes,
                         FeatureInfo info, uint64_t& id, bool replace) override;
    // All objects in one transaction, each under a new id; objects without points are
    // left out. An array object, attributes refused as above, or any failure, rolls the
    // whole batch back.
    void InsertMapObjects(const std::vector<std::unique_ptr<MapObject>>& objects, bool replace) override;
    // Deletes the objects with first <= id <= last (ids compared unsigned) with their
    // attribute and bounds rows. Result 7 for a non-empty condition.
    void DeleteMapObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) override;
    // Re-read the extent and the layer list when another connection has changed the file
    // since they were last read (one PRAGMA data_version).
    void UpdateExtent() override { RefreshIfChanged(); }
    bool UpdateLayers() override { return RefreshIfChanged(); }

    // The object of the current row of an object query (id, layer_id, object_type,
    // int_attrib, geometry). Result 10 for a layer id without a layer row, a kind out of
    // range or a geometry that does not read.
    std::unique_ptr<MapObject> ObjectFromRow(sqlite3_stmt* statement);
    // The rows of one object inside the caller's transaction. Returns 0 when stored (or
    // when, without replace, an object of that non-zero id exists and is kept), 1 for a
    // path without points (nothing stored), else the code of the first failing SQLite call.
    int32_t InsertObjectRows(int32_t kind, const MString& layer, const MPath& path, const MString& attributes,
                             FeatureInfo info, uint64_t& id, bool replace);

    // One global attribute; Result 10 when it is missing.
    int64_t ReadIntGlobal(const char* name);
    String ReadTextGlobal(const char* name);
    void WriteIntGlobal(const char* name, int64_t value);
    void WriteTextGlobal(const char* name, const MString& value);
    // The smallest rectangle holding every bounds row, in map units.
    Rect ComputeExtent();

    // The UTF-8 file name, as the store was opened; for a temporary store, the absolute name
    // of the file made for it, empty when it lives in memory.
    const std::string& FileName() const { return iFileName; }
    // Whether the (UTF-8) name leads to this store's file, by whatever name or link.
    bool StoredIn(const std::string& fileName) const;
    // Copies the commits that the -wal file holds into the file itself, as far as no reader
    // holds them back: the file alone then holds the store. Nothing in rollback mode.
    void Checkpoint();
    // The file stores whole metres (point format 2); objects, extent, bounds and query
    // rectangles are converted to map units at the boundary.
    bool CoordinatesInMetres() const { return iCoordinatesInMetres; }
    // The connection that queries and writes.
    sqlite3* Connection() const { return iConnection.get(); }
    // The stored layer_id of the layer at a position of the layer list.
    int64_t LayerId(size_t position) const { return iLayerIds[position]; }
    // The position in the layer list of a stored layer_id, or -1 when no layer row has it.
    int32_t LayerPosition(int64_t layerId) const;
    // A rectangle in map units as the stored units cover it: for whole-metre files the
    // minimum is divided by 32 rounding down and the maximum rounding up.
    Rect StoredRect(const Rect& mapRect) const;

private:
    CSqliteDataBase() = default;
    // Open without the header check, with the files that a creation made for the store
    // (null: made here for the first store of the file).
    static std::unique_ptr<CSqliteDataBase> OpenStore(const std::string& fileName, TSqliteOpenHandoff* prepared);
    // CreateReplacement, with the new file marked as one the stores switch to WAL mode.
    static std::unique_ptr<CSqliteDataBase> CreateReplacement(const TDataBaseCreateParam& param, bool marked);
    // Opens the file (the first database on it, or a copy sharing it), whose header was
    // checked; Result 1 when it cannot be opened.
    void OpenFile(std::shared_ptr<TSqliteStoreFile> file);
    // Opens a memory database holding what the source's holds.
    void CopyPrivate(CSqliteDataBase& source);
    // The globals, projection, extent and layer list of an opened store; Results as Open.
    void ReadStore();
    // The tables and globals of a new store, in a new file of that name as SQLite takes it
    // (see SqlitePlainFileName), in a temporary file when it is empty, else in memory;
    // marked as a file that the stores switch to WAL mode when asked.
    void CreateFile(const TDataBaseCreateParam& param, const std::string& sqliteName, bool marked);
    // A temporary store need not outlive a crash: its writes go to the disk unsynced.
    void SkipSyncing();
    // A statement prepared once on the connection and kept.
    sqlite3_stmt* Cached(TSqliteStatement& slot, sqlite3* connection, const char* sql);
    // Runs the body in a transaction: BEGIN, the body, COMMIT; on any failure ROLLBACK,
    // the layer list and extent as they were, and the failure thrown on.
    template <class TBody>
    void InTransaction(TBody&& body);
    void DeleteRange(int64_t first, int64_t last, uint64_t& count);
    // The layer list from the layer rows, in ascending layer_id.
    void ReadLayers();
    // The statement that selects the attribute rows of an id, prepared on first use.
    sqlite3_stmt* SelectAttributes();
    // SQLite's count of changes made to the file by other connections.
    int64_t DataVersion();
    // Re-reads extent and layers when DataVersion moved; true when it did.
    bool RefreshIfChanged();

    // The file shared with the copies and the other stores of the process on it, released
    // after the connection closes (removing a temporary file, or putting the file back in
    // rollback mode, after the last); null for a store in memory and a replacement.
    std::shared_ptr<TSqliteStoreFile> iFile;
    // A store made by CreateReplacement: the file it replaces, and its own file, locked
    // until after the connection closes, and then removed unless Replace moved it in place.
    std::string iReplacedFile;
    TWrittenFile iWrittenFile;
    TSqliteConnection iConnection;
    std::string iFileName;
    bool iCoordinatesInMetres = false;
    // The stored layer_id of each layer of the list, ascending.
    std::vector<int64_t> iLayerIds;
    // DataVersion when the extent and the layer list were last read.
    int64_t iDataVersion = 0;

    // Closes a file's connection through the file, which decides which store's connection
    // is the last (and takes a moved file's log into it then). Declared before the
    // statements, which are finalised first: a connection that still has some closes only
    // with the last.
    struct TCountedClose {
        CSqliteDataBase& store;
        ~TCountedClose();
    } iCountedClose{*this};

    // Prepared statements, finalised before the connection closes.
    TSqliteStatement iBegin, iCommit, iRollback;
    TSqliteStatement iInsertLayer, iInsertObject, iInsertObjectWithId, iReplaceObject, iObjectExists;
    TSqliteStatement iInsertAttribute, iInsertBounds, iDeleteAttributesOfId, iDeleteBoundsOfId;
    TSqliteStatement iDeleteObjects, iDeleteAttributes, iDeleteBounds;
    TSqliteStatement iSelectObject, iSelectAttributes, iDataVersionPragma;
};

// The rectangle query on one store.
class CSqliteContext final : public CMapDataContext {
public:
    explicit CSqliteContext(CSqliteDataBase& dataBase) : iDataBase(&dataBase) {}
    std::unique_ptr<MapObject> Next() override;

protected:
    bool Start() override;

private:
    CSqliteDataBase* iDataBase;
    TSqliteStatement iStatement;
};

}  // namespace OrvalisCore
