/*
 * Converts between UTF-8, UTF-16 and code points. DecodeUtf8 and EncodeUtf8 handle one item each
 * and hold the UTF-8 rules for the iterators, Utf8ToUtf16 and WriteUtf8, while Utf8LengthOf and
 * AppendUtf8 carry their own UTF-16 loops, which must agree on every byte count. The whole-text
 * loops take runs of ASCII in blocks before going item by item. The MString::Replace overloads at
 * the end turn code points or 8-bit text into UTF-16 units and pass these to the overload that
 * takes units.
 */
#include "base/Utf.h"

#include <cstring>
#include <memory>

#include "base/CodePages.h"

namespace OrvalisCore {

namespace {

constexpr int kReplacement = 0xFFFD;

// Values below the range wrap round to large unsigned numbers, so one comparison tests both
// bounds.
inline bool IsHighSurrogate(uint32_t u) { return u - 0xD800 < 0x400; }
inline bool IsLowSurrogate(uint32_t u) { return u - 0xDC00 < 0x400; }

// Needs a non-null pointer; the iterator constructors test for null before calling it.
template <class T>
const T* FindZero(const T* p) {
    while (*p) ++p;
    return p;
}

// Four ASCII units at once.
inline bool AllAscii4(const uint16_t* p) {
    // The copy avoids an unaligned read. The mask covers bits 7 to 15 of each unit, so the result
    // does not depend on byte order.
    uint64_t w;
    std::memcpy(&w, p, 8);
    return (w & 0xFF80FF80FF80FF80ull) == 0;
}

// Eight ASCII bytes at once.
inline bool AllAscii8(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080ull) == 0;
}

}  // namespace

// Gathers the payload of the lead byte, then six bits from each continuation byte: E2 82 AC starts
// with 2, becomes 0x82 and ends as 0x20AC. The caller must ensure p < end, since the first byte is
// read unchecked.
const uint8_t* DecodeUtf8(const uint8_t* p, const uint8_t* end, int& value) {
    const uint8_t b = *p;
    if (b < 0x80) {
        value = b;
        return p + 1;
    }
    int k;
    uint32_t v;
    uint8_t lo = 0x80, hi = 0xBF;  // the range of the next continuation byte
    if (b >= 0xC2 && b <= 0xDF) {
        k = 1, v = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        k = 2, v = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;       // no overlong forms
        else if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        k = 3, v = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        else if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        value = kReplacement;  // a continuation byte, C0, C1 or F5 to FF
        return p + 1;
    }
    const uint8_t* q = p + 1;
    for (int i = 0; i < k; ++i, ++q) {
        // Reached only while the bytes so far are valid, so null means a cut-off sequence and not
        // a malformed one.
        if (q == end) return nullptr;
        if (*q < lo || *q > hi) {
            value = kReplacement;  // the maximal subpart ends before this byte
            // The offending byte is not consumed, as it may start the next item. ED A0 80
            // therefore gives three replacements: ED fails at A0, then A0 and 80 each stand alone.
            return q;
        }
        v = (v << 6) | (*q & 0x3F);
        // Only the first continuation byte has a narrowed range; later ones use the full 80 to BF.
        lo = 0x80, hi = 0xBF;
    }
    value = int(v);
    return q;
}

