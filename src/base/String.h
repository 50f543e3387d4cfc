#pragma once
// UTF-16 text: the abstract MString and its kinds String (owning), Text (a read-only
// view) and TextBuffer<N> (fixed capacity, cuts silently).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/CompareFlags.h"

namespace OrvalisCore {

class Text;
template <class T> class MIter;
struct TBidiState;
class TTitleCaseWords;
class TAbbreviationDictionary;

// The letter case SetCase converts to.
enum class TextCase : int32_t { None = 0, Lower = 1, Upper = 2, Title = 3 };

// A length argument of npos means: the text ends at its first zero unit (or byte).
inline constexpr size_t npos = size_t(-1);

class MString {
public:
    virtual ~MString() = default;

    virtual const uint16_t* Data() const = 0;
    virtual bool IsWritable() const = 0;
    virtual size_t MaxLength() const = 0;
    virtual uint16_t* WritableData() = 0;
    // Sets the length to n where storage allows; the resulting length may be smaller.
    virtual void ResizeBuffer(size_t n) = 0;

    size_t Length() const { return iLength; }
    bool IsEmpty() const { return iLength == 0; }
    uint16_t operator[](size_t i) const { return Data()[i]; }
    std::u16string_view View() const { return {reinterpret_cast<const char16_t*>(Data()), iLength}; }

    Text First(size_t n) const;
    Text Last(size_t n) const;

    bool operator==(const MString& other) const;
    // 0 equal; -1/1 when this/the other is a proper prefix; -2/2 at a differing unit.
    int32_t Compare(const MString& other) const;
    bool operator<(const MString& other) const { return Compare(other) < 0; }

    // Comparison under flags, in the same five-valued convention; 1 becomes 0 when the
    // flags have Prefix (base/Compare.cpp).
    int32_t Compare(const MString& other, TCompareFlags flags) const;
    int32_t Compare(const uint16_t* text, size_t length, TCompareFlags flags) const;
    int32_t Compare(MIter<int>& other, TCompareFlags flags) const;
    int32_t Compare(const char* utf8, size_t length, TCompareFlags flags) const;
    // Exact comparison with UTF-8 text; a null pointer is the empty text.
    int32_t Compare(const char* utf8, size_t length = npos) const;
    bool operator==(const char* utf8) const { return Compare(utf8) == 0; }
    int32_t CompareIgnoringCase(const char* utf8, size_t length = npos) const;
    bool EqualsIgnoringCase(const char* utf8) const { return CompareIgnoringCase(utf8) == 0; }
    // The position of the first match of sought under the flags, or npos; end (when given)
    // receives the end of the match (or npos). An empty sought text is never found.
    size_t Find(const MString& sought, TCompareFlags flags = TCompareFlags::Exact, size_t* end = nullptr) const;
    // True when the whole text matches the pattern: '*' any run of code units, '?' any one.
    bool WildMatch(const MString& pattern) const;
    bool WildMatch(const char* utf8Pattern) const;
    // As WildMatch, but a pattern ending in '/' also matches the name without the '/' and
    // every name that continues after it (a layer and its sub-layers).
    bool WildMatchPath(const MString& pattern) const;
    bool WildMatchPath(const char* utf8Pattern) const;

    // Numbers at the start of the text (base/Numbers.cpp): used (when given) receives the
    // number of code units read, 0 when there is no number.
    double ToDouble(size_t* used = nullptr) const;
    int32_t ToInt32(size_t* used = nullptr, int32_t radix = 10) const;
    int64_t ToInt64(size_t* used = nullptr, int32_t radix = 10) const;
    uint32_t ToUint32(size_t* used = nullptr, int32_t radix = 10) const;

    // Label-and-attributes text: the label, then for each attribute a zero unit, the key,
    // '=' and the value. The empty key stands for the label (base/Attributes.cpp).
    Text Attribute(const MString& key) const;
    bool NextAttribute(size_t& position, Text& key, Text& value) const;
    // Sets, replaces or (empty value) removes an attribute; throws Result 15 for a key that
    // contains '=' or a zero unit. Zero units in the value are dropped.
    void SetAttribute(const MString& key, const MString& value);

