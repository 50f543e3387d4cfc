/*
 * Checks the framework's simple setters and getters over a test map: what is stored, what is
 * refused, and which previous value comes back. Further tests cover unit conversion, tracking,
 * track length, the parameters of a nearby search and the ordering of view states. Track lengths
 * and the program date are compared with the output of the external tools GeodSolve and date, so
 * those two tests need the tools to be installed. Most tests use the framework object of the
 * shared fixture, while the others build their own values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "ExternalTool.h"
#include "FrameworkFixture.h"
#include "engine/Map.h"
#include "framework/api/FindNearbyParam.h"
#include "framework/api/TrackLength.h"
#include "framework/api/Framework.h"
#include "framework/api/ViewState.h"
#include "mapdata/FeatureType.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives these tests a suite name of their own on top of the shared fixture.
struct FrameworkAccessors : FrameworkOverTestMap {};

}  // namespace

TEST_F(FrameworkAccessors, ValuesAreKeptWithinTheirRanges) {
    // Draw value: kept within 1 .. 30, NaN refused; the previous value comes back.
    const struct {
        double value;
        double stored;
    } drawValues[] = {{0.5, 1}, {100, 30}, {7.5, 7.5}, {kNaN, 7.5}, {-1e300, 1}};
    // Each row expects the value stored by the row before as the return value, so the order of the
    // rows matters. The NaN row stores 7.5 only because 7.5 was set just before it.
    double previous = framework->DrawValue();
    EXPECT_EQ(previous, 2.0);
    for (const auto& c : drawValues) {
        EXPECT_EQ(framework->SetDrawValue(c.value), previous) << c.value;
        EXPECT_EQ(framework->DrawValue(), c.stored) << c.value;
        previous = c.stored;
    }

    // Navigation view offset: both within -0.5 .. 0.5, or nothing changes.
    framework->SetNavigationViewOffset(0.5, -0.5);
    EXPECT_EQ(framework->NavigationViewOffset(), Point2<double>(0.5, -0.5));
    // Each row has one bad coordinate and one valid one, which shows that the valid one is not
    // stored on its own either.
    for (const auto& [x, y] : {std::pair{0.6, 0.0}, {0.0, -0.51}, {kNaN, 0.0}, {0.1, kNaN}}) {
        framework->SetNavigationViewOffset(x, y);
        EXPECT_EQ(framework->NavigationViewOffset(), Point2<double>(0.5, -0.5)) << x << " " << y;
    }

    // Metatile shift: 0, 1 or 2.
    EXPECT_EQ(framework->SetMetatileShift(3), 1u);
    EXPECT_EQ(framework->MetatileShift(), 1);
    EXPECT_EQ(framework->SetMetatileShift(2), 1u);
    EXPECT_EQ(framework->SetMetatileShift(0xFFFFFFFF), 2u);
    EXPECT_EQ(framework->MetatileShift(), 2);

    // The two plain draw options return what they had.
    EXPECT_FALSE(framework->SetObjectStoreOption(true));
    EXPECT_TRUE(framework->ObjectStoreOption());
    EXPECT_FALSE(framework->SetNavigationRedrawOption(true));
    EXPECT_TRUE(framework->SetNavigationRedrawOption(false));
    EXPECT_FALSE(framework->NavigationRedrawOption());
    EXPECT_FALSE(framework->SetBackgroundInLimitsOnly(true));
    EXPECT_TRUE(framework->SetBackgroundInLimitsOnly(true));
}

TEST_F(FrameworkAccessors, PixelsFromTypographicUnits) {
    // A pixel of 0.75 points gives 72 / 0.75 = 96 pixels per inch. The first five lengths are each
    // one inch.
    framework->Map()->SetPixelSize(0.75);  // 96 dots per inch
    const double dpi = 96;
    const struct {
        double length;
        const char* unit;
        // Units must match exactly: "PT", "pts" and "p" are unknown, and an unknown, empty or null
        // unit leaves the length in pixels.
        double pixels;
    } cases[] = {{72, "pt", dpi},   {6, "pc", dpi},        {2.54, "cm", dpi}, {25.4, "mm", dpi},
                 {1, "in", dpi},    {10, "px", 10},        {10, nullptr, 10}, {10, "", 10},
                 {10, "pts", 10},   {10, "p", 10},         {10, "PT", 10}};
    for (const auto& c : cases)
        EXPECT_NEAR(framework->PixelsFromUnits(c.length, c.unit), c.pixels, 1e-9) << (c.unit ? c.unit : "null");
    // Map units and pixels convert both ways through the view's scale.
    const double pixels = framework->MapUnitsToPixels(1000);
    EXPECT_GT(pixels, 0);
    EXPECT_NEAR(framework->PixelsToMapUnits(pixels), 1000, 1e-6);
}

// With no navigator the getters return neutral values instead of failing, and an index past the
// end gives a null pointer or an empty text.
TEST_F(FrameworkAccessors, WithoutANavigatorAndOutOfRange) {
    EXPECT_EQ(framework->ActualRouterType(), RouterType::Default);
    EXPECT_EQ(framework->TimeToDestination(), 0);
    EXPECT_EQ(framework->RouterSearchCount(), 0u);
    EXPECT_FALSE(framework->TrafficInfoEnabled());
    EXPECT_EQ(framework->CurrentRouteSegment(), nullptr);
    EXPECT_EQ(framework->RouteStart(), Point(0, 0));
    EXPECT_EQ(framework->RouteEnd(), Point(0, 0));
    EXPECT_FALSE(framework->NavigationDataHasGradients());

    // The count itself is the first index past the end.
    EXPECT_EQ(framework->BuiltInProfile(framework->BuiltInProfileCount()), nullptr);
    ASSERT_NE(framework->Profile(0), nullptr);
    EXPECT_EQ(framework->Profile(1), nullptr);
    EXPECT_EQ(framework->StyleSheetEntry(1).text, "");
    EXPECT_EQ(framework->StyleSheetText(5), "");
    EXPECT_EQ(framework->StyleSheetText(0), kTestSheet);
}

TEST_F(FrameworkAccessors, SettingsAndLocaleAreStored) {
    TNavigationSettings settings;
    settings.minimumFixDistance = 9;
    settings.navigationEnabled = false;
    // Stores the whole structure at once. The single setters that follow must each change one
    // field and leave the rest, such as the disabled navigation, as it is.
    framework->SetNavigationSettings(settings);
    framework->SetNavigationDistanceTolerance(40);
    framework->SetNavigationTimeTolerance(50);
    framework->SetNavigationImmediateReRoute(false);
    framework->SetNavigationMinimumFixDistance(11);
    settings.minimumFixDistance = 11;
    settings.routeDistanceTolerance = 40;
    settings.routeTimeTolerance = 50;
    settings.immediateReRoute = false;
    EXPECT_EQ(framework->NavigationSettings(), settings);
    EXPECT_FALSE(framework->NavigationEnabled());

    TRoadMatchParams match;  // zeros stay zeros
    framework->SetLocationMatchParam(match);
    EXPECT_EQ(framework->LocationMatchParam().maxRoadDistance, 0);

    framework->SetLocale("en_GB");
    EXPECT_EQ(framework->Locale(), "en_GB");
    // A null locale is stored as an empty text.
    framework->SetLocale(nullptr);
    EXPECT_EQ(framework->Locale(), "");
}

TEST_F(FrameworkAccessors, EachPeriodOfTrackingIsAContour) {
    EXPECT_FALSE(framework->Tracking());
    framework->StartTracking();
    framework->StartTracking();  // the last contour is still empty: no new one
    EXPECT_TRUE(framework->Tracking());
    EXPECT_EQ(framework->Track().contours.size(), 1u);
    EXPECT_TRUE(framework->Track().contours.back().empty());
    framework->EndTracking();
    EXPECT_FALSE(framework->Tracking());
    // A contour without points has no length.
    EXPECT_EQ(framework->TrackLength(), 0);
}

TEST(TrackLength, GeodesicLengthOfEachContourAgainstGeodSolve) {
    TTrackGeometry track;
    // Points are longitude, latitude and height. The empty contour adds nothing, and the gap
    // between two contours is not measured.
    track.contours = {{{-0.1275, 51.5072, 0}, {2.3522, 48.8566, 10}, {13.405, 52.52, 20}},
                      {},
                      {{151.2093, -33.8688, 0}, {174.7633, -36.8485, 5}}};
    // The inverse problem for each line, summed.
    double expected = 0;
    for (const auto& contour : track.contours) {
        for (size_t i = 1; i < contour.size(); i++) {
            // GeodSolve expects latitude before longitude, hence y before x. Heights are not
            // passed on, so they must not affect the length either. The third number of its answer
            // is the distance.
            const std::string line = fmt::format("{} {} {} {}\n", contour[i - 1].y, contour[i - 1].x, contour[i].y,
                                                  contour[i].x);
            expected += ParseNumberLines(RunTool({"GeodSolve", "-i", "-p", "9"}, line)).at(0).at(2);
        }
    }
    EXPECT_NEAR(TrackGeometryLength(track, nullptr), expected, 1e-6);

    // A closed track measures each contour as a ring; a failing conversion gives 0.
    TTrackGeometry ring;
    ring.contours = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}};
    ring.closed = true;
    double closedLength = 0;
    // The pair {2, 0} is the line that closes the ring.
    for (const auto& [a, b] : {std::pair{0, 1}, {1, 2}, {2, 0}}) {
        const auto& p = ring.contours[0];
        const std::string line = fmt::format("{} {} {} {}\n", p[a].y, p[a].x, p[b].y, p[b].x);
        closedLength += ParseNumberLines(RunTool({"GeodSolve", "-i", "-p", "9"}, line)).at(0).at(2);
    }
    EXPECT_NEAR(TrackGeometryLength(ring, nullptr), closedLength, 1e-6);
    ring.coordinateType = CoordinateType::MapUnits;
    // Map units have to be converted first. The converter throws here, and the error must end up
    // as a length of 0 and not reach the caller.
    EXPECT_EQ(TrackGeometryLength(ring, [](PointFP&) { throw Result(ErrorCode::ProjectionOverflow); }), 0);
}

TEST_F(FrameworkAccessors, ProgramFileDateAgainstDate) {
    // The link names the running program, which ties this test to Linux.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // Prints the day the program file was last modified, in UTC. The output ends with a line
    // break, which is why one is added to the other side below.
    const std::string expected = RunTool({"date", "-u", "-r", program, "+%Y-%m-%d"}, "");
    EXPECT_EQ(framework->ProgramFileDate() + "\n", expected);
}

TEST(FindNearbyParam, MakesAFindOfOneKindNearThePlace) {
    TFindNearbyParam nearby;
    nearby.text = String("Crown");
    nearby.location = TContourSet(RectFP(0, 0, 10, 10), CoordinateType::Degrees);
    TFindParam any = nearby.ToFindParam();
    EXPECT_EQ(any.condition.ToUtf8(), "");
    EXPECT_EQ(any.maxCount, 64);
    EXPECT_EQ(any.timeOut, 0.5);
    EXPECT_EQ(any.text.ToUtf8(), "Crown");
    EXPECT_EQ(any.location.contours, nearby.location.contours);
    // The clip holds one contour without points, in map units.
    ASSERT_EQ(any.clip.contours.size(), 1u);
    EXPECT_TRUE(any.clip.contours[0].empty());
    EXPECT_EQ(any.clip.coordinateType, CoordinateType::MapUnits);

    nearby.featureType = int16_t(FeatureTypeFromLetters('r', 's', 't'));
    // A feature type turns into a condition on its readable name; without one the condition stays
    // empty.
    EXPECT_EQ(nearby.ToFindParam().condition.ToUtf8(), "@feature_type='restaurant'");
}

TEST(ViewState, EqualityAndOrdering) {
    ViewState a;
    ViewState b = a;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);

    // The first field that differs decides, whatever comes after it.
    b.height = 257;
    b.centerLongitude = -100;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    b = a;
    b.perspectiveOn = true;  // false before true
    EXPECT_TRUE(a < b);
    b = a;
    b.perspectiveParam.fieldOfView = 20;
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a == b);

    // A NaN makes the states unequal, even to themselves.
    b = a;
    // NaN equals nothing, itself included, and the comparison of states passes that on.
    b.scaleDenominator = kNaN;
    EXPECT_FALSE(b == b);
    EXPECT_FALSE(a == b);

    PerspectiveParam p, q;
    q.autoAzimuth = false;  // false before true
    EXPECT_TRUE(q < p);
    EXPECT_FALSE(p < q);
    q = p;
    q.positionLatitude = kNaN;
    EXPECT_FALSE(p == q);

    // As keys of an ordered container.
    b = a;
    b.rotation = 10;
    // The set treats two states as the same key when neither is less than the other, so the second
    // a is dropped.
    const std::set<ViewState> states = {a, b, a};
    EXPECT_EQ(states.size(), 2u);
}
