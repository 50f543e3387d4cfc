#pragma once
// The built-in abbreviation tables, one per language, from which the engine fills its
// abbreviation dictionary and its title-case words.

#include <cstddef>
#include <cstdint>

#include "base/Abbreviation.h"
#include "base/TextCase.h"

namespace OrvalisCore {

struct TAbbreviationEntry {
    const char* longForm;   // UTF-8
    const char* shortForm;  // UTF-8, empty: the word is dropped when stripping
    int32_t rule;           // AbbreviationRule
};

struct TAbbreviationTable {
    const char* language;  // two-letter code
    const TAbbreviationEntry* abbreviations;
    size_t abbreviationCount;
    const char* const* lowerCaseWords;  // title case writes them in lower case
    size_t lowerCaseWordCount;
    const char* const* asWrittenWords;  // title case leaves them as written
    size_t asWrittenWordCount;

    // Adds the abbreviations in table order, then the lower-case words (each also in upper
    // case) and the as-written words to words, keeping entries that are already there.
    void AddTo(TAbbreviationDictionary& dictionary, TTitleCaseWords& words) const;
};

// The table of a two-letter language code (the whole text must match, so en-GB finds
// nothing); null for a null, empty or one-character code or an unknown one.
const TAbbreviationTable* FindAbbreviationTable(const char* language);

// Adds every built-in table, in the order en, es, fr, de, ca, da, se: where tables share
// a form, the later one decides.
void LoadBuiltInAbbreviations(TAbbreviationDictionary& dictionary, TTitleCaseWords& words);

// What LoadBuiltInAbbreviations adds to empty lists, made once per process on first use
// (thread-safe) and never changed: every engine starts from it without building its own.
struct TBuiltInAbbreviations {
    TAbbreviationDictionary dictionary;
    TTitleCaseWords titleCaseWords;
};
const TBuiltInAbbreviations& BuiltInAbbreviations();

}  // namespace OrvalisCore
