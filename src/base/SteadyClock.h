#pragma once
// The one clock of every deadline: steady (never set back) nanoseconds since an arbitrary
// start. A deadline is now plus a time limit, compared as signed 64-bit nanoseconds.

#include <chrono>
#include <cstdint>

namespace OrvalisCore {

inline int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Now plus a limit in seconds, saturated at the ends of the int64 range; NaN counts as 0.
inline int64_t DeadlineAfterSeconds(double seconds) {
    const int64_t now = SteadyNanoseconds();
    if (!(seconds == seconds)) seconds = 0;
    const double limit = seconds * 1e9;
    // The clock counts up from boot, so now is far from both ends of the range.
    if (limit >= 9.0e18 - double(now)) return INT64_MAX;
    if (limit <= -9.0e18) return INT64_MIN;
    return now + int64_t(limit);
}

}  // namespace OrvalisCore
