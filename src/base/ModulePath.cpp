/*
 * Finds the file of the running program or of the module that holds a code address, and reads
 * modification times. The path functions all end in GetModulePath, which asks the dynamic linker
 * and turns to /proc/self/exe for the main program. A caller can ask for the length with a null
 * buffer and then call again with storage, as ExecutablePath does. Nothing is cached between
 * calls.
 */
#include "base/ModulePath.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace OrvalisCore {

namespace {

constexpr size_t kFirstBufferSize = 260;
constexpr size_t kMaxBufferSize = size_t(1) << 20;

// The target of /proc/self/exe, read into a buffer that doubles while the name fills it.
std::string ExecutableFile() {
    std::string buffer;
    for (size_t size = kFirstBufferSize; size <= kMaxBufferSize; size *= 2) {
        buffer.resize(size);
        ssize_t n = readlink("/proc/self/exe", buffer.data(), size);
        if (n <= 0) return {};
        // readlink cuts a long name without an error, so a full buffer counts as cut: a name of
        // exactly 260 bytes is read again with room for 520.
        if (size_t(n) < size) {
            buffer.resize(size_t(n));
            return buffer;
        }
    }
    return {};
}

// The full path of the file of the module that holds address: the main program (whose
// link map has no name) through /proc/self/exe, a shared object through its resolved name.
std::string ModuleFile(const void* address) {
    if (!address) return ExecutableFile();
    Dl_info info;
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return {};
    if (!map->l_name || !map->l_name[0]) return ExecutableFile();
    std::unique_ptr<char, decltype(&std::free)> full(realpath(map->l_name, nullptr), &std::free);
    return full ? std::string(full.get()) : std::string();
}

}  // namespace

int32_t GetModulePath(const void* address, char* out, size_t capacity, int32_t* dirLength) {
    try {
        std::string path = ModuleFile(address);
        if (path.empty() || path.size() > size_t(INT32_MAX)) return -1;
        // A result above capacity tells the caller that nothing was written; dirLength is left
        // untouched too.
        if (!out || capacity < path.size()) return int32_t(path.size());
        std::memcpy(out, path.data(), path.size());
        if (dirLength) {
            size_t slash = path.rfind('/');
            *dirLength = slash == std::string::npos ? 0 : int32_t(slash);
        }
        return int32_t(path.size());
    } catch (...) {
        return -1;
    }
}

int32_t GetExecutablePath(char* out, size_t capacity, int32_t* dirLength) {
    return GetModulePath(nullptr, out, capacity, dirLength);
}

// If this were inlined, the return address would belong to the caller's own caller, perhaps in
// another module.
__attribute__((noinline)) int32_t GetCallerModulePath(char* out, size_t capacity, int32_t* dirLength) {
    const void* caller = __builtin_extract_return_addr(__builtin_return_address(0));
    return caller ? GetModulePath(caller, out, capacity, dirLength) : -1;
}

std::string ExecutablePath() {
    int32_t length = GetExecutablePath(nullptr, 0, nullptr);
    if (length <= 0) return {};
    std::string path(size_t(length), '\0');
    int32_t written = GetExecutablePath(path.data(), path.size(), nullptr);
    // The second call looks the path up again; if it has grown since, nothing was copied and the
    // result is dropped.
    if (written <= 0 || written > length) return {};
    path.resize(size_t(written));
    return path;
}

int64_t FileModificationTime(const char* path) {
    struct stat status;
    if (!path || !path[0] || stat(path, &status) != 0) return 0;
    return int64_t(status.st_mtime);
}

}  // namespace OrvalisCore
