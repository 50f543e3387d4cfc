#include "geometry/arrangement/PolygonArea.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "base/Result.h"
#include "geometry/Line.h"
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
    // A ring turned to wind once round what it fills (`inside`: its inside) or takes away.
    void AddRingAs(const TRingSet& rings, size_t ring, bool inside) {
        AddRing(rings, ring, inside == rings.Anticlockwise(ring) ? 1 : -1);
    }
    // The even-odd area of the rings, winding once round it: the rings as they are, turned
    // by their nesting, where they meet nothing of their own, else the rings the arrangement
    // makes of it (outer rings anticlockwise, holes clockwise).
    void AddEvenOddArea(const TRingSet& rings) {
        std::vector<size_t> around, depths;
        if (!RingEdgesMeet(rings, &around, &depths)) {
            for (size_t r = 0; r < rings.RingCount(); ++r) AddRingAs(rings, r, depths[r] % 2 == 0);
            return;
        }
        TWeightedEdges own;
        for (size_t r = 0; r < rings.RingCount(); ++r) own.AddRing(rings, r, 1);
        const TPolygonSet made = FilledPolygons(std::move(own.edges), std::move(own.weights), TFillRule::kEvenOdd);
        for (size_t k = 0; k < made.RingCount(); ++k) {
            const Point* ring = made.RingPoints(k);
            for (size_t i = 0, n = made.RingSize(k); i < n; ++i) {
                edges.push_back({ring[i], ring[i + 1 == n ? 0 : i + 1]});
                weights.push_back(1);
            }
        }
    }
};

// The views of the rings of polygons made by the arrangement, closed.
std::vector<ContourView> RingsOf(const TPolygonSet& set) {
    std::vector<ContourView> views;
    views.reserve(set.RingCount());
    for (size_t k = 0; k < set.RingCount(); ++k) views.emplace_back(set.RingPoints(k), set.RingSize(k), true);
    return views;
}

// The bounds of both rectangles, where either may be inverted (holding nothing).
Rect Combined(const Rect& a, const Rect& b) {
    return Rect(std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY));
}

