#pragma once
// The crossings ahead of a plane sweep whose line may hold segments that cross (Bentley and
// Ottmann): where two neighbours on the line cross ahead, the sweep stops there and swaps
// them. The snap rounding sweep and the sweep that finds which rings meet share it. A
// crossing is a point with rational coordinates, ordered exactly against the sweep's other
// crossings and its vertices (geometry/arrangement/ExactArithmetic.h); doubles order most of
// them without the fractions.
//
// The queue holds at most one crossing for each segment: where it crosses its right
// neighbour, if they draw together. A pair that stops being neighbours takes its crossing
// out, so the queue's size never grows with the crossings the sweep meets.
//
// Failures: nothing but std::bad_alloc.

#include <cmath>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "geometry/Line.h"
#include "geometry/arrangement/ExactArithmetic.h"
#include "geometry/arrangement/SweepOrder.h"

namespace OrvalisCore {

// A point where two segments cross (a left of b along the sweep line before it), or a
// vertex, with its coordinates as doubles: within 3.4e-16 of their value relative to it.
struct TCrossingEvent {
    TRationalPoint at;
    double x = 0, y = 0;
    uint32_t a = 0, b = 0;

    TCrossingEvent() = default;
    TCrossingEvent(const TRationalPoint& point, uint32_t first, uint32_t second)
        : at(point), x(double(point.x) / double(point.d)), y(double(point.y) / double(point.d)), a(first), b(second) {}
};

// The sign of a - b for values known within a relative 3.4e-16 as ea and eb, or 0 where that
// cannot tell.
inline int ApproximateSign(double ea, double eb) {
    const double difference = ea - eb;
    if (std::fabs(difference) <= 1e-15 * (std::fabs(ea) + std::fabs(eb))) return 0;
    return difference > 0 ? 1 : -1;
}

// The order of two crossings along the sweep, exactly.
inline int CompareEvents(const TCrossingEvent& p, const TCrossingEvent& q) {
    if (int s = ApproximateSign(p.y, q.y)) return s;
    // A pair queued twice gives the same fractions.
    if (p.at.d == q.at.d && p.at.x == q.at.x && p.at.y == q.at.y) return 0;
    if (int s = SignOfProductDifference(p.at.y, q.at.d, q.at.y, p.at.d)) return s;
    if (int s = ApproximateSign(p.x, q.x)) return s;
    return SignOfProductDifference(p.at.x, q.at.d, q.at.x, p.at.d);
}

// Where segment s (left) and t (right, its neighbour on the sweep line) cross ahead: where
// their insides cross and s's direction turns anticlockwise into t's, so that they draw
// together. False where they do not (parallel, drawing apart, or meeting at an end).
inline bool CrossingAhead(const TSweepSegment& s, const TSweepSegment& t, TRationalPoint& at) {
    const __int128 denominator = __int128(s.Dx()) * t.Dy() - __int128(s.Dy()) * t.Dx();
    if (denominator <= 0) return false;
    // Quick rejection of segments apart across the sweep line.
    if (std::max(s.lo.x, s.hi.x) < std::min(t.lo.x, t.hi.x)) return false;
    const int o1 = TurnSign(s.lo, s.hi, t.lo), o2 = TurnSign(s.lo, s.hi, t.hi);
    if (o1 == 0 || o2 == 0 || o1 == o2) return false;
    const int o3 = TurnSign(t.lo, t.hi, s.lo), o4 = TurnSign(t.lo, t.hi, s.hi);
    if (o3 == 0 || o4 == 0 || o3 == o4) return false;
    const __int128 ex = int64_t(t.lo.x) - s.lo.x, ey = int64_t(t.lo.y) - s.lo.y;
    const __int128 numerator = ex * t.Dy() - ey * t.Dx();
    at = TRationalPoint(__int128(s.lo.x) * denominator + s.Dx() * numerator,
                        __int128(s.lo.y) * denominator + s.Dy() * numerator, denominator);
    return true;
}

// Whether segment s passes through the crossing: most neighbours lie clearly beside it, as
// doubles tell. The crossing lies within the segment's heights (the sweep has met no end of
// it yet), so lying on its line is enough.
inline bool PassesThrough(const TSweepSegment& s, const TCrossingEvent& crossing) {
    const double dx = double(s.Dx()), dy = double(s.Dy());
    const double u = crossing.y - s.lo.y, v = crossing.x - s.lo.x;
    const double side = dx * u - dy * v;
    const double bound = 1e-14 * (std::fabs(dx) * (std::fabs(crossing.y) + std::fabs(double(s.lo.y))) +
                                  std::fabs(dy) * (std::fabs(crossing.x) + std::fabs(double(s.lo.x))));
    if (std::fabs(side) > bound) return false;
    return SideOfLine(s.lo, s.hi, crossing.at) == 0;
}

// The crossings ahead, first first: a binary heap of small records (a crossing's coordinates
// as doubles and its slot) over the crossings kept in slots, which are reused once taken;
// each segment knows its crossing's slot, and each slot its place in the heap.
class TCrossingQueue {
public:
    TCrossingQueue(size_t segments, std::pmr::memory_resource* memory)
        : iHeap(memory), iSlots(memory), iPlace(memory), iFree(memory), iSlotOf(segments, kNoSlot, memory) {}

