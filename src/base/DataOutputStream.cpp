/*
 * Turns numbers and text into bytes and hands them to the stream behind iStream. Fixed-size values
 * pass through Store, which is told the byte order held in the DataStream base at the time of each
 * call, so changing the order affects only later writes. Varints and UTF-8 text ignore that order.
 * Each number is assembled in a local buffer first and goes out with a single Write.
 */
#include "base/DataOutputStream.h"

#include <bit>
#include <string>
#include <vector>

#include "base/String.h"

namespace OrvalisCore {

namespace {

// Puts the low n bytes of v into out in the given order.
inline void Store(uint8_t* out, uint64_t v, size_t n, bool littleEndian) {
    // Shifting takes the bytes from the value itself, so the host's byte order plays no part:
    // 0x1234 in two bytes becomes 12 34 big-endian and 34 12 little-endian.
    for (size_t i = 0; i < n; ++i) out[littleEndian ? i : n - 1 - i] = uint8_t(v >> (8 * i));
}

}  // namespace

void DataOutputStream::WriteUint16(uint16_t v) {
    uint8_t bytes[2];
    Store(bytes, v, 2, IsLittleEndian());
    iStream->Write(bytes, 2);
}

void DataOutputStream::WriteUint32(uint32_t v) {
    uint8_t bytes[4];
    Store(bytes, v, 4, IsLittleEndian());
    iStream->Write(bytes, 4);
}

void DataOutputStream::WriteUintOfSize(uint32_t v, int32_t size) {
    switch (size) {
        case 1:
            WriteUint8(uint8_t(v));
            break;
        case 2:
            WriteUint16(uint16_t(v));
            break;
        case 4:
            WriteUint32(v);
            break;
        default:
            break;
    }
}

void DataOutputStream::WriteFloat(float x) { WriteUint32(std::bit_cast<uint32_t>(x)); }

void DataOutputStream::WriteDouble(double x) {
    uint8_t bytes[8];
    Store(bytes, std::bit_cast<uint64_t>(x), 8, IsLittleEndian());
    iStream->Write(bytes, 8);
}

void DataOutputStream::WriteVarUint(uint64_t v) {
    // 64 bits make nine groups of seven and one bit over, hence ten bytes at most.
    uint8_t bytes[10];
    size_t n = 0;
    while (v >= 0x80) {
        // The cast keeps only the low eight bits. 300 gives AC here, then the remaining 2 ends the
        // number as 02.
        bytes[n++] = uint8_t(v | 0x80);
        v >>= 7;
    }
    bytes[n++] = uint8_t(v);
    iStream->Write(bytes, n);
}

void DataOutputStream::WriteVarString(const MString& text) {
    const std::string utf8 = text.ToUtf8();
    WriteVarUint(utf8.size());
    if (!utf8.empty()) iStream->Write(utf8.data(), utf8.size());
}

void DataOutputStream::WriteZeroTerminatedString(const MString& text) {
    if (iTextEncoding == kUtf8) {
        WriteUtf8ZeroTerminated(text);
    } else if (iTextEncoding == kUtf16) {
        // Assembled whole and written with one call.
        const size_t n = text.Length();
        // The vector starts zeroed, so the two bytes after the last unit already form the
        // terminator.
        std::vector<uint8_t> bytes(2 * n + 2);
        for (size_t i = 0; i < n; ++i) Store(&bytes[2 * i], text[i], 2, IsLittleEndian());
        iStream->Write(bytes.data(), bytes.size());
    }
}

void DataOutputStream::WriteUtf8ZeroTerminated(const MString& text) {
    std::string utf8 = text.ToUtf8();
    utf8.push_back('\0');
    iStream->Write(utf8.data(), utf8.size());
}

}  // namespace OrvalisCore
