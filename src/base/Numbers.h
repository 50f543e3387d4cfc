#pragma once
// Locale-free parsing of numbers and lengths from counted text. Nothing here throws: the
// number of units used tells whether anything was parsed. The MString members ToDouble,
// ToInt32, ToInt64 and ToUint32 are declared in base/String.h.

#include <cstddef>
#include <cstdint>

#include "base/String.h"

namespace OrvalisCore {

// A decimal floating-point number at the start of count units (npos: up to the first
// zero): leading tab, line feed, vertical tab, form feed, carriage return and space, an
// optional sign, digits with at most one '.', and an exponent ('e' or 'E', optional sign,
// at least one digit). Only the first 18 significant digits count. An exponent of
// magnitude 512 or more counts as 511 and sets errno to ERANGE. end (when given) receives
// the position after the number, or the very start when there is no digit (the result is
// then 0, or -0 after a minus sign). No forms for infinity, NaN or hexadecimal.
double ParseDoubleUtf16(const uint16_t* text, size_t count, const uint16_t** end = nullptr);
double ParseDoubleUtf8(const char* text, size_t count, const char** end = nullptr);

// An integer in a radix (digits 0-9, A-F, a-f): an optional '-' (counted in used even
// without digits), no white space, no '+'; wraps on overflow.
int32_t ParseInt32Utf8(const char* text, size_t length, size_t* used = nullptr, int32_t radix = 10);

// A sum of numbers with units, such as 5 ft 3 in, in metres: no unit or "m" metres, "km",
// "mi", "nmi", "in" or '"', "ft" or '\''; units are case-sensitive. used receives the
// units up to the end of the last part that parsed; an unknown unit ends the parse.
double ParseLength(const MString& text, size_t* used = nullptr);

}  // namespace OrvalisCore
