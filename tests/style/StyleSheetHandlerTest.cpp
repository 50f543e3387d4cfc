// The structure of style sheets: root settings, layers, groups, label layers and strata,
// nested conditions, the tests on variables, scale and zoom, named texts, and the rejections.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style/StyleSheetHandler.h"
#include "StyleSheetTestReader.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// The opening texts all come before the closing ones, so the result is one chain and not siblings:
// a count of 2 gives open, open, close, close. A count of 0 gives an empty string.
std::string Nested(const char* open, const char* close, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += open;
    for (int i = 0; i < count; ++i) text += close;
    return text;
}

}  // namespace

TEST(StyleSheetStructure, RejectionsAndTheirCodes) {
    struct Case {
        const char* what;
        std::string body;
        uint32_t code;
    };
    // The order of attributes decides the third and fourth cases: test ahead of exp is refused,
    // while after exp it is passed over. A condition without exp opens no level, yet its end
    // closes one, so directly in a layer it fails at depth 0. The nesting limit is pinned from
    // both sides: 15 levels read with code 0, and the 16th gives 31, a code of its own and not
    // StyleSheetError.
    const Case cases[] = {
        {"layer in a layer", "<layer><layer/></layer>", StyleSheetError},
        {"group in a group", "<layerGroup><layerGroup/></layerGroup>", StyleSheetError},
        {"condition with test", "<layer><condition test=\"1\" exp=\"1\"/></layer>", StyleSheetError},
        {"test after exp is not read", "<layer><condition exp=\"1\" test=\"1\"/></layer>", 0},
        {"condition outside a layer", "<condition exp=\"1\"/>", StyleSheetError},
        {"condition end at depth 0", "<layer><condition/></layer>", StyleSheetError},
        {"malformed condition", "<layer><condition exp=\"((\"/></layer>", StyleSheetError},
        {"malformed if", "<if exp=\"((\"/>", StyleSheetError},
        {"macro without id", "<defs><macro><layer/></macro></defs>", StyleSheetError},
        {"call of an unknown macro", "<macro ref=\"nothing\"/>", StyleSheetError},
        {"16 nested conditions", "<layer>" + Nested("<condition exp=\"1\">", "</condition>", 16) + "</layer>", 31},
        {"15 nested conditions", "<layer>" + Nested("<condition exp=\"1\">", "</condition>", 15) + "</layer>", 0},
        {"unknown elements", "<unknown a=\"b\"><layer name=\"x\"/></unknown>", 0},
    };
    TStubMapView map;
    for (const Case& c : cases) {
        // A fresh style for each case keeps whatever a rejected sheet left behind out of the next
        // one. Only the map is shared.
        CMapStyle style;
        EXPECT_EQ(WithoutPlace(ReadSheet(Sheet(c.body), style, map)), c.code) << c.what;
    }
}

TEST(StyleSheetStructure, RejectionsAreFoundAtTheirElement) {
    TStubMapView map;
    CMapStyle style;
    XmlErrorPosition position;
    EXPECT_EQ(ReadSheet(Sheet("\n<layer>\n\n  <layer/></layer>"), style, map, {}, &position), StyleSheetError);
    // The inner layer stands on the fourth line of the body. With lines counted from 1, the
    // expected 5 includes one line break that Sheet puts ahead of the body.
    EXPECT_EQ(position.lineNumber, 5);
    // Two spaces precede the tag, so columns count from 0.
    EXPECT_EQ(position.columnNumber, 2);
}

