// The label drawer: colours from attributes, condensing, wrapping into boxes, the default
// baseline and labels with nothing to draw; widths against FreeType's advances of DejaVu
// Sans.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../../engine/FreeTypeAdvance.h"
#include "../../engine/FreeTypeEngine.h"
#include "StubMapView.h"
#include "graphics/mapdraw/LabelDrawer.h"
#include "mapdata/MapObject.h"
#include "style/Icon.h"
#include "style/LabelStyle.h"
#include "style/MapStyle.h"
#include "style/ObjectStyle.h"

using namespace OrvalisCore;

namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TFixture {
    std::shared_ptr<CEngine> engine = OrvalisTest::FreeTypeEngine({kDejaVuSans});
    OrvalisTest::TStubMapView map;
    TObjectStyle objectStyle;
    TLabelStyle label;
    TLineStyle line;

    TFixture() {
        map.textEngine = engine.get();
        label.font.familyName = String("DejaVu Sans");
        label.font.size.size = 20;
        label.textCase = TextCase::None;
        label.labelFormat = String("name");
        label.shaping = false;
        label.baseline = 0;  // alphabetic
    }
};

std::unique_ptr<CBasicMapObject> Object(const char16_t* attributes, size_t length) {
    auto object = std::make_unique<CBasicMapObject>(Point(0, 0), nullptr, nullptr, 0, 0);
    object->SetStringAttributes(Text(attributes, length));
    return object;
}

template <size_t N>
std::unique_ptr<CBasicMapObject> Object(const char16_t (&attributes)[N]) {
    return Object(attributes, N - 1);
}

class TDotIcon : public CIcon {
public:
    int32_t Draw(GraphicsContext&, const Point&, TColor) override { return 0; }
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return Rect(-2, -2, 2, 2); }
    int32_t DrawTransformed(const TIconDrawParam&, const TAffineTransform&) override { return 0; }
    double PathStartOffset() override { return 0; }
};

}  // namespace

TEST(LabelDrawer, MeasuresTheFormattedText) {
    TFixture f;
    auto object = Object(u"\0name=Hello world");
    LabelDrawer drawer;
    drawer.Prepare(f.map, f.objectStyle, &f.label, f.line, *object);
    EXPECT_EQ(drawer.LabelText().ToUtf8(), "Hello world");
    EXPECT_FALSE(drawer.NothingToDraw());
    EXPECT_EQ(drawer.LayoutFlags(), 0);
    // FreeType's unhinted advances, within a pixel.
    EXPECT_NEAR(drawer.Width(), OrvalisTest::FreeTypeAdvance(kDejaVuSans, u"Hello world", 20), 1.0);
    // Up to the top of 'l' (0.76 em), nothing below the baseline.
    EXPECT_NEAR(drawer.Ascent(), 15.2, 1.5);
    EXPECT_NEAR(drawer.Descent(), 0, 1);

    // The style's case, then abbreviation with an empty dictionary keeps the text.
    f.label.textCase = TextCase::Upper;
    LabelDrawer upper;
    upper.Prepare(f.map, f.objectStyle, &f.label, f.line, *object);
    EXPECT_EQ(upper.SourceText().ToUtf8(), "HELLO WORLD");
    upper.Layout(f.engine, LabelFlag::Abbreviate);
    EXPECT_EQ(upper.DisplayText().ToUtf8(), "HELLO WORLD");
    EXPECT_EQ(upper.LayoutFlags(), LabelFlag::Abbreviate);
}

TEST(LabelDrawer, ColourAttributes) {
    TFixture f;
    f.label.colorAttribute = String("c");
    struct Case {
        std::u16string value;
        TColor expected;
    } cases[] = {
        {u"4278190335", TColor(0xFF0000FF)},
        {u"99999999999", TColor(0xFFFFFFFF)},  // beyond 32 bits: saturated
        {u"red", TColor(String("red"))},
        {u"", TColor(0xFF123456)},  // no value: the style's colour
    };
    f.label.color = 0xFF123456;
    for (const Case& c : cases) {
        std::u16string attributes = u"x";
        attributes += u'\0';
        attributes += u"c=" + c.value;
        auto object = Object(attributes.c_str(), attributes.size());
        LabelDrawer drawer;
        drawer.Prepare(f.map, f.objectStyle, &f.label, f.line, *object);
        EXPECT_EQ(drawer.TextColor().Value(), c.expected.Value()) << std::string(c.value.begin(), c.value.end());
    }
    EXPECT_NE(TColor(String("red")).Value(), 0u);
}

