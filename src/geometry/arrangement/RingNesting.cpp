#include "geometry/arrangement/RingNesting.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory_resource>
#include <optional>
#include <set>

#include "geometry/Line.h"
#include "geometry/arrangement/CrossingQueue.h"
#include "geometry/arrangement/SweepOrder.h"

namespace OrvalisCore {

TRingSet::TRingSet(std::vector<ContourView> rings)
    : iRings(std::move(rings)),
      iTwiceArea(iRings.size(), 0),
      iEdgeCount(iRings.size(), 0),
      iFirstPoint(iRings.size(), 0) {
    for (size_t k = 0; k < iRings.size(); ++k) {
        const ContourView& ring = iRings[k];
        const size_t n = ring.PointCount();
        if (n < 3) continue;
        // The points that differ from the one before them in turn (the last before the
        // first), and twice the area between them.
        Point before = ring.Point(n - 1).ToPoint();
        size_t count = 0, first = n;
        __int128 twiceArea = 0;
        Point previous;
        for (size_t i = 0; i < n; ++i) {
            const Point p = ring.Point(i).ToPoint();
            if (p == before) continue;
            if (count == 0) {
                first = i;
            } else {
                twiceArea += __int128(int64_t(previous.x) * p.y) - __int128(int64_t(p.x) * previous.y);
            }
            previous = before = p;
            ++count;
        }
        if (count < 3) continue;
        const Point p = ring.Point(first).ToPoint();
        twiceArea += __int128(int64_t(previous.x) * p.y) - __int128(int64_t(p.x) * previous.y);
        iTwiceArea[k] = twiceArea;
        iEdgeCount[k] = uint32_t(count);
        iFirstPoint[k] = uint32_t(first);
    }
}

namespace {

constexpr size_t kFewEdges = kSmallRingPoints;

// The upper ends of the edges of the chains on a sweep's line, each with its chain, lowest
// first (a binary heap). Most points pass one chain to its next edge, whose end takes the
// place of the one passed at the top.
class TPointHeap {
public:
    bool Empty() const { return iEntries.empty(); }
    uint64_t TopKey() const { return iEntries.front().key; }
    uint32_t TopChain() const { return iEntries.front().chain; }
    // Whether another entry has the top's key.
    bool TopShared() const {
        const size_t n = iEntries.size();
        return (n > 1 && iEntries[1].key == iEntries[0].key) || (n > 2 && iEntries[2].key == iEntries[0].key);
    }
    void Push(uint64_t key, uint32_t chain) {
        size_t at = iEntries.size();
        iEntries.push_back({key, chain});
        while (at > 0 && iEntries[(at - 1) / 2].key > key) {
            iEntries[at] = iEntries[(at - 1) / 2];
            at = (at - 1) / 2;
        }
        iEntries[at] = {key, chain};
    }
    void Pop() {
        const TEntry last = iEntries.back();
        iEntries.pop_back();
        if (!iEntries.empty()) SiftDown(last);
    }
    void ReplaceTop(uint64_t key, uint32_t chain) { SiftDown({key, chain}); }

private:
    struct TEntry {
        uint64_t key;
        uint32_t chain;
    };
    // Puts the entry at the top and moves it down to its place.
    void SiftDown(const TEntry& entry) {
        const size_t n = iEntries.size();
        size_t at = 0;
        for (;;) {
            size_t child = 2 * at + 1;
            if (child >= n) break;
            if (child + 1 < n && iEntries[child + 1].key < iEntries[child].key) ++child;
            if (iEntries[child].key >= entry.key) break;
            iEntries[at] = iEntries[child];
            at = child;
        }
        iEntries[at] = entry;
    }