// The bounds of the points of contours, edges included; inverted where there are none.
Rect BoundsOf(const ContourView* views, size_t count) {
    Rect bounds(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (size_t k = 0; k < count; ++k) bounds = Combined(bounds, views[k].Bounds());  // inverted where no points
    return bounds;
}

// The rectangle grown by a map unit on each side (as far as int32 goes: nothing lies beyond).
Rect GrownByUnit(const Rect& r) {
    return Rect(r.minX > INT32_MIN ? r.minX - 1 : r.minX, r.minY > INT32_MIN ? r.minY - 1 : r.minY,
                r.maxX < INT32_MAX ? r.maxX + 1 : r.maxX, r.maxY < INT32_MAX ? r.maxY + 1 : r.maxY);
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

// Rings in items, for a sweep: item k holds rings itemFirst[k] up to itemFirst[k + 1], with
// what the item fills of each (its inside, or its outside near it).
struct TItemRings {
    std::vector<ContourView> views;
    std::vector<size_t> itemFirst{0};
    std::vector<char> fillsInside;

    size_t ItemCount() const { return itemFirst.size() - 1; }
    void Add(const ContourView& ring, bool inside) {
        views.push_back(ring);
        fillsInside.push_back(inside);
    }
    void EndItem() { itemFirst.push_back(views.size()); }
};

// The items that go through the arrangement: those that meet another (edges that cross,
// touch or run along one another, one in another's area), with `selfSeeds` those that meet
// themselves, and every item within reach of one of them (where its rings are rounded):
// joined as near by the sweep, so that each item kept lies more than half a unit from them.
std::vector<char> ItemsToRound(TRingItems& sweep, bool selfSeeds) {
    const size_t n = sweep.selfMeeting.size();
    std::vector<char> seeded(n, 0), round(n, 0);
    for (uint32_t k = 0; k < n; ++k) {
        if ((selfSeeds && sweep.selfMeeting[k]) || sweep.meeting.GroupSize(k) > 1) seeded[sweep.nearby.Find(k)] = 1;
    }
    for (uint32_t k = 0; k < n; ++k) round[k] = seeded[sweep.nearby.Find(k)];
    return round;
}

// Rounds the items of the nearby groups of the items given.
void RoundNearbyGroups(TRingItems& sweep, const std::vector<uint32_t>& items, std::vector<char>& round) {
    if (items.empty()) return;
    const size_t n = round.size();
    std::vector<char> group(n, 0);
    for (const uint32_t k : items) group[sweep.nearby.Find(k)] = 1;
    for (uint32_t k = 0; k < n; ++k)
        if (group[sweep.nearby.Find(k)]) round[k] = 1;
}

// Of the items not rounded, those that the arrangement's rings meet all the same: found among
// those whose bounds come within a unit of an edge of the arrangement's (a sweep of edge
// boxes), by a sweep of their rings with the arrangement's as one item; with `areas`, also
// those whose area overlaps the made polygons' (a small Polygon that the rounding carried an
// edge across whole, or one in an item the sweep took off its line, where it lost the faces).
// The sweep that chose the items to round joins those near enough to be reached where their
// edges lie side by side on its line; this finds what the rounding reached elsewhere (an edge
// passing over the highest point of a ring that ended before the edge began in that row, or
// past edges crossing in between). Each found takes its nearby group into the arrangement.
bool RoundItemsMeetingMade(const TPolygonSet& made, const TItemRings& items, TRingItems& sweep, bool areas,
                           std::vector<char>& round) {
    std::vector<TNumberedBounds> keptBoxes;
    std::vector<uint32_t> kept;
    const size_t itemCount = items.ItemCount();
    for (uint32_t k = 0; k < itemCount; ++k) {
        if (round[k]) continue;
        const size_t first = items.itemFirst[k];
        const Rect bounds = BoundsOf(items.views.data() + first, items.itemFirst[k + 1] - first);
        if (bounds.minX > bounds.maxX) continue;
        keptBoxes.push_back({bounds, uint32_t(kept.size())});
        kept.push_back(k);
    }
    if (kept.empty()) return false;
    // The made rings' bounds, and where the sweep's faces serve, their edges'.
    std::vector<TNumberedBounds> madeBoxes, edgeBoxes;
    madeBoxes.reserve(made.RingCount());
    for (size_t r = 0; r < made.RingCount(); ++r) {
        const ContourView ring(made.RingPoints(r), made.RingSize(r), true);
        madeBoxes.push_back({GrownByUnit(BoundsOf(&ring, 1)), uint32_t(kept.size())});  // of no kept item
    }
    const bool inside = areas && sweep.facesLost;
    if (!inside) {
        for (size_t r = 0; r < made.RingCount(); ++r) {
            const Point* ring = made.RingPoints(r);
            for (size_t i = 0, n = made.RingSize(r); i < n; ++i) {
                const Point &a = ring[i], &b = ring[i + 1 == n ? 0 : i + 1];
                const Rect box(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
                edgeBoxes.push_back({GrownByUnit(box), uint32_t(kept.size())});  // of no kept item
            }
        }
    }
    const std::vector<char> near = OverlapOthers(keptBoxes, inside ? madeBoxes : edgeBoxes);
    std::vector<uint32_t> candidates;
    std::vector<TNumberedBounds> candidateBoxes;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!near[i]) continue;
        candidateBoxes.push_back({keptBoxes[i].bounds, uint32_t(candidates.size())});
        candidates.push_back(kept[i]);
    }
    if (candidates.empty()) return false;
    // The made rings that come within a unit of a candidate's bounds: every ring round a
    // candidate, and every ring it could meet.
    for (TNumberedBounds& box : madeBoxes) box.polygon = uint32_t(candidates.size());  // of no candidate
    const std::vector<char> madeNear = OverlapOthers(madeBoxes, candidateBoxes);
    TItemRings swept;
    for (size_t j = 0; j < made.PolygonCount(); ++j) {
        for (size_t r = made.polygonFirst[j]; r < made.polygonFirst[j + 1]; ++r)
            if (madeNear[r])
                swept.Add(ContourView(made.RingPoints(r), made.RingSize(r), true), r == made.polygonFirst[j]);
    }
    swept.EndItem();
    for (const uint32_t k : candidates) {
        for (size_t r = items.itemFirst[k]; r < items.itemFirst[k + 1]; ++r)
            swept.Add(items.views[r], items.fillsInside[r]);
        swept.EndItem();
    }
    TRingItems check = SweepRingItems(TRingSet(swept.views), swept.itemFirst, areas ? &swept.fillsInside : nullptr);
    std::vector<uint32_t> reached;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (check.meeting.Find(uint32_t(i + 1)) == check.meeting.Find(0)) reached.push_back(candidates[i]);
    RoundNearbyGroups(sweep, reached, round);
    return !reached.empty();
}

// Whether the ring's points all lie on one line.
bool OnOneLine(const ContourView& ring) {
    const size_t n = ring.PointCount();
    if (n == 0) return true;
    const Point a = ring.Point(0).ToPoint();
    size_t i = 1;
    while (i < n && ring.Point(i).ToPoint() == a) ++i;
    if (i == n) return true;
    const Point b = ring.Point(i).ToPoint();
    for (; i < n; ++i)
        if (TurnSign(a, b, ring.Point(i).ToPoint()) != 0) return false;
    return true;
}

// A Polygon (contours [first, end) of the path) as an item: its rings as they are where they
// meet nothing of their own, each filling its inside at an even depth among them; else the
// rings of its even-odd area, made by the arrangement (kept in `madeSets`), each outer ring
// filling its inside and each hole its outside. Whether it was made.
bool AddPolygonItem(const MPath& path, size_t first, size_t end, bool make, TItemRings& items,
                    std::deque<TPolygonSet>& madeSets) {
    if (end - first > 1 && !make) {
        // Several rings: whether they meet one another, and their nesting.
        const TRingSet own(ContoursOf(path, first, end));
        std::vector<size_t> around, depths;
        make = RingEdgesMeet(own, &around, &depths);
        if (!make) {
            for (size_t r = 0; r < own.RingCount(); ++r) items.Add(own.Ring(r), depths[r] % 2 == 0);
        }
    } else if (!make) {
        // One ring: a sweep finds whether it crosses itself, and then the sweep is done again;
        // one of a few points is checked here, edge by edge, for less.
        const ContourView ring = path.Contour(first);
        make = ring.PointCount() <= kSmallRingPoints && RingMeetsItself(ring);
        if (!make) items.Add(ring, true);
        // One whose points all lie on a line fills nothing.
        if (make && OnOneLine(ring)) {
            items.EndItem();
            return true;
        }
    }
    if (make) {
        const TRingSet own(ContoursOf(path, first, end));
        TWeightedEdges edges;
        for (size_t r = 0; r < own.RingCount(); ++r) edges.AddRing(own, r, 1);
        madeSets.push_back(FilledPolygons(std::move(edges.edges), std::move(edges.weights), TFillRule::kEvenOdd));
        const TPolygonSet& made = madeSets.back();
        for (size_t j = 0; j < made.PolygonCount(); ++j)
            for (size_t k = made.polygonFirst[j]; k < made.polygonFirst[j + 1]; ++k)
                items.Add(ContourView(made.RingPoints(k), made.RingSize(k), true), k == made.polygonFirst[j]);
    }
    items.EndItem();
    return make;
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
    const size_t n = path.ContourCount();
    TItemRings items;
    for (size_t k = 0; k < n; ++k) {
        items.Add(path.Contour(k), true);
        items.EndItem();
    }
    const TRingSet rings(items.views);
    // First whether any rings meet at all (a sweep that stops at the first meeting, or each
    // pair of edges of one small ring): most objects' do not, and keep them with their roles
    // by nesting.
    std::vector<size_t> around, depths;
    if (!RingEdgesMeet(rings, &around, &depths)) {
        std::vector<size_t> ringOf(n, kNoRing);
        for (size_t k = 0; k < n; ++k) {
            if (!rings.Encloses(k)) continue;
            ringOf[k] = result.rings.size();
            result.rings.push_back({rings.Ring(k), rings.Ring(k).Area(), true, {}});
        }
        for (size_t k = 0; k < n; ++k) {
            if (!rings.Encloses(k) || depths[k] % 2 == 0) continue;
            result.rings[ringOf[k]].outer = false;
            result.rings[ringOf[around[k]]].holes.push_back(ringOf[k]);  // in contour order
        }
        return result;
    }
    // Each ring an item: the rings that meet go through the arrangement, with those within its
    // reach. Once every ring meets another or itself, all do, and the sweep ends there.
    std::vector<char> round(n, 1);
    TRingItems sweep;
    if (n > 1) {
        // A ring is taken off the sweep's line once it meets itself, or runs along one line
        // with two others, one of which reaches further (a ring retraced along one line, or
        // many sharing one, would have the sweep pass all their edges at each of their
        // points): what it meets beyond is found from the rings made of it.
        sweep = SweepRingItems(rings, items.itemFirst, nullptr, TSweepEnd::kOnceAllMeetOrMeetThemselves,
                               TTakeOut::kOnceMeetingItselfOrRunningAlong);
        round = ItemsToRound(sweep, true);
    }
    // The rings that meet, with those in their reach, through the arrangement. The rings kept
    // lie apart from those made. What lies round each is known from the sweep, but for those
    // within a unit of the bounds of a ring rounded or made, and those whose record passes
    // through a ring rounded: those are swept again with the made rings (no ring round one of
    // them lies outside those bounds without lying round the rings there). That sweep also
    // finds any of them that the made rings meet all the same (see RoundItemsMeetingMade):
    // each takes its group through the arrangement, and all is done again.
    TPolygonSet made;
    std::vector<ContourView> madeRings;
    std::vector<char> unknown;
    std::vector<size_t> againOf;
    TItemRings again;
    TRingItems againSweep;
    std::optional<TRingSet> againRings;
    bool firstMade = true;
    for (;;) {
        TWeightedEdges edges;
        for (size_t k = 0; k < n; ++k)
            if (round[k]) edges.AddRing(rings, k, 1);
        made = FilledPolygons(std::move(edges.edges), std::move(edges.weights), TFillRule::kEvenOdd);
        bool allRounded = true;
        for (size_t k = 0; k < n && allRounded; ++k) allRounded = round[k] || !rings.Encloses(k);
        if (allRounded) {
            // Nothing kept: the made polygons are the area, each outer ring with its holes.
            result.madePoints = std::move(made.points);
            for (size_t j = 0; j < made.PolygonCount(); ++j) {
                const size_t outer = result.rings.size();
                for (size_t k = made.polygonFirst[j]; k < made.polygonFirst[j + 1]; ++k) {
                    const Point* points = result.madePoints.data() + made.ringFirst[k];
                    const size_t size = made.RingSize(k);
                    const double area = double(TwiceArea(points, size)) / 2;
                    result.rings.push_back({ContourView(points, size, true), area, k == made.polygonFirst[j], {}});
                    if (k != made.polygonFirst[j]) result.rings[outer].holes.push_back(result.rings.size() - 1);
                }
            }
            return result;
        }
        madeRings = RingsOf(made);
        RingsAround(sweep, n, &round, around, &unknown, nullptr);
        std::vector<TNumberedBounds> keptBoxes, roundBoxes;
        std::vector<size_t> kept;
        for (size_t k = 0; k < n; ++k) {
            if (!rings.Encloses(k)) continue;
            const Rect bounds = rings.Ring(k).Bounds();
            if (round[k]) {
                roundBoxes.push_back({GrownByUnit(bounds), 0});
            } else {
                keptBoxes.push_back({bounds, uint32_t(kept.size() + 1)});
                kept.push_back(k);
            }
        }
        for (const ContourView& ring : madeRings) roundBoxes.push_back({GrownByUnit(BoundsOf(&ring, 1)), 0});
        const std::vector<char> near = OverlapOthers(keptBoxes, roundBoxes);
        again = TItemRings();
        for (const ContourView& ring : madeRings) again.Add(ring, true);
        again.EndItem();
        againOf.assign(n, kNoRing);
        std::vector<size_t> sweptAgain;  // per item after the made rings, its ring
        for (size_t i = 0; i < kept.size(); ++i) {
            const size_t k = kept[i];
            if (!near[i] && !unknown[k]) continue;
            againOf[k] = again.views.size();
            again.Add(rings.Ring(k), true);
            again.EndItem();
            sweptAgain.push_back(k);
        }
        if (sweptAgain.empty()) {
            // No kept ring lies near the made ones or round them: those keep their roles.
            againRings.reset();
            break;
        }
        againRings.emplace(again.views);
        againSweep = SweepRingItems(*againRings, again.itemFirst, nullptr);
        // Kept rings that meet the made ones, or first come within a unit of them side by side
        // on the line (the rings rounded were taken off the first sweep's line once they met,
        // and what lies near them above is measured here, once: the rings made again of those
        // joining them lie within their own reach).
        TItemUnion& joined = firstMade ? againSweep.nearby : againSweep.meeting;
        firstMade = false;
        std::vector<uint32_t> reached;
        for (uint32_t i = 1; i < again.ItemCount(); ++i)
            if (joined.Find(i) == joined.Find(0)) reached.push_back(uint32_t(sweptAgain[i - 1]));
        if (reached.empty()) break;
        RoundNearbyGroups(sweep, reached, round);
    }
    std::vector<size_t> againAround, againDepths;
    if (againRings) {
        RingsAround(againSweep, againRings->RingCount(), nullptr, againAround, nullptr, &againDepths);
    } else {
        againAround.assign(made.RingCount(), kNoRing);
        againDepths.assign(made.RingCount(), 0);
        for (size_t j = 0; j < made.PolygonCount(); ++j) {
            for (size_t k = made.polygonFirst[j] + 1; k < made.polygonFirst[j + 1]; ++k) {
                againAround[k] = made.polygonFirst[j];
                againDepths[k] = 1;
            }
        }
    }
    // Depths of the rings kept, each after the ring round it.
    depths.assign(n, 0);
    for (const uint32_t r : sweep.reached) {
        if (round[r]) continue;
        if (againOf[r] != kNoRing) {
            depths[r] = againDepths[againOf[r]];
        } else {
            depths[r] = around[r] == kNoRing ? 0 : depths[around[r]] + 1;
        }
    }

    // The rings kept in contour order, then the made ones; each hole joins the ring round it.
    const size_t madeCount = madeRings.size();
    std::vector<double> madeAreas(madeCount);
    for (size_t j = 0; j < madeCount; ++j) madeAreas[j] = double(TwiceArea(made.RingPoints(j), made.RingSize(j))) / 2;
    result.madePoints = std::move(made.points);  // the made rings' views keep pointing into it
    std::vector<size_t> ringOf(n, kNoRing), againRing(again.views.size(), kNoRing);
    for (size_t k = 0; k < n; ++k) {
        if (round[k] || !rings.Encloses(k)) continue;
        ringOf[k] = result.rings.size();
        if (againOf[k] != kNoRing) againRing[againOf[k]] = ringOf[k];
        result.rings.push_back({rings.Ring(k), rings.Ring(k).Area(), depths[k] % 2 == 0, {}});
    }
    for (size_t j = 0; j < madeCount; ++j) {
        againRing[j] = result.rings.size();
        result.rings.push_back({madeRings[j], madeAreas[j], againDepths[j] % 2 == 0, {}});
    }
    for (size_t k = 0; k < n; ++k) {
        if (ringOf[k] == kNoRing || depths[k] % 2 == 0) continue;
        const size_t outer = againOf[k] != kNoRing ? againRing[againAround[againOf[k]]] : ringOf[around[k]];
        result.rings[outer].holes.push_back(ringOf[k]);
    }
    for (size_t j = 0; j < madeCount; ++j) {
        if (againDepths[j] % 2 == 0) continue;
        result.rings[againRing[againAround[j]]].holes.push_back(againRing[j]);
    }
    return result;
}

size_t UnitePolygons(Outline& outline, const std::vector<size_t>& starts) {
    const size_t count = starts.size();
    if (count < 2) return 0;
    const size_t first = starts[0], end = outline.ContourCount();
    try {
        const auto endOf = [&](size_t k) { return k + 1 < count ? starts[k + 1] : end; };
        // Polygons whose bounds come within a unit of no other's meet nothing, lie in
        // nothing and lie beyond the reach of anything rounded: they keep their rings, at the
        // cost of their bounds.
        std::vector<TNumberedBounds> all;
        all.reserve(count);
        for (size_t k = 0; k < count; ++k) {
            Rect bounds(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
            for (size_t i = starts[k]; i < endOf(k); ++i) bounds = Combined(bounds, outline.Contour(i).Bounds());
            if (bounds.minX <= bounds.maxX) all.push_back({GrownByUnit(bounds), uint32_t(k)});
        }
        const std::vector<char> near = OverlapOthers(all, all);
        std::vector<uint32_t> swept;  // per item, its Polygon
        for (size_t i = 0; i < all.size(); ++i)
            if (near[i]) swept.push_back(all[i].polygon);
        if (swept.empty()) return 0;

        // The others as items, each made valid alone where its own rings meet: then its area
        // lies on one side of each of its edges, as the sweep's areas need. A Polygon of one
        // ring is found crossing or touching itself by the sweep, and the sweep is done again.
        std::deque<TPolygonSet> madeSets;
        std::vector<char> make(swept.size(), 0), made(swept.size(), 0);
        TItemRings items;
        std::optional<TRingSet> rings;
        TRingItems sweep;
        bool allMeet = false;
        for (;;) {
            items = TItemRings();
            madeSets.clear();
            for (size_t i = 0; i < swept.size(); ++i)
                made[i] = AddPolygonItem(outline, starts[swept[i]], endOf(swept[i]), make[i], items, madeSets);
            rings.emplace(items.views);
            // Once every Polygon is known to meet another, all go through the arrangement,
            // and the sweep ends there.
            // A Polygon of one ring found crossing itself is taken off the line there (the sweep
            // is done again once it is made valid), and so are all but one of three or more
            // running along one line.
            std::vector<char> notMade(swept.size());
            for (size_t i = 0; i < swept.size(); ++i) notMade[i] = !made[i];
            sweep = SweepRingItems(*rings, items.itemFirst, &items.fillsInside, TSweepEnd::kOnceAllMeet,
                                   TTakeOut::kOnceMeetingItselfOrRunningAlong, &notMade);
            allMeet = sweep.endedEarly;
            if (allMeet) break;
            bool again = false;
            for (size_t i = 0; i < swept.size(); ++i) {
                if (!sweep.selfMeeting[i] || made[i]) continue;
                make[i] = 1;
                again = true;
            }
            if (!again) break;
        }
        // A Polygon made valid alone keeps its rings as written where it meets nothing else.
        std::vector<char> round = allMeet ? std::vector<char>(swept.size(), 1) : ItemsToRound(sweep, false);
        if (std::find(round.begin(), round.end(), 1) == round.end()) return 0;
        // Polygons whose rings enclose nothing fill nothing; their lines would cross the
        // union's rings, which take their place.
        for (size_t i = 0; i < swept.size(); ++i) {
            bool encloses = false;
            for (size_t r = items.itemFirst[i]; r < items.itemFirst[i + 1] && !encloses; ++r)
                encloses = rings->Encloses(r);
            if (!encloses) round[i] = 1;
        }

        // The union of the Polygons rounded: each one's area as edges winding once round it.
        TPolygonSet united;
        do {
            TWeightedEdges members;
            for (size_t i = 0; i < swept.size(); ++i) {
                if (!round[i]) continue;
                const size_t from = items.itemFirst[i], to = items.itemFirst[i + 1];
                // Where the sweep ended early, a Polygon of one ring may cross itself unseen:
                // its area is then that of its even-odd rings.
                if (allMeet && !made[i] && to - from == 1) {
                    members.AddEvenOddArea(TRingSet({items.views[from]}));
                    continue;
                }
                for (size_t r = from; r < to; ++r) members.AddRingAs(*rings, r, items.fillsInside[r]);
            }
            united = FilledPolygons(std::move(members.edges), std::move(members.weights), TFillRule::kPositive);
            // A union that rounds to nothing (slivers thinner than a map unit) leaves the rings
            // as written.
            if (united.RingCount() == 0) return 0;
        } while (RoundItemsMeetingMade(united, items, sweep, true, round));

        // The rings of the Polygons kept, as they were, then the union's.
        std::vector<char> keep(count, 1);
        for (size_t i = 0; i < swept.size(); ++i)
            if (round[i]) keep[swept[i]] = 0;
        Outline result;
        std::vector<Contour>& contours = outline.Contours();
        result.Contours().reserve(contours.size() + united.RingCount());
        for (size_t i = 0; i < first; ++i) result.Contours().push_back(std::move(contours[i]));
        for (size_t k = 0; k < count; ++k) {
            if (!keep[k]) continue;
            for (size_t i = starts[k]; i < endOf(k); ++i) result.Contours().push_back(std::move(contours[i]));
        }
        for (size_t k = 0; k < united.RingCount(); ++k)
            result.Contours().push_back(ClosedContour(united.RingPoints(k), united.RingSize(k)));
        outline = std::move(result);
        return united.RingCount();
    } catch (const Result&) {
        // The arrangement's faces always fit together; were they ever not to, the rings stay
        // as written.
        return 0;
    }
}

}  // namespace OrvalisCore
