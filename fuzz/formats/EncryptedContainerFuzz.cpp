// An enciphered map container of arbitrary bytes under an arbitrary key opens, reads from
// any position and copies without a crash, an overrun or a hang, or ends in a Result.
// Input: a key length byte, the key, then the container file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/Result.h"
#include "formats/EncryptedFileInputStream.h"

using namespace OrvalisCore;

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

// Reads from a position to the end of the stream; returns the number of bytes delivered.
int64_t ReadAll(FileInputStream& stream, int64_t position) {
    int64_t total = 0;
    stream.Seek(position);
    while (!stream.EndOfData()) {
        const uint8_t* data;
        size_t length;
        stream.Read(data, length);
        Check(length > 0 && length <= size_t(stream.BlockSize()));
        total += int64_t(length);
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t keyLength = std::min<size_t>(data[0] % 40, size - 1);
    const std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
    const uint8_t* file = data + 1 + keyLength;
    const size_t fileSize = size - 1 - keyLength;

    // The stream reads a file by name: a memory file through /proc.
    const int fd = memfd_create("container", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (fileSize > 0 && write(fd, file, fileSize) != ssize_t(fileSize)) {
        close(fd);
        return 0;
    }
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    try {
        CEncryptedFileInputStream stream(name, key);
        Check(stream.Length() >= 0 && stream.Length() <= 0xFFFFFFFF);
        const int64_t cipherBytes = int64_t(fileSize) - 32;
        try {
            // Only whole cipher blocks of the file are ever delivered.
            Check(ReadAll(stream, 0) <= cipherBytes / 16 * 16);
        } catch (const Result& result) {
            Check(result.Code() == ErrorCode::EndOfData || result.Code() == ErrorCode::Io);
        }
        std::unique_ptr<FileInputStream> copy = stream.Copy();
        try {
            ReadAll(*copy, (stream.Length() / 3) & ~int64_t(7));
        } catch (const Result& result) {
            Check(result.Code() == ErrorCode::EndOfData || result.Code() == ErrorCode::Io);
        }
    } catch (const Result& result) {
        const uint32_t code = result.Code();
        Check(code == ErrorCode::Io || code == ErrorCode::Unimplemented || code == ErrorCode::KeyTooShort ||
              code == ErrorCode::InvalidArgument);
    }
    close(fd);
    return 0;
}
