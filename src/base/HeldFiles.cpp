#include "base/HeldFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "base/Result.h"

namespace OrvalisCore {

namespace {

struct THeldFile {
    int32_t holds = 0;
    // Descriptors put aside: read-only ones free for the next reader, and the others.
    std::vector<int> readers;
    std::vector<int> others;
};

// The held files of the process. Checking a descriptor's file and closing it happen under
// the lock, so a file is either held before a close (which then keeps the descriptor) or
// after it (before the first connection that takes locks on it opens).
struct THeldFiles {
    std::mutex mutex;
    std::map<TFileIdentity, THeldFile> files;
};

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

// The held file of a descriptor, or null; called under the lock.
THeldFile* HeldFileOf(THeldFiles& held, int descriptor) {
    if (held.files.empty()) return nullptr;
    struct stat status;
    if (::fstat(descriptor, &status) != 0) return nullptr;
    const auto it = held.files.find(TFileIdentity{status.st_dev, status.st_ino});
    return it == held.files.end() ? nullptr : &it->second;
}

}  // namespace

bool FileIdentityOf(const std::string& name, TFileIdentity& identity) {
    struct stat status;
    if (::stat(name.c_str(), &status) != 0) return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

void HoldFile(const TFileIdentity& file) {
    THeldFiles& held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    ++held.files[file].holds;
}

void ReleaseHeldFile(const TFileIdentity& file) {
    THeldFiles& held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    const auto it = held.files.find(file);
    if (it == held.files.end() || --it->second.holds > 0) return;
    CloseAll(it->second.readers);
    CloseAll(it->second.others);
    held.files.erase(it);
}

bool FileHeld(const std::string& name) {
    TFileIdentity identity;
    if (!FileIdentityOf(name, identity)) return false;
    THeldFiles& held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    return held.files.count(identity) != 0;
}

int OpenFileDescriptor(const std::string& name) {
    {
        THeldFiles& held = Held();
        const std::lock_guard<std::mutex> lock(held.mutex);
        TFileIdentity identity;
        if (!held.files.empty() && FileIdentityOf(name, identity)) {
            const auto it = held.files.find(identity);
            if (it != held.files.end() && !it->second.readers.empty()) {
                const int descriptor = it->second.readers.back();
                it->second.readers.pop_back();
                if (::lseek(descriptor, 0, SEEK_SET) == 0) return descriptor;
                it->second.others.push_back(descriptor);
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
    if (THeldFile* file = HeldFileOf(held, descriptor)) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY ? file->readers : file->others).push_back(descriptor);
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
        if (THeldFile* file = HeldFileOf(held, descriptor)) {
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
