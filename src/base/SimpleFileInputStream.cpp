/*
 * Reads a descriptor block by block into one buffer owned by the stream. The constructor picks
 * standard input or opens and measures a file, and the destructor closes only the latter. Read
 * hands out a pointer into the buffer, so a block lasts only until the next Read overwrites it.
 * Seek and Read keep the byte count that Position falls back on when the descriptor has no offset.
 */
#include "base/SimpleFileInputStream.h"

#include <unistd.h>

#include <cerrno>

#include "base/FileInputStream.h"
#include "base/HeldFiles.h"
#include "base/Result.h"

namespace OrvalisCore {

SimpleFileInputStream::SimpleFileInputStream(const std::string& name, size_t bufferSize) : iName(name) {
    // A zero-sized buffer would make every read return 0, which Read takes for the end.
    iBuffer.resize(bufferSize < 1024 ? 1024 : bufferSize);
    if (name == "-" || name.starts_with("-.")) {
        iDescriptor = 0;
        iStandardInput = true;
    } else {
        iDescriptor = OpenAndMeasureFile(name, iLength);
    }
}

SimpleFileInputStream::~SimpleFileInputStream() {
    // Standard input belongs to the process, not to the stream. A file may have any
    // descriptor, 0 too when the process's standard input is closed.
    if (!iStandardInput) CloseFileDescriptor(iDescriptor);
}

std::unique_ptr<SimpleFileInputStream> SimpleFileInputStream::New(uint32_t& code, const std::string& name,
                                                                  size_t bufferSize) noexcept {
    try {
        auto stream = std::make_unique<SimpleFileInputStream>(name, bufferSize);
        code = 0;
        return stream;
    } catch (...) {
        code = CurrentExceptionCode();
        return nullptr;
    }
}

void SimpleFileInputStream::Read(const uint8_t*& data, size_t& length) {
    ssize_t n;
    do n = ::read(iDescriptor, iBuffer.data(), iBuffer.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) throw Result(ErrorCode::Io);
    if (n == 0) iEndReached = true;
    // An interrupted call is repeated and a failed one has thrown by now, so n is never negative
    // here.
    iBytesRead += n;
    data = iBuffer.data();
    length = size_t(n);
}

bool SimpleFileInputStream::EndOfData() const {
    // Standard input is known to be at its end only after a Read came back empty; a file already
    // is once its offset equals the length measured at opening.
    if (iStandardInput) return iEndReached;
    return ::lseek(iDescriptor, 0, SEEK_CUR) == iLength;
}

void SimpleFileInputStream::Seek(int64_t position) {
    if (position < 0) throw Result(ErrorCode::InvalidArgument);
    if (::lseek(iDescriptor, off_t(position), SEEK_SET) < 0) throw Result(ErrorCode::Io);
    // Updated only once lseek has succeeded, so a failed Seek leaves the count as it was.
    iBytesRead = position;
    iEndReached = false;
}

int64_t SimpleFileInputStream::Position() const {
    off_t offset = ::lseek(iDescriptor, 0, SEEK_CUR);
    if (offset >= 0) return offset;
    if (iStandardInput && errno == ESPIPE) return iBytesRead;
    throw Result(ErrorCode::Io);
}

int64_t SimpleFileInputStream::Length() const {
    if (iLength < 0) throw Result(ErrorCode::Unimplemented);
    return iLength;
}

}  // namespace OrvalisCore
