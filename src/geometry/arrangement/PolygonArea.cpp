#include "geometry/arrangement/PolygonArea.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/Result.h"
#include "geometry/arrangement/ArrangementFaces.h"
#include "geometry/arrangement/RingNesting.h"

namespace OrvalisCore {

namespace {

// The views of contours [first, end) of the path.
std::vector<ContourView> ContoursOf(const MPath& path, size_t first, size_t end) {
    std::vector<ContourView> views;
    views.reserve(end - first);
    for (size_t i = first; i < end; ++i) views.push_back(path.Contour(i));
    return views;
}

__int128 TwiceArea(const Point* ring, size_t n) {
    __int128 twice = 0;
    for (size_t i = 0; i < n; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[i + 1 == n ? 0 : i + 1];
        twice += __int128(int64_t(a.x) * b.y) - __int128(int64_t(b.x) * a.y);
    }
    return twice;
}

// Twice the area of all the set's polygons (holes counting negative, being clockwise).
__int128 TwiceArea(const TPolygonSet& set) {
    __int128 twice = 0;
    for (size_t k = 0; k < set.RingCount(); ++k) twice += TwiceArea(set.RingPoints(k), set.RingSize(k));
    return twice;
}

// Edges for the arrangement, each with what it adds to the winding number on its left.
struct TWeightedEdges {
    std::vector<TSnapSegment> edges;
    std::vector<int32_t> weights;

