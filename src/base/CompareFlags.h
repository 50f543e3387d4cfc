#pragma once
// The flag set that says how two texts are compared (see base/Compare.h).

#include <cstdint>

namespace OrvalisCore {

class TCompareFlags {
public:
    enum : uint16_t {
        Exact = 0,
        Prefix = 1,             // the argument may match the start of the receiving text
        IgnorePunctuation = 2,  // skip what is neither white space nor a letter or number
        FoldAccents = 4,        // U+00C0 to U+017F compare as their base letters
        FuzzyEdits = 8,         // allow up to two edits
        FoldCase = 16,          // compare the simple lower-case mappings
        IgnoreWhiteSpace = 32,  // skip white space (with IgnorePunctuation: all but letters and numbers)
        Fold = FoldAccents | FoldCase,
        Loose = IgnorePunctuation | FoldAccents | FoldCase | IgnoreWhiteSpace,
        Fuzzy = Loose | FuzzyEdits,
    };

    // The union of up to six flag values.
    constexpr TCompareFlags(uint16_t a = 0, uint16_t b = 0, uint16_t c = 0, uint16_t d = 0, uint16_t e = 0,
                            uint16_t f = 0) noexcept
        : iBits(uint16_t(a | b | c | d | e | f)) {}

    constexpr uint16_t Value() const noexcept { return iBits; }
    // True when the set shares a bit with the union of the values.
    constexpr bool HasAny(uint16_t a, uint16_t b = 0, uint16_t c = 0, uint16_t d = 0, uint16_t e = 0,
                          uint16_t f = 0) const noexcept {
        return (iBits & (a | b | c | d | e | f)) != 0;
    }
    constexpr bool operator==(const TCompareFlags&) const noexcept = default;
    constexpr TCompareFlags operator|(TCompareFlags other) const noexcept { return TCompareFlags(iBits, other.iBits); }

private:
    uint16_t iBits;
};

}  // namespace OrvalisCore
