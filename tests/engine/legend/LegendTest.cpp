/*
 * Checks how a Legend turns sizes into pixels, stores rows with the settings of the moment, draws
 * through a private framework, and shares or copies its navigation state. Tests on the fixture get
 * a CMapLegendFramework at 96 dpi and a Legend made from it; those needing another resolution or a
 * framework that fails build their own. The legend works on a framework created from the given
 * one, so style sheet checks cast down to that private framework and also confirm that the given
 * one stays as it was. Errors arrive in two forms: a bad size throws a Result, a framework that
 * cannot be created throws std::runtime_error.
 */
#include "engine/legend/Legend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "MapLegendFramework.h"
#include "base/Result.h"
#include "routing/route/Route.h"

namespace {

using namespace OrvalisCore;
using OrvalisTest::CMapLegendFramework;
using OrvalisTest::LegendFrameworkSettings;

// The tests compare this sheet as text, so what a framework stores must equal it character for
// character.
const std::string kMainSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet>
  <layer name="road"><line width="3" fill="#ff0000"/></layer>
</OrvalisStyleSheet>
)";
// Differs from the main sheet in its text, so a check can tell which of the two sits at an index.
const std::string kExtraSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet><layer name="path"><line width="1" fill="#0000ff"/></layer></OrvalisStyleSheet>
)";

// The default of 96 dpi gives 96 / 72 = 4/3 pixels per point, the factor behind the expected
// numbers of the fixture tests.
LegendFrameworkSettings Settings(double dpi = 96) {
    LegendFrameworkSettings settings;
    settings.styleSheet = kMainSheet;
    settings.dpi = dpi;
    return settings;
}

// Works because CMapLegendFramework creates frameworks of its own class. A cast to a reference
// throws std::bad_cast when the type differs, so a wrong framework fails the test instead of
// giving null.
CMapLegendFramework& PrivateFramework(const Legend& legend) {
    return dynamic_cast<CMapLegendFramework&>(legend.Framework());
}

// Gives the code of a thrown Result, or 0 when nothing is thrown. Exceptions of other types pass
// through and fail the test.
uint32_t CodeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Result& result) {
        return result.Code();
    }
    return 0;
}

// The framework is declared before the legend because members are built in that order and the
// legend's constructor needs it. GoogleTest builds a new fixture for each test, so settings
// changed in one do not reach another.
struct LegendAt96 : ::testing::Test {
    CMapLegendFramework framework{Settings()};
    Legend legend{framework};
};

// At 96 dpi, 7.5 pt is 7.5 x 96 / 72 = 10 pixels, 1 pc is 12 pt and so 16, and 1 cm is 96 / 2.54 =
// 37.8, rounded to 38.
TEST_F(LegendAt96, DimensionsInUnits) {
    struct Case {
        double value;
        const char* unit;
        int32_t pixels;
    };
    // Only the five two-letter units count; capitals, other lengths, empty and null are
    // pixels. Half pixels round away from zero.
    const Case cases[] = {
        {0.5, "in", 48},   {7.5, "pt", 10},  {1, "pc", 16},  {1, "cm", 38},   {10, "mm", 38},
        {2.54, "cm", 96},  {-0.5, "in", -48}, {2, "IN", 2},   {2, "Pt", 2},    {2, "i", 2},
        {2, "inn", 2},     {2, "", 2},        {2, nullptr, 2}, {2, "px", 2},   {2.5, "px", 3},
        {-2.5, "px", -3},  {0.49, "xx", 0},
    };
    // One case has a null unit, which must not be streamed as a C string, so the message puts a
    // word in its place.
    for (const Case& c : cases)
        EXPECT_EQ(legend.DimensionInPixels(c.value, c.unit), c.pixels) << c.value << " " << (c.unit ? c.unit : "null");
}

