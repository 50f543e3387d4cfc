#pragma once
// The order of segments along a plane sweep's line, shared by the sweeps that find where
// segments cross and that trace the faces of segments that no longer do. The sweep moves
// upwards through points in the order of CompareSweepOrder (lower first, then further
// left): its line is horizontal but for an infinitesimal tilt, so that every segment, a
// horizontal one too, runs from its lower end to its upper end across it, and two points
// of one height are met left to right. The status of a sweep holds the segments that its
// line crosses, left to right; this order compares a segment being inserted at the
// sweep's point with those already there, exactly.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "base/Point.h"
#include "geometry/arrangement/ExactArithmetic.h"
#include "geometry/Line.h"

namespace OrvalisCore {

// A point's place in the sweep's order as one number.
inline uint64_t SweepKey(const Point& p) {
    return uint64_t(uint32_t(p.y) ^ 0x80000000u) << 32 | (uint32_t(p.x) ^ 0x80000000u);
}

// A point on the half grid, (x2 / 2, y2 / 2): the corners and edge midpoints of the unit
// squares round grid points.
struct THalfPoint {
    int64_t x2 = 0;
    int64_t y2 = 0;
};

// The side of the line through a towards b on which p lies: 1 left, -1 right, 0 on it.
inline int SideOfLine(const Point& a, const Point& b, const THalfPoint& p) {
    const __int128 turn = __int128(int64_t(b.x) - a.x) * (p.y2 - 2 * int64_t(a.y)) -
                          __int128(int64_t(b.y) - a.y) * (p.x2 - 2 * int64_t(a.x));
    return turn > 0 ? 1 : turn < 0 ? -1 : 0;
}

// A segment from its lower end to its upper end in the sweep's order.
struct TSweepSegment {
    Point lo, hi;

    // Its direction, hi - lo, in 64 bits.
    int64_t Dx() const { return int64_t(hi.x) - lo.x; }
    int64_t Dy() const { return int64_t(hi.y) - lo.y; }
};

// Whether a segment from lo towards hiE lies left of one towards hiF just above their
// common point lo: hiF's direction turns clockwise from hiE's. Both point upwards, so this
// is a strict order on directions; one direction (the two along one line) is no answer.
inline bool LeftAbove(const Point& loE, const Point& hiE, const Point& loF, const Point& hiF) {
    return __int128(int64_t(hiE.x) - loE.x) * (int64_t(hiF.y) - loF.y) -
               __int128(int64_t(hiE.y) - loE.y) * (int64_t(hiF.x) - loF.x) <
           0;
}
inline bool LeftAbove(const TSweepSegment& e, const TSweepSegment& f) { return LeftAbove(e.lo, e.hi, f.lo, f.hi); }

// Segments as TSweepSegment records.
struct TSweepSegments {
    const TSweepSegment* segments;
    const Point& Lo(uint32_t e) const { return segments[e].lo; }
    const Point& Hi(uint32_t e) const { return segments[e].hi; }
};

// The status's order over segments that TSegments gives (Lo(e) and Hi(e)). Compares a
// segment through the sweep's point `at` (being inserted) with one that does not pass
// through it, by the side of that segment on which `at` lies; two segments through `at` by
// their directions above it, then by their numbers. Points compare as lying strictly left
// or right of a segment (heterogeneous lookup).
template <class TSegments>
class TSweepOrder {
public:
    using is_transparent = void;

    TSweepOrder(TSegments segments, const Point* at) : iSegments(segments), iAt(at) {}

    bool operator()(uint32_t e, uint32_t f) const {
        if (e == f) return false;
        const Point &loE = iSegments.Lo(e), &hiE = iSegments.Hi(e);
        const Point &loF = iSegments.Lo(f), &hiF = iSegments.Hi(f);
        const int sideE = TurnSign(loE, hiE, *iAt);
        const int sideF = TurnSign(loF, hiF, *iAt);
        if (sideE == 0 && sideF == 0) {
            if (LeftAbove(loE, hiE, loF, hiF)) return true;
            return !LeftAbove(loF, hiF, loE, hiE) && e < f;
        }
        // e passes through `at`: e lies left of f when `at` does. f passes through it: e lies
        // left when `at` lies right of e.
        return sideE == 0 ? sideF > 0 : sideE < 0;
    }
    template <class TPoint>
    bool operator()(uint32_t e, const TPoint& p) const {
        return Side(e, p) < 0;
    }
    template <class TPoint>
    bool operator()(const TPoint& p, uint32_t e) const {
        return Side(e, p) > 0;
    }

private:
    int Side(uint32_t e, const Point& p) const { return TurnSign(iSegments.Lo(e), iSegments.Hi(e), p); }
    template <class TPoint>
    int Side(uint32_t e, const TPoint& p) const {
        return SideOfLine(iSegments.Lo(e), iSegments.Hi(e), p);
    }

    TSegments iSegments;
    const Point* iAt;
};

// The memory of a sweep's status: its nodes, all of one size, handed out from blocks that
// double as the status grows and kept on a free list when erased, so that a sweep through
// n segments allocates O(log n) times. Blocks, and requests of another size, come from the
// upstream memory.
class TStatusNodes final : public std::pmr::memory_resource {
public:
    explicit TStatusNodes(std::pmr::memory_resource* upstream = std::pmr::get_default_resource())
        : iUpstream(upstream), iBlocks(upstream) {}
    ~TStatusNodes() override {
        size_t slots = kFirstBlock;
        for (std::byte* block : iBlocks) {
            iUpstream->deallocate(block, slots * kSlot, alignof(std::max_align_t));
            slots *= 2;
        }
    }
    TStatusNodes(const TStatusNodes&) = delete;
    TStatusNodes& operator=(const TStatusNodes&) = delete;

private:
    static constexpr size_t kSlot = 48;  // a tree node of a 32-bit key, with room to spare
    static constexpr size_t kFirstBlock = 32;
    struct TFree {
        TFree* next;
    };

    void* do_allocate(size_t bytes, size_t alignment) override {
        if (bytes > kSlot || alignment > alignof(std::max_align_t)) return iUpstream->allocate(bytes, alignment);
        if (iFree) {
            TFree* slot = iFree;
            iFree = slot->next;
            return slot;
        }
        if (iUsed == iBlockSlots) {
            iBlockSlots = iBlocks.empty() ? kFirstBlock : 2 * iBlockSlots;
            iBlocks.push_back(
                static_cast<std::byte*>(iUpstream->allocate(iBlockSlots * kSlot, alignof(std::max_align_t))));
            iUsed = 0;
        }
        return iBlocks.back() + kSlot * iUsed++;
    }
    void do_deallocate(void* p, size_t bytes, size_t alignment) override {
        if (bytes > kSlot || alignment > alignof(std::max_align_t)) {
            iUpstream->deallocate(p, bytes, alignment);
            return;
        }
        iFree = new (p) TFree{iFree};
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::pmr::memory_resource* iUpstream;
    std::pmr::vector<std::byte*> iBlocks;
    size_t iBlockSlots = 0, iUsed = 0;
    TFree* iFree = nullptr;
};

}  // namespace OrvalisCore