    std::vector<TEntry> iEntries;
};

// Whether the closed box [x0, x1] x [y0, y1] holds a point of the segment a-b: their spans
// overlap in x and in y, and the box's corners do not all lie on one side of the segment's
// line.
bool SegmentMeetsBox(const Point& a, const Point& b, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (std::max<int64_t>(a.x, b.x) < x0 || std::min<int64_t>(a.x, b.x) > x1 || std::max<int64_t>(a.y, b.y) < y0 ||
        std::min<int64_t>(a.y, b.y) > y1)
        return false;
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    bool left = false, right = false;
    for (const int64_t x : {x0, x1}) {
        for (const int64_t y : {y0, y1}) {
            const __int128 turn = __int128(dx) * (y - a.y) - __int128(dy) * (x - a.x);
            left = left || turn >= 0;
            right = right || turn <= 0;
        }
    }
    return left && right;
}

// Whether the segments a-b and c-d come within a map unit of one another in x and in y: they
// meet, or an end of one lies within a unit of the other (where two segments do not meet,
// they come nearest at an end of one of them).
bool WithinUnit(const Point& a, const Point& b, const Point& c, const Point& d) {
    if (std::max<int64_t>(a.x, b.x) + 1 < std::min<int64_t>(c.x, d.x) ||
        std::max<int64_t>(c.x, d.x) + 1 < std::min<int64_t>(a.x, b.x) ||
        std::max<int64_t>(a.y, b.y) + 1 < std::min<int64_t>(c.y, d.y) ||
        std::max<int64_t>(c.y, d.y) + 1 < std::min<int64_t>(a.y, b.y))
        return false;
    if (SegmentsMeet(a, b, c, d)) return true;
    const auto near = [](const Point& p, const Point& q, const Point& r) {
        return SegmentMeetsBox(q, r, int64_t(p.x) - 1, int64_t(p.y) - 1, int64_t(p.x) + 1, int64_t(p.y) + 1);
    };
    return near(a, c, d) || near(b, c, d) || near(c, a, b) || near(d, a, b);
}

// What a sweep that goes on past meetings is asked and gives.
struct TLinking {
    const std::vector<size_t>& itemFirst;
    const std::vector<char>* fillsInside;
    TSweepEnd end;
    TTakeOut takeOut;
    const std::vector<char>* mayTakeOut;
    TRingItems& out;
};

// The sweep over the rings' monotone chains. Every point of a ring is met once: the lowest
// points of chains from a sorted list, the others from a heap of the chains on the line by
// the upper end of their edge on the line. Where a point lies on nothing but its own chain
// (most points), the chain passes to its next edge in place; elsewhere the chains through
// the point are taken off the line and those going on above it put back in the order of
// their directions. Two edges that cross are neighbours on the line before the sweep passes
// their crossing, and edges that touch meet at a point the sweep stops at, so checking each
// new pair of neighbours and each point finds whether any meet.
//
// Linking items, the sweep goes on past meetings: where two neighbours cross ahead, their
// crossing is queued (at most one for each chain, with its right neighbour), and there the
// chains through it swap into their order above it. Given the items' areas, each chain on
// the line knows the face right of it: how many items cover it, and one of them. Where an
// item starts to cover a face that another covers, the two are joined; all items covering
// one face are joined by then, since the face came from its neighbour with one item more or
// less. Linking is a parameter of the type, so that the sweep that stops at the first meeting
// (most of them) passes its points without it.
template <bool kLinking>
class TChainSweep {
public:
    // Without linking, the sweep stops at the first meeting of any kind.
    TChainSweep(const TRingSet& rings, const TLinking* linking)
        : iRings(rings), iLinking(linking), iStatus(TOrder({this}, &iAt), &iNodes) {
        const size_t ringCount = rings.RingCount();
        if constexpr (kLinking) {
            iRingItem.assign(ringCount, 0);
            const std::vector<size_t>& itemFirst = linking->itemFirst;
            iItemCount = itemFirst.size() - 1;
            iMeets.assign(iItemCount, 0);
            iEndOnceAllMet = linking->end != TSweepEnd::kLastPoint;
            for (size_t k = 0; k + 1 < itemFirst.size(); ++k)
                for (size_t r = itemFirst[k]; r < itemFirst[k + 1]; ++r) iRingItem[r] = uint32_t(k);
        }
        iChainFirst.assign(ringCount + 1, 0);
        for (size_t r = 0; r < ringCount; ++r) {
            AddChains(r);
            iChainFirst[r + 1] = uint32_t(iChains.size());
        }
        if (kLinking && linking->takeOut != TTakeOut::kNever) iTakenOut.assign(iItemCount, 0);
        std::sort(iMinima.begin(), iMinima.end(), [](const TMinimum& a, const TMinimum& b) { return a.key < b.key; });
        if constexpr (kLinking) {
            if (linking->fillsInside) iFaces.resize(iChains.size());
            iCrossings.emplace(iChains.size(), std::pmr::get_default_resource());
        }
    }

    // Sweeps the rings: whether any meet (stopping there) when not linking.
    bool Run() {
        iLeftOfStart.assign(iChains.size() / 2, kNotStarted);
        size_t nextMinimum = 0;
        std::vector<uint32_t> arriving, starting;
        for (;;) {
            const bool vertexLeft = nextMinimum < iMinima.size() || !iHeap.Empty();
            uint64_t key = nextMinimum < iMinima.size() ? iMinima[nextMinimum].key : UINT64_MAX;
            if (!iHeap.Empty()) key = std::min(key, iHeap.TopKey());
            // A vertex comes before crossings at its point, which it passes with the rest.
            if (kLinking && !iCrossings->Empty() &&
                (!vertexLeft || CompareSweepOrder(iCrossings->Top().at, PointOfKey(key)) < 0)) {
                PassCrossing(iCrossings->Pop());
                TakeOutPending();
                if (EndsOnceAllMet()) break;
                continue;
            }
            if (!vertexLeft) break;
            iAt = PointOfKey(key);
            // Most points pass one chain from one edge to the next, with nothing else there.
            const bool minimumHere = nextMinimum < iMinima.size() && iMinima[nextMinimum].key == key;
            if (!minimumHere && !iHeap.TopShared()) {
                const uint32_t c = iHeap.TopChain();
                bool passed = false;
                if (iChains[c].state == kOnLine && iChains[c].left > 0 && !PassAlong(c, passed)) return true;
                if (passed) {
                    if constexpr (kLinking) TakeOutPending();
                    continue;
                }
            }
            arriving.clear();
            starting.clear();
            for (; nextMinimum < iMinima.size() && iMinima[nextMinimum].key == key; ++nextMinimum) {
                if (!kLinking || !TakenOut(iChains[iMinima[nextMinimum].chain].ring))
                    starting.push_back(uint32_t(nextMinimum));
            }
            for (; !iHeap.Empty() && iHeap.TopKey() == key; iHeap.Pop()) {
                if (iChains[iHeap.TopChain()].state == kOnLine) arriving.push_back(iHeap.TopChain());
            }
            if (arriving.empty() && starting.empty()) continue;
            if (!Visit(arriving, starting)) return true;
            if constexpr (kLinking) {
                TakeOutPending();
                if (EndsOnceAllMet()) break;
            }
        }
        return false;
    }

    // Where the sweep reached each ring (at its first start, the leftmost of its lowest
    // points), in the order reached.
    void Record(std::vector<TRingReach>& reach, std::vector<uint32_t>& reached) const {
        reach.assign(iRings.RingCount(), TRingReach{});
        reached.clear();
        std::vector<char> seen(iRings.RingCount(), 0);
        for (const uint32_t start : iStarts) {
            const uint32_t r = iChains[2 * start].ring;
            if (seen[r]) continue;
            seen[r] = 1;
            const uint32_t left = iLeftOfStart[start];
            TRingReach& at = reach[r];
            if (left != kNoChain) {
                at.left = iChains[left].ring;
                at.insideLeft = InsideRight(left);
            }
            reached.push_back(r);
        }
    }

