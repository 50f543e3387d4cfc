// Gradient definitions: attributes, stops and ranges, the paint servers made for an
// element box, and paints resolved from colour-or-reference texts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/String.h"
#include "base/XmlReader.h"
#include "graphics/Gradient.h"
#include "style/svg/GradientDef.h"
#include "style/svg/GraphicsState.h"
#include "style/svg/Values.h"
#include "ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// Attributes of one start tag as the XML reader hands them over, names unprocessed.
class TestAttributes {
public:
    // Widens each character to one UTF-16 unit, which is right for ASCII texts only, and lays the
    // texts out as name, value, name, value, closed by a null pointer.
    TestAttributes(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        for (const auto& [name, value] : pairs) {
            iTexts.emplace_back(name, name + std::char_traits<char>::length(name));
            iTexts.emplace_back(value, value + std::char_traits<char>::length(value));
        }
        // The pointers are taken in a second pass, once all texts are in place. Growing iTexts
        // moves its strings, and a short string usually keeps its characters inside the object, so
        // a pointer taken earlier could dangle.
        for (const auto& t : iTexts) iPointers.push_back(reinterpret_cast<const uint16_t*>(t.c_str()));
        iPointers.push_back(nullptr);
        iAttributes = std::make_unique<Sax::TAttributes>(iPointers.data(), false);
    }
    // Lets a braced list stand wherever the attributes interface is expected. The reference is
    // good only as long as this object lives, which for a temporary is the end of the full
    // expression.
    operator const Sax::MAttributes&() const { return *iAttributes; }

private:
    // Declared before iAttributes and so destroyed after it, which keeps the texts and the pointer
    // array alive for as long as the attributes object that was built on them.
    std::vector<std::u16string> iTexts;
    std::vector<const uint16_t*> iPointers;
    std::unique_ptr<Sax::TAttributes> iAttributes;
};

// Colours are ABGR, with red in the lowest byte: opaque red is 0xFF0000FF and opaque blue
// 0xFFFF0000.
constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0xFFFF0000;

// Colours of the gradient table may differ from the stop colours by 1 in a channel
// (interpolation rounding).
bool Near(TColor a, uint32_t b) {
    // Compares all four bytes, alpha included. The bytes are subtracted as signed ints so that a
    // difference can go below zero: 0xFE against 0xFF gives -1 and passes, 0xFD gives -2 and
    // fails.
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((a.Value() >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d < -1 || d > 1) return false;
    }
    return true;
}

// A definition with a red stop at 0 and a blue one at 1.
Svg::TGradientDef RedToBlue(const TestAttributes& attributes, int32_t kind) {
    // In these tests kind 0 makes a linear gradient and kind 1 a radial one. The default
    // parameters put no 0 to 1 limit on the offsets.
    Svg::TGradientDef def(attributes, kind);
    const Svg::TDimensionParam param;
    def.AddStop(TestAttributes{{"offset", "0"}, {"stop-color", "red"}}, param);
    def.AddStop(TestAttributes{{"offset", "1"}, {"stop-color", "blue"}}, param);
    return def;
}

}  // namespace

TEST(SvgGradient, Attributes) {
    const Svg::TGradientDef def(TestAttributes{{"id", "g1"},
                                               {"gradientUnits", "userSpaceOnUse"},
                                               {"spreadMethod", "reflect"},
                                               {"gradientTransform", "translate(3 4)"},
                                               {"x1", "12345678901234567890"},
                                               {"href", "#other"},
                                               {"fy", "7"}},
                                Svg::TGradientDef::Linear);
    EXPECT_TRUE(def.id == "g1");
    EXPECT_TRUE(def.userSpace);
    EXPECT_EQ(def.spread, CLinearOrRadialGradient::Reflect);
    EXPECT_EQ(def.transform, TAffineTransform(1, 0, 0, 1, 3, 4));
    EXPECT_TRUE(def.x1 == "1234567890123456");  // cut to 16 code units
    // The focal point is kept although the gradient is linear: geometry attributes are stored as
    // texts whatever the kind, and one that is absent, like x2, stays empty.
    EXPECT_TRUE(def.fy == "7");
    EXPECT_EQ(def.x2.Length(), 0u);
    // Unknown values change nothing; a malformed transform is a fault.
    const Svg::TGradientDef other(TestAttributes{{"gradientUnits", "metres"}, {"spreadMethod", "twice"}}, 1);
    EXPECT_FALSE(other.userSpace);
    EXPECT_EQ(other.spread, CLinearOrRadialGradient::Pad);
    EXPECT_EQ(CodeOf([] { Svg::TGradientDef(TestAttributes{{"gradientTransform", "turn(1)"}}, 0); }),
              ErrorCode::Corrupt);
}

