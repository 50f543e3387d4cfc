// Label elements of style sheets: which label style an element fills, the baseline chosen
// from position and case, the scales and font sizes at which labels show, and boxes folded
// into the label format.
#include <gtest/gtest.h>

#include <string>

#include "StyleSheetTestReader.h"
#include "style/LabelStyle.h"

using namespace OrvalisCore;
using OrvalisTest::ReadSheet;
using OrvalisTest::TStubMapView;

namespace {

std::string InLayer(const std::string& content) {
    return "<OrvalisStyleSheet><layer name='a'>" + content + "</layer></OrvalisStyleSheet>";
}

// The layer's own style after reading the content at the scale.
struct Layer {
    CMapStyle style;
    uint32_t code = 0;

    explicit Layer(const std::string& content, double scale = 10000) {
        TStubMapView map;
        map.scaleDenominator = scale;
        code = ReadSheet(InLayer(content), style, map);
    }
    const TObjectStyle& Own() const { return style.layers.at(0)->style; }
};

}  // namespace

// Without a baseline the position and the case named in the element choose it; the
// conversion is upper case unless a case is named, and the assume forms convert nothing.
TEST(StyleSheetLabels, BaselineFromPositionAndCase) {
    struct Case {
        const char* attributes;
        int32_t baseline;
        TextCase textCase;
    } cases[] = {
        {"", 4, TextCase::Upper},  // no case: upper kept, but central
        {"case='upper'", 8, TextCase::Upper},
        {"case='assume-upper'", 8, TextCase::None},
        {"case='lower'", 4, TextCase::Lower},
        {"position='abovepath'", 7, TextCase::Upper},
        {"position='abovepath' case='assume-upper'", 0, TextCase::None},
        {"position='abovepath' case='upper'", 0, TextCase::Upper},
        {"position='abovepath' case='title'", 7, TextCase::Title},
        {"case='assume-title' baseline='hanging'", 2, TextCase::None},
        {"case='upper' baseline='low'", 8, TextCase::Upper},  // not given
        {"case='bogus' position='nowhere'", 4, TextCase::Upper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        Layer layer(std::string("<label ") + c.attributes + "/>");
        ASSERT_EQ(layer.code, 0u);
        EXPECT_EQ(layer.Own().label.baseline, c.baseline);
        EXPECT_EQ(layer.Own().label.textCase, c.textCase);
    }
}

// Labels show from their minimum scale up to (not at) the maximum, and from 6 pixels.
TEST(StyleSheetLabels, Visibility) {
    struct Case {
        const char* attributes;
        double scale;
        bool shown;
    } cases[] = {
        {"minScale='5000' maxScale='100000'", 5000, true},
        {"minScale='5000' maxScale='100000'", 99999, true},
        {"minScale='5000' maxScale='100000'", 4999, false},
        {"minScale='5000' maxScale='100000'", 100000, false},
        {"font-size='5'", 10000, false},
        {"font-size='6'", 10000, true},
        {"font-size='2'", 10000, false},       // clamped to 5
        {"font-size='20,2,5'", 10000, false},  // clamp list
        {"", 10000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + " at " + std::to_string(c.scale));
        Layer layer(std::string("<label ") + c.attributes + "/>", c.scale);
        ASSERT_EQ(layer.code, 0u);
        EXPECT_EQ(layer.Own().label.enabled, c.shown);
        EXPECT_EQ(layer.Own().hasLabel, c.shown);
    }
}

// A second label at the same depth and an extraLabel fill a new extra label of default
// values; a condition inherits the label scales of its layer, and its first label fills its
// own label in place.
TEST(StyleSheetLabels, SecondLabelFillsExtraWithDefaults) {
    Layer layer(
        "<label color='red' font-size='20' wrapLines='5' minScale='20000'/><label glowWidth='3'/>"
        "<condition exp='1'><label color='blue'/></condition>",
        30000);
    ASSERT_EQ(layer.code, 0u);
    const TLabelStyle& own = layer.Own().label;
    EXPECT_EQ(own.color, TColor(0xFF0000FF));
    EXPECT_EQ(own.wrapLines, 5);
    ASSERT_TRUE(own.extra);
    const TLabelStyle defaults;
    EXPECT_EQ(own.extra->color, defaults.color);
    EXPECT_EQ(own.extra->wrapLines, defaults.wrapLines);
    EXPECT_EQ(own.extra->font.size.size, defaults.font.size.size);
    EXPECT_EQ(own.extra->glowWidth, 3);
    EXPECT_TRUE(own.extra->enabled);

    const auto& conditions = layer.style.layers.at(0)->Conditions();
    ASSERT_EQ(conditions.size(), 1u);
    const TLabelStyle& inner = conditions[0]->style.label;
    EXPECT_EQ(inner.color, TColor(0xFFFF0000));
    EXPECT_EQ(inner.wrapLines, 5);  // the layer's label as it stood
    // The layer's minimum scale reaches the condition's label: 1:30000 shows, below not.
    EXPECT_TRUE(inner.enabled);
    Layer below("<label minScale='20000'/><condition exp='1'><label/></condition>", 15000);
    ASSERT_EQ(below.code, 0u);
    EXPECT_FALSE(below.style.layers.at(0)->Conditions().at(0)->style.label.enabled);

    Layer extra("<extraLabel minScale='50000'/>", 30000);
    ASSERT_EQ(extra.code, 0u);
    ASSERT_TRUE(extra.Own().label.extra);
    EXPECT_FALSE(extra.Own().label.extra->enabled);
    EXPECT_FALSE(extra.Own().label.enabled);  // the own label was never read
}

// Inside a bridge a label copies the layer's label and changes only the copy; an
// extraLabel there becomes the extra label of the bridge's label. The bridge element is
// the drawing elements' to read: here the handler is put into its state directly.
TEST(StyleSheetLabels, BridgeLabelIsACopy) {
    CMapStyle style;
    TStubMapView map;
    OrvalisTest::TNoLocator locator;
    MemoryInputStream stream("", 0);
    CStyleSheetHandler handler(map, nullptr, style, locator, stream, nullptr, 0);
    OrvalisTest::StartElement(handler, u"layer", {u"name", u"a"});
    OrvalisTest::StartElement(handler, u"label", {u"color", u"red", u"font-size", u"12"});
    handler.State().bridgeState = BridgeState::Bridge;
    OrvalisTest::StartElement(handler, u"extraLabel", {u"color", u"green"});  // the bridge's label, for now
    OrvalisTest::StartElement(handler, u"label", {u"color", u"blue"});
    OrvalisTest::StartElement(handler, u"extraLabel", {u"color", u"green"});
    handler.State().bridgeState = BridgeState::Tunnel;
    OrvalisTest::StartElement(handler, u"label", {u"color", u"white"});
    const TObjectStyle& own = *handler.State().currentStyle;
    EXPECT_EQ(own.label.color, TColor(0xFF0000FF));
    EXPECT_FALSE(own.label.extra);
    ASSERT_TRUE(own.bridge.label);
    EXPECT_EQ(own.bridge.label->color, TColor(0xFFFF0000));
    EXPECT_EQ(own.bridge.label->font.size.size, 12);
    ASSERT_TRUE(own.bridge.label->extra);
    EXPECT_EQ(own.bridge.label->extra->color, TColor(0xFF008000));
    ASSERT_TRUE(own.tunnel.label);
    EXPECT_EQ(own.tunnel.label->color, TColor(0xFFFFFFFF));
    EXPECT_FALSE(own.tunnel.label->extra);
}

// Boxes go into the label format, in a fixed order, around the label's own format or the
// sheet's default one; the radius alone makes no box.
TEST(StyleSheetLabels, BoxFoldedIntoFormat) {
    struct Case {
        const char* attributes;
        const char16_t* format;
    } cases[] = {
        {"boxFill='white' labelFormat='name'", u"{[background-color:white;}name{]}"},
        {"boxStroke='red' boxRadius='3' boxPadding='2' boxOutline='1' boxFill='#fff' labelAttrib='ref'",
         u"{[background-color:#fff;border-width:1;padding:2;border-color:red;border-radius:3}ref{]}"},
        {"boxFill='white'", u"{[background-color:white;}def{]}"},  // the sheet's default format
        {"boxRadius='3' labelFormat='name'", u"name"},
        {"boxFill='' labelFormat='name'", u"name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        CMapStyle style;
        TStubMapView map;
        ASSERT_EQ(ReadSheet("<OrvalisStyleSheet labelFormat='def'><layer name='a'><label " + std::string(c.attributes) +
                                "/></layer></OrvalisStyleSheet>",
                            style, map),
                  0u);
        EXPECT_EQ(style.layers.at(0)->style.label.labelFormat.View(), std::u16string_view(c.format));
    }
}

// The attributes in one table: values, clamps and the shares of the font size and line
// width (font 20 px: em 20, ex 5), and the priority that goes to the style.
TEST(StyleSheetLabels, Attributes) {
    Layer layer(
        "<label font-size='20' glowWidth='50%' glowOffsetX='-2ex' triangleSize='12.5' triangleColor='blue' "
        "glow='white' letter-spacing='1em' word-spacing='99999' leading='-2.5' wrapWidth='10%' "
        "minPolygonSize='7.5' maxPolygonLabelLength='3' copy-fit='yes' duplicate='100' abbreviate='no' "
        "condense='yes' wrap='maybe' align='right' allowOtherLabels='no' once='yes' colorAttrib='c' "
        "priority='7' shaping='force-right' position='point' color='#000000' opacity='0.5'/>");
    ASSERT_EQ(layer.code, 0u);
    const TLabelStyle& l = layer.Own().label;
    EXPECT_EQ(l.font.size.size, 20);
    EXPECT_EQ(l.glowWidth, 10);
    EXPECT_EQ(l.glowOffsetX, -10);
    EXPECT_EQ(l.triangleSize, 13);
    EXPECT_EQ(l.triangleColor, TColor(0xFFFF0000));
    EXPECT_EQ(l.glow, TColor(0xFFFFFFFF));
    EXPECT_EQ(l.letterSpacing, 20);
    EXPECT_EQ(l.wordSpacing, 32767);
    EXPECT_EQ(l.leading, -3);
    EXPECT_EQ(l.wrapWidth, 2);
    EXPECT_EQ(l.minimumAreaSize, 8);
    EXPECT_EQ(l.maximumAreaLabelLength, 3);
    EXPECT_EQ(l.copyFit, 4);
    EXPECT_EQ(l.duplicate, 100);
    EXPECT_EQ(l.flags, LabelFlag::Condense | LabelFlag::Wrap);
    EXPECT_EQ(l.align, 4);
    EXPECT_FALSE(l.allowOtherLabels);
    EXPECT_EQ(l.once, 2147483647);
    EXPECT_EQ(l.colorAttribute.View(), u"c");
    EXPECT_EQ(layer.Own().priority, 7);
    EXPECT_TRUE(l.shaping);
    EXPECT_EQ(l.shapingDirection, 3);
    EXPECT_EQ(l.position, LabelPosition::Point);
    EXPECT_EQ(l.color.Alpha(), 128u);  // opacity after the colour scales it

    Layer off("<label shaping='none' once='12.5' enable='no'/>");
    ASSERT_EQ(off.code, 0u);
    EXPECT_FALSE(off.Own().label.shaping);
    EXPECT_EQ(off.Own().label.once, 13);
    EXPECT_FALSE(off.Own().label.enabled);
}

// Labels belong to a layer; malformed dimensions fail.
TEST(StyleSheetLabels, Failures) {
    CMapStyle style;
    TStubMapView map;
    EXPECT_EQ(OrvalisTest::WithoutPlace(ReadSheet("<OrvalisStyleSheet><label/></OrvalisStyleSheet>", style, map)),
              StyleSheetError);
    EXPECT_EQ(OrvalisTest::WithoutPlace(ReadSheet("<OrvalisStyleSheet><extraLabel/></OrvalisStyleSheet>", style, map)),
              StyleSheetError);
    EXPECT_NE(Layer("<label glowWidth='3qq'/>").code, 0u);
}