    // Linking with areas: whether the faces were lost with items taken out, and the items
    // then neither known to meet another nor taken out.
    bool FacesLost() const { return iFacesLost && iLinking->fillsInside; }
    std::vector<uint32_t> ItemsLeft() const {
        std::vector<uint32_t> left;
        for (uint32_t k = 0; k < iItemCount; ++k)
            if (!iMeets[k] && !iTakenOut[k]) left.push_back(k);
        return left;
    }

private:
    enum : uint8_t { kWaiting, kOnLine, kDone, kTakenOut };

    struct TChainSegments {
        const TChainSweep* sweep;
        const Point& Lo(uint32_t c) const { return sweep->iChains[c].lo; }
        const Point& Hi(uint32_t c) const { return sweep->iChains[c].hi; }
    };
    using TOrder = TSweepOrder<TChainSegments>;
    using TStatus = std::pmr::set<uint32_t, TOrder>;
    using TPlace = typename TStatus::iterator;  // a chain's place on the line

    // The face right of a chain on the line: how many items' areas cover it, and one of them.
    struct TFace {
        int32_t count = 0;
        uint32_t one = 0;
    };

    // A monotone chain of a ring, from a lowest point to a highest in turn, forwards or
    // backwards along the ring; while on the line, its edge there (lo before hi in the
    // sweep's order), the index of hi in the ring and the edges after this one.
    struct TChain {
        Point lo, hi;
        uint32_t ring = 0;
        uint32_t next = 0;
        uint32_t left = 0;
        uint32_t sibling = 0;  // the chain that ends at the same highest point
        uint32_t visit = 0;    // scratch: the visit of the point being passed it belongs to
        bool forward = true;
        bool arrived = false;  // scratch: its edge ends at the point being passed
        uint8_t state = kWaiting;
        TPlace where;
    };

    // A lowest point of a ring in turn, where two chains start: `chain` forwards along the
    // ring and chain + 1 backwards.
    struct TMinimum {
        uint64_t key = 0;
        uint32_t chain = 0;
    };
    // A lowest or highest point of a ring in turn: its number among the ring's points in turn
    // and its index in the contour.
    struct TTurn {
        uint32_t ordinal, index;
        bool lowest;
    };

    static Point PointOfKey(uint64_t key) {
        return Point(int32_t(uint32_t(key) ^ 0x80000000u), int32_t(uint32_t(key >> 32) ^ 0x80000000u));
    }

    // The ring's chains, two from each of its lowest points in turn: each runs to the next
    // highest point in its direction, where the chain from the next lowest point arrives.
    void AddChains(size_t r) {
        const size_t edges = iRings.EdgeCount(r);
        if (edges == 0) return;
        std::vector<TTurn>& turns = iTurns;
        turns.clear();
        size_t i = iRings.FirstPoint(r);
        Point before = iRings.At(r, iRings.Step(r, i, true));
        Point p = iRings.At(r, i);
        for (size_t k = 0; k < edges; ++k) {
            const size_t j = iRings.Step(r, i, false);
            const Point after = iRings.At(r, j);
            if (SweepBefore(p, before) && SweepBefore(p, after)) turns.push_back({uint32_t(k), uint32_t(i), true});
            if (SweepBefore(before, p) && SweepBefore(after, p)) turns.push_back({uint32_t(k), uint32_t(i), false});
            before = p;
            p = after;
            i = j;
        }
        // Lowest and highest points alternate round the ring.
        const size_t count = turns.size();
        const size_t base = iChains.size();
        const size_t lows = count / 2;
        if (lows == 0) return;
        size_t low = 0;
        for (size_t t = 0; t < count; ++t) {
            if (!turns[t].lowest) continue;
            const TTurn& up = turns[(t + 1) % count];
            const TTurn& down = turns[(t + count - 1) % count];
            const uint32_t first = uint32_t(base + 2 * low);
            TChain forward, backward;
            forward.ring = backward.ring = uint32_t(r);
            forward.next = backward.next = turns[t].index;
            forward.left = uint32_t((up.ordinal + edges - turns[t].ordinal) % edges);
            backward.left = uint32_t((turns[t].ordinal + edges - down.ordinal) % edges);
            backward.forward = false;
            // The chain arriving with this forward one comes backwards from the next lowest
            // point.
            forward.sibling = uint32_t(base + 2 * ((low + 1) % lows) + 1);
            backward.sibling = uint32_t(base + 2 * ((low + lows - 1) % lows));
            iChains.push_back(forward);
            iChains.push_back(backward);
            iMinima.push_back({SweepKey(iRings.At(r, turns[t].index)), first});
            ++low;
        }
    }

    // Whether the chain's ring lies right of it: an edge going up in a clockwise ring, or
    // down in an anticlockwise one, has the ring's inside on its right.
    bool InsideRight(uint32_t c) const { return iChains[c].forward != iRings.Anticlockwise(iChains[c].ring); }
    uint32_t Item(uint32_t c) const { return iRingItem[iChains[c].ring]; }
    void Join(uint32_t a, uint32_t b) {
        iLinking->out.meeting.Join(a, b);
        iLinking->out.nearby.Join(a, b);
    }
    // Two items whose edges share a point: known to meet whatever the areas (an item whose
    // ring crosses itself unseen yet has no side its area lies on, and may join others by its
    // faces where it should not).
    void JoinMeeting(uint32_t a, uint32_t b) {
        Join(a, b);
        Meets(a);
        Meets(b);
    }
    // Whether the sweep ends here, every item known to meet as the end asks.
    bool EndsOnceAllMet() {
        if (!iEndOnceAllMet || iMet < iItemCount) return false;
        iLinking->out.endedEarly = true;
        return true;
    }
    // The item is known to meet another, or itself where the sweep may end once all do.
    void Meets(uint32_t item) {
        if (iMeets[item]) return;
        iMeets[item] = 1;
        ++iMet;
    }
    void MeetsItself(uint32_t item) {
        iLinking->out.selfMeeting[item] = 1;
        if (iLinking->takeOut != TTakeOut::kNever && (!iLinking->mayTakeOut || (*iLinking->mayTakeOut)[item]))
            TakeOutLater(item);
        if (iLinking->end == TSweepEnd::kOnceAllMeetOrMeetThemselves) Meets(item);
    }

