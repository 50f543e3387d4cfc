#include "base/FilePin.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace OrvalisCore {

bool TFilePin::Pin(const std::string& name) {
    Reset();
    if (name.find('\0') != std::string::npos) return false;
    int descriptor;
    do descriptor = ::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return false;
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return false;
    }
    iDescriptor = descriptor;
    iIdentity = IdentityOfStatus(status);
    return true;
}

void TFilePin::Reset() {
    if (iDescriptor >= 0) ::close(iDescriptor);
    iDescriptor = -1;
    iIdentity = {};
}

std::string TFilePin::Name() const {
    if (iDescriptor < 0) return std::string();
    const std::string link = "/proc/self/fd/" + std::to_string(iDescriptor);
    char name[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), name, sizeof name);
    if (length <= 0 || size_t(length) >= sizeof name || name[0] != '/') return std::string();
    // A file that is gone reads as its last name with " (deleted)" after it, which may lead
    // to another file or to none.
    const std::string path(name, size_t(length));
    TFileIdentity now;
    return FileIdentityOf(path, now) && now == iIdentity ? path : std::string();
}

bool DescriptorsLeft(int count) {
    int descriptors[8];
    int opened = 0;
    while (opened < count && opened < int(std::size(descriptors))) {
        int descriptor;
        do descriptor = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0) break;
        descriptors[opened++] = descriptor;
    }
    for (int i = 0; i < opened; ++i) ::close(descriptors[i]);
    return opened == count;
}

}  // namespace OrvalisCore
