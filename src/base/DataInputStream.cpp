/*
 * Decodes typed values from a stream that hands out its data in blocks. The window (iCurrent,
 * iLeft) covers the unread part of the latest block, and Refill replaces it once it is used up.
 * Readers take a fast path when the whole value lies in the window and otherwise gather it piece
 * by piece. Position is derived from iWindowPosition and the distance from iWindowStart, so these
 * fields and iCurrent must change together. An empty block means no more data: single bytes then
 * read as 0, while values that need more bytes throw.
 */
#include "base/DataInputStream.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace OrvalisCore {

void DataInputStream::Refill() {
    // Nothing changes when the stream throws.
    const int64_t position = iStream->Position();
    const uint8_t* data = nullptr;
    size_t length = 0;
    iStream->Read(data, length);
    iWindowPosition = position;
    iWindowStart = iCurrent = data;
    iLeft = length;
}

void DataInputStream::RefillOrThrow() {
    Refill();
    if (!iLeft) throw Result(ErrorCode::EndOfData);
}

// Unlike NextByte, this reports an empty block as 0, so a caller cannot tell the end of the data
// from a real zero byte by the result.
uint8_t DataInputStream::ReadUint8AcrossBlocks() {
    if (!iLeft) {
        Refill();
        if (!iLeft) return 0;
    }
    --iLeft;
    return *iCurrent++;
}

// The staging buffer holds 8 bytes, so n must not exceed 8. With 1 byte left and n = 4, the first
// pass copies 1 and, if the next block is long enough, the second copies 3. The result is
// overwritten by the next value that straddles blocks.
const uint8_t* DataInputStream::TakeAcross(size_t n) {
    size_t have = 0;
    while (have < n) {
        if (!iLeft) RefillOrThrow();
        const size_t k = size_t(std::min<uint64_t>(n - have, iLeft));
        std::memcpy(iStaging + have, iCurrent, k);
        iCurrent += k;
        iLeft -= k;
        have += k;
    }
    return iStaging;
}

uint32_t DataInputStream::ReadUintOfSize(int32_t size) {
    switch (size) {
        case 1:
            return ReadUint8();
        case 2:
            return ReadUint16InByteOrder();
        case 4:
            return ReadUint32InByteOrder();
        default:
            throw Result(ErrorCode::InvalidArgument);
    }
}

float DataInputStream::ReadFloat() { return std::bit_cast<float>(ReadUint32InByteOrder()); }

double DataInputStream::ReadDouble() { return std::bit_cast<double>(ReadUint64InByteOrder()); }

namespace {

int32_t RoundedMagnitude(double v, bool truncateLarge) {
    if (!std::isfinite(v)) throw Result(ErrorCode::Overflow);
    const double m = std::fabs(v);
    if (m < 1) return 0;
    // The test is on the magnitude, so -2147483648 is refused as well, and negating the result
    // below cannot overflow.
    if (m >= 2147483648.0) throw Result(ErrorCode::Overflow);
    // Adding 0.5 to a double such as 2147483647.7 would leave the int32 range, hence the
    // truncation. Floats of 2^30 and more are whole numbers and need none. A value of -2.5 has
    // magnitude 2.5, becomes 3 and returns as -3.
    const int32_t r = truncateLarge && m >= 1073741824.0 ? int32_t(m) : int32_t(m + 0.5);
    return v < 0 ? -r : r;
}

}  // namespace

int32_t DataInputStream::ReadFloatAsInt32() { return RoundedMagnitude(ReadFloat(), false); }

int32_t DataInputStream::ReadDoubleAsInt32() { return RoundedMagnitude(ReadDouble(), true); }

// Near the end of a window, or too long.
uint32_t DataInputStream::ReadVarUint32Slow() {
    // With 8 or more bytes left, ReadVarUint32 comes here only after finding no final byte among
    // the first five.
    if (iLeft >= 8) throw Result(ErrorCode::Corrupt);  // a fifth byte that continues
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) {
        const uint8_t b = NextByte();
        // Bytes 0xAC 0x02 give 44 + (2 << 7) = 300. The fifth group is shifted by 28, so only its
        // low four bits survive.
        v |= uint32_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return v;
    }
    throw Result(ErrorCode::Corrupt);
}

