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

template <class U>
bool StartsWithWord(const U* p, const U* end, const char* word) {
    for (; *word; ++word, ++p) {
        if (p == end || (*p | 0x20) != *word) return false;
    }
    return true;
}

// Throws for the forms the number parser reads differently from strtod: "inf", "nan"
// and "0x..." would otherwise read as 0.
template <class U>
void RefuseSpecialForms(const U* text, size_t length) {
    const U* p = text;
    const U* const end = text + length;
    while (p != end && IsSpace(*p)) ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (StartsWithWord(p, end, "inf") || StartsWithWord(p, end, "nan") || StartsWithWord(p, end, "0x"))
        throw Result(ErrorCode::Corrupt);
}

double Checked(double value) {
    if (!std::isfinite(value)) throw Result(ErrorCode::Corrupt);
    return value;
}

}  // namespace

double ParseCoordinateValue(const uint16_t* text, size_t length) {
    RefuseSpecialForms(text, length);
    return Checked(ParseDoubleUtf16(text, length));
}

double ParseCoordinateValue(const char* text, size_t length) {
    RefuseSpecialForms(reinterpret_cast<const unsigned char*>(text), length);
    return Checked(ParseDoubleUtf8(text, length));
}

}  // namespace OrvalisCore
