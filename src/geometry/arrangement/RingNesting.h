#pragma once
// Whether the edges of rings meet, how rings nest, and which rings (or groups of rings, such
// as the Polygons of one document's object) meet or lie in one another's area, by one plane
// sweep with exact integer predicates. The polygon area module asks it first, so that rings
// that meet nothing keep their points and roles by nesting, and only those that meet go
// through the arrangement.
//
// The sweep's line holds the rings' monotone chains (the runs of a ring between its lowest
// and highest points in turn, each rising all along), not their edges: a chain is put on the
// line at its lowest point and taken off at its highest, and in between passes from one edge
// to the next where nothing else lies, checking the next edge against its two neighbours,
// without a search. The points come from the contours themselves, each chain's in turn (a
// heap of the chains on the line by their next points), so that beyond the rings the sweep
// keeps only its chains, its line and its heap, whatever the number of points.
//
// Asked whether any edges meet, it stops at the first meeting (Shamos and Hoey): O(n log n)
// in the points. Asked which items meet, it goes on past every meeting, swapping chains where
// they cross (Bentley and Ottmann): O((n + k) log n) for k points where chains of different
// items cross, which the arrangement of those items pays for anyway.
//
// Failures: nothing but std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/Point.h"
#include "geometry/Path.h"

namespace OrvalisCore {

inline constexpr size_t kNoRing = SIZE_MAX;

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

// Whether a ring (taken as closed, repeated points passed over) meets itself other than where
// one edge follows the other: for a ring of at most kSmallRingPoints points each pair of its
// edges checked, without a sweep or anything allocated.
inline constexpr size_t kSmallRingPoints = 8;
bool RingMeetsItself(const ContourView& ring);

// Groups of numbered items by union and find.
class TItemUnion {
public:
    explicit TItemUnion(size_t count = 0) : iParent(count), iSize(count, 1) {
        for (size_t k = 0; k < count; ++k) iParent[k] = uint32_t(k);
    }
    uint32_t Find(uint32_t k) {
        while (iParent[k] != k) k = iParent[k] = iParent[iParent[k]];
        return k;
    }
    void Join(uint32_t a, uint32_t b) {
        a = Find(a);
        b = Find(b);
        if (a == b) return;
        if (iSize[a] < iSize[b]) std::swap(a, b);
        iParent[b] = a;
        iSize[a] += iSize[b];
    }
    // The number of items in k's group.
    uint32_t GroupSize(uint32_t k) { return iSize[Find(k)]; }
    size_t Size() const { return iParent.size(); }

private:
    std::vector<uint32_t> iParent;
    std::vector<uint32_t> iSize;
};

// Where the sweep first reached a ring (its lowest point, the leftmost of its starts there):
// the ring of the chain just left of that point (kNoRing for none), and whether the point
// lies inside that ring (by the side of the chain the ring's inside lies on).
struct TRingReach {
    size_t left = kNoRing;
    bool insideLeft = false;
};

// What one sweep over rings in items finds (SweepRingItems).
struct TRingItems {
    // Items whose edges share a point with another's (crossing, touching, running along one
    // another) joined; where areas were given, also items one of whose rings starts in a
    // face another's area covers, so that items overlapping in any way are joined.
    TItemUnion meeting;
    // Those joins, and items whose edges come within a map unit of another's in x and in y
    // where they lie side by side on the sweep's line. Any two items within half a unit of
    // one another are joined (through the items whose edges lie between them, each within a
    // unit of the next), where no edge in between crosses another there.
    TItemUnion nearby;
    // Per item: whether its own edges meet other than where one follows the other in its
    // ring (rings that cross or touch themselves or each other, or turn back along a line).
    std::vector<char> selfMeeting;
    // Per ring, where the sweep reached it (rings that enclose nothing are not reached), and
    // the rings in the order reached.
    std::vector<TRingReach> reach;
    std::vector<uint32_t> reached;
    // Whether the sweep ended before its last point, every item known to meet another by
    // their edges (or itself, as asked).
    bool endedEarly = false;
    // Whether items were taken off the line where areas were given: which of the others lie
    // in their areas is not known (what the others share is).
    bool facesLost = false;
};

// Where a sweep of items may end before the last point: once the edges of every item are
// known to meet another's (all will go through the arrangement, whatever else the sweep
// would find), or another's or their own.
enum class TSweepEnd { kLastPoint, kOnceAllMeet, kOnceAllMeetOrMeetThemselves };

// Which items a sweep of items may take off its line, once known to go through the
// arrangement: those that meet themselves (among those mayTakeOut allows), and with them,
// where three or more edges leave a point along one line, the items of all but the one
// reaching furthest (which keeps their points on the line ahead). Where edges lie many
// along one line (copies, rings on one base line), or a ring goes back and forth along
// itself, passing them point by point would cost the sweep more than the arrangement made
// of them; two along one another (neighbours sharing a border) cost it two. What an item
// taken out meets or lies near beyond that point is not known then, nor where the rings
// reached lie in it: the caller finds it from the rings the arrangement makes of them. The
// faces round it are lost with it: the items not known to meet by then are swept again
// alone for their areas.
enum class TTakeOut { kNever, kOnceMeetingItself, kOnceMeetingItselfOrRunningAlong };

// Sweeps the rings in items (item k: rings itemFirst[k] up to itemFirst[k + 1], the last
// entry the ring count). fillsInside (per ring, or null) gives the items' areas: the item
// covers the inside of ring r where fillsInside[r] is set and its outside near r otherwise,
// the item's rings meeting nothing of their own (its area lies on one side of each edge).
// Then an item one of whose rings starts where another item's area covers the point is
// joined to it: of any two items whose areas overlap, one has a lowest point of a ring, or
// an edge crossing the other's, where the overlap begins. A sweep that ends early leaves
// what it would have found beyond unknown (among it whether items meet themselves, and
// where rings are reached).
TRingItems SweepRingItems(const TRingSet& rings, const std::vector<size_t>& itemFirst,
                          const std::vector<char>* fillsInside, TSweepEnd end = TSweepEnd::kLastPoint,
                          TTakeOut takeOut = TTakeOut::kNever, const std::vector<char>* mayTakeOut = nullptr);

// The ring directly around each ring, from where the sweep reached it: the ring left of it
// where the point lies inside that ring, else the ring around that one (kNoRing for none, and
// for rings not reached). Rings set in `leftOut` (per ring, or null) are no part of what
// lies around: a ring whose record passes through one is marked in `unknown` (the rings left
// out may cross those that stay), and its entry is no answer. depths (when given) receives
// the number of rings around each ring that lie directly around one another in turn.
void RingsAround(const TRingItems& sweep, size_t ringCount, const std::vector<char>* leftOut,
                 std::vector<size_t>& around, std::vector<char>* unknown, std::vector<size_t>* depths);

}  // namespace OrvalisCore