// Near the end of a window, or longer than eight bytes.
uint64_t DataInputStream::ReadVarUint64Slow() {
    // With this many bytes left, the fast decoder has already found that the first eight all
    // continue, so only the ninth and tenth need testing. A window of 8 or 9 bytes uses the loop
    // below, which can refill.
    if (iLeft >= 10) {
        uint64_t v = 0;
        const uint8_t b8 = iCurrent[8];
        for (int i = 0; i < 8; ++i) v |= uint64_t(iCurrent[i] & 0x7F) << (7 * i);
        v |= uint64_t(b8 & 0x7F) << 56;
        if (!(b8 & 0x80)) {
            iCurrent += 9;
            iLeft -= 9;
            return v;
        }
        const uint8_t b9 = iCurrent[9];
        if (b9 & 0x80) throw Result(ErrorCode::Corrupt);
        iCurrent += 10;
        iLeft -= 10;
        // Nine groups fill bits 0 to 62, leaving room for just the lowest bit of the tenth byte.
        return v | uint64_t(b9) << 63;
    }
    uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
        const uint8_t b = NextByte();
        v |= uint64_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return v;
    }
    throw Result(ErrorCode::Corrupt);
}

uint32_t DataInputStream::ReadLengthPrefix(size_t& prefixBytes) {
    const uint32_t n = ReadUint8();
    if (n < 255) {
        prefixBytes = 1;
        return n;
    }
    // The value 255 is a marker and not a length: 254 takes one byte, 255 takes five.
    const uint32_t length = ReadUint32InByteOrder();
    if (length < 255) throw Result(ErrorCode::Corrupt);  // each length has one encoding
    prefixBytes = 5;
    return length;
}

// Callers must treat UINT64_MAX as unknown and not as a size to allocate.
uint64_t DataInputStream::BytesLeft() const {
    int64_t length;
    try {
        length = iStream->Length();
    } catch (const Result&) {
        return UINT64_MAX;  // standard input: the text grows as it is read
    }
    const int64_t position = Position();
    return length > position ? uint64_t(length - position) : 0;
}

void DataInputStream::ReadBytes(std::string& out, uint64_t n) {
    const uint64_t available = BytesLeft();
    // Checking first keeps a corrupt length from reserving a huge buffer. When the stream length
    // is unknown, nothing is reserved: out grows block by block until n is met or RefillOrThrow
    // ends it.
    if (n > available) throw Result(ErrorCode::EndOfData);
    if (available != UINT64_MAX) out.reserve(out.size() + size_t(n));
    while (n) {
        if (!iLeft) RefillOrThrow();
        const size_t k = size_t(std::min(n, iLeft));
        out.append(reinterpret_cast<const char*>(iCurrent), k);
        iCurrent += k;
        iLeft -= k;
        n -= k;
    }
}

String DataInputStream::ReadString16(size_t* bytesUsed) {
    size_t prefix;
    const uint64_t count = ReadLengthPrefix(prefix);
    // Computed in 64 bits, because doubling a 32-bit count could wrap and pass the window test.
    const uint64_t size = count * 2;
    String text;
    if (size <= iLeft) {
        text.ResizeBuffer(size_t(count));
        uint16_t* out = text.WritableData();
        const uint8_t* p = iCurrent;
        if (IsLittleEndian())
            for (size_t i = 0; i < count; ++i) out[i] = uint16_t(p[2 * i] | (p[2 * i + 1] << 8));
        else
            for (size_t i = 0; i < count; ++i) out[i] = uint16_t((p[2 * i] << 8) | p[2 * i + 1]);
        iCurrent += size;
        iLeft -= size;
    } else {
        std::string bytes;
        // The bytes are joined before decoding, since a block may end in the middle of a unit.
        ReadBytes(bytes, size);
        text.ResizeBuffer(size_t(count));
        uint16_t* out = text.WritableData();
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        for (size_t i = 0; i < count; ++i)
            out[i] =
                IsLittleEndian() ? uint16_t(p[2 * i] | (p[2 * i + 1] << 8)) : uint16_t((p[2 * i] << 8) | p[2 * i + 1]);
    }
    // Three units take 1 + 6 = 7 bytes, and 300 units take 5 + 600 = 605.
    if (bytesUsed) *bytesUsed = prefix + size_t(size);
    return text;
}

