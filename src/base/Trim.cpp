#include <algorithm>
#include <cstring>

#include "base/String.h"

namespace OrvalisCore {

namespace {

bool IsTrimmedSpace(uint16_t u) { return u == '\t' || u == '\n' || u == '\r' || u == ' '; }
bool IsStyleCode(uint16_t u) { return u >= 0xF000 && u <= 0xF200; }

}  // namespace

// Style codes at either end stay where they are relative to the content, so that the style
// they select still applies to it.
void MString::Trim() {
    if (!IsWritable()) return;
    uint16_t* text = WritableData();
    const size_t length = iLength;
    size_t first = 0;
    while (first < length && (IsTrimmedSpace(text[first]) || IsStyleCode(text[first]))) ++first;
    size_t last = length;  // one past the last content unit
    while (last > first && (IsTrimmedSpace(text[last - 1]) || IsStyleCode(text[last - 1]))) --last;
    size_t out = 0;
    for (size_t i = 0; i < first; ++i)
        if (IsStyleCode(text[i])) text[out++] = text[i];
    if (last > first) {
        std::memmove(text + out, text + first, (last - first) * sizeof(uint16_t));
        out += last - first;
    }
    for (size_t i = std::max(last, first); i < length; ++i)
        if (IsStyleCode(text[i])) text[out++] = text[i];
    ResizeBuffer(out);
}

}  // namespace OrvalisCore