    // Three or more edges leave the point along one line: iLeaving[first] up to
    // iLeaving[end] (their items joined as meeting there). The item of the one reaching
    // furthest stays on the line, and with it every point of theirs on the line ahead (what
    // meets them there meets it); the others are taken out.
    void RunAlong(size_t first, size_t end) {
        if (iLinking->takeOut != TTakeOut::kOnceMeetingItselfOrRunningAlong) return;
        uint32_t furthest = iLeaving[first];
        for (size_t k = first + 1; k < end; ++k)
            if (SweepBefore(iChains[furthest].hi, iChains[iLeaving[k]].hi)) furthest = iLeaving[k];
        const uint32_t stays = Item(furthest);
        for (size_t k = first; k < end; ++k)
            if (Item(iLeaving[k]) != stays) TakeOutLater(Item(iLeaving[k]));
    }

    // Taking items off the line once they are known to go through the arrangement: nothing
    // more is asked of them. Done between points.
    bool TakenOut(uint32_t ring) const { return !iTakenOut.empty() && iTakenOut[iRingItem[ring]]; }
    void TakeOutLater(uint32_t item) {
        if (iTakenOut[item]) return;
        iTakenOut[item] = 1;
        iPendingTakeOut.push_back(item);
        // The faces right of the chains between the item's own no longer follow its edges.
        iFacesLost = true;
    }
    void TakeOutPending() {
        if (!iPendingTakeOut.empty()) TakeOutItems();
    }
    // Takes the chains of the items to take out off the line, and checks the chains that
    // become neighbours there.
    void TakeOutItems() {
        std::vector<uint32_t>& joined = iLeaving;
        while (!iPendingTakeOut.empty()) {
            const uint32_t item = iPendingTakeOut.back();
            iPendingTakeOut.pop_back();
            joined.clear();
            const uint32_t first = iChainFirst[iLinking->itemFirst[item]];
            const uint32_t end = iChainFirst[iLinking->itemFirst[item + 1]];
            for (uint32_t c = first; c < end; ++c) {
                TChain& chain = iChains[c];
                if (chain.state == kOnLine) {
                    const TPlace next = Erase(chain.where);
                    if (next != iStatus.end()) joined.push_back(*next);
                }
                chain.state = kTakenOut;
            }
            for (const uint32_t c : joined) {
                if (iChains[c].state != kOnLine) continue;
                const TPlace it = iChains[c].where;
                if (it != iStatus.begin()) CheckNeighbours(*std::prev(it), c);
            }
        }
    }

    // Puts the chain on the line at its lowest point (iAt), on its first edge.
    void Start(uint32_t c) {
        TChain& chain = iChains[c];
        chain.lo = iAt;
        chain.next = uint32_t(iRings.Step(chain.ring, chain.next, !chain.forward));
        chain.hi = iRings.At(chain.ring, chain.next);
        --chain.left;
        chain.state = kOnLine;
        iHeap.Push(SweepKey(chain.hi), c);
    }
    // Passes the chain from its edge ending at iAt to the next, and queues its end unless
    // told not to.
    void Advance(uint32_t c, bool queue = true) {
        TChain& chain = iChains[c];
        chain.lo = chain.hi;
        chain.next = uint32_t(iRings.Step(chain.ring, chain.next, !chain.forward));
        chain.hi = iRings.At(chain.ring, chain.next);
        --chain.left;
        if (queue) iHeap.Push(SweepKey(chain.hi), c);
    }

    // Whether the edges of chains c and d on the line meet other than where one follows the
    // other in their ring: two chains from one lowest point share it while on their first
    // edges, two arriving at one highest point share it on their last.
    bool Meet(uint32_t c, uint32_t d) const {
        const TChain& e = iChains[c];
        const TChain& f = iChains[d];
        if (std::max(e.lo.x, e.hi.x) < std::min(f.lo.x, f.hi.x) || std::max(f.lo.x, f.hi.x) < std::min(e.lo.x, e.hi.x))
            return false;
        const bool startTogether = (c ^ 1) == d && e.lo == f.lo;
        const bool endTogether = e.sibling == d && e.left == 0 && f.left == 0;
        // Beyond the point they share, they meet only where one goes back along the other.
        if (startTogether) return TurnSign(e.lo, e.hi, f.hi) == 0;
        if (endTogether) return TurnSign(e.hi, e.lo, f.lo) == 0;
        return SegmentsMeet(e.lo, e.hi, f.lo, f.hi);
    }

