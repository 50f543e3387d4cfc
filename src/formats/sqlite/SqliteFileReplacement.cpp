#include "formats/sqlite/SqliteFileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <vector>

#include "base/FilePin.h"
#include "base/HeldFiles.h"
#include "base/Result.h"
#include "formats/sqlite/SqliteConnection.h"
#include "formats/sqlite/SqliteStoreFile.h"

namespace OrvalisCore {

namespace {

[[noreturn]] void ThrowSqliteCode(int code) { throw Result(ErrorCode::SqliteBase + uint32_t(code)); }

bool InUse(int code) { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

// The target held for its replacement: a connection to it (opened by its name for SQLite)
// holding its write lock in rollback mode, and the file held as a store's is (HeldFiles.h)
// for as long as the connection has it, so that a store of the process opening it meanwhile
// puts its descriptors aside instead of dropping that lock.
class TReplacementHold {
public:
    TReplacementHold() = default;
    ~TReplacementHold() {
        iConnection.reset();
        if (iHeld) ReleaseHeldFile(iFile, iName);
    }
    TReplacementHold(const TReplacementHold&) = delete;
    TReplacementHold& operator=(const TReplacementHold&) = delete;

    // Holds the target unless it is no SQLite database SQLite can work with (then it has no
    // journal or log). SqliteBase + SQLITE_CANTOPEN when no descriptor is left to tell or to
    // hold it: the target is not replaced unheld.
    void Hold(const std::string& target, const std::string& sqliteName) {
        {
            const TFileDescriptor file(target);
            struct stat status;
            if (file.Get() < 0 || !BeginsAsSqliteFile(file.Get()) || ::fstat(file.Get(), &status) != 0) {
                if (file.Get() < 0 && OutOfDescriptors(errno)) ThrowSqliteCode(SQLITE_CANTOPEN);
                return;
            }
            iFile = IdentityOfStatus(status);
            iName = sqliteName;
            HoldFile(iFile, iName);
            iHeld = true;
        }
        int code = SQLITE_OK;
        TSqliteConnection connection =
            OpenSqliteConnection(sqliteName, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, code);
        if (!connection) {
            if ((code & 0xFF) == SQLITE_CANTOPEN) ThrowSqliteCode(SQLITE_CANTOPEN);
            return;
        }
        sqlite3* c = connection.get();
        sqlite3_busy_timeout(c, 0);
        // Leaving WAL mode needs the only connection to the file, and copies the log into it.
        const std::string mode = SqliteJournalMode(c, "PRAGMA journal_mode = DELETE");
        if (mode == "wal" || (mode.empty() && InUse(sqlite3_errcode(c)))) ThrowSqliteCode(SQLITE_BUSY);
        if (mode.empty()) return;
        // With the write lock no other program starts a write (and a journal) until the rename.
        code = ExecuteSqlite(c, "BEGIN IMMEDIATE");
        if (InUse(code)) ThrowSqliteCode(SQLITE_BUSY);
        if (code == SQLITE_OK) iConnection = std::move(connection);
    }

private:
    TSqliteConnection iConnection;
    TFileIdentity iFile{};
    std::string iName;
    bool iHeld = false;
};

}  // namespace

bool CheckReplaceable(const std::string& target) {
    // The log of an open store whose file had that name: a new file there would take it.
    if (TSqliteStoreFile::LogInUse(target)) ThrowSqliteCode(SQLITE_BUSY);
    // The -wal or -shm of an open store (or its file): a new file there would take the place
    // of the store's latest commits, or of the index through which programs share them.
    if (FileHeld(target)) ThrowSqliteCode(SQLITE_BUSY);
    struct stat status;
    if (::lstat(target.c_str(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) ThrowSqliteCode(SQLITE_CANTOPEN);
    return true;
}

namespace {

// The identities of the new files that saves of this process are writing, which no
// clean-up of this process opens; the lock serialises the clean-ups and the making of new
// files, so that a file is registered before anyone can find it.
struct TWrittenFileRegistry {
    std::mutex mutex;
    std::set<TFileIdentity> files;
};

TWrittenFileRegistry& WrittenFiles() {
    // Never destroyed: saves may still end while the program exits.
    static TWrittenFileRegistry* registry = new TWrittenFileRegistry;
    return *registry;
}

constexpr char kNewFileMark[] = ".new-";
constexpr size_t kRandomLetters = 6;
// ".new-" and the random letters.
constexpr size_t kNewFileSuffixLength = sizeof kNewFileMark - 1 + kRandomLetters;
constexpr char kJournalSuffix[] = "-journal";
constexpr size_t kJournalSuffixLength = sizeof kJournalSuffix - 1;

bool IsNewFileLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A target's name as its directory (as the name gives it, ending in "/", or empty for the
// working directory) and its last element, and the directory's absolute path with links
// resolved (empty when it cannot be found).
struct TTargetName {
    std::string directory;
    std::string base;
    std::string resolvedDirectory;

    explicit TTargetName(const std::string& target) {
        const size_t slash = target.rfind('/');
        if (slash != std::string::npos) directory = target.substr(0, slash + 1);
        base = target.substr(slash == std::string::npos ? 0 : slash + 1);
        if (char* resolved = ::realpath(DirectoryToOpen().c_str(), nullptr)) {
            resolvedDirectory = resolved;
            std::free(resolved);
        }
    }
    std::string DirectoryToOpen() const { return directory.empty() ? std::string(".") : directory; }
    // The name of a file of the directory as SQLite opens it without following links (it
    // refuses a link anywhere in the path then): in the resolved directory, as given where
    // that cannot be found.
    std::string SqliteName(const std::string& name) const {
        if (resolvedDirectory.empty()) return SqlitePlainFileName(directory + name);
        return resolvedDirectory + (resolvedDirectory.size() > 1 ? "/" : "") + name;
    }
};

// The part of the target's last element that begins its new files' names: all of it, or
// as much as leaves room for the suffix and the journal's "-journal" in a name of the
// directory, and for the whole path, links resolved, in what SQLite opens (SQLite refuses
// a database whose journal's path would be longer than its limit); cut where no character
// is split. False when the directory's own path leaves no room.
bool NewFilePrefix(const TTargetName& target, std::string& prefix) {
    const std::string directory = target.DirectoryToOpen();
    long nameMax = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = 255;
    long room = nameMax - long(kJournalSuffixLength + kNewFileSuffixLength);
    if (!target.resolvedDirectory.empty()) {
        const long directoryLength = long(target.resolvedDirectory.size());
        const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        const long pathMax = (vfs ? vfs->mxPathname : 512) - long(kJournalSuffixLength);
        // "/" between the directory and the name, except after the root's.
        const long separator = directoryLength > 1 ? 1 : 0;
        room = std::min(room, pathMax - directoryLength - separator - long(kNewFileSuffixLength));
    }
    if (room < 0) return false;
    size_t length = std::min(target.base.size(), size_t(room));
    while (length > 0 && length < target.base.size() && (uint8_t(target.base[length]) & 0xC0) == 0x80) --length;
    prefix = target.base.substr(0, length);
    return true;
}

bool IsNewFileName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kNewFileSuffixLength || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(prefix.size(), sizeof kNewFileMark - 1, kNewFileMark) != 0)
        return false;
    return std::all_of(name.end() - kRandomLetters, name.end(), IsNewFileLetter);
}

// The mark of a file that a save made: an extended attribute set while the save holds the
// file's flock and before the file has any content (with unnamed files, before it has a
// name), and removed once the file has been renamed over the target, so that a save killed
// at any moment before the rename leaves a marked file. Its value is the file's inode
// number, "/" and the name the save gave it beside the target: a copy of such a file (by
// cp -a, say) is no save's, and neither is the file of a save killed after its rename,
// whose mark names another name than its own (that of a target, which may look like the
// new file of another target: "roads.sqlite.new-abc123" beside "roads.sqlite"). Saves
// that took the mark off before the rename wrote the inode number alone.
constexpr char kSaveMarkName[] = "user.orvalis.unfinished-save";

std::string SaveMarkValue(const struct stat& status) { return std::to_string(uint64_t(status.st_ino)); }

// The last element of a name.
std::string_view LastElementOfName(std::string_view name) {
    const size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// False where the file system keeps no such attributes, or the process may not set them.
bool MarkAsSaves(int file, const struct stat& status, const std::string& name) {
    const std::string value = SaveMarkValue(status) + "/" + std::string(LastElementOfName(name));
    return ::fsetxattr(file, kSaveMarkName, value.data(), value.size(), 0) == 0;
}

// Whether the file bears the mark of a save, made for this very file under the name by
// which it is found (its last element).
bool MarkedAsSaves(int file, const struct stat& status, const std::string& name) {
    const std::string inode = SaveMarkValue(status);
    // The inode's digits, "/" and a name of at most 255 bytes.
    char value[320];
    const ssize_t length = ::fgetxattr(file, kSaveMarkName, value, sizeof value);
    if (length < 0) return false;
    const std::string_view mark(value, size_t(length));
    return mark == inode || (mark.size() > inode.size() && mark.compare(0, inode.size(), inode) == 0 &&
                             mark[inode.size()] == '/' && mark.substr(inode.size() + 1) == LastElementOfName(name));
}

// Takes the mark off the file that has just been renamed over its target. Its mode (the
// old file's, and its ACL's owner entry) may keep even its owner from changing its
// attributes: the owner then may write it for the moment that takes. Where the mark stays
// all the same, nothing takes the file for a save's new file (see above), and later saves
// onto it give no new file the mark.
void RemoveSaveMark(int file) {
    if (::fremovexattr(file, kSaveMarkName) == 0 || (errno != EACCES && errno != EPERM)) return;
    struct stat status;
    if (::fstat(file, &status) != 0 || (status.st_mode & S_IWUSR) != 0 ||
        ::fchmod(file, (status.st_mode & 07777) | S_IWUSR) != 0)
        return;
    [[maybe_unused]] const int removed = ::fremovexattr(file, kSaveMarkName);
    [[maybe_unused]] const int restored = ::fchmod(file, status.st_mode & 07777);
}

// Removes the new files of saves onto the target (and their journals) that lie in its
// directory and that no save is writing any more: those named as such, bearing a save's
// mark, whose flock can be taken at once. A file without the mark is left, whatever its
// name: nothing shows that a save made it. The journal of a removed file (SQLite names it
// after the file, and it has no mark of its own) goes with it, first. The files that saves
// of this process write and the files of open stores of this process are passed over
// before any descriptor of them is opened. Runs under the registry's lock.
void RemoveLeftovers(const TTargetName& target, const std::string& prefix, const std::set<TFileIdentity>& writing) {
    DIR* directory = ::opendir(target.DirectoryToOpen().c_str());
    if (!directory) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory))
        if (IsNewFileName(entry->d_name, prefix)) names.emplace_back(entry->d_name);
    const int at = ::dirfd(directory);
    for (const std::string& name : names) {
        struct stat found;
        if (::fstatat(at, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode)) continue;
        if (writing.count(IdentityOfStatus(found)) || TSqliteStoreFile::FindOpen(target.directory + name)) continue;
        const int file = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) continue;
        struct stat opened, named;
        // Still the same file, whose save is gone, and not removed by another clean-up.
        if (::fstat(file, &opened) == 0 && IdentityOfStatus(opened) == IdentityOfStatus(found) &&
            MarkedAsSaves(file, opened, name) && ::flock(file, LOCK_EX | LOCK_NB) == 0 && ::fstat(file, &opened) == 0 &&
            opened.st_nlink > 0 && ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            IdentityOfStatus(named) == IdentityOfStatus(found)) {
            // The journal first: while the file keeps its name, no new save takes the name.
            ::unlinkat(at, (name + kJournalSuffix).c_str(), 0);
            ::unlinkat(at, name.c_str(), 0);
        }
        CloseFileDescriptor(file);
    }
    ::closedir(directory);
}

class TRandomLetters {
public:
    std::string Next() {
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
        std::string letters;
        for (size_t i = 0; i < kRandomLetters; ++i) letters += kLetters[letter(iDevice)];
        return letters;
    }

private:
    std::random_device iDevice;
};

constexpr int kNameAttempts = 100;

// A new file linked to a new name from an unnamed file, locked and marked (with the name
// it is to have) before it has its name (unmarked where either cannot be done); -1 when
// the file system makes no unnamed files or the name cannot be linked (errno EEXIST when
// every name tried was taken).
int MakeLockedByLink(const std::string& directory, const std::string& namePrefix, mode_t mode, std::string& name) {
    const int file = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (file < 0) return -1;
    // Nobody else can reach the file yet: the lock is had at once, where flock works at all.
    struct stat status;
    const bool markable = ::flock(file, LOCK_EX | LOCK_NB) == 0 && ::fstat(file, &status) == 0;
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    TRandomLetters letters;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = namePrefix + letters.Next();
        if (markable) MarkAsSaves(file, status, name);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return file;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    ::close(file);
    errno = error;
    return -1;
}

// A new file made by name, locked at once and then marked (while the lock is held and
// before it has any content: a clean-up never takes a file that has the mark and whose lock
// is held, nor one without the mark); made again under another name when another process's
// clean-up found it in between and took its lock (it removes it). A save killed between
// the making and the marking leaves its empty file for good.
int MakeLockedByName(const std::string& namePrefix, mode_t mode, std::string& name) {
    TRandomLetters letters;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = namePrefix + letters.Next();
        const int file = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat opened, named;
        // A file system without flock leaves the file unlocked and unmarked, and its
        // clean-ups remove nothing.
        const int locked = ::flock(file, LOCK_EX | LOCK_NB);
        const bool taken = locked != 0 && errno == EWOULDBLOCK;
        if (!taken && ::fstat(file, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 &&
            IdentityOfStatus(opened) == IdentityOfStatus(named)) {
            if (locked == 0) MarkAsSaves(file, opened, name);
            return file;
        }
        ::close(file);
    }
    return -1;
}

// All of what a call that lists or reads extended attributes gives (called first for its
// size, and again while the size changes under it); false with errno set when it fails.
template <typename Read>
bool ReadExtendedAttributeBytes(const Read& read, std::string& bytes) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) return false;
        bytes.resize(size_t(size));
        // A read into no room asks the size again, whatever came meanwhile.
        if (size == 0) return true;
        const ssize_t length = read(bytes.data(), bytes.size());
        if (length >= 0) {
            bytes.resize(size_t(length));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

// The names of a list of extended attributes (each ends in a zero byte).
std::set<std::string> ExtendedAttributeNames(const std::string& list) {
    std::set<std::string> names;
    for (size_t start = 0; start < list.size();) {
        const size_t end = std::min(list.find('\0', start), list.size());
        if (end > start) names.emplace(list, start, end - start);
        start = end + 1;
    }
    return names;
}

// Whether an extended attribute may bear on who may use the file: ACLs (system.*) and the
// labels of security modules (security.*).
bool BearsOnAccess(const std::string& name) {
    return name.compare(0, 7, "system.") == 0 || name.compare(0, 9, "security.") == 0;
}

// Gives the new file the extended attributes of the old one (read by its name, so that no
// descriptor of a file that SQLite holds is opened and closed) that the process can read
// and set, the ACL among them, and takes from it those that the old one lacks (such as an
// ACL that the new file took from its directory's default ACL). A save's mark is neither
// given nor taken. False when an attribute that bears on access could not be made the old
// file's, or the old file's could not be listed.
bool TakeAttributes(int file, const std::string& oldName) {
    std::string oldList, newList;
    // A file system without extended attributes has none to give.
    if (!ReadExtendedAttributeBytes([&](char* b, size_t n) { return ::llistxattr(oldName.c_str(), b, n); }, oldList) &&
        errno != ENOTSUP)
        return false;
    if (!ReadExtendedAttributeBytes([&](char* b, size_t n) { return ::flistxattr(file, b, n); }, newList))
        newList.clear();
    bool same = true;
    const std::set<std::string> oldNames = ExtendedAttributeNames(oldList);
    for (const std::string& name : ExtendedAttributeNames(newList)) {
        if (name == kSaveMarkName || oldNames.count(name)) continue;
        if (::fremovexattr(file, name.c_str()) != 0 && errno != ENODATA && BearsOnAccess(name)) same = false;
    }
    // Those that bear on access last: an ACL sets the mode's bits, and the owner of a file
    // that the ACL leaves unwritable may set no user attribute after it.
    for (const bool accessPass : {false, true}) {
        for (const std::string& name : oldNames) {
            if (name == kSaveMarkName || BearsOnAccess(name) != accessPass) continue;
            std::string value, current;
            if (!ReadExtendedAttributeBytes(
                    [&](char* b, size_t n) { return ::lgetxattr(oldName.c_str(), name.c_str(), b, n); }, value)) {
                if (accessPass) same = false;
                continue;
            }
            if (ReadExtendedAttributeBytes([&](char* b, size_t n) { return ::fgetxattr(file, name.c_str(), b, n); },
                                           current) &&
                current == value)
                continue;
            if (::fsetxattr(file, name.c_str(), value.data(), value.size(), 0) != 0 && accessPass) same = false;
        }
    }
    return same;
}

// Gives the new file the old file's owner and group (as far as the process may: its group
// alone, where it may not take the owner), its extended attributes and then its mode bits
// (a change of owner may clear the set-id bits, and an ACL set sets them too), keeping the
// save's mark on it; and syncs that before the rename. Where the old file's ACL (or
// another attribute bearing on access) could not be given, the mode's bits for the group
// and others would give them what the ACL may have withheld (the group's bits are then the
// ACL's mask): the new file gets its owner's bits alone. Where it keeps another group than
// the old file's, that group gets no bits. False when the file cannot be synced.
bool TakeOwnerModeAndAttributes(int file, const std::string& oldName, const struct stat& old) {
    if (::fchown(file, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] const int groupOnly = ::fchown(file, uid_t(-1), old.st_gid);
    }
    const bool attributesTaken = TakeAttributes(file, oldName);
    mode_t mode = attributesTaken ? old.st_mode & 07777 : old.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IRWXU);
    // A saver that may not give the file the old group leaves it in a group of its own, to
    // which the old group's bits (or, under an ACL, its mask) would give what the old file
    // did not: that group gets nothing.
    struct stat now;
    if (::fstat(file, &now) != 0 || now.st_gid != old.st_gid) mode &= ~mode_t(S_IRWXG);
    [[maybe_unused]] const int changed = ::fchmod(file, mode);
    return ::fsync(file) == 0;
}

