// Colour arithmetic and colour expressions.

#include "graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/String.h"

namespace OrvalisCore {

// The CSS colour keywords, "gray" and "grey" alike, and four colours of the NCS system.
const TColorName kColorNames[151] = {
    {"aliceblue", 0xFFFFF8F0},
    {"antiquewhite", 0xFFD7EBFA},
    {"aqua", 0xFFFFFF00},
    {"aquamarine", 0xFFD4FF7F},
    {"azure", 0xFFFFFFF0},
    {"beige", 0xFFDCF5F5},
    {"bisque", 0xFFC4E4FF},
    {"black", 0xFF000000},
    {"blanchedalmond", 0xFFCDEBFF},
    {"blue", 0xFFFF0000},
    {"blueviolet", 0xFFE22B8A},
    {"brown", 0xFF2A2AA5},
    {"burlywood", 0xFF87B8DE},
    {"cadetblue", 0xFFA09E5F},
    {"chartreuse", 0xFF00FF7F},
    {"chocolate", 0xFF1E69D2},
    {"coral", 0xFF507FFF},
    {"cornflowerblue", 0xFFED9564},
    {"cornsilk", 0xFFDCF8FF},
    {"crimson", 0xFF3C14DC},
    {"cyan", 0xFFFFFF00},
    {"darkblue", 0xFF8B0000},
    {"darkcyan", 0xFF8B8B00},
    {"darkgoldenrod", 0xFF0B86B8},
    {"darkgray", 0xFFA9A9A9},
    {"darkgreen", 0xFF006400},
    {"darkgrey", 0xFFA9A9A9},
    {"darkkhaki", 0xFF6BB7BD},
    {"darkmagenta", 0xFF8B008B},
    {"darkolivegreen", 0xFF2F6B55},
    {"darkorange", 0xFF008CFF},
    {"darkorchid", 0xFFCC3299},
    {"darkred", 0xFF00008B},
    {"darksalmon", 0xFF7A96E9},
    {"darkseagreen", 0xFF8FBC8F},
    {"darkslateblue", 0xFF8B3D48},
    {"darkslategray", 0xFF4F4F2F},
    {"darkslategrey", 0xFF4F4F2F},
    {"darkturquoise", 0xFFD1CE00},
    {"darkviolet", 0xFFD30094},
    {"deeppink", 0xFF9314FF},
    {"deepskyblue", 0xFFFFBF00},
    {"dimgray", 0xFF696969},
    {"dimgrey", 0xFF696969},
    {"dodgerblue", 0xFFFF901E},
    {"firebrick", 0xFF2222B2},
    {"floralwhite", 0xFFF0FAFF},
    {"forestgreen", 0xFF228B22},
    {"fuchsia", 0xFFFF00FF},
    {"gainsboro", 0xFFDCDCDC},
    {"ghostwhite", 0xFFFFF8F8},
    {"gold", 0xFF00D7FF},
    {"goldenrod", 0xFF20A5DA},
    {"gray", 0xFF808080},
    {"green", 0xFF008000},
    {"greenyellow", 0xFF2FFFAD},
    {"grey", 0xFF808080},
    {"honeydew", 0xFFF0FFF0},
    {"hotpink", 0xFFB469FF},
    {"indianred", 0xFF5C5CCD},
    {"indigo", 0xFF82004B},
    {"ivory", 0xFFF0FFFF},
    {"khaki", 0xFF8CE6F0},
    {"lavender", 0xFFFAE6E6},
    {"lavenderblush", 0xFFF5F0FF},
    {"lawngreen", 0xFF00FC7C},
    {"lemonchiffon", 0xFFCDFAFF},
    {"lightblue", 0xFFE6D8AD},
    {"lightcoral", 0xFF8080F0},
    {"lightcyan", 0xFFFFFFE0},
    {"lightgoldenrodyellow", 0xFFD2FAFA},
    {"lightgray", 0xFFD3D3D3},
    {"lightgreen", 0xFF90EE90},
    {"lightgrey", 0xFFD3D3D3},
    {"lightpink", 0xFFC1B6FF},
    {"lightsalmon", 0xFF7AA0FF},
    {"lightseagreen", 0xFFAAB220},
    {"lightskyblue", 0xFFFACE87},
    {"lightslategray", 0xFF998877},
    {"lightslategrey", 0xFF998877},
    {"lightsteelblue", 0xFFDEC4B0},
    {"lightyellow", 0xFFE0FFFF},
    {"lime", 0xFF00FF00},
    {"limegreen", 0xFF32CD32},
    {"linen", 0xFFE6F0FA},
    {"magenta", 0xFFFF00FF},
    {"maroon", 0xFF000080},
    {"mediumaquamarine", 0xFFAACD66},
    {"mediumblue", 0xFFCD0000},
    {"mediumorchid", 0xFFD355BA},
    {"mediumpurple", 0xFFDB7093},
    {"mediumseagreen", 0xFF71B33C},
    {"mediumslateblue", 0xFFEE687B},
    {"mediumspringgreen", 0xFF9AFA00},
    {"mediumturquoise", 0xFFCCD148},
    {"mediumvioletred", 0xFF8515C7},
    {"midnightblue", 0xFF701919},
    {"mintcream", 0xFFFAFFF5},
    {"mistyrose", 0xFFE1E4FF},
    {"moccasin", 0xFFB5E4FF},
    {"navajowhite", 0xFFADDEFF},
    {"navy", 0xFF800000},
    {"ncsblue", 0xFFBD8700},
    {"ncsgreen", 0xFF7F9F00},
    {"ncsred", 0xFF3302C4},
    {"ncsyellow", 0xFF00D3FF},
    {"oldlace", 0xFFE6F5FD},
    {"olive", 0xFF008080},
    {"olivedrab", 0xFF238E6B},
    {"orange", 0xFF00A5FF},
    {"orangered", 0xFF0045FF},
    {"orchid", 0xFFD670DA},
    {"palegoldenrod", 0xFFAAE8EE},
    {"palegreen", 0xFF98FB98},
    {"paleturquoise", 0xFFEEEEAF},
    {"palevioletred", 0xFF9370DB},
    {"papayawhip", 0xFFD5EFFF},
    {"peachpuff", 0xFFB9DAFF},
    {"peru", 0xFF3F85CD},
    {"pink", 0xFFCBC0FF},
    {"plum", 0xFFDDA0DD},
    {"powderblue", 0xFFE6E0B0},
    {"purple", 0xFF800080},
    {"red", 0xFF0000FF},
    {"rosybrown", 0xFF8F8FBC},
    {"royalblue", 0xFFE16941},
    {"saddlebrown", 0xFF13458B},
    {"salmon", 0xFF7280FA},
    {"sandybrown", 0xFF60A4F4},
    {"seagreen", 0xFF578B2E},
    {"seashell", 0xFFEEF5FF},
    {"sienna", 0xFF2D52A0},
    {"silver", 0xFFC0C0C0},
    {"skyblue", 0xFFEBCE87},
    {"slateblue", 0xFFCD5A6A},
    {"slategray", 0xFF908070},
    {"slategrey", 0xFF908070},
    {"snow", 0xFFFAFAFF},
    {"springgreen", 0xFF7FFF00},
    {"steelblue", 0xFFB48246},
    {"tan", 0xFF8CB4D2},
    {"teal", 0xFF808000},
    {"thistle", 0xFFD8BFD8},
    {"tomato", 0xFF4763FF},
    {"turquoise", 0xFFD0E040},
    {"violet", 0xFFEE82EE},
    {"wheat", 0xFFB3DEF5},
    {"white", 0xFFFFFFFF},
    {"whitesmoke", 0xFFF5F5F5},
    {"yellow", 0xFF00FFFF},
    {"yellowgreen", 0xFF32CD9A},
};

// All four channels move, alpha included; Blend relies on that by giving both colours the same
// alpha first.
void TColor::Mix(TColor other, int32_t amount) noexcept {
    if (amount <= 0) return;
    // The copy makes the end exact. Through the formula, 255 moved to 0 by 255 would give (-65025
    // + 255) >> 8 = -254 and stop at 1.
    if (amount >= 255) {
        iValue = other.iValue;
        return;
    }
    uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t c = int32_t((iValue >> shift) & 0xFF), o = int32_t((other.iValue >> shift) & 0xFF);
        // From 0 to 255 by 128: (32640 + 255) >> 8 = 128. From 255 to 0 by 128: (-32640 + 255) >>
        // 8 = -127, which leaves 128. The shift has to be done on the signed value for falling
        // channels to work.
        mixed |= uint32_t((c + (((o - c) * amount + 255) >> 8)) & 0xFF) << shift;
    }
    iValue = mixed;
}