    bool Empty() const { return iHeap.empty(); }
    const TCrossingEvent& Top() const { return iSlots[iHeap.front().slot]; }
    // Where a crosses its right neighbour b ahead (replacing what a crossed before).
    void Push(const TRationalPoint& at, uint32_t a, uint32_t b) {
        Remove(a);
        uint32_t slot;
        if (iFree.empty()) {
            slot = uint32_t(iSlots.size());
            iSlots.emplace_back(at, a, b);
            iPlace.push_back(0);
        } else {
            slot = iFree.back();
            iFree.pop_back();
            iSlots[slot] = TCrossingEvent(at, a, b);
        }
        iSlotOf[a] = slot;
        iHeap.push_back({iSlots[slot].y, iSlots[slot].x, slot});
        iPlace[slot] = uint32_t(iHeap.size() - 1);
        Up(iHeap.size() - 1);
    }
    // Takes out the crossing of a with its right neighbour, if queued: they are no longer
    // neighbours.
    void Remove(uint32_t a) {
        const uint32_t slot = iSlotOf[a];
        if (slot == kNoSlot) return;
        Take(iPlace[slot]);
    }
    TCrossingEvent Pop() {
        const TCrossingEvent event = Top();
        Take(0);
        return event;
    }

private:
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    struct TNode {
        double y, x;
        uint32_t slot;
    };
    bool Later(const TNode& p, const TNode& q) const {
        if (int s = ApproximateSign(p.y, q.y)) return s > 0;
        return CompareEvents(iSlots[p.slot], iSlots[q.slot]) > 0;
    }
    void Set(size_t place, const TNode& node) {
        iHeap[place] = node;
        iPlace[node.slot] = uint32_t(place);
    }
    void Up(size_t place) {
        const TNode node = iHeap[place];
        while (place > 0) {
            const size_t parent = (place - 1) / 2;
            if (!Later(iHeap[parent], node)) break;
            Set(place, iHeap[parent]);
            place = parent;
        }
        Set(place, node);
    }
    void Down(size_t place) {
        const TNode node = iHeap[place];
        for (;;) {
            size_t child = 2 * place + 1;
            if (child >= iHeap.size()) break;
            if (child + 1 < iHeap.size() && Later(iHeap[child], iHeap[child + 1])) ++child;
            if (!Later(node, iHeap[child])) break;
            Set(place, iHeap[child]);
            place = child;
        }
        Set(place, node);
    }
    // Takes the record at that place out of the heap, and frees its slot.
    void Take(size_t place) {
        const uint32_t slot = iHeap[place].slot;
        iSlotOf[iSlots[slot].a] = kNoSlot;
        iFree.push_back(slot);
        const TNode last = iHeap.back();
        iHeap.pop_back();
        if (place == iHeap.size()) return;
        Set(place, last);
        if (place > 0 && Later(iHeap[(place - 1) / 2], last))
            Up(place);
        else
            Down(place);
    }

    std::pmr::vector<TNode> iHeap;
    std::pmr::vector<TCrossingEvent> iSlots;
    std::pmr::vector<uint32_t> iPlace;  // per slot, its place in the heap
    std::pmr::vector<uint32_t> iFree;
    std::pmr::vector<uint32_t> iSlotOf;  // per segment, the slot of its crossing
};

}  // namespace OrvalisCore
