// Font attributes on font requests, and box styles of text boxes.
#include <gtest/gtest.h>

#include "base/String.h"
#include "geometry/AffineTransform.h"
#include "graphics/text/BoxStyle.h"
#include "graphics/text/FontSpec.h"
#include "style/svg/FontAttributes.h"
#include "style/svg/Values.h"
#include "ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// Applies a style text to a default font that starts with the given flags. Percentages are allowed
// and read against a base of 20 while the font's own default size is 12, so "50%" gives 10 and not
// 6.
FontSpec Styled(const char* style, uint32_t flags = 0) {
    FontSpec font;
    font.styleFlags = flags;
    Svg::TDimensionParam param;
    param.percentageAllowed = true;
    param.percentageBase = 20;
    Svg::SetSvgStyle(font, String(style), param);
    return font;
}

}  // namespace

TEST(SvgFontAttributes, FlagsAndFamily) {
    using namespace FontStyle;
    // Generic families add their flag and may pile up; sans-serif takes away Serif alone and
    // leaves Italic. A weight of 700 leaves Bold as it was, set or clear, and the unknown slant
    // word changes nothing.
    struct Case {
        const char* style;
        uint32_t before, after;
    } cases[] = {
        {"font-family:Arial", Bold | Serif, Bold | Serif},
        {"font-family:serif;font-family:sans-serif", 0, 0},
        {"font-family:sans-serif", Serif | Italic, Italic},
        {"font-family:cursive;font-family:fantasy;font-family:monospace", 0, Cursive | Fantasy | Monospace},
        {"font-style:italic", 0, Italic},
        {"font-style:oblique", 0, Italic},
        {"font-style:normal", Italic | Bold, Bold},
        {"font-style:slanted", Italic, Italic},
        {"font-weight:bold", 0, Bold},
        {"font-weight:700", 0, 0},
        {"font-weight:700", Bold, Bold},
        {"font-weight:normal", Bold, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(Styled(c.style, c.before).styleFlags, c.after);
    }
    // A named family is stored by name, while a generic one is expressed by its flag and leaves
    // the name empty.
    EXPECT_TRUE(Styled("font-family:Arial").familyName == "Arial");
    EXPECT_TRUE(Styled("font-family:serif").familyName == "");
    EXPECT_EQ(Styled("text-color:#00f").textColor.Value(), 0xFFFF0000u);
}

TEST(SvgFontAttributes, SizeStretchAndSmoothing) {
    EXPECT_DOUBLE_EQ(Styled("font-size:30").size.size, 30);
    EXPECT_DOUBLE_EQ(Styled("font-size:50%").size.size, 10);  // of the current size
    EXPECT_DOUBLE_EQ(Styled("font-size:1e9").size.size, 10000);
    EXPECT_DOUBLE_EQ(Styled("").size.size, 12);  // unchanged
    // Condensed narrows x by 4/6 and leaves y alone, so the stretch shows up in the transform and
    // not in the size number.
    EXPECT_EQ(Styled("font-size:20;font-stretch:condensed").size.transform, TAffineTransform(4.0 / 6, 0, 0, 1, 0, 0));
    EXPECT_EQ(Styled("font-stretch:ultra-expanded").size.transform, TAffineTransform(2, 0, 0, 1, 0, 0));
    EXPECT_EQ(Styled("font-stretch:normal").size.transform, TAffineTransform());
    // A number is a threshold: 16 switches smoothing off at size 15 and on at 16. With "never",
    // size 20 stays unsmoothed but 40000 is smoothed.
    struct Case {
        const char* style;
        int32_t smoothing;
    } cases[] = {
        {"", 1},
        {"font-smooth:never", 0},
        {"font-smooth:never;font-size:20", 0},
        {"font-smooth:never;font-size:40000", 1},  // the size read counts, not the one set
        {"font-smooth:always", 1},
        {"font-smooth:auto;font-size:3", 1},
        {"font-smooth:16;font-size:15", 0},
        {"font-smooth:16;font-size:16", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        FontSpec font = Styled(c.style);
        // Only the lowest bit is compared, so other bits of the field do not affect this test.
        EXPECT_EQ(font.smoothing & 1, c.smoothing);
    }
    // Unlike an unknown font-style word, which is ignored, these two values are faults.
    for (const char* bad : {"font-size:big", "font-smooth:sometimes"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(CodeOf([&] { Styled(bad); }), ErrorCode::Corrupt);
    }
}

TEST(SvgBoxStyle, Parse) {
    const Svg::TDimensionParam param;
    TBoxStyle style;
    // Values set beforehand show that parsing first resets the whole style: neither is named in
    // the text, yet both end up 0.
    style.width = 5;
    style.backgroundColor = 0xFFFFFFFF;
    Svg::ParseBoxStyle(style, String("border-color:red"), param);
    EXPECT_EQ(style.width, 0);
    EXPECT_EQ(style.padding, 0);
    EXPECT_EQ(style.margin, 0);
    EXPECT_EQ(style.backgroundColor.Value(), 0u);
    EXPECT_EQ(style.borderColor.Value(), 0xFF0000FFu);
    Svg::ParseBoxStyle(style,
                       String("width:100;padding:2pt;margin:3;background-color:#0f0;border-width:1.5;"
                              "border-radius:4;colour:blue"),
                       param);
    EXPECT_EQ(style.width, 100);
    EXPECT_EQ(style.padding, 2);
    EXPECT_EQ(style.margin, 3);
    EXPECT_EQ(style.backgroundColor.Value(), 0xFF00FF00u);
    // The red border of the first call is gone because the second text names no border colour; its
    // unknown key "colour" is skipped without a fault.
    EXPECT_EQ(style.borderColor.Value(), 0u);
    EXPECT_EQ(style.borderWidth, 1.5);
    EXPECT_EQ(style.borderRadius, 4);
    // A partly applied text stays applied.
    EXPECT_EQ(CodeOf([&] { Svg::ParseBoxStyle(style, String("margin:7;padding:wide"), param); }), ErrorCode::Corrupt);
    // The margin came before the faulty padding, and nothing is rolled back.
    EXPECT_EQ(style.margin, 7);
}
