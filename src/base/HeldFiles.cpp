#include "base/HeldFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "base/Result.h"

namespace OrvalisCore {

namespace {

// A descriptor put aside, and the file it is of (the held file, or its -shm).
struct TPutAside {
    TFileIdentity file;
    int descriptor = -1;
};

struct THeldFile {
    int32_t holds = 0;
    // The names whose -wal and -shm go with the file, each with the number of holds that gave it.
    std::map<std::string, int32_t> names;
    // The -wal and -shm (in the order of kWalSuffixes) that the file's connections use, once
    // noted: then they alone go with the file, whatever the names lead to.
    bool logNoted = false;
    TFileIdentity log[2];
    // Descriptors put aside: read-only ones free for the next reader of their file, and the
    // others. All are closed when the file is let go.
    std::vector<TPutAside> readers;
    std::vector<int> others;
};

// The held files of the process. Checking a descriptor's file and closing it happen under
// the lock, so a file is either held before a close (which then keeps the descriptor) or
// after it (before the first connection that takes locks on it opens).
struct THeldFiles {
    std::mutex mutex;
    std::map<TFileIdentity, THeldFile> files;
};

// The files SQLite keeps beside a file in WAL mode, named after it. SQLite locks the -shm
// but no byte of the -wal, so closing a descriptor of the -wal drops no lock: descriptors
// are put aside for the file and its -shm, while writers refuse all three.
constexpr const char* kWalSuffixes[] = {"-wal", "-shm"};
constexpr size_t kShmSuffix = 1;

THeldFiles& Held() {
    // Never destroyed: stores may still close while the program exits.
    static THeldFiles* held = new THeldFiles;
    return *held;
}

void CloseAll(const std::vector<int>& descriptors) {
    for (const int descriptor : descriptors) ::close(descriptor);
}

int OpenRetrying(const std::string& name, int flags) {
    // A name with a zero byte in it names no file (open would see a shorter name).
    if (name.find('\0') != std::string::npos) {
        errno = ENOENT;
        return -1;
    }
    int descriptor;
    do descriptor = ::open(name.c_str(), flags, 0666);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// The held file that a file is, or whose -shm (from the first suffix on: -wal too) it is,
// or null; called under the lock. A noted log is known by its identity alone; one yet to be
// noted is what the names beside the file lead to now.
THeldFile* HeldFileOf(THeldFiles& held, const TFileIdentity& identity, size_t firstSuffix) {
    if (held.files.empty()) return nullptr;
    if (const auto it = held.files.find(identity); it != held.files.end()) return &it->second;
    for (auto& [file, heldFile] : held.files) {
        if (heldFile.logNoted) {
            for (size_t suffix = firstSuffix; suffix < std::size(kWalSuffixes); ++suffix)
                if (heldFile.log[suffix] == identity) return &heldFile;
            continue;
        }
        for (const auto& [name, holds] : heldFile.names)
            for (size_t suffix = firstSuffix; suffix < std::size(kWalSuffixes); ++suffix) {
                TFileIdentity beside;
                if (FileIdentityOf(name + kWalSuffixes[suffix], beside) && beside == identity) return &heldFile;
            }
    }
    return nullptr;
}

// The held file of a descriptor, or null, and the descriptor's file; called under the lock.
THeldFile* HeldFileOf(THeldFiles& held, int descriptor, TFileIdentity& identity, size_t firstSuffix) {
    if (held.files.empty()) return nullptr;
    struct stat status;
    // Held files and the files beside them are regular files.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    identity = IdentityOfStatus(status);
    return HeldFileOf(held, identity, firstSuffix);
}

}  // namespace

bool FileIdentityOf(const std::string& name, TFileIdentity& identity) {
    // A name with a zero byte in it names no file (stat would see a shorter name).
    if (name.find('\0') != std::string::npos) {
        errno = ENOENT;
        return false;
    }
    struct stat status;
    if (::stat(name.c_str(), &status) != 0) return false;
    identity = IdentityOfStatus(status);
    return true;
}

std::string AbsoluteFileName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return std::string();
    if (char* resolved = ::realpath(name.c_str(), nullptr)) {
        std::string path(resolved);
        std::free(resolved);
        return path;
    }
    const size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.empty()) return std::string();
    char* resolved = ::realpath(directory.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string path(resolved);
    std::free(resolved);
    if (path.back() != '/') path += '/';
    return path + last;
}

void HoldFile(const TFileIdentity& file, const std::string& name) {
    THeldFiles& held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    THeldFile& heldFile = held.files[file];
    ++heldFile.holds;
    if (!name.empty()) ++heldFile.names[name];
}

void ReleaseHeldFile(const TFileIdentity& file, const std::string& name) {
    THeldFiles& held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    const auto it = held.files.find(file);
    if (it == held.files.end()) return;
    if (const auto named = it->second.names.find(name); named != it->second.names.end() && --named->second == 0)
        it->second.names.erase(named);
    if (--it->second.holds > 0) return;
    for (const TPutAside& reader : it->second.readers) ::close(reader.descriptor);
    CloseAll(it->second.others);
    held.files.erase(it);
}

void NoteHeldLogFiles(const TFileIdentity& file, const TFileIdentity& wal, const TFileIdentity& shm) {
    THeldFiles& held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    const auto it = held.files.find(file);
    if (it == held.files.end()) return;
    it->second.logNoted = true;
    it->second.log[0] = wal;
    it->second.log[kShmSuffix] = shm;
}

void ForgetHeldLogFiles(const TFileIdentity& file, const TFileIdentity& wal, const TFileIdentity& shm) {
    THeldFiles& held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    if (const auto it = held.files.find(file);
        it != held.files.end() && it->second.log[0] == wal && it->second.log[kShmSuffix] == shm)
        it->second.logNoted = false;
}

bool FileHeld(const std::string& name) {
    THeldFiles& held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    if (held.files.empty()) return false;
    if (TFileIdentity identity; FileIdentityOf(name, identity)) return HeldFileOf(held, identity, 0) != nullptr;
    // Where SQLite makes a held file's -wal or -shm when it has none at the moment.
    const std::string absolute = AbsoluteFileName(name);
    if (absolute.empty()) return false;
    for (const auto& [file, heldFile] : held.files)
        for (const auto& [heldName, holds] : heldFile.names)
            for (const char* suffix : kWalSuffixes)
                if (absolute == heldName + suffix) return true;
    return false;
}

int OpenFileDescriptor(const std::string& name) {
    {
        THeldFiles& held = Held();
        const std::lock_guard<std::mutex> lock(held.mutex);
        TFileIdentity identity;
        if (!held.files.empty() && FileIdentityOf(name, identity)) {
            // A descriptor stays of its file while it is open (the file keeps its inode), so
            // one put aside for the same identity is of the same file.
            for (auto& [file, heldFile] : held.files) {
                std::vector<TPutAside>& readers = heldFile.readers;
                const auto reader = std::find_if(readers.rbegin(), readers.rend(),
                                                 [&](const TPutAside& r) { return r.file == identity; });
                if (reader == readers.rend()) continue;
                const int descriptor = reader->descriptor;
                readers.erase(std::next(reader).base());
                if (::lseek(descriptor, 0, SEEK_SET) == 0) return descriptor;
                heldFile.others.push_back(descriptor);
                break;
            }
        }
    }
    // Opened outside the lock: a file that is held meanwhile keeps this descriptor at its
    // close.
    return OpenRetrying(name, O_RDONLY | O_CLOEXEC);
}

void CloseFileDescriptor(int descriptor) {
    if (descriptor < 0) return;
    THeldFiles& held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    TFileIdentity identity;
    if (THeldFile* file = HeldFileOf(held, descriptor, identity, kShmSuffix)) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY)
            file->readers.push_back({identity, descriptor});
        else
            file->others.push_back(descriptor);
        return;
    }
    ::close(descriptor);
}

int OpenFileForWriting(const std::string& name) {
    // Checked before anything is opened, and again on the descriptor, in case the name
    // led elsewhere in between: only then is the file emptied.
    if (name.find('\0') == std::string::npos && FileHeld(name)) throw Result(ErrorCode::StoreFileInUse);
    const int descriptor = OpenRetrying(name, O_WRONLY | O_CREAT | O_CLOEXEC);
    if (descriptor < 0) return -1;
    {
        THeldFiles& held = Held();
        const std::lock_guard<std::mutex> lock(held.mutex);
        TFileIdentity identity;
        if (THeldFile* file = HeldFileOf(held, descriptor, identity, 0)) {
            file->others.push_back(descriptor);
            throw Result(ErrorCode::StoreFileInUse);
        }
    }
    // Devices and pipes (/dev/null, /dev/stdout) are written as they are.
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || (S_ISREG(status.st_mode) && ::ftruncate(descriptor, 0) != 0)) {
        const int error = errno;
        CloseFileDescriptor(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

}  // namespace OrvalisCore
