#pragma once
// Doubles to integers: rounding half away from zero, and range-checked conversions.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/Result.h"

namespace OrvalisCore {

// Rounds half away from zero (add 0.5 at or above zero, subtract 0.5 below, truncate).
// The value must lie in the range of the result.
inline int32_t Round(double v) { return int32_t(v >= 0 ? v + 0.5 : v - 0.5); }
inline int64_t Round64(double v) { return int64_t(v >= 0 ? v + 0.5 : v - 0.5); }

// True when v is finite and rounds into int32: -2147483648.5 < v < 2147483647.5.
inline bool FitsInt32(double v) { return v > -2147483648.5 && v < 2147483647.5; }

// Rounds v into int32, or throws Result(code) when it is not finite or out of range.
inline int32_t RoundChecked(double v, uint32_t code) {
    if (!FitsInt32(v)) throw Result(code);
    return Round(v);
}

// A 64-bit sum or product brought into int32, saturating at either end.
inline int32_t SaturateInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Rounds half away from zero and clamps into int32; NaN gives 0.
inline int32_t RoundClamped(double v) {
    if (v != v) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    double r = v >= 0 ? v + 0.5 : v - 0.5;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return int32_t(r);
}

}  // namespace OrvalisCore
