// Colour expressions of arbitrary UTF-16 text: the count read never exceeds the text, and
// a text read to its end parses the same again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/String.h"
#include "graphics/Color.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string units(size / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    const Text text(units);
    TColor c;
    const size_t used = TColor::Parse(c, text);
    if (used > text.Length()) __builtin_trap();
    if (used < text.Length() && uint32_t(c) != 0xFF000000) __builtin_trap();
    TColor again(0x12345678);
    if (TColor::Parse(again, text) != used || uint32_t(again) != uint32_t(c)) __builtin_trap();
    return 0;
}
