#pragma once
// Moving map databases to and from files: saving any database as a serialised memory
// database, a KML document or a new SQLite map store, and loading GPX data into any
// writable database. These live with the file formats because they join the formats to
// the database interface.

#include <cstdint>

#include "base/XmlErrorPosition.h"

namespace OrvalisCore {

class CMapDataBase;
class MInputStream;
class MString;

// Writes the whole database to a new file of a FileType: SerializedMemory, Kml or Sqlite;
// any other type is Result 7. File errors and the writers' errors are thrown.
void SaveToFile(CMapDataBase& dataBase, const MString& fileName, int32_t fileType);
// The SQLite case: a new store with the database's projection definition, data set name
// and copyright, holding every object but arrays (which a store cannot hold), written in
// transactions of 16384 objects beside the file and renamed over it once complete. Result
// 7 unless the point format is 8; the store's failures are thrown, and the file is left
// as it was then (CSqliteDataBase::CreateReplacement and Replace: SqliteBase + SQLITE_BUSY
// for the file of another open store). A store saved onto its own file, by any name or
// link, writes nothing new: the file is the store, and its -wal is copied into it as far
// as readers let.
void SaveAsSqlite(CMapDataBase& dataBase, const MString& fileName);
// Adds the waypoints (layer "gpx/wpt", points), tracks ("gpx/trk", lines of all their
// segments' points) and routes ("gpx/rte", lines) of a GPX document, each named by its
// name, under new identifiers. The whole document is read before anything is added, so a
// failure leaves the database unchanged. Result 56 for a database that cannot be written,
// 24 for one without a projection, 10 for malformed GPX (with errorPosition filled).
void LoadGpx(CMapDataBase& dataBase, MInputStream& stream, XmlErrorPosition& errorPosition);

}  // namespace OrvalisCore