    // Editing: nothing happens at all when the text is not writable.
    void Set(const MString& text);
    void Set(const uint16_t* text, size_t length = npos);
    void Set(const char16_t* text, size_t length = npos) { Set(reinterpret_cast<const uint16_t*>(text), length); }
    void Set(const char* utf8, size_t length = npos);
    void Set(std::string_view utf8) { Set(utf8.data(), utf8.size()); }
    void Append(const MString& text);
    void Append(uint16_t unit);
    void Append(const uint16_t* text, size_t length = npos);
    void Append(const char16_t* text, size_t length = npos) { Append(reinterpret_cast<const uint16_t*>(text), length); }
    void Append(std::string_view utf8);
    void Replace(size_t start, size_t end, const uint16_t* text, size_t length);
    void Replace(size_t start, size_t end, const char16_t* text, size_t length) {
        Replace(start, end, reinterpret_cast<const uint16_t*>(text), length);
    }
    void Replace(size_t start, size_t end, const MString& text) { Replace(start, end, text.Data(), text.Length()); }
    // 8-bit text in code page 0 (UTF-8), 1251, 1252 or 1256; other code pages change nothing.
    void Replace(size_t start, size_t end, const char* text, size_t length, int32_t codePage);
    // Replaces [start, end) by at most maxCount code points of source; returns the code
    // of the last Next that did not report the end (normally 0).
    uint32_t Replace(size_t start, size_t end, MIter<int>& source, size_t maxCount = npos);
    void Clear() { ResizeBuffer(0); }
    void RemovePrefix(const MString& prefix);
    void RemoveSuffix(const MString& suffix);

    // Letter case (base/TextCase.cpp): words, the maximal runs of word characters, are
    // converted in place; title case consults words (may be null) for words kept in lower
    // case or left as written. CapitalizeFirst title-cases a lower-case first unit.
    void SetCase(TextCase textCase, const TTitleCaseWords* words = nullptr);
    void CapitalizeFirst();
    // Line breaks (base/LineBreak.cpp): a break at p lies between units p - 1 and p; 0 is
    // never one and the length always is. Next and Previous return npos when there is none.
    bool IsLineBreak(size_t position) const;
    size_t NextLineBreak(size_t position) const;
    size_t PreviousLineBreak(size_t position) const;
    // Removes leading and trailing tab, line feed, carriage return and space, keeping the
    // style codes U+F000 to U+F200 found there (base/Trim.cpp).
    void Trim();
    // Puts right-to-left text into display order (base/ReorderBidi.cpp); see BidiReorder
    // for the paragraph types. With hasStyleCodes, U+F000 to U+F0FF switch the style of
    // what follows and are moved to the start of the runs they govern. Throws Result 4 on
    // a text that is not writable and 5 when the result does not fit.
    void ReorderBidi(uint32_t paragraphType, TBidiState* state, bool reset, bool hasStyleCodes);
    // Shortens (or with strip removes) the words and word endings the dictionary knows
    // (base/Abbreviation.cpp).
    void Abbreviate(const TAbbreviationDictionary& dictionary, bool strip);
    // Greek and (with a null language or one starting "ru") Cyrillic letters to Latin,
    // keeping each word's case pattern (base/Transliterate.cpp).
    void Transliterate(const TTitleCaseWords* words, const char* language);

    std::u16string ToUtf16String() const { return std::u16string(View()); }
    std::string ToUtf8() const;

protected:
    MString() = default;
    MString(const MString&) = default;
    MString& operator=(const MString&) = default;

