// Label formats evaluated over map objects: items kept or dropped, key lists, duplicate
// values, expressions, font, anchor and box terms with the fonts and box styles they
// build, and malformed or deeply nested formats.
#include "graphics/mapdraw/LabelFormat.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../../engine/FreeTypeEngine.h"
#include "../../graphics/text/FontTestSupport.h"
#include "StubMapView.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;

namespace {

class LabelFormatTest : public ::testing::Test {
protected:
    LabelFormatTest() {
        FontSpec spec;
        spec.familyName = String("DejaVu Sans");
        spec.size.Set(12);
        target.fonts.emplace_back(engine, spec);
    }

    struct Outcome {
        std::u16string text;
        int32_t error;
        bool wrap;
    };

    Outcome Evaluate(const std::u16string& format, const std::map<std::string, std::u16string>& attributes,
                     bool fontsNeeded = false) {
        CBasicMapObject object(std::make_shared<String>("road"), MapObjectType::Point);
        for (const auto& [key, value] : attributes) object.SetStringAttribute(String(key), Text(value));
        bool wrap = false;
        const auto* begin = reinterpret_cast<const uint16_t*>(format.data());
        const int32_t error =
            EvaluateLabelFormat(target, map, object, begin, begin + format.size(), fontsNeeded, wrap);
        return {std::u16string(target.text.View()), error, wrap};
    }

