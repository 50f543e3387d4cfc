// Measures through the framework: geodesic areas and lengths of points in degrees and map
// units against GeographicLib's Planimeter, heights without terrain data, the distance left
// without a route, and the texts of distances and durations.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ExternalTool.h"
#include "FrameworkFixture.h"
#include "framework/api/Framework.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// A square of one degree near Oxford, clockwise in longitude and latitude.
const std::vector<OutlinePointFP> kClockwise = {{-1, 52}, {0, 52}, {0, 51}, {-1, 51}};

// Planimeter's perimeter and signed area (counter-clockwise positive), or with line the
// length of the open line.
std::vector<double> Planimeter(const std::vector<OutlinePointFP>& points, bool line) {
    std::string input;
    for (const OutlinePointFP& p : points) input += fmt::format("{} {}\n", p.y, p.x);
    std::vector<std::string> argv = {"Planimeter"};
    if (line) argv.push_back("-l");
    const auto lines = ParseNumberLines(RunTool(argv, input));
    return lines.at(0);
}

TContourSet Set(std::vector<OutlinePointFP> points, bool closed, int32_t type = CoordinateType::Degrees) {
    TContourSet set(type, closed);
    set.contours.assign(1, std::move(points));
    return set;
}

}  // namespace

using FrameworkMeasuresTest = FrameworkTest;

TEST_F(FrameworkMeasuresTest, AreasAndLengthsAgainstPlanimeter) {
    const std::vector<double> ring = Planimeter(kClockwise, false);  // count, perimeter, area
    const std::vector<double> line = Planimeter(kClockwise, true);   // count, length
    std::vector<OutlinePointFP> anticlockwise(kClockwise.rbegin(), kClockwise.rend());

    double area = 1, length = 1;
    ASSERT_EQ(framework->GetAreaAndLength(Set(kClockwise, true), area, length), 0u);
    EXPECT_LT(area, 0);
    EXPECT_NEAR(area, ring[2], 1.0);
    EXPECT_NEAR(length, ring[1], 1e-3);
    ASSERT_EQ(framework->GetAreaAndLength(Set(anticlockwise, true), area, length), 0u);
    EXPECT_NEAR(area, -ring[2], 1.0);
    ASSERT_EQ(framework->GetAreaAndLength(Set(kClockwise, false), area, length), 0u);
    EXPECT_EQ(area, 0);
    EXPECT_NEAR(length, line[1], 1e-3);

    // The same ring in map units, and a hole drawn the other way round taken off.
    TContourSet inMapUnits = Set(kClockwise, true);
    ASSERT_EQ(framework->ConvertGeometryCoords(inMapUnits, CoordinateType::MapUnits), 0u);
    ASSERT_EQ(framework->GetAreaAndLength(inMapUnits, area, length), 0u);
    EXPECT_NEAR(area, ring[2], std::abs(ring[2]) * 1e-9);
    TContourSet withHole = Set(kClockwise, true);
    withHole.contours.push_back(anticlockwise);
    withHole.contours.push_back({{5, 5}});  // fewer than two points: nothing
    ASSERT_EQ(framework->GetAreaAndLength(withHole, area, length), 0u);
    EXPECT_NEAR(area, 0, 1.0);
    EXPECT_NEAR(length, 2 * ring[1], 1e-3);

    ASSERT_EQ(framework->GetContourAreaAndLength(withHole, 1, area, length), 0u);
    EXPECT_NEAR(area, -ring[2], 1.0);
    EXPECT_EQ(framework->GetContourAreaAndLength(withHole, 3, area, length), 15u);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(length, 0);

    const CoordSet coords{&kClockwise[0].x, &kClockwise[0].y, sizeof(OutlinePointFP), kClockwise.size()};
    EXPECT_NEAR(framework->Area(coords, CoordinateType::Degrees), ring[2], 1.0);
    EXPECT_NEAR(framework->Length(coords, CoordinateType::Degrees), line[1], 1e-3);
}

TEST_F(FrameworkMeasuresTest, FailedConversions) {
    // A latitude Web Mercator cannot take fails the second contour; the first stays summed.
    TContourSet set = Set(kClockwise, false);
    set.contours.push_back({{0, 0}, {1, 1}});
    ASSERT_EQ(framework->ConvertGeometryCoords(set, CoordinateType::MapUnits), 0u);
    set.contours[1][1] = {0, NAN};
    double area = 1, length = 1;
    EXPECT_EQ(framework->GetAreaAndLength(set, area, length), 13u);
    EXPECT_NEAR(length, Planimeter(kClockwise, true)[1], 1e-3);
    const std::vector<OutlinePointFP> bad = {{0, 0}, {0, 95}};
    const CoordSet coords{&bad[0].x, &bad[0].y, sizeof(OutlinePointFP), bad.size()};
    // Degrees are not converted: PROJ's geodesic routines take any latitude as given.
    EXPECT_EQ(framework->Area(CoordSet{coords.x, coords.y, coords.stride, 2}, 9), 0);
    EXPECT_EQ(framework->Length(CoordSet{coords.x, coords.y, coords.stride, 2}, 9), 0);
    EXPECT_EQ(framework->GetAreaAndLength(Set(kClockwise, true, 9), area, length), 15u);
}