TEST(StyleSheetStructure, RootSettingsAndLandLayer) {
    TStubMapView map;
    // All three reads go into this one style, since the test is about what a later sheet adds,
    // replaces or leaves alone.
    CMapStyle style;
    // The first sheet's layer "land" comes before any sheet names the land layer.
    ASSERT_EQ(ReadSheet(Sheet("<layer name=\"land\"/>"), style, map), 0u);
    EXPECT_EQ(style.landLayer, nullptr);
    ASSERT_EQ(ReadSheet(Sheet("<layer name=\"sea\"/><layer name=\"land\"/><layer/>",
                              " border=\"#102030\" background=\"#405060\" landLayer=\"land\" labelFormat=\"name\""),
                        style, map),
              0u);
    // Colours hold red in the low byte.
    EXPECT_EQ(style.border.color.Value(), 0xFF302010u);
    EXPECT_EQ(style.background.color.Value(), 0xFF605040u);
    EXPECT_EQ(style.defaultLabelFormat.ToUtf8(), "name");
    // One layer from the first sheet and three from the second, the nameless one included.
    ASSERT_EQ(style.layers.size(), 4u);
    // Index 2 is the second sheet's "land". The layer of the same name at index 0, read earlier,
    // is not picked up afterwards.
    EXPECT_EQ(style.landLayer, style.layers[2].get());
    // A later sheet's root replaces what it gives.
    ASSERT_EQ(ReadSheet(Sheet("", " border=\"#00000A\" labelAttrib=\"ref\""), style, map), 0u);
    EXPECT_EQ(style.border.color.Value(), 0xFF0A0000u);
    // The third sheet gives no background, so the second sheet's colour stays.
    EXPECT_EQ(style.background.color.Value(), 0xFF605040u);
    // labelAttrib writes the same field as labelFormat, so "ref" takes the place of "name".
    EXPECT_EQ(style.defaultLabelFormat.ToUtf8(), "ref");
}

TEST(StyleSheetStructure, GroupsKindsRoadLayersAndNamedTexts) {
    TStubMapView map;
    CMapStyle style;
    ASSERT_EQ(ReadSheet(Sheet("<layer name=\"a\"/>"
                              "<layerGroup><layer name=\"b\" road=\"yes\"/><labelLayer><layer name=\"c\"/></labelLayer>"
                              "</layerGroup>"
                              "<stratum><layer name=\"d\" road=\"true\"/></stratum>"
                              "<def id=\"\" string=\"ignored\"/><def id=\"t\" string=\"first\"/>"
                              "<def id=\"t\" string=\"second\"/>"),
                        style, map),
              0u);
    // This must stop the test on a mismatch, because the loop below indexes four layers.
    ASSERT_EQ(LayerNames(style), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Both layers inside the layerGroup carry 0, while those outside it are numbered 1 and 2; the
    // group between them uses up no number.
    const int32_t groups[] = {1, 0, 0, 2};
    const int32_t kinds[] = {LayerKind::Ordinary, LayerKind::Ordinary, LayerKind::Label, LayerKind::Stratum};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(style.layers[i]->groupNumber, groups[i]) << i;
        EXPECT_EQ(style.layers[i]->kind, kinds[i]) << i;
    }
    // Only the first road layer counts.
    EXPECT_EQ(style.firstRoadLayer, 1);
    ASSERT_NE(style.FindNamedText(Text(u"t")), nullptr);
    // With a repeated id the first definition stays, and a def with an empty id defines nothing.
    EXPECT_EQ(style.FindNamedText(Text(u"t"))->ToUtf8(), "first");
    EXPECT_EQ(style.FindNamedText(Text(u"")), nullptr);
}