TEST(SvgGradient, Stops) {
    Svg::TGradientDef def(TestAttributes{}, 0);
    const Svg::TDimensionParam param;
    // Opacity becomes the alpha byte by rounding: 0.5 * 255 = 127.5 gives 0x80, and the 25% below,
    // 63.75, gives 0x40.
    def.AddStop(TestAttributes{{"offset", "50%"}, {"stop-color", "#ff0000"}, {"stop-opacity", "0.5"}}, param);
    def.AddStop(TestAttributes{{"style", "stop-color:#00f;stop-opacity:0"}}, param);
    def.AddStop(TestAttributes{{"color", "#0f0"}, {"opacity", "25%"}, {"offset", "1.5"}}, param);
    def.AddStop(TestAttributes{{"style", "offset:0.25;color:#0f0"}}, param);  // "color" only as an attribute
    // A stop without attributes is still added, with offset 0 and opaque black.
    def.AddStop(TestAttributes{}, param);
    ASSERT_EQ(def.stops.size(), 5u);
    EXPECT_DOUBLE_EQ(def.stops[0].offset, 0.5);
    EXPECT_EQ(def.stops[0].color.Value(), 0x800000FFu);
    EXPECT_EQ(def.stops[1].color.Value(), 0x00FF0000u);  // transparent blue
    EXPECT_DOUBLE_EQ(def.stops[2].offset, 1.5);          // documents do not limit offsets
    EXPECT_EQ(def.stops[2].color.Value(), 0x4000FF00u);
    EXPECT_DOUBLE_EQ(def.stops[3].offset, 0.25);
    EXPECT_EQ(def.stops[3].color.Value(), 0xFF000000u);
    EXPECT_DOUBLE_EQ(def.stops[4].offset, 0);
    EXPECT_EQ(def.stops[4].color.Value(), 0xFF000000u);
    // The caller's parameters bound the offset.
    Svg::TDimensionParam unit;
    unit.minimum = 0;
    unit.maximum = 1;
    // 150% reads as 1.5 and is then brought down to the maximum of 1 without a fault.
    def.AddStop(TestAttributes{{"offset", "150%"}}, unit);
    EXPECT_DOUBLE_EQ(def.stops.back().offset, 1);
    // Faults are the same whether the value comes from an attribute of its own or from inside a
    // style text, as in the last pair.
    for (const auto& bad : {std::pair{"offset", "x"}, std::pair{"stop-color", "#12"}, std::pair{"stop-opacity", "half"},
                            std::pair{"style", "offset:1q"}}) {
        SCOPED_TRACE(bad.first);
        EXPECT_EQ(CodeOf([&] { def.AddStop(TestAttributes{bad}, param); }), ErrorCode::Corrupt);
    }
}

// In documents, stop offsets never decrease and stop colours take the document forms.
TEST(SvgGradient, DocumentStops) {
    Svg::TGradientDef def(TestAttributes{}, 0);
    // Has to be set before the first stop, because AddStop applies the document rules as each stop
    // comes in.
    def.svgDocument = true;
    const Svg::TDimensionParam param;
    def.AddStop(TestAttributes{{"offset", "0.5"}, {"stop-color", "RED"}}, param);
    // The offset 0.2 lies below the previous 0.5 and is raised to it. The colour mixes integers
    // with a percentage, which the document form allows.
    def.AddStop(TestAttributes{{"offset", "0.2"}, {"stop-color", "rgb(0, 0, 100%)"}}, param);
    def.AddStop(TestAttributes{{"stop-color", "rgb(0,255,0)"}}, param);  // no offset: 0, raised
    // An offset above the previous one is kept as it is, and a missing stop-color still means
    // opaque black.
    def.AddStop(TestAttributes{{"offset", "0.75"}}, param);
    ASSERT_EQ(def.stops.size(), 4u);
    const double offsets[] = {0.5, 0.5, 0.5, 0.75};
    const uint32_t colors[] = {kRed, kBlue, 0xFF00FF00, 0xFF000000};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(def.stops[i].offset, offsets[i]) << i;
        EXPECT_EQ(def.stops[i].color.Value(), colors[i]) << i;
    }
    for (const char* bad : {"rgb(1,2)", "rgb(1,2,3)x", "Greenish"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(CodeOf([&] { def.AddStop(TestAttributes{{"stop-color", bad}}, param); }), ErrorCode::Corrupt);
    }
}

