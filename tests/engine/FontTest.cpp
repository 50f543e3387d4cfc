// Fonts bound to an engine: typeface choice, sizes, glyphs with a fallback per script and
// whether a text can be drawn, over FreeType faces of Debian's font packages.
#include "graphics/text/Font.h"

#include <gtest/gtest.h>

#include "../graphics/text/FontTestSupport.h"
#include "FreeTypeEngine.h"
#include "ResultCode.h"
#include "base/Result.h"
#include "engine/Engine.h"
#include "graphics/text/FreeTypeTypeface.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::FreeTypeEngine;

namespace {

FontSpec Sized(double size, const char* family = "") {
    FontSpec spec;
    spec.size.Set(size);
    spec.familyName = String(family);
    return spec;
}

}  // namespace

TEST(Font, WithoutTypefaces) {
    Font none;
    EXPECT_EQ(none.PixelSize(), 0);
    EXPECT_EQ(none.Metrics(), TTypefaceMetrics());
    Font empty(std::make_shared<CEngine>(), FontSpec());
    EXPECT_EQ(empty.PixelSize(), 0);
    EXPECT_EQ(empty.GetGlyph('A', nullptr), nullptr);
    EXPECT_EQ(CodeOf([&] { empty.CanDrawText(Text(u"A")); }), ErrorCode::NullFont);
}

TEST(Font, SizesAndMetrics) {
    auto engine = FreeTypeEngine({OrvalisTest::kDejaVuSans});
    Font font(engine, Sized(20.2));
    EXPECT_EQ(font.PixelSize(), 20);
    const TTypefaceMetrics m = font.Metrics();
    EXPECT_LT(m.capY, 0);
    EXPECT_GT(m.descentY, 0);
    EXPECT_LT(m.capY, m.xHeightY);
    // Two fonts of one typeface re-size it as they are used.
    Font larger(engine, Sized(40));
    EXPECT_EQ(larger.Typeface(), font.Typeface());
    EXPECT_EQ(larger.PixelSize(), 40);
    EXPECT_EQ(font.PixelSize(), 20);
}

TEST(Font, GlyphsFallBackToATypefaceOfTheScript) {
    auto engine = FreeTypeEngine({OrvalisTest::kDejaVuSans, OrvalisTest::kWqyMicroHei});
    Font font(engine, Sized(16, "DejaVu Sans"));
    std::shared_ptr<CTypeface> main = font.Typeface();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->FamilyName(), Text(u"DejaVu Sans"));
    std::shared_ptr<CGlyph> latin = font.GetGlyph('A', main);
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->Typeface(), main);
    std::shared_ptr<CGlyph> han = font.GetGlyph(0x4E01, main);
    ASSERT_TRUE(han);
    EXPECT_NE(han->Typeface(), main);
    EXPECT_TRUE(han->Typeface()->ScriptMask() & Script::Han);
    EXPECT_EQ(font.GetGlyph(0xE000, main), nullptr);  // private use: no typeface has it

    EXPECT_TRUE(font.CanDrawText(Text(u"Ab \u4E01")));
    EXPECT_TRUE(font.CanDrawText(Text(u"\u200B\uF000\uF200")));  // never drawn
    EXPECT_TRUE(font.CanDrawText(Text(u"\u0007")));               // a control needs no glyph
    EXPECT_FALSE(font.CanDrawText(Text(u"A\uE000")));             // private use: Co
}

TEST(Font, CanDrawTextWithoutTheGlyph) {
    OrvalisTest::SubsetFont digits("0123456789");
    auto engine = FreeTypeEngine({digits.Name()});
    Font font(engine, FontSpec());
    EXPECT_TRUE(font.CanDrawText(Text(u"42")));
    EXPECT_FALSE(font.CanDrawText(Text(u"A")));
    EXPECT_TRUE(font.CanDrawText(Text(u"4\u0007")));
    // As an attribute lookup's coverage test.
    const MTextCoverage& coverage = font;
    EXPECT_FALSE(coverage.CanDrawText(Text(u"4A")));
}
