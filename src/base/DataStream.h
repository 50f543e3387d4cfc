#pragma once
// The settings shared by DataInputStream and DataOutputStream.

#include <cstdint>

namespace OrvalisCore {

class DataStream {
public:
    // Text encodings of zero-terminated strings.
    static constexpr uint32_t kUtf16 = 0;
    static constexpr uint32_t kUtf8 = 1;
    // Byte orders: 0 big-endian, any other value little-endian.
    static constexpr int32_t kBigEndian = 0;
    static constexpr int32_t kLittleEndian = 1;

    uint32_t TextEncoding() const { return iTextEncoding; }
    void SetTextEncoding(uint32_t encoding) { iTextEncoding = encoding; }
    int32_t ByteOrder() const { return iByteOrder; }
    void SetByteOrder(int32_t order) { iByteOrder = order; }
    bool IsLittleEndian() const { return iByteOrder != kBigEndian; }

protected:
    uint32_t iTextEncoding = kUtf8;
    int32_t iByteOrder = kBigEndian;
};

}  // namespace OrvalisCore
