#pragma once
// Judging the candidates of an address search: how well their names match, how far they
// lie from the candidates of the next less specific part, and the 32-bit match word in
// which the search keeps the verdict on each, with the order of results by it.

#include <cstdint>
#include <memory>
#include <vector>

namespace OrvalisCore {

class MapObject;
class MString;

// The match word, kept zero-extended in each candidate's user data.
namespace AddressMatchWord {
inline constexpr uint32_t ScoreMask = 0xFFFFF;        // bits 0-19: distances and penalties, lower is better
inline constexpr uint32_t Unreachable = 0xFFFFF;      // the score of a candidate that cannot be reached
inline constexpr int32_t RankShift = 20;              // bits 20-26: how well the kind suits the search
inline constexpr uint32_t RankPenaltyBit = 1u << 26;  // rank 64 or more
inline constexpr uint32_t ExcludedBit = 1u << 27;
inline constexpr uint32_t PostcodeDiffersBit = 1u << 29;
inline constexpr uint32_t FuzzyBit = 1u << 30;
inline constexpr uint32_t PartialBit = 1u << 31;

inline constexpr uint32_t Score(uint32_t word) { return word & ScoreMask; }
}  // namespace AddressMatchWord

// The candidates of one address part: a slice of the search's result list.
struct TAddressResultRange {
    std::vector<std::unique_ptr<MapObject>>* results = nullptr;
    int64_t start = 0;
    int64_t count = 0;
};

// The partial and fuzzy flags of a match quality: 4 neither, 3 and 1 partial, 2 fuzzy,
// 0 both.
void MatchFlagsFromQuality(int32_t quality, bool& partial, bool& fuzzy);
// The distance in metres between a candidate and a parent (their paths, or the parent's
// path and the candidate's centroid for large objects), for positions, addresses,
// buildings and points of interest, farms, land and water features (geocode kinds 1 to 4,
// 23 and 24) with penalties: 0 within 20 m, also within 50 m when an "is_in" or "addr:"
// attribute names the parent, else 500 more.
double AddressPartDistance(const MapObject& candidate, const MapObject& parent);
// Adds to each candidate's score its best parent's score and distance (or baseScore
// without parents; distances beyond maxDistance count as unreachable; inexact parents
// cost 200,000 more) and the penalties of an inexact name (5,000 partial, 10,000 fuzzy;
// with an alternative text a flag counts only when both texts set it), and sets the
// partial and fuzzy flags, also inheriting those of the chosen parent. Scores stop at
// 0xFFFFF.
void ScoreAddressCandidates(TAddressResultRange& range, const TAddressResultRange* parents, const MString& text,
                            int32_t maxDistance, int32_t baseScore, const MString* alternativeText);
// When the range holds a candidate matched exactly (neither partial nor fuzzy), removes
// the inexact ones from the range's start to the end of the list and updates the count.
void KeepExactMatches(std::vector<std::unique_ptr<MapObject>>& results, TAddressResultRange& range);
// Sets the postcode-differs bit of each candidate whose "pco" or "addr:postcode" differs
// from the postcode (ignoring case, accents, spaces and punctuation), clears it otherwise.
void MarkPostcodeMismatches(const TAddressResultRange& range, const MString& postcode);
// Whether a orders before b: acceptable before excluded, reachable before unreachable,
// postcode agreeing before differing, then by score (10,000 more for ranks from 64) and
// by rank.
bool CompareAddressResults(const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b);
// The code units of the text, 16 bits each, the first in the highest position used.
int64_t PackedCharsFromString(const MString& text);

}  // namespace OrvalisCore
