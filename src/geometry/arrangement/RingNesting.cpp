#include "geometry/arrangement/RingNesting.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory_resource>
#include <set>

#include "geometry/Line.h"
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

// The sweep over the rings' monotone chains. Every point of a ring is met once: the lowest
// points of chains from a sorted list, the others from a heap of the chains on the line by
// the upper end of their edge on the line. Where a point lies on nothing but its own chain
// (most points), the chain passes to its next edge in place; elsewhere the chains through
// the point are taken off the line and those going on above it put back in the order of
// their directions. Two edges that cross are neighbours on the line before the sweep passes
// their crossing, and edges that touch meet at a point the sweep stops at, so checking each
// new pair of neighbours and each point finds whether any meet.
class TChainSweep {
public:
    // groupFirst null: the sweep stops at the first meeting of any kind. Otherwise the groups
    // of rings it gives are taken out where they cross, run along one another or cross at a
    // point, and the sweep goes on.
    TChainSweep(const TRingSet& rings, const std::vector<size_t>* groupFirst)
        : iRings(rings), iGrouped(groupFirst != nullptr), iStatus(TOrder({this}, &iAt), &iNodes) {
        const size_t ringCount = rings.RingCount();
        iRingGroup.assign(ringCount, 0);
        if (groupFirst) {
            iRemoved.assign(groupFirst->size() - 1, 0);
            for (size_t g = 0; g + 1 < groupFirst->size(); ++g)
                for (size_t r = (*groupFirst)[g]; r < (*groupFirst)[g + 1]; ++r) iRingGroup[r] = uint32_t(g);
            iGroupFirst = groupFirst;
        }
        iChainFirst.assign(ringCount + 1, 0);
        for (size_t r = 0; r < ringCount; ++r) {
            AddChains(r);
            iChainFirst[r + 1] = uint32_t(iChains.size());
        }
        std::sort(iMinima.begin(), iMinima.end(), [](const TMinimum& a, const TMinimum& b) { return a.key < b.key; });
    }

    // Sweeps the rings: whether any meet (stopping there) when not grouped.
    bool Run() {
        iLeftOfStart.assign(iChains.size() / 2, kNotStarted);
        size_t nextMinimum = 0;
        std::vector<uint32_t> arriving, starting;
        while (nextMinimum < iMinima.size() || !iHeap.Empty()) {
            uint64_t key = nextMinimum < iMinima.size() ? iMinima[nextMinimum].key : UINT64_MAX;
            if (!iHeap.Empty()) key = std::min(key, iHeap.TopKey());
            iAt = PointOfKey(key);
            // Most points pass one chain from one edge to the next, with nothing else there.
            const bool minimumHere = nextMinimum < iMinima.size() && iMinima[nextMinimum].key == key;
            if (!minimumHere && !iHeap.TopShared()) {
                const uint32_t c = iHeap.TopChain();
                bool passed = false;
                if (iChains[c].state == kOnLine && iChains[c].left > 0 && !PassAlong(c, passed)) return true;
                if (passed) {
                    if (iGrouped) SettleTakenOut();
                    continue;
                }
            }
            arriving.clear();
            starting.clear();
            for (; nextMinimum < iMinima.size() && iMinima[nextMinimum].key == key; ++nextMinimum) {
                if (!Removed(iChains[iMinima[nextMinimum].chain].ring)) starting.push_back(uint32_t(nextMinimum));
            }
            for (; !iHeap.Empty() && iHeap.TopKey() == key; iHeap.Pop()) {
                if (iChains[iHeap.TopChain()].state == kOnLine) arriving.push_back(iHeap.TopChain());
            }
            if (arriving.empty() && starting.empty()) continue;
            if (!Visit(arriving, starting)) return true;
        }
        return false;
    }

