#include "formats/sqlite/SqliteOpenHandoff.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "base/HeldFiles.h"
#include "base/Result.h"
#include "formats/sqlite/SqliteConnection.h"

namespace OrvalisCore {

namespace {

using TSystemOpen = int (*)(const char*, int, int);

// SQLite's own open, called for everything not handed over.
std::atomic<TSystemOpen> gSystemOpen{nullptr};

// The hand-off of this thread, while a TScope lasts.
thread_local TSqliteOpenHandoff* tHandoff = nullptr;

// The name whose opening for reading and writing has just failed for want of a descriptor
// on this thread (SQLite's names are at most 512 bytes and a suffix); empty otherwise.
thread_local char tFailedForWriting[1024] = {};

// No exception leaves it: it runs inside SQLite.
int HandingOpen(const char* name, int flags, int mode) noexcept {
    if (tHandoff)
        if (const int handed = tHandoff->Take(name, flags); handed >= 0) return handed;
    // SQLite's retry, read-only, of a name that it could not open for writing for want of a
    // descriptor: refused as the first attempt was.
    const bool retry =
        (flags & O_ACCMODE) == O_RDONLY && tFailedForWriting[0] != '\0' && std::strcmp(tFailedForWriting, name) == 0;
    tFailedForWriting[0] = '\0';
    if (retry) {
        errno = EMFILE;
        return -1;
    }
    const int descriptor = gSystemOpen.load(std::memory_order_acquire)(name, flags, mode);
    if (descriptor < 0 && OutOfDescriptors(errno) && (flags & O_ACCMODE) == O_RDWR &&
        std::strlen(name) < sizeof tFailedForWriting)
        std::strcpy(tFailedForWriting, name);
    return descriptor;
}

// The folder of an absolute name ("/" for a file in the root).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

}  // namespace

void InstallSqliteOpenHook() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall) return;
        const auto open = reinterpret_cast<TSystemOpen>(vfs->xGetSystemCall(vfs, "open"));
        if (!open) return;
        gSystemOpen.store(open, std::memory_order_release);
        vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&HandingOpen));
    });
}

namespace {

// Written while the program loads, on its one thread (see the header). Every program that
// opens a store links this file, which the store's code calls.
const struct TInstalledAtLoad {
    TInstalledAtLoad() { InstallSqliteOpenHook(); }
} kInstalledAtLoad;

}  // namespace

bool OpenedReadOnlyForWantOfDescriptors(const std::string& path) {
    if (gSystemOpen.load(std::memory_order_acquire)) return path == tFailedForWriting;
    if (::access(path.c_str(), W_OK) != 0) return false;
    for (const char* suffix : {"-wal", "-shm"})
        if (::access((path + suffix).c_str(), W_OK) != 0 && errno != ENOENT) return false;
    return true;
}

TSqliteOpenHandoff::~TSqliteOpenHandoff() { Clear(); }

void TSqliteOpenHandoff::Clear() {
    for (const TFile& file : iFiles) {
        // A file that has its name may be held by now (a store of the process opened it, or it
        // is the -shm of a held file): its descriptor is put aside then, not closed.
        if (file.unnamed)
            ::close(file.descriptor);
        else
            CloseFileDescriptor(file.descriptor);
    }
    iFiles.clear();
    iWalPin.Reset();
    iShmPin.Reset();
    iWalTaken = iShmTaken = false;
}

bool TSqliteOpenHandoff::MakeUnnamed(const std::string& directory, const std::string& name) {
    int descriptor;
    do descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        if (OutOfDescriptors(errno)) throw Result(ErrorCode::SqliteBase + SQLITE_CANTOPEN);
        return false;
    }
    try {
        iFiles.push_back({name, descriptor, true});
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    return true;
}

bool TSqliteOpenHandoff::OpenFileFor(const std::string& file, const std::string& path) {
    int descriptor;
    do descriptor = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        if (OutOfDescriptors(errno)) throw Result(ErrorCode::SqliteBase + SQLITE_CANTOPEN);
        return false;
    }
    try {
        iFiles.push_back({path, descriptor, false});
    } catch (...) {
        CloseFileDescriptor(descriptor);
        throw;
    }
    return true;
}

