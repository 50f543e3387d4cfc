#pragma once
// Block-oriented input: every read hands out a pointer into the stream's own storage and
// the number of bytes there, which the caller consumes in place.

#include <cstddef>
#include <cstdint>
#include <string>

namespace OrvalisCore {

class MInputStream {
public:
    virtual ~MInputStream() = default;

    // Delivers the next run of bytes at the current position and moves the position past
    // them. The bytes stay valid until the next operation on the stream.
    virtual void Read(const uint8_t*& data, size_t& length) = 0;
    // True when no byte is left.
    virtual bool EndOfData() const = 0;
    // Sets the position for the next Read; a negative position is Result 15.
    virtual void Seek(int64_t position) = 0;
    // The stream position of the next byte that Read will deliver.
    virtual int64_t Position() const = 0;
    virtual int64_t Length() const = 0;
    // The file name in UTF-8; empty for streams without a file.
    virtual std::string FileName() const { return {}; }

protected:
    MInputStream() = default;
    MInputStream(const MInputStream&) = default;
    MInputStream& operator=(const MInputStream&) = default;
};

// A block of memory owned by someone else, delivered in one piece.
class MemoryInputStream final : public MInputStream {
public:
    MemoryInputStream(const void* data, size_t length)
        : iData(static_cast<const uint8_t*>(data)), iLength(int64_t(length)) {}

    // Delivers everything from the position to the end; Result 3 when nothing is left.
    void Read(const uint8_t*& data, size_t& length) override;
    bool EndOfData() const override { return iPosition >= iLength; }
    // Result 15 for a negative position, 3 beyond the length (the length itself is allowed).
    void Seek(int64_t position) override;
    int64_t Position() const override { return iPosition; }
    int64_t Length() const override { return iLength; }

private:
    const uint8_t* iData;
    int64_t iLength;
    int64_t iPosition = 0;
};

}  // namespace OrvalisCore