    void AddRing(const TRingSet& rings, size_t ring, int32_t weight) {
        rings.ForEachEdge(ring, [&](const Point& a, const Point& b) {
            edges.push_back({a, b});
            weights.push_back(weight);
        });
    }
    // A ring kept as it is, turned to wind once round what it fills (an outer ring) or
    // takes away (a hole); twice the area it adds.
    __int128 AddRingAs(const TRingSet& rings, size_t ring, bool outer) {
        AddRing(rings, ring, outer == rings.Anticlockwise(ring) ? 1 : -1);
        const __int128 twice = rings.TwiceArea(ring);
        const __int128 size = twice < 0 ? -twice : twice;
        return outer ? size : -size;
    }
    // The rings of polygons made by the arrangement, winding once round what they fill.
    void AddRings(const TPolygonSet& set) {
        for (size_t k = 0; k < set.RingCount(); ++k) {
            const Point* ring = set.RingPoints(k);
            for (size_t i = 0, n = set.RingSize(k); i < n; ++i) {
                edges.push_back({ring[i], ring[i + 1 == n ? 0 : i + 1]});
                weights.push_back(1);
            }
        }
    }
};

// The area a polygon's rings fill by the even-odd rule, as edges that wind once round it
// (outer rings anticlockwise, holes clockwise), and twice that area. Rings that meet nothing
// keep their edges, turned by their depth; others go through the arrangement.
__int128 AddEvenOddArea(const TRingSet& rings, TWeightedEdges& out) {
    std::vector<size_t> around, depths;
    __int128 twiceArea = 0;
    if (!RingEdgesMeet(rings, &around, &depths)) {
        for (size_t k = 0; k < rings.RingCount(); ++k)
            if (rings.Encloses(k)) twiceArea += out.AddRingAs(rings, k, depths[k] % 2 == 0);
        return twiceArea;
    }
    TWeightedEdges ringEdges;
    for (size_t k = 0; k < rings.RingCount(); ++k) ringEdges.AddRing(rings, k, 1);
    const TPolygonSet polygons =
        FilledPolygons(std::move(ringEdges.edges), std::move(ringEdges.weights), TFillRule::kEvenOdd);
    out.AddRings(polygons);
    return TwiceArea(polygons);
}

// Groups of polygons joined where their areas may overlap, by union and find.
class TPolygonLinks {
public:
    explicit TPolygonLinks(size_t count) : iParent(count), iSize(count, 1) {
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
    // Whether the polygon is joined to another.
    bool Joined(uint32_t k) { return iSize[Find(k)] > 1; }
    size_t Size() const { return iParent.size(); }

private:
    std::vector<uint32_t> iParent;
    std::vector<uint32_t> iSize;
};

// Joins the polygons whose areas (each filled alone by the even-odd rule) overlap where their
// rings nest without meeting: the faces between the rings, from the ring tree of the sweep,
// each with the polygons that fill it (an odd number of their rings lie around it). A face
// that two fill is where they overlap; a ring inside another polygon's hole adds nothing to
// it. Polygons in one face are joined as they come, so that a face keeps only how many fill
// it and one of them. The rings of polygons the sweep took out are left out: their fill is
// not known, and what overlaps them is found from their bounds.
void JoinNestedOverlaps(const TRingSet& rings, const std::vector<uint32_t>& ringPolygon, const TRingGroupSweep& sweep,
                        TPolygonLinks& links, std::vector<int8_t>& roles) {
    const size_t n = rings.RingCount();
    const auto inTree = [&](size_t r) {
        return rings.Encloses(r) && sweep.around[r] != kUnreached && !sweep.takenOut[ringPolygon[r]];
    };
    // The rings, as a tree under a root (n) by the ring directly around each.
    std::vector<uint32_t> childFirst(n + 3, 0), children;
    const auto parentOf = [&](size_t r) { return sweep.around[r] == kNoRing ? n : sweep.around[r]; };
    for (size_t r = 0; r < n; ++r)
        if (inTree(r)) ++childFirst[parentOf(r) + 2];
    for (size_t k = 2; k < n + 3; ++k) childFirst[k] += childFirst[k - 1];
    children.resize(childFirst[n + 2]);
    for (size_t r = 0; r < n; ++r)
        if (inTree(r)) children[childFirst[parentOf(r) + 1]++] = uint32_t(r);
    // childFirst[r] up to childFirst[r + 1] now hold ring r's children, and those of n the
    // roots.

    // What fills the face inside a ring: how many polygons, and one of them.
    struct TFace {
        uint32_t fillers = 0;
        uint32_t one = 0;
    };
    struct TFrame {
        uint32_t ring;
        uint32_t next;  // the next child to enter
        TFace face;     // inside the ring
    };
    std::vector<uint32_t> ownAround(links.Size(), 0);  // each polygon's rings round the path
    std::vector<TFrame> path;
    path.push_back({uint32_t(n), childFirst[n], {}});
    while (!path.empty()) {
        TFrame& top = path.back();
        if (top.next == childFirst[top.ring + 1]) {
            if (top.ring != n) --ownAround[ringPolygon[top.ring]];
            path.pop_back();
            continue;
        }
        const uint32_t r = children[top.next++];
        const TFace outside = top.face;
        const uint32_t q = ringPolygon[r];
        TFace inside = outside;
        roles[r] = ownAround[q] % 2 == 0 ? 1 : -1;
        if (ownAround[q] % 2 == 0) {
            // The polygon fills the inside of this ring.
            if (outside.fillers > 0) links.Join(q, outside.one);
            inside.fillers = outside.fillers + 1;
            if (outside.fillers == 0) inside.one = q;
        } else {
            // A hole of the polygon, which fills the face around it and not this one (the
            // others there are joined to it, and one of them stands for them).
            inside.fillers = outside.fillers > 0 ? outside.fillers - 1 : 0;
        }
        ++ownAround[q];
        path.push_back({r, childFirst[r], inside});
    }
}

// The greatest of int32 values set at places 0 to n - 1 (n below 2^31) among the places
// below a bound, and where it is; places unset hold nothing. Each value is kept with its
// place in one number, value * 2^31 + place, which orders as the values do.
class TMaxTree {
public:
    explicit TMaxTree(size_t n) : iLeaves(1) {
        while (iLeaves < n) iLeaves *= 2;
        iTree.assign(2 * iLeaves, kNothing);
    }
    void Set(size_t place, int32_t value) { Put(place, int64_t(value) * kPlaces + int64_t(place)); }
    void Unset(size_t place) { Put(place, kNothing); }
    // Whether a value at a place below `end` reaches `least`, and the place of the greatest.
    bool Below(size_t end, int32_t least, uint32_t& place) const {
        int64_t best = kNothing;
        for (size_t lo = iLeaves, hi = end + iLeaves; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1) best = std::max(best, iTree[lo++]);
            if (hi & 1) best = std::max(best, iTree[--hi]);
        }
        if (best < int64_t(least) * kPlaces) return false;
        place = uint32_t(uint64_t(best) & uint64_t(kPlaces - 1));
        return true;
    }

private:
    static constexpr int64_t kPlaces = int64_t(1) << 31;
    static constexpr int64_t kNothing = INT64_MIN;  // below every value * 2^31 + place
    void Put(size_t place, int64_t value) {
        size_t k = place + iLeaves;
        iTree[k] = value;
        for (k /= 2; k > 0; k /= 2) iTree[k] = std::max(iTree[2 * k], iTree[2 * k + 1]);
    }