TEST(StyleSheetStructure, ConditionsNestAndNumberInDocumentOrder) {
    TStubMapView map;
    CMapStyle style;
    // The depth goes to 1 at "@ == 1", to 2 and back at "@ == 2", then to 0 at the condition
    // without exp. "@ == 4" and "@ == 5" open and close on that wrong level, so the end tag of "@
    // == 1" finds depth 0 and fails.
    ASSERT_EQ(ReadSheet(Sheet("<layer name=\"roads\">"
                              "<condition exp=\"@ == 1\"><condition exp=\"@ == 2\"/><condition/>"
                              "<condition exp=\"@ == 4\"><condition exp=\"@ == 5\"/></condition></condition>"
                              "<condition exp=\"@ == 3\"/></layer>"),
                        style, map),
              StyleSheetError)
        << "a condition without exp closes the level of its parent";
    // The style is used again, so anything left by the rejected sheet must go before the layers
    // are counted.
    style.layers.clear();
    ASSERT_EQ(ReadSheet(Sheet("<layer name=\"roads\">"
                              "<condition exp=\"@ == 1\"><condition exp=\"@ == 2\"/>"
                              "<condition exp=\"@ == 4\"><condition exp=\"@ == 5\"/></condition></condition>"
                              "<condition exp=\"@ == 3\"/></layer>"),
                        style, map),
              0u);
    ASSERT_EQ(style.layers.size(), 1u);
    const auto& conditions = style.layers[0]->Conditions();
    ASSERT_EQ(conditions.size(), 5u);
    // In document order the tests are for types 1, 2, 4, 5 and 3, so index 3 is "@ == 5", two
    // levels down.
    const int32_t levels[] = {0, 1, 1, 2, 0};
    for (size_t i = 0; i < conditions.size(); ++i) {
        EXPECT_EQ(conditions[i]->Level(), levels[i]) << i;
        EXPECT_EQ(conditions[i]->UserValue(), int64_t(i));
    }
    // The compiled tests select objects by type.
    EXPECT_TRUE(conditions[3]->Matches(0, 5, Text(u"roads"), 0, Text(u"")));
    // Matches looks at the condition's own test alone: type 5 passes above although the parent
    // asks for 4, and type 4 fails here.
    EXPECT_FALSE(conditions[3]->Matches(0, 4, Text(u"roads"), 0, Text(u"")));
}

TEST(StyleSheetStructure, ConditionsCopyTheStyleAsItStoodAtTheirStart) {
    TStubMapView map;
    CMapStyle style;
    // Condition 0 starts with fill 1 and sets border 2. Its child copies both before the parent's
    // fill turns to 3, so it keeps fill 1. Neither change reaches the layer, so condition 2 starts
    // with the layer's fill 1 and its new border 4.
    ASSERT_EQ(ReadSheet(Sheet("<layer><shape fill=\"#000001\"/><condition exp=\"@ == 1\"><shape border=\"#000002\"/>"
                              "<condition exp=\"@ == 2\"/><shape fill=\"#000003\"/></condition>"
                              "<shape border=\"#000004\"/><condition exp=\"@ == 3\"/></layer>"),
                        style, map),
              0u);
    ASSERT_EQ(style.layers.size(), 1u);
    const TLayerStyle& layer = *style.layers[0];
    ASSERT_EQ(layer.Conditions().size(), 3u);
    struct Expected {
        const TObjectStyle& style;
        uint32_t fill;
        uint32_t border;
    };
    // Colours hold red in the low byte.
    const Expected expected[] = {
        {layer.style, 0xFF010000, 0xFF040000},
        {layer.Conditions()[0]->style, 0xFF030000, 0xFF020000},
        {layer.Conditions()[1]->style, 0xFF010000, 0xFF020000},
        {layer.Conditions()[2]->style, 0xFF010000, 0xFF040000},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(expected[i].style.fill.color.Value(), expected[i].fill) << i;
        EXPECT_EQ(expected[i].style.border.color.Value(), expected[i].border) << i;
    }
}