size_t EncodeUtf8(int32_t c, char* out) {
    // As unsigned, a negative value is above 0x10FFFF, so the next test catches both ends of the
    // range.
    uint32_t u = uint32_t(c);
    if (u > 0x10FFFF) u = 0xFFFF;
    if (u < 0x80) {
        out[0] = char(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = char(0xC0 | (u >> 6));
        out[1] = char(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        out[0] = char(0xE0 | (u >> 12));
        out[1] = char(0x80 | ((u >> 6) & 0x3F));
        out[2] = char(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (u >> 18));
    out[1] = char(0x80 | ((u >> 12) & 0x3F));
    out[2] = char(0x80 | ((u >> 6) & 0x3F));
    out[3] = char(0x80 | (u & 0x3F));
    return 4;
}

// ---- Utf8ToUtf32

Utf8ToUtf32::Utf8ToUtf32(const uint8_t* text, size_t length)
    : iStart(text), iPos(text), iEnd(length == npos ? (text ? FindZero(text) : text) : text + length) {}

uint32_t Utf8ToUtf32::Next(int& value) {
    if (iPos == iEnd) {
        iAtEnd = true;
        return ErrorCode::EndOfData;
    }
    int v;
    const uint8_t* next = DecodeUtf8(iPos, iEnd, v);
    if (!next) {
        // The cut-off tail is skipped so that further calls also report the end. iLast stays as it
        // was and still marks the last item delivered.
        iPos = iEnd;
        iAtEnd = true;
        return ErrorCode::EndOfData;
    }
    iLast = iPos;
    iPos = next;
    value = v;
    return 0;
}

void Utf8ToUtf32::Back() {
    // The Next that reported the end delivered no item, so undoing it only clears the flag.
    if (iAtEnd) {
        iAtEnd = false;
        return;
    }
    if (iLast) {
        iPos = iLast;
        // The start is good for one step only; a further Back has to search the bytes.
        iLast = nullptr;
        return;
    }
    // A second step back: find the furthest start whose item ends exactly here.
    if (iPos == iStart) return;
    // If no start fits, the step is a single byte.
    const uint8_t* target = iPos - 1;
    for (const uint8_t* s = iPos - 1;; --s) {
        int v;
        // The search goes on after a match, because a shorter one can be misleading. Behind E2 82
        // AC, the lone AC also decodes to an end at iPos, but the start at E2 is the right one.
        if (DecodeUtf8(s, iEnd, v) == iPos) target = s;
        // Tested after decoding, so the byte that stops the search is tried too. No sequence is
        // longer than four bytes, and none reaches back past an ASCII or lead byte.
        if (s == iStart || iPos - s >= 4 || *s < 0x80 || *s >= 0xC0) break;
    }
    iPos = target;
}

// ---- Utf16ToUtf32

Utf16ToUtf32::Utf16ToUtf32(const uint16_t* text, size_t length)
    : iStart(text), iPos(text), iEnd(length == npos ? (text ? FindZero(text) : text) : text + length) {}

uint32_t Utf16ToUtf32::Next(int& value) {
    if (iPos == iEnd) {
        iAtEnd = true;
        return ErrorCode::EndOfData;
    }
    uint32_t u = *iPos++;
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner is
    // delivered as it is.
    if (IsHighSurrogate(u) && iPos != iEnd && IsLowSurrogate(*iPos)) u = 0x10000 + ((u - 0xD800) << 10) + (*iPos++ - 0xDC00);
    value = int(u);
    return 0;
}

void Utf16ToUtf32::Back() {
    if (iAtEnd) {
        iAtEnd = false;
        return;
    }
    if (iPos == iStart) return;
    --iPos;
    // Mirrors the pairing in Next: two units are stepped over only when they form a pair, so a
    // lone low surrogate counts as one item.
    if (IsLowSurrogate(*iPos) && iPos != iStart && IsHighSurrogate(iPos[-1])) --iPos;
}

// ---- Utf32Iter

Utf32Iter::Utf32Iter(const int32_t* values, size_t count)
    : iStart(values), iPos(values), iEnd(count == npos ? (values ? FindZero(values) : values) : values + count) {}

uint32_t Utf32Iter::Next(int& value) {
    if (iPos == iEnd) {
        iAtEnd = true;
        return ErrorCode::EndOfData;
    }
    // Values are handed on without a range check; the consumer deals with those that are not code
    // points.
    value = *iPos++;
    return 0;
}

void Utf32Iter::Back() {
    if (iAtEnd) iAtEnd = false;
    else if (iPos != iStart) --iPos;
}

// ---- whole-text conversions

size_t Utf8ToUtf16(const char* text, size_t length, uint16_t* out, bool* truncated) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = p + length;
    uint16_t* o = out;
    if (truncated) *truncated = false;
    while (p < end) {
        while (end - p >= 8 && AllAscii8(p)) {
            for (int i = 0; i < 8; ++i) o[i] = p[i];
            p += 8, o += 8;
        }
        // The block loop may have used up the input, and the next test reads *p.
        if (p == end) break;
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        int v;
        const uint8_t* next = DecodeUtf8(p, end, v);
        if (!next) {
            if (truncated) *truncated = true;
            break;
        }
        p = next;
        if (v < 0x10000) {
            *o++ = uint16_t(v);
        } else {
            // Splits the 20 bits left after the subtraction: 0x1F600 becomes 0xF600, giving D83D
            // and DE00.
            v -= 0x10000;
            *o++ = uint16_t(0xD800 + (v >> 10));
            *o++ = uint16_t(0xDC00 + (v & 0x3FF));
        }
    }
    return size_t(o - out);
}

// A pair counts four bytes and takes two units; a lone surrogate falls through to three, matching
// what AppendUtf8 writes.
size_t Utf8LengthOf(const uint16_t* text, size_t length) {
    size_t bytes = 0;
    for (size_t i = 0; i < length; ++i) {
        while (i + 4 <= length && AllAscii4(text + i)) i += 4, bytes += 4;
        // The block loop can end exactly at length, where text[i] must not be read.
        if (i == length) break;
        uint32_t u = text[i];
        if (u < 0x80) bytes += 1;
        else if (u < 0x800) bytes += 2;
        else if (IsHighSurrogate(u) && i + 1 < length && IsLowSurrogate(text[i + 1])) bytes += 4, ++i;
        else bytes += 3;
    }
    return bytes;
}

std::string Utf16ToUtf8(const uint16_t* text, size_t length) {
    std::string out;
    AppendUtf8(out, text, length);
    return out;
}

void AppendUtf8(std::string& out, const uint16_t* text, size_t length) {
    // Room for the worst case (three bytes a unit), cut to size at the end.
    const size_t start = out.size();
    // A surrogate pair needs four bytes for two units, which is within the six reserved.
    out.resize(start + length * 3);
    // Taken after the resize, which may move the string's storage.
    char* const begin = out.data();
    char* o = begin + start;
    const uint16_t* p = text;
    const uint16_t* const end = text + length;
    while (p < end) {
        while (end - p >= 4 && AllAscii4(p)) {
            o[0] = char(p[0]), o[1] = char(p[1]), o[2] = char(p[2]), o[3] = char(p[3]);
            p += 4, o += 4;
        }
        if (p == end) break;
        uint32_t u = *p++;
        if (u < 0x80) {
            *o++ = char(u);
        } else if (u < 0x800) {
            o[0] = char(0xC0 | (u >> 6));
            o[1] = char(0x80 | (u & 0x3F));
            o += 2;
        } else if (IsHighSurrogate(u) && p != end && IsLowSurrogate(*p)) {
            u = 0x10000 + ((u - 0xD800) << 10) + (*p++ - 0xDC00);
            o[0] = char(0xF0 | (u >> 18));
            o[1] = char(0x80 | ((u >> 12) & 0x3F));
            o[2] = char(0x80 | ((u >> 6) & 0x3F));
            o[3] = char(0x80 | (u & 0x3F));
            o += 4;
        } else {
            o[0] = char(0xE0 | (u >> 12));
            o[1] = char(0x80 | ((u >> 6) & 0x3F));
            o[2] = char(0x80 | (u & 0x3F));
            o += 3;
        }
    }
    // The size is measured from begin, not from start, so the text that was already in out is
    // kept.
    out.resize(size_t(o - begin));
}

// The iterator is used up even when only counting, so writing afterwards needs it back at its
// starting position. Any non-zero code from Next ends the loop, not just the end of the data.
size_t WriteUtf8(char* buffer, MIter<int>& iterator) {
    size_t n = 0;
    char scratch[4];
    int c;
    while (iterator.Next(c) == 0) n += EncodeUtf8(c, buffer ? buffer + n : scratch);
    return n;
}

// ---- Utf8ToUtf16Buffer

Utf8ToUtf16Buffer::Utf8ToUtf16Buffer(const char* text, size_t length, size_t extraRoom) {
    if (length == npos) length = text ? std::strlen(text) : 0;
    iCapacity = length + extraRoom;
    // Up to 128 units, extraRoom included, fit in iInline. The destructor tells the two cases
    // apart by comparing the pointers.
    iData = iCapacity <= kInline ? iInline : new uint16_t[iCapacity];
    bool truncated;
    iCount = length ? Utf8ToUtf16(text, length, iData, &truncated) : 0;
    // truncated is set only by the conversion, which an empty text skips, so length has to be
    // tested first. The units before the cut remain available.
    if (length && truncated) iError = ErrorCode::EndOfData;
}

Utf8ToUtf16Buffer::~Utf8ToUtf16Buffer() {
    if (iData != iInline) delete[] iData;
}

// ---- MString operations on code points and 8-bit text

uint32_t MString::Replace(size_t start, size_t end, MIter<int>& source, size_t maxCount) {
    constexpr size_t kBuffer = 128;
    uint16_t buffer[kBuffer];
    size_t used = 0, points = 0;
    bool first = true;
    size_t insertAt = start;
    uint32_t result = 0;
    // The first flush replaces the range from start to end; later ones insert behind what has been
    // written, so the old text is removed just once.
    auto flush = [&] {
        if (first) {
            Replace(start, end, buffer, used);
            insertAt = std::min(start, iLength) + used;
            first = false;
        } else {
            Replace(insertAt, insertAt, buffer, used);
            insertAt += used;
        }
        used = 0;
    };
    for (;;) {
        // Checked before Next, so the source is not advanced beyond the last code point used.
        if (points == maxCount) break;
        int c;
        uint32_t code = source.Next(c);
        if (code == ErrorCode::EndOfData) break;
        if (code) {
            result = code;
            break;
        }
        ++points;
        // Flushing at 127 units leaves two places free, enough for a surrogate pair.
        if (used >= kBuffer - 1) flush();
        uint32_t u = uint32_t(c);
        if (u < 0x10000) {
            buffer[used++] = uint16_t(u);
        } else if (u <= 0x10FFFF) {
            u -= 0x10000;
            buffer[used++] = uint16_t(0xD800 + (u >> 10));
            buffer[used++] = uint16_t(0xDC00 + (u & 0x3FF));
        } else {
            buffer[used++] = 0xFFFF;
        }
    }
    // With an empty source nothing has been flushed yet, and this call still has to delete the
    // range.
    if (used || first) flush();
    return result;
}

void MString::Replace(size_t start, size_t end, const char* text, size_t length, int32_t codePage) {
    if (!IsWritable()) return;
    if (length == npos) length = text ? std::strlen(text) : 0;
    // Code page 0 stands for UTF-8; other values select a table with one unit for each byte value.
    if (codePage == 0) {
        Utf8ToUtf16Buffer converted(text, length, 0);
        Replace(start, end, converted.Data(), converted.Count());
        return;
    }
    const uint16_t* table = CodePageTable(codePage);
    // Without a table for the code page the string stays unchanged.
    if (!table) return;
    std::unique_ptr<uint16_t[]> units(new uint16_t[length ? length : 1]);
    // char may be signed, so a byte such as 0xE9 would be a negative index without the cast.
    for (size_t i = 0; i < length; ++i) units[i] = table[uint8_t(text[i])];
    Replace(start, end, units.get(), length);
}

}  // namespace OrvalisCore