// Syncs the directory, so that a rename in it outlives a power loss. False when the sync
// fails; a directory that cannot be opened for it, or a file system that does not sync
// directories, is left as it is.
bool SyncDirectory(const std::string& name) {
    const int directory = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return true;
    const bool synced = ::fsync(directory) == 0 || errno == EINVAL;
    ::close(directory);
    return synced;
}

}  // namespace

TWrittenFile MakeFileBeside(const std::string& target) {
    const TTargetName targetName(target);
    std::string prefix;
    if (targetName.base.empty() || !NewFilePrefix(targetName, prefix)) ThrowSqliteCode(SQLITE_CANTOPEN);
    struct stat old;
    // While it is written, the file that replaces another is its owner's alone.
    const mode_t mode = ::lstat(target.c_str(), &old) == 0 ? 0600 : 0644;
    const std::string namePrefix = targetName.directory + prefix + kNewFileMark;

    TWrittenFileRegistry& registry = WrittenFiles();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    RemoveLeftovers(targetName, prefix, registry.files);
    TWrittenFile written;
    int file = MakeLockedByLink(targetName.DirectoryToOpen(), namePrefix, mode, written.iName);
    if (file < 0 && errno != EEXIST) file = MakeLockedByName(namePrefix, mode, written.iName);
    struct stat status;
    if (file >= 0 && ::fstat(file, &status) != 0) {
        ::unlink(written.iName.c_str());
        ::close(file);
        file = -1;
    }
    if (file < 0) {
        written.iName.clear();
        ThrowSqliteCode(SQLITE_CANTOPEN);
    }
    written.iSqliteName = targetName.SqliteName(written.iName.substr(targetName.directory.size()));
    written.iDescriptor = file;
    written.iIdentity = IdentityOfStatus(status);
    registry.files.insert(written.iIdentity);
    return written;
}

