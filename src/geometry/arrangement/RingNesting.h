#pragma once
// Whether the edges of rings meet, and how rings that do not meet nest, by one plane sweep
// (Shamos and Hoey's) with exact integer predicates: O(n log n) in the points. The polygon
// area module asks it first, so that rings that meet nothing keep their points and roles by
// nesting, and only rings that meet go through the arrangement.
//
// The sweep's line holds the rings' monotone chains (the runs of a ring between its lowest
// and highest points in turn, each rising all along), not their edges: a chain is put on the
// line at its lowest point and taken off at its highest, and in between passes from one edge
// to the next where nothing else lies, checking the next edge against its two neighbours,
// without a search. The points come from the contours themselves, each chain's in turn (a
// heap of the chains on the line by their next points), so that beyond the rings the sweep
// keeps only its chains, its line and its heap, whatever the number of points.
//
// Failures: nothing but std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Point.h"
#include "geometry/Path.h"

namespace OrvalisCore {

inline constexpr size_t kNoRing = SIZE_MAX;
// A ring the sweep did not reach: its group was taken out below its lowest point.
inline constexpr size_t kUnreached = SIZE_MAX - 1;

// Rings given as contour views, each taken as closed: their edges run between the points
// that differ from the point before them in turn (repeated points, the closing repeat among
// them, are passed over); a ring of fewer than three such points encloses nothing and has no
// edges. The views' points stay where they are and are read from there.
class TRingSet {
public:
    explicit TRingSet(std::vector<ContourView> rings);

    size_t RingCount() const { return iRings.size(); }
    const ContourView& Ring(size_t ring) const { return iRings[ring]; }
    // The number of the ring's edges: its points that differ from the point before them, or
    // 0 where there are fewer than three.
    size_t EdgeCount(size_t ring) const { return iEdgeCount[ring]; }
    bool Encloses(size_t ring) const { return iEdgeCount[ring] != 0; }
    bool Anticlockwise(size_t ring) const { return iTwiceArea[ring] > 0; }
    // Twice the ring's signed area, exactly (positive anticlockwise, y up).
    __int128 TwiceArea(size_t ring) const { return iTwiceArea[ring]; }

    // Point i of the ring, and the index of the next point in turn at another place (going
    // backwards when `back`); the ring must hold two places at least.
    Point At(size_t ring, size_t i) const { return iRings[ring].Point(i).ToPoint(); }
    size_t Step(size_t ring, size_t i, bool back) const {
        const ContourView& contour = iRings[ring];
        const size_t n = contour.PointCount();
        const Point p = contour.Point(i).ToPoint();
        do {
            i = back ? (i == 0 ? n - 1 : i - 1) : (i + 1 == n ? 0 : i + 1);
        } while (contour.Point(i).ToPoint() == p);
        return i;
    }
    // The index of the ring's first point that differs from the point before it.
    size_t FirstPoint(size_t ring) const { return iFirstPoint[ring]; }

    // Calls edge(a, b) for each of the ring's edges in turn.
    template <class F>
    void ForEachEdge(size_t ring, F&& edge) const {
        size_t i = iFirstPoint[ring];
        for (size_t k = 0; k < iEdgeCount[ring]; ++k) {
            const size_t j = Step(ring, i, false);
            edge(At(ring, i), At(ring, j));
            i = j;
        }
    }

private:
    std::vector<ContourView> iRings;
    std::vector<__int128> iTwiceArea;
    std::vector<uint32_t> iEdgeCount;
    std::vector<uint32_t> iFirstPoint;
};

// Whether any two edges of the rings meet other than where one follows the other in its
// ring: rings that cross or touch themselves or each other, or turn back along their own
// line. When none do, around (when given) receives for each ring the ring directly around it
// (kNoRing for none) and depths the number of rings around it.
bool RingEdgesMeet(const TRingSet& rings, std::vector<size_t>* around, std::vector<size_t>* depths);

// The rings in groups (group k: rings groupFirst[k] up to groupFirst[k + 1], the last entry
// the ring count), swept once: a group whose edges cross its own or another group's, run
// along them, or cross them at a shared point is taken out of the sweep there (with the
// other group), and the sweep goes on with the rest. Rings that only touch at points stay.
struct TRingGroupSweep {
    // Per group, whether it was taken out: what it meets, above where it was taken out, is
    // not known.
    std::vector<char> takenOut;
    // Per ring, the ring directly around its lowest point among the rings of the groups
    // that stay (kNoRing for none), or kUnreached where its group was taken out below it.
    std::vector<size_t> around;
};
// The groups of rings that stay never cross, run along or cross at a point one another or
// themselves, so that their rings nest, and `around` gives how. O(n log n) in the points.
TRingGroupSweep SweepRingGroups(const TRingSet& rings, const std::vector<size_t>& groupFirst);

}  // namespace OrvalisCore
