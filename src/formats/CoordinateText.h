#pragma once
// Numbers of coordinates in KML and GPX text, read without the locale. A value is read
// from the start of the text as a decimal number (leading white space, optional sign,
// digits, fraction, exponent); text that does not begin with a number reads as 0. Forms
// that only a C library's strtod would take (infinity, NaN, hexadecimal) and values that
// do not fit a double are refused with Result 10.

#include <cstddef>
#include <cstdint>

namespace OrvalisCore {

double ParseCoordinateValue(const uint16_t* text, size_t length);
double ParseCoordinateValue(const char* text, size_t length);

}  // namespace OrvalisCore
