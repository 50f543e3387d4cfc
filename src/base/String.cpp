/*
 * Implements the basic editing and comparison of UTF-16 text and the storage of the owning kind.
 * Set, Append and the prefix and suffix removals all come down to Replace, which moves the tail,
 * asks the virtual ResizeBuffer for the new length and copies the new units in. ResizeBuffer may
 * grant less than asked, so Replace reads iLength again afterwards. String keeps its units inline
 * or in a heap block, and iData, iCapacity and iLength must change together.
 */
#include "base/String.h"

#include <algorithm>
#include <bit>

#include "base/Utf.h"

namespace OrvalisCore {

namespace {

size_t ZeroTerminatedLength(const uint16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

}  // namespace

size_t Text::Measure(const uint16_t* text) { return ZeroTerminatedLength(text); }

bool MString::operator==(const MString& other) const {
    // Empty texts are equal without a look at their data, which is a null pointer in a default
    // Text.
    return iLength == other.iLength &&
           (iLength == 0 || std::memcmp(Data(), other.Data(), iLength * sizeof(uint16_t)) == 0);
}

// Units compare as unsigned 16-bit numbers, not as code points: a surrogate pair sorts before
// U+E000. "ab" against "abc" gives -1, "abd" against "abc" gives 2.
int32_t MString::Compare(const MString& other) const {
    const uint16_t* a = Data();
    const uint16_t* b = other.Data();
    size_t n = std::min(iLength, other.iLength);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -2 : 2;
    if (iLength == other.iLength) return 0;
    return iLength < other.iLength ? -1 : 1;
}

void MString::Set(const MString& text) {
    if (&text != this) Replace(0, iLength, text.Data(), text.Length());
}

void MString::Set(const uint16_t* text, size_t length) {
    if (!IsWritable()) return;
    if (length == npos) length = ZeroTerminatedLength(text);
    Replace(0, iLength, text, length);
}

void MString::Set(const char* utf8, size_t length) {
    if (!IsWritable()) return;
    Utf8ToUtf16Buffer buffer(utf8, length, 0);
    Replace(0, iLength, buffer.Data(), buffer.Count());
}

void MString::Append(const MString& text) { Replace(iLength, iLength, text.Data(), text.Length()); }

void MString::Append(uint16_t unit) { Append(&unit, 1); }

void MString::Append(const uint16_t* text, size_t length) {
    if (!IsWritable()) return;
    if (length == npos) length = ZeroTerminatedLength(text);
    Replace(iLength, iLength, text, length);
}

void MString::Append(std::string_view utf8) {
    if (!IsWritable()) return;
    Utf8ToUtf16Buffer buffer(utf8.data(), utf8.size(), 0);
    Replace(iLength, iLength, buffer.Data(), buffer.Count());
}

void MString::Replace(size_t start, size_t end, const uint16_t* text, size_t count) {
    if (!IsWritable()) return;
    if (count == npos) count = ZeroTerminatedLength(text);
    const size_t oldLength = iLength;
    // Out-of-range positions are clamped, not refused: in a text of 5 units, start 9 and end 2
    // both become 5, which appends.
    start = std::min(start, oldLength);
    end = std::max(start, std::min(end, oldLength));
    const size_t removed = end - start;
    // The inserted units may lie inside this text (a view of it, or itself): copy them
    // before storage moves.
    auto address = [](const uint16_t* p) { return reinterpret_cast<uintptr_t>(p); };
    const uint16_t* own = Data();
    String copy;
    // Compared as integers, since ordering pointers into unrelated arrays is not defined. The
    // range tested is the whole capacity, not just the current length.
    if (count && own && address(text + count) > address(own) && address(text) < address(own + MaxLength())) {
        copy.Set(text, count);
        text = copy.Data();
    }
    // When shrinking, the tail moves down before the resize, because a String going to a smaller
    // block copies only the units within the new length. When growing, the resize comes first to
    // make room for the tail.
    if (count < removed) {
        uint16_t* d = WritableData();
        std::memmove(d + start + count, d + end, (oldLength - end) * sizeof(uint16_t));
        ResizeBuffer(oldLength - (removed - count));
    } else if (count > removed) {
        ResizeBuffer(oldLength + (count - removed));
    }
    const size_t newLength = oldLength - removed + count;
    size_t inserted = count;
    if (newLength > iLength) {
        // Fixed capacity: keep the tail whole and cut the end of the inserted text.
        size_t excess = newLength - iLength;
        // The old text fitted, so the excess never exceeds the inserted count.
        inserted = count - excess;
    }
    // Fetched again because the resize may have moved the storage.
    uint16_t* d = WritableData();
    if (count > removed) std::memmove(d + start + inserted, d + end, (oldLength - end) * sizeof(uint16_t));
    if (inserted) std::memcpy(d + start, text, inserted * sizeof(uint16_t));
}

void MString::RemovePrefix(const MString& prefix) {
    size_t n = prefix.Length();
    if (!IsWritable() || n > iLength) return;
    // The cast chooses among the Replace overloads; a bare nullptr would be ambiguous.
    if (First(n) == prefix) Replace(0, n, static_cast<const uint16_t*>(nullptr), 0);
}

void MString::RemoveSuffix(const MString& suffix) {
    size_t n = suffix.Length();
    if (!IsWritable() || n > iLength) return;
    if (Last(n) == suffix) Replace(iLength - n, iLength, static_cast<const uint16_t*>(nullptr), 0);
}

std::string MString::ToUtf8() const { return Utf16ToUtf8(Data(), iLength); }

String::String(uint64_t packed) { *this = StringFromPackedChars(packed); }

// The size of the value decides the number of units: 0x00410042 is at least 0x10000, so it gives
// two, "AB". 0 still gives one unit, a zero, and not an empty text.
String StringFromPackedChars(uint64_t packed) {
    int groups = packed >= (uint64_t(1) << 48) ? 4 : packed >= (uint64_t(1) << 32) ? 3 : packed >= 0x10000 ? 2 : 1;
    uint16_t units[4];
    for (int i = 0; i < groups; ++i) units[i] = uint16_t(packed >> (16 * (groups - 1 - i)));
    String s;
    s.Set(units, size_t(groups));
    return s;
}

// Overwrites iData without freeing it, so this string must own no heap block on entry. Inline
// units have to be copied, as they live inside the other object; a heap block just changes owner.
// The other string ends up empty and inline, so its destructor frees nothing.
void String::TakeFrom(String& other) noexcept {
    iLength = other.iLength;
    if (other.iData == other.iInline) {
        std::memcpy(iInline, other.iInline, other.iLength * sizeof(uint16_t));
        iData = iInline;
        iCapacity = kInlineCapacity;
    } else {
        iData = other.iData;
        iCapacity = other.iCapacity;
        other.iData = other.iInline;
        other.iCapacity = kInlineCapacity;
    }
    other.iLength = 0;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        FreeHeap();
        iData = iInline;
        iCapacity = kInlineCapacity;
        TakeFrom(other);
    }
    return *this;
}

// Capacity is 32 or the smallest power of two that holds n: 33 needs 64, and going from 100 units
// to 40 moves from a block of 128 to one of 64. Units added by growth are not set here; the caller
// fills them.
void String::ResizeBuffer(size_t n) {
    size_t capacity;
    if (n <= kInlineCapacity) {
        if (iCapacity == kInlineCapacity) {
            iLength = n;
            return;
        }
        capacity = kInlineCapacity;
    } else {
        capacity = std::bit_ceil(n);
        if (capacity == iCapacity) {
            iLength = n;
            return;
        }
    }
    // Allocated before anything changes, so if new throws the text stays intact. The inline array
    // is chosen only while the units are on the heap, so source and target never overlap.
    uint16_t* target = capacity == kInlineCapacity ? iInline : new uint16_t[capacity];
    std::memcpy(target, iData, std::min(n, iLength) * sizeof(uint16_t));
    FreeHeap();
    iData = target;
    iCapacity = capacity;
    iLength = n;
}

}  // namespace OrvalisCore
