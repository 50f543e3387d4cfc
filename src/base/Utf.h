#pragma once
// Code-point iterators and the conversions between UTF-8 and UTF-16.
//
// Invalid UTF-8 decodes to U+FFFD for each maximal subpart of an ill-formed sequence
// (overlong forms, encoded surrogates and values above U+10FFFF included); a byte below
// 0x80 and a lead byte are never taken as continuation bytes. A sequence cut off by the
// end of the data is dropped.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Result.h"
#include "base/String.h"

namespace OrvalisCore {

// A forward iterator with one step of backtracking. Next returns 0, or 3 at the end
// (leaving value untouched).
template <class T>
class MIter {
public:
    virtual uint32_t Next(T& value) = 0;
    virtual void Back() = 0;

protected:
    ~MIter() = default;
};

class Utf8ToUtf32 final : public MIter<int> {
public:
    Utf8ToUtf32(const char* text, size_t length = npos) : Utf8ToUtf32(reinterpret_cast<const uint8_t*>(text), length) {}
    Utf8ToUtf32(const uint8_t* text, size_t length = npos);
    uint32_t Next(int& value) override;
    void Back() override;

private:
    const uint8_t* iStart;
    const uint8_t* iPos;
    const uint8_t* iEnd;
    const uint8_t* iLast = nullptr;  // start of the item Next delivered last
    bool iAtEnd = false;
};

class Utf16ToUtf32 final : public MIter<int> {
public:
    Utf16ToUtf32(const uint16_t* text, size_t length = npos);
    Utf16ToUtf32(const char16_t* text, size_t length = npos)
        : Utf16ToUtf32(reinterpret_cast<const uint16_t*>(text), length) {}
    explicit Utf16ToUtf32(const MString& text) : Utf16ToUtf32(text.Data(), text.Length()) {}
    uint32_t Next(int& value) override;
    void Back() override;

private:
    const uint16_t* iStart;
    const uint16_t* iPos;
    const uint16_t* iEnd;
    bool iAtEnd = false;
};

class Utf32Iter final : public MIter<int> {
public:
    Utf32Iter(const int32_t* values, size_t count = npos);
    uint32_t Next(int& value) override;
    void Back() override;

private:
    const int32_t* iStart;
    const int32_t* iPos;
    const int32_t* iEnd;
    bool iAtEnd = false;
};

// Converts UTF-8 to UTF-16 at construction, on the stack for short texts. The buffer
// has room for extraRoom more units after the converted text.
class Utf8ToUtf16Buffer {
public:
    Utf8ToUtf16Buffer(const char* text, size_t length, size_t extraRoom = 0);
    ~Utf8ToUtf16Buffer();
    Utf8ToUtf16Buffer(const Utf8ToUtf16Buffer&) = delete;
    Utf8ToUtf16Buffer& operator=(const Utf8ToUtf16Buffer&) = delete;

    uint16_t* Data() { return iData; }
    const uint16_t* Data() const { return iData; }
    size_t Count() const { return iCount; }
    size_t Capacity() const { return iCapacity; }
    uint32_t Error() const { return iError; }
    Text AsText() const { return Text(iData, iCount); }

private:
    static constexpr size_t kInline = 128;
    size_t iCapacity;
    uint16_t* iData;
    uint16_t iInline[kInline];
    size_t iCount = 0;
    uint32_t iError = 0;
};

// Writes the iterator's remaining code points as UTF-8 and returns the byte count; a
// null buffer only counts. Values outside 0 to 0x10FFFF are written as U+FFFF.
size_t WriteUtf8(char* buffer, MIter<int>& iterator);

// Encodes one code point; returns the byte count (1 to 4). Values outside 0 to 0x10FFFF
// become U+FFFF; lone surrogates are written as three bytes.
size_t EncodeUtf8(int32_t c, char* out);

// Decodes one item at p < end into value; returns the position after it, or null when
// the data ends inside a sequence.
const uint8_t* DecodeUtf8(const uint8_t* p, const uint8_t* end, int& value);

// Whole-text conversions. Utf8ToUtf16 writes at most length units into out and returns
// the count; truncated is set when the input ended inside a sequence.
size_t Utf8ToUtf16(const char* text, size_t length, uint16_t* out, bool* truncated = nullptr);
std::string Utf16ToUtf8(const uint16_t* text, size_t length);
inline std::string Utf16ToUtf8(std::u16string_view text) {
    return Utf16ToUtf8(reinterpret_cast<const uint16_t*>(text.data()), text.size());
}
// Appends UTF-16 text to out as UTF-8, as Utf16ToUtf8 converts it.
void AppendUtf8(std::string& out, const uint16_t* text, size_t length);
inline void AppendUtf8(std::string& out, std::u16string_view text) {
    AppendUtf8(out, reinterpret_cast<const uint16_t*>(text.data()), text.size());
}
// The UTF-8 byte count of UTF-16 text, as Utf16ToUtf8 writes it.
size_t Utf8LengthOf(const uint16_t* text, size_t length);

}  // namespace OrvalisCore
