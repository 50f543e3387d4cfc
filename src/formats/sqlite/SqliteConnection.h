#pragma once
// Owning handles of SQLite connections and statements, and the settings that every
// connection to a store's file shares.

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace OrvalisCore {

// Owning handles: a connection closed with sqlite3_close_v2, a statement finalised.
struct TSqliteConnectionCloser {
    void operator()(sqlite3* connection) const noexcept;
};
struct TSqliteStatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept;
};
using TSqliteConnection = std::unique_ptr<sqlite3, TSqliteConnectionCloser>;
using TSqliteStatement = std::unique_ptr<sqlite3_stmt, TSqliteStatementFinalizer>;

// How long a connection waits for a lock that another connection holds (a short write of
// another process or another thread's copy; another program's query on a file that is not
// in WAL mode) before the write or read fails with SQLITE_BUSY.
inline constexpr int kSqliteBusyTimeoutMilliseconds = 5000;

// Opens a connection (name and flags as sqlite3_open_v2 takes them) with the settings of
// every connection here:
// - files may come from anywhere: their schema is not allowed to run functions with side
//   effects (from views or triggers), and writes to the schema itself are off;
// - the busy timeout above;
// - the -wal file of a file in WAL mode is cut back to 4 MiB whenever a checkpoint has
//   copied all of it into the file and the next write starts it again, so that a long
//   reader, which keeps the log from starting again while it reads, makes it grow only for
//   a while (the log is checkpointed after every commit that leaves it over 1000 pages,
//   about 4 MiB);
// - SQLite's opens go through the process's replaced open (SqliteOpenHandoff.h), which never
//   lets a file that could not be opened for writing for want of a descriptor be opened
//   read-only instead.
// Code receives SQLITE_OK or the failure; the handle is null then, and systemError (when
// given) receives the errno of the system call that failed (sqlite3_system_errno: EMFILE for
// want of a descriptor), 0 when none did.
TSqliteConnection OpenSqliteConnection(const std::string& name, int flags, int& code, int* systemError = nullptr);

// Whether the file of a descriptor begins with SQLite's header ("SQLite format 3" and a
// zero byte). Open files through base/HeldFiles.h (TFileDescriptor), so that a store's file
// keeps its locks. Result 9 when it cannot be read.
bool BeginsAsSqliteFile(int descriptor);
// Whether the header of an SQLite file (a descriptor of it) tells of write-ahead-log mode:
// its read and write versions (bytes 18 and 19) are 2. Result 9 when it cannot be read.
bool SqliteFileInWalMode(int descriptor);

// Runs statements whose rows, if any, are of no interest: SQLITE_OK or the failure.
int ExecuteSqlite(sqlite3* connection, const char* sql);

// Whether the connection has the -wal of its file open: SQLite opens it (and the -shm) at
// the first read after the file is in WAL mode, and keeps it until the connection closes.
// Asked between transactions (a rollback journal is open during one).
bool SqliteLogOpen(sqlite3* connection);

// The journal mode that a journal_mode pragma answers ("delete", "wal", ...); empty when it
// fails, as it does on a file that cannot be written or that another connection has locked.
std::string SqliteJournalMode(sqlite3* connection, const char* pragma);

}  // namespace OrvalisCore
