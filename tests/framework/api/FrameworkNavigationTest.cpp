// Navigation through the framework over Springfield's streets: fixes followed in the view
// by the follow mode, the position and direction shown, the track, object watches shown as
// "nearby" objects, and the failures that change nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "SpringfieldFixture.h"
#include "base/Rect.h"
#include "engine/Notice.h"
#include "engine/legend/Legend.h"
#include "graphics/Bitmap.h"
#include "mapdata/FeatureInfo.h"
#include "routing/route/NearestRoad.h"
#include "routing/route/RoutePointList.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

PointFP Main(double m) { return PointFP(kWest + m * kMetre, kSouth); }

// Records views v, notices n and dynamic data d.
struct THeard : MFrameworkObserver {
    std::string heard;
    void OnViewChange() override { heard += 'v'; }
    void OnNoticeChange() override { heard += 'n'; }
    void OnDynamicDataChange() override { heard += 'd'; }
};

}  // namespace

struct FrameworkNavigationTest : SpringfieldTest {
    std::shared_ptr<THeard> heard = std::make_shared<THeard>();

    void SetUp() override {
        SpringfieldTest::SetUp();
        framework->AddObserver(heard);
    }

    // A fix on Main Street m metres along at the time, heading east when with course.
    TNavigatorFix Fix(double m, double time, bool withCourse, double speed = 30, bool speedValid = true,
                      double course = 90) {
        PointFP p = Main(m);
        EXPECT_EQ(framework->ConvertCoords(p.x, p.y, CoordinateType::MapUnits, CoordinateType::Degrees), 0u);
        TNavigatorFix fix;
        fix.validity = TNavigatorFix::kTimeValid | TNavigatorFix::kPositionValid |
                       (speedValid ? TNavigatorFix::kSpeedValid : 0) | (withCourse ? TNavigatorFix::kCourseValid : 0);
        fix.time = time;
        fix.longitude = p.x;
        fix.latitude = p.y;
        fix.speed = speed;
        fix.course = course;
        return fix;
    }

    void StartOnMainStreet() {
        ASSERT_EQ(framework->StartNavigation(
                      TRoutePointList(CoordinateType::MapUnits, {Main(50), Main(950)}, TRoadMatchParams())),
                  0u);
    }

    PointFP ViewCentre() const {
        double x = 128, y = 128;
        EXPECT_EQ(framework->ConvertCoords(x, y, CoordinateType::DisplayPixels, CoordinateType::MapUnits), 0u);
        return PointFP(x, y);
    }

    // The direction the "route-vector" object shows, in map units; none when the database
    // keeps it as one point (a vector of length 0).
    Point Direction() const {
        const auto vectors = DisplayObjects(u"route-vector");
        EXPECT_EQ(vectors.size(), 1u);
        if (vectors.empty() || vectors[0]->Contour(0).PointCount() < 2) return Point();
        const ContourView line = vectors[0]->Contour(0);
        return Point(line.Point(1).x - line.Point(0).x, line.Point(1).y - line.Point(0).y);
    }
};