TEST_F(FrameworkMeasuresTest, HeightsWithoutTerrain) {
    const std::vector<double> pairs = {-1, 52, 0, 51, 0.5, 51.5};
    const CoordSet coords{&pairs[0], &pairs[1], sizeof(double) * 2, 3};
    uint32_t code = 0;
    EXPECT_EQ(framework->Heights(code, coords, CoordinateType::Degrees), std::vector<int32_t>(3, -32768));
    EXPECT_EQ(code, 6u);
    EXPECT_EQ(framework->Heights(code, coords, 7), std::vector<int32_t>(3, -32768));
    EXPECT_EQ(code, 15u);
    const std::vector<double> far = {0, 1e300};
    EXPECT_EQ(framework->Heights(code, CoordSet{&far[0], &far[1], sizeof(double) * 2, 1}, CoordinateType::MapUnits),
              std::vector<int32_t>(1, -32768));
    EXPECT_EQ(code, 15u);
}

// A set of no points has no heights in any coordinate type, whether or not its arrays are
// there; only a type that is none is refused.
TEST_F(FrameworkMeasuresTest, HeightsOfNoPoints) {
    const double pair[] = {-1, 52};
    const struct {
        int32_t type;
        const double* array;
        uint32_t code;
    } cases[] = {
        {CoordinateType::MapUnits, pair, 0},      {CoordinateType::MapUnits, nullptr, 0},
        {CoordinateType::Degrees, pair, 0},       {CoordinateType::Degrees, nullptr, 0},
        {CoordinateType::DisplayPixels, pair, 0}, {CoordinateType::MapMetres, nullptr, 0},
        {7, pair, 15},
    };
    for (const auto& c : cases) {
        uint32_t code = 99;
        const CoordSet none{c.array, c.array ? c.array + 1 : nullptr, sizeof(double) * 2, 0};
        EXPECT_TRUE(framework->Heights(code, none, c.type).empty()) << c.type;
        EXPECT_EQ(code, c.code) << c.type;
    }
}

TEST_F(FrameworkMeasuresTest, RouteFiguresAndTexts) {
    EXPECT_EQ(framework->DistanceToDestination(), 0);
    TNavigatorFix fix;
    fix.validity = 1;
    double course = 5;
    EXPECT_EQ(framework->GetLastFix(fix, course), 51u);
    EXPECT_EQ(fix, TNavigatorFix());
    EXPECT_EQ(course, 0);
    Point2<double> position(3, 4);
    EXPECT_EQ(framework->GetLastPosition(position, CoordinateType::Degrees), 51u);
    EXPECT_EQ(position, Point2<double>());

    // Texts: a writable string grows, one that cannot be written stays; non-finite values
    // add nothing.
    String text(u"in ");
    framework->AppendDistance(text, 250, true, false);
    EXPECT_EQ(text.ToUtf8().substr(0, 6), "in 250");
    EXPECT_EQ(framework->DistanceToString(250, true, false).View(), text.View().substr(3));
    Text fixed(u"fixed");
    framework->AppendDistance(fixed, 250, true, false);
    framework->AppendTime(fixed, 60);
    EXPECT_EQ(fixed.View(), u"fixed");
    String time;
    framework->AppendTime(time, 3725);
    EXPECT_FALSE(time.IsEmpty());
    EXPECT_EQ(framework->TimeToString(3725), time);
    EXPECT_TRUE(framework->TimeToString(NAN).IsEmpty());
    EXPECT_TRUE(framework->DistanceToString(INFINITY, true, true).IsEmpty());
    // Miles only for the three English locales named.
    framework->SetLocale("en_US");
    EXPECT_NE(framework->DistanceToString(5000, false, false), framework->DistanceToString(5000, true, false));
    EXPECT_TRUE(Framework::LocaleIsImperial("en_GB"));
    EXPECT_FALSE(Framework::LocaleIsImperial("en_AU"));
    EXPECT_FALSE(Framework::LocaleIsImperial(""));
}

TEST_F(FrameworkMeasuresTest, NavigationSwitches) {
    framework->OnNavigationState(3);
    EXPECT_TRUE(framework->EnableNavigation(false));
    EXPECT_EQ(framework->NavigationState(), 0);
    EXPECT_FALSE(framework->NavigationEnabled());
    EXPECT_FALSE(framework->EnableNavigation(true));
    EXPECT_EQ(framework->NavigationState(), 0);
    framework->OnNavigationState(2);
    framework->EndNavigation();
    EXPECT_EQ(framework->NavigationState(), 0);
    EXPECT_FALSE(framework->NavigationEnabled());
    EXPECT_EQ(framework->NextRouteSegment(), nullptr);
    EXPECT_TRUE(framework->GetWatchedObjects().empty());
}
