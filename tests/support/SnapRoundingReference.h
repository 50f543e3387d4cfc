#pragma once
// Snap rounding by brute force, to check the engine's against: the hot squares from every end
// and every pair of segments, each segment's path through the centre of every hot square it
// meets (its inside, or the one corner a square holds, its lower left), in order along it,
// and the rounded arrangement as the pieces of all paths with their weights summed. It takes
// the square of the segments and more: for sets of tens of segments.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/arrangement/SnapRounding.h"

namespace OrvalisTest {

using THotSquares = std::set<std::pair<int32_t, int32_t>>;

// The hot squares' centres: every end of a segment of some length, and every point where two
// segments cross or touch, rounded (halves up).
THotSquares BruteForceHotSquares(const std::vector<OrvalisCore::TSnapSegment>& segments);

// What is wrong with a rounded arrangement of the segments (segment i weighing weights[i]),
// or nothing: its hot squares must be the brute force's, each once, in the sweep's order;
// its pieces the paths' pieces with their weights summed (those summing to nothing left
// out), each once, sorted by upper end and then lower end; and no two pieces may meet but
// at their ends.
std::string RoundedArrangementFault(const std::vector<OrvalisCore::TSnapSegment>& segments,
                                    const std::vector<int32_t>& weights,
                                    const OrvalisCore::TRoundedArrangement& rounded);

}  // namespace OrvalisTest
