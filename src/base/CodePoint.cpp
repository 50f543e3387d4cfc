/*
 * Supplies the accent-folding table and the case conversions that write their result to a caller's
 * two-element array with a count. Lower case takes a single mapped value, upper case works from
 * the character's record, and title case handles the digraph letters itself and leaves the rest to
 * upper case. No state is kept between calls.
 */
#include "base/CodePoint.h"

#include <initializer_list>

namespace OrvalisCore {

namespace UnicodeTables {
// Indexed from U+00C0 to U+017F; entries without a single base letter, such as U+00D7 or U+0132,
// hold their own code.
const char16_t kAccentFolding[192] = {
    u'A', u'A', u'A',  u'A',  u'A', u'A', u'A', u'C', u'E',  u'E', u'E', u'E', u'I', u'I', u'I', u'I',  // U+00C0
    u'D', u'N', u'O',  u'O',  u'O', u'O', u'O', 0xD7, u'O',  u'U', u'U', u'U', u'U', u'Y', 0xDE, 0xDF,  // U+00D0
    u'a', u'a', u'a',  u'a',  u'a', u'a', u'a', u'c', u'e',  u'e', u'e', u'e', u'i', u'i', u'i', u'i',  // U+00E0
    u'd', u'n', u'o',  u'o',  u'o', u'o', u'o', 0xF7, u'o',  u'u', u'u', u'u', u'u', u'y', 0xFE, u'y',  // U+00F0
    u'A', u'a', u'A',  u'a',  u'A', u'a', u'C', u'c', u'C',  u'c', u'C', u'c', u'C', u'c', u'D', u'd',  // U+0100
    u'D', u'd', u'E',  u'e',  u'E', u'e', u'E', u'e', u'E',  u'e', u'E', u'e', u'G', u'g', u'G', u'g',  // U+0110
    u'G', u'g', u'G',  u'g',  u'H', u'h', u'H', u'h', u'I',  u'i', u'I', u'i', u'I', u'i', u'I', u'i',  // U+0120
    u'I', u'i', 0x132, 0x133, u'J', u'j', u'K', u'k', 0x138, u'L', u'l', u'L', u'l', u'L', u'l', u'L',  // U+0130
    u'l', u'L', u'l',  u'N',  u'n', u'N', u'n', u'N', u'n',  u'n', u'N', u'n', u'O', u'o', u'O', u'o',  // U+0140
    u'O', u'o', 0x152, 0x153, u'R', u'r', u'R', u'r', u'R',  u'r', u'S', u's', u'S', u's', u'S', u's',  // U+0150
    u'S', u's', u'T',  u't',  u'T', u't', u'T', u't', u'U',  u'u', u'U', u'u', u'U', u'u', u'U', u'u',  // U+0160
    u'U', u'u', u'U',  u'u',  u'W', u'w', u'Y', u'y', u'Y',  u'Z', u'z', u'Z', u'z', u'Z', u'z', u's',  // U+0170
};
}  // namespace UnicodeTables

using namespace UnicodeTables;

void TCodePoint::LowerCase(int32_t c, int32_t out[2], int32_t& count) {
    out[0] = ToLower(c);
    count = 1;
}

void TCodePoint::UpperCase(int32_t c, int32_t out[2], int32_t& count) {
    out[0] = c;
    count = 1;
    uint32_t n = RecordNumber(c);
    const TCodePointRecord& r = kRecords[n];
    // caseDelta is lower minus upper, so 'a' gives 0x61 - 0x20 = 0x41; a character that has a
    // lower case must not be shifted.
    if (n >= kPlainRecords && !(r.category & kHasLowerCase)) {
        out[0] = c - r.caseDelta;
    } else if (c == 0xDF) {
        // The one result of two code points, so out needs room for both.
        out[0] = out[1] = 'S';
        count = 2;
    } else if (n == kTitlecaseRecord && c <= 0x1F2) {
        // The capital form sits just before the titlecase one: U+01C5 gives U+01C4.
        out[0] = c - 1;
    }
}

void TCodePoint::TitleCase(int32_t c, int32_t out[2], int32_t& count) {
    if (c >= 0x1C4 && c <= 0x1F3) {
        // Each value is the middle of an upper, title, lower triple, so U+01C4 to U+01C6 all give
        // U+01C5; U+01CD to U+01F0 match none and fall through.
        for (int32_t t : {0x1C5, 0x1C8, 0x1CB, 0x1F2}) {
            if (c >= t - 1 && c <= t + 1) {
                out[0] = t;
                count = 1;
                return;
            }
        }
    }
    UpperCase(c, out, count);
}

}  // namespace OrvalisCore