TEST(LabelDrawer, CondensingAndWrapping) {
    TFixture f;
    auto object = Object(u"\0name=Mountain View Road");
    LabelDrawer drawer;
    drawer.Prepare(f.map, f.objectStyle, &f.label, f.line, *object);
    const double width = drawer.Width();
    const double ascent = drawer.Ascent();
    ASSERT_GT(width, 100);

    // About two thirds of the width, the same height.
    drawer.Layout(f.engine, LabelFlag::Condense);
    EXPECT_EQ(drawer.LayoutFlags(), LabelFlag::Condense);
    EXPECT_NEAR(drawer.Width() / width, 0.6666, 0.03);
    EXPECT_NEAR(drawer.Ascent(), ascent, 1);

    // With wrapWidth 0 the text is wrapped at half its width: more than one line, none
    // wider than half the single line (and a word).
    f.label.wrapWidth = 0;
    f.label.wrapLines = 1;
    drawer.Layout(f.engine, LabelFlag::Wrap);
    EXPECT_EQ(drawer.LayoutFlags(), LabelFlag::Wrap);
    ASSERT_NE(drawer.TextBox(), nullptr);
    EXPECT_GT(drawer.TextBox()->LineCount(), 1);
    EXPECT_LT(drawer.Width(), width * 0.75);
    EXPECT_EQ(drawer.DrawParam().maximumAdvance, INT32_MAX);  // restored after the box
    EXPECT_GT(drawer.Ascent() + drawer.Descent(), 2 * ascent);

    // The same flags again change nothing.
    const CVerticalTextBox* box = drawer.TextBox();
    drawer.Layout(f.engine, LabelFlag::Wrap);
    EXPECT_EQ(drawer.TextBox(), box);
}

TEST(LabelDrawer, WholeBoxTakesItsStyle) {
    TFixture f;
    // A format whose box term frames the whole label, and one with a text after the box.
    struct Case {
        const char* format;
        bool styled;
    } cases[] = {
        {"{[background-color:#ff0000;padding:3px} name {]}", true},
        {"{[background-color:#ff0000;padding:3px} name {]} ' x'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        f.label.labelFormat = String(c.format);
        auto object = Object(u"\0name=Hello");
        LabelDrawer drawer;
        drawer.Prepare(f.map, f.objectStyle, &f.label, f.line, *object);
        ASSERT_GE(drawer.BoxStyleCount(), 1);
        ASSERT_NE(drawer.TextBox(), nullptr);  // a box asks for wrapping
        EXPECT_EQ(drawer.LayoutFlags(), LabelFlag::Wrap);
        const bool styled = drawer.TextBox()->style.padding > 0 || drawer.TextBox()->style.backgroundColor.Value() != 0;
        EXPECT_EQ(styled, c.styled);
    }
}

TEST(LabelDrawer, DefaultBaseline) {
    LabelDrawer drawer;
    const double up[2] = {1, 0};
    drawer.SetDefaultBaseline(up);
    ASSERT_EQ(drawer.DefaultBaseline().Segments().size(), 1u);
    EXPECT_DOUBLE_EQ(drawer.DefaultBaseline().TotalLength(), 1000000);
    const double none[2] = {0, 1};
    drawer.SetDefaultBaseline(none);
    EXPECT_TRUE(drawer.DefaultBaseline().Segments().empty());
}

TEST(LabelDrawer, NothingToDraw) {
    TFixture f;
    auto object = Object(u"\0name=Hello");
    struct Case {
        const char* name;
        bool enabled, icon, symbol, counts;
        bool nothing;
    } cases[] = {
        {"disabled, bare", false, false, false, false, true},
        {"disabled, icon", false, true, false, false, false},
        {"disabled, symbol not a label", false, false, true, false, true},
        {"disabled, symbol as label", false, false, true, true, false},
        {"enabled", true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.label.enabled = c.enabled;
        f.objectStyle.icon = c.icon ? std::make_shared<TDotIcon>() : nullptr;
        f.line.symbol = c.symbol ? std::make_shared<TDotIcon>() : nullptr;
        f.line.symbolFlags = c.counts ? LineSymbol::CountsAsLabel : 0;
        LabelDrawer drawer;
        drawer.Prepare(f.map, f.objectStyle, &f.label, f.line, *object);
        EXPECT_EQ(drawer.NothingToDraw(), c.nothing);
        EXPECT_EQ(drawer.Icon() != nullptr, c.icon);
    }
    LabelDrawer drawer;
    drawer.Prepare(f.map, f.objectStyle, nullptr, f.line, *object);
    EXPECT_TRUE(drawer.NothingToDraw());
}

TEST(LabelDrawer, RightToLeftTextOrderedOnce) {
    // A Hebrew label is put into display order for a single line; wrapped, its box orders
    // its lines itself, so the display text stays in logical order.
    TFixture f;
    f.label.shaping = true;
    auto object = Object(u"\0name=\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5");
    LabelDrawer drawer;
    drawer.Prepare(f.map, f.objectStyle, &f.label, f.line, *object);
    EXPECT_EQ(std::u16string(drawer.DisplayText().View()), u"\u05D5\u05D4\u05D3 \u05D2\u05D1\u05D0");
    drawer.Layout(f.engine, LabelFlag::Wrap);
    EXPECT_EQ(std::u16string(drawer.DisplayText().View()), u"\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5");
    ASSERT_NE(drawer.TextBox(), nullptr);
    EXPECT_GT(drawer.Width(), 0);
}
