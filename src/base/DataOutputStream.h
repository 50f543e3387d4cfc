#pragma once
// Writes typed values to an MOutputStream in exactly the encodings DataInputStream reads.

#include <cstdint>

#include "base/DataStream.h"
#include "base/OutputStream.h"

namespace OrvalisCore {

class MString;

class DataOutputStream : public DataStream {
public:
    // The stream must outlive the writer.
    explicit DataOutputStream(MOutputStream& stream) : iStream(&stream) {}

    MOutputStream& Stream() const { return *iStream; }

    void Write(const void* data, size_t length) { iStream->Write(static_cast<const uint8_t*>(data), length); }
    void WriteUint8(uint8_t v) { iStream->Write(&v, 1); }
    void WriteUint16(uint16_t v);  // in byte order
    void WriteUint32(uint32_t v);  // in byte order
    // 1, 2 or 4 bytes as above; any other size writes nothing.
    void WriteUintOfSize(uint32_t v, int32_t size);
    void WriteFloat(float x);    // IEEE 754 single, in byte order
    void WriteDouble(double x);  // IEEE 754 double, in byte order
    // Base-128 groups, least significant first, bit 7 set on every byte but the last.
    void WriteVarUint(uint64_t v);
    // Zigzag coded: 0, -1, 1, -2 ... become 0, 1, 2, 3 ...
    void WriteVarInt(int64_t v) { WriteVarUint((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
    // The UTF-8 byte count as a varint, then the bytes.
    void WriteVarString(const MString& text);
    // UTF-16 units in byte order and a zero unit, or UTF-8 and a zero byte, as the text
    // encoding says; other encodings write nothing.
    void WriteZeroTerminatedString(const MString& text);
    void WriteUtf8(const MString& text) { iStream->Write(text); }
    void WriteUtf8ZeroTerminated(const MString& text);
    // UTF-8 with the markup characters escaped; see MOutputStream::WriteXmlText.
    void WriteXmlText(const MString& text) { iStream->WriteXmlText(text); }

private:
    MOutputStream* iStream;
};

}  // namespace OrvalisCore
