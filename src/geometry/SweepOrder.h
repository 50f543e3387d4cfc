#pragma once
// The order of segments along a plane sweep's line, shared by the sweeps that find where
// segments cross and that trace the faces of segments that no longer do. The sweep moves
// upwards through points in the order of CompareSweepOrder (lower first, then further
// left): its line is horizontal but for an infinitesimal tilt, so that every segment, a
// horizontal one too, runs from its lower end to its upper end across it, and two points
// of one height are met left to right. The status of a sweep holds the segments that its
// line crosses, left to right; this order compares a segment being inserted at the
// sweep's point with those already there, exactly.

#include <cstdint>

#include "base/Point.h"
#include "geometry/ExactArithmetic.h"
#include "geometry/Line.h"

namespace OrvalisCore {

// A segment from its lower end to its upper end in the sweep's order.
struct TSweepSegment {
    Point lo, hi;

    // Its direction, b - a, in 64 bits.
    int64_t Dx() const { return int64_t(hi.x) - lo.x; }
    int64_t Dy() const { return int64_t(hi.y) - lo.y; }
};

// A point's place in the sweep's order as one number, and the point of such a number.
inline uint64_t SweepKey(const Point& p) {
    return uint64_t(uint32_t(p.y) ^ 0x80000000u) << 32 | (uint32_t(p.x) ^ 0x80000000u);
}
inline Point PointOfSweepKey(uint64_t key) {
    return Point(int32_t(uint32_t(key) ^ 0x80000000u), int32_t(uint32_t(key >> 32) ^ 0x80000000u));
}

// Whether segment e lies left of segment f just above a point both pass through: f's
// direction turns clockwise from e's. Both point upwards, so this is a strict order on
// directions; the same direction (the two along one line) is no answer (false both ways).
inline bool LeftAbove(const TSweepSegment& e, const TSweepSegment& f) {
    return __int128(e.Dx()) * f.Dy() - __int128(e.Dy()) * f.Dx() < 0;
}

// The status's order. Compares a segment through the sweep's point `at` (being inserted)
// with one that does not pass through it, by the side of that segment on which `at` lies;
// two segments through `at` by their directions above it, then by their numbers. Points
// compare as lying strictly left or right of a segment (heterogeneous lookup).
class TSweepOrder {
public:
    using is_transparent = void;

    TSweepOrder(const TSweepSegment* segments, const Point* at) : iSegments(segments), iAt(at) {}

    bool operator()(uint32_t e, uint32_t f) const {
        if (e == f) return false;
        const TSweepSegment& se = iSegments[e];
        const TSweepSegment& sf = iSegments[f];
        const int sideE = TurnSign(se.lo, se.hi, *iAt);
        const int sideF = TurnSign(sf.lo, sf.hi, *iAt);
        if (sideE == 0 && sideF == 0) {
            if (LeftAbove(se, sf)) return true;
            return !LeftAbove(sf, se) && e < f;
        }
        // e passes through `at`: e lies left of f when `at` does. f passes through it: e lies
        // left when `at` lies right of e.
        return sideE == 0 ? sideF > 0 : sideE < 0;
    }
    bool operator()(uint32_t e, const Point& p) const { return TurnSign(iSegments[e].lo, iSegments[e].hi, p) < 0; }
    bool operator()(const Point& p, uint32_t e) const { return TurnSign(iSegments[e].lo, iSegments[e].hi, p) > 0; }
    bool operator()(uint32_t e, const TRationalPoint& p) const {
        return SideOfLine(iSegments[e].lo, iSegments[e].hi, p) < 0;
    }
    bool operator()(const TRationalPoint& p, uint32_t e) const {
        return SideOfLine(iSegments[e].lo, iSegments[e].hi, p) > 0;
    }

private:
    const TSweepSegment* iSegments;
    const Point* iAt;
};

}  // namespace OrvalisCore