void TColor::Blend(TColor blend) noexcept {
    if (!Alpha() || !blend.Alpha()) return;
    // The blend colour takes over this colour's alpha before the mix, so the alpha difference is 0
    // and alpha stays, even when a blend alpha of 255 makes Mix copy the whole value.
    Mix(TColor((blend.iValue & 0xFFFFFF) | (iValue & 0xFF000000)), int32_t(blend.Alpha()));
}

void TColor::ScaleAlpha(int32_t opacity) noexcept {
    // An opacity of 255 keeps alpha as it is, since (255 * a + 255) >> 8 = a; 128 on an opaque
    // colour gives 128. The product is formed in 64 bits so that a large opacity cannot overflow
    // it.
    const uint32_t alpha = uint32_t(((int64_t(opacity) * Alpha() + 255) >> 8) & 0xFF);
    iValue = (iValue & 0xFFFFFF) | alpha << 24;
}

// Works on a straight colour and must be applied once only, as a second call would darken it
// again. Red 200 at alpha 128 becomes (25600 + 255) >> 8 = 100; alpha 0 turns the whole value into
// 0.
void TColor::Premultiply() noexcept {
    const uint32_t a = Alpha();
    if (a == 255) return;
    iValue = ((Red() * a + 255) >> 8) | ((Green() * a + 255) >> 8) << 8 | ((Blue() * a + 255) >> 8) << 16 | a << 24;
}

