/*
 * Reads floating-point numbers, integers in a given radix and lengths with units from UTF-16 or
 * UTF-8 text. Two templates over the code unit do the parsing, and the public functions and
 * MString methods are thin wrappers that pick the types. Parsing stops at the first character that
 * does not fit and reports how far it came instead of failing. ParseLength relies on that to walk
 * through a chain of numbers and units.
 */
#include "base/Numbers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace OrvalisCore {

namespace {

constexpr int kSignificantDigits = 18;
// Exponents are saturated here: far beyond the range of a double, small enough to add up.
constexpr int64_t kHuge = 1'000'000;

template <class U>
size_t MeasureZeroTerminated(const U* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Reads the number's text (see Numbers.h); the value is the correctly rounded double of the
// significant digits and their decimal exponent.
template <class U>
double ParseDouble(const U* text, size_t count, const U** end) {
    // The null check comes first, so that null text with a count of npos is taken as empty and
    // never measured.
    if (!text) count = 0;
    if (count == npos) count = MeasureZeroTerminated(text);
    const U* p = text;
    const U* const e = text + count;
    while (p != e && (*p == ' ' || (*p >= 9 && *p <= 13))) ++p;
    bool negative = false;
    if (p != e && (*p == '-' || *p == '+')) negative = *p++ == '-';

    // Mantissa. The value keeps the first 18 digits after any leading zeros and reads the
    // others past; overflow is judged, as ever, by the exponent of the 18th digit counted
    // from the first one, leading zeros included.
    char digits[kSignificantDigits + 32];
    int significant = 0;
    int64_t exponent = 0;       // decimal exponent of the last digit kept for the value
    int64_t rangeExponent = 0;  // the same for the first 18 digits, for the range check
    int64_t digitCount = 0;
    bool point = false;
    // For 0.0012 the digits kept are 12 and the exponent falls to -4, which gives 12e-4. From the
    // 19th significant digit on, digits are dropped: one before the point raises the exponent
    // instead, one after it changes nothing.
    for (; p != e; ++p) {
        if (*p == '.') {
            if (point) break;
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9') break;
        if (digitCount < kSignificantDigits) {
            if (point) --rangeExponent;
        } else if (!point) {
            ++rangeExponent;
        }
        ++digitCount;
        if (significant == 0 && *p == '0') {
            if (point) --exponent;
        } else if (significant < kSignificantDigits) {
            digits[significant++] = char(*p);
            if (point) --exponent;
        } else if (!point) {
            ++exponent;
        }
    }
    if (digitCount == 0) {
        // Without a digit the end goes back to the very start, before skipped blanks and sign, so
        // callers can tell that no number was read.
        if (end) *end = text;
        return negative ? -0.0 : 0.0;
    }

    // The letter is taken only when a digit follows, perhaps after a sign: in "2em" the number
    // ends before the e.
    if (p != e && (*p == 'e' || *p == 'E')) {
        const U* q = p + 1;
        bool negativeExponent = false;
        if (q != e && (*q == '-' || *q == '+')) negativeExponent = *q++ == '-';
        if (q != e && *q >= '0' && *q <= '9') {
            int64_t value = 0;
            for (; q != e && *q >= '0' && *q <= '9'; ++q) value = std::min<int64_t>(value * 10 + (*q - '0'), kHuge);
            exponent += negativeExponent ? -value : value;
            rangeExponent += negativeExponent ? -value : value;
            p = q;
        }
    }
    if (end) *end = p;
    // This only sets errno and leaves the value to the conversion below. errno is not cleared on
    // success, so a caller that checks it must reset it beforehand.
    if (rangeExponent >= 512 || rangeExponent <= -512) errno = ERANGE;
    if (significant == 0) return negative ? -0.0 : 0.0;
    exponent = std::clamp<int64_t>(exponent, -kHuge, kHuge);

    // Digits and exponent are joined as text, such as 12e-4, so that from_chars rounds just once;
    // scaling by a power of ten could round again. The clamped exponent takes at most 8
    // characters, well within the 32 spare ones.
    char* out = digits + significant;
    *out++ = 'e';
    auto written = std::to_chars(out, digits + sizeof digits, exponent);
    double value = 0;
    auto parsed = std::from_chars(digits, written.ptr, value);
    // from_chars leaves the value unchanged when out of range, so the exponent's sign decides:
    // 1e400 becomes infinity, 1e-400 zero.
    if (parsed.ec == std::errc::result_out_of_range)
        value = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

// Neither blanks nor a plus sign are skipped, and digits end at F, so a radix above 16 adds none.
template <class U, class T>
T ParseInteger(const U* text, size_t count, size_t* used, int32_t radix, bool sign) {
    size_t i = 0;
    bool negative = false;
    if (sign && i < count && text[i] == '-') {
        negative = true;
        ++i;
    }
    // T is unsigned, so overflow wraps without undefined behaviour: 4294967297 read in 32 bits
    // gives 1. Negation wraps likewise, and the callers' cast to a signed type brings back the
    // negative number.
    T value = 0;
    for (; i < count; ++i) {
        uint32_t c = text[i];
        int32_t digit;
        if (c >= '0' && c <= '9')
            digit = int32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = int32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = int32_t(c - 'a' + 10);
        else
            break;
        if (digit >= radix) break;
        value = T(value * T(radix) + T(digit));
    }
    if (used) *used = i;
    return negative ? T(T(0) - value) : value;
}

// The comparison is exact and case-sensitive, so KM is not taken for km.
bool UnitIs(const uint16_t* unit, size_t length, const char* name) {
    size_t n = std::strlen(name);
    if (n != length) return false;
    for (size_t i = 0; i < n; ++i)
        if (unit[i] != uint8_t(name[i])) return false;
    return true;
}

}  // namespace

double ParseDoubleUtf16(const uint16_t* text, size_t count, const uint16_t** end) {
    return ParseDouble(text, count, end);
}

double ParseDoubleUtf8(const char* text, size_t count, const char** end) {
    const unsigned char* e = nullptr;
    double value = ParseDouble(reinterpret_cast<const unsigned char*>(text), count, &e);
    if (end) *end = reinterpret_cast<const char*>(e);
    return value;
}

int32_t ParseInt32Utf8(const char* text, size_t length, size_t* used, int32_t radix) {
    if (!text) length = 0;
    if (length == npos) length = std::strlen(text);
    return int32_t(
        ParseInteger<unsigned char, uint32_t>(reinterpret_cast<const unsigned char*>(text), length, used, radix, true));
}

double MString::ToDouble(size_t* used) const {
    const uint16_t* end;
    double value = ParseDoubleUtf16(Data(), Length(), &end);
    if (used) *used = size_t(end - Data());
    return value;
}

int32_t MString::ToInt32(size_t* used, int32_t radix) const {
    return int32_t(ParseInteger<uint16_t, uint32_t>(Data(), Length(), used, radix, true));
}

int64_t MString::ToInt64(size_t* used, int32_t radix) const {
    return int64_t(ParseInteger<uint16_t, uint64_t>(Data(), Length(), used, radix, true));
}

uint32_t MString::ToUint32(size_t* used, int32_t radix) const {
    // With no sign accepted, "-5" gives 0 and a used count of 0.
    return ParseInteger<uint16_t, uint32_t>(Data(), Length(), used, radix, false);
}

// Adds up pairs of number and unit: "5 ft 6 in" gives 5 * 0.3048 + 6 * 0.0254 = 1.6764 metres. A
// number without a unit counts as metres.
double ParseLength(const MString& text, size_t* used) {
    const uint16_t* const start = text.Data();
    const uint16_t* const end = start + text.Length();
    const uint16_t* p = start;
    double total = 0;
    size_t usedUnits = 0;
    while (p != end) {
        const uint16_t* q;
        double value = ParseDoubleUtf16(p, size_t(end - p), &q);
        // No number was read, as after trailing blanks; going on would treat the remaining text as
        // a unit of zero.
        if (q == p) break;
        while (q != end && (*q == ' ' || *q == '_')) ++q;
        // A unit runs up to a blank, a point or a digit, so pairs need no space between them:
        // 5ft6in splits like "5 ft 6 in".
        const uint16_t* unit = q;
        while (q != end && *q != ' ' && *q != '.' && !(*q >= '0' && *q <= '9')) ++q;
        const size_t length = size_t(q - unit);
        double factor;
        if (length == 0 || UnitIs(unit, length, "m"))
            factor = 1;
        else if (UnitIs(unit, length, "km"))
            factor = 1000;
        else if (UnitIs(unit, length, "mi"))
            factor = 1609.344;
        else if (UnitIs(unit, length, "nmi"))
            factor = 1852;
        else if (UnitIs(unit, length, "in") || UnitIs(unit, length, "\""))
            factor = 0.0254;
        else if (UnitIs(unit, length, "ft") || UnitIs(unit, length, "'"))
            factor = 0.3048;
        else
            break;
        total += value * factor;
        p = q;
        // Moves on only after a complete pair. In "5 km 3 x" the unknown unit ends the loop,
        // leaving 5000 as the total and 4 as the used count.
        usedUnits = size_t(p - start);
    }
    if (used) *used = usedUnits;
    return total;
}

}  // namespace OrvalisCore
