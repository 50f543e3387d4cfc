#pragma once
// Abbreviation dictionaries: long forms of words and word endings with their short forms
// and the position where each may be replaced. MString::Abbreviate (base/String.h) uses
// them to shorten names, or with strip set to remove what the dictionary knows.

#include <cstdint>
#include <map>
#include <vector>

#include "base/String.h"

namespace OrvalisCore {

// Where an entry applies.
namespace AbbreviationRule {
inline constexpr int32_t Anywhere = 0;
inline constexpr int32_t FirstWord = 1;  // only as the first word of the text
inline constexpr int32_t LastWord = 2;   // only as a word that ends the text
inline constexpr int32_t Suffix = 3;     // as the ending of a longer word
}  // namespace AbbreviationRule

struct TAbbreviationInfo {
    String shortForm;  // empty: the entry only acts when stripping
    int32_t rule = AbbreviationRule::Anywhere;
    int32_t suffixLength = 0;  // for a suffix entry the length of the long suffix, else 0
};

struct TAbbreviationSuffix {
    String longSuffix;
    TAbbreviationInfo info;
};

class TAbbreviationDictionary {
public:
    // Adds the pair with its title-case and upper-case variants (Street -> St, STREET -> ST).
    // A short form that is not empty also becomes an entry of its own with an empty short
    // form, so that text already abbreviated can be stripped. Throws Result 15 for a form
    // longer than 65535 units.
    void Add(const MString& longForm, const MString& shortForm, int32_t rule);
    // The entry of a word: the exact whole-word entry, else the first suffix entry (in the
    // order added) that ends the word and is shorter than it; null when there is none.
    const TAbbreviationInfo* Find(const MString& word) const;
    bool IsEmpty() const { return words.empty() && suffixes.empty(); }
    void Clear() {
        words.clear();
        suffixes.clear();
    }

    std::map<String, TAbbreviationInfo> words;
    std::vector<TAbbreviationSuffix> suffixes;

private:
    void AddPair(const MString& longForm, const MString& shortForm, int32_t rule);
};

}  // namespace OrvalisCore
