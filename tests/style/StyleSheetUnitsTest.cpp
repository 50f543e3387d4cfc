// Dimensions in style sheets: the reader's base parameters, metres at the map's scale,
// metres interpolated between two scales, heights as grey levels, and em and ex after a
// label's font.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ResultCode.h"
#include "StubMapView.h"
#include "base/String.h"
#include "style/StyleSheetUnits.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// "V1m@S1_V2m@S2" at 1:d as the sheet format defines it: metres linear in the logarithm of
// the scale between the two given ones, held beyond them, then pixels truncated.
double Interpolated(double v1, double s1, double v2, double s2, double d, double pixelsPerMeter) {
    const double t = std::fmin(1, std::fmax(0, (std::log(d) - std::log(s1)) / (std::log(s2) - std::log(s1))));
    return std::trunc(std::fmin(32767, std::fmax(-32767, ((v2 - v1) * t + v1) * pixelsPerMeter)));
}

}  // namespace

TEST(StyleSheetUnits, Dimensions) {
    struct Case {
        const char* text;
        double scale;           // the map's scale denominator
        double pixelsPerMeter;  // at that scale
        bool clampList;
        double value;  // expected when code is 0
        uint32_t code;
    } cases[] = {
        // Metres round half away from zero to whole pixels before a clamp list raises them.
        {"4m", 10000, 0.175, false, 1, 0},
        {"4m,2", 10000, 0.175, true, 2, 0},
        {"-2m", 10000, 0.25, false, -1, 0},
        {"10 m", 10000, 0.25, false, 3, 0},
        {"1e300m", 10000, 1, false, 0, ErrorCode::Corrupt},
        {"2m", 10000, kNaN, false, 0, ErrorCode::Corrupt},
        // Two metres at 1:1 to six at 1:100; 1:10 lies halfway in the logarithm.
        {"2m@1_6m@100", 1, 2.5, false, 5, 0},
        {"2m@1_6m@100", 10, 2.5, false, 10, 0},
        {"2m@1_6m@100", 100, 2.5, false, 15, 0},
        {"2m@1_6m@100", 0.25, 2.5, false, 5, 0},
        {"2m@1_6m@100", 5000, 2.5, false, 15, 0},
        {"2m@1_6m@100", 3, 2.5, false, Interpolated(2, 1, 6, 100, 3, 2.5), 0},
        {"2m@1_6m@100", 10, 3.3, false, Interpolated(2, 1, 6, 100, 10, 3.3), 0},
        {"6m@100_2m@1", 3, 2.5, false, Interpolated(6, 100, 2, 1, 3, 2.5), 0},
        {"2m@10000_6m@100000", 25000, 0.7, false, Interpolated(2, 10000, 6, 100000, 25000, 0.7), 0},
        {"-3m@1_-9m@100", 40, 1.1, false, Interpolated(-3, 1, -9, 100, 40, 1.1), 0},
        // Held within 32767 pixels either way, truncated toward zero.
        {"2m@1_6m@100", 1, 20000, false, 32767, 0},
        {"-2m@1_-6m@100", 1, 20000, false, -32767, 0},
        {"2m@1_6m@100", 50, 1e300, false, 32767, 0},
        {"2m@1_1e999m@100", 100, 1, false, 32767, 0},
        // Equal scales divide by zero; any other shape is the sheet's generic error.
        {"2m@100_6m@100", 10, 1, false, 0, ErrorCode::DivideByZero},
        {"2m@100-6m@100", 10, 1, false, 0, StyleSheetError},
        {"2m@", 10, 1, false, 0, StyleSheetError},
        {"2m@10", 10, 1, false, 0, StyleSheetError},
        {"2m@10_", 10, 1, false, 0, StyleSheetError},
        {"2m@10_6", 10, 1, false, 0, StyleSheetError},
        {"2m@10_6m", 10, 1, false, 0, StyleSheetError},
        {"2m@10_6m@", 10, 1, false, 0, StyleSheetError},
        {"2m@10_6m@100x", 10, 1, false, 0, StyleSheetError},
        {"2m@x_6m@100", 10, 1, false, 0, StyleSheetError},
        {"2m@10__6m@100", 10, 1, false, 0, StyleSheetError},
        {"2m@10_6ft@100", 10, 1, false, 0, StyleSheetError},
        // Scales of 0 or less, and NaN anywhere, have no logarithm to interpolate with.
        {"2m@0_6m@100", 10, 1, false, 0, StyleSheetError},
        {"2m@1_6m@-100", 10, 1, false, 0, StyleSheetError},
        {"2m@1_6m@100", 0, 1, false, 0, StyleSheetError},
        {"2m@1_6m@100", -10, 1, false, 0, StyleSheetError},
        {"2m@1_6m@100", kNaN, 1, false, 0, StyleSheetError},
        {"2m@1_6m@100", 10, kNaN, false, 0, StyleSheetError},
        {"2m@1e999_6m@1e999", 10, 1, false, 0, StyleSheetError},
        {"1e999m@1_6m@100", 1, 1, false, 0, StyleSheetError},
        // Heights in feet as grey levels.
        {"0ft-height", 10000, 1, false, 15.0 / 255, 0},
        {"18099ft-height", 10000, 1, false, 195.0 / 255, 0},
        {"18100ft-height", 10000, 1, false, 195.0 / 255, 0},
        {"30000ft-height", 10000, 1, false, 1, 0},
        {"99999ft-height", 10000, 1, false, 1, 0},
        {"-2000ft-height", 10000, 1, false, 1.0 / 255, 0},
        {"1e10ft-height", 10000, 1, false, 0, ErrorCode::Corrupt},
        // Units nobody knows, in any letter case.
        {"3furlong", 10000, 1, false, 0, StyleSheetError},
        {"3M", 10000, 1, false, 0, StyleSheetError},
        {"3ft", 10000, 1, false, 0, StyleSheetError},
        {"3m@", 10000, 1, false, 0, StyleSheetError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at 1:" << c.scale << ", " << c.pixelsPerMeter << " px/m");
        OrvalisTest::TStubMapView map;
        map.scaleDenominator = c.scale;
        map.pixelsPerMeter = c.pixelsPerMeter;
        const TStyleSheetUnitConverter units(map);
        Svg::TDimensionParam param = units.BaseDimensionParam();
        param.clampListAllowed = c.clampList;
        double value = kNaN;
        EXPECT_EQ(CodeOf([&] { value = Svg::ParseDimension(param, String(c.text)); }), c.code);
        if (c.code == 0) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
}

TEST(StyleSheetUnits, BaseParametersAndLabelFonts) {
    OrvalisTest::TStubMapView map;
    map.pixelSize = 0.75;  // so a point is 4/3 pixels
    const TStyleSheetUnitConverter units(map);
    Svg::TDimensionParam param = units.BaseDimensionParam();
    EXPECT_TRUE(param.unitsAllowed);
    EXPECT_FALSE(param.clampListAllowed);
    EXPECT_FALSE(param.percentageAllowed);
    EXPECT_EQ(param.converter, &units);
    struct Case {
        const char* text;
        double before;  // with the base record
        double after;   // after a label of 20 pixels
    } cases[] = {
        {"1em", 16, 20},
        {"1ex", 4, 5},
        {"1.5em", 24, 30},
        {"3pt", 4, 4},
        {"-3000000000", -2147483648.0, -2147483648.0},
        {"3000000000", 2147483647.0, 2147483647.0},
    };
    const Svg::TDimensionParam base = param;
    SetLabelFontSize(param, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(Svg::ParseDimension(base, String(c.text)), c.before);
        EXPECT_DOUBLE_EQ(Svg::ParseDimension(param, String(c.text)), c.after);
    }
    // Percentages stay off in the base record.
    EXPECT_EQ(CodeOf([&] { Svg::ParseDimension(base, String("50%")); }), ErrorCode::Corrupt);
}

TEST(StyleSheetUnits, MetresFollowTheMapsCurrentScale) {
    OrvalisTest::TStubMapView map;
    const TStyleSheetUnitConverter units(map);
    const Svg::TDimensionParam param = units.BaseDimensionParam();
    map.scaleDenominator = 1;
    map.pixelsPerMeter = 4;
    EXPECT_EQ(Svg::ParseDimension(param, String("3m")), 12);
    EXPECT_EQ(Svg::ParseDimension(param, String("2m@1_6m@100")), 8);
    map.scaleDenominator = 100;
    map.pixelsPerMeter = 0.04;
    EXPECT_EQ(Svg::ParseDimension(param, String("300m")), 12);
    EXPECT_EQ(Svg::ParseDimension(param, String("2m@1_6m@100")), 0);
}
