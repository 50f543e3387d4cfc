/*
 * Turns name quality and distance into one 32-bit word per candidate and orders the results by it.
 * The word lives in the object's user data, where the steps here read and rewrite it.
 * ScoreAddressCandidates takes the words of the parents as input, so the less specific part must
 * be scored before the part that lies within it. KeepExactMatches thins a slice by its flags,
 * MarkPostcodeMismatches sets or clears one more flag, and CompareAddressResults reads the
 * finished words for sorting.
 */
#include "search/AddressScoring.h"

#include <algorithm>
#include <cfloat>

#include "base/CompareFlags.h"
#include "base/String.h"
#include "framework/NameMatch.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

using namespace AddressMatchWord;

namespace {

constexpr size_t kMaxPoints = 10000;

uint32_t WordOf(const MapObject& object) { return uint32_t(uint64_t(object.UserData())); }
void SetWord(MapObject& object, uint32_t word) { object.SetUserData(int64_t(word)); }

// Adds to the score of a word, clamped to 0..0xFFFFF.
uint32_t AddToScore(uint32_t word, double amount) {
    // The sum is taken in double, so even DBL_MAX is clamped to 0xFFFFF, the unreachable score,
    // and nothing carries into the rank bits from bit 20 up.
    const double sum = std::clamp(double(Score(word)) + amount, 0.0, double(ScoreMask));
    return (word & ~ScoreMask) | uint32_t(sum);
}

// Points over all contours, counted until the count passes the limit.
size_t CountPoints(const MapObject& object) {
    size_t count = 0;
    for (size_t i = 0; i < object.ContourCount() && count <= kMaxPoints; ++i) count += object.Contour(i).PointCount();
    return count;
}

bool StartsWith(const MString& text, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return text.Length() >= n && text.First(n) == prefix;
}

// Whether the value names the parent: its label, "name", "alt_name", "int_name" or a
// "name:..." attribute, ignoring case.
bool NamesParent(const MString& value, const MapObject& parent) {
    const TCompareFlags foldCase(TCompareFlags::FoldCase);
    size_t position = 0;
    Text key, name;
    while (parent.NextStringAttribute(position, key, name)) {
        const bool isName =
            key.IsEmpty() || key == "name" || key == "alt_name" || key == "int_name" || StartsWith(key, "name:");
        if (isName && value.Compare(name, foldCase) == 0) return true;
    }
    return false;
}

// Whether an "is_in", "is_in:..." or "addr:..." attribute of the candidate names the parent.
bool CandidateNamesParent(const MapObject& candidate, const MapObject& parent) {
    size_t position = 0;
    Text key, value;
    while (candidate.NextStringAttribute(position, key, value)) {
        if (key == "is_in" || StartsWith(key, "is_in:") || StartsWith(key, "addr:")) {
            if (NamesParent(value, parent)) return true;
        }
    }
    return false;
}

uint32_t FlagsOf(int32_t quality) {
    bool partial = false, fuzzy = false;
    MatchFlagsFromQuality(quality, partial, fuzzy);
    return (partial ? PartialBit : 0) | (fuzzy ? FuzzyBit : 0);
}

}  // namespace

void MatchFlagsFromQuality(int32_t quality, bool& partial, bool& fuzzy) {
    partial = quality == 3 || quality == 1 || quality == 0;
    fuzzy = quality == 2 || quality == 0;
    if (quality > 4 || quality < 0) partial = fuzzy = false;
}

double AddressPartDistance(const MapObject& candidate, const MapObject& parent) {
    const size_t a = CountPoints(candidate), b = CountPoints(parent);
    double distance;
    // The distance between the paths is used up to 10,000 point pairs: 100 by 100 points still
    // qualify, 101 by 100 fall back to the centroid. Testing each count first keeps the product
    // from overflowing.
    if (a > kMaxPoints || b > kMaxPoints || a * b > kMaxPoints)
        distance = parent.DistanceFromPoint(candidate.Centroid());
    else
        distance = candidate.DistanceTo(parent);
    distance *= 0.03125;  // 32 map units to the metre
    switch (candidate.GeoCodeKind()) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 23:
        case 24:
            break;
        default:
            return distance;
    }
    // For these kinds 15 m gives 0; 30 m gives 0 when an attribute names the parent and 530
    // otherwise; 60 m gives 560 either way.
    if (distance <= 20) return 0;
    if (distance <= 50 && CandidateNamesParent(candidate, parent)) return 0;
    return distance + 500;
}

