#include "formats/CoordinateText.h"

#include <cmath>

#include "base/Numbers.h"
#include "base/Result.h"

namespace OrvalisCore {

namespace {

template <class U>
bool IsSpace(U c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

// The number parser skips leading white space and reports where the number ends (at its
// start when there is no digit); only white space may follow it.
template <class U>
double WholeCoordinate(double value, const U* numberEnd, const U* start, const U* end) {
    if (numberEnd == start) throw Result(ErrorCode::Corrupt);
    for (const U* p = numberEnd; p != end; ++p) {
        if (!IsSpace(*p)) throw Result(ErrorCode::Corrupt);
    }
    if (!std::isfinite(value)) throw Result(ErrorCode::Corrupt);
    return value;
}

}  // namespace

double ParseCoordinateValue(const uint16_t* text, size_t length) {
    const uint16_t* end = nullptr;
    const double value = ParseDoubleUtf16(text, length, &end);
    return WholeCoordinate(value, end, text, text + length);
}

double ParseCoordinateValue(const char* text, size_t length) {
    const char* end = nullptr;
    const double value = ParseDoubleUtf8(text, length, &end);
    return WholeCoordinate(value, end, text, text + length);
}

}  // namespace OrvalisCore
