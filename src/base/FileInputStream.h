#pragma once
// A file read through a small cache of fixed-size blocks kept in most-recently-used order.
// Map files are read through it; derived streams (the enciphered map stream) replace the
// reading of one block and the length.

#include <memory>
#include <string>

#include "base/InputStream.h"

namespace OrvalisCore {

// One block of the cache: its place in the circular list, the stream position of its
// first byte (-1 while it holds nothing), the number of valid bytes and its buffer of
// block-size bytes.
struct TCacheBlock {
    TCacheBlock* previous = nullptr;
    TCacheBlock* next = nullptr;
    int64_t position = -1;
    int64_t validCount = 0;
    uint8_t* buffer = nullptr;
};

class FileInputStream : public MInputStream {
public:
    // Opens the file (UTF-8 name) read-only. The cache gets blockCount blocks (taken as
    // unsigned), never more than the file needs and at least one. Result 15 for an empty
    // name or a block size below 1, 6 when the file cannot be opened, 9 when its size
    // cannot be found.
    FileInputStream(const std::string& name, int64_t blockSize, int32_t blockCount);
    ~FileInputStream() override;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;

    // The constructor without exceptions: code 0 and the stream, or the Result's code
    // (2 out of memory, 1 anything else) and null.
    static std::unique_ptr<FileInputStream> New(uint32_t& code, const std::string& name, int64_t blockSize,
                                                int32_t blockCount) noexcept;

    // Delivers the rest of the block that holds the position, reading the block into the
    // least recently used cache slot when it is not cached. Result 3 at or past the end.
    void Read(const uint8_t*& data, size_t& length) override;
    bool EndOfData() const override { return iPosition >= iLength; }
    // Stores the position; nothing is read until the next Read. Result 15 when negative.
    void Seek(int64_t position) override;
    int64_t Position() const override { return iPosition; }
    int64_t Length() const override { return iLength; }
    std::string FileName() const override { return iName; }

    // A new stream on the same file with the same block size and number of blocks, for
    // another reader or thread. Result 7 without a name.
    virtual std::unique_ptr<FileInputStream> Copy() const;
    // Fills the block with up to block-size bytes of the file from position (a multiple of
    // the block size) and sets its valid count. Result 9 when the file cannot be read.
    virtual void ReadBlock(TCacheBlock& block, int64_t position);

    int64_t BlockSize() const { return iBlockSize; }
    int32_t BlockCount() const { return iBlockCount; }

protected:
    // Reads up to count bytes of the file at position; returns the number read (fewer
    // only at the end of the file). Result 9 on a read error.
    size_t ReadFile(uint8_t* buffer, size_t count, int64_t position);
    // For streams whose data is shorter than the file.
    void SetLength(int64_t length) { iLength = length; }

private:
    int iDescriptor = -1;
    TCacheBlock* iHead = nullptr;  // most recently used; its predecessor is the least
    int32_t iBlockCount = 0;
    std::unique_ptr<TCacheBlock[]> iBlocks;
    std::unique_ptr<uint8_t[]> iBuffers;
    int64_t iBlockSize;
    int64_t iPosition = 0;
    int64_t iLength = 0;
    std::string iName;
};

// Opens a file read-only and measures it: returns the descriptor (OpenFileDescriptor, to
// be given back through CloseFileDescriptor, base/HeldFiles.h) and sets length.
// Result 15 for an empty name, 6 when it cannot be opened, 9 when it cannot be measured.
int OpenAndMeasureFile(const std::string& name, int64_t& length);
// Reads up to count bytes of a file at a position; returns the number read (fewer only at
// the end of the file). Result 9 on a read error.
size_t ReadFileAt(int descriptor, uint8_t* buffer, size_t count, int64_t position);

}  // namespace OrvalisCore
