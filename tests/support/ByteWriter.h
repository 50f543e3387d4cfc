#pragma once
// Test-only writer of the primitive encodings of OVM1 files: big-endian integers and
// floats, positions of 4 or 5 bytes, length-prefixed strings in UTF-8 or UTF-16, byte
// strings, zero-terminated strings and base-128 varints. It shares no code with the engine's
// readers, so a test that reads back what it wrote checks the reader against an
// independent encoder.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OrvalisTest {

using Bytes = std::vector<uint8_t>;

// How the length of a string or byte string is written: the short form (one byte) when
// the length is below 255, else 255 and a u32; Long always uses 255 and the u32, which
// readers must refuse for lengths below 255.
enum class LengthForm { Shortest, Long };

class ByteWriter {
public:
    // utf8: strings are written as UTF-8 (else as big-endian UTF-16 code units).
    // positionWidth: bytes per position, 4 or 5.
    explicit ByteWriter(bool utf8 = true, int positionWidth = 4) : iUtf8(utf8), iPositionWidth(positionWidth) {}

    bool Utf8() const { return iUtf8; }
    int PositionWidth() const { return iPositionWidth; }
    void SetUtf8(bool utf8) { iUtf8 = utf8; }
    void SetPositionWidth(int width) { iPositionWidth = width; }

    size_t Size() const { return iBytes.size(); }
    const Bytes& Data() const { return iBytes; }
    Bytes Take() { return std::move(iBytes); }

    ByteWriter& U8(uint8_t v);
    ByteWriter& U16(uint16_t v) { return Unsigned(v, 2); }
    ByteWriter& U32(uint32_t v) { return Unsigned(v, 4); }
    ByteWriter& I32(int32_t v) { return Unsigned(uint32_t(v), 4); }
    // An IEEE single, big-endian.
    ByteWriter& Float(float v) { return U32(std::bit_cast<uint32_t>(v)); }
    // The low `bytes` bytes of v, most significant first (1 to 8 bytes).
    ByteWriter& Unsigned(uint64_t v, int bytes);
    // A position of the writer's width.
    ByteWriter& Position(uint64_t v) { return Unsigned(v, iPositionWidth); }
    // A position and two further bytes as one integer of width + 2 bytes.
    ByteWriter& ExtendedPosition(uint64_t v) { return Unsigned(v, iPositionWidth + 2); }
    // Unsigned base-128, low group first; VarInt adds the zigzag mapping of signed values.
    ByteWriter& VarUint(uint64_t v);
    ByteWriter& VarInt(int64_t v) { return VarUint((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }

    ByteWriter& Raw(const Bytes& bytes);
    ByteWriter& Raw(std::string_view bytes);
    ByteWriter& Zeros(size_t count);
    // Writes `count` zero bytes and returns where they start, to be patched later.
    size_t Placeholder(size_t count);

    // The length prefix alone.
    ByteWriter& Length(uint32_t length, LengthForm form = LengthForm::Shortest);
    // A string in the writer's encoding; the length counts bytes in UTF-8, code units in
    // UTF-16. The UTF-8 argument must be well-formed; the UTF-16 one is written unit by
    // unit (lone surrogates included) in UTF-16, converted in UTF-8.
    ByteWriter& String(std::string_view utf8, LengthForm form = LengthForm::Shortest);
    ByteWriter& String(std::u16string_view units, LengthForm form = LengthForm::Shortest);
    ByteWriter& ByteString(std::string_view bytes, LengthForm form = LengthForm::Shortest);
    // Text and a terminating zero byte (UTF-8) or zero code unit (UTF-16).
    ByteWriter& ZeroTerminated(std::string_view utf8);

    void PatchUnsigned(size_t at, uint64_t v, int bytes);
    void PatchPosition(size_t at, uint64_t v) { PatchUnsigned(at, v, iPositionWidth); }

private:
    Bytes iBytes;
    bool iUtf8;
    int iPositionWidth;
};

// UTF-8 to UTF-16 and back, written here so that the writer does not share the engine's
// converters. Utf8ToUtf16 expects well-formed input; Utf16ToUtf8 writes a lone surrogate
// as a three-byte sequence.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view units);

// Bytes from text of hexadecimal digit pairs; white space is ignored and '#' starts a
// comment that runs to the end of the line.
Bytes FromHex(std::string_view text);
std::string ToHex(const Bytes& bytes);

}  // namespace OrvalisTest