    // Checks two chains that became neighbours on the line (c left of d): false (stop) when
    // they meet and the sweep stops at meetings. Linking, the crossing of c with its right
    // neighbour is now theirs, if they draw together to one; their items are joined as near
    // where their edges come within a unit. Touches and edges along one another begin at a
    // point the sweep visits, and are found there.
    bool CheckNeighbours(uint32_t c, uint32_t d) {
        if constexpr (!kLinking) return !Meet(c, d);
        iCrossings->Remove(c);
        const TChain& e = iChains[c];
        const TChain& f = iChains[d];
        if (std::max(e.lo.x, e.hi.x) + int64_t(1) < std::min(f.lo.x, f.hi.x) ||
            std::max(f.lo.x, f.hi.x) + int64_t(1) < std::min(e.lo.x, e.hi.x))
            return true;
        TRationalPoint at;
        if (CrossingAhead(TSweepSegment{e.lo, e.hi}, TSweepSegment{f.lo, f.hi}, at)) iCrossings->Push(at, c, d);
        // Items that both meet others, or are joined as near already, need no measure (most
        // neighbours among items that cross one another all over).
        const uint32_t itemC = Item(c), itemD = Item(d);
        if (iMeets[itemC] && iMeets[itemD]) return true;
        TItemUnion& nearby = iLinking->out.nearby;
        const uint32_t groupC = nearby.Find(itemC), groupD = nearby.Find(itemD);
        if (groupC != groupD && WithinUnit(e.lo, e.hi, f.lo, f.hi)) nearby.Join(groupC, groupD);
        return true;
    }
    bool CheckAround(TPlace it) {
        if (it != iStatus.begin() && !CheckNeighbours(*std::prev(it), *it)) return false;
        if (std::next(it) != iStatus.end() && !CheckNeighbours(*it, *std::next(it))) return false;
        return true;
    }
    // Takes a chain off the line; linking, the crossings queued for it and for the chain left
    // of it go (their neighbours change).
    TPlace Erase(TPlace it) {
        if constexpr (kLinking) {
            iCrossings->Remove(*it);
            if (it != iStatus.begin()) iCrossings->Remove(*std::prev(it));
        }
        return iStatus.erase(it);
    }

    // The faces right of the chains from `first` up to `last`, from the face left of them.
    void SetFaces(TPlace first, TPlace last) {
        if (!kLinking || !iLinking->fillsInside || iFacesLost) return;
        TFace face = first == iStatus.begin() ? TFace{} : iFaces[*std::prev(first)];
        for (TPlace it = first; it != last; ++it) {
            const uint32_t c = *it;
            const uint32_t item = Item(c);
            if (InsideRight(c) == bool((*iLinking->fillsInside)[iChains[c].ring])) {
                // The item covers the face right of the chain, and every item that covers the
                // face left of it (joined with the one kept) overlaps it there.
                if (face.count > 0 && face.one != item) Join(item, face.one);
                ++face.count;
                face.one = item;
            } else if (face.count > 0) {
                --face.count;
            }
            iFaces[c] = face;
        }
    }

    // Joins the items of chains that meet at one point; an item meeting itself there (two of
    // its visits, or a ring turning back along itself) is marked. `visitItem` holds the item
    // of each visit.
    void JoinVisits(std::vector<uint32_t>& visitItem, bool folded, uint32_t foldedItem) {
        if (folded) MeetsItself(foldedItem);
        std::sort(visitItem.begin(), visitItem.end());
        while (!visitItem.empty() && visitItem.back() == UINT32_MAX) visitItem.pop_back();
        for (size_t k = 1; k < visitItem.size(); ++k) {
            if (visitItem[k] == visitItem[k - 1]) {
                MeetsItself(visitItem[k]);
            } else {
                JoinMeeting(visitItem[0], visitItem[k]);
            }
        }
    }

    // Passes the point iAt: the chains on the line whose edges end there (arriving), and the
    // lowest points there (starting). False when the sweep stops at a meeting.
    bool Visit(const std::vector<uint32_t>& arriving, const std::vector<uint32_t>& starting) {
        // Most points lie on nothing but one ring's chains there: passing from one edge to
        // the next, or a highest or lowest point of the ring.
        bool passed = false;
        if (starting.empty() && arriving.size() == 2 && iChains[arriving[0]].sibling == arriving[1] &&
            iChains[arriving[0]].left == 0 && iChains[arriving[1]].left == 0) {
            if (!PassHighest(arriving[0], arriving[1], passed)) return false;
        } else if (arriving.empty() && starting.size() == 1) {
            if (!PassLowest(iMinima[starting[0]].chain, passed)) return false;
        }
        if (!passed) return VisitMany(arriving, starting);
        return true;
    }

    // The chain at the top of the heap passes from its edge to the next, where no other edge
    // holds the point: the end of the next edge takes the place of this one's.
    bool PassAlong(uint32_t c, bool& passed) {
        const TPlace it = iChains[c].where;
        if (it != iStatus.begin() && OnEdge(*std::prev(it))) return true;
        if (std::next(it) != iStatus.end() && OnEdge(*std::next(it))) return true;
        Advance(c, false);
        iHeap.ReplaceTop(SweepKey(iChains[c].hi), c);
        passed = true;
        return CheckAround(it);
    }
    // Two chains of a ring arrive at its highest point, next to one another, where no other
    // edge holds the point.
    bool PassHighest(uint32_t c, uint32_t d, bool& passed) {
        TPlace first = iChains[c].where, second = iChains[d].where;
        if (std::next(second) == first) std::swap(first, second);
        if (std::next(first) != second) return true;
        const TPlace before = first == iStatus.begin() ? iStatus.end() : std::prev(first);
        const TPlace after = std::next(second);
        if (before != iStatus.end() && OnEdge(*before)) return true;
        if (after != iStatus.end() && OnEdge(*after)) return true;
        // Arriving along one line, the ring turns back along itself.
        if (TurnSign(iAt, iChains[c].lo, iChains[d].lo) == 0) return kLinking;
        Erase(second);
        Erase(first);
        iChains[c].state = iChains[d].state = kDone;
        passed = true;
        if (before != iStatus.end() && after != iStatus.end()) return CheckNeighbours(*before, *after);
        return true;
    }
    // Two chains of a ring leave its lowest point, where no edge on the line holds it.
    bool PassLowest(uint32_t c, bool& passed) {
        const TPlace right = iStatus.lower_bound(iAt);
        if (right != iStatus.end() && OnEdge(*right)) return true;
        const TChain& forward = iChains[c];
        const TChain& backward = iChains[c + 1];
        const Point forwardHi = iRings.At(forward.ring, iRings.Step(forward.ring, forward.next, false));
        const Point backwardHi = iRings.At(backward.ring, iRings.Step(backward.ring, backward.next, true));
        // Leaving along one line, the ring turns back along itself.
        if (TurnSign(iAt, forwardHi, backwardHi) == 0) return kLinking;
        Start(c);
        Start(c + 1);
        const uint32_t first = LeftAbove(iAt, forwardHi, iAt, backwardHi) ? c : c + 1;
        const uint32_t second = first ^ 1;
        iChains[first].where = iStatus.emplace_hint(right, first);
        iChains[second].where = iStatus.emplace_hint(right, second);
        passed = true;
        SetFaces(iChains[first].where, right);
        if (iChains[first].where != iStatus.begin() && !CheckNeighbours(*std::prev(iChains[first].where), first))
            return false;
        if constexpr (kLinking) CheckNeighbours(first, second);
        if (right != iStatus.end() && !CheckNeighbours(second, *right)) return false;
        Reach(first);
        return true;
    }