    size_t iLeaves;
    std::vector<int64_t> iTree;
};

// A polygon's bounds (edges included) and its number.
struct TNumberedBounds {
    Rect bounds;
    uint32_t polygon;
};

uint64_t Biased(int32_t v) { return uint64_t(uint32_t(v) ^ 0x80000000u); }

// The boxes of a list open along a sweep, in a tree by their lower ends along y that keeps
// their upper ends, so that the open box reaching highest among those starting low enough
// is found in O(log n).
class TOpenBoxes {
public:
    explicit TOpenBoxes(const std::vector<TNumberedBounds>& list)
        : iList(list), iTree(list.size()), iOpen(list.size(), 0), iPlace(list.size()), iAt(list.size()) {
        std::vector<uint64_t> order(list.size());
        for (size_t k = 0; k < list.size(); ++k) order[k] = Biased(list[k].bounds.minY) << 32 | k;
        std::sort(order.begin(), order.end());
        iLowerEnds.resize(list.size());
        for (size_t place = 0; place < order.size(); ++place) {
            const uint32_t k = uint32_t(order[place]);
            iPlace[k] = uint32_t(place);
            iAt[place] = k;
            iLowerEnds[place] = list[k].bounds.minY;
        }
    }
    bool Open(uint32_t k) const { return iOpen[k]; }
    void Set(uint32_t k, bool open) {
        iOpen[k] = open;
        if (open) {
            iTree.Set(iPlace[k], iList[k].bounds.maxY);
        } else {
            iTree.Unset(iPlace[k]);
        }
    }
    // Whether an open box's span along y overlaps the rectangle's, and which.
    bool Meeting(const Rect& r, uint32_t& k) const {
        const size_t end = size_t(std::upper_bound(iLowerEnds.begin(), iLowerEnds.end(), r.maxY) - iLowerEnds.begin());
        uint32_t place = 0;
        if (!iTree.Below(end, r.minY, place)) return false;
        k = iAt[place];
        return true;
    }

private:
    const std::vector<TNumberedBounds>& iList;
    TMaxTree iTree;
    std::vector<char> iOpen;
    std::vector<uint32_t> iPlace;     // per box its place in the tree
    std::vector<uint32_t> iAt;        // per place its box
    std::vector<int32_t> iLowerEnds;  // per place its box's lower end
};

// For each box of `queries`, whether it overlaps (edges included) a box of `boxes` of
// another polygon. One sweep along x: a query meets a box that is open where the query opens,
// or that opens while the query is open; either way where their spans along y overlap.
// O((q + b) log(q + b)).
std::vector<char> OverlapOthers(const std::vector<TNumberedBounds>& queries,
                                const std::vector<TNumberedBounds>& boxes) {
    std::vector<char> overlaps(queries.size(), 0);
    // Events along x, each as one number: openings before closings at one x, so that boxes
    // touching meet; a box opens before a query.
    enum : uint64_t { kBoxOpens, kQueryOpens, kBoxCloses, kQueryCloses };
    std::vector<uint64_t> events;
    events.reserve(2 * (queries.size() + boxes.size()));
    const auto event = [&](int32_t x, uint64_t kind, size_t k) { events.push_back(Biased(x) << 32 | kind << 30 | k); };
    for (size_t k = 0; k < boxes.size(); ++k) {
        event(boxes[k].bounds.minX, kBoxOpens, k);
        event(boxes[k].bounds.maxX, kBoxCloses, k);
    }
    for (size_t k = 0; k < queries.size(); ++k) {
        event(queries[k].bounds.minX, kQueryOpens, k);
        event(queries[k].bounds.maxX, kQueryCloses, k);
    }
    std::sort(events.begin(), events.end());
    // The open boxes, and the open queries not yet found overlapping.
    TOpenBoxes openBoxes(boxes), openQueries(queries);
    // Each polygon's query and box, where it has both.
    std::vector<uint32_t> boxOfQuery(queries.size(), UINT32_MAX), queryOfBox(boxes.size(), UINT32_MAX);
    {
        std::vector<uint32_t> queryOf;
        for (size_t k = 0; k < queries.size(); ++k) {
            if (queries[k].polygon >= queryOf.size()) queryOf.resize(size_t(queries[k].polygon) + 1, UINT32_MAX);
            queryOf[queries[k].polygon] = uint32_t(k);
        }
        for (size_t k = 0; k < boxes.size(); ++k) {
            if (boxes[k].polygon >= queryOf.size() || queryOf[boxes[k].polygon] == UINT32_MAX) continue;
            queryOfBox[k] = queryOf[boxes[k].polygon];
            boxOfQuery[queryOf[boxes[k].polygon]] = uint32_t(k);
        }
    }
    for (const uint64_t e : events) {
        const uint64_t kind = (e >> 30) & 3;
        const uint32_t k = uint32_t(e & 0x3FFFFFFF);
        uint32_t at = 0;
        if (kind == kBoxOpens) {
            // The open queries this box meets, that of its own polygon set aside.
            openBoxes.Set(k, true);
            const uint32_t own = queryOfBox[k];
            const bool ownOpen = own != UINT32_MAX && openQueries.Open(own);
            if (ownOpen) openQueries.Set(own, false);
            while (openQueries.Meeting(boxes[k].bounds, at)) {
                overlaps[at] = 1;
                openQueries.Set(at, false);
            }
            if (ownOpen) openQueries.Set(own, true);
        } else if (kind == kQueryOpens) {
            // The open boxes this query meets, that of its own polygon set aside.
            const uint32_t own = boxOfQuery[k];
            const bool ownOpen = own != UINT32_MAX && openBoxes.Open(own);
            if (ownOpen) openBoxes.Set(own, false);
            if (openBoxes.Meeting(queries[k].bounds, at)) {
                overlaps[k] = 1;
            } else {
                openQueries.Set(k, true);
            }
            if (ownOpen) openBoxes.Set(own, true);
        } else if (kind == kBoxCloses) {
            openBoxes.Set(k, false);
        } else {
            openQueries.Set(k, false);
        }
    }
    return overlaps;
}

// The polygons to unite, and the rings of those near others with their roles.
struct TUnitePlan {
    std::vector<char> unite;  // per polygon
    // The rings of the polygons whose bounds overlap another's, with for each its polygon and
    // its role in the polygon's even-odd area where the sweep found it (1 an outer ring, -1 a
    // hole, 0 not known or enclosing nothing).
    TRingSet rings{{}};
    std::vector<uint32_t> ringPolygon;
    std::vector<int8_t> roles;
};

// Which of the polygons (polygon k: the outline's contours from starts[k] up to the next start,
// the last up to `end`) are to be united: those whose areas may overlap another's. Polygons
// whose bounds overlap no other's are apart from all. One sweep over the others' rings finds
// those whose rings cross, run along or cross at a point any ring (their own among them),
// taking each out there, and how the rings of the rest nest; their areas then overlap only
// where one's ring lies in a face that another fills. Rings that touch at points stay in the
// sweep: they add nothing to one another. What a polygon taken out meets above where it was
// taken out is not known, so it goes with every polygon whose bounds overlap its own; one
// whose bounds overlap no other's is not swept and keeps its rings (its own crossings fill
// what the even-odd rule fills).
TUnitePlan PolygonsToUnite(const MPath& outline, const std::vector<size_t>& starts, size_t end) {
    const size_t count = starts.size();
    const auto endOf = [&](size_t k) { return k + 1 < count ? starts[k + 1] : end; };
    std::vector<TNumberedBounds> all;
    all.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        Rect bounds(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        for (size_t i = starts[k]; i < endOf(k); ++i) {
            const Rect ring = outline.Contour(i).Bounds();  // inverted where it has no points
            bounds = Rect(std::min(bounds.minX, ring.minX), std::min(bounds.minY, ring.minY),
                          std::max(bounds.maxX, ring.maxX), std::max(bounds.maxY, ring.maxY));
        }
        if (bounds.minX <= bounds.maxX) all.push_back({bounds, uint32_t(k)});
    }
    TUnitePlan plan;
    plan.unite.assign(count, 0);
    const std::vector<char> near = OverlapOthers(all, all);
    // The polygons near others, as groups of rings, numbered in their order.
    std::vector<TNumberedBounds> nearBounds;
    std::vector<ContourView> contours;
    std::vector<size_t> groupFirst;
    for (size_t k = 0; k < all.size(); ++k) {
        if (!near[k]) continue;
        nearBounds.push_back({all[k].bounds, uint32_t(nearBounds.size())});
        groupFirst.push_back(contours.size());
        for (size_t i = starts[all[k].polygon]; i < endOf(all[k].polygon); ++i) {
            contours.push_back(outline.Contour(i));
            plan.ringPolygon.push_back(all[k].polygon);
        }
    }
    const size_t nearCount = nearBounds.size();
    if (nearCount == 0) return plan;
    groupFirst.push_back(contours.size());
    plan.rings = TRingSet(std::move(contours));
    std::vector<uint32_t> ringGroup(plan.rings.RingCount());
    for (size_t k = 0; k < nearCount; ++k)
        for (size_t r = groupFirst[k]; r < groupFirst[k + 1]; ++r) ringGroup[r] = uint32_t(k);
    plan.roles.assign(plan.rings.RingCount(), 0);
    TPolygonLinks links(nearCount);
    std::vector<char> nearUnite(nearCount, 0);
    {
        const TRingGroupSweep sweep = SweepRingGroups(plan.rings, groupFirst);
        JoinNestedOverlaps(plan.rings, ringGroup, sweep, links, plan.roles);
        // A polygon taken out overlaps another's bounds, being near: both are united, and so
        // is every other polygon whose bounds overlap those of one taken out.
        std::vector<TNumberedBounds> takenOut, staying;
        for (size_t k = 0; k < nearCount; ++k) {
            (sweep.takenOut[k] ? takenOut : staying).push_back(nearBounds[k]);
            nearUnite[k] = sweep.takenOut[k];
        }
        if (!takenOut.empty() && !staying.empty()) {
            const std::vector<char> nearTakenOut = OverlapOthers(staying, takenOut);
            for (size_t k = 0; k < staying.size(); ++k) nearUnite[staying[k].polygon] = nearTakenOut[k];
        }
    }
    for (size_t k = 0, at = 0; k < all.size(); ++k) {
        if (!near[k]) continue;
        plan.unite[all[k].polygon] = nearUnite[at] || links.Joined(uint32_t(at));
        ++at;
    }
    return plan;
}

Contour ClosedContour(const Point* points, size_t n) {
    Contour contour;
    for (size_t i = 0; i < n; ++i) contour.AppendPoint(OutlinePoint(points[i]));
    contour.SetClosed(true);
    return contour;
}

}  // namespace

bool RingsMeet(const MPath& path) {
    return RingEdgesMeet(TRingSet(ContoursOf(path, 0, path.ContourCount())), nullptr, nullptr);
}

TAreaRings EvenOddAreaRings(const MPath& path) {
    TAreaRings result;
    TWeightedEdges ringEdges;
    {
        const TRingSet rings(ContoursOf(path, 0, path.ContourCount()));
        std::vector<size_t> around, depths;
        if (!RingEdgesMeet(rings, &around, &depths)) {
            // The rings as they are, with their roles by nesting.
            std::vector<size_t> ringOf(rings.RingCount(), kNoRing);
            for (size_t k = 0; k < rings.RingCount(); ++k) {
                if (!rings.Encloses(k)) continue;
                ringOf[k] = result.rings.size();
                result.rings.push_back({rings.Ring(k), rings.Ring(k).Area(), true, {}});
            }
            for (size_t k = 0; k < rings.RingCount(); ++k) {
                if (!rings.Encloses(k) || depths[k] % 2 == 0) continue;
                result.rings[ringOf[k]].outer = false;
                result.rings[ringOf[around[k]]].holes.push_back(ringOf[k]);  // in contour order
            }
            return result;
        }
        for (size_t k = 0; k < rings.RingCount(); ++k) ringEdges.AddRing(rings, k, 1);
    }
    TPolygonSet polygons =
        FilledPolygons(std::move(ringEdges.edges), std::move(ringEdges.weights), TFillRule::kEvenOdd);
    result.madePoints = std::move(polygons.points);
    for (size_t j = 0; j < polygons.PolygonCount(); ++j) {
        const size_t outer = result.rings.size();
        for (size_t k = polygons.polygonFirst[j]; k < polygons.polygonFirst[j + 1]; ++k) {
            const size_t first = polygons.ringFirst[k], n = polygons.ringFirst[k + 1] - first;
            const ContourView view(result.madePoints.data() + first, n, true);
            const double area = double(TwiceArea(result.madePoints.data() + first, n)) / 2;
            result.rings.push_back({view, area, k == polygons.polygonFirst[j], {}});
            if (k != polygons.polygonFirst[j]) result.rings[outer].holes.push_back(result.rings.size() - 1);
        }
    }
    return result;
}

size_t UnitePolygons(Outline& outline, const std::vector<size_t>& starts) {
    const size_t count = starts.size();
    if (count < 2) return 0;
    const size_t first = starts[0], end = outline.ContourCount();
    try {
        const auto endOf = [&](size_t k) { return k + 1 < count ? starts[k + 1] : end; };
        // The polygons whose areas may overlap another's; the others keep their rings.
        const TUnitePlan plan = PolygonsToUnite(outline, starts, end);
        const std::vector<char>& unite = plan.unite;
        if (std::find(unite.begin(), unite.end(), 1) == unite.end()) return 0;
        // Each one's even-odd area as edges winding once round it, and the sum of their areas
        // (the union fills where any of them winds): the rings whose roles the sweep found as
        // they are, turned by their roles; the polygons it took out each by itself.
        TWeightedEdges members;
        __int128 membersTwiceArea = 0;
        std::vector<char> known(count, 0);
        for (size_t r = 0; r < plan.rings.RingCount(); ++r) {
            const uint32_t k = plan.ringPolygon[r];
            if (!unite[k] || plan.roles[r] == 0) continue;
            known[k] = 1;
            membersTwiceArea += members.AddRingAs(plan.rings, r, plan.roles[r] > 0);
        }
        for (size_t k = 0; k < count; ++k) {
            if (!unite[k] || known[k]) continue;
            membersTwiceArea += AddEvenOddArea(TRingSet(ContoursOf(outline, starts[k], endOf(k))), members);
        }
        const TPolygonSet united =
            FilledPolygons(std::move(members.edges), std::move(members.weights), TFillRule::kPositive);
        // Polygons that overlap nowhere fill their union by the even-odd rule as they are:
        // where no face of the arrangement lies in two of them, and the union's area is the
        // sum of theirs (rounding moved nothing). Either alone can be fooled where edges
        // cross within a few map units: the rounding may move a face out of two polygons, or
        // change the union's area by just what two of them overlap. A union that rounds to
        // nothing (slivers thinner than a map unit) leaves them too.
        if ((united.maxWinding < 2 && TwiceArea(united) == membersTwiceArea) || united.RingCount() == 0) return 0;
        // The rings of the polygons kept, as they were, then the union's.
        Outline rings;
        std::vector<Contour>& contours = outline.Contours();
        rings.Contours().reserve(contours.size() + united.RingCount());
        for (size_t i = 0; i < first; ++i) rings.Contours().push_back(std::move(contours[i]));
        for (size_t k = 0; k < count; ++k) {
            if (unite[k]) continue;
            for (size_t i = starts[k]; i < endOf(k); ++i) rings.Contours().push_back(std::move(contours[i]));
        }
        for (size_t k = 0; k < united.RingCount(); ++k)
            rings.Contours().push_back(ClosedContour(united.RingPoints(k), united.RingSize(k)));
        outline = std::move(rings);
        return united.RingCount();
    } catch (const Result&) {
        // The arrangement's faces always fit together; were they ever not to, the rings stay
        // as written.
        return 0;
    }
}

}  // namespace OrvalisCore