TEST_F(FrameworkNavigationTest, TheViewFollowsByTheFollowMode) {
    StartOnMainStreet();
    // The navigator has no position yet: the mode is stored, the view stays.
    EXPECT_EQ(framework->SetFollowMode(1), 6u);
    EXPECT_EQ(framework->FollowMode(), 1);
    ASSERT_EQ(framework->SetScaleDenominator(5000), 0u);
    ASSERT_EQ(framework->SetRotation(0), 0u);
    ASSERT_EQ(framework->SetNavigationRedrawOption(false), false);

    heard->heard.clear();
    ASSERT_EQ(framework->Navigate(Fix(200, 1, true)), 0u);
    EXPECT_EQ(heard->heard.substr(0, 2), "vn");
    EXPECT_FALSE(framework->NavigationRedrawOption());
    EXPECT_NEAR(ViewCentre().x, Main(200).x, 2);
    EXPECT_NEAR(ViewCentre().y, Main(200).y, 2);
    EXPECT_NEAR(framework->ScaleDenominator(), 5000, 1e-6);
    EXPECT_NEAR(framework->Rotation(), 0, 1e-9);
    const auto positions = DisplayObjects(u"route-position");
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(positions[0]->Contour(0).Point(0).x, Main(200).x, 2);
    const Point east = Direction();
    EXPECT_GT(east.x, 0);
    EXPECT_EQ(east.y, 0);
    TNavigatorFix last;
    double course = 0;
    ASSERT_EQ(framework->GetLastFix(last, course), 0u);
    EXPECT_EQ(last.time, 1);
    Point2<double> position;
    ASSERT_EQ(framework->GetLastPosition(position, CoordinateType::MapUnits), 0u);
    EXPECT_NEAR(position.x, Main(200).x, 2);
    EXPECT_GT(framework->DistanceToDestination(), 700);
    EXPECT_LT(framework->DistanceToDestination(), 800);

    // A fix the navigator does not store (too near the last) changes nothing.
    heard->heard.clear();
    const PointFP before = ViewCentre();
    ASSERT_EQ(framework->Navigate(Fix(201, 2, true)), 0u);
    EXPECT_EQ(heard->heard, "");
    EXPECT_EQ(ViewCentre(), before);

    // Scale: the navigator's, at least 4000, growing with the speed.
    ASSERT_EQ(framework->SetFollowMode(4), 0u);
    ASSERT_EQ(framework->SetScaleDenominator(1234), 0u);
    ASSERT_EQ(framework->Navigate(Fix(600, 60, true, 0)), 0u);
    EXPECT_EQ(framework->ScaleDenominator(), 4000);
    ASSERT_EQ(framework->Navigate(Fix(800, 80, true, 120)), 0u);
    EXPECT_EQ(framework->ScaleDenominator(), 24000);
}

// With a navigation view offset, the followed position comes to the offset point whatever
// the zoom and the turn: (150, 240) of a 300-pixel view with the offset (0, 0.3), whether
// a fix, a change of the follow mode or the nearest road shown moves the view.
TEST_F(FrameworkNavigationTest, TheFollowedPositionStaysAtTheViewOffset) {
    ASSERT_EQ(framework->Resize(300, 300), 0u);
    framework->SetNavigationViewOffset(0, 0.3);
    const auto shown = [&](Point p) {
        double x = p.x, y = p.y;
        EXPECT_EQ(framework->ConvertCoords(x, y, CoordinateType::MapUnits, CoordinateType::DisplayPixels), 0u);
        return Point2<double>(x, y);
    };
    const auto expectAtOffset = [&](Point p, const char* what) {
        const Point2<double> at = shown(p);
        EXPECT_NEAR(at.x, 150, 0.5) << what;
        EXPECT_NEAR(at.y, 240, 0.5) << what;
    };
    const auto position = [&] {
        const auto positions = DisplayObjects(u"route-position");
        return positions.size() == 1 ? positions[0]->Contour(0).Point(0).ToPoint() : Point();
    };

    TNearestRoadInfo info;
    ASSERT_EQ(framework->FindNearestRoad(info, Main(300).x, Main(300).y + 20 * kMetre, CoordinateType::MapUnits, -1,
                                         true),
              0u);
    expectAtOffset(info.nearestPoint, "nearest road");
    EXPECT_NEAR(framework->ScaleDenominator(), 10000, 1e-6);

    StartOnMainStreet();
    ASSERT_EQ(framework->Navigate(Fix(200, 1, true, 30, true, 45)), 0u);
    expectAtOffset(position(), "fix");

    // The mode is applied at once: the navigator's scale and heading, about the position.
    ASSERT_EQ(framework->SetFollowMode(0), 0u);
    ASSERT_EQ(framework->SetRotation(-100), 0u);
    ASSERT_EQ(framework->SetScaleDenominator(1234), 0u);
    ASSERT_EQ(framework->Pan(40, -30), 0u);
    ASSERT_EQ(framework->SetFollowMode(7), 0u);
    EXPECT_NE(framework->ScaleDenominator(), 1234);
    EXPECT_GT(std::fabs(framework->Rotation() + 100), 1);
    expectAtOffset(position(), "follow mode");
}