// The limit applies to the rounded pixel value: 2147483647.4 rounds down to the largest int32_t
// and passes, while 2147483647.5 rounds up past it and is refused. In inches, 2.2e7 x 96 =
// 2112000000 still fits, but 2.3e7 x 96 = 2208000000 does not.
TEST_F(LegendAt96, DimensionsThatAreNotNumbersOrOverflowInt32Give15) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(legend.DimensionInPixels(2147483647.4, "px"), 2147483647);
    // The smallest int32_t is written as a subtraction because 2147483648 does not fit a 32-bit
    // int, so negating that literal would give a wider type.
    EXPECT_EQ(legend.DimensionInPixels(-2147483648.4, "px"), -2147483647 - 1);
    EXPECT_EQ(legend.DimensionInPixels(2.2e7, "in"), 2112000000);
    for (const auto& [value, unit] : std::initializer_list<std::pair<double, const char*>>{
             {2147483647.5, "px"}, {-2147483648.5, "px"}, {2.3e7, "in"}, {nan, "pt"}, {infinity, "mm"},
             {-infinity, ""}}) {
        // Plain copies, since a lambda cannot capture structured bindings before C++20.
        const double v = value;
        const char* u = unit;
        EXPECT_EQ(CodeOf([&] { legend.DimensionInPixels(v, u); }), ErrorCode::InvalidArgument) << value;
    }
    // A setter given such a size changes nothing.
    EXPECT_EQ(CodeOf([&] { legend.SetMarginWidth(nan, "px"); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(CodeOf([&] { legend.SetFontSize(1e300, "pt"); }), ErrorCode::InvalidArgument);
    // Colour and width are valid here and just the radius overflows. The checks below find the old
    // colour and width, so all sizes have to be converted before anything is stored.
    EXPECT_EQ(CodeOf([&] { legend.SetBorder(0xFF000000, 1, 1e10, "px"); }), ErrorCode::InvalidArgument);
    // The defaults at 96 dpi: the margin is round(8 x 4/3) = 11 and the font size round(7 x 4/3) =
    // 9.
    EXPECT_EQ(legend.Margin(), 11);
    EXPECT_EQ(legend.Font().size.size, 9);
    EXPECT_EQ(legend.BorderColor(), TColor(0xFFAAAAAA));
    EXPECT_EQ(legend.BorderWidth(), 0);
}

TEST(Legend, DefaultsFollowTheResolution) {
    struct Case {
        double dpi;
        int32_t radius, margin, lineHeight, fontSize;
    };
    // round(4p), round(8p), round(14p), round(7p) with p = dpi / 72.
    const Case cases[] = {{96, 5, 11, 19, 9}, {72, 4, 8, 14, 7}, {300, 17, 33, 58, 29}, {36, 2, 4, 7, 4}};
    for (const Case& c : cases) {
        CMapLegendFramework framework(Settings(c.dpi));
        const Legend legend(framework);
        EXPECT_EQ(legend.CornerRadius(), c.radius) << c.dpi;
        EXPECT_EQ(legend.Margin(), c.margin) << c.dpi;
        EXPECT_EQ(legend.MinLineHeight(), c.lineHeight) << c.dpi;
        // The default font size is not held to the limits of SetFontSize: 9 at 96 dpi lies below
        // the 10 which that setter would enforce.
        EXPECT_EQ(legend.Font().size.size, c.fontSize) << c.dpi;
        EXPECT_DOUBLE_EQ(legend.Dpi(), c.dpi);
        EXPECT_DOUBLE_EQ(legend.PixelsPerPoint(), c.dpi / 72);
        EXPECT_DOUBLE_EQ(legend.PixelsPerMeter(), c.dpi / 0.0254);
    }
}

TEST_F(LegendAt96, OtherDefaultsAndThePrivateFramework) {
    EXPECT_EQ(legend.BackgroundColor(), TColor(0xFFFFFFFF));
    EXPECT_EQ(legend.BorderColor(), TColor(0xFFAAAAAA));
    EXPECT_EQ(legend.TextColor(), TColor(0xFFAAAAAA));
    EXPECT_EQ(legend.DiagramColor(), TColor(0xFFAAAAAA));
    EXPECT_EQ(legend.BorderWidth(), 0);
    EXPECT_EQ(legend.TextWidth(), 0);
    EXPECT_EQ(legend.Alignment(), 3);
    EXPECT_EQ(legend.PolygonRotation(), 0);
    // Compared with a default FontSpec, so the test does not depend on which family that names.
    EXPECT_EQ(legend.Font().familyName, FontSpec().familyName);
    EXPECT_TRUE(legend.Lines().empty());
    EXPECT_FALSE(legend.HasTurnLine());
    // The count rises with changes to the navigation state, and a new legend has had none.
    EXPECT_EQ(legend.NavigationStateCount(), 0);

    // A framework of its own, made from the given one, drawing no map background, with the
    // main style sheet.
    CMapLegendFramework& own = PrivateFramework(legend);
    EXPECT_NE(&own, &framework);
    EXPECT_NE(own.Engine(), framework.Engine());
    // Switching the background off must affect the legend's own framework alone; the application's
    // map keeps drawing it.
    EXPECT_TRUE(framework.DrawsBackground());
    EXPECT_FALSE(own.DrawsBackground());
    ASSERT_EQ(own.StyleSheets().size(), 1u);
    EXPECT_EQ(own.StyleSheets()[0].text, kMainSheet);
    EXPECT_EQ(own.Locale(), "en");
}

// The given framework is built normally, because its constructor does not look at failCreateWith.
// The code takes effect when the legend asks it for a private framework and gets null.
TEST(Legend, FailingToMakeThePrivateFrameworkThrows) {
    LegendFrameworkSettings settings = Settings();
    settings.failCreateWith = ErrorCode::InvalidArgument;
    CMapLegendFramework framework(settings);
    try {
        Legend legend(framework);
        FAIL() << "made a legend";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Legend::Legend: CreateLegendFramework failed");
    }
}

// At 96 dpi the limits are max(10, round(5.33)) = 10 and round(96) = 96. At 300 dpi the lower one
// is round(16.67) = 17. At 9 dpi p is 0.125, so the lower limit 10 exceeds the upper limit 9: 5
// and 9.4 give 10, but 100 gives 9.
TEST(Legend, FontSizeLimits) {
    struct Case {
        double dpi;
        double size;
        const char* unit;
        double pixels;
    };
    // Between max(10, round(4p)) and round(72p); where the lower limit exceeds the upper, a
    // small request gets the lower limit and a large one the upper.
    const Case cases[] = {
        {96, 2, "px", 10},   {96, 200, "px", 96}, {96, 12, "pt", 16},  {96, 9.5, "px", 10}, {96, 10.4, "px", 10},
        {96, 50, "px", 50},  {96, 1, "in", 96},   {96, -3, "pt", 10},  {300, 2, "px", 17},  {300, 1, "in", 300},
        {9, 5, "px", 10},    {9, 100, "px", 9},   {9, 9.4, "px", 10},
    };
    for (const Case& c : cases) {
        CMapLegendFramework framework(Settings(c.dpi));
        Legend legend(framework);
        legend.SetFontSize(c.size, c.unit);
        EXPECT_EQ(legend.Font().size.size, c.pixels) << c.dpi << " " << c.size << c.unit;
    }
}

TEST_F(LegendAt96, SizeSettersConvertAndNegativeSizesBecomeZero) {
    // The unit applies to both width and radius: 3 x 96 = 288 and 0.25 x 96 = 24.
    legend.SetBorder(0xFF102030, 3, 0.25, "in");
    EXPECT_EQ(legend.BorderColor(), TColor(0xFF102030));
    EXPECT_EQ(legend.BorderWidth(), 288);
    EXPECT_EQ(legend.CornerRadius(), 24);
    // Negative sizes are no error: they become 0, and the colour given with them is still taken.
    legend.SetBorder(0xFF405060, -1, -2, "pt");
    EXPECT_EQ(legend.BorderColor(), TColor(0xFF405060));
    EXPECT_EQ(legend.BorderWidth(), 0);
    EXPECT_EQ(legend.CornerRadius(), 0);

    // At 96 dpi 5 cm is 188.98 and becomes 189, 3 pt is 4, and 2 pc is 24 pt, thus 32.
    legend.SetWidth(5, "cm");
    legend.SetMarginWidth(3, "pt");
    legend.SetMinLineHeight(2, "pc");
    EXPECT_EQ(legend.TextWidth(), 189);
    EXPECT_EQ(legend.Margin(), 4);
    EXPECT_EQ(legend.MinLineHeight(), 32);
    legend.SetWidth(-5, "cm");
    legend.SetMarginWidth(-3, "pt");
    legend.SetMinLineHeight(-0.1, "px");
    EXPECT_EQ(legend.TextWidth(), 0);
    EXPECT_EQ(legend.Margin(), 0);
    EXPECT_EQ(legend.MinLineHeight(), 0);

    // Degrees go in and radians come out.
    legend.SetPolygonRotation(90);
    EXPECT_DOUBLE_EQ(legend.PolygonRotation(), M_PI / 2);
    // The angle is not brought into a single turn: -450 degrees stays -2.5 pi instead of becoming
    // -pi / 2.
    legend.SetPolygonRotation(-450);
    EXPECT_DOUBLE_EQ(legend.PolygonRotation(), -2.5 * M_PI);
    legend.SetFontFamily(String("DejaVu Sans"));
    EXPECT_EQ(legend.Font().familyName, String("DejaVu Sans"));
}

// A row takes a copy of the colours, alignment and font in force when it is added. The first row
// is added before the setters and must show the defaults; the other three come after them.
TEST_F(LegendAt96, RowsTakeTheSettingsOfTheirTime) {
    legend.AddMapObjectLine(1, String("road"), 1987, String("name=A1"), String("Motorway"));
    legend.SetTextColor(0xFF000000);
    legend.SetDiagramColor(0xFF00FF00);
    legend.SetAlignment(4);
    legend.SetFontSize(20, "px");
    legend.AddTextLine(String("Text"));
    legend.AddScaleLine(false);
    legend.AddTurnLine(false, false);
    // Set after the last row, so the rows must still show 0xFF000000 below.
    legend.SetTextColor(0xFFFF0000);

    const std::vector<LegendLine>& lines = legend.Lines();
    ASSERT_EQ(lines.size(), 4u);
    const LegendLine& sample = lines[0];
    EXPECT_EQ(sample.kind, 1);
    EXPECT_EQ(sample.layer, String("road"));
    EXPECT_EQ(sample.featureInfo, 1987u);
    EXPECT_EQ(sample.attributes, String("name=A1"));
    EXPECT_EQ(sample.text, String("Motorway"));
    EXPECT_EQ(sample.textColor, TColor(0xFFAAAAAA));
    EXPECT_EQ(sample.diagramColor, TColor(0xFFAAAAAA));
    EXPECT_EQ(sample.alignment, 3);
    EXPECT_EQ(sample.font.size.size, 9);
    EXPECT_EQ(sample.minHeight, 19);
    EXPECT_TRUE(sample.metric);
    EXPECT_TRUE(sample.abbreviate);
    EXPECT_TRUE(sample.visible);
    EXPECT_FALSE(sample.scaleBar || sample.turnInstructions);

    for (size_t i = 1; i < lines.size(); i++) {
        // Rows that show no map object have kind -1, whereas a sample row keeps the kind it was
        // added with.
        EXPECT_EQ(lines[i].kind, -1) << i;
        EXPECT_EQ(lines[i].textColor, TColor(0xFF000000)) << i;
        EXPECT_EQ(lines[i].diagramColor, TColor(0xFF00FF00)) << i;
        EXPECT_EQ(lines[i].alignment, 4) << i;
        EXPECT_EQ(lines[i].font.size.size, 20) << i;
    }
    EXPECT_EQ(lines[1].text, String("Text"));
    // A plain text row takes the minimum line height as it is, even though the font of 20 pixels
    // is taller than 19.
    EXPECT_EQ(lines[1].minHeight, 19);
    EXPECT_TRUE(lines[2].scaleBar);
    EXPECT_FALSE(lines[2].metric);
    EXPECT_EQ(lines[2].minHeight, 60);  // 3 x 20 above 19
    EXPECT_TRUE(lines[3].turnInstructions);
    // The arguments of AddTurnLine arrive as metric and abbreviate; a sample row, which is given
    // neither, has both set.
    EXPECT_FALSE(lines[3].metric);
    EXPECT_FALSE(lines[3].abbreviate);
    EXPECT_EQ(lines[3].minHeight, 20);  // 20 above 19
    EXPECT_TRUE(legend.HasTurnLine());

    // Clearing the rows must also make HasTurnLine false, since no turn row is left.
    legend.Clear();
    EXPECT_TRUE(legend.Lines().empty());
    EXPECT_FALSE(legend.HasTurnLine());
}

TEST_F(LegendAt96, ScaleAndTurnRowsHaveTheirMinimumHeights) {
    // Font 9 pixels, minimum line height 19.
    legend.AddScaleLine(true);
    legend.AddTurnLine(true, true);
    // A scale row needs three times the font size, 3 x 9 = 27, which exceeds 19. A turn row needs
    // the font size once, and 9 is below 19, so the line height holds.
    EXPECT_EQ(legend.Lines()[0].minHeight, 27);
    EXPECT_EQ(legend.Lines()[1].minHeight, 19);
    // A larger line height wins over three times the font.
    legend.SetMinLineHeight(40, "px");
    legend.AddScaleLine(true);
    EXPECT_EQ(legend.Lines()[2].minHeight, 40);
    EXPECT_FALSE(legend.Lines()[2].turnInstructions);
}

// The main sheet sits at index 0 and the extra one, if set, at index 1. The texts are swapped
// between the two roles so that each check shows which setter wrote which index.
TEST_F(LegendAt96, StyleSheetsOfThePrivateFramework) {
    CMapLegendFramework& own = PrivateFramework(legend);
    legend.SetExtraStyleSheet(kExtraSheet.data(), kExtraSheet.size());
    legend.SetExtraStyleSheet(kMainSheet.data(), kMainSheet.size());
    // At most one extra sheet: the last one set.
    ASSERT_EQ(own.StyleSheets().size(), 2u);
    EXPECT_EQ(own.StyleSheets()[1].text, kMainSheet);
    // Replaces index 0 and leaves the extra sheet in place, so the count stays at two.
    legend.SetMainStyleSheet(kExtraSheet.data(), kExtraSheet.size());
    ASSERT_EQ(own.StyleSheets().size(), 2u);
    EXPECT_EQ(own.StyleSheets()[0].text, kExtraSheet);
    // A sheet that does not build is not reported.
    const std::string broken = "<OrvalisStyleSheet><layer";
    legend.SetMainStyleSheet(broken.data(), broken.size());
    // The broken text is already in the list because ApplySheets stores the sheets before the map
    // builds them, and it does not put the old ones back on failure.
    EXPECT_EQ(own.StyleSheets()[0].text, broken);
    // The application's framework is untouched.
    ASSERT_EQ(framework.StyleSheets().size(), 1u);
    EXPECT_EQ(framework.StyleSheets()[0].text, kMainSheet);
}

TEST_F(LegendAt96, TurnsRoutesAndInstructionsGoToTheNavigationState) {
    TNavigatorTurn first;
    first.turn.type = TurnType::BearRight;
    first.distance = 120;
    first.toName = String("High Street");
    TNavigatorTurn third;
    third.distance = 7;
    // The arguments are the first turn, the second, the continuation, the distance left and the
    // time left. All of them together count as one change.
    legend.OnTurn(first, nullptr, &third, 830, 95);
    EXPECT_EQ(legend.NavigationStateCount(), 1);
    ThreadSafeNavigationState::Contents contents = legend.NavigationState()->Copy();
    EXPECT_EQ(contents.navigation.first.turn.type, TurnType::BearRight);
    EXPECT_EQ(contents.navigation.first.toName, String("High Street"));
    // A null second turn is stored as a default turn.
    ASSERT_TRUE(contents.navigation.second.has_value());
    EXPECT_EQ(contents.navigation.second->turn.type, TurnType::None);
    EXPECT_EQ(contents.navigation.second->distance, 0);
    EXPECT_TRUE(contents.navigation.second->toName.IsEmpty());
    ASSERT_TRUE(contents.navigation.continuation.has_value());
    EXPECT_EQ(contents.navigation.continuation->distance, 7);
    EXPECT_EQ(contents.navigation.distanceLeft, 830);
    EXPECT_EQ(contents.navigation.timeLeft, 95);

    // The state code alone does not count as a change.
    legend.OnNavigationState(2);
    // Stays at 1, yet the new code must be readable from the state, as the next check shows.
    EXPECT_EQ(legend.NavigationStateCount(), 1);
    EXPECT_EQ(legend.NavigationState()->Copy().navigation.state, 2);

    const Route walk{RouteProfile(RouteProfileType::Walk)};
    legend.OnRoute(&walk);
    EXPECT_EQ(legend.NavigationStateCount(), 2);
    EXPECT_EQ(legend.NavigationState()->Copy().navigation.profile, RouteProfile(RouteProfileType::Walk));
    // A null route is a change like any other: it raises the count and sets the profile back to
    // car.
    legend.OnRoute(nullptr);
    EXPECT_EQ(legend.NavigationStateCount(), 3);
    EXPECT_EQ(legend.NavigationState()->Copy().navigation.profile, RouteProfile(RouteProfileType::Car));

    legend.SetInstructions(String("Turn right"));
    EXPECT_EQ(legend.NavigationStateCount(), 4);
    EXPECT_EQ(legend.Instructions(), String("Turn right"));
    // Four changes have been counted: one turn, two routes and one instruction text. The copy
    // carries the same count as the legend reports.
    EXPECT_EQ(legend.NavigationState()->Copy().count, 4);
}

TEST_F(LegendAt96, AHandedOverNavigationStateIsShared) {
    auto state = std::make_shared<ThreadSafeNavigationState>();
    state->SetInstructions(String("Keep left"));
    legend.SetNavigationState(state);
    EXPECT_EQ(legend.NavigationState(), state);
    // The count belongs to the state, not the legend: the 1 comes from SetInstructions, called
    // before the state was handed over.
    EXPECT_EQ(legend.NavigationStateCount(), 1);
    EXPECT_EQ(legend.Instructions(), String("Keep left"));
    legend.OnTurn(TNavigatorTurn(), nullptr, nullptr, 0, 0);
    // Seen through the test's own pointer, so the legend wrote into the shared object and not into
    // a copy.
    EXPECT_EQ(state->Count(), 2);
    // A legend always has a state: null keeps the one it has.
    legend.SetNavigationState(nullptr);
    EXPECT_EQ(legend.NavigationState(), state);
}

// Everything is set away from its default before copying, so a setting the copy missed would show
// up. Afterwards each side is changed in turn to show that neither reaches the other.
TEST_F(LegendAt96, ACopyHasItsOwnFrameworkAndNavigationState) {
    legend.SetBackgroundColor(0xFF123456);
    legend.SetBorder(0xFF654321, 2, 6, "px");
    legend.SetWidth(150, "px");
    legend.SetPolygonRotation(30);
    legend.SetAlignment(0);
    legend.AddMapObjectLine(2, String("road"), 2048, String(""), String("Area"));
    legend.AddTurnLine(true, true);
    legend.SetInstructions(String("Straight on"));
    legend.OnNavigationState(2);

    Legend copy(legend);
    EXPECT_EQ(copy.BackgroundColor(), TColor(0xFF123456));
    EXPECT_EQ(copy.BorderColor(), TColor(0xFF654321));
    EXPECT_EQ(copy.BorderWidth(), 2);
    EXPECT_EQ(copy.CornerRadius(), 6);
    EXPECT_EQ(copy.TextWidth(), 150);
    EXPECT_DOUBLE_EQ(copy.PolygonRotation(), legend.PolygonRotation());
    EXPECT_EQ(copy.Alignment(), 0);
    EXPECT_DOUBLE_EQ(copy.Dpi(), 96);
    ASSERT_EQ(copy.Lines().size(), 2u);
    EXPECT_EQ(copy.Lines()[0].text, String("Area"));
    EXPECT_TRUE(copy.HasTurnLine());

    // Its own framework, made from the other's, without map background.
    EXPECT_NE(&copy.Framework(), &legend.Framework());
    EXPECT_FALSE(PrivateFramework(copy).DrawsBackground());
    EXPECT_EQ(PrivateFramework(copy).StyleSheets()[0].text, kMainSheet);

    // The state's contents at the time of copying, in a state of its own.
    EXPECT_NE(copy.NavigationState(), legend.NavigationState());
    EXPECT_EQ(copy.Instructions(), String("Straight on"));
    EXPECT_EQ(copy.NavigationState()->Copy().navigation.state, 2);
    // Remembered instead of written as a number, because the test requires just that later changes
    // to the original leave it alone.
    const int32_t copyCount = copy.NavigationStateCount();
    TNavigatorTurn turn;
    turn.distance = 55;
    legend.OnTurn(turn, &turn, nullptr, 1, 2);
    legend.SetInstructions(String("Turn left"));
    EXPECT_EQ(copy.NavigationStateCount(), copyCount);
    EXPECT_EQ(copy.Instructions(), String("Straight on"));
    // The original had received no turn when it was copied, so the copy still has the default
    // distance 0, not 55.
    EXPECT_EQ(copy.NavigationState()->Copy().navigation.first.distance, 0);
    // The opposite direction: a change to the copy must leave the original at code 2.
    copy.OnNavigationState(7);
    EXPECT_EQ(legend.NavigationState()->Copy().navigation.state, 2);

    // Assignment the same way.
    CMapLegendFramework other(Settings(72));
    // Starts at 72 dpi, where the margin would be 8, so 96 dpi and a margin of 11 afterwards must
    // have come from the source.
    Legend assigned(other);
    assigned = legend;
    EXPECT_DOUBLE_EQ(assigned.Dpi(), 96);
    EXPECT_EQ(assigned.Margin(), 11);
    EXPECT_EQ(assigned.Lines().size(), 2u);
    EXPECT_NE(assigned.NavigationState(), legend.NavigationState());
    // The text at the time of the assignment, later than the one the first copy holds.
    EXPECT_EQ(assigned.Instructions(), String("Turn left"));
    EXPECT_NE(&assigned.Framework(), &legend.Framework());
    EXPECT_FALSE(PrivateFramework(assigned).DrawsBackground());
}

TEST(Legend, FailingToCopyThrowsAndAFailedAssignmentChangesNothing) {
    LegendFrameworkSettings settings = Settings();
    // Two creations suffice for the private frameworks of legend and target. The counter is shared
    // through the settings, so the test sees it reach 0 and the next creation fails.
    settings.creationsLeft = std::make_shared<int32_t>(2);
    CMapLegendFramework framework(settings);
    Legend legend(framework);
    legend.AddTextLine(String("One"));
    Legend target(framework);
    // Kept to show that the failed assignment replaced neither the framework nor the navigation
    // state.
    const MLegendFramework* targetFramework = &target.Framework();
    const auto targetState = target.NavigationState();
    EXPECT_EQ(*settings.creationsLeft, 0);

    try {
        Legend copy(legend);
        FAIL() << "copied";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Legend::Legend: CreateLegendFramework failed");
    }
    // The source has a row and the target none, so an assignment that copied members before
    // creating the new framework would leave a row behind.
    EXPECT_THROW(target = legend, std::runtime_error);
    EXPECT_TRUE(target.Lines().empty());
    EXPECT_EQ(&target.Framework(), targetFramework);
    EXPECT_EQ(target.NavigationState(), targetState);
}

}  // namespace