TEST(StyleSheetStructure, ScaleAndZoomRanges) {
    // The denominator of zoom 10 for 256-pixel tiles of 1-point pixels: the equator over
    // 2^10 tiles of 256 points (72 to the inch) each.
    const double zoom10 = 40075016.69 / 1024 / (256 * 0.0254 / 72);
    struct Case {
        const char* element;
        double scale;
        bool read;
    };
    // A scale range includes its min and excludes its max. Zoom runs the other way, as a higher
    // zoom means a smaller denominator: min="10" accepts denominators below zoom10. Staying 1 away
    // on either side keeps rounding out of the result.
    const Case cases[] = {
        {"<scale min=\"10000\" max=\"50000\">", 10000, true},
        {"<scale min=\"10000\" max=\"50000\">", 49999, true},
        {"<scale min=\"10000\" max=\"50000\">", 50000, false},
        {"<scale min=\"10000\" max=\"50000\">", 9999, false},
        {"<scale max=\"50000\">", 1, true},
        {"<zoom min=\"10\">", zoom10 - 1, true},
        {"<zoom min=\"10\">", zoom10 + 1, false},
        {"<zoom max=\"10\">", zoom10 + 1, true},
        {"<zoom max=\"10\">", zoom10 - 1, false},
    };
    TStubMapView map;
    for (const Case& c : cases) {
        // Characters 1 to 4 follow the angle bracket, giving "zoom" or "scal".
        std::string close = std::string(c.element).substr(1, 4) == "zoom" ? "</zoom>" : "</scale>";
        for (bool apply : {true, false}) {
            CMapStyle style;
            TStyleSheetOptions options;
            options.scaleDenominator = c.scale;
            options.applyTests = apply;
            ASSERT_EQ(ReadSheet(Sheet(c.element + std::string("<layer name=\"in\"/>") + close +
                                      "<layer name=\"after\"/>"),
                                style, map, options),
                      0u);
            // The layer "after" is read in every case, which also shows that the range ends at its
            // end tag. With the tests off, both layers are read whatever the scale.
            EXPECT_EQ(style.layers.size(), c.read || !apply ? 2u : 1u) << c.element << " at " << c.scale;
        }
    }
    // Zoom levels beyond what a scale can be fail as a style-sheet error.
    CMapStyle style;
    // The number is beyond the range of a double, yet the sheet is accepted.
    EXPECT_EQ(WithoutPlace(ReadSheet(Sheet("<zoom max=\"-1e400\"/>"), style, map)), 0u);
    // By the formula above, zoom 1 has a denominator of about 2.2e8 for 1-point pixels. Divided by
    // 1e-300 that is about 2.2e308, more than a double can hold. The change comes last because the
    // cases above need the original pixel size.
    map.pixelSize = 1e-300;
    EXPECT_EQ(WithoutPlace(ReadSheet(Sheet("<zoom min=\"1\"/>"), style, map)), StyleSheetError);
}

TEST(StyleSheetStructure, FalseIfHidesEverythingNestedUnlessTestsAreOff) {
    TSheetVariables variables;
    variables.values[u"night"] = 1;
    // With night at 1 the outer if is false and hides a, b and c, even though b's own if is true.
    // Unknown attributes such as other and exp2 do not alter the outcome, and an if without exp
    // lets its content through.
    const std::string sheet = Sheet(
        "<if exp=\"night == 0\"><scale min=\"0\"><layer name=\"a\"/></scale><if exp=\"1\"><layer name=\"b\"/></if>"
        "<zoom><layer name=\"c\"/></zoom><layer><layer/></layer></if>"
        "<if exp=\"night == 1\" other=\"x\"><layer name=\"d\"/></if><if><layer name=\"e\"/></if>"
        "<if exp=\"0\" exp2=\"x\"><layer name=\"f\"/></if><layer name=\"g\"/>");
    TStubMapView map;
    {
        CMapStyle style;
        TStyleSheetOptions options;
        options.variables = &variables;
        // Code 0 also shows that hidden elements are not checked for structure, since the hidden
        // part holds a layer in a layer.
        ASSERT_EQ(ReadSheet(sheet, style, map, options), 0u);
        EXPECT_EQ(LayerNames(style), (std::vector<std::string>{"d", "e", "g"}));
    }
    {
        // With the tests off everything is read, the layer in a layer too.
        CMapStyle style;
        TStyleSheetOptions options;
        options.variables = &variables;
        options.applyTests = false;
        EXPECT_EQ(WithoutPlace(ReadSheet(sheet, style, map, options)), StyleSheetError);
        // Layers read before the error stay in the style; d, e and g come after it and are not
        // reached.
        EXPECT_EQ(LayerNames(style), (std::vector<std::string>{"a", "b", "c"}));
    }
}

TEST(StyleSheetStructure, EntityDeclarationsReachTheSheet) {
    TStubMapView map;
    CMapStyle style;
    TStyleSheetOptions options;
    // Entities are replaced inside attribute values before the values are used, so the test
    // becomes "0 == 0" and the name "z12".
    options.entityText = "<!ENTITY zoom \"12\"><!ENTITY night \"0\">";
    ASSERT_EQ(ReadSheet(Sheet("<if exp=\"&night; == 0\"><layer name=\"z&zoom;\"/></if>"), style, map, options), 0u);
    EXPECT_EQ(LayerNames(style), (std::vector<std::string>{"z12"}));
}
