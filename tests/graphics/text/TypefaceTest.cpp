// Font sizes and the script of each character.
#include "graphics/text/Typeface.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OrvalisCore;

TEST(FontSize, SetClampsAndRoundsToFloat) {
    FontSize size;
    // A non-identity transform is set first so that the check in the loop can tell whether Set
    // replaces it with the default one.
    size.transform = TAffineTransform(2, 0, 0, 2, 5, 5);
    struct {
        // Results lie between 1 and 10000, with NaN giving 1; 12.3 comes back as the nearest float
        // widened to double, so exact comparison holds.
        double in, out;
    } cases[] = {{0.5, 1}, {20000, 10000}, {12.3, 12.300000190734863}, {12, 12}, {NAN, 1}, {-INFINITY, 1}};
    for (const auto& c : cases) {
        size.Set(c.in);
        EXPECT_EQ(size.size, c.out) << c.in;
        EXPECT_EQ(size.transform, TAffineTransform());
    }
}

// Many cases sit on either side of a range's edge: 0x036F still gives 0x1 while 0x0370 gives 0x2,
// and 0x2FFFF is Han while 0x30000 is Other.
TEST(Script, OfCharacters) {
    struct {
        uint32_t code, script;
    } cases[] = {
        {0x0043, 0x1},      {0x036F, 0x1},      {0x0370, 0x2},      {0x0530, 0x8},         {0x0700, Script::Other},
        {0x1E00, 0x1},      {0xFB06, 0x1},      {0xFB07, 0x8},      {0xFF65, Script::Han}, {0xFF66, 0x4000000},
        {0xFFDC, 0x200000}, {0xFFEE, Script::Han}, {0xFFEF, Script::Other}, {0x20000, Script::Han},
        {0x2FFFF, Script::Han}, {0x30000, Script::Other}, {0x0500, Script::Other}, {0x04FF, 0x4},
        {0x4E01, Script::Han},  {0xAC00, 0x200000},  {0xD7B0, Script::Other}, {0xFFFFFFFF, Script::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(ScriptOf(c.code), c.script) << std::hex << c.code;
}