    // The start of chain c, on the line and the left of the two leaving a lowest point in
    // turn, reached: the chain left of it.
    void Reach(uint32_t c) {
        const TChain& chain = iChains[c];
        if (chain.state != kOnLine || iLeftOfStart[c / 2] != kNotStarted) return;
        const bool first = chain.where == iStatus.begin();
        iLeftOfStart[c / 2] = first ? kNoChain : *std::prev(chain.where);
        iStarts.push_back(c / 2);
    }

    bool OnEdge(uint32_t c) const { return TurnSign(iChains[c].lo, iChains[c].hi, iAt) == 0; }

    // The order of chains leaving one point: by their directions above it, then by number.
    bool LeavesLeftOf(uint32_t c, uint32_t d) const {
        const TChain &e = iChains[c], &f = iChains[d];
        if (LeftAbove(e.lo, e.hi, f.lo, f.hi)) return true;
        return !LeftAbove(f.lo, f.hi, e.lo, e.hi) && c < d;
    }

    bool VisitMany(const std::vector<uint32_t>& arriving, const std::vector<uint32_t>& starting) {
        // The chains on the line whose edges hold the point: those arriving, and those
        // passing through it.
        TPlace first = iStatus.lower_bound(iAt);
        TPlace last = first;
        std::vector<uint32_t>& block = iBlock;
        block.clear();
        for (; last != iStatus.end() && OnEdge(*last); ++last) block.push_back(*last);
        // The visits of the point (a ring passing it, reaching its highest or leaving its
        // lowest point there, or an edge passing through it), each chain marked with its own.
        uint32_t visits = 0;
        bool folded = false;  // a ring turning back along its own line
        uint32_t foldedItem = 0;
        const auto fold = [&](uint32_t c) {
            folded = true;
            if (kLinking) foldedItem = Item(c);
        };
        for (const uint32_t c : block) iChains[c].visit = UINT32_MAX;
        for (const uint32_t c : arriving) {
            TChain& chain = iChains[c];
            if (chain.visit != UINT32_MAX) continue;
            chain.visit = visits;
            if (chain.left == 0) {
                TChain& sibling = iChains[chain.sibling];
                sibling.visit = visits;
                if (TurnSign(iAt, chain.lo, sibling.lo) == 0) fold(c);
            }
            ++visits;
        }
        for (const uint32_t c : block)
            if (iChains[c].visit == UINT32_MAX) iChains[c].visit = visits++;
        // The arriving chains lie among those holding the point, the line being in order.
        size_t arrivingInBlock = 0;
        for (const uint32_t c : arriving) iChains[c].arrived = true;
        for (const uint32_t c : block) arrivingInBlock += iChains[c].arrived;
        if (arrivingInBlock != arriving.size()) fold(arriving.front());
        for (const uint32_t m : starting) {
            iChains[iMinima[m].chain].visit = visits;
            iChains[iMinima[m].chain + 1].visit = visits++;
        }

        if ((visits > 1 || folded) && !kLinking) return false;

        // The chains going on above the point, left to right.
        std::vector<uint32_t>& leaving = iLeaving;
        leaving.clear();
        for (const uint32_t c : arriving) Erase(iChains[c].where);
        for (const uint32_t c : block) {
            if (iChains[c].arrived) continue;
            Erase(iChains[c].where);
            leaving.push_back(c);  // through the point
        }
        for (const uint32_t c : arriving) {
            TChain& chain = iChains[c];
            chain.arrived = false;
            if (chain.left == 0) {
                chain.state = kDone;
                continue;
            }
            Advance(c);
            leaving.push_back(c);
        }
        for (const uint32_t m : starting) {
            Start(iMinima[m].chain);
            Start(iMinima[m].chain + 1);
            leaving.push_back(iMinima[m].chain);
            leaving.push_back(iMinima[m].chain + 1);
        }
        std::sort(leaving.begin(), leaving.end(), [this](uint32_t c, uint32_t d) { return LeavesLeftOf(c, d); });
        // Edges leaving the point along one line run along one another (next to one another
        // in that order, a ring's two from its lowest point among them).
        bool along = false;
        for (size_t first = 0, k = 0; first < leaving.size(); first = k) {
            const TChain& e = iChains[leaving[first]];
            for (k = first + 1; k < leaving.size() && TurnSign(e.lo, e.hi, iChains[leaving[k]].hi) == 0; ++k) {
                along = true;
                if (kLinking && Item(leaving[k - 1]) == Item(leaving[k])) MeetsItself(Item(leaving[k]));
            }
            if (kLinking && k - first > 2) RunAlong(first, k);
        }
        const bool meeting = visits > 1 || folded || along;
        if (meeting && !kLinking) return false;

        // The first chain right of the point, and the one left of it.
        const TPlace right = iStatus.lower_bound(iAt);
        const TPlace left = right == iStatus.begin() ? iStatus.end() : std::prev(right);
        if (kLinking && left != iStatus.end()) iCrossings->Remove(*left);
        for (const uint32_t c : leaving) iChains[c].where = iStatus.emplace_hint(right, c);
        if constexpr (kLinking) {
            if (!leaving.empty()) SetFaces(iChains[leaving.front()].where, right);
            if (meeting) {
                // Every visit's item meets the others here.
                std::vector<uint32_t>& visitItem = iVisitItem;
                visitItem.assign(visits, UINT32_MAX);
                for (const uint32_t c : block) visitItem[iChains[c].visit] = Item(c);
                for (const uint32_t c : leaving) visitItem[iChains[c].visit] = Item(c);
                for (const uint32_t c : arriving) visitItem[iChains[c].visit] = Item(c);
                JoinVisits(visitItem, folded, foldedItem);
            }
            // Chains leaving one point draw apart: no crossings between them, only nearness.
            for (size_t k = 0; k + 1 < leaving.size(); ++k) CheckNeighbours(leaving[k], leaving[k + 1]);
        }
        // The new neighbours.
        if (leaving.empty()) {
            if (left != iStatus.end() && right != iStatus.end() && !CheckNeighbours(*left, *right)) return false;
        } else {
            const TPlace front = iChains[leaving.front()].where, back = iChains[leaving.back()].where;
            if (front != iStatus.begin() && !CheckNeighbours(*std::prev(front), *front)) return false;
            if (std::next(back) != iStatus.end() && !CheckNeighbours(*back, *std::next(back))) return false;
        }
        // The rings reached at their lowest point here, left to right.
        for (const uint32_t c : leaving) Reach(c);
        return true;
    }