// The first fix, without course and with a speed not marked valid: the rotation stays and
// the scale is that of standing still; a fix with a course turns the view and shows the
// direction, which a later fix without course keeps.
TEST_F(FrameworkNavigationTest, HeadingAndScaleOfFixesWithoutCourseOrSpeed) {
    ASSERT_EQ(framework->SetFollowMode(6), 0u);
    ASSERT_EQ(framework->SetRotation(10), 0u);
    ASSERT_EQ(framework->Navigate(Fix(200, 1, false, 120, false)), 0u);
    EXPECT_NEAR(framework->Rotation(), 10, 1e-9);
    EXPECT_EQ(framework->ScaleDenominator(), 4000);
    ASSERT_EQ(framework->Navigate(Fix(400, 100, true, 30)), 0u);
    EXPECT_GT(std::abs(framework->Rotation() - 10), 1);
    EXPECT_EQ(framework->ScaleDenominator(), 6000);
    const Point east = Direction();
    EXPECT_GT(east.x, 0);
    EXPECT_EQ(east.y, 0);
    ASSERT_EQ(framework->Navigate(Fix(450, 200, false, 0, false)), 0u);
    EXPECT_EQ(Direction(), east);
    EXPECT_NEAR(DisplayObjects(u"route-position")[0]->Contour(0).Point(0).x, Main(450).x, 2);
}

TEST_F(FrameworkNavigationTest, MeasuredFixesGoIntoTheTrack) {
    StartOnMainStreet();
    framework->StartTracking();
    ASSERT_EQ(framework->DisplayTrack(true), 0u);
    ASSERT_EQ(framework->Navigate(Fix(200, 10, true)), 0u);
    ASSERT_EQ(framework->Navigate(Fix(300, 22, true)), 0u);
    EXPECT_EQ(framework->Track().contours.back().size(), 2u);
    const auto track = DisplayObjects(u"track");
    ASSERT_EQ(track.size(), 1u);
    EXPECT_EQ(track[0]->Contour(0).PointCount(), 2u);

    // A fix without position is estimated along the route: the view follows, the track not.
    const PointFP before = ViewCentre();
    TNavigatorFix timeOnly;
    timeOnly.validity = TNavigatorFix::kTimeValid;
    timeOnly.time = 40;
    ASSERT_EQ(framework->Navigate(timeOnly), 0u);
    EXPECT_GT(ViewCentre().x, before.x + 32);
    EXPECT_EQ(framework->Track().contours.back().size(), 2u);
}

// Each tracking period is a contour of the track. The displayed track is a line through
// the periods of two fixes or more, leaving out those of one fix, or a point at the last fix
// when no period has two; no fix and no display fails for it.
TEST_F(FrameworkNavigationTest, TrackingPeriodsOfOneFixAreShownWithoutFailing) {
    struct Case {
        std::vector<size_t> fixes;  // per period
        std::vector<size_t> line;   // the contours shown; empty: a point
    };
    const Case cases[] = {
        {{1}, {}}, {{1, 1}, {}}, {{2, 1}, {2}}, {{1, 3}, {3}}, {{3, 1, 2}, {3, 2}}, {{1, 2, 1}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.fixes));
        uint32_t code = 0;
        framework = Framework::New(code, TestParam(*file));
        ASSERT_EQ(code, 0u);
        ASSERT_EQ(framework->DisplayTrack(true), 0u);
        double m = 100, time = 0;
        for (size_t count : c.fixes) {
            framework->StartTracking();
            for (size_t i = 0; i < count; ++i) ASSERT_EQ(framework->Navigate(Fix(m += 20, time += 2, true)), 0u);
            framework->EndTracking();
        }
        // The track keeps every fix; what is shown is the same while navigating and when
        // displayed afresh.
        const TTrackGeometry recorded = framework->Track();
        ASSERT_EQ(recorded.contours.size(), c.fixes.size());
        for (size_t i = 0; i < c.fixes.size(); ++i) EXPECT_EQ(recorded.contours[i].size(), c.fixes[i]);
        for (const bool afresh : {false, true}) {
            SCOPED_TRACE(afresh ? "displayed afresh" : "while navigating");
            if (afresh) {
                ASSERT_EQ(framework->DisplayTrack(false), 0u);
                ASSERT_EQ(framework->DisplayTrack(true), 0u);
            }
            const auto track = DisplayObjects(u"track");
            ASSERT_EQ(track.size(), 1u);
            if (c.line.empty()) {
                EXPECT_EQ(track[0]->Type(), MapObjectType::Point);
                EXPECT_NEAR(track[0]->Contour(0).Point(0).x, Main(m).x, 2);
                continue;
            }
            EXPECT_EQ(track[0]->Type(), MapObjectType::Line);
            std::vector<size_t> shown;
            for (size_t i = 0; i < track[0]->ContourCount(); ++i) shown.push_back(track[0]->Contour(i).PointCount());
            EXPECT_EQ(shown, c.line);
        }
    }
}