    size_t iLength = 0;
};

// A read-only view of code units owned elsewhere.
class Text final : public MString {
public:
    Text() = default;
    Text(const uint16_t* text, size_t length) : iData(text) { iLength = length == npos ? Measure(text) : length; }
    Text(const char16_t* text, size_t length = npos) : Text(reinterpret_cast<const uint16_t*>(text), length) {}
    Text(std::u16string_view text) : Text(text.data(), text.size()) {}
    Text(const MString& text) : iData(text.Data()) { iLength = text.Length(); }
    Text(const Text&) = default;
    Text& operator=(const Text&) = default;

    const uint16_t* Data() const override { return iData; }
    bool IsWritable() const override { return false; }
    size_t MaxLength() const override { return 0; }
    uint16_t* WritableData() override { return nullptr; }
    void ResizeBuffer(size_t) override {}

private:
    static size_t Measure(const uint16_t* text);
    const uint16_t* iData = nullptr;
};

// Owning text: 32 units inline, beyond that a heap block of the smallest power of two
// that holds the text. Storage shrinks back as well as grows.
class String final : public MString {
public:
    static constexpr size_t kInlineCapacity = 32;

    String() = default;
    String(const MString& text) { Set(text); }
    String(const String& text) : MString() { Set(text); }
    String(String&& other) noexcept { TakeFrom(other); }
    String(const char* utf8, size_t length = npos) { MString::Set(utf8, length); }
    String(const std::string& utf8) { MString::Set(utf8.data(), utf8.size()); }
    String(std::string_view utf8) { MString::Set(utf8.data(), utf8.size()); }
    String(const uint16_t* text, size_t length = npos) { MString::Set(text, length); }
    String(const char16_t* text, size_t length = npos) { MString::Set(text, length); }
    String(std::u16string_view text) { MString::Set(text.data(), text.size()); }
    // One to four code units packed into 64 bits, most significant group first.
    explicit String(uint64_t packed);
    ~String() override { FreeHeap(); }

    String& operator=(const String& other) {
        if (this != &other) Set(other);
        return *this;
    }
    String& operator=(const MString& other) {
        if (this != &other) Set(other);
        return *this;
    }
    String& operator=(String&& other) noexcept;

    const uint16_t* Data() const override { return iData; }
    bool IsWritable() const override { return true; }
    size_t MaxLength() const override { return iCapacity; }
    uint16_t* WritableData() override { return iData; }
    void ResizeBuffer(size_t n) override;

    size_t Capacity() const { return iCapacity; }
    using MString::Set;

private:
    void FreeHeap() noexcept {
        if (iData != iInline) delete[] iData;
    }
    void TakeFrom(String& other) noexcept;

    uint16_t iInline[kInlineCapacity] = {};
    uint16_t* iData = iInline;
    size_t iCapacity = kInlineCapacity;
};

String StringFromPackedChars(uint64_t packed);

// Fixed capacity; text beyond N units is cut without a report.
template <size_t N>
class TextBuffer final : public MString {
public:
    TextBuffer() = default;
    TextBuffer(const MString& text) { Set(text); }
    TextBuffer(const TextBuffer& other) : MString() { Set(other); }
    TextBuffer& operator=(const TextBuffer& other) {
        if (this != &other) Set(other);
        return *this;
    }
    TextBuffer& operator=(const MString& other) {
        if (this != &other) Set(other);
        return *this;
    }

    const uint16_t* Data() const override { return iBuffer; }
    bool IsWritable() const override { return true; }
    size_t MaxLength() const override { return N; }
    uint16_t* WritableData() override { return iBuffer; }
    void ResizeBuffer(size_t n) override { iLength = n < N ? n : N; }

private:
    uint16_t iBuffer[N];
};

inline Text MString::First(size_t n) const { return Text(Data(), n < iLength ? n : iLength); }
inline Text MString::Last(size_t n) const {
    size_t k = n < iLength ? n : iLength;
    return Text(Data() + (iLength - k), k);
}

}  // namespace OrvalisCore

template <>
struct std::hash<OrvalisCore::String> {
    size_t operator()(const OrvalisCore::MString& s) const noexcept { return std::hash<std::u16string_view>()(s.View()); }
};
