#include "formats/sqlite/SqliteStoreFile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

#include "base/Result.h"
#include "formats/sqlite/SqliteConnection.h"
#include "formats/sqlite/SqliteOpenHandoff.h"

namespace OrvalisCore {

namespace {

// The files of the open stores of the process, by identity and by the absolute name whose
// -wal and -shm they use. A file leaves the registry in its destructor, under the lock, so
// that a pointer found here under the lock stays valid.
struct TStoreFileRegistry {
    std::mutex mutex;
    std::map<TFileIdentity, TSqliteStoreFile*> files;
    std::map<std::string, TSqliteStoreFile*> paths;
};

TStoreFileRegistry& Registry() {
    // Never destroyed: stores may still close while the program exits.
    static TStoreFileRegistry* registry = new TStoreFileRegistry;
    return *registry;
}

// Runs a statement on the mark's name (?1) and value (?2): its first step's code.
int StepWithMark(sqlite3* connection, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, kSwitchMarkName, -1, SQLITE_STATIC);
        if (sqlite3_bind_parameter_count(statement) >= 2)
            sqlite3_bind_text(statement, 2, kSwitchMarkValue, -1, SQLITE_STATIC);
        code = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return code;
}

bool Marked(sqlite3* connection) {
    return StepWithMark(connection, "SELECT 1 FROM orvalis_global WHERE global_attrib_name = ?1") == SQLITE_ROW;
}

// The mark, written and committed at once; false when it cannot be (another program's lock,
// a read-only file), and nothing is written then.
bool WriteMark(sqlite3* connection) {
    if (ExecuteSqlite(connection, "BEGIN IMMEDIATE") != SQLITE_OK) return false;
    if (StepWithMark(
            connection,
            "INSERT OR REPLACE INTO orvalis_global (global_attrib_name, global_attrib_value) VALUES (?1, ?2)") ==
            SQLITE_DONE &&
        ExecuteSqlite(connection, "COMMIT") == SQLITE_OK)
        return true;
    if (!sqlite3_get_autocommit(connection)) ExecuteSqlite(connection, "ROLLBACK");
    return false;
}

void RemoveMark(sqlite3* connection) {
    StepWithMark(connection, "DELETE FROM orvalis_global WHERE global_attrib_name = ?1");
}

// Puts a file that carries the mark back in rollback mode through a connection, the only
// one of the process on it, with its log copied into it first. Leaving WAL mode needs the
// only connection to the file: while another program has it open, that fails at once, and
// the file stays in WAL mode, valid, with its mark.
void PutBackJournalMode(sqlite3* connection) {
    sqlite3_busy_timeout(connection, 0);
    // Reading the mark opens the log of a file in WAL mode.
    const bool marked = Marked(connection);
    if (SqliteJournalMode(connection, "PRAGMA journal_mode") != "wal") return;
    // The file alone holds every commit then, as far as no other program's reader holds the
    // log back.
    ExecuteSqlite(connection, "PRAGMA wal_checkpoint(PASSIVE)");
    if (marked && SqliteJournalMode(connection, "PRAGMA journal_mode = DELETE") == "delete") RemoveMark(connection);
}

// The identity of a regular file by that name (not followed when it is a link).
bool RegularFileIdentity(const std::string& name, TFileIdentity& identity, off_t* size = nullptr) {
    struct stat status;
    if (::lstat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    identity = IdentityOfStatus(status);
    if (size) *size = status.st_size;
    return true;
}

// Whether the name leads to anything (a dangling link too); true when that cannot be told.
bool Exists(const std::string& name) {
    struct stat status;
    return ::lstat(name.c_str(), &status) == 0 || errno != ENOENT;
}

// The byte of a -shm file on which every connection that has it open holds a read lock
// for as long as it does (SQLite's "DMS" lock, after the eight locks of its protocol at
// bytes 120 to 127).
constexpr off_t kShmDmsByte = 128;

}  // namespace

std::string SqlitePlainFileName(const std::string& fileName) {
    if (fileName.empty() || fileName.front() == '/') return fileName;
    return "./" + fileName;
}

TSqliteStoreFile::TSqliteStoreFile(std::string path, TFileIdentity identity, bool temporary)
    : iPath(std::move(path)), iIdentity(identity), iTemporary(temporary) {
    // Before any connection opens the file and takes locks on it.
    HoldFile(iIdentity, iPath);
}

std::shared_ptr<TSqliteStoreFile> TSqliteStoreFile::Register(std::string path, TFileIdentity identity, bool temporary) {
    TStoreFileRegistry& registry = Registry();
    // Records found alive are released after the lock: the last reference to one may go
    // here, and its destructor takes the lock.
    std::shared_ptr<TSqliteStoreFile> open, named, file;
    const std::lock_guard<std::mutex> lock(registry.mutex);
    // A file whose last store is closing (its destructor waits for the lock) is not shared:
    // the new one takes its place.
    if (const auto it = registry.files.find(identity); it != registry.files.end())
        if ((open = it->second->weak_from_this().lock())) {
            // Reached by another link after the name its stores use was removed: that name
            // leads nowhere now, or to another file. Or the file is at its name again after its
            // folder was renamed, and its log is not: a connection would make another log there.
            if (!open->LogAtPath()) throw Result(ErrorCode::StoreFileInUse);
            return open;
        }
    // Another file by this name, while a store of the file it replaced still uses its log.
    if (const auto it = registry.paths.find(path); it != registry.paths.end())
        if ((named = it->second->weak_from_this().lock())) throw Result(ErrorCode::StoreFileInUse);
    file.reset(new TSqliteStoreFile(path, identity, temporary));
    registry.files[identity] = file.get();
    try {
        registry.paths[std::move(path)] = file.get();
    } catch (...) {
        registry.files.erase(identity);
        throw;
    }
    return file;
}

bool TSqliteStoreFile::LogInUse(const std::string& fileName) {
    const std::string path = AbsoluteFileName(fileName);
    if (path.empty()) return false;
    TStoreFileRegistry& registry = Registry();
    // Released after the lock, as in Register.
    std::shared_ptr<TSqliteStoreFile> open;
    const std::lock_guard<std::mutex> lock(registry.mutex);
    if (const auto it = registry.paths.find(path); it != registry.paths.end())
        open = it->second->weak_from_this().lock();
    return open != nullptr;
}

bool TSqliteStoreFile::AtPath() const {
    TFileIdentity now;
    return FileIdentityOf(iPath, now) && now == iIdentity;
}

bool TSqliteStoreFile::LogAtPath() {
    if (!AtPath()) return false;
    const std::lock_guard<std::mutex> lock(iConnectionsMutex);
    return !iLogNoted || LogBeside(iPath);
}

bool TSqliteStoreFile::LogBeside(const std::string& path) const {
    TFileIdentity wal, shm;
    return !path.empty() && RegularFileIdentity(path + "-wal", wal) && wal == iWal.Identity() &&
           RegularFileIdentity(path + "-shm", shm) && shm == iShm.Identity();
}

std::shared_ptr<TSqliteStoreFile> TSqliteStoreFile::MakeTemporary() {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error) directory = "/tmp";
    // A relative TMPDIR names a directory below the working directory of now.
    directory = std::filesystem::absolute(directory, error);
    if (error) return nullptr;
    std::string name = (directory / "orvalis-store-XXXXXX").string();
    const int file = ::mkstemp(name.data());
    if (file < 0) return nullptr;
    ::close(file);
    TFileIdentity identity;
    if (!FileIdentityOf(name, identity)) return nullptr;
    return Register(std::move(name), identity, true);
}

