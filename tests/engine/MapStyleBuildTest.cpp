// The map's style: variables as entities (against xmllint's expansion), building for the
// view's or another scale, the numbers the style records, the outline and map-extent
// layers, errors with their place (against xmlwf and xmllint), replacing sheets, and
// style sheets read from files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../support/ExternalTool.h"
#include "ResultCode.h"
#include "StyledMap.h"
#include "base/Result.h"
#include "engine/StyleEntities.h"
#include "graphics/GraphicsContext.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

std::string Variable(const CMap& map, const char* name) {
    const String* value = map.StyleVariables().Find(String(name));
    return value ? value->ToUtf8() : "<none>";
}

std::vector<std::string> LayerNames(const CMapStyle& style) {
    std::vector<std::string> names;
    for (const auto& layer : style.layers) names.push_back(layer->name.ToUtf8());
    return names;
}

const TLayerStyle* Layer(const CMapStyle& style, const char* name) {
    for (const auto& layer : style.layers)
        if (layer->name.ToUtf8() == name) return layer.get();
    return nullptr;
}

// What a reference tool writes to standard output and standard error; its exit status is
// not looked at (both report malformed documents with a failure status).
std::string ToolOutput(const std::string& command, const std::string& input) {
    return RunTool({"sh", "-c", command + " 2>&1; true"}, input);
}

// xmllint's --xpath output without the line end it adds.
std::string XPathString(const std::string& expression, const std::string& document) {
    std::string out = ToolOutput("xmllint --noent --xpath '" + expression + "' -", document);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A perspective stand-in that cannot project anything.
class BlindContext final : public GraphicsContext {
public:
    BlindContext() : GraphicsContext(nullptr, Rect(0, 0, 100, 100), nullptr) {}
    int32_t DrawBitmap(const OrvalisCore::Bitmap&, const Point&) override { return 0; }
    int32_t FillPath(const MPath&) override { return 0; }
    int32_t DrawTexture(const Texture&, const Point2<double>&, const TAffineTransform&) override { return 0; }
    int32_t Clear() override { return 0; }
    bool IsPerspective() const override { return true; }
    int32_t ProjectPoint(Point2<double>&, int32_t) override { return 6; }
    int32_t UnprojectPoint(Point2<double>&, int32_t) override { return 0; }
};

std::vector<double> Transform(const CMap& map) {
    const TAffineTransform& t = map.ViewTransform().MapToDisplayTransform();
    return {t.a, t.b, t.c, t.d, t.tx, t.ty};
}

}  // namespace

TEST(StyleEntities, DeclarationsInKeyOrderWithNothingBetween) {
    VariableDictionary variables;
    variables.SetVariable(String("b"), String("x"));
    variables.SetVariable(String("a"), String("1"));
    EXPECT_EQ(StyleEntityText(variables), "<!ENTITY a \"1\"><!ENTITY b \"x\">");
    EXPECT_EQ(StyleEntityText(VariableDictionary()), "");
}

