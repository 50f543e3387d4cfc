// Macros of style sheets: parameters put in (escaped), repeated definitions, reading after
// the call, refused nesting, the bounds on what plays may hand their readers and on the
// elements they start, entity declarations inside macros, and a sheet with macros against
// its written-out form (both checked by xmlwf).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ExternalTool.h"
#include "StyleSheetTestReader.h"
#include "style/StyleSheetHandler.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// What the structure of a style shows: layers with kind and group, their conditions with
// level and index, and the first road layer.
std::string Describe(const CMapStyle& style) {
    std::string text;
    for (const auto& layer : style.layers) {
        text += "layer " + layer->name.ToUtf8() + " kind " + std::to_string(layer->kind) + " group " +
                std::to_string(layer->groupNumber) + "\n";
        for (const auto& condition : layer->Conditions())
            text += "  condition " + std::to_string(condition->Level()) + " " +
                    std::to_string(condition->UserValue()) + "\n";
    }
    text += "first road " + std::to_string(style.firstRoadLayer) + "\n";
    return text;
}

}  // namespace

TEST(StyleSheetMacros, ParametersAndOrder) {
    const std::string defs =
        "<defs><macro id=\"m\"><layer name=\"~color~\"/><layer name=\"x~a~~b~y\"/></macro>"
        "<macro id=\"two\"><layer name=\"first\"/></macro><macro id=\"two\" ref=\"ignored\"><layer name=\"second\"/>"
        "</macro></defs>";
    struct Case {
        const char* what;
        std::string calls;
        std::vector<std::string> layers;
    };
    const Case cases[] = {
        {"value put in", "<macro ref=\"m\" color=\"red\"/>", {"red", "x~a~~b~y"}},
        {"kept without it", "<macro ref=\"m\" other=\"red\"/>", {"~color~", "x~a~~b~y"}},
        {"only ref substitutes nothing", "<macro ref=\"m\"/>", {"~color~", "x~a~~b~y"}},
        {"a value is not scanned again", "<macro ref=\"m\" color=\"~b~\" b=\"B\"/>", {"~b~", "x~a~By"}},
        {"values are escaped", "<macro ref=\"m\" color=\"&lt;&amp;&quot;'&gt;\"/>", {"<&\"'>", "x~a~~b~y"}},
        {"both definitions in order", "<macro ref=\"two\"/>", {"first", "second"}},
        {"reading goes on after the call",
         "<layer name=\"before\"/><macro ref=\"two\"/><layer name=\"after\"/><macro ref=\"m\" color=\"c\"/>",
         {"before", "first", "second", "after", "c", "x~a~~b~y"}},
    };
    TStubMapView map;
    for (const Case& c : cases) {
        CMapStyle style;
        ASSERT_EQ(ReadSheet(Sheet(defs + c.calls), style, map), 0u) << c.what;
        EXPECT_EQ(LayerNames(style), c.layers) << c.what;
    }
}

TEST(StyleSheetMacros, RefusedAndMalformedPlays) {
    struct Case {
        const char* what;
        std::string body;
        uint32_t code;
    };
    const Case cases[] = {
        {"a call from a macro",
         "<defs><macro id=\"a\"><layer/></macro><macro id=\"b\"><macro ref=\"a\"/></macro></defs><macro ref=\"b\"/>",
         StyleSheetError},
        {"a definition in a macro",
         "<defs><macro id=\"b\"><defs><macro id=\"c\"/></defs></macro></defs><macro ref=\"b\"/>", StyleSheetError},
        {"a call before the definition", "<macro ref=\"a\"/><defs><macro id=\"a\"><layer/></macro></defs>",
         StyleSheetError},
        {"a value with markup stays text",
         "<defs><macro id=\"a\"><layer name=\"~v~\"/></macro></defs><macro ref=\"a\" v=\"&quot;/&gt;&lt;x\"/>", 0},
        {"errors inside the play surface",
         "<defs><macro id=\"a\"><layer><layer/></layer></macro></defs><macro ref=\"a\"/>", StyleSheetError},
    };
    TStubMapView map;
    for (const Case& c : cases) {
        CMapStyle style;
        EXPECT_EQ(WithoutPlace(ReadSheet(Sheet(c.body), style, map)), c.code) << c.what;
    }
}

TEST(StyleSheetMacros, PlaysAreBoundedByTheSheetsSize) {
    // The macro text holds a thousand parameters; a value of a thousand bytes makes each
    // play about a megabyte, while the sheet is a few kilobytes: 100 times it plus 8 MiB
    // lets eight plays through and refuses the ninth.
    std::string words;
    for (int i = 0; i < 1000; ++i) words += "~v~";
    const std::string value(1000, 'x');
    auto sheetWithCalls = [&](int calls) {
        std::string body = "<defs><macro id=\"big\"><layer name=\"" + words + "\"/></macro></defs>";
        for (int i = 0; i < calls; ++i) body += "<macro ref=\"big\" v=\"" + value + "\"/>";
        return Sheet(body);
    };
    TStubMapView map;
    {
        CMapStyle style;
        EXPECT_EQ(ReadSheet(sheetWithCalls(4), style, map), 0u);
        ASSERT_EQ(style.layers.size(), 4u);
        EXPECT_EQ(style.layers[3]->name.Length(), 1000000u);
    }
    {
        CMapStyle style;
        EXPECT_EQ(WithoutPlace(ReadSheet(sheetWithCalls(20), style, map)), StyleSheetError);
        EXPECT_LT(style.layers.size(), 20u);
        EXPECT_GE(style.layers.size(), 8u);
    }
}