String DataInputStream::ReadString8(size_t* bytesUsed) {
    size_t prefix;
    const uint32_t length = ReadLengthPrefix(prefix);
    if (bytesUsed) *bytesUsed = prefix + length;
    if (length <= iLeft) {
        String text(reinterpret_cast<const char*>(iCurrent), length);
        iCurrent += length;
        iLeft -= length;
        return text;
    }
    std::string bytes;
    ReadBytes(bytes, length);
    return String(bytes);
}

std::string DataInputStream::ReadStdString() {
    size_t prefix;
    const uint32_t length = ReadLengthPrefix(prefix);
    std::string bytes;
    ReadBytes(bytes, length);
    return bytes;
}

// The length is a full 64-bit varint; one larger than the window goes to ReadBytes, which checks
// it against the data left.
String DataInputStream::ReadVarString() {
    const uint64_t length = ReadVarUint64();
    if (length <= iLeft) {
        String text(reinterpret_cast<const char*>(iCurrent), size_t(length));
        iCurrent += length;
        iLeft -= length;
        return text;
    }
    std::string bytes;
    ReadBytes(bytes, length);
    return String(bytes);
}

String DataInputStream::ReadZeroTerminatedString() {
    if (iTextEncoding == kUtf8) {
        if (!iLeft) RefillOrThrow();
        if (const void* zero = std::memchr(iCurrent, 0, size_t(iLeft))) {  // the common case: one window
            const size_t n = size_t(static_cast<const uint8_t*>(zero) - iCurrent);
            String text(reinterpret_cast<const char*>(iCurrent), n);
            iCurrent += n + 1;
            iLeft -= n + 1;
            return text;
        }
        // Join the windows' bytes first, so that characters split between them decode whole.
        std::string bytes;
        for (;;) {
            if (!iLeft) RefillOrThrow();
            const void* zero = std::memchr(iCurrent, 0, size_t(iLeft));
            const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - iCurrent) : size_t(iLeft);
            bytes.append(reinterpret_cast<const char*>(iCurrent), n);
            iCurrent += n;
            iLeft -= n;
            if (zero) {
                ++iCurrent;
                --iLeft;
                return String(bytes);
            }
        }
    }
    if (iTextEncoding != kUtf16) throw Result(ErrorCode::Unimplemented);
    // UTF-16: the terminator is a zero unit at an even offset from the string's start.
    std::string bytes;
    for (;;) {
        if (!iLeft) RefillOrThrow();
        const uint8_t* p = iCurrent;
        const size_t n = size_t(iLeft);
        size_t i = 0;
        bool found = false;
        if (bytes.size() & 1) {  // the first byte of a unit came with the last window
            // The terminator itself may be split: a zero byte held over from the last window and a
            // zero here form it, so the held byte is removed from the text.
            if (bytes.back() == 0 && p[0] == 0) {
                bytes.pop_back();
                i = 1;
                found = true;
            } else {
                bytes.push_back(char(p[0]));
                i = 1;
            }
        }
        const size_t begin = i;
        if (!found) {
            // Steps by whole units, so zeros from neighbouring units are not taken for the end:
            // little-endian 61 00 00 01 is two units, although its middle bytes are both zero.
            for (; i + 1 < n; i += 2) {
                if (p[i] == 0 && p[i + 1] == 0) {
                    found = true;
                    break;
                }
            }
            if (found) {
                bytes.append(reinterpret_cast<const char*>(p + begin), i - begin);
                i += 2;
            } else {
                // May leave an odd number of bytes in total; the next window then starts with the
                // second half of a unit.
                bytes.append(reinterpret_cast<const char*>(p + begin), n - begin);
                i = n;
            }
        }
        iCurrent += i;
        iLeft -= i;
        if (found) break;
    }
    const size_t count = bytes.size() / 2;
    String text;
    text.ResizeBuffer(count);
    uint16_t* out = text.WritableData();
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t k = 0; k < count; ++k)
        out[k] = IsLittleEndian() ? uint16_t(b[2 * k] | (b[2 * k + 1] << 8)) : uint16_t((b[2 * k] << 8) | b[2 * k + 1]);
    return text;
}

