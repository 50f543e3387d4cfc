// The value syntax of SVG and style sheets: dimensions, opacities, lists, style
// attributes, transform lists and the ramp-height unit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/String.h"
#include "geometry/AffineTransform.h"
#include "style/svg/RampFeetUnitConverter.h"
#include "style/svg/Values.h"
#include "ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// A converter that doubles numbers given in "dbl".
class TDoubling final : public Svg::MUnitConverter {
public:
    // Changes the value in place, so 3dbl becomes 6. An unknown unit throws, and the 3xyz case
    // expects that Result to come out of ParseDimension as code 10.
    void Convert(const MString& unit, double& value) const override {
        if (!(unit == "dbl")) throw Result(ErrorCode::Corrupt);
        value *= 2;
    }
};

}  // namespace

// Each parameter set changes only a few fields from the defaults, and each case points at the set
// it is parsed with, so one table covers all the combinations.
TEST(SvgValues, Dimensions) {
    const TDoubling doubling;
    Svg::TDimensionParam points;
    // Physical units go through points: 12pt gives 12 * 1.5 = 18, 1in is 72 points and gives 108,
    // 2pc is 24 points and gives 36. Numbers in px or without a unit are not scaled.
    points.pixelsPerPoint = 1.5;
    Svg::TDimensionParam percent;
    percent.percentageAllowed = true;
    // What 100% stands for: 10% gives 20.
    percent.percentageBase = 200;
    Svg::TDimensionParam plain;
    plain.unitsAllowed = false;
    // Copied from percent, so it keeps the base of 200 and 50% gives 100.
    Svg::TDimensionParam percentOnly = percent;
    percentOnly.unitsAllowed = false;
    Svg::TDimensionParam converting;
    // Held by pointer, so the converter must outlive the parameters that use it.
    converting.converter = &doubling;
    Svg::TDimensionParam bounded;
    // Values outside are pulled to the nearer bound and are no fault: -7 gives -5, 70 gives 50,
    // and 1e999, beyond the range of a double, gives 50 too.
    bounded.minimum = -5;
    bounded.maximum = 50;
    struct Case {
        const Svg::TDimensionParam* param;
        const char* text;
        double value;  // NaN: Result 10
    } cases[] = {
        {&points, "12pt", 18},
        {&points, "2pc", 36},
        {&points, "1in", 108},
        {&points, "1cm", 28.346456692913385 * 1.5},
        {&points, "10mm", 28.34645669291339 * 1.5},
        {&points, "2em", 32},
        {&points, "2ex", 8},
        {&points, "10 px", 10},        // a space between number and unit
        {&points, "7", 7},
        {&points, "3px,4", 3},         // text after the value is ignored without a clamp list
        {&points, "10%", NAN},         // percentages off
        {&points, "5q", NAN},          // no converter
        {&points, "5PX", NAN},         // units are case-sensitive
        {&points, "5\tpx", NAN},       // only spaces separate number and unit
        {&percent, "10%", 20},
        {&percent, "10 %", 20},
        {&percentOnly, "12pt", 12},    // percentages alone still convert the units
        {&percentOnly, "50%", 100},
        {&plain, "12pt", 12},          // units and percentages off: the unit is ignored
        {&plain, "10%", 10},
        {&plain, "4 whatever", 4},
        {&converting, "3dbl", 6},
        {&converting, "3 dbl", 6},
        {&converting, "3xyz", NAN},    // the converter's own Result
        {&bounded, "-7", -5},
        {&bounded, "70", 50},
        {&bounded, "1e999", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        // The code is 0 when the call returns and the Result's code when it throws. After a throw
        // v still holds its initial 0, so the value is checked only on success.
        const uint32_t code = CodeOf([&] { v = Svg::ParseDimension(*c.param, String(c.text)); });
        // NaN compares unequal even to itself, so the marker has to be tested with isnan.
        if (std::isnan(c.value)) {
            EXPECT_EQ(code, 10u);
        } else {
            EXPECT_EQ(code, 0u);
            // Allows a few units in the last place, since the centimetre cases multiply rounded
            // factors.
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

TEST(SvgValues, DimensionValueLeavesThePositionAfterTheUnit) {
    const String text("12 pt, 3");
    const uint16_t* p = text.Data();
    // The pointer is moved past the number, the space and the unit, 2 + 1 + 2 = 5 characters, and
    // stops at the comma, so a caller can go on reading from there. Default parameters take a
    // point as one pixel.
    EXPECT_EQ(Svg::ParseDimensionValue({}, p, text.Data() + text.Length()), 12);
    EXPECT_EQ(p - text.Data(), 5);
}

// After the value come a lower and an upper limit, either of which may be missing: 4,10 is raised
// to 10, 4,1,3 is lowered to 3, and 4,,3 has only the upper one. A fourth entry changes nothing.
TEST(SvgValues, ClampLists) {
    Svg::TDimensionParam param;
    param.clampListAllowed = true;
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"4,10", 10}, {"4,1,3", 3}, {"50,10,20", 20}, {"4,", 4},  {"4,,3", 3},
        {"4 , 10", 10}, {"4,1,3,0", 3}, {"4,10px", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Svg::ParseDimension(param, String(c.text)), c.value);
    }
}

// The result is a whole number from 0 to 255, rounded: 25% is 63.75 and gives 64, 0.5 is 127.5 and
// gives 128. Values out of range are clamped, while text that is no number is a fault.
TEST(SvgValues, Opacities) {
    struct Case {
        const char* text;
        int32_t value;  // -1: Result 10
    } cases[] = {{"2", 255},   {"-1", 0},      {"25%", 64},     {"0.5", 128},   {"50%", 128}, {"0", 0},
                 {"1", 255},   {"0.5px", 128}, {"1e999", 255},  {"-1e999", 0},  {"abc", -1},  {"0.5 q", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at the marker for a fault, so the comparison below also shows that a failing call
        // assigned nothing.
        int32_t v = -1;
        const uint32_t code = CodeOf([&] { v = Svg::ParseOpacity(String(c.text)); });
        EXPECT_EQ(code, c.value < 0 ? 10u : 0u);
        EXPECT_EQ(v, c.value);
    }
}

TEST(SvgValues, NumberLists) {
    struct Case {
        const char* text;
        std::vector<double> numbers;
        uint32_t code;
    } cases[] = {
        {"1 2,3,", {1, 2, 3}, 0},
        {"", {}, 0},
        {" \t\r\n", {}, 0},
        {"1.5e1\t-2 , 3", {15, -2, 3}, 0},
        {",1", {}, 10},
        {"1,,2", {1}, 10},      // the numbers before the fault stay
        {"1 2x 3", {1}, 10},
        {"1 - 2", {1}, 10},
        // Beyond the range of a double a number reads as infinity, which no list takes.
        {"0.5,0,1e310", {0.5, 0}, 10},
        {"-1e400 2", {}, 10},
        {"1.7e308", {1.7e308}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The 99 is there before parsing and must still lead the list afterwards, which shows that
        // numbers are appended and the list is not cleared, even when parsing fails.
        std::vector<double> numbers{99};
        EXPECT_EQ(CodeOf([&] { Svg::ParseNumberList(numbers, String(c.text)); }), c.code);
        std::vector<double> expected{99};
        expected.insert(expected.end(), c.numbers.begin(), c.numbers.end());
        EXPECT_EQ(numbers, expected);
    }
}

// Names and values alternate in the result. An empty value is accepted only at the very end: fill:
// passes, but fill:;stroke:blue is a fault.
TEST(SvgValues, StyleAttributes) {
    struct Case {
        const char* text;
        std::vector<const char*> parts;  // empty with a code
        uint32_t code;
    } cases[] = {
        {"fill:red; stroke : blue;", {"fill", "red", "stroke", "blue"}, 0},
        {"fill:red;stroke:blue", {"fill", "red", "stroke", "blue"}, 0},
        {"fill:", {"fill", ""}, 0},
        {"", {}, 0},
        {"fill red", {}, 10},
        {"font-family:Times New Roman", {}, 10},
        {"fill:;stroke:blue", {}, 10},
        {"fill:red;;stroke:blue", {}, 10},
        {";fill:red", {}, 10},
        {"fill:red stroke:blue", {}, 10},
        {":red", {}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Named and declared before parts, so the characters stay alive while the parts are
        // compared.
        const String text(c.text);
        std::vector<Text> parts;
        EXPECT_EQ(CodeOf([&] { Svg::ParseStyleAttribute(parts, text); }), c.code);
        // After a fault only the code is checked; what parts then holds is left open.
        if (c.code != 0) continue;
        ASSERT_EQ(parts.size(), c.parts.size());
        for (size_t i = 0; i < parts.size(); ++i) EXPECT_TRUE(parts[i] == c.parts[i]) << i;
    }
}

// The last two arguments are the centre for a rotate that names none. With (5, 5), the point (5,
// 0) lies 5 above it, and a quarter turn takes it to (10, 5).
TEST(SvgValues, TransformLists) {
    struct Case {
        const char* text;
        // A NaN in out.x marks a list that must fail with code 10.
        PointFP in, out;
    } cases[] = {
        {"rotate(90)", {5, 0}, {10, 5}},               // about the default centre (5, 5)
        {"rotate(90 0 0)", {1, 0}, {0, 1}},
        {"rotate( 90 , 0 , 0 )", {1, 0}, {0, 1}},
        {"translate(1,2) scale(2)", {1, 1}, {3, 4}},   // the rightmost acts first
        {"scale(2) translate(1,2)", {1, 1}, {4, 6}},
        {"translate(3)", {1, 1}, {4, 1}},
        {"scale(2)", {1, 3}, {2, 6}},
        {"scale(2,3)", {1, 1}, {2, 3}},
        {"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},
        {"skewX(45)", {0, 2}, {2, 2}},
        {"skewY(45)", {2, 0}, {2, 2}},
        {"translate(1)\ntranslate(0,1)", {0, 0}, {1, 1}},
        {"scale(1e300)", {2, 0}, {2e300, 0}},
        {"scale()", {1, 1}, {NAN, NAN}},
        {"matrix(1 2 3 4)", {}, {NAN, NAN}},
        {"skewX(1 2)", {}, {NAN, NAN}},
        {"scale(2), translate(1)", {}, {NAN, NAN}},    // the comma is taken as a name
        {"Scale(2)", {}, {NAN, NAN}},
        {"scale 2", {}, {NAN, NAN}},
        {"scale(2", {}, {NAN, NAN}},
        {"scale(2,)", {}, {NAN, NAN}},
        {"matrix(1 2 3 4 5 6 7)", {}, {NAN, NAN}},
        {"scale(2x)", {}, {NAN, NAN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TAffineTransform t;
        const uint32_t code = CodeOf([&] { Svg::ParseTransformList(t, String(c.text), 5, 5); });
        if (std::isnan(c.out.x)) {
            EXPECT_EQ(code, 10u);
            continue;
        }
        ASSERT_EQ(code, 0u);
        PointFP p = c.in;
        t.Transform(p);
        // The tolerance grows with the expected value but never falls below 1e-12: near zero it
        // absorbs the rounding of sines and cosines, and at 2e300 a fixed one would demand an
        // exact match.
        EXPECT_NEAR(p.x, c.out.x, 1e-12 * std::max(1.0, std::fabs(c.out.x)));
        EXPECT_NEAR(p.y, c.out.y, 1e-12 * std::max(1.0, std::fabs(c.out.y)));
    }
}

// The list multiplies in ahead of the existing shift by 10: (1, 1) is scaled to (2, 2) and then
// moved to (12, 2). The other order would give x = 22.
TEST(SvgValues, TransformListsActBeforeWhatTheTargetHeld) {
    TAffineTransform t(1, 0, 0, 1, 10, 0);
    Svg::ParseTransformList(t, String("scale(2)"), 0, 0);
    PointFP p{1, 1};
    t.Transform(p);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 2);
    // A fault keeps the transforms before it.
    TAffineTransform u;
    // A caller that catches the Result is left with a changed target, here scaled by 3.
    EXPECT_EQ(CodeOf([&] { Svg::ParseTransformList(u, String("scale(3) bad(1)"), 0, 0); }), 10u);
    EXPECT_EQ(u, TAffineTransform(3, 0, 0, 3, 0, 0));
}

// Between 0 and 10000 feet the index rises from 15 to 115, one step for 100 feet, and fractions
// are dropped: 18099 works out at 195.99 and gives 195. The same slope would give 0 at -1500,
// where 1 is expected. Heights far out of range, such as 1e20, are faults and not clamped.
TEST(SvgValues, RampFeetHeights) {
    const TRampFeetUnitConverter converter;
    Svg::TDimensionParam param;
    param.converter = &converter;
    struct Case {
        const char* text;
        double index;  // NaN: Result 10
    } cases[] = {
        {"0ft-height", 15},     {"10000ft-height", 115}, {"18099ft-height", 195}, {"18100ft-height", 195},
        {"30000ft-height", 255}, {"-1500ft-height", 1},   {"-1499 ft-height", 1}, {"49.5ft-height", 15},
        {"50ft-height", 15},    {"5ft", NAN},            {"1e20ft-height", NAN},  {"1e999ft-height", NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        const uint32_t code = CodeOf([&] { v = Svg::ParseDimension(param, String(c.text)); });
        if (std::isnan(c.index)) {
            EXPECT_EQ(code, 10u);
        } else {
            EXPECT_EQ(code, 0u);
            // Exact comparison is fine, as each expected index is a small whole number.
            EXPECT_EQ(v, c.index);
        }
    }
}