namespace {

// The -1 for any other character is what ends the digit loop in ParseHex.
int HexDigit(uint16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '#' and its digits at p; false for a count other than 3, 4, 6 or 8.
bool ParseHex(const uint16_t* p, size_t n, size_t& used, TColor& colour) {
    int digits[8];
    size_t count = 0;
    while (count < 8 && 1 + count < n && (digits[count] = HexDigit(p[1 + count])) >= 0) ++count;
    // Counts the '#' too. At most eight digits are taken; a ninth stays unread, and Parse then
    // stops at it because it is not '+'.
    used = 1 + count;
    // Red, green, blue, alpha in the order of the digits; alpha stays 255 when the text has only
    // three or six digits.
    uint32_t channels[4] = {0, 0, 0, 255};
    if (count == 3 || count == 4) {
        // Times 17 doubles the digit, as 15 * 17 = 255 and 8 * 17 = 136, so "#f80" equals
        // "#ff8800".
        for (size_t i = 0; i < count; ++i) channels[i] = uint32_t(digits[i]) * 17;
    } else if (count == 6 || count == 8) {
        for (size_t i = 0; i < count / 2; ++i) channels[i] = uint32_t(digits[2 * i] * 16 + digits[2 * i + 1]);
    } else {
        return false;
    }
    // The first digits are red, which belongs in the lowest byte: "#ff8000" becomes 0xFF0080FF.
    colour = channels[0] | channels[1] << 8 | channels[2] << 16 | channels[3] << 24;
    return true;
}

// The run of lower-case letters at p, looked up in the table.
bool ParseName(const uint16_t* p, size_t n, size_t& used, TColor& colour) {
    char name[32];
    used = 0;
    while (used < n && p[used] >= 'a' && p[used] <= 'z') ++used;
    // Leaves room for the terminating zero, so a run of 32 letters or more is refused before
    // anything is copied.
    if (used == 0 || used >= sizeof name) return false;
    for (size_t i = 0; i < used; ++i) name[i] = char(p[i]);
    name[used] = 0;
    const TColorName* end = kColorNames + std::size(kColorNames);
    // The binary search depends on the table being sorted in the byte order of strcmp; an entry
    // added out of place could not be found reliably.
    const TColorName* found = std::lower_bound(kColorNames, end, name, [](const TColorName& entry, const char* key) {
        return std::strcmp(entry.name, key) < 0;
    });
    // lower_bound gives the first name not less than the key, which may be a different name: "re"
    // lands on "red".
    if (found == end || std::strcmp(found->name, name) != 0) return false;
    colour = found->color;
    return true;
}

}  // namespace

// Each pass of the loop reads one term and mixes it into the colour so far. Position moves on only
// when a term is complete, so the returned length ends after the last good term: "red+" gives 3
// and opaque black.
size_t TColor::Parse(TColor& color, const MString& text) noexcept {
    const uint16_t* p = text.Data();
    const size_t n = text.Length();
    // "none" counts only as the whole text. It is not in the name table, so "none+red" fails at
    // its first term and returns 0.
    if (n == 0 || text == "none") {
        color = 0;
        return n;
    }
    size_t position = 0;
    for (bool first = true; position < n; first = false) {
        size_t at = position;
        int32_t amount = 255;
        if (!first) {
            if (p[at] != '+') break;
            ++at;
            size_t used = 0;
            const double x = Text(p + at, n - at).ToDouble(&used);
            if (used == 0) {
                amount = 128;
            } else {
                at += used;
                // Up to 1 the number is a fraction: 0.5 gives floor(127.5 + 0.5) = 128, and 1
                // gives 255, a full change. Above 1 it is the amount itself, so 64 stays 64.
                const double v = std::floor((x <= 1 ? x * 255 : x) + 0.5);
                amount = v >= 255 ? 255 : v >= 0 ? int32_t(v) : 0;  // NaN gives 0
            }
            // Text that ends after '+' or its amount has no colour to read; leaving here also
            // keeps p[at] below from reading past the end.
            if (at == n) break;
        }
        TColor term;
        size_t used = 0;
        const bool ok = p[at] == '#' ? ParseHex(p + at, n - at, used, term) : ParseName(p + at, n - at, used, term);
        if (!ok) break;
        // The mix runs backwards, from the term towards the colour so far, by what the amount
        // leaves over. For "red+blue" the amount is 128, so blue moves towards red by 127: red
        // becomes 127 and blue 129. An amount of 255 leaves the term alone, and 0 brings back the
        // colour so far.
        if (!first) term.Mix(color, 255 - amount);
        color = term;
        position = at + used;
    }
    // Unread text discards the colour of the good terms as well; callers can tell by a return
    // value smaller than the length.
    if (position < n) color = 0xFF000000;
    return position;
}

}  // namespace OrvalisCore