std::shared_ptr<TSqliteStoreFile> TSqliteStoreFile::Find(const std::string& fileName) {
    char* resolved = ::realpath(fileName.c_str(), nullptr);
    if (!resolved) throw Result(ErrorCode::General);
    std::string path(resolved);
    std::free(resolved);
    TFileIdentity identity;
    if (!FileIdentityOf(path, identity)) throw Result(ErrorCode::General);
    return Register(std::move(path), identity, false);
}

std::shared_ptr<TSqliteStoreFile> TSqliteStoreFile::FindOpen(const std::string& fileName) {
    TFileIdentity identity;
    if (!FileIdentityOf(fileName, identity)) return nullptr;
    TStoreFileRegistry& registry = Registry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    const auto it = registry.files.find(identity);
    return it == registry.files.end() ? nullptr : it->second->weak_from_this().lock();
}

TSqliteStoreFile::~TSqliteStoreFile() {
    TStoreFileRegistry& registry = Registry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    const auto it = registry.files.find(iIdentity);
    // Another store opened the file again since the last of these closed it: the file is
    // its now.
    const bool last = it != registry.files.end() && it->second == this;
    if (last) registry.files.erase(it);
    if (const auto named = registry.paths.find(iPath); named != registry.paths.end() && named->second == this)
        registry.paths.erase(named);
    if (iTemporary) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((iPath + suffix).c_str());
    } else if (last && iSetUp) {
        if (const std::string path = CurrentPath(); !path.empty()) LeaveWriteAheadLog(path);
    }
    // Every connection to the file has closed. A log still noted is that of a file whose
    // folder was renamed, which the mode's change has just removed.
    {
        const std::lock_guard<std::mutex> connectionsLock(iConnectionsMutex);
        ForgetLogFiles();
    }
    ReleaseHeldFile(iIdentity, iPath);
}