    // A crossing ahead reached (linking): the chains through it lie side by side on the line
    // (Bentley and Ottmann's invariant), and their order reverses there, taken from their
    // directions; their items meet. The same chains stay in the same places of the set, in
    // their order above the crossing, where the set's order holds.
    void PassCrossing(const TCrossingEvent& crossing) {
        const auto segment = [&](uint32_t c) { return TSweepSegment{iChains[c].lo, iChains[c].hi}; };
        TPlace first = iChains[crossing.a].where;
        TPlace last = first;
        while (first != iStatus.begin() && PassesThrough(segment(*std::prev(first)), crossing)) --first;
        while (std::next(last) != iStatus.end() && PassesThrough(segment(*std::next(last)), crossing)) ++last;
        ++last;
        if (std::next(first) == std::prev(last)) {
            PassCrossingOfTwo(first, std::prev(last));
            return;
        }
        std::vector<uint32_t>& bundle = iBlock;
        bundle.clear();
        if (first != iStatus.begin()) iCrossings->Remove(*std::prev(first));
        std::vector<uint32_t>& items = iVisitItem;
        items.clear();
        for (TPlace it = first; it != last; ++it) {
            bundle.push_back(*it);
            iCrossings->Remove(*it);
            items.push_back(Item(*it));
        }
        JoinVisits(items, false, 0);
        std::sort(bundle.begin(), bundle.end(), [this](uint32_t c, uint32_t d) { return LeavesLeftOf(c, d); });
        TPlace it = first;
        for (const uint32_t c : bundle) {
            const_cast<uint32_t&>(*it) = c;
            iChains[c].where = it++;
        }
        SetFaces(first, last);
        if (first != iStatus.begin()) CheckNeighbours(*std::prev(first), *first);
        for (size_t k = 0; k + 1 < bundle.size(); ++k) CheckNeighbours(bundle[k], bundle[k + 1]);
        if (last != iStatus.end()) CheckNeighbours(*std::prev(last), *last);
    }

    // Most crossings are of two chains, which swap places; between them nothing is left to
    // check (they meet there, and draw apart above).
    void PassCrossingOfTwo(TPlace first, TPlace second) {
        const uint32_t c = *first, d = *second;
        if (first != iStatus.begin()) iCrossings->Remove(*std::prev(first));
        iCrossings->Remove(c);
        iCrossings->Remove(d);
        const uint32_t itemC = Item(c), itemD = Item(d);
        if (itemC == itemD) {
            MeetsItself(itemC);
        } else {
            JoinMeeting(itemC, itemD);
        }
        const_cast<uint32_t&>(*first) = d;
        const_cast<uint32_t&>(*second) = c;
        iChains[d].where = first;
        iChains[c].where = second;
        const TPlace after = std::next(second);
        SetFaces(first, after);
        if (first != iStatus.begin()) CheckNeighbours(*std::prev(first), d);
        if (after != iStatus.end()) CheckNeighbours(c, *after);
    }

