#pragma once
// Text comparison under TCompareFlags: the folding iterator, the code-point comparison,
// the bounded edit-distance comparison and the grading of found names.
//
// Comparisons return 0 when equal; -2 or 2 at a differing position (receiving text smaller
// or greater); -1 when the receiving text ends first; 1 when the argument ends first (0
// instead with the Prefix flag). The MString members that compare, search and match are
// declared in base/String.h.

#include <cstdint>

#include "base/CompareFlags.h"
#include "base/String.h"
#include "base/Utf.h"

namespace OrvalisCore {

// True when the flags skip c: with IgnorePunctuation and IgnoreWhiteSpace everything but
// letters and numbers, with IgnoreWhiteSpace alone white space, with IgnorePunctuation
// alone what is neither white space nor a letter or number.
bool IsIgnoredCharacter(TCompareFlags flags, int32_t c);

// Letters of words: the apostrophe, the colon, A-Z, a-z, U+00C0 to U+017F, U+2019, and
// above U+017F every letter and mark.
bool IsWordCharacter(int32_t c);

// Delivers the code points of another iterator as the flags fold them: ignored code
// points are skipped, accents and case folded. Back is not supported (Result 7).
class FoldingIterator final : public MIter<int> {
public:
    FoldingIterator(MIter<int>& source, TCompareFlags flags);
    // At the end value becomes -1 and the source's code (3) is returned.
    uint32_t Next(int& value) override;
    void Back() override;

private:
    MIter<int>* iSource;
    TCompareFlags iFlags;
    bool iFoldAccents;
    bool iFoldCase;
    int32_t iBuffer[2] = {};
    int32_t iCount = 0;
    int32_t iIndex = 0;
};

// Compares raw code points up to the first difference and from there, when the flags ask
// for more than Prefix, the folded code points (with FuzzyEdits: FuzzyCompare, 2 edits).
int32_t CompareCodePoints(MIter<int>& a, MIter<int>& b, TCompareFlags flags);

// Compares with up to maxEdits insertions, deletions, substitutions or transpositions of
// adjacent code points (0: equal within that many; below 1 exact). -1 when a matches a
// start of b within the edits (a ends first), 1 the other way round, else -2 or 2 by the
// first raw difference. Up to 4 edits: linear time, no allocation; above that the texts
// are read whole (linear memory) and the time grows with their length times the edits.
int32_t FuzzyCompare(MIter<int>& a, MIter<int>& b, int32_t maxEdits);
bool FuzzyMatch(MIter<int>& a, MIter<int>& b, int32_t maxEdits);
// The same on zero-terminated UTF-8 texts (a null pointer is empty).
bool FuzzyMatch(const char* a, const char* b, int32_t maxEdits);

// How well a found name matches what was sought, under the Loose flags: 4 the whole name,
// 3 whole words (or a sought house number within a range such as 12-20), 2 within one
// edit (sought shorter than 7 units) or two, 1 a part that does not split a number, 0 none.
int32_t MatchQuality(const MString& found, const MString& sought);

}  // namespace OrvalisCore