void TSqliteStoreFile::SetUp(sqlite3* connection, bool writable, int busyTimeoutMilliseconds,
                             TSqliteOpenHandoff* handoff) {
    if (iSetUp) {
        HoldLog(connection, handoff);
        return;
    }
    // The first store switches a file in rollback mode, and its log must then be held. The
    // hand-off holds what that needs; without one, with too few descriptors left for the log
    // and its pins (SQLite would also fail to open its journal, and every write would fail),
    // the store is refused before anything is written.
    if (writable && !iTemporary && !SqliteLogOpen(connection) && !(handoff && handoff->LogPrepared()) &&
        !DescriptorsLeft(kStoreLogDescriptors))
        throw Result(ErrorCode::SqliteBase + SQLITE_CANTOPEN);
    const bool switched = writable && UseWriteAheadLog(connection, busyTimeoutMilliseconds, handoff);
    try {
        HoldLog(connection, handoff);
    } catch (...) {
        // Another thread took the descriptors in between, or the file was renamed: it goes
        // back to rollback mode as far as it can (else the mark puts it back at the next
        // clean close).
        if (switched) PutBackJournalMode(connection);
        throw;
    }
    iSetUp = true;
}

bool TSqliteStoreFile::UseWriteAheadLog(sqlite3* connection, int busyTimeoutMilliseconds,
                                        const TSqliteOpenHandoff* handoff) {
    // Another program's read lock would hold up the mark's commit and the switch for the
    // whole timeout, only for the switch to fail then.
    sqlite3_busy_timeout(connection, 0);
    const std::string mode = SqliteJournalMode(connection, "PRAGMA journal_mode");
    bool switched = false;
    if (mode != "wal" && !mode.empty()) {
        const bool marked = iTemporary || Marked(connection);
        // The hand-off has a journal for each write (the mark's and the switch's) unless the
        // file was in WAL mode when it was made: another program has switched it back since,
        // and it keeps its mode.
        const bool journalsHad = !handoff || handoff->JournalsLeft() >= (marked ? 1 : 2);
        if (journalsHad && (marked || WriteMark(connection))) {
            switched = SqliteJournalMode(connection, "PRAGMA journal_mode = WAL") == "wal";
            if (!switched && !iTemporary) RemoveMark(connection);
        }
    }
    sqlite3_busy_timeout(connection, busyTimeoutMilliseconds);
    // The connection opens the log at its next read, and from then on holds its share of
    // the file, without which another program could take the file out of WAL mode.
    if (switched) ExecuteSqlite(connection, "PRAGMA schema_version");
    return switched;
}

void TSqliteStoreFile::HoldLog(sqlite3* connection, TSqliteOpenHandoff* handoff) {
    if (iTemporary || !SqliteLogOpen(connection)) return;
    const std::lock_guard<std::mutex> lock(iConnectionsMutex);
    // The connections share one pair until the last of them closes (a connection opens the
    // file only while the pair is beside its name: LogAtPath).
    if (iLogNoted) return;
    // Only while the name leads to the file: the -wal and -shm beside it are then the ones
    // SQLite opened for it by that name. Pinned before the check, so that the inodes noted
    // are theirs for as long as they are noted: by the hand-off's pins when SQLite took its
    // files (and they are the ones beside the name), else now.
    const bool pinned = handoff && handoff->TakeLogPins(iWal, iShm)
                            ? LogBeside(iPath)
                            : iWal.Pin(iPath + "-wal") && iShm.Pin(iPath + "-shm");
    if (pinned && AtPath()) {
        iLogNoted = true;
        NoteHeldLogFiles(iIdentity, iWal.Identity(), iShm.Identity());
        return;
    }
    iWal.Reset();
    iShm.Reset();
    // The name leads elsewhere by now, or no descriptor was left for a pin.
    throw Result(AtPath() ? ErrorCode::SqliteBase + SQLITE_CANTOPEN : ErrorCode::StoreFileInUse);
}

void TSqliteStoreFile::ForgetLogFiles() {
    if (!iLogNoted) return;
    iLogNoted = false;
    // While the inodes are still pinned: no file made until then can have either of them.
    ForgetHeldLogFiles(iIdentity, iWal.Identity(), iShm.Identity());
    iWal.Reset();
    iShm.Reset();
}

std::string TSqliteStoreFile::CurrentPath() const {
    if (AtPath()) return iPath;
    if (!iLogNoted) return std::string();
    // SQLite names the -wal after the file; a file renamed or removed leaves it at the old
    // name, and a renamed folder takes both along.
    static constexpr std::string_view kWal = "-wal";
    const std::string wal = PinnedLogName(iWal, "-wal");
    if (!wal.ends_with(kWal)) return std::string();
    const std::string path = wal.substr(0, wal.size() - kWal.size());
    TFileIdentity now;
    return RegularFileIdentity(path, now) && now == iIdentity ? path : std::string();
}

