#pragma once
// Exact arithmetic for plane sweeps over int32 points: products of 128-bit integers compared
// without rounding, and points with rational coordinates (where two segments between int32
// points cross) ordered exactly. Segment differences take 33 bits, so a crossing's
// coordinates are fractions whose numerators take up to 98 bits and whose denominator takes
// 66: comparing two of them multiplies 98 by 66 bits, which a double estimates first and a
// 256-bit product settles where the estimate cannot. Nothing here allocates or throws.

#include <cmath>
#include <cstdint>

#include "base/Point.h"

namespace OrvalisCore {

namespace ExactDetail {

using U128 = unsigned __int128;

// The 256-bit product of two unsigned 128-bit numbers, as its high and low halves.
struct TU256 {
    U128 hi = 0;
    U128 lo = 0;
};

inline TU256 MultiplyWide(U128 a, U128 b) {
    const uint64_t a0 = uint64_t(a), a1 = uint64_t(a >> 64);
    const uint64_t b0 = uint64_t(b), b1 = uint64_t(b >> 64);
    const U128 p00 = U128(a0) * b0, p01 = U128(a0) * b1, p10 = U128(a1) * b0, p11 = U128(a1) * b1;
    // The middle column: at most three numbers below 2^64.
    const U128 middle = (p00 >> 64) + uint64_t(p01) + uint64_t(p10);
    return {p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64), (middle << 64) | uint64_t(p00)};
}

inline U128 Magnitude(__int128 v) { return v < 0 ? U128(0) - U128(v) : U128(v); }
inline int Sign(__int128 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace ExactDetail

// The sign of a * b - c * d, exactly, for any 128-bit a, b, c and d. Doubles decide where the
// two products lie clearly apart (their relative error is below 2^-51 each), the 256-bit
// products elsewhere.
inline int SignOfProductDifference(__int128 a, __int128 b, __int128 c, __int128 d) {
    const double ab = double(a) * double(b);
    const double cd = double(c) * double(d);
    const double difference = ab - cd;
    if (std::fabs(difference) > 0x1p-48 * (std::fabs(ab) + std::fabs(cd))) return difference > 0 ? 1 : -1;
    using namespace ExactDetail;
    const int signAb = Sign(a) * Sign(b);
    const int signCd = Sign(c) * Sign(d);
    if (signAb != signCd) return signAb > signCd ? 1 : -1;
    if (signAb == 0) return 0;
    const TU256 p = MultiplyWide(Magnitude(a), Magnitude(b));
    const TU256 q = MultiplyWide(Magnitude(c), Magnitude(d));
    const int magnitude = p.hi != q.hi ? (p.hi > q.hi ? 1 : -1) : p.lo != q.lo ? (p.lo > q.lo ? 1 : -1) : 0;
    return signAb > 0 ? magnitude : -magnitude;
}

// The quotient n / d rounded down, for d > 0. Where the quotient is small (coordinates), a
// double's estimate is off by at most one and a product corrects it, sparing the slow
// 128-bit division.
inline __int128 FloorDivide(__int128 n, __int128 d) {
    const double estimate = std::floor(double(n) / double(d));
    if (std::fabs(estimate) < 0x1p50) {
        __int128 q = __int128(int64_t(estimate));
        const __int128 r = n - q * d;
        if (r < 0) return q - 1;
        if (r >= d) return q + 1;
        return q;
    }
    const __int128 q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// A point with rational coordinates (x / d, y / d), d > 0: where two segments cross.
struct TRationalPoint {
    __int128 x = 0;
    __int128 y = 0;
    __int128 d = 1;

    TRationalPoint() = default;
    TRationalPoint(__int128 ax, __int128 ay, __int128 ad) : x(ax), y(ay), d(ad) {}
    explicit TRationalPoint(const Point& p) : x(p.x), y(p.y), d(1) {}

    // The grid point nearest to it, halves rounded up (towards +x and +y): the centre of the
    // unit square [cx - 1/2, cx + 1/2) x [cy - 1/2, cy + 1/2) that holds it.
    Point Rounded() const {
        return Point(int32_t(FloorDivide(2 * x + d, 2 * d)), int32_t(FloorDivide(2 * y + d, 2 * d)));
    }
};

// The order of a plane sweep upwards (lower points first, then points further left) of a
// crossing against a grid point.
inline int CompareSweepOrder(const TRationalPoint& p, const Point& q) {
    const __int128 y = __int128(q.y) * p.d;
    if (p.y != y) return p.y < y ? -1 : 1;
    const __int128 x = __int128(q.x) * p.d;
    return p.x < x ? -1 : p.x > x ? 1 : 0;
}
inline bool SweepBefore(const Point& p, const Point& q) { return p.y < q.y || (p.y == q.y && p.x < q.x); }

// The side of the line through a towards b on which p lies: 1 left (anticlockwise with y
// up), -1 right, 0 on it.
inline int SideOfLine(const Point& a, const Point& b, const TRationalPoint& p) {
    const __int128 dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    return SignOfProductDifference(dx, p.y - __int128(a.y) * p.d, dy, p.x - __int128(a.x) * p.d);
}

}  // namespace OrvalisCore
