// The scale bar's choice of length, divisions, unit and labels from a measured length.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/legend/LegendScaleBar.h"

namespace OrvalisCore {
namespace {

struct ScaleBarCase {
    double metres;
    bool metric;
    int64_t value, step;
    int32_t divisions;
    const char* unit;
    std::vector<std::string> labels;  // the labelled ticks' numbers, "-" for a tick without one
};

TEST(LegendScaleBar, LengthDivisionsUnitsAndLabels) {
    const ScaleBarCase cases[] = {
        {1100, true, 1100, 1000, 1, "km", {"0", "1"}},
        {7300, true, 7300, 1000, 6, "km", {"0", "-", "2", "-", "4", "-", "6"}},
        // 404 thousandths of a mile have a step below a mile: yards instead.
        {650, false, 711, 100, 6, " yd", {"0", "-", "200", "-", "400", "-", "600"}},
        {45, true, 45, 10, 4, "m", {"0", "10", "20", "30", "40"}},
        {999.4, true, 999, 100, 8, "m", {"0", "-", "200", "-", "400", "-", "600", "-", "800"}},
        {5.2, true, 5, 1, 4, "m", {"0", "1", "2", "3", "4"}},
        {0.5, true, 1, 1, 1, "m", {"0", "1"}},
        // Three miles and a bit: 3107 thousandths, step 1000 of them, drawn in miles.
        {5000, false, 3107, 1000, 3, " mi", {"0", "1", "2", "3"}},
        {1609.344 * 25, false, 25000, 10000, 2, " mi", {"0", "10", "20"}},
        // Half-way lengths count by the quotient of the length and a thousandth of a mile
        // (1.609344 m): 2999.4999... and 49999.4999... round down, where dividing by the mile
        // and multiplying by 1000 gave 3000 and 50000.
        {2999.5 * 1.609344, false, 2999, 1000, 2, " mi", {"0", "1", "2"}},
        {49999.5 * 1.609344, false, 49999, 10000, 4, " mi", {"0", "10", "20", "30", "40"}},
        // Just under a mile stays in yards.
        {1600, false, 1750, 1000, 1, " yd", {"0", "1000"}},
        {20037508, true, 20037508, 10000000, 2, "km", {"0", "10000", "20000"}},
    };
    for (const ScaleBarCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metres << (c.metric ? " metric" : " imperial"));
        auto choice = ChooseScaleBar(c.metres, c.metric);
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->value, c.value);
        EXPECT_EQ(choice->step, c.step);
        EXPECT_EQ(choice->divisions, c.divisions);
        EXPECT_STREQ(choice->UnitText(), c.unit);
        ASSERT_EQ(c.labels.size(), size_t(choice->divisions) + 1);
        for (int32_t j = 0; j <= choice->divisions; ++j) {
            if (c.labels[size_t(j)] == "-") {
                EXPECT_FALSE(choice->Labelled(j)) << j;
            } else {
                EXPECT_TRUE(choice->Labelled(j)) << j;
                EXPECT_EQ(choice->LabelNumber(j), c.labels[size_t(j)]) << j;
            }
        }
    }
}

TEST(LegendScaleBar, StepOnTheGroundAndBarLength) {
    // 650 m in yards: six steps of 100 yd = 548.64 m; at 0.5 px/m the bar is 274 px.
    auto yards = ChooseScaleBar(650, false);
    ASSERT_TRUE(yards);
    EXPECT_DOUBLE_EQ(yards->stepMetres, 91.44);
    EXPECT_EQ(yards->LengthInPixels(0.5), 274);
    EXPECT_EQ(yards->TickOffset(0, 274), 0);
    EXPECT_EQ(yards->TickOffset(1, 274), 46);  // 45.67
    EXPECT_EQ(yards->TickOffset(6, 274), 274);
    auto miles = ChooseScaleBar(5000, false);
    ASSERT_TRUE(miles);
    EXPECT_DOUBLE_EQ(miles->stepMetres, 1609.344);
    // 1100 m at 0.1 px/m: one kilometre step of 100 px.
    auto km = ChooseScaleBar(1100, true);
    ASSERT_TRUE(km);
    EXPECT_EQ(km->LengthInPixels(0.1), 100);
}

TEST(LegendScaleBar, LengthsUnderHalfAUnitGiveNoBar) {
    for (double metres : {0.0, 0.4, -3.0, std::nan(""), HUGE_VAL, 1e300}) {
        EXPECT_FALSE(ChooseScaleBar(metres, true).has_value()) << metres;
        EXPECT_FALSE(ChooseScaleBar(metres, false).has_value()) << metres;
    }
    // Half a yard is under half a thousandth of a mile but one yard when rounded.
    auto yard = ChooseScaleBar(0.5, false);
    ASSERT_TRUE(yard);
    EXPECT_EQ(yard->value, 1);
    EXPECT_STREQ(yard->UnitText(), " yd");
    EXPECT_FALSE(ChooseScaleBar(0.45, false).has_value());
}

}  // namespace
}  // namespace OrvalisCore