    // For each ring, the ring directly around it (kNoRing for none; kUnreached where its
    // group was taken out below its lowest point), and (when given) the number of rings
    // around it: at its lowest point (the leftmost of its starts there, where it touches
    // itself), the ring of the chain left of it where the point lies inside that ring, else
    // the ring around that one. A ring of a group taken out may cross
    // itself or others above, so that the side of its edge tells nothing, nor what lies round
    // its own lowest point (it may cross rings that stay above where it was taken out): the
    // rings look past the chain, to what lies round the point where that chain started.
    // Nothing that stays crosses the chain below the point, so the rings that stay round the
    // two are the same. The chains' starts are taken in the order passed, each looking only
    // at rings and starts passed before it.
    void Nesting(std::vector<size_t>& around, std::vector<size_t>* depths) const {
        around.assign(iRings.RingCount(), kUnreached);
        if (depths) depths->assign(iRings.RingCount(), 0);
        std::vector<size_t> startAround(iLeftOfStart.size(), kNoRing);
        for (const uint32_t start : iStarts) {
            const uint32_t left = iLeftOfStart[start];
            size_t ring = kNoRing;
            if (left != kNoChain) {
                const TChain& outside = iChains[left];
                // An edge going up in a clockwise ring, or down in an anticlockwise one, has
                // the ring's inside on its right.
                if (Removed(outside.ring)) {
                    ring = startAround[left / 2];
                } else if (outside.forward != iRings.Anticlockwise(outside.ring)) {
                    ring = outside.ring;
                } else {
                    ring = around[outside.ring];
                }
            }
            startAround[start] = ring;
            const uint32_t r = iChains[2 * start].ring;
            if (around[r] != kUnreached) continue;
            around[r] = ring;
            if (depths) (*depths)[r] = ring == kNoRing ? 0 : (*depths)[ring] + 1;
        }
    }

    // Per group, whether it was taken out.
    std::vector<char> TakeRemoved() { return std::move(iRemoved); }

private:
    enum : uint8_t { kWaiting, kOnLine, kDone, kTakenOut };

    struct TChainSegments {
        const TChainSweep* sweep;
        const Point& Lo(uint32_t c) const { return sweep->iChains[c].lo; }
        const Point& Hi(uint32_t c) const { return sweep->iChains[c].hi; }
    };
    using TOrder = TSweepOrder<TChainSegments>;
    using TStatus = std::pmr::set<uint32_t, TOrder>;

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
        TStatus::iterator where;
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

    bool Removed(size_t ring) const { return iGrouped && iRemoved[iRingGroup[ring]]; }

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
    // Whether the edges of chains c and d cross at a point inside both.
    bool Cross(uint32_t c, uint32_t d) const {
        const TChain& e = iChains[c];
        const TChain& f = iChains[d];
        if (std::max(e.lo.x, e.hi.x) < std::min(f.lo.x, f.hi.x) || std::max(f.lo.x, f.hi.x) < std::min(e.lo.x, e.hi.x))
            return false;
        const int a = TurnSign(f.lo, f.hi, e.lo), b = TurnSign(f.lo, f.hi, e.hi);
        if (a == 0 || b == 0 || a == b) return false;
        const int c2 = TurnSign(e.lo, e.hi, f.lo), d2 = TurnSign(e.lo, e.hi, f.hi);
        return c2 != 0 && d2 != 0 && c2 != d2;
    }

    // Checks two chains that became neighbours on the line: false (stop) when they meet and
    // the sweep stops at meetings; grouped, their groups are taken out where they cross.
    bool CheckNeighbours(uint32_t c, uint32_t d) {
        if (!iGrouped) return !Meet(c, d);
        if (Cross(c, d)) {
            TakeOut(iRingGroup[iChains[c].ring]);
            TakeOut(iRingGroup[iChains[d].ring]);
        }
        return true;
    }
    bool CheckAround(TStatus::iterator it) {
        if (it != iStatus.begin() && !CheckNeighbours(*std::prev(it), *it)) return false;
        if (std::next(it) != iStatus.end() && !CheckNeighbours(*it, *std::next(it))) return false;
        return true;
    }