// Names go into the declaration as they are, so only XML Names may; xmllint says which
// names a declaration takes.
TEST(StyleEntities, NamesThatAreNotXmlNamesAreLeftOut) {
    struct Case {
        std::u16string name;
        bool taken;
    };
    const Case cases[] = {
        {u"a", true},       {u"_x1", true},     {u"a-b.c", true},    {u"a\u00b7", true},     {u"Z\u00fcrich", true},
        {u"\u540d\u524d", true}, {u"1a", false},  {u"-a", false},     {u".a", false},     {u"a b", false},
        {u"a\"", false},    {u"a>", false},     {u"a&", false},      {u"a;", false},     {u"x%", false},
        {u"\u00b7a", false}, {u"a\"><!ENTITY b", false},
    };
    for (const Case& c : cases) {
        const String name(Text(c.name.data(), c.name.size()));
        EXPECT_EQ(IsXmlName(name), c.taken) << name.ToUtf8();
        const std::string reference =
            ToolOutput("xmllint --noout -", "<!DOCTYPE d [<!ENTITY " + name.ToUtf8() + " \"v\">]><d/>");
        EXPECT_EQ(reference.empty(), c.taken) << name.ToUtf8() << ": " << reference;
        VariableDictionary variables;
        variables.SetVariable(name, String("v"));
        variables.SetVariable(String("ok"), String("w"));
        const std::string text = StyleEntityText(variables);
        EXPECT_EQ(text.size(), (c.taken ? 14 + name.ToUtf8().size() : 0) + 16) << text;
        EXPECT_EQ(text.find("<!ENTITY " + name.ToUtf8() + " \"v\">") != std::string::npos, c.taken) << text;
    }
    // Lone surrogates and characters XML cannot carry leave a variable out by value too.
    VariableDictionary variables;
    variables.SetVariable(String(Text(u"\xd800x")), String("v"));
    variables.SetVariable(String("c"), String(Text(u"a\x01")));
    variables.SetVariable(String("d"), String(Text(u"a\xdc00")));
    EXPECT_EQ(StyleEntityText(variables), "");
    // They stay expression variables.
    TExpressionValue value;
    EXPECT_TRUE(variables.FindByName(Text(u"c"), value, nullptr, 0));
}

// Each reference gives the variable's exact value as character data, in content and in
// attribute values: xmllint expands the entities of a document whose internal subset is
// the entity text, and so does the map's own reader of style sheets.
TEST(StyleEntities, ReferencesExpandToTheExactValue) {
    const char* values[] = {"\"",     "%",     "&",      "<",        ">",   "'",          "&amp;", "&#38;",
                            "]]>",    "%a;",   "a&b;c",  "<x a='1'/>", "&lt;", "Z\xc3\xbcrich", "1 2  3", "<!ENTITY x \"y\">",
                            "&#x26;", "--><!--"};
    StyledMap m;
    for (const char* value : values) {
        VariableDictionary variables;
        variables.SetVariable(String("v"), String(value));
        const std::string entities = StyleEntityText(variables);
        const std::string document = "<!DOCTYPE d [" + entities + "]><d a=\"&v;\"><v>&v;</v></d>";
        EXPECT_EQ(XPathString("string(/d/v)", document), value) << entities;
        EXPECT_EQ(XPathString("string(/d/@a)", document), value) << entities;

        const auto sheets = Sheets({Sheet("<layer name=\"&v;\"/><layer name=\"[&v;]\"/>")});
        m.map->SetStyleSheets(&sheets, &variables, nullptr);
        // Built by appending: GCC's optimised overflow check misreads the sum of the three.
        std::string bracketed = "[";
        bracketed += value;
        bracketed += ']';
        EXPECT_EQ(LayerNames(m.map->MapStyle()), (std::vector<std::string>{value, bracketed}));
    }
}

TEST(MapStyleBuild, ScaleZoomAndNightAsEntities) {
    struct Case {
        double styleScale;
        bool night;
        const char* scale;
        const char* zoom;
    };
    // The zoom of the web-map tiles of 256 pixels of 0.5 points: ln(40075016.69 /
    // (256 * 0.5 / 2834.6456692913384 * s)) / ln 2 is 15.11 at 25,000 and 13.11 at 100,000.
    const Case cases[] = {{0, false, "25000", "15"}, {100000, false, "100000", "13"}, {0, true, "25000", "15"}};
    for (const Case& c : cases) {
        StyledMap m;
        m.map->SetScaleDenominator(25000);
        ASSERT_NEAR(m.map->ScaleDenominator(), 25000, 1e-6);
        m.map->SetStyleScale(c.styleScale);
        m.map->SetNightMode(c.night);
        const auto sheets = Sheets({Sheet("<layer name=\"&scale;/&zoom;\"/><if exp=\"night\"><layer name=\"dark\"/></if>")});
        m.map->SetStyleSheets(&sheets, nullptr, nullptr);
        std::vector<std::string> expected{std::string(c.scale) + "/" + c.zoom};
        if (c.night) expected.push_back("dark");
        EXPECT_EQ(LayerNames(m.map->MapStyle()), expected);
        EXPECT_EQ(Variable(*m.map, "scale"), c.scale);
        EXPECT_EQ(Variable(*m.map, "zoom"), c.zoom);
        EXPECT_EQ(Variable(*m.map, "night"), c.night ? "1" : "<none>");
        // The style records the view's scale, whatever the style scale.
        EXPECT_EQ(m.map->MapStyle().scale, 25000);
    }
}

