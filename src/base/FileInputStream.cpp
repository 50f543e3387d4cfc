/*
 * Serves a file piecewise from a ring of cached blocks, with iHead the most recently used and its
 * predecessor the least. The constructor opens and measures the file and links the ring, but block
 * contents are fetched only by Read. Read finds or loads the block around iPosition, hands out a
 * pointer into its buffer and advances to the block's end. Loading goes through the virtual
 * ReadBlock, then ReadFile and ReadFileAt. The pointer handed out stays good only until a later
 * Read reuses that slot.
 */
#include "base/FileInputStream.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "base/HeldFiles.h"
#include "base/Result.h"

namespace OrvalisCore {

int OpenAndMeasureFile(const std::string& name, int64_t& length) {
    if (name.empty()) throw Result(ErrorCode::InvalidArgument);
    const int fd = OpenFileDescriptor(name);
    if (fd < 0) throw Result(ErrorCode::NotFound);
    off_t end = ::lseek(fd, 0, SEEK_END);
    // The offset at the end is the file's size. On failure the descriptor is closed here, because
    // the caller never receives it.
    if (end < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        CloseFileDescriptor(fd);
        throw Result(ErrorCode::Io);
    }
    length = end;
    return fd;
}

FileInputStream::FileInputStream(const std::string& name, int64_t blockSize, int32_t blockCount)
    : iBlockSize(blockSize), iName(name) {
    if (name.empty() || blockSize < 1) throw Result(ErrorCode::InvalidArgument);
    iDescriptor = OpenAndMeasureFile(name, iLength);
    // A constructor that throws gets no destructor call, so the descriptor must be given back in
    // the handler below.
    try {
        // Rounds up to whole blocks: 10000 bytes in blocks of 4096 need 2 + 1 = 3. A blockCount of
        // -1, read as unsigned, is therefore cut to 3, and an empty file still gets one block.
        const uint64_t needed = uint64_t(iLength / blockSize) + (iLength % blockSize != 0);
        uint64_t count = uint32_t(blockCount);
        if (count > needed) count = needed;
        if (count < 1) count = 1;
        // count * blockSize stays below length + blockSize, except for absurd block sizes.
        if (uint64_t(blockSize) > SIZE_MAX / count) throw std::bad_alloc();
        iBuffers = std::make_unique_for_overwrite<uint8_t[]>(size_t(count * uint64_t(blockSize)));
        iBlocks = std::make_unique<TCacheBlock[]>(count);
        iBlockCount = int32_t(count);
        for (uint64_t i = 0; i < count; ++i) {
            TCacheBlock& b = iBlocks[i];
            b.buffer = iBuffers.get() + i * uint64_t(blockSize);
            b.next = &iBlocks[(i + 1) % count];
            b.previous = &iBlocks[(i + count - 1) % count];
        }
        iHead = &iBlocks[0];
    } catch (...) {
        CloseFileDescriptor(iDescriptor);
        throw;
    }
}

FileInputStream::~FileInputStream() { CloseFileDescriptor(iDescriptor); }

std::unique_ptr<FileInputStream> FileInputStream::New(uint32_t& code, const std::string& name, int64_t blockSize,
                                                      int32_t blockCount) noexcept {
    try {
        auto stream = std::make_unique<FileInputStream>(name, blockSize, blockCount);
        code = 0;
        return stream;
    } catch (...) {
        code = CurrentExceptionCode();
        return nullptr;
    }
}

void FileInputStream::Seek(int64_t position) {
    // A position past the end is accepted here; the next Read then reports the end of data.
    if (position < 0) throw Result(ErrorCode::InvalidArgument);
    iPosition = position;
}

void FileInputStream::Read(const uint8_t*& data, size_t& length) {
    const int64_t position = iPosition;
    const int64_t start = position - position % iBlockSize;
    TCacheBlock* block = iHead;
    while (block->position != start) {
        block = block->next;
        if (block == iHead) {
            block = nullptr;
            break;
        }
    }
    if (block) {
        if (block != iHead) {  // move it to the front
            block->previous->next = block->next;
            block->next->previous = block->previous;
            block->next = iHead;
            block->previous = iHead->previous;
            iHead->previous->next = block;
            iHead->previous = block;
            iHead = block;
        }
    } else {
        // The least recently used block is the head's predecessor; in the circular list
        // it becomes the head by turning the list one step.
        block = iHead = iHead->previous;
        // No block starts at -1, so if ReadBlock throws, the partly filled slot cannot later be
        // mistaken for cached data. The real position is set only after the read succeeds.
        block->position = -1;
        block->validCount = 0;
        ReadBlock(*block, start);
        block->position = start;
        if (block->validCount <= 0 && EndOfData()) throw Result(ErrorCode::EndOfData);
    }
    // With blocks of 4096 and position 5000, the block starts at 4096 and the offset is 904; a
    // full block then delivers 3192 bytes and the position moves to 8192. When this throws, the
    // position stays unchanged.
    const int64_t offset = position - block->position;
    if (offset >= block->validCount) throw Result(ErrorCode::EndOfData);
    data = block->buffer + offset;
    length = size_t(block->validCount - offset);
    iPosition = position + int64_t(length);
}

std::unique_ptr<FileInputStream> FileInputStream::Copy() const {
    if (iName.empty()) throw Result(ErrorCode::Unimplemented);
    return std::make_unique<FileInputStream>(iName, iBlockSize, iBlockCount);
}

void FileInputStream::ReadBlock(TCacheBlock& block, int64_t position) {
    block.validCount = int64_t(ReadFile(block.buffer, size_t(iBlockSize), position));
}

size_t FileInputStream::ReadFile(uint8_t* buffer, size_t count, int64_t position) {
    return ReadFileAt(iDescriptor, buffer, count, position);
}

size_t ReadFileAt(int descriptor, uint8_t* buffer, size_t count, int64_t position) {
    size_t done = 0;
    while (done < count) {
        // pread may return fewer bytes than asked, so the loop continues from what is done. It
        // takes an explicit offset and leaves the descriptor's own untouched.
        ssize_t n = ::pread(descriptor, buffer + done, count - done, off_t(position + int64_t(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Result(ErrorCode::Io);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

}  // namespace OrvalisCore