    void TakeOut(uint32_t group) {
        if (iRemoved[group]) return;
        iRemoved[group] = 1;
        iPendingGroups.push_back(group);
    }
    // Takes the chains of the groups taken out off the line, and checks the chains that
    // become neighbours there (which may take out more).
    void SettleTakenOut() {
        std::vector<uint32_t> joined;
        while (!iPendingGroups.empty()) {
            const uint32_t group = iPendingGroups.back();
            iPendingGroups.pop_back();
            const size_t first = iChainFirst[(*iGroupFirst)[group]], end = iChainFirst[(*iGroupFirst)[group + 1]];
            for (size_t c = first; c < end; ++c) {
                TChain& chain = iChains[c];
                if (chain.state == kOnLine) {
                    const TStatus::iterator next = iStatus.erase(chain.where);
                    if (next != iStatus.end()) joined.push_back(*next);
                }
                chain.state = kTakenOut;
            }
            for (const uint32_t c : joined) {
                if (iChains[c].state != kOnLine) continue;
                const TStatus::iterator it = iChains[c].where;
                if (it != iStatus.begin()) CheckNeighbours(*std::prev(it), c);
            }
            joined.clear();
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
        if (iGrouped) SettleTakenOut();
        return true;
    }

    // The chain at the top of the heap passes from its edge to the next, where no other edge
    // holds the point: the end of the next edge takes the place of this one's.
    bool PassAlong(uint32_t c, bool& passed) {
        const TStatus::iterator it = iChains[c].where;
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
        TStatus::iterator first = iChains[c].where, second = iChains[d].where;
        if (std::next(second) == first) std::swap(first, second);
        if (std::next(first) != second) return true;
        const TStatus::iterator before = first == iStatus.begin() ? iStatus.end() : std::prev(first);
        const TStatus::iterator after = std::next(second);
        if (before != iStatus.end() && OnEdge(*before)) return true;
        if (after != iStatus.end() && OnEdge(*after)) return true;
        // Arriving along one line, the ring turns back along itself.
        if (TurnSign(iAt, iChains[c].lo, iChains[d].lo) == 0) {
            if (!iGrouped) return false;
            return true;
        }
        iStatus.erase(first);
        iStatus.erase(second);
        iChains[c].state = iChains[d].state = kDone;
        passed = true;
        if (before != iStatus.end() && after != iStatus.end()) return CheckNeighbours(*before, *after);
        return true;
    }
    // Two chains of a ring leave its lowest point, where no edge on the line holds it.
    bool PassLowest(uint32_t c, bool& passed) {
        const TStatus::iterator right = iStatus.lower_bound(iAt);
        if (right != iStatus.end() && OnEdge(*right)) return true;
        const TChain& forward = iChains[c];
        const TChain& backward = iChains[c + 1];
        const Point forwardHi = iRings.At(forward.ring, iRings.Step(forward.ring, forward.next, false));
        const Point backwardHi = iRings.At(backward.ring, iRings.Step(backward.ring, backward.next, true));
        // Leaving along one line, the ring turns back along itself.
        if (TurnSign(iAt, forwardHi, backwardHi) == 0) {
            if (!iGrouped) return false;
            return true;
        }
        Start(c);
        Start(c + 1);
        const uint32_t first = LeftAbove(iAt, forwardHi, iAt, backwardHi) ? c : c + 1;
        const uint32_t second = first ^ 1;
        iChains[first].where = iStatus.emplace_hint(right, first);
        iChains[second].where = iStatus.emplace_hint(right, second);
        passed = true;
        if (iChains[first].where != iStatus.begin() && !CheckNeighbours(*std::prev(iChains[first].where), first))
            return false;
        if (right != iStatus.end() && !CheckNeighbours(second, *right)) return false;
        if (iGrouped) SettleTakenOut();
        Reach(first);
        return true;
    }

    // The start of chain c, on the line and the left of the two leaving a lowest point in
    // turn, reached: the chain left of it.
    void Reach(uint32_t c) {
        const TChain& chain = iChains[c];
        if (chain.state != kOnLine || iLeftOfStart[c / 2] != kNotStarted) return;
        iLeftOfStart[c / 2] = chain.where == iStatus.begin() ? kNoChain : *std::prev(chain.where);
        iStarts.push_back(c / 2);
    }

    bool OnEdge(uint32_t c) const { return TurnSign(iChains[c].lo, iChains[c].hi, iAt) == 0; }

    bool VisitMany(const std::vector<uint32_t>& arriving, const std::vector<uint32_t>& starting) {
        // The chains on the line whose edges hold the point: those arriving, and those
        // passing through it.
        TStatus::iterator first = iStatus.lower_bound(iAt);
        TStatus::iterator last = first;
        std::vector<uint32_t>& block = iBlock;
        block.clear();
        for (; last != iStatus.end() && OnEdge(*last); ++last) block.push_back(*last);
        // The visits of the point (a ring passing it, reaching its highest or leaving its
        // lowest point there, or an edge passing through it), each chain marked with its own.
        uint32_t visits = 0;
        bool folded = false;  // a ring turning back along its own line
        for (const uint32_t c : block) iChains[c].visit = UINT32_MAX;
        for (const uint32_t c : arriving) {
            TChain& chain = iChains[c];
            if (chain.visit != UINT32_MAX) continue;
            chain.visit = visits;
            if (chain.left == 0) {
                TChain& sibling = iChains[chain.sibling];
                sibling.visit = visits;
                if (TurnSign(iAt, chain.lo, sibling.lo) == 0) folded = true;
            }
            ++visits;
        }
        for (const uint32_t c : block)
            if (iChains[c].visit == UINT32_MAX) iChains[c].visit = visits++;
        // The arriving chains lie among those holding the point, the line being in order.
        size_t arrivingInBlock = 0;
        for (const uint32_t c : arriving) iChains[c].arrived = true;
        for (const uint32_t c : block) arrivingInBlock += iChains[c].arrived;
        if (arrivingInBlock != arriving.size()) folded = true;
        for (const uint32_t m : starting) {
            iChains[iMinima[m].chain].visit = visits;
            iChains[iMinima[m].chain + 1].visit = visits++;
        }

        if ((visits > 1 || folded) && !iGrouped) return false;

        // The chains going on above the point, left to right.
        std::vector<uint32_t>& leaving = iLeaving;
        leaving.clear();
        for (const uint32_t c : arriving) iStatus.erase(iChains[c].where);
        for (const uint32_t c : block) {
            if (iChains[c].arrived) continue;
            iStatus.erase(iChains[c].where);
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
        const auto leftAbove = [&](uint32_t c, uint32_t d) {
            const TChain &e = iChains[c], &f = iChains[d];
            if (LeftAbove(e.lo, e.hi, f.lo, f.hi)) return true;
            return !LeftAbove(f.lo, f.hi, e.lo, e.hi) && c < d;
        };
        std::sort(leaving.begin(), leaving.end(), leftAbove);
        // Two edges leaving the point along one line run along one another.
        bool along = false;
        for (size_t k = 0; k + 1 < leaving.size(); ++k) {
            const TChain &e = iChains[leaving[k]], &f = iChains[leaving[k + 1]];
            if (TurnSign(e.lo, e.hi, f.hi) == 0) along = true;
        }
        const bool meeting = visits > 1 || folded || along;
        if (meeting && !iGrouped) return false;

        // The first chain right of the point, and the one left of it.
        const TStatus::iterator right = iStatus.lower_bound(iAt);
        const TStatus::iterator left = right == iStatus.begin() ? iStatus.end() : std::prev(right);
        for (const uint32_t c : leaving) iChains[c].where = iStatus.emplace_hint(right, c);
        // Ends of visits round the point, anticlockwise from the right: the edges leaving it
        // from right to left, then those reaching it from left to right. Where visits touch
        // and do not cross, each visit's two ends lie next to one another once the visits
        // between them are taken away.
        if (meeting) {
            bool crossing = folded || along;
            if (!crossing) {
                std::vector<uint32_t>& stack = iStack;
                stack.clear();
                const auto pass = [&](uint32_t c) {
                    const uint32_t v = iChains[c].visit;
                    if (!stack.empty() && stack.back() == v) {
                        stack.pop_back();
                    } else {
                        stack.push_back(v);
                    }
                };
                for (size_t k = leaving.size(); k-- > 0;) pass(leaving[k]);
                for (const uint32_t c : block) pass(c);
                crossing = !stack.empty();
            }
            if (crossing) {
                for (const uint32_t c : arriving) TakeOut(iRingGroup[iChains[c].ring]);
                for (const uint32_t c : block) TakeOut(iRingGroup[iChains[c].ring]);
                for (const uint32_t c : leaving) TakeOut(iRingGroup[iChains[c].ring]);
            }
        }
        // The new neighbours.
        if (leaving.empty()) {
            if (left != iStatus.end() && right != iStatus.end() && !CheckNeighbours(*left, *right)) return false;
        } else {
            if (!CheckAround(iChains[leaving.front()].where)) return false;
            if (!CheckAround(iChains[leaving.back()].where)) return false;
        }
        if (iGrouped) SettleTakenOut();
        // The rings reached at their lowest point here, left to right.
        for (const uint32_t c : leaving) Reach(c);
        return true;
    }

    const TRingSet& iRings;
    const bool iGrouped;
    const std::vector<size_t>* iGroupFirst = nullptr;
    std::vector<uint32_t> iRingGroup;
    std::vector<char> iRemoved;
    std::vector<uint32_t> iPendingGroups;
    std::vector<TChain> iChains;
    std::vector<uint32_t> iChainFirst;  // per ring its first chain, and the end at the last
    std::vector<TMinimum> iMinima;
    TPointHeap iHeap;
    Point iAt;  // the point the sweep passes
    TStatusNodes iNodes;
    TStatus iStatus;
    // Per lowest point in turn (chains 2k and 2k + 1 start at point k), the chain left of it
    // where it was reached, and those reached in order.
    static constexpr uint32_t kNoChain = UINT32_MAX, kNotStarted = UINT32_MAX - 1;
    std::vector<uint32_t> iLeftOfStart;
    std::vector<uint32_t> iStarts;
    // Scratch.
    std::vector<uint32_t> iBlock, iLeaving, iStack;
    std::vector<TTurn> iTurns;
};

}  // namespace

namespace {

// Whether two edges of one ring of a few edges meet other than where one follows the other:
// each pair checked, cheaper than a sweep where there are so few.
constexpr size_t kFewEdges = 8;
bool FewEdgesMeet(const TRingSet& rings) {
    Point points[kFewEdges];
    const size_t n = rings.EdgeCount(0);
    size_t k = 0;
    rings.ForEachEdge(0, [&](const Point& a, const Point&) { points[k++] = a; });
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

}  // namespace

bool RingEdgesMeet(const TRingSet& rings, std::vector<size_t>* around, std::vector<size_t>* depths) {
    if (rings.RingCount() == 1 && rings.EdgeCount(0) <= kFewEdges) {
        if (FewEdgesMeet(rings)) return true;
        if (around) {
            around->assign(1, kNoRing);
            depths->assign(1, 0);
        }
        return false;
    }
    TChainSweep sweep(rings, nullptr);
    if (sweep.Run()) return true;
    if (around) {
        sweep.Nesting(*around, depths);
        // Rings that enclose nothing were never reached.
        for (size_t& ring : *around)
            if (ring == kUnreached) ring = kNoRing;
    }
    return false;
}

TRingGroupSweep SweepRingGroups(const TRingSet& rings, const std::vector<size_t>& groupFirst) {
    TRingGroupSweep result;
    TChainSweep sweep(rings, &groupFirst);
    sweep.Run();
    sweep.Nesting(result.around, nullptr);
    result.takenOut = sweep.TakeRemoved();
    return result;
}

}  // namespace OrvalisCore