void ScoreAddressCandidates(TAddressResultRange& range, const TAddressResultRange* parents, const MString& text,
                            int32_t maxDistance, int32_t baseScore, const MString* alternativeText) {
    std::vector<std::unique_ptr<MapObject>>& results = *range.results;
    for (int64_t i = range.start; i < range.start + range.count; ++i) {
        MapObject& candidate = *results[size_t(i)];
        double parentScore = baseScore;
        const MapObject* chosen = nullptr;
        if (parents) {
            // Stays at DBL_MAX when the parent range is empty, which makes each candidate
            // unreachable.
            parentScore = DBL_MAX;
            for (int64_t j = parents->start; j < parents->start + parents->count; ++j) {
                const MapObject& parent = *(*parents->results)[size_t(j)];
                const uint32_t parentWord = WordOf(parent);
                double d = AddressPartDistance(candidate, parent);
                // An out-of-range parent can still be chosen when no other is better; the score
                // then saturates at unreachable, but its flags are passed on all the same.
                if (d > maxDistance) d = double(Unreachable);
                double t = d + Score(parentWord);
                // With both parent scores 0, an exact parent 3,000 m away (3,000) beats an inexact
                // one at 10 m (200,010). The surcharge is part of t and so goes into the
                // candidate's score too.
                if (parentWord & (PartialBit | FuzzyBit)) t += 200000;
                if (t < parentScore) {
                    parentScore = t;
                    chosen = &parent;
                }
            }
        }
        // Adds to the score already in the word, so scoring the same range twice would count the
        // parent twice.
        uint32_t word = AddToScore(WordOf(candidate), parentScore);

        uint32_t flags = FlagsOf(MatchObjectName(candidate, text, nullptr));
        if (alternativeText) flags &= FlagsOf(MatchObjectName(candidate, *alternativeText, nullptr));
        // Flags set when the candidate was found survive even if the name matches exactly here.
        flags |= word & (PartialBit | FuzzyBit);
        if (flags & PartialBit) word = AddToScore(word, 5000);
        if (flags & FuzzyBit) word = AddToScore(word, 10000);
        // The chosen parent passes on its flags, not its penalties.
        if (chosen) flags |= WordOf(*chosen) & (PartialBit | FuzzyBit);
        SetWord(candidate, (word & ~(PartialBit | FuzzyBit)) | flags);
    }
}

// The two inexact flags are the top bits 30 and 31, so one comparison with FuzzyBit tests both,
// and the lower excluded and postcode bits do not disturb it. Removal runs to the end of the list
// and the count is taken from there, so range must be the last slice of results.
void KeepExactMatches(std::vector<std::unique_ptr<MapObject>>& results, TAddressResultRange& range) {
    const auto first = results.begin() + std::ptrdiff_t(range.start);
    const bool anyExact = std::any_of(first, first + std::ptrdiff_t(range.count),
                                      [](const std::unique_ptr<MapObject>& o) { return WordOf(*o) < FuzzyBit; });
    if (!anyExact) return;
    results.erase(std::remove_if(first, results.end(),
                                 [](const std::unique_ptr<MapObject>& o) { return WordOf(*o) >= FuzzyBit; }),
                  results.end());
    range.count = int64_t(results.size()) - range.start;
}

void MarkPostcodeMismatches(const TAddressResultRange& range, const MString& postcode) {
    const TCompareFlags loose(TCompareFlags::Loose);
    for (int64_t i = range.start; i < range.start + range.count; ++i) {
        MapObject& candidate = *(*range.results)[size_t(i)];
        bool differs = false;
        size_t position = 0;
        Text key, value;
        while (!differs && candidate.NextStringAttribute(position, key, value)) {
            // One differing attribute is enough; a candidate with neither attribute counts as
            // agreeing.
            if ((key == "pco" || key == "addr:postcode") && value.Compare(postcode, loose) != 0) differs = true;
        }
        const uint32_t word = WordOf(candidate);
        SetWord(candidate, differs ? word | PostcodeDiffersBit : word & ~PostcodeDiffersBit);
    }
}

bool CompareAddressResults(const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
    const uint32_t x = WordOf(*a), y = WordOf(*b);
    if ((x & ExcludedBit) != (y & ExcludedBit)) return !(x & ExcludedBit);
    if ((Score(x) == Unreachable) != (Score(y) == Unreachable)) return Score(x) != Unreachable;
    if ((x & PostcodeDiffersBit) != (y & PostcodeDiffersBit)) return !(x & PostcodeDiffersBit);
    // Score 500 with rank 64 counts as 10,500 and falls behind score 9,000 with rank 10.
    const uint32_t effectiveX = Score(x) + ((x & RankPenaltyBit) ? 10000 : 0);
    const uint32_t effectiveY = Score(y) + ((y & RankPenaltyBit) ? 10000 : 0);
    if (effectiveX != effectiveY) return effectiveX < effectiveY;
    // The mask also covers the excluded bit 27, but that is equal in both words by now. Equal
    // words give false, as a sort requires.
    return ((x >> RankShift) & 0xFF) < ((y >> RankShift) & 0xFF);
}

int64_t PackedCharsFromString(const MString& text) {
    uint64_t packed = 0;
    // Four units fill the 64 bits; each further one pushes the earliest out at the top. "AB" gives
    // 0x00410042 and an empty text 0.
    for (size_t i = 0; i < text.Length(); ++i) packed = (packed << 16) | text[i];
    return int64_t(packed);
}

}  // namespace OrvalisCore