std::string TSqliteStoreFile::PinnedLogName(const TFilePin& pin, const char* suffix) const {
    if (std::string name = pin.Name(); !name.empty()) return name;
    const std::string folder = pin.Folder();
    if (folder.empty()) return std::string();
    const std::string name = folder + (folder == "/" ? "" : "/") + iPath.substr(iPath.rfind('/') + 1) + suffix;
    TFileIdentity now;
    return RegularFileIdentity(name, now) && now == pin.Identity() ? name : std::string();
}

void TSqliteStoreFile::ConnectionOpened() {
    const std::lock_guard<std::mutex> lock(iConnectionsMutex);
    ++iConnections;
}

void TSqliteStoreFile::CloseConnection(TSqliteConnection& connection) {
    // Every close holds the lock while it decides and closes, so that the last one knows
    // that it is last, and that no other connection of the process is still closing.
    const std::lock_guard<std::mutex> lock(iConnectionsMutex);
    if (--iConnections > 0 || iTemporary) {
        connection.reset();
        return;
    }
    // No store of the process opens the file again once its name leads elsewhere, or while
    // its log is not beside that name (Find and Copy refuse it). SQLite copies the log into
    // the file and removes it at its last close only when the file is at the name it had,
    // and then removes what lies at that name's -wal and -shm. So where the file has moved,
    // or its log has (its folder was renamed, and the file moved back out of it), the log
    // goes into the file while the connection is still open (only when no program reads
    // it), SQLite is kept from removing files at the old names that are not its own, and the
    // emptied log is removed wherever it is: nothing is left for another file of its name to
    // take, nor for this file, should it be moved back beside it.
    const std::string path = CurrentPath();
    const bool logAway = iLogNoted && !LogBeside(path);
    if (path != iPath || logAway) ExecuteSqlite(connection.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
    if (logAway && path == iPath) {
        int persist = 1;
        sqlite3_file_control(connection.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    connection.reset();
    if (logAway) RemoveOwnLog();
    // The -wal and -shm of a file whose folder was renamed stay beside it, held, until the
    // mode is put back there (see the destructor). Otherwise SQLite or RemoveOwnLog has
    // removed them with the last connection (or left them to another program), and the next
    // connection makes a new pair: found by name until it is noted.
    if (path.empty() || path == iPath) ForgetLogFiles();
}

void TSqliteStoreFile::RemoveOwnLog() const {
    // Where the pinned files are now; where that cannot be told (without /proc), the names
    // SQLite gave them.
    const auto nameNow = [&](const TFilePin& pin, const char* suffix) {
        std::string name = PinnedLogName(pin, suffix);
        return name.empty() ? iPath + suffix : name;
    };
    const std::string wal = nameNow(iWal, "-wal"), shm = nameNow(iShm, "-shm");
    // The name of the file that the -wal or -shm goes with (SQLite's name for it, less the
    // suffix) must lead nowhere: a file made there would use the log as its own.
    const auto besideNothing = [](const std::string& log) {
        static constexpr size_t kSuffix = 4;
        return log.size() > kSuffix && !Exists(log.substr(0, log.size() - kSuffix));
    };
    // No connection of the process has the -shm open now (the stores' have closed, and no
    // store opens another file by that name while this one exists), so a descriptor of it
    // may be opened and closed here, and the lock taken on it meets other programs' alone.
    const int file = ::open(shm.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return;
    struct stat opened;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShmDmsByte;
    lock.l_len = 1;
    // The -shm the stores used, which no other program has open: while the lock is held,
    // a program that opens it waits. The -wal must be the stores' own and empty (all of it
    // is in the file), or gone.
    if (::fstat(file, &opened) == 0 && IdentityOfStatus(opened) == iShm.Identity() &&
        ::fcntl(file, F_SETLK, &lock) == 0 && besideNothing(shm)) {
        TFileIdentity walNow, shmNow;
        off_t walSize = 0;
        const bool walOwn = RegularFileIdentity(wal, walNow, &walSize) && walNow == iWal.Identity() && walSize == 0 &&
                            besideNothing(wal);
        if ((walOwn || !Exists(wal)) && RegularFileIdentity(shm, shmNow) && shmNow == iShm.Identity()) {
            if (walOwn) ::unlink(wal.c_str());
            ::unlink(shm.c_str());
        }
    }
    ::close(file);
}

void TSqliteStoreFile::LeaveWriteAheadLog(const std::string& path) const {
    int code = SQLITE_OK;
    const TSqliteConnection connection = OpenSqliteConnection(path, SQLITE_OPEN_READWRITE, code);
    if (connection) PutBackJournalMode(connection.get());
}

}  // namespace OrvalisCore
