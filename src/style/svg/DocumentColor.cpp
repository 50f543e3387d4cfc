#include "style/svg/DocumentColor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Result.h"
#include "base/Rounding.h"

namespace OrvalisCore::Svg {

namespace {

bool IsSpace(uint16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsUpper(uint16_t c) { return c >= 'A' && c <= 'Z'; }
uint16_t Lower(uint16_t c) { return IsUpper(c) ? uint16_t(c + ('a' - 'A')) : c; }

// The channels of "r, g, b)" at p (the text after "rgb("), with spaces allowed around
// numbers and commas and nothing after the parenthesis.
bool ParseRgb(const uint16_t* p, size_t n, TColor& color) {
    size_t i = 0;
    const auto skipSpaces = [&] {
        while (i < n && IsSpace(p[i])) ++i;
    };
    uint32_t channels[3];
    for (int k = 0; k < 3; ++k) {
        skipSpaces();
        if (k > 0) {
            if (i >= n || p[i] != ',') return false;
            ++i;
            skipSpaces();
        }
        size_t used = 0;
        double v = Text(p + i, n - i).ToDouble(&used);
        if (used == 0 || !std::isfinite(v)) return false;
        i += used;
        if (i < n && p[i] == '%') {
            v = v * 255 / 100;
            ++i;
        }
        channels[k] = uint32_t(Round(std::clamp(v, 0.0, 255.0)));
    }
    skipSpaces();
    if (i >= n || p[i] != ')') return false;
    ++i;
    skipSpaces();
    if (i != n) return false;
    color = TColor(channels[0] | channels[1] << 8 | channels[2] << 16 | 0xFF000000u);
    return true;
}

}  // namespace

bool ParseDocumentColor(TColor& color, const MString& text) {
    const uint16_t* p = text.Data();
    size_t n = text.Length();
    while (n > 0 && IsSpace(p[0])) {
        ++p;
        --n;
    }
    while (n > 0 && IsSpace(p[n - 1])) --n;
    if (n >= 4 && Lower(p[0]) == 'r' && Lower(p[1]) == 'g' && Lower(p[2]) == 'b' && p[3] == '(') {
        if (ParseRgb(p + 4, n - 4, color)) return true;
        color = TColor(0xFF000000);
        return false;
    }
    // Keywords in any case: the colour table holds lower-case names, and hexadecimal
    // digits read the same in either case.
    if (std::any_of(p, p + n, IsUpper)) {
        std::u16string lower(p, p + n);
        for (char16_t& c : lower) c = char16_t(Lower(uint16_t(c)));
        return TColor::Parse(color, Text(lower)) == lower.size();
    }
    return TColor::Parse(color, Text(p, n)) == n;
}

TColor DocumentColor(const MString& text) {
    TColor color;
    if (!ParseDocumentColor(color, text)) throw Result(ErrorCode::Corrupt);
    return color;
}

}  // namespace OrvalisCore::Svg
