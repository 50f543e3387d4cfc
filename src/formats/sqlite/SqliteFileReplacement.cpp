#include "formats/sqlite/SqliteFileReplacement.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/HeldFiles.h"
#include "base/Result.h"
#include "formats/sqlite/SqliteConnection.h"
#include "formats/sqlite/SqliteStoreFile.h"

namespace OrvalisCore {

namespace {

[[noreturn]] void ThrowSqliteCode(int code) { throw Result(ErrorCode::SqliteBase + uint32_t(code)); }

bool BeginsAsSqliteFile(const std::string& name) {
    char header[16] = {};
    const TFileDescriptor file(name);
    return file.Get() >= 0 && ::pread(file.Get(), header, sizeof header, 0) == ssize_t(sizeof header) &&
           std::memcmp(header, "SQLite format 3", 16) == 0;
}

bool InUse(int code) { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

// A connection to the target holding its write lock in rollback mode, or null when the
// target is no SQLite database SQLite can work with (then it has no journal or log).
TSqliteConnection HoldForReplacement(const std::string& target) {
    if (!BeginsAsSqliteFile(target)) return nullptr;
    int code = SQLITE_OK;
    TSqliteConnection connection =
        OpenSqliteConnection(SqlitePlainFileName(target), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, code);
    if (!connection) return nullptr;
    sqlite3* c = connection.get();
    sqlite3_busy_timeout(c, 0);
    // Leaving WAL mode needs the only connection to the file, and copies the log into it.
    const std::string mode = SqliteJournalMode(c, "PRAGMA journal_mode = DELETE");
    if (mode == "wal" || (mode.empty() && InUse(sqlite3_errcode(c)))) ThrowSqliteCode(SQLITE_BUSY);
    if (mode.empty()) return nullptr;
    // With the write lock no other program starts a write (and a journal) until the rename.
    code = ExecuteSqlite(c, "BEGIN IMMEDIATE");
    if (InUse(code)) ThrowSqliteCode(SQLITE_BUSY);
    return code == SQLITE_OK ? std::move(connection) : nullptr;
}

}  // namespace

bool CheckReplaceable(const std::string& target) {
    // The log of an open store whose file had that name: a new file there would take it.
    if (TSqliteStoreFile::LogInUse(target)) ThrowSqliteCode(SQLITE_BUSY);
    struct stat status;
    if (::lstat(target.c_str(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) ThrowSqliteCode(SQLITE_CANTOPEN);
    if (TSqliteStoreFile::FindOpen(target)) ThrowSqliteCode(SQLITE_BUSY);
    return true;
}

std::string MakeFileBeside(const std::string& target) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".new-";
        for (int i = 0; i < 6; ++i) name += kLetters[letter(device)];
        const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file >= 0) {
            ::close(file);
            return name;
        }
        if (errno != EEXIST) break;
    }
    ThrowSqliteCode(SQLITE_CANTOPEN);
}

void ReplaceFile(const std::string& written, const std::string& target) {
    const TSqliteConnection hold = CheckReplaceable(target) ? HoldForReplacement(target) : nullptr;
    if (::rename(written.c_str(), target.c_str()) != 0) throw Result(ErrorCode::Io);
    // The hold ends on the old file, which nothing names now.
}

TFileRemoval::~TFileRemoval() {
    if (iName.empty()) return;
    ::unlink(iName.c_str());
    ::unlink((iName + "-journal").c_str());
}

TFileRemoval& TFileRemoval::operator=(TFileRemoval&& other) noexcept {
    if (this != &other) {
        TFileRemoval old(std::move(*this));
        iName = std::move(other.iName);
        other.iName.clear();
    }
    return *this;
}

}  // namespace OrvalisCore
