#pragma once
// Typed reading from an MInputStream: fixed-width and variable-length integers, floating
// point, file positions and strings. The reader keeps a window on the block that the
// stream delivered last and reads from it in place; values that straddle two blocks are
// joined in a small staging buffer.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/DataStream.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "base/String.h"

namespace OrvalisCore {

// The bytes from position to end, 0 when position lies at or past end: what is left of a
// table, record or part whose reading may have run past its end.
constexpr uint64_t BytesBetween(uint64_t position, uint64_t end) { return end > position ? end - position : 0; }

class DataInputStream : public DataStream {
public:
    // The stream must outlive the reader.
    explicit DataInputStream(MInputStream& stream) : iStream(&stream) {}
    virtual ~DataInputStream() = default;
    DataInputStream(const DataInputStream&) = delete;
    DataInputStream& operator=(const DataInputStream&) = delete;

    MInputStream& Stream() const { return *iStream; }

    // File positions are big-endian whatever the byte order: 4 bytes here, 6 for the
    // extended form (a position followed by two bytes, as one number).
    virtual uint64_t ReadFilePosition() { return ReadUint32(); }
    virtual uint64_t ReadExtendedFilePosition() { return ReadUint48(); }
    virtual int32_t FilePositionSize() const { return 4; }

    // One byte; 0 when the stream delivers an empty block.
    uint8_t ReadUint8() {
        if (iLeft) {
            --iLeft;
            return *iCurrent++;
        }
        return ReadUint8AcrossBlocks();
    }
    // The same after the window is used up.
    uint8_t ReadUint8AcrossBlocks();

    uint16_t ReadUint16() { return uint16_t(ReadBigEndian<2>()); }
    uint32_t ReadUint32() { return uint32_t(ReadBigEndian<4>()); }
    uint64_t ReadUint40() { return ReadBigEndian<5>(); }
    uint64_t ReadUint48() { return ReadBigEndian<6>(); }
    uint64_t ReadUint56() { return ReadBigEndian<7>(); }
    uint64_t ReadUint64() { return ReadBigEndian<8>(); }
    uint16_t ReadUint16InByteOrder() { return uint16_t(IsLittleEndian() ? ReadLittleEndian<2>() : ReadBigEndian<2>()); }
    uint32_t ReadUint32InByteOrder() { return uint32_t(IsLittleEndian() ? ReadLittleEndian<4>() : ReadBigEndian<4>()); }
    uint64_t ReadUint64InByteOrder() { return IsLittleEndian() ? ReadLittleEndian<8>() : ReadBigEndian<8>(); }
    // 1, 2 or 4 bytes (2 and 4 in byte order); Result 15 for any other size.
    uint32_t ReadUintOfSize(int32_t size);

    // IEEE 754 numbers in byte order.
    float ReadFloat();
    double ReadDouble();
    // The number rounded half away from zero (magnitudes below 1 give 0); the double form
    // truncates magnitudes of 2^30 and more. Result 17 for 2^31 and more, NaN or infinity.
    int32_t ReadFloatAsInt32();
    int32_t ReadDoubleAsInt32();

    // Base-128 groups, least significant first, bit 7 set while more follow: at most 5
    // (10) bytes, more is Result 10. The signed forms are zigzag coded.
    uint32_t ReadVarUint32() {
        if (iLeft && *iCurrent < 0x80) {  // one byte: the most common case
            --iLeft;
            return *iCurrent++;
        }
        uint64_t v;
        size_t n;
        if (iLeft >= 8 && DecodeShortVarint(iCurrent, v, n) && n <= 5) {
            iCurrent += n;
            iLeft -= n;
            return uint32_t(v);  // bits beyond 32 are dropped
        }
        return ReadVarUint32Slow();
    }
    uint64_t ReadVarUint64() {
        if (iLeft && *iCurrent < 0x80) {  // one byte: the most common case
            --iLeft;
            return *iCurrent++;
        }
        uint64_t v;
        size_t n;
        if (iLeft >= 8 && DecodeShortVarint(iCurrent, v, n)) {
            iCurrent += n;
            iLeft -= n;
            return v;
        }
        return ReadVarUint64Slow();
    }
    int32_t ReadVarInt32() {
        uint32_t u = ReadVarUint32();
        return int32_t((u >> 1) ^ (0u - (u & 1)));
    }
    int64_t ReadVarInt64() {
        uint64_t u = ReadVarUint64();
        return int64_t((u >> 1) ^ (0ull - (u & 1)));
    }