    std::shared_ptr<CEngine> engine = OrvalisTest::FreeTypeEngine({OrvalisTest::kDejaVuSans});
    OrvalisTest::TStubMapView map;
    TLabelFormatTarget target;
};

TEST_F(LabelFormatTest, ItemsKeysDuplicatesAndExpressions) {
    using Attributes = std::map<std::string, std::u16string>;
    const Attributes nameOnly{{"name", u"Name"}};
    const Attributes both{{"name", u"Name"}, {"ref", u"A1"}};
    const struct {
        std::u16string format;
        Attributes attributes;
        std::u16string text;
    } cases[] = {
        {u"name ' (' ref ')'", nameOnly, u"Name ()"},
        {u"name ' (' ref ')'", {}, u""},
        {u"name ' (' ref ')'", both, u"Name (A1)"},
        {u"name + ' (' ref ')'", nameOnly, u"Name"},
        {u"name + ' (' ref ')'", both, u"Name (A1)"},
        {u"name+' ('ref')'", both, u"Name (A1)"},  // '+', quotes and words need no spaces
        {u"name_en;name", nameOnly, u"Name"},
        {u"name_en;name", {{"name_en", u"English"}, {"name", u"Name"}}, u"English"},
        {u";ref", {{"", u"Label"}, {"ref", u"A1"}}, u"Label"},  // the empty key: the label
        {u"name ref", both, u"NameA1"},                           // no space of their own
        {u"name + alt", {{"name", u"Rue de l'Église"}, {"alt", u"rue de l eglise"}}, u"Rue de l'Église"},
        {u"name + ' / ' alt", {{"name", u"Main St"}, {"alt", u"MAIN-ST."}}, u"Main St"},
        {u"name + ' / ' alt", {{"name", u"Main St"}, {"alt", u"High St"}}, u"Main St / High St"},
        {u"(2*3)", {}, u"6"},
        {u"(1/4)", {}, u"0.25"},
        {u"'km ' (ref)", both, u"km A1"},
        {u"'just text'", {}, u""},  // literals never make an item stay
        {u"name {]} ref", both, u"Name"},  // a stray box end ends the format
        {u"  name  ", nameOnly, u"Name"},
        {u"", nameOnly, u""},
    };
    for (const auto& c : cases) {
        const Outcome o = Evaluate(c.format, c.attributes);
        EXPECT_EQ(o.text, c.text) << String(c.format).ToUtf8();
        EXPECT_EQ(o.error, 0) << String(c.format).ToUtf8();
        EXPECT_FALSE(o.wrap) << String(c.format).ToUtf8();
    }
}

TEST_F(LabelFormatTest, MalformedTokensAndLineFeeds) {
    const std::map<std::string, std::u16string> both{{"name", u"Name"}, {"ref", u"A1"}};
    const struct {
        std::u16string format;
        std::u16string text;
        int32_t error;
        bool wrap;
    } cases[] = {
        {u"name '", u"Name", 10, false},                // a lone final quote
        {u"name \"", u"Name", 10, false},
        {u"name {", u"Name", 10, false},                // a lone final brace
        {u"name (1 +", u"Name", 10, false},             // an expression that does not parse
        {u"name (1 +) ref", u"NameA1", 10, false},      // ... and the format goes on after it
        {u"name '\n' ref", u"Name\nA1", 0, true},       // a line feed in a literal asks for wrapping
        {u"name 'open", u"Nameopen", 0, false},         // an unclosed literal runs to the end
    };
    for (const auto& c : cases) {
        const Outcome o = Evaluate(c.format, both);
        EXPECT_EQ(o.text, c.text) << String(c.format).ToUtf8();
        EXPECT_EQ(o.error, c.error) << String(c.format).ToUtf8();
        EXPECT_EQ(o.wrap, c.wrap) << String(c.format).ToUtf8();
    }
}

TEST_F(LabelFormatTest, FontTermsWriteMarkersAndBuildFontsOnce) {
    const std::map<std::string, std::u16string> attributes{{"name", u"Name"}, {"ref", u"A1"}, {"alt", u"Alt"}};
    const std::u16string format = u"name {font-size:20px} ref {font-weight:bold} alt {}";
    const std::u16string expected = u"Name\uF001A1\uF002Alt\uF0FF";  // the final marker survives trimming
    Outcome o = Evaluate(format, attributes, true);
    EXPECT_EQ(o.text, expected);
    ASSERT_EQ(target.fonts.size(), 3u);
    EXPECT_DOUBLE_EQ(target.fonts[1].Spec().size.size, 20);
    EXPECT_EQ(target.fonts[2].Spec().styleFlags & FontStyle::Bold, FontStyle::Bold);
    EXPECT_DOUBLE_EQ(target.fonts[2].Spec().size.size, 12);  // each term starts from the label font
    EXPECT_FALSE(target.usesFontColors);
    // The same style again: the markers again, no new fonts.
    o = Evaluate(format, attributes, false);
    EXPECT_EQ(o.text, expected);
    EXPECT_EQ(target.fonts.size(), 3u);

    // A new label style: the drawer keeps only the label font, and the markers start again.
    // Sizes in points go through the pixel size; text colours are blended and noted.
    target.fonts.resize(1);
    map.pixelSize = 0.5;
    target.textBlend = 0xFF0000FF;  // all blue
    o = Evaluate(u"{font-size:10pt;text-color:#ff0000} name {-font-size:2px}", attributes, true);
    EXPECT_EQ(o.text, u"\uF001Name\uF200\uF002");
    ASSERT_EQ(target.fonts.size(), 3u);
    EXPECT_DOUBLE_EQ(target.fonts[1].Spec().size.size, 20);
    EXPECT_EQ(target.fonts[1].Spec().textColor, TColor(0xFF0000FF));
    EXPECT_TRUE(target.usesFontColors);
    EXPECT_DOUBLE_EQ(target.fonts[2].Spec().size.size, 5);  // lengths from 5 to 512
}

TEST_F(LabelFormatTest, BoxTermsWriteMarkersAndBuildBoxStyles) {
    const std::map<std::string, std::u16string> attributes{{"name", u"Name"}, {"ref", u"A1"}};
    target.boxFillBlend = 0;
    Outcome o = Evaluate(u"{[padding:50%;background-color:#00ff00;border-width:2px} name {]} ' ' ref", attributes, true);
    EXPECT_EQ(o.text, u"\uF100\uF001Name\uF1FF A1");
    EXPECT_TRUE(o.wrap);
    EXPECT_EQ(o.error, 0);
    ASSERT_EQ(target.boxStyleCount, 1);
    EXPECT_DOUBLE_EQ(target.boxStyles[0].padding, 6);  // half the label font's 12 pixels
    EXPECT_DOUBLE_EQ(target.boxStyles[0].borderWidth, 2);
    EXPECT_EQ(target.boxStyles[0].backgroundColor, TColor(0xFF00FF00));
    // A box whose group takes no value: the whole item goes.
    o = Evaluate(u"{[} missing {]} + name", attributes, false);
    EXPECT_EQ(o.text, u"Name");
    // At most 8 box styles. Items whose boxes repeat the name go, markers and all.
    target.boxStyleCount = 0;
    std::u16string many;
    for (int i = 0; i < 10; ++i) many += u"{[} name {]} + ";
    o = Evaluate(many, attributes, true);
    EXPECT_EQ(target.boxStyleCount, 8);
    EXPECT_EQ(o.text, u"\uF100Name\uF1FF");
    // Within one item they stay, each box with the next marker.
    o = Evaluate(u"{[} name {]} {[} ref {]}", attributes, false);
    EXPECT_EQ(o.text, u"\uF100Name\uF1FF\uF101A1\uF1FF");
}

TEST_F(LabelFormatTest, DeepBoxesAndLongTextsStayDefined) {
    const std::map<std::string, std::u16string> attributes{{"name", u"Name"}};
    std::u16string deep;
    for (int i = 0; i < 100; ++i) deep += u"{[}";
    deep += u"name";
    for (int i = 0; i < 100; ++i) deep += u"{]}";
    Outcome o = Evaluate(deep, attributes, true);
    EXPECT_EQ(o.error, 10);
    int32_t open = 0, close = 0;
    for (char16_t u : o.text) {
        open += u >= 0xF100 && u <= 0xF1FE;
        close += u == 0xF1FF;
    }
    EXPECT_LE(open, 32 * 4);
    EXPECT_EQ(open, close);

    const std::u16string longName(3000, u'x');
    o = Evaluate(u"name", {{"name", longName}});
    EXPECT_EQ(o.text, longName.substr(0, 1024));
}

}  // namespace