bool TSqliteOpenHandoff::PrepareLog(const std::string& path, bool atTheNames) {
    const std::string folder = FolderOf(path);
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string name = path + suffix;
        struct stat status;
        const bool there = atTheNames && (::lstat(name.c_str(), &status) == 0 || errno != ENOENT);
        if (!(there ? OpenFileFor(name, name) : MakeUnnamed(folder, name))) return false;
    }
    // Pinned now: no descriptor may be needed once SQLite has taken them.
    for (const auto& [pin, file] : {std::pair{&iWalPin, iFiles.size() - 2}, std::pair{&iShmPin, iFiles.size() - 1}})
        if (!pin->PinOpenFile(iFiles[file].descriptor)) {
            if (OutOfDescriptors(errno)) throw Result(ErrorCode::SqliteBase + SQLITE_CANTOPEN);
            return false;
        }
    return true;
}

// What was had goes where a Prepare answers false (where it throws, with the hand-off).
bool TSqliteOpenHandoff::PrepareFile(const std::string& path) {
    bool had = OpenFileFor(path, path);
    if (had) {
        // SQLite switches a file in rollback mode: the mark's transaction and the switch's
        // each write through a rollback journal of their own. One in WAL mode it only reads,
        // through its log (a file whose mode changes in between keeps its mode: SetUp).
        const int journals = SqliteFileInWalMode(iFiles.back().descriptor) ? 0 : 2;
        for (int i = 0; i < journals && had; ++i) had = MakeUnnamed(FolderOf(path), path + "-journal");
    }
    had = had && PrepareLog(path, true);
    if (!had) Clear();
    return had;
}

bool TSqliteOpenHandoff::PrepareReplacement(const std::string& path) {
    const bool made = MakeUnnamed(FolderOf(path), path + "-journal") && PrepareLog(path, false);
    if (!made) Clear();
    return made;
}

int TSqliteOpenHandoff::JournalsLeft() const {
    static constexpr std::string_view kJournal = "-journal";
    return int(std::count_if(iFiles.begin(), iFiles.end(),
                             [](const TFile& file) { return file.unnamed && file.name.ends_with(kJournal); }));
}

bool TSqliteOpenHandoff::TakeLogPins(TFilePin& wal, TFilePin& shm) {
    if (!iWalTaken || !iShmTaken) return false;
    wal.Swap(iWalPin);
    shm.Swap(iShmPin);
    iWalPin.Reset();
    iShmPin.Reset();
    iWalTaken = iShmTaken = false;
    return true;
}

int TSqliteOpenHandoff::Take(const char* name, int flags) {
    for (auto file = iFiles.begin(); file != iFiles.end(); ++file) {
        if (file->name != name) continue;
        struct stat opened;
        if (::fstat(file->descriptor, &opened) != 0) return -1;
        if (file->unnamed) {
            // Made by the open, as SQLite would: linked to the name, unless a file has it.
            if (!(flags & O_CREAT)) return -1;
            char self[64];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", file->descriptor);
            if (::linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0) return -1;
        } else {
            // A file that had the name, as long as the name leads to it.
            struct stat named;
            if ((flags & O_ACCMODE) != O_RDWR || ::stat(name, &named) != 0 ||
                IdentityOfStatus(named) != IdentityOfStatus(opened))
                return -1;
        }
        const TFileIdentity identity = IdentityOfStatus(opened);
        if (iWalPin.Pinned() && identity == iWalPin.Identity()) iWalTaken = true;
        if (iShmPin.Pinned() && identity == iShmPin.Identity()) iShmTaken = true;
        const int descriptor = file->descriptor;
        iFiles.erase(file);
        return descriptor;
    }
    return -1;
}

TSqliteOpenHandoff::TScope::TScope(TSqliteOpenHandoff* handoff) : iPrevious(tHandoff) {
    if (handoff) tHandoff = handoff;
}

TSqliteOpenHandoff::TScope::~TScope() { tHandoff = iPrevious; }

}  // namespace OrvalisCore