void ReplaceFile(TWrittenFile& written, const std::string& target) {
    const TTargetName targetName(target);
    TReplacementHold hold;
    if (CheckReplaceable(target)) hold.Hold(target, targetName.SqliteName(targetName.base));
    struct stat old;
    if (written.iDescriptor >= 0 && ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        !TakeOwnerModeAndAttributes(written.iDescriptor, target, old))
        throw Result(ErrorCode::Io);
    if (::rename(written.iName.c_str(), target.c_str()) != 0) throw Result(ErrorCode::Io);
    // Only now: a save killed before the rename leaves a marked file, which the next save
    // removes.
    if (written.iDescriptor >= 0) RemoveSaveMark(written.iDescriptor);
    written.Release();
    if (!SyncDirectory(targetName.DirectoryToOpen())) throw Result(ErrorCode::Io);
    // The hold ends on the old file, which nothing names now.
}

TWrittenFile::~TWrittenFile() {
    if (!iName.empty()) {
        // The journal first, as the clean-up does.
        ::unlink((iName + kJournalSuffix).c_str());
        ::unlink(iName.c_str());
    }
    Release();
}

TWrittenFile::TWrittenFile(TWrittenFile&& other) noexcept
    : iName(std::move(other.iName)),
      iSqliteName(std::move(other.iSqliteName)),
      iDescriptor(other.iDescriptor),
      iIdentity(other.iIdentity) {
    other.iName.clear();
    other.iDescriptor = -1;
}

TWrittenFile& TWrittenFile::operator=(TWrittenFile&& other) noexcept {
    if (this != &other) {
        TWrittenFile old(std::move(*this));
        iName = std::move(other.iName);
        iSqliteName = std::move(other.iSqliteName);
        iDescriptor = other.iDescriptor;
        iIdentity = other.iIdentity;
        other.iName.clear();
        other.iDescriptor = -1;
    }
    return *this;
}

void TWrittenFile::Release() {
    iName.clear();
    if (iDescriptor < 0) return;
    // Once renamed, the file is the target, which a store of this process may have opened
    // in the meantime: a descriptor of a store's file is put aside, not closed.
    CloseFileDescriptor(iDescriptor);
    iDescriptor = -1;
    TWrittenFileRegistry& registry = WrittenFiles();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    registry.files.erase(iIdentity);
}

}  // namespace OrvalisCore