TEST(StyleSheetMacros, PlaysAreBoundedByTheSheetsElements) {
    // Plays may start at most 16 times the elements the sheet holds plus 10,000. A sheet of
    // the root, defs, macro m of L layers, macro f of X layers, C calls of m and one of f
    // holds L + X + C + 5 elements; L = 200, C = 80, X = 96 plays exactly the bound.
    auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    auto sheet = [&](int calls, int fills) {
        return Sheet("<!-- <layer/> --><defs><macro id=\"m\">" + repeat("<layer/>", 200) +
                     "</macro><macro id=\"f\">" + repeat("<layer/>", 96) + "</macro></defs>" +
                     repeat("<macro ref=\"m\"/>", calls) + repeat("<macro ref=\"f\"/>", fills));
    };
    TStubMapView map;
    {
        CMapStyle style;
        EXPECT_EQ(ReadSheet(sheet(80, 1), style, map), 0u);
        EXPECT_EQ(style.layers.size(), 16u * (200 + 96 + 80 + 5) + 10000);
    }
    {
        // One more call of f: 16 more allowed, 96 more played.
        CMapStyle style;
        EXPECT_EQ(WithoutPlace(ReadSheet(sheet(80, 2), style, map)), StyleSheetError);
    }
    // Kilobytes of calls that would build 400,000 layers (one macro of 200 layers called
    // 2,000 times) or 4,000,000 (200 definitions of one id, 10 layers each, called 2,000
    // times) are refused once the bound is reached, with what was built before, quickly.
    const struct {
        const char* what;
        std::string body;
        size_t ownElements;
    } cases[] = {
        {"a long macro called often",
         "<defs><macro id=\"m\">" + repeat("<layer/>", 200) + "</macro></defs>" + repeat("<macro ref=\"m\"/>", 2000),
         1 + 1 + 1 + 200 + 2000},
        {"many definitions of one id",
         "<defs>" + repeat("<macro id=\"m\">" + repeat("<layer/>", 10) + "</macro>", 200) + "</defs>" +
             repeat("<macro ref=\"m\"/>", 2000),
         1 + 1 + 11 * 200 + 2000},
    };
    for (const auto& c : cases) {
        CMapStyle style;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WithoutPlace(ReadSheet(Sheet(c.body), style, map)), StyleSheetError) << c.what;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LE(style.layers.size(), 16 * c.ownElements + 10000) << c.what;
        EXPECT_GE(style.layers.size(), 16 * c.ownElements + 10000 - 2000) << c.what;
        // The layer counts above show the bound; the time is only a guard against a hang, loose
        // enough for a sanitized build on a loaded machine (building the ~70,000 layers allowed
        // takes seconds there, the unbounded sheets minutes and gigabytes).
        EXPECT_LT(seconds, 60.0) << c.what;
    }
}

TEST(StyleSheetMacros, MacrosSeeTheSheetsEntities) {
    TStubMapView map;
    CMapStyle style;
    TStyleSheetOptions options;
    options.entityText = "<!ENTITY zoom \"12\">";
    ASSERT_EQ(ReadSheet(Sheet("<defs><macro id=\"a\"><layer name=\"z&zoom;~s~\"/></macro></defs>"
                              "<macro ref=\"a\" s=\"!\"/>"),
                        style, map, options),
              0u);
    EXPECT_EQ(LayerNames(style), (std::vector<std::string>{"z12!"}));
}

TEST(StyleSheetMacros, SheetWithMacrosBuildsTheStyleOfItsWrittenOutForm) {
    const std::string withMacros = Sheet(
        "<defs><macro id=\"road\"><layer name=\"~name~\" road=\"~road~\"><condition exp=\"@ == ~type~\">"
        "<condition exp=\"Type == 2\"/></condition></layer></macro>"
        "<macro id=\"labels\"><labelLayer><layer name=\"~name~ labels\"/></labelLayer></macro></defs>"
        "<layer name=\"land\"/><macro ref=\"road\" name=\"motorway\" road=\"yes\" type=\"2\"/>"
        "<layerGroup><macro ref=\"road\" name=\"trunk &amp; primary\" road=\"no\" type=\"3\"/>"
        "<macro ref=\"labels\" name=\"trunk\"/></layerGroup>");
    const std::string writtenOut = Sheet(
        "<layer name=\"land\"/><layer name=\"motorway\" road=\"yes\"><condition exp=\"@ == 2\">"
        "<condition exp=\"Type == 2\"/></condition></layer>"
        "<layerGroup><layer name=\"trunk &amp; primary\" road=\"no\"><condition exp=\"@ == 3\">"
        "<condition exp=\"Type == 2\"/></condition></layer>"
        "<labelLayer><layer name=\"trunk labels\"/></labelLayer></layerGroup>");
    EXPECT_EQ(RunTool({"xmlwf"}, withMacros), "");
    EXPECT_EQ(RunTool({"xmlwf"}, writtenOut), "");
    TStubMapView map;
    CMapStyle a;
    CMapStyle b;
    ASSERT_EQ(ReadSheet(withMacros, a, map), 0u);
    ASSERT_EQ(ReadSheet(writtenOut, b, map), 0u);
    EXPECT_EQ(Describe(a), Describe(b));
    EXPECT_EQ(LayerNames(a), (std::vector<std::string>{"land", "motorway", "trunk & primary", "trunk labels"}));
    // The conditions test the substituted types.
    EXPECT_TRUE(a.layers[2]->Conditions()[0]->Matches(0, 3, Text(u"x"), 0, Text(u"")));
    EXPECT_FALSE(a.layers[2]->Conditions()[0]->Matches(0, 2, Text(u"x"), 0, Text(u"")));
}
