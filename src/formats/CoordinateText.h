#pragma once
// Numbers of coordinates in KML and GPX text, read without the locale. The whole text,
// with white space around it, must be one decimal number (optional sign, digits with at
// most one '.', optional exponent): empty text, text that is not a number or has more
// after it, forms that only a C library's strtod would take (infinity, NaN,
// hexadecimal) and values that do not fit a double are refused with Result 10.

#include <cstddef>
#include <cstdint>

namespace OrvalisCore {

double ParseCoordinateValue(const uint16_t* text, size_t length);
double ParseCoordinateValue(const char* text, size_t length);

}  // namespace OrvalisCore
