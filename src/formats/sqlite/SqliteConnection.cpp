/*
 * Opens SQLite connections with one shared set of settings and answers small questions about a
 * store's file or its journal. The two header checks read raw bytes through a descriptor and need
 * no connection, so a caller can test a file before SQLite opens it. The other helpers borrow an
 * open connection and leave its ownership with the caller.
 */
#include "formats/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

#include "base/FileInputStream.h"
#include "formats/sqlite/SqliteOpenHandoff.h"

namespace OrvalisCore {

// With sqlite3_close_v2 a connection that still has unfinalised statements lingers until the last
// of them is finalised, so the two kinds of handle may be destroyed in either order.
void TSqliteConnectionCloser::operator()(sqlite3* connection) const noexcept { sqlite3_close_v2(connection); }
void TSqliteStatementFinalizer::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

TSqliteConnection OpenSqliteConnection(const std::string& name, int flags, int& code, int* systemError) {
    // Done while the program loaded, unless a static initialiser opens a store before that
    // (SqliteOpenHandoff.h).
    InstallSqliteOpenHook();
    sqlite3* connection = nullptr;
    code = sqlite3_open_v2(name.c_str(), &connection, flags, nullptr);
    // Owned before the code is looked at: a failed open usually still yields a handle, which must
    // be closed, and the errno below has to be read while it lives.
    TSqliteConnection owned(connection);
    if (systemError) *systemError = code == SQLITE_OK || !connection ? 0 : sqlite3_system_errno(connection);
    if (code != SQLITE_OK) return nullptr;
    sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_busy_timeout(connection, kSqliteBusyTimeoutMilliseconds);
    // A setting of the connection: the file is not read.
    ExecuteSqlite(connection, "PRAGMA journal_size_limit = 4194304");
    return owned;
}

bool BeginsAsSqliteFile(int descriptor) {
    static const char kHeader[16] = "SQLite format 3";
    // Sixteen bytes: the 15 characters and the terminating zero.
    uint8_t header[sizeof kHeader] = {};
    return ReadFileAt(descriptor, header, sizeof header, 0) == sizeof header &&
           std::memcmp(header, kHeader, sizeof kHeader) == 0;
}

bool SqliteFileInWalMode(int descriptor) {
    static constexpr int64_t kVersions = 18;
    uint8_t versions[2] = {};
    return ReadFileAt(descriptor, versions, sizeof versions, kVersions) == sizeof versions && versions[0] == 2 &&
           versions[1] == 2;
}

int ExecuteSqlite(sqlite3* connection, const char* sql) {
    return sqlite3_exec(connection, sql, nullptr, nullptr, nullptr);
}

bool SqliteLogOpen(sqlite3* connection) {
    // The log of a connection in WAL mode, else its rollback journal, closed between
    // transactions.
    sqlite3_file* journal = nullptr;
    // A journal object may exist without being open; its pMethods is null then.
    return sqlite3_file_control(connection, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK && journal &&
           journal->pMethods;
}

std::string SqliteJournalMode(sqlite3* connection, const char* pragma) {
    sqlite3_stmt* statement = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(connection, pragma, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        // Copied here, because the text belongs to the statement and dies with it.
        if (const unsigned char* text = sqlite3_column_text(statement, 0)) mode = reinterpret_cast<const char*>(text);
    }
    // Does nothing for the null statement of a failed prepare; after a failed step the connection
    // keeps the error, which TReplacementHold::Hold reads with sqlite3_errcode.
    sqlite3_finalize(statement);
    return mode;
}

}  // namespace OrvalisCore