// The data pointer refers to the window and is not a copy. When terminated is false the text may
// go on in the next block, so the caller calls again; a count of 0 without a terminator means an
// empty block.
void DataInputStream::ReadZeroTerminatedBytes(const uint8_t*& data, size_t& count, bool& terminated) {
    if (!iLeft) Refill();
    data = iCurrent;
    const void* zero = iLeft ? std::memchr(iCurrent, 0, size_t(iLeft)) : nullptr;
    terminated = zero != nullptr;
    count = zero ? size_t(static_cast<const uint8_t*>(zero) - iCurrent) : size_t(iLeft);
    const size_t used = count + terminated;
    iCurrent += used;
    iLeft -= used;
}

void DataInputStream::ReadLine(char* buffer, size_t maxLength, size_t& count) {
    count = 0;
    // Reaching maxLength stops before the next byte is examined, so the rest of a longer line,
    // terminator included, stays for the next call. No zero is appended to buffer.
    while (count < maxLength) {
        if (!iLeft) {
            // A last line without a terminator ends with the data.
            if (count && iStream->EndOfData()) return;
            Refill();
            if (!iLeft) return;
        }
        const uint8_t b = *iCurrent;
        if (b == '\r' || b == '\n') {
            ++iCurrent;
            --iLeft;
            if (b == '\r') {
                // A CR may be the last byte of its block; the next block is fetched to see whether
                // an LF belongs to it.
                if (!iLeft && !iStream->EndOfData()) Refill();
                if (iLeft && *iCurrent == '\n') {
                    ++iCurrent;
                    --iLeft;
                }
            }
            return;
        }
        buffer[count++] = char(b);
        ++iCurrent;
        --iLeft;
    }
}

void DataInputStream::Read(void* buffer, size_t length, size_t* count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
        if (!iLeft) {
            Refill();
            if (!iLeft) break;
        }
        const size_t k = size_t(std::min<uint64_t>(length - done, iLeft));
        std::memcpy(out + done, iCurrent, k);
        iCurrent += k;
        iLeft -= k;
        done += k;
    }
    // Passing count is how a caller accepts a short read.
    if (count)
        *count = done;
    else if (done < length)
        throw Result(ErrorCode::EndOfData);
}

void DataInputStream::Skip(int64_t n) {
    // Moving back goes through the stream even when the target is still in the window; Seek is the
    // one that reuses bytes already read.
    if (n >= 0 && uint64_t(n) <= iLeft) {
        iCurrent += n;
        iLeft -= uint64_t(n);
        return;
    }
    int64_t target;
    if (__builtin_add_overflow(Position(), n, &target) || target < 0) throw Result(ErrorCode::InvalidArgument);
    iStream->Seek(target);
    iWindowPosition = target;
    // With both pointers null their difference is 0, so Position returns the target until the next
    // read refills the window.
    iWindowStart = iCurrent = nullptr;
    iLeft = 0;
}

void DataInputStream::Seek(int64_t position) {
    if (iWindowStart && position >= iWindowPosition) {
        const uint64_t offset = uint64_t(position - iWindowPosition);
        const uint64_t size = uint64_t(iCurrent - iWindowStart) + iLeft;
        // The window's end is allowed too: the stream already stands there, so the next read
        // simply refills. For a window of 50 bytes at 100, seeking to 120 gives offset 20 and
        // leaves 30.
        if (offset <= size) {
            iCurrent = iWindowStart + offset;
            iLeft = size - offset;
            return;
        }
    }
    iStream->Seek(position);
    iWindowPosition = position;
    iWindowStart = iCurrent = nullptr;
    iLeft = 0;
}

}  // namespace OrvalisCore