    // Strings with a length prefix: one byte below 255, or 255 and a 32-bit length in byte
    // order that must be at least 255 (Result 10 otherwise). bytesUsed, when given,
    // receives the bytes the string took, prefix included.
    String ReadString16(size_t* bytesUsed = nullptr);  // UTF-16 units in byte order
    String ReadString8(size_t* bytesUsed = nullptr);   // UTF-8
    std::string ReadStdString();                       // raw bytes
    // A varint byte length and that many bytes of UTF-8.
    String ReadVarString();
    // Text up to a zero byte (UTF-8) or zero unit (UTF-16, in byte order), as the text
    // encoding says; the terminator is consumed. Result 7 for other encodings.
    String ReadZeroTerminatedString();
    // Within the current window (refilled first when empty): the bytes before the next
    // zero byte or the window's end, and whether a zero ended them. Consumes them and the zero.
    void ReadZeroTerminatedBytes(const uint8_t*& data, size_t& count, bool& terminated);
    // Copies a line into buffer, up to CR or LF or maxLength bytes; count is the number
    // stored. The terminator is consumed, and an LF directly after a CR with it. The end
    // of the data ends a line that has begun.
    void ReadLine(char* buffer, size_t maxLength, size_t& count);

    // Copies up to length bytes; count receives the number copied, smaller only when the
    // stream delivers an empty block. Without count, a short read is Result 3.
    void Read(void* buffer, size_t length, size_t* count = nullptr);
    // Moves n bytes on (or back); within the window when possible.
    void Skip(int64_t n);
    // Moves to an absolute stream position; within the window when it lies there.
    void Seek(int64_t position);
    // The stream position of the next unread byte.
    int64_t Position() const { return iWindowPosition + (iCurrent - iWindowStart); }
    // The bytes from the next unread one to the end of the stream; UINT64_MAX when the
    // length of the stream is unknown.
    uint64_t BytesLeft() const;
    // The bytes from the next unread one to end (the end of a table, record or part), 0
    // at or past it. Counts and lengths are checked against this, never against a plain
    // difference, which wraps to nearly 2^64 once a read has passed the end.
    uint64_t BytesLeft(uint64_t end) const {
        const int64_t position = Position();
        return position < 0 ? end : BytesBetween(uint64_t(position), end);
    }

protected:
    // Decodes a varint of at most 8 bytes from the 8 bytes at p without a loop: finds the
    // first byte without a continuation flag and packs the 7-bit groups before it. False
    // when all eight bytes continue.
    static bool DecodeShortVarint(const uint8_t* p, uint64_t& value, size_t& length) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        const uint64_t stops = ~w & 0x8080808080808080ull;
        if (!stops) return false;
        const int bits = std::countr_zero(stops) + 1;  // 8 for each byte used
        length = size_t(bits) >> 3;
        uint64_t x = (bits == 64 ? w : w & ((uint64_t(1) << bits) - 1)) & 0x7F7F7F7F7F7F7F7Full;
        x = ((x & 0x7F007F007F007F00ull) >> 1) | (x & 0x007F007F007F007Full);
        x = ((x & 0x3FFF00003FFF0000ull) >> 2) | (x & 0x00003FFF00003FFFull);
        x = ((x & 0x0FFFFFFF00000000ull) >> 4) | (x & 0x000000000FFFFFFFull);
        value = x;
        return true;
    }
    // Reads the next block into the window.
    void Refill();
    // n contiguous bytes, in place or joined in the staging buffer.
    const uint8_t* Take(size_t n) {
        if (iLeft >= n) {
            const uint8_t* p = iCurrent;
            iCurrent += n;
            iLeft -= n;
            return p;
        }
        return TakeAcross(n);
    }
    const uint8_t* TakeAcross(size_t n);
    template <size_t N>
    uint64_t ReadBigEndian() {
        const uint8_t* p = Take(N);
        uint64_t v = 0;
        for (size_t i = 0; i < N; ++i) v = (v << 8) | p[i];
        return v;
    }
    template <size_t N>
    uint64_t ReadLittleEndian() {
        const uint8_t* p = Take(N);
        uint64_t v = 0;
        for (size_t i = N; i-- > 0;) v = (v << 8) | p[i];
        return v;
    }
    uint32_t ReadVarUint32Slow();
    uint64_t ReadVarUint64Slow();
    // One byte for a value that has begun: Result 3 on an empty block.
    uint8_t NextByte() {
        if (!iLeft) RefillOrThrow();
        --iLeft;
        return *iCurrent++;
    }
    void RefillOrThrow();
    uint32_t ReadLengthPrefix(size_t& prefixBytes);
    // Appends n bytes to out, refusing lengths beyond the data before allocating.
    void ReadBytes(std::string& out, uint64_t n);

    MInputStream* iStream;
    uint8_t iStaging[8] = {};
    const uint8_t* iCurrent = nullptr;
    uint64_t iLeft = 0;
    int64_t iWindowPosition = 0;
    const uint8_t* iWindowStart = nullptr;
};

// For map files that declare 5-byte file positions (7 bytes in the extended form).
class TDataInputStream5ByteFilePos : public DataInputStream {
public:
    using DataInputStream::DataInputStream;
    uint64_t ReadFilePosition() override { return ReadUint40(); }
    uint64_t ReadExtendedFilePosition() override { return ReadUint56(); }
    int32_t FilePositionSize() const override { return 5; }
};

}  // namespace OrvalisCore

using OrvalisCore::TDataInputStream5ByteFilePos;