TEST(MapStyleBuild, VariablesAndTheBuiltStyle) {
    StyledMap m;
    const auto sheets = Sheets({Sheet("<layer name=\"&v;\"/>")});
    VariableDictionary variables;
    variables.SetVariable(String("v"), String("one"));
    m.map->SetStyleSheets(&sheets, &variables, nullptr);
    ASSERT_TRUE(m.map->BuiltStyle());

    EXPECT_TRUE(m.map->SetStyleVariable(String("v"), String("two")));
    EXPECT_FALSE(m.map->BuiltStyle());
    EXPECT_EQ(LayerNames(m.map->MapStyle()), std::vector<std::string>{"two"});
    EXPECT_FALSE(m.map->SetStyleVariable(String("v"), String("two")));
    EXPECT_TRUE(m.map->BuiltStyle());
    EXPECT_TRUE(m.map->SetStyleVariableInt(String("n"), -42));
    EXPECT_EQ(Variable(*m.map, "n"), "-42");
    EXPECT_FALSE(m.map->SetStyleVariableInt(String("n"), -42));
    // An empty value removes the variable.
    EXPECT_TRUE(m.map->SetStyleVariable(String("n"), String("")));
    EXPECT_EQ(Variable(*m.map, "n"), "<none>");
    // Removing a variable that is not there changes nothing.
    m.map->MapStyle();
    EXPECT_FALSE(m.map->SetStyleVariable(String("n"), String("")));
    EXPECT_TRUE(m.map->BuiltStyle());

    // The GL flag follows the integer part of the variable's numeric reading.
    const std::pair<const char*, bool> gl[] = {{"1", true}, {"2.5", true}, {"-1", true}, {"0.9", false},
                                               {"0", false}, {"x", false}, {"", false}};
    for (const auto& [value, on] : gl) {
        m.map->SetStyleVariable(String("GL"), String(value));
        EXPECT_EQ(m.map->MapStyle().gl, on) << value;
    }
    // The style scale must be a number the sheets can be given as an integer.
    for (double bad : {std::nan(""), double(INFINITY), 3e9}) EXPECT_EQ(CodeOf([&] { m.map->SetStyleScale(bad); }), 15u);
}