// The application may empty the in-memory database: the next fix shows the position and
// direction again. The first fix of a new navigator (here after a new database was made)
// has no heading, and there is no earlier direction left to keep.
TEST_F(FrameworkNavigationTest, PositionObjectsDeletedByTheApplicationAreMadeAgain) {
    ASSERT_EQ(framework->Navigate(Fix(200, 1, true)), 0u);
    ASSERT_EQ(DisplayObjects(u"route-vector").size(), 1u);
    uint64_t count = 0;
    ASSERT_EQ(framework->DeleteObjects(0, 0, UINT64_MAX, count, Text()), 0u);
    ASSERT_TRUE(DisplayObjects(u"route-vector").empty());
    ASSERT_EQ(framework->CreateWritableMap(0, String()), 0u);
    ASSERT_EQ(framework->Navigate(Fix(300, 20, false)), 0u);
    const auto positions = DisplayObjects(u"route-position");
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(positions[0]->Contour(0).Point(0).x, Main(300).x, 2);
    EXPECT_EQ(Direction(), Point(0, 0));
    // Later fixes show their heading as before.
    ASSERT_EQ(framework->Navigate(Fix(400, 40, true)), 0u);
    EXPECT_GT(Direction().x, 0);
}

// A turn panel put on the map while navigating shows the present turn at once: the
// navigator reports a state only when it changes, so the panel must not wait for that.
TEST_F(FrameworkNavigationTest, ATurnPanelAddedDuringNavigationShowsTheTurn) {
    const std::pair<const char*, std::function<uint32_t(Framework&)>> ways[] = {
        {"turn instructions",
         [](Framework& f) { return f.SetTurnInstructions(true, false, 4, "cm", NoticePlacement(), 12, "pt"); }},
        {"legend with a turn line",
         [](Framework& f) {
             auto legend = std::make_unique<Legend>(f);
             legend->AddTurnLine(true, false);
             return f.SetLegend(std::move(legend), 0, "px", NoticePlacement());
         }},
    };
    for (const auto& [name, addPanel] : ways) {
        SCOPED_TRACE(name);
        uint32_t code = 0;
        framework = Framework::New(code, TestParam(*file));
        ASSERT_EQ(code, 0u);
        StartOnMainStreet();
        double m = 60;
        for (int fix = 0; fix < 10; ++fix) ASSERT_EQ(framework->Navigate(Fix(m += 20, 2 * fix + 2, true)), 0u);
        ASSERT_EQ(framework->NavigationState(), 2);
        Point position;
        ASSERT_EQ(framework->NoticeBitmap(code, position), nullptr);

        ASSERT_EQ(addPanel(*framework), 0u);
        EXPECT_NE(framework->NoticeBitmap(code, position), nullptr);
        EXPECT_EQ(code, 0u);
        // The next fix on the route keeps it shown.
        ASSERT_EQ(framework->Navigate(Fix(m += 20, 30, true)), 0u);
        EXPECT_NE(framework->NoticeBitmap(code, position), nullptr);
    }
}

