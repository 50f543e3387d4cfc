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

namespace {

// Gives the new file the old file's owner and group (as far as the process may: its group
// alone, where it may not take the owner) and then its mode bits, since a change of owner
// may clear the set-id bits; and syncs that before the rename. False when it cannot be
// done.
bool TakeOwnerAndMode(const std::string& written, const struct stat& old) {
    const int file = ::open(written.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return false;
    if (::fchown(file, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] const int groupOnly = ::fchown(file, uid_t(-1), old.st_gid);
    }
    [[maybe_unused]] const int mode = ::fchmod(file, old.st_mode & 07777);
    const bool synced = ::fsync(file) == 0;
    ::close(file);
    return synced;
}

// Syncs the directory of the file, so that a rename in it outlives a power loss. False
// when the sync fails; a directory that cannot be opened for it, or a file system that
// does not sync directories, is left as it is.
bool SyncDirectoryOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    const std::string name = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    const int directory = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return true;
    const bool synced = ::fsync(directory) == 0 || errno == EINVAL;
    ::close(directory);
    return synced;
}

}  // namespace

std::string MakeFileBeside(const std::string& target) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    struct stat old;
    // While it is written, the file that replaces another is its owner's alone.
    const mode_t mode = ::lstat(target.c_str(), &old) == 0 ? 0600 : 0644;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".new-";
        for (int i = 0; i < 6; ++i) name += kLetters[letter(device)];
        const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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
    struct stat old;
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && !TakeOwnerAndMode(written, old))
        throw Result(ErrorCode::Io);
    if (::rename(written.c_str(), target.c_str()) != 0) throw Result(ErrorCode::Io);
    if (!SyncDirectoryOf(target)) throw Result(ErrorCode::Io);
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
