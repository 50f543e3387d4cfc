// Colours of SVG documents: rgb() with integers or percentages, clamped, and keywords in
// any case beside the engine's own colour expressions; malformed texts fail whole.
#include <gtest/gtest.h>

#include "ResultCode.h"
#include "base/String.h"
#include "style/svg/DocumentColor.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

TEST(SvgDocumentColor, Forms) {
    struct Case {
        const char* text;
        uint32_t color;  // ABGR; 0xFF000000 with ok false for malformed texts
        bool ok;
    } cases[] = {
        {"rgb(255,0,0)", 0xFF0000FF, true},
        {"rgb(100%, 50%, 0%)", 0xFF0080FF, true},
        {" RGB( 1 , 2 , 3 ) ", 0xFF030201, true},
        {"rgb(300,-20,128)", 0xFF8000FF, true},        // clamped
        {"rgb(120%,-5%,12.6)", 0xFF0D00FF, true},
        {"GREEN", 0xFF008000, true},
        {"DarkOrange", 0xFF008CFF, true},
        {"#ABC", 0xFFCCBBAA, true},
        {"Red+#00F", TColor(String("red+#00f")).Value(), true},  // the engine's expressions stay
        {"none", 0, true},
        {"rgb(1,2)", 0xFF000000, false},
        {"rgb(1,2,3", 0xFF000000, false},
        {"rgb(1,2,3)x", 0xFF000000, false},
        {"rgb(a,b,c)", 0xFF000000, false},
        {"rgb(1;2;3)", 0xFF000000, false},
        {"rgb()", 0xFF000000, false},
        {"rgb(1,2,3,4)", 0xFF000000, false},
        {"Greenish", 0xFF000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TColor color(0x12345678);
        EXPECT_EQ(Svg::ParseDocumentColor(color, String(c.text)), c.ok);
        EXPECT_EQ(color.Value(), c.color);
        EXPECT_EQ(CodeOf([&] { Svg::DocumentColor(String(c.text)); }), c.ok ? 0u : ErrorCode::Corrupt);
    }
}