TEST(SvgGradient, RangesColourTheTable) {
    struct Case {
        const char* start;
        const char* end;
        int32_t firstColoured, endColoured;  // entries [first, end) red, the rest untouched
    } cases[] = {
        {"0", "256", 0, 256},
        {"300", "400", 0, 0},
        {"-5", "10", 0, 10},
        {"250", "1e12", 250, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // A new definition for each case, since ranges add up in a definition and would colour the
        // entries of later cases.
        Svg::TGradientDef def(TestAttributes{}, Svg::TGradientDef::Ramp);
        def.AddRange(TestAttributes{{"start", c.start}, {"end", c.end}, {"range-color", "red"}});
        // The box is empty and at the origin because only the colour table is looked at here, and
        // that comes from the ranges alone.
        const auto server = def.CreatePaintServer(Svg::TDimensionParam(), 0, 0, 0, 0, 100, 100, nullptr, nullptr);
        const TColor* colors = server->GradientColors();
        for (int32_t i = 0; i < 256; ++i) {
            // Entries outside the range stay 0, which is transparent black. A range is cut to the
            // table's 256 entries: 300 to 400 colours nothing, -5 starts at 0, and 1e12 stops at
            // 256 instead of overflowing.
            EXPECT_EQ(colors[i].Value(), i >= c.firstColoured && i < c.endColoured ? kRed : 0u) << i;
        }
    }
    Svg::TGradientDef def(TestAttributes{}, Svg::TGradientDef::Ramp);
    def.AddRange(TestAttributes{{"start", "12000ft-height"}, {"end", "3"}, {"color", "#00f"}, {"opacity", "0.5"}});
    // A start above the end is stored as given, neither swapped nor refused.
    EXPECT_EQ(def.ranges[0].start, 135);
    EXPECT_EQ(def.ranges[0].end, 3);
    EXPECT_EQ(def.ranges[0].color.Value(), 0x80FF0000u);
    // The ft-height suffix above is accepted, but a plain ft is a fault.
    EXPECT_EQ(CodeOf([&] { def.AddRange(TestAttributes{{"start", "5ft"}}); }), ErrorCode::Corrupt);
    EXPECT_EQ(CodeOf([&] { def.AddRange(TestAttributes{{"range-opacity", "x"}}); }), ErrorCode::Corrupt);
}

TEST(SvgGradient, PaintServersFollowTheBox) {
    const Svg::TDimensionParam param;
    // No attributes, a rect at x 10 of width 40 (centre 30): from x 10 to 50.
    {
        // The four numbers after the parameters are the box centre and its half sizes, then comes
        // the viewport. The default gradient therefore runs from 30 - 20 = 10 to 30 + 20 = 50.
        const auto server = RedToBlue(TestAttributes{}, 0).CreatePaintServer(param, 30, 5, 20, 5, 200, 100, nullptr,
                                                                            nullptr);
        EXPECT_TRUE(Near(server->ColorAt(10, 0), kRed));
        EXPECT_TRUE(Near(server->ColorAt(50, 7), kBlue));
        EXPECT_EQ(server->ColorAt(30, 3).Value(), server->ColorAt(30, -40).Value());  // horizontal
        // The middle must be near neither end, which a server painting one flat colour could not
        // satisfy.
        EXPECT_FALSE(Near(server->ColorAt(30, 3), kRed));
        EXPECT_FALSE(Near(server->ColorAt(30, 3), kBlue));
    }
    // User space: x2 of 50% is half the viewport; the box does not move it.
    {
        // 50% of the viewport width 200 puts the end at x 100. At x 95 the ramp is still 5% short,
        // about 13 steps in the red and blue channels, well outside the tolerance of 1.
        const auto server = RedToBlue(TestAttributes{{"gradientUnits", "userSpaceOnUse"}, {"x2", "50%"}}, 0)
                                .CreatePaintServer(param, 30, 5, 20, 5, 200, 100, nullptr, nullptr);
        EXPECT_TRUE(Near(server->ColorAt(0, 0), kRed));
        EXPECT_TRUE(Near(server->ColorAt(100, 0), kBlue));
        EXPECT_FALSE(Near(server->ColorAt(95, 0), kBlue));
    }
    // Radial, r 50% on a 40 x 20 box at the origin: centre (20, 10), radius 20.
    {
        const auto server = RedToBlue(TestAttributes{{"r", "50%"}}, 1).CreatePaintServer(param, 20, 10, 20, 10, 200, 100,
                                                                                         nullptr, nullptr);
        EXPECT_TRUE(Near(server->ColorAt(20, 10), kRed));
        EXPECT_TRUE(Near(server->ColorAt(40, 10), kBlue));
        // 20 below the centre lies outside the box, which is only 20 high, yet is exactly one
        // radius away: the gradient is a true circle and is not squeezed to the shape of the box.
        EXPECT_TRUE(Near(server->ColorAt(20, 30), kBlue));
        EXPECT_FALSE(Near(server->ColorAt(35, 10), kBlue));
    }
    // Element transform, then gradient transform, then base transform.
    {
        const TAffineTransform element(1, 0, 0, 1, 5, 0), base(2, 0, 0, 2, 0, 0);
        // The base transform has to come last: scaling before the two shifts would put the start
        // at 0 * 2 + 6 = 6 instead of 12.
        const auto server = RedToBlue(TestAttributes{{"gradientUnits", "userSpaceOnUse"}, {"x2", "10"},
                                                     {"gradientTransform", "translate(1)"}, {"spreadMethod", "repeat"}},
                                      0)
                                .CreatePaintServer(param, 0, 0, 0, 0, 100, 100, &element, &base);
        EXPECT_TRUE(Near(server->ColorAt(12, 0), kRed));     // (0 + 5 + 1) * 2
        // This is exactly the end of the first period, where the end colour is expected although
        // the spread is repeat.
        EXPECT_TRUE(Near(server->ColorAt(32, 0), kBlue));    // (10 + 5 + 1) * 2
        EXPECT_EQ(server->Spread(), CLinearOrRadialGradient::Repeat);
    }
    // Geometry texts are read when the server is made, the focal point too.
    for (const char* name : {"x1", "fx", "cy", "r"}) {
        SCOPED_TRACE(name);
        // Built outside CodeOf, so the constructor must accept the malformed text; the fault has
        // to come from CreatePaintServer. x1 is read even though the gradient is radial.
        const Svg::TGradientDef def(TestAttributes{{name, "1q"}}, 1);
        EXPECT_EQ(CodeOf([&] { def.CreatePaintServer(param, 0, 0, 1, 1, 10, 10, nullptr, nullptr); }),
                  ErrorCode::Corrupt);
    }
    const Svg::TGradientDef far(TestAttributes{{"gradientUnits", "userSpaceOnUse"}, {"x2", "1e7"}, {"gradientTransform", "scale(1000)"}}, 0);
    // The transform takes the end point to 1e7 * 1000 = 1e10, and geometry that far out ends in a
    // fault.
    EXPECT_EQ(CodeOf([&] { far.CreatePaintServer(param, 0, 0, 1, 1, 10, 10, nullptr, nullptr); }), ErrorCode::Corrupt);
}

TEST(SvgGradient, ParsePaint) {
    std::vector<std::shared_ptr<PaintServer>> servers;
    // A null entry ahead of the real one: the search by name must step over it.
    servers.push_back(nullptr);
    servers.push_back(RedToBlue(TestAttributes{{"id", "sky"}}, 0).CreatePaintServer(Svg::TDimensionParam(), 5, 5, 5, 5,
                                                                                  10, 10, nullptr, nullptr));
    const TPaint sky = Svg::ParsePaint(String("url(#sky)"), servers);
    // The paint shares the very server from the list instead of making another, and carries opaque
    // black as its plain colour.
    EXPECT_EQ(sky.server, servers[1]);
    EXPECT_EQ(sky.color.Value(), 0xFF000000u);
    // Whatever cannot be resolved turns into opaque black and not into a fault: an unknown name, a
    // reference without its closing bracket, or an id in another case. Only "none" gives 0, fully
    // transparent.
    struct Case {
        const char* text;
        uint32_t color;
    } cases[] = {
        {"#ff0000", kRed}, {"url(#none)", 0xFF000000}, {"url(#sky", 0xFF000000}, {"none", 0}, {"url(#Sky)", 0xFF000000},
        // Style sheets keep their own colour grammar: no rgb(), keywords in lower case.
        {"rgb(255,0,0)", 0xFF000000}, {"RED", 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TPaint paint = Svg::ParsePaint(String(c.text), servers);
        EXPECT_EQ(paint.server, nullptr);
        EXPECT_EQ(paint.color.Value(), c.color);
    }
    // With a state, references the list lacks go to the gradients of the state's level.
    Svg::TLevel level(100, 100, std::make_unique<Svg::TGraphicsState>());
    level.StartGradient(TestAttributes{{"id", "sea"}}, 0);
    // The gradient is ended before it is looked up, so that its definition is complete by the time
    // a paint refers to it.
    level.EndGradient();
    const TPaint sea = Svg::ParsePaint(String("url(#sea)"), servers, &level.Top());
    ASSERT_NE(sea.server, nullptr);
    EXPECT_TRUE(sea.server->Name() == "sea");
    // The reference made the server on demand, and the state now holds it along with the paint.
    EXPECT_EQ(level.Top().paintServers.size(), 1u);  // the state keeps it alive
    // The level has no gradient called sky, so this server comes from the list even when a state
    // is given.
    EXPECT_EQ(Svg::ParsePaint(String("url(#sky)"), servers, &level.Top()).server, servers[1]);
    // Found neither in the list nor in the level, the reference falls back to opaque black just as
    // it does without a state.
    const TPaint unknown = Svg::ParsePaint(String("url(#land)"), servers, &level.Top());
    EXPECT_EQ(unknown.server, nullptr);
    EXPECT_EQ(unknown.color.Value(), 0xFF000000u);
}
