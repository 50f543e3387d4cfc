// The in-place text operations on arbitrary UTF-16 (lone surrogates, embedding codes,
// style codes, Arabic, words longer than a fixed buffer): no overrun, and the reordering
// keeps a permutation of what it does not remove.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Abbreviation.h"
#include "base/AbbreviationTables.h"
#include "base/ArabicShaping.h"
#include "base/Bidi.h"
#include "base/Result.h"
#include "base/String.h"
#include "base/TextCase.h"

using namespace OrvalisCore;

namespace {

// Held as a static constant by the entry function, so it is loaded once and no input can change
// what the next one sees.
struct Dictionaries {
    TAbbreviationDictionary builtIn;
    TAbbreviationDictionary growing;  // short forms longer than their words
    TTitleCaseWords words;
    Dictionaries() {
        LoadBuiltInAbbreviations(builtIn, words);
        // Makes an in-place replacement outgrow its space: "a a a a" has 7 units, but with each
        // word replaced it would need 23, more than the 16 of the fixed buffer below.
        growing.Add(String("a"), String("alpha"), 0);
        growing.Add(String("st"), String("street"), 3);
    }
};

// Runs one operation on either kind of text. The remainder by 7 picks the operation and single
// bits of the same byte its options: 0x23 is 35, remainder 0, so it reorders with the 0x20 option
// on.
template <class T>
void Exercise(T& text, uint8_t flags, const Dictionaries& d) {
    switch (flags % 7) {
        case 0:
            try {
                text.ReorderBidi(flags >> 3 & 3, nullptr, true, flags & 0x20);
            } catch (const Result& r) {
                // Truncation is the one Result accepted. The other operations stand outside a try
                // block, so a Result from them leaves the target uncaught.
                if (r.Code() != ErrorCode::TextTruncated) abort();
            }
            break;
        case 1:
            text.SetCase(TextCase((flags >> 3) & 3), (flags & 0x20) ? &d.words : nullptr);
            break;
        case 2:
            text.Transliterate(&d.words, (flags & 0x8) ? "fr" : nullptr);
            break;
        case 3:
            text.Abbreviate((flags & 0x8) ? d.growing : d.builtIn, flags & 0x10);
            break;
        case 4:
            text.Trim();
            break;
        case 5:
            text.CapitalizeFirst();
            break;
        default:
            // Starts at 0 to 31, possibly beyond a short text. Each break found must be confirmed
            // by IsLineBreak, and p + 1 keeps the search from finding the same one again.
            for (size_t p = text.NextLineBreak(flags >> 3); p != npos && p < text.Length();
                 p = text.NextLineBreak(p + 1))
                if (!text.IsLineBreak(p)) abort();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Dictionaries dictionaries;
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    // An odd last byte is dropped: size 6 gives 2 units. The copy is needed because data + 1 may
    // not be aligned for uint16_t.
    std::vector<uint16_t> units((size - 1) / 2);
    if (!units.empty()) std::memcpy(units.data(), data + 1, units.size() * 2);

    // The reordering itself, with positions.
    std::vector<uint16_t> text = units;
    std::vector<int32_t> positions(text.size());
    // Each position starts as its own index, so that after the reordering it tells where the unit
    // came from.
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = int32_t(i);
    TBidiState state;
    size_t count = 0;
    BidiReorder(state, text.data(), text.size(), count, flags & 3, true, positions.data());
    if (count > text.size() || state.depth < 0 || state.depth > 61) abort();
    // Only the first count entries are checked: each must be a valid index and occur once. With 3
    // units and a count of 2, the positions 2, 0 pass and 0, 0 abort; a removed unit just stays
    // unseen.
    std::vector<bool> seen(text.size());
    for (size_t i = 0; i < count; ++i) {
        if (positions[i] < 0 || size_t(positions[i]) >= text.size() || seen[size_t(positions[i])]) abort();
        seen[size_t(positions[i])] = true;
    }
    // A second piece of the same paragraph.
    BidiReorder(state, text.data(), count, count, 0, false, nullptr);

    String owned(units.data(), units.size());
    Exercise(owned, flags, dictionaries);
    TextBuffer<16> fixed;
    fixed.Set(units.data(), units.size());
    Exercise(fixed, flags, dictionaries);
    // Comes last because it gets units itself, from which the texts above were copied.
    ShapeArabic(units.data(), units.size());
    if (fixed.Length() > 16) abort();
    return 0;
}
