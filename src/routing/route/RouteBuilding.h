#pragma once
// The small pieces of route assembly beside Route::AddSegment: drawing a partly travelled
// road and the meeting node of a search from both ends.

#include <cstdint>
#include <vector>

#include "geometry/Path.h"

namespace OrvalisCore {

class Route;

// A label of a search from one end: the node, its cost and two values accumulated with it.
struct TMeetingLabel {
    uint32_t node = 0;
    uint32_t cost = 0;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
};

// Appends to dest the part of the first contour of path travelled when reachedCost out of
// fullCost has been spent: its points up to the line reached, then the point reached
// rounded half away from zero. The share is clamped to 0..1; a full cost of 0 or less, or
// a share that is not a number, takes the whole path.
void AppendPartOfPath(MWritableContour& dest, const MPath& path, double fullCost, double reachedCost);

// Where a leg appended to the route continues it: the section number after its last
// segment's (0 for an empty route); previous receives that segment's path (emptied for none).
int32_t NextRouteSection(const Route& route, Contour& previous);

// The node found in both label lists (each sorted by node) with the least summed cost,
// with the sums of the costs and of the two values (each held at 0xFFFFFFFF); cost
// 0xFFFFFFFF when none is common.
TMeetingLabel FindBestMeetingNode(const std::vector<TMeetingLabel>& forward, const std::vector<TMeetingLabel>& backward);

}  // namespace OrvalisCore