TEST_F(FrameworkNavigationTest, WatchedObjectsAreShownNearby) {
    // West along Main Street, then north along Elm Lane.
    ASSERT_EQ(framework->StartNavigation(TRoutePointList(
                  CoordinateType::MapUnits, {Main(500), PointFP(kWest + 300 * kMetre, kNorth)}, TRoadMatchParams())),
              0u);
    uint32_t code = 1;
    const uint32_t watch = framework->AddObjectWatch(code, 0, Text(u"building"), Text(), 60, 20);
    ASSERT_EQ(code, 0u);
    EXPECT_NE(watch, 0u);
    ASSERT_EQ(framework->Navigate(Fix(450, 1, true, 30, true, 270)), 0u);
    const auto watched = framework->GetWatchedObjects();
    ASSERT_FALSE(watched.empty());
    const auto nearby = DisplayObjects(u"nearby");
    ASSERT_EQ(nearby.size(), watched.size());
    for (const auto& object : nearby) {
        // Building points grown by 8 map metres into polygons at level 6.
        EXPECT_EQ(object->Type(), MapObjectType::Polygon);
        const Rect bounds = object->Bounds();
        EXPECT_NEAR(bounds.maxX - bounds.minX, 16 * kMetre, 16);
        EXPECT_EQ(object->GetFeatureInfo().Level(), 6);
        EXPECT_EQ(Attribute(*object, u"_warning"), "0");
        EXPECT_FALSE(Attribute(*object, u"addr:street").empty());
    }
    EXPECT_TRUE(framework->ClearObjectWatches());
    EXPECT_TRUE(DisplayObjects(u"nearby").empty());
    EXPECT_FALSE(framework->DeleteObjectWatch(watch));
    EXPECT_NE(framework->NextRouteSegment(), nullptr);
}

TEST_F(FrameworkNavigationTest, FailuresChangeNothing) {
    // Values the navigator refuses.
    TNavigatorFix bad = Fix(200, 1, true);
    bad.latitude = NAN;
    EXPECT_EQ(framework->Navigate(bad), 15u);
    EXPECT_TRUE(DisplayObjects(u"route-position").empty());

    // The nearest road of a fix without position: 15, the output untouched.
    TNearestRoadInfo info;
    info.distance = 77;
    TNavigatorFix noPosition = Fix(200, 1, true);
    noPosition.validity &= ~TNavigatorFix::kPositionValid;
    EXPECT_EQ(framework->FindNearestRoad(noPosition, &info), 15u);
    EXPECT_EQ(info.distance, 77);
    ASSERT_EQ(framework->FindNearestRoad(Fix(200, 1, false), &info), 0u);
    EXPECT_EQ(Utf8(info.name), "Main Street");
    EXPECT_EQ(DisplayObjects(u"route-position").size(), 1u);
    EXPECT_EQ(framework->FindNearestRoad(Fix(200, 1, false), nullptr), 0u);
}

// A map without routing data: the navigator cannot be made, and the operations that
// never make one answer false.
TEST_F(FrameworkTest, NavigationWithoutRoutingData) {
    TNavigatorFix fix;
    fix.validity = TNavigatorFix::kPositionValid;
    EXPECT_EQ(framework->Navigate(fix), 6u);
    uint32_t code = 0;
    EXPECT_EQ(framework->AddObjectWatch(code, 5, Text(u"place"), Text(), 10, 1), 0u);
    EXPECT_EQ(code, 6u);
    EXPECT_EQ(framework->SetFlaggedRoadWatch(code, 10, 1), 0u);
    EXPECT_EQ(code, 6u);
    EXPECT_FALSE(framework->DeleteObjectWatch(1));
    EXPECT_FALSE(framework->ClearObjectWatches());
    EXPECT_EQ(recorder->heard, "");
}

TEST_F(SpringfieldTest, RouteInstructionsInTheLocalesUnits) {
    uint32_t code = 0;
    const std::unique_ptr<Route> route = framework->CreateRoute(
        code, RouteProfile(),
        TRoutePointList(CoordinateType::MapUnits, {Main(500), PointFP(kWest + 300 * kMetre, kNorth)},
                        TRoadMatchParams()));
    ASSERT_EQ(code, 0u);
    framework->SetLocale("en_US");
    const std::string imperial = Utf8(framework->RouteInstructions(*route));
    EXPECT_NE(imperial.find("yards"), std::string::npos) << imperial;
    framework->SetLocale("fr");
    const std::string metric = Utf8(framework->RouteInstructions(*route));
    EXPECT_EQ(metric.find("yards"), std::string::npos) << metric;
    EXPECT_NE(metric.find(" m"), std::string::npos) << metric;
}