TEST(MapStyleBuild, ScaleUnitsAndMargins) {
    StyledMap m;
    m.map->SetScaleDenominator(40000);
    const auto sheets = Sheets({Sheet("<layer name=\"thin\"><line width=\"2\"/></layer>"
                                      "<layer name=\"wide\"><line width=\"13\"/></layer>")});
    m.map->SetStyleSheets(&sheets, nullptr, nullptr);
    const CMapStyle& style = m.map->MapStyle();
    EXPECT_EQ(style.scale, 40000);
    // Map units (metres here) per pixel at 1:40,000 with pixels of 0.5 points.
    EXPECT_EQ(style.metresPerPixel, std::lround(40000 * 0.5 * 0.0254 / 72));
    double margin = 0;
    for (const auto& layer : style.layers) margin = std::max(margin, layer->largestExtent);
    EXPECT_GE(margin, 6.5);
    EXPECT_EQ(style.largestExtent, int32_t(std::ceil(margin)));
    // One pixel along the bottom edge, in map units, through the map's own conversion.
    double x1 = 200, y1 = 300, x2 = 201, y2 = 300;
    m.map->ConvertPoint(x1, y1, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
    m.map->ConvertPoint(x2, y2, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
    EXPECT_EQ(style.largestExtentInMapUnits, int32_t(std::ceil(std::hypot(x2 - x1, y2 - y1) * margin)));
}

// The land outline paints the map extent unless the outline has objects of no known type.
TEST(MapStyleBuild, OutlineLayerAndMapExtentPaint) {
    const std::string withOutline = Sheet("<layer name=\"map-extent\"><shape fill=\"#102030\"/></layer>"
                                          "<layer name=\"outline\"><shape fill=\"#405060\"/></layer>"
                                          "<layer name=\"outline\"><shape fill=\"#708090\"/></layer>");
    for (bool untyped : {false, true}) {
        StyledMap m(untyped);
        ASSERT_EQ(m.map->OutlineHasUntypedObject(), untyped);
        EXPECT_EQ(m.map->OutlineLayerColor(), TColor(0xFFFFFFFF));  // the empty sheet has no outline
        const auto sheets = Sheets({withOutline});
        m.map->SetStyleSheets(&sheets, nullptr, nullptr);
        const CMapStyle& style = m.map->MapStyle();
        ASSERT_TRUE(style.landLayer);
        EXPECT_EQ(style.landLayer, style.layers[1].get());
        EXPECT_EQ(Layer(style, "map-extent")->style.fill.color, TColor(Text(untyped ? u"#102030" : u"#405060")));
        EXPECT_EQ(m.map->OutlineLayerColor(), TColor(Text(u"#405060")));
        // A style without an outline leaves the colour as it was.
        const auto plain = Sheets({Sheet("<layer name=\"map-extent\"/>")});
        m.map->SetStyleSheets(&plain, nullptr, nullptr);
        EXPECT_EQ(m.map->OutlineLayerColor(), TColor(Text(u"#405060")));
    }
}

TEST(MapStyleBuild, BlendStyleAndRouteVectorAreApplied) {
    StyledMap m;
    const auto sheets = Sheets({Sheet("<layer name=\"road\"><shape fill=\"#ffffff\"/></layer>"
                                      "<layer name=\"route-vector\"><line width=\"8\"/>"
                                      "<repeatedSymbol path=\"M 0 0 L 10 0 L 5 8 Z\" width=\"6\" fill=\"red\" maxScale=\"1000000000\"/></layer>")});
    m.map->SetStyleSheets(&sheets, nullptr, nullptr);
    // The route-vector symbol is drawn once the style is built.
    EXPECT_FALSE(m.map->MapStyle().RouteVectorBitmap().IsEmpty());
    const TColor day = m.map->MapStyle().layers[0]->style.fill.color;
    m.map->SetNightMode(true);
    const TColor night = m.map->MapStyle().layers[0]->style.fill.color;
    EXPECT_NE(day, night);
    TColor expected = day;
    expected.Blend(m.map->NightBlendStyle()[0].fill);
    EXPECT_EQ(night, expected);
}

// Malformed sheets fail with the XML code of the parser, carrying the column and line that
// xmlwf reports (and the line xmllint reports); the report holds the same place.
TEST(MapStyleBuild, XmlErrorsCarryTheirPlace) {
    const char* lines[] = {"<layer &/>", "<layer x=1/>", "<layer a=\"1\" a=\"2\"/>", "</layer>", "<layer>",
                           "<layer name=\"a<\"/>", "text &#0; x", "<layer/><!-- -- -->"};
    StyledMap m;
    for (const char* body : lines) {
        const std::string text = "<?xml version=\"1.0\"?>\n<OrvalisStyleSheet>\n" + std::string(body) +
                                 "\n</OrvalisStyleSheet>";
        std::smatch match;
        const std::string xmlwf = ToolOutput("xmlwf", text);
        ASSERT_TRUE(std::regex_search(xmlwf, match, std::regex("STDIN:([0-9]+):([0-9]+): (.*)"))) << xmlwf;
        const int64_t line = std::stoll(match[1]), column = std::stoll(match[2]);
        const std::string message = match[3];
        const std::string xmllint = ToolOutput("xmllint --noout -", text);
        ASSERT_TRUE(std::regex_search(xmllint, match, std::regex("-:([0-9]+): parser error"))) << xmllint;
        EXPECT_EQ(std::stoll(match[1]), line) << line;

        const auto sheets = Sheets({text});
        TStyleSheetErrorReport report;
        const uint32_t code = CodeOf([&] { m.map->SetStyleSheets(&sheets, nullptr, nullptr, &report); });
        EXPECT_EQ(report.lineNumber, line) << text;
        EXPECT_EQ(report.columnNumber, column) << text;
        EXPECT_EQ(code & 0xFFFFFF, (uint32_t(column) << 16) | uint32_t(line)) << text;
        const std::map<std::string, uint32_t> kinds = {{"not well-formed (invalid token)", 4},
                                                       {"mismatched tag", 7},
                                                       {"duplicate attribute", 8},
                                                       {"reference to invalid character number", 14}};
        ASSERT_TRUE(kinds.contains(message)) << message;
        EXPECT_EQ(code >> 24, 0x10 + kinds.at(message)) << text;
    }
    // The acceptance case: line 3, column 7.
    const auto sheets = Sheets({"<?xml version=\"1.0\"?>\n<OrvalisStyleSheet>\n<layer &/>\n</OrvalisStyleSheet>"});
    EXPECT_EQ(CodeOf([&] { m.map->SetStyleSheets(&sheets, nullptr, nullptr); }), XmlErrorCode(4, 3, 7));
    EXPECT_EQ(XmlErrorCode(4, 3, 7), 0x14070003u);
    // Without a report the built style's callers get the same code.
    EXPECT_EQ(CodeOf([&] { m.map->OutlineLayerColor(); }), 0x14070003u);
}

// The reader's own rejections get the place where the parse stood; the later sheets are not
// read. Too deeply nested conditions give 31.
TEST(MapStyleBuild, ReaderRejectionsAndNesting) {
    StyledMap m;
    std::string nested;
    for (int i = 0; i < 16; i++) nested += "<condition exp=\"1\">";
    for (int i = 0; i < 16; i++) nested += "</condition>";
    const auto deep = Sheets({Sheet("<layer>" + nested + "</layer>")});
    TStyleSheetErrorReport report;
    EXPECT_EQ(CodeOf([&] { m.map->SetStyleSheets(&deep, nullptr, nullptr, &report); }), 31u);
    EXPECT_EQ(report.lineNumber, 2);

    const auto outside = Sheets({Sheet("<layer name=\"a\"/>"),
                                 "<?xml version=\"1.0\"?>\n<OrvalisStyleSheet>\n\n  <shape/></OrvalisStyleSheet>",
                                 Sheet("<layer name=\"never\"/>")});
    const uint32_t code = CodeOf([&] { m.map->SetStyleSheets(&outside, nullptr, nullptr, &report); });
    EXPECT_EQ(report.lineNumber, 4);
    EXPECT_EQ(report.columnNumber, 2);
    EXPECT_EQ(code, XmlErrorCode(0, 4, 2));
}

// The check build reads what the view's scale passes over, so SetStyleSheets finds errors
// anywhere, while a style for the view is built without them.
TEST(MapStyleBuild, CheckReadsEveryScale) {
    StyledMap m;
    m.map->SetScaleDenominator(25000);
    const auto sheets = Sheets({Sheet("<layer name=\"a\"/><scale max=\"1000\"><shape/></scale>")});
    TStyleSheetErrorReport report;
    EXPECT_EQ(CodeOf([&] { m.map->SetStyleSheets(&sheets, nullptr, nullptr, &report); }) & 0xFF000000u,
              ErrorCode::XmlFirst);
    EXPECT_EQ(report.lineNumber, 2);
    // The sheets stay replaced; a style for the view builds from them.
    EXPECT_EQ(m.map->StyleSheets()[0].text, sheets[0].text);
    EXPECT_EQ(LayerNames(*m.map->BuildMapStyle(&report, false)), std::vector<std::string>{"a"});
    EXPECT_EQ(report.lineNumber, -1);
    EXPECT_EQ(LayerNames(m.map->MapStyle()), std::vector<std::string>{"a"});
}

TEST(MapStyleBuild, SetStyleSheetsKeepsWhatAFailureLeaves) {
    StyledMap m;
    const auto good = Sheets({Sheet("<layer name=\"a\"/>")});
    VariableDictionary variables;
    variables.SetVariable(String("v"), String("1"));
    m.map->SetStyleSheets(&good, &variables, nullptr);
    const std::shared_ptr<CMapStyle> built = m.map->SharedMapStyle();

    // Three nulls change nothing, not even the built style.
    m.map->SetStyleSheets(nullptr, nullptr, nullptr);
    EXPECT_EQ(m.map->BuiltStyle(), built);

    // A failed check keeps the replaced members and the style built before.
    const auto bad = Sheets({Sheet("<layer>")});
    TBlendStyleSet blend;
    blend.push_back({String("*"), 0x80FF0000, 0, 0, 0, 0});
    VariableDictionary others;
    others.SetVariable(String("w"), String("2"));
    EXPECT_NE(CodeOf([&] { m.map->SetStyleSheets(&bad, &others, &blend); }), 0u);
    EXPECT_EQ(m.map->StyleSheets()[0].text, bad[0].text);
    EXPECT_EQ(Variable(*m.map, "w"), "2");
    EXPECT_EQ(Variable(*m.map, "v"), "<none>");
    EXPECT_EQ(m.map->BlendStyle(), blend);
    EXPECT_EQ(m.map->BuiltStyle(), built);

    // The map's own members given back are kept as they are.
    m.map->SetStyleSheets(&good, &m.map->StyleVariables(), &m.map->BlendStyle());
    EXPECT_EQ(Variable(*m.map, "w"), "2");
    EXPECT_NE(m.map->BuiltStyle(), built);
}

TEST(MapStyleBuild, StyleForAnotherScaleLeavesTheMapAsItWas) {
    StyledMap m;
    m.map->SetScaleDenominator(25000);
    m.map->SetStyleScale(30000);
    // At 1:10,000 the scale element adds a layer holding a malformed shape.
    const auto sheets = Sheets({Sheet("<layer name=\"&scale;\"/><scale max=\"20000\"><layer name=\"near\"/></scale>"
                                      "<scale max=\"12000\"><layer><line borderWidth=\"10%\"/></layer></scale>")});
    m.map->SetStyleScale(0);
    // The check finds the shape, but the sheets stay in place: a view at 1:25,000 skips it.
    EXPECT_NE(CodeOf([&] { m.map->SetStyleSheets(&sheets, nullptr, nullptr); }), 0u);
    EXPECT_EQ(LayerNames(m.map->MapStyle()), std::vector<std::string>{"25000"});
    m.map->SetStyleScale(30000);
    const std::vector<double> view = Transform(*m.map);

    const std::shared_ptr<CMapStyle> far = m.map->GetMapStyleForScale(nullptr, 100000, 0);
    EXPECT_EQ(far->scale, 100000);
    EXPECT_EQ(LayerNames(*far), std::vector<std::string>{"100000"});
    const std::shared_ptr<CMapStyle> near = m.map->GetMapStyleForScale(nullptr, 15000, 16000);
    EXPECT_EQ(near->scale, 15000);
    EXPECT_EQ(LayerNames(*near), (std::vector<std::string>{"16000", "near"}));
    EXPECT_EQ(Transform(*m.map), view);
    EXPECT_EQ(m.map->ScaleDenominator(), 25000);
    EXPECT_EQ(m.map->StyleScale(), 30000);

    // Failures: the malformed shape read at 1:10,000, a scale that is no number, a
    // perspective that cannot project the view's edges (35).
    TStyleSheetErrorReport report;
    EXPECT_EQ(CodeOf([&] { m.map->GetMapStyleForScale(nullptr, 10000, 0, &report); }) & 0xFF000000u,
              ErrorCode::XmlFirst);
    EXPECT_EQ(report.lineNumber, 2);
    EXPECT_EQ(CodeOf([&] { m.map->GetMapStyleForScale(nullptr, std::nan(""), 0); }), 15u);
    BlindContext blind;
    EXPECT_EQ(CodeOf([&] { m.map->GetMapStyleForScale(&blind, 50000, 0); }), 35u);
    EXPECT_EQ(Transform(*m.map), view);
    EXPECT_EQ(m.map->ScaleDenominator(), 25000);
    EXPECT_EQ(m.map->StyleScale(), 30000);
    EXPECT_EQ(LayerNames(m.map->MapStyle()), std::vector<std::string>{"30000"});
}

TEST(MapStyleBuild, FindObjectStyle) {
    StyledMap m;
    const auto sheets = Sheets({Sheet("<layer name=\"a\"><shape fill=\"#010203\"/></layer>")});
    m.map->SetStyleVariable(String("v"), String("1"));  // drops nothing built yet
    std::vector<StyleSheetData> copy = sheets;
    m.map->SetStyleSheets(&copy, nullptr, nullptr);
    m.map->SetStyleVariable(String("v"), String("2"));
    ASSERT_FALSE(m.map->BuiltStyle());
    CMapDrawParam off;
    off.drawObjects = false;
    EXPECT_EQ(m.map->FindObjectStyle(&off, 1, 2, Text(u"a"), 2048, Text()), nullptr);
    EXPECT_FALSE(m.map->BuiltStyle());  // no look-up, so nothing built
    const TObjectStyle* style = m.map->FindObjectStyle(nullptr, 1, 2, Text(u"a"), 2048, Text());
    ASSERT_TRUE(style);
    EXPECT_EQ(style->fill.color, TColor(Text(u"#010203")));
    EXPECT_EQ(m.map->FindObjectStyle(nullptr, 1, 2, Text(u"b"), 2048, Text()), nullptr);
}

TEST(StyleSheetData, FilesAndTexts) {
    char directory[] = "/tmp/orvalis-sheets-XXXXXX";
    ASSERT_TRUE(mkdtemp(directory));
    const std::string dir = directory;
    const std::string empty = dir + "/empty.xml", sheet = dir + "/sheet.xml", missing = dir + "/missing.xml";
    fclose(fopen(empty.c_str(), "wb"));
    FILE* file = fopen(sheet.c_str(), "wb");
    fputs("<OrvalisStyleSheet/>", file);
    fclose(file);

    const std::pair<const char*, uint32_t> cases[] = {
        {nullptr, 15}, {"", 15}, {empty.c_str(), 1}, {missing.c_str(), 65}, {directory, 65}};
    for (const auto& [name, code] : cases) {
        const char* fileName = name;
        EXPECT_EQ(CodeOf([&] { StyleSheetData::FromFile(fileName); }), code) << (fileName ? fileName : "null");
    }

    StyleSheetData data = StyleSheetData::FromFile(sheet.c_str());
    EXPECT_EQ(data.text, "<OrvalisStyleSheet/>");
    EXPECT_EQ(data.fileName, sheet);
    file = fopen(sheet.c_str(), "wb");
    fputs("<OrvalisStyleSheet></OrvalisStyleSheet>", file);
    fclose(file);
    data.Reload();
    EXPECT_EQ(data.text, "<OrvalisStyleSheet></OrvalisStyleSheet>");
    // A failed reload keeps the text.
    unlink(sheet.c_str());
    EXPECT_EQ(CodeOf([&] { data.Reload(); }), 65u);
    EXPECT_EQ(data.text, "<OrvalisStyleSheet></OrvalisStyleSheet>");

    EXPECT_EQ(CodeOf([] { StyleSheetData::FromText(nullptr, 3); }), 15u);
    EXPECT_EQ(CodeOf([] { StyleSheetData::FromText("abc", 0); }), 15u);
    StyleSheetData text = StyleSheetData::FromText("abc", 2);
    EXPECT_EQ(text.text, "ab");
    EXPECT_TRUE(text.fileName.empty());
    EXPECT_EQ(CodeOf([&] { text.Reload(); }), 7u);
    unlink(empty.c_str());
    rmdir(directory);
}
