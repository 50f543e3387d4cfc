#include "base/FilePin.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <utility>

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

bool TFilePin::PinOpenFile(int descriptor) {
    Reset();
    // The link of a descriptor leads to its file, whatever its name is now or whether it
    // has one.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    int pin;
    do pin = ::open(self.c_str(), O_PATH | O_CLOEXEC);
    while (pin < 0 && errno == EINTR);
    if (pin < 0) return false;
    struct stat status;
    if (::fstat(pin, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(pin);
        errno = EINVAL;
        return false;
    }
    iDescriptor = pin;
    iIdentity = IdentityOfStatus(status);
    return true;
}

void TFilePin::Swap(TFilePin& other) noexcept {
    std::swap(iDescriptor, other.iDescriptor);
    std::swap(iIdentity, other.iIdentity);
}

void TFilePin::Reset() {
    if (iDescriptor >= 0) ::close(iDescriptor);
    iDescriptor = -1;
    iIdentity = {};
}

namespace {

// What /proc tells of a descriptor's file: an absolute name, empty when it cannot be read.
std::string DescriptorLink(int descriptor) {
    if (descriptor < 0) return std::string();
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    char name[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), name, sizeof name);
    if (length <= 0 || size_t(length) >= sizeof name || name[0] != '/') return std::string();
    return std::string(name, size_t(length));
}

}  // namespace

std::string TFilePin::Name() const {
    // A file that is gone reads as its last name with " (deleted)" after it, which may lead
    // to another file or to none.
    const std::string path = DescriptorLink(iDescriptor);
    TFileIdentity now;
    return !path.empty() && FileIdentityOf(path, now) && now == iIdentity ? path : std::string();
}

std::string TFilePin::Folder() const {
    const std::string path = DescriptorLink(iDescriptor);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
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

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace OrvalisCore
