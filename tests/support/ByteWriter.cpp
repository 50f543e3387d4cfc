/*
 * Builds byte sequences for tests by appending to one growing vector, and converts between UTF-8,
 * UTF-16 and hexadecimal text. The multi-byte integers of fixed width go through one big-endian
 * routine, and strings are a length prefix followed by their units, in the encoding that the
 * writer's flag selects at the time of the call. The appending methods that return the writer can
 * be chained. A field whose value is known only later is reserved as zeros first and overwritten
 * in place by its offset.
 */
#include "ByteWriter.h"

#include <stdexcept>

namespace OrvalisTest {

ByteWriter& ByteWriter::U8(uint8_t v) {
    iBytes.push_back(v);
    return *this;
}

ByteWriter& ByteWriter::Unsigned(uint64_t v, int bytes) {
    if (bytes < 1 || bytes > 8) throw std::invalid_argument("ByteWriter::Unsigned: width");
    // Bits of v above the width are dropped without an error: 0x12345 in 2 bytes gives 23 45.
    for (int i = bytes - 1; i >= 0; i--) iBytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
}

ByteWriter& ByteWriter::VarUint(uint64_t v) {
    // The top bit of a byte says that more follow, so 300 becomes AC 02; zero still takes one
    // byte, written after the loop.
    while (v >= 0x80) {
        iBytes.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    iBytes.push_back(uint8_t(v));
    return *this;
}

ByteWriter& ByteWriter::Raw(const Bytes& bytes) {
    iBytes.insert(iBytes.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteWriter& ByteWriter::Raw(std::string_view bytes) {
    iBytes.insert(iBytes.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteWriter& ByteWriter::Zeros(size_t count) {
    iBytes.insert(iBytes.end(), count, 0);
    return *this;
}

size_t ByteWriter::Placeholder(size_t count) {
    // An offset stays valid while later appends reallocate the vector, where a pointer or iterator
    // would not.
    size_t at = iBytes.size();
    Zeros(count);
    return at;
}

ByteWriter& ByteWriter::Length(uint32_t length, LengthForm form) {
    // 255 itself needs the long form, as that byte value marks it: FF 00 00 00 FF.
    if (length < 255 && form == LengthForm::Shortest) return U8(uint8_t(length));
    return U8(255).U32(length);
}

ByteWriter& ByteWriter::String(std::string_view utf8, LengthForm form) {
    if (iUtf8) return ByteString(utf8, form);
    return String(Utf8ToUtf16(utf8), form);
}

ByteWriter& ByteWriter::String(std::u16string_view units, LengthForm form) {
    if (iUtf8) return ByteString(Utf16ToUtf8(units), form);
    // The prefix counts code units, so a character outside the basic plane counts as two.
    Length(uint32_t(units.size()), form);
    for (char16_t u : units) U16(u);
    return *this;
}

ByteWriter& ByteWriter::ByteString(std::string_view bytes, LengthForm form) {
    Length(uint32_t(bytes.size()), form);
    return Raw(bytes);
}

ByteWriter& ByteWriter::ZeroTerminated(std::string_view utf8) {
    if (iUtf8) return Raw(utf8).U8(0);
    for (char16_t u : Utf8ToUtf16(utf8)) U16(u);
    return U16(0);
}

void ByteWriter::PatchUnsigned(size_t at, uint64_t v, int bytes) {
    // The range is checked before the first byte is stored, so a refused patch changes nothing;
    // patching never grows the data.
    if (bytes < 1 || bytes > 8 || at + size_t(bytes) > iBytes.size())
        throw std::invalid_argument("ByteWriter::PatchUnsigned: range");
    for (int i = 0; i < bytes; i++) iBytes[at + size_t(i)] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        uint8_t b = uint8_t(utf8[i]);
        int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        if (i + size_t(extra) >= utf8.size()) throw std::invalid_argument("Utf8ToUtf16: cut off");
        for (int k = 1; k <= extra; k++) c = c << 6 | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(extra) + 1;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    for (size_t i = 0; i < units.size(); i++) {
        uint32_t c = units[i];
        // Only a high surrogate directly followed by a low one is combined, and the index then
        // skips the second unit.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | c >> 18));
            out.push_back(char(0x80 | (c >> 12 & 0x3F)));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

Bytes FromHex(std::string_view text) {
    Bytes out;
    // Holds the first digit of a pair, or -1 between pairs; white space or a comment may separate
    // the two digits.
    int high = -1;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') i++;
            continue;
        }
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) {
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
            throw std::invalid_argument("FromHex: unexpected character");
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("FromHex: odd number of digits");
    return out;
}

std::string ToHex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i++) {
        // The separator precedes every byte but the first, giving 16 bytes a line with nothing
        // trailing, in a form that FromHex reads back.
        if (i) out.push_back(i % 16 ? ' ' : '\n');
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

}  // namespace OrvalisTest
