// UTF-8 decoding never overruns, and what it produces is well-formed UTF-16 that
// survives a round trip.
#include <cstdlib>

#include "base/String.h"
#include "base/Utf.h"

using namespace OrvalisCore;

// Decodes the same bytes twice, once as a whole into a String and once step by step into code
// points.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    String s(text, size);
    for (size_t i = 0; i < s.Length(); ++i) {
        uint16_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= s.Length() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) abort();
            // Steps over the low surrogate, which the next turn would otherwise take for a lone
            // one.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            abort();
        }
    }
    std::string utf8 = s.ToUtf8();
    // Compares Strings and not bytes, since malformed input need not come back byte for byte.
    if (String(utf8) != s) abort();

    Utf8ToUtf32 it(text, size);
    size_t points = 0;
    int c;
    while (it.Next(c) == 0) {
        if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) abort();
        // Every third point is read again after Back(), which leaves the iterator where it was, so
        // the loop still advances.
        if (++points % 3 == 0) {
            int again;
            it.Back();
            if (it.Next(again) != 0 || again != c) abort();
        }
    }
    return 0;
}