    const TRingSet& iRings;
    const TLinking* iLinking;
    std::vector<uint32_t> iRingItem;  // linking: per ring, its item
    // Linking: the items known to meet another (or themselves, as the end asks), and how many.
    size_t iItemCount = 0, iMet = 0;
    bool iEndOnceAllMet = false;
    std::vector<char> iMeets;
    std::vector<TChain> iChains;
    std::vector<uint32_t> iChainFirst;  // per ring its first chain, and the end at the last
    std::vector<TFace> iFaces;          // linking: per chain on the line, the face right of it
    std::vector<char> iTakenOut;        // per item, once off the line (or to be)
    std::vector<uint32_t> iPendingTakeOut;
    bool iFacesLost = false;  // faces are no longer set once an item is taken out
    std::vector<TMinimum> iMinima;
    TPointHeap iHeap;
    std::optional<TCrossingQueue> iCrossings;  // linking
    Point iAt;                                 // the point the sweep passes
    TStatusNodes iNodes;
    TStatus iStatus;
    // Per lowest point in turn (chains 2k and 2k + 1 start at point k), the chain left of it
    // where it was reached, and those reached in order.
    static constexpr uint32_t kNoChain = UINT32_MAX, kNotStarted = UINT32_MAX - 1;
    std::vector<uint32_t> iLeftOfStart;
    std::vector<uint32_t> iStarts;
    // Scratch.
    std::vector<uint32_t> iBlock, iLeaving, iVisitItem;
    std::vector<TTurn> iTurns;
};

// Whether two edges of a ring of a few edges (its points that differ from the point before
// them, in turn) meet other than where one follows the other: each pair checked, cheaper
// than a sweep where there are so few.
bool FewEdgesMeet(const Point* points, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Point &a = points[i], &b = points[(i + 1) % n];
        for (size_t j = i + 1; j < n; ++j) {
            const Point &c = points[j], &d = points[(j + 1) % n];
            if (j == i + 1 || (i == 0 && j + 1 == n)) {
                // Edges that follow one another meet beyond their common point where the
                // second goes back along the first.
                const Point &from = j == i + 1 ? a : c, &at = j == i + 1 ? b : a, &to = j == i + 1 ? d : b;
                if (TurnSign(from, at, to) == 0 && __int128(int64_t(at.x) - from.x) * (int64_t(to.x) - at.x) +
                                                           __int128(int64_t(at.y) - from.y) * (int64_t(to.y) - at.y) <
                                                       0)
                    return true;
                continue;
            }
            if (SegmentsMeet(a, b, c, d)) return true;
        }
    }
    return false;
}
bool FewEdgesMeet(const TRingSet& rings) {
    Point points[kFewEdges];
    size_t k = 0;
    rings.ForEachEdge(0, [&](const Point& a, const Point&) { points[k++] = a; });
    return FewEdgesMeet(points, k);
}

}  // namespace

bool RingMeetsItself(const ContourView& ring) {
    const size_t n = ring.PointCount();
    if (n > kFewEdges) return RingEdgesMeet(TRingSet({ring}), nullptr, nullptr);
    Point points[kFewEdges];
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        const Point p = ring.Point(i).ToPoint();
        if (k > 0 && points[k - 1] == p) continue;
        points[k++] = p;
    }
    while (k > 1 && points[k - 1] == points[0]) --k;
    return k >= 3 && FewEdgesMeet(points, k);
}

bool RingEdgesMeet(const TRingSet& rings, std::vector<size_t>* around, std::vector<size_t>* depths) {
    if (rings.RingCount() == 1 && rings.EdgeCount(0) <= kFewEdges) {
        if (FewEdgesMeet(rings)) return true;
        if (around) {
            around->assign(1, kNoRing);
            depths->assign(1, 0);
        }
        return false;
    }
    TChainSweep<false> sweep(rings, nullptr);
    if (sweep.Run()) return true;
    if (around) {
        TRingItems record;
        sweep.Record(record.reach, record.reached);
        RingsAround(record, rings.RingCount(), nullptr, *around, nullptr, depths);
    }
    return false;
}

TRingItems SweepRingItems(const TRingSet& rings, const std::vector<size_t>& itemFirst,
                          const std::vector<char>* fillsInside, TSweepEnd end, TTakeOut takeOut,
                          const std::vector<char>* mayTakeOut) {
    const size_t items = itemFirst.size() - 1;
    TRingItems out{TItemUnion(items), TItemUnion(items), std::vector<char>(items, 0), {}, {}, false, false};
    const TLinking linking{itemFirst, fillsInside, end, takeOut, mayTakeOut, out};
    TChainSweep<true> sweep(rings, &linking);
    sweep.Run();
    sweep.Record(out.reach, out.reached);
    out.facesLost = sweep.FacesLost();
    if (!out.endedEarly && out.facesLost) {
        // The areas the items left share are found by a sweep of them alone: one in another
        // has no edge to meet it by.
        const std::vector<uint32_t> left = sweep.ItemsLeft();
        if (left.size() > 1) {
            std::vector<ContourView> views;
            std::vector<char> fills;
            std::vector<size_t> first{0};
            for (const uint32_t k : left) {
                for (size_t r = itemFirst[k]; r < itemFirst[k + 1]; ++r) {
                    views.push_back(rings.Ring(r));
                    fills.push_back((*fillsInside)[r]);
                }
                first.push_back(views.size());
            }
            TRingItems alone = SweepRingItems(TRingSet(std::move(views)), first, &fills);
            for (uint32_t i = 0; i < left.size(); ++i) {
                out.meeting.Join(left[i], left[alone.meeting.Find(i)]);
                out.nearby.Join(left[i], left[alone.nearby.Find(i)]);
                if (alone.selfMeeting[i]) out.selfMeeting[left[i]] = 1;
            }
        }
    }
    return out;
}

void RingsAround(const TRingItems& sweep, size_t ringCount, const std::vector<char>* leftOut,
                 std::vector<size_t>& around, std::vector<char>* unknown, std::vector<size_t>* depths) {
    around.assign(ringCount, kNoRing);
    if (unknown) unknown->assign(ringCount, 0);
    if (depths) depths->assign(ringCount, 0);
    // Each ring is reached after the rings whose chains lie on the line where it starts.
    for (const uint32_t r : sweep.reached) {
        const TRingReach& at = sweep.reach[r];
        size_t ring = kNoRing;
        bool lost = false;
        if (at.left != kNoRing) {
            if (leftOut && (*leftOut)[at.left]) {
                lost = true;
            } else if (at.insideLeft) {
                ring = at.left;
            } else {
                ring = around[at.left];
                lost = unknown && (*unknown)[at.left];
            }
        }
        around[r] = ring;
        if (unknown) (*unknown)[r] = lost;
        if (depths) (*depths)[r] = ring == kNoRing ? 0 : (*depths)[ring] + 1;
    }
}

}  // namespace OrvalisCore
