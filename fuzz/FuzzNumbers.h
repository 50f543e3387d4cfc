#pragma once
// Numbers that fuzz targets read from one byte: below 0xF0 small multiples of 1/8 about zero
// (-15 to 14.875), from 0xF0 one of eight values that have broken programs (zero, extremes,
// a value too small to matter, not a number, infinity, just beyond the int32 range).

#include <cstdint>
#include <limits>

namespace OrvalisFuzz {

inline double SmallOrHostile(uint8_t b) {
    static const double hostile[] = {0,
                                     1e300,
                                     -1e300,
                                     1e-300,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     2147483648.0,
                                     -2147483649.0};
    return b < 0xF0 ? (int32_t(b) - 0x78) / 8.0 : hostile[b & 7];
}

}  // namespace OrvalisFuzz
