#include <algorithm>

#include "base/String.h"

namespace OrvalisCore {

namespace {

bool IsIdeograph(uint16_t u) { return u >= 0x3400 && u <= 0x9FA5; }

}  // namespace

// Lines break before a space, after a hyphen-minus or a line or paragraph separator, and
// between two CJK ideographs.
bool MString::IsLineBreak(size_t position) const {
    if (position == 0 || position > iLength) return false;
    if (position == iLength) return true;
    const uint16_t* text = Data();
    uint16_t at = text[position];
    uint16_t before = text[position - 1];
    return at == ' ' || before == '-' || before == '\n' || before == 0x2028 || before == 0x2029 ||
           (IsIdeograph(before) && IsIdeograph(at));
}

size_t MString::NextLineBreak(size_t position) const {
    for (size_t p = std::max<size_t>(position, 1); p <= iLength; ++p)
        if (IsLineBreak(p)) return p;
    return npos;
}

size_t MString::PreviousLineBreak(size_t position) const {
    for (size_t p = std::min(position, iLength); p > 0; --p)
        if (IsLineBreak(p)) return p;
    return npos;
}

}  // namespace OrvalisCore
