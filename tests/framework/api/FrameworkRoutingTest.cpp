// Routing through the framework over Springfield's streets: the navigator made once and
// dropped when the data set changes, profiles, route creation here and on the routing
// worker (also run under ThreadSanitizer), the route display objects, route queries and
// route output checked by xmllint.

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <utility>
#include <vector>

#include "ExternalTool.h"
#include "SpringfieldFixture.h"
#include "base/CoordSet.h"
#include "base/DataOutputStream.h"
#include "base/OutputStream.h"
#include "formats/openlr/XmlEncoder.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "routing/route/NearestRoad.h"
#include "routing/route/Route.h"
#include "routing/route/RoutePointList.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Points along the streets in map units: on Main Street m metres from its west end, on
// Elm Lane m metres north of Main Street, on Oak Road m metres from its west end.
PointFP Main(int32_t m) { return PointFP(kWest + m * kMetre, kSouth); }
PointFP Elm(int32_t m) { return PointFP(kWest, kSouth + m * kMetre); }
PointFP Oak(int32_t m) { return PointFP(kWest + m * kMetre, kNorth); }

TRoutePointList MapUnitPoints(const std::vector<PointFP>& points) {
    return TRoutePointList(CoordinateType::MapUnits, points, TRoadMatchParams());
}

// Another framework on the framework's engine and data set; null on failure.
std::unique_ptr<Framework> Sharing(const Framework& framework) {
    FrameworkParam param;
    param.Engine = framework.EngineWrapper();
    param.MapDataSet = framework.MapDataSet();
    param.StyleSheetText = kTestSheet;
    uint32_t code = 0;
    std::unique_ptr<Framework> other = Framework::New(code, param);
    EXPECT_EQ(code, 0u);
    return other;
}

}  // namespace

TEST_F(SpringfieldTest, RoutesFollowTheStreetsAndMakeTheNavigatorOnce) {
    EXPECT_EQ(framework->RouteCount(), 0u);
    EXPECT_EQ(framework->ActualRouterType(), RouterType::Default);
    uint32_t code = 1;
    const std::unique_ptr<Route> route =
        framework->CreateRoute(code, RouteProfile(), MapUnitPoints({Main(500), Oak(300)}));
    ASSERT_EQ(code, 0u);
    ASSERT_NE(route, nullptr);
    // West along Main Street, north along Elm Lane (375 m), east along Oak Road.
    EXPECT_NEAR(route->Distance(), 500 + 375 + 300, 3);
    const RouterType made = framework->ActualRouterType();
    EXPECT_EQ(made, RouterType::StandardAStar);

    // The second creation finds the navigator; the route is not made current.
    const Route* before = framework->CurrentRoute();
    const std::vector<double> xy = {Main(900).x, Main(900).y, Main(100).x, Main(100).y};
    CoordSet coords{&xy[0], &xy[1], 2 * sizeof(double), 2};
    const std::unique_ptr<Route> along = framework->CreateRoute(code, RouteProfile(), coords, CoordinateType::MapUnits);
    ASSERT_EQ(code, 0u);
    EXPECT_NEAR(along->Distance(), 800, 3);
    EXPECT_EQ(framework->CurrentRoute(), before);

    // Fewer than two points, or a point beyond the int32 range.
    EXPECT_EQ(framework->CreateRoute(code, RouteProfile(), MapUnitPoints({Main(500)})), nullptr);
    EXPECT_EQ(code, 15u);
    EXPECT_EQ(framework->CreateRoute(code, RouteProfile(), MapUnitPoints({Main(500), PointFP(3e9, 0)})), nullptr);
    EXPECT_EQ(code, 15u);
    const std::unique_ptr<Route> best =
        framework->CreateBestRoute(code, RouteProfile(), MapUnitPoints({Main(100), Oak(100), Main(200)}), true, false, 3);
    ASSERT_EQ(code, 0u);
    // Main 100 -> Main 200 -> Oak 100 is the cheapest order with a fixed start.
    EXPECT_NEAR(best->Distance(), 100 + 200 + 375 + 100, 3);
}

TEST_F(SpringfieldTest, WithoutANavigatorQueriesAnswerEmpty) {
    EXPECT_EQ(framework->RouteCount(), 0u);
    EXPECT_EQ(framework->CurrentRoute(), nullptr);
    EXPECT_EQ(framework->GetRoute(0), nullptr);
    EXPECT_FALSE(framework->Navigating());
    EXPECT_EQ(framework->ViewRoute(0, 10, 1000), 0u);
    EXPECT_EQ(framework->ReverseWaypoints(), 28u);
    EXPECT_EQ(framework->SelectRoute(0), 28u);
    EXPECT_EQ(framework->RouteStart(), Point());
    EXPECT_EQ(recorder->heard, "");
    EXPECT_EQ(framework->ActualRouterType(), RouterType::Default);
}

TEST_F(FrameworkTest, AMapWithoutRoutingDataGivesNotFoundAtEachNeed) {
    uint32_t code = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(framework->CreateRoute(code, RouteProfile(), MapUnitPoints({{1000, 1000}, {2000, 2000}})), nullptr);
        EXPECT_EQ(code, 6u);
        EXPECT_EQ(framework->StartNavigation(MapUnitPoints({{1000, 1000}, {2000, 2000}})), 6u);
    }
    // The framework stays usable.
    std::vector<std::unique_ptr<MapObject>> found;
    EXPECT_EQ(framework->Find(found, 10, String("place"), 0, 0, 3200000, 3200000, CoordinateType::MapUnits), 0u);
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(SpringfieldTest, NavigationShowsTheRouteAndItsWaypoints) {
    framework->SetLocale("en_GB");
    ASSERT_EQ(framework->StartNavigation(MapUnitPoints({Main(800), Main(200), Elm(200), Oak(300)})), 0u);
    EXPECT_TRUE(framework->Navigating());
    EXPECT_EQ(framework->RouteCount(), 1u);
    EXPECT_EQ(framework->RouteStart(), Point(int32_t(Main(800).x), kSouth));

    const auto starts = DisplayObjects(u"route-start");
    const auto ends = DisplayObjects(u"route-end");
    const auto waypoints = DisplayObjects(u"waypoint");
    const auto routes = DisplayObjects(u"route");
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_EQ(waypoints.size(), 2u);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(starts[0]->GetFeatureInfo().Value(), (24084u << 6) | (4u << 2));
    EXPECT_EQ(ends[0]->GetFeatureInfo().Value(), (24084u << 6) | (4u << 2) | (3u << 21));
    std::vector<std::string> numbers = {Attribute(*waypoints[0], u"_route:waypoint_number"),
                                        Attribute(*waypoints[1], u"_route:waypoint_number")};
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(routes[0]->GetFeatureInfo().Value(), (19124u << 6) | (4u << 2));
    EXPECT_EQ(Utf8(routes[0]->Label()), "0");
    EXPECT_EQ(Attribute(*routes[0], u"_route:profile_number"), "0");
    // Imperial for English in Britain.
    const std::string imperial = Attribute(*routes[0], u"_route:distance");
    EXPECT_NE(imperial.find("mi"), std::string::npos) << imperial;
    EXPECT_FALSE(Attribute(*routes[0], u"_route:time").empty());
    EXPECT_NE(recorder->heard.find('d'), std::string::npos);

    // Reversing plans again and replaces the objects; metric for other locales.
    framework->SetLocale("fr");
    ASSERT_EQ(framework->ReverseWaypoints(), 0u);
    const auto reversed = DisplayObjects(u"route");
    ASSERT_EQ(reversed.size(), 1u);
    const std::string metric = Attribute(*reversed[0], u"_route:distance");
    EXPECT_NE(metric.find("km"), std::string::npos) << metric;
    EXPECT_EQ(DisplayObjects(u"route-start").size(), 1u);
    EXPECT_EQ(framework->RouteStart(), Point(int32_t(Oak(300).x), kNorth));

    // Deleting the routes removes their objects but not the position.
    TNearestRoadInfo info;
    ASSERT_EQ(framework->FindNearestRoad(info, Main(300).x, Main(300).y, CoordinateType::MapUnits, -1, true), 0u);
    ASSERT_EQ(framework->DeleteRoutes(), 0u);
    EXPECT_TRUE(DisplayObjects(u"route").empty());
    EXPECT_TRUE(DisplayObjects(u"waypoint").empty());
    EXPECT_EQ(DisplayObjects(u"route-position").size(), 1u);
    EXPECT_EQ(framework->CurrentRoute(), nullptr);
}

// A start that fails, for too few points or an end no road is near, leaves the route
// followed, its waypoints, its display and the navigation setting as they were.
TEST_F(SpringfieldTest, AFailedStartLeavesTheNavigationAsItWas) {
    ASSERT_EQ(framework->StartNavigation(MapUnitPoints({Main(800), Oak(300)})), 0u);
    ASSERT_NE(framework->CurrentRoute(), nullptr);
    const double distance = framework->CurrentRoute()->Distance();
    const Point start = framework->RouteStart(), end = framework->RouteEnd();
    const auto shown = [&] {
        std::vector<uint64_t> ids;
        for (const char16_t* layer : {u"route", u"route-start", u"route-end"})
            for (const auto& object : DisplayObjects(layer)) ids.push_back(object->Id());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const std::vector<uint64_t> before = shown();
    ASSERT_EQ(before.size(), 3u);

    struct Case {
        std::vector<PointFP> points;
        uint32_t code;
    };
    const Case cases[] = {{{}, 28}, {{Main(100)}, 28}, {{Main(100), PointFP(kWest + 3000 * kMetre, kSouth)}, 60}};
    for (const bool navigating : {true, false}) {
        framework->EnableNavigation(navigating);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.points.size());
            EXPECT_EQ(framework->StartNavigation(MapUnitPoints(c.points)), c.code);
            ASSERT_NE(framework->CurrentRoute(), nullptr);
            EXPECT_EQ(framework->CurrentRoute()->Distance(), distance);
            EXPECT_EQ(framework->Navigating(), navigating);
            EXPECT_EQ(framework->RouteStart(), start);
            EXPECT_EQ(framework->RouteEnd(), end);
            EXPECT_EQ(shown(), before);
        }
    }
    // The waypoints are there to plan with again.
    ASSERT_EQ(framework->ReverseWaypoints(), 0u);
    EXPECT_EQ(framework->RouteStart(), end);
}

// Unloading the map that routes takes the route and its display.
TEST_F(FrameworkTest, UnloadingTheRoutingMapRemovesTheRouteDisplay) {
    const std::unique_ptr<TempFile> springfield = WriteSpringfield();
    ASSERT_EQ(framework->LoadMap(String(springfield->Path()), ""), 0u);
    ASSERT_EQ(framework->StartNavigation(MapUnitPoints({Main(800), Oak(300)})), 0u);
    const auto shown = [&](const char* layer) {
        std::vector<std::unique_ptr<MapObject>> found;
        EXPECT_EQ(framework->Find(found, 10, String(layer), kWest - 100000, kSouth - 100000, kWest + 100000,
                                  kNorth + 100000, CoordinateType::MapUnits),
                  0u);
        return found.size();
    };
    ASSERT_EQ(shown("route"), 1u);
    ASSERT_EQ(framework->UnloadMap(framework->LastMapHandle()), 0u);
    EXPECT_EQ(framework->CurrentRoute(), nullptr);
    for (const char* layer : {"route", "route-start", "route-end"}) EXPECT_EQ(shown(layer), 0u) << layer;
}

TEST_F(SpringfieldTest, ProfilesReachTheNavigatorAndTheStyleVariable) {
    RouteProfile walk(RouteProfileType::Walk);
    ASSERT_EQ(framework->AddProfile(walk), 0u);
    ASSERT_EQ(framework->StartNavigation(MapUnitPoints({Main(800), Oak(300)})), 0u);
    EXPECT_EQ(framework->RouteCount(), 2u);
    EXPECT_EQ(DisplayObjects(u"route").size(), 2u);
    const VariableDictionary& variables = framework->StyleVariables();
    const String* value = variables.Find(String("ROUTE_PROFILE"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(Utf8(*value), framework->Profile(0)->name);

    // Asking for the router type it has keeps the navigator and its routes.
    framework->SetPreferredRouterType(RouterType::Default);
    EXPECT_EQ(framework->RouteCount(), 2u);
    recorder->heard.clear();
    framework->SetPreferredRouterType(RouterType::TurnExpandedAStar);
    EXPECT_EQ(framework->RouteCount(), 0u);
    // The routes' display goes with them.
    EXPECT_TRUE(DisplayObjects(u"route").empty());
    EXPECT_EQ(recorder->heard, "d");
    EXPECT_EQ(framework->SelectBuiltInProfile(0), 15u);
}

TEST_F(SpringfieldTest, UnloadingAMapThroughAnotherFrameworkDropsTheNavigator) {
    uint32_t code = 0;
    const std::unique_ptr<Framework> other = Sharing(*framework);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(framework->StartNavigation(MapUnitPoints({Main(800), Oak(300)})), 0u);
    ASSERT_EQ(framework->RouteCount(), 1u);
    ASSERT_EQ(other->CreateWritableMap(0, String()), 0u);
    ASSERT_EQ(other->UnloadMap(other->LastMapHandle()), 0u);
    // The next need makes a new navigator, without the old routes or their display.
    const std::unique_ptr<Route> route = framework->CreateRoute(code, RouteProfile(), MapUnitPoints({Main(1), Main(9)}));
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(framework->RouteCount(), 0u);
    EXPECT_TRUE(DisplayObjects(u"route").empty());
}

// Two frameworks share an engine and a data set; the first routes and navigates over
// Springfield loaded beside its main map, with traffic information in the router, and the
// second unloads Springfield. The first framework's navigator then holds a router over the
// freed database: every operation must drop it before reaching it, and answer as a
// framework without a navigator does (the set has no routing data left: 6 where one is
// made). Each operation is tried on a navigator just left behind so.
TEST(SharedDataSet, OperationsDropANavigatorOverAMapAnotherFrameworkUnloaded) {
    const std::unique_ptr<TempFile> plain =
        WriteTestMap({kWest - 32000, kSouth - 32000, kWest + 64000, kNorth + 32000});
    const std::unique_ptr<TempFile> springfield = WriteSpringfield();
    uint32_t code = 0;
    const std::unique_ptr<Framework> a = Framework::New(code, TestParam(*plain));
    ASSERT_EQ(code, 0u);
    const std::unique_ptr<Framework> b = Sharing(*a);
    ASSERT_NE(b, nullptr);

    const std::vector<Point2<double>> points = {{Main(100).x, Main(100).y}, {Oak(100).x, Oak(100).y}};
    Point2<double> fixAt(Main(300).x, Main(300).y);
    ASSERT_EQ(a->ConvertCoords(fixAt.x, fixAt.y, CoordinateType::MapUnits, CoordinateType::Degrees), 0u);
    TNavigatorFix fix;
    fix.validity = TNavigatorFix::kPositionValid;
    fix.longitude = fixAt.x;
    fix.latitude = fixAt.y;
    uint64_t trafficId = 0;
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"ReverseWaypoints", [&] { EXPECT_EQ(a->ReverseWaypoints(), ErrorCode::NoRouteAvailable); }},
        {"SelectRoute", [&] { EXPECT_EQ(a->SelectRoute(0), ErrorCode::NoRouteAvailable); }},
        {"TrafficInfoSpeed", [&] { EXPECT_EQ(a->TrafficInfoSpeed(Main(300).x, Main(300).y, 2, 0), 255); }},
        {"DeleteTrafficInfo", [&] { EXPECT_EQ(a->DeleteTrafficInfo(trafficId), 0u); }},
        {"ClearTrafficInfo", [&] { a->ClearTrafficInfo(); }},
        {"DeleteRoutes", [&] { EXPECT_EQ(a->DeleteRoutes(), 0u); }},
        {"ViewRoute", [&] { EXPECT_EQ(a->ViewRoute(0, 10, 1000), 0u); }},
        {"SetFollowMode", [&] { EXPECT_EQ(a->SetFollowMode(1), 0u); }},
        {"DeleteObjectWatch", [&] { EXPECT_FALSE(a->DeleteObjectWatch(1)); }},
        {"ClearObjectWatches", [&] { EXPECT_FALSE(a->ClearObjectWatches()); }},
        {"SetLocale and settings",
         [&] {
             a->SetLocale("de");
             a->SetNavigationSettings(a->NavigationSettings());
             a->EndNavigation();
         }},
        {"LoadNavigationData", [&] { EXPECT_EQ(a->LoadNavigationData(), 0u); }},
        {"StartCreateRoute",
         [&] {
             EXPECT_EQ(a->StartCreateRoute([](uint32_t, std::unique_ptr<Route>) {}, RouteProfile(),
                                           MapUnitPoints({Main(100), Oak(100)}), true),
                       0u);
         }},
        {"CreateRoute",
         [&] {
             EXPECT_EQ(a->CreateRoute(code, RouteProfile(), MapUnitPoints({Main(100), Oak(100)})), nullptr);
             EXPECT_EQ(code, ErrorCode::NotFound);
         }},
        {"Navigate", [&] { EXPECT_EQ(a->Navigate(fix), ErrorCode::NotFound); }},
        {"GetCostMatrix",
         [&] {
             a->GetCostMatrix(code, points, points, CoordinateType::MapUnits);
             EXPECT_EQ(code, ErrorCode::NotFound);
         }},
        {"GetReachableArea",
         [&] {
             a->GetReachableArea(code, nullptr, Main(500).x, Main(500).y, CoordinateType::MapUnits, 500, false);
             EXPECT_EQ(code, ErrorCode::NotFound);
         }},
        {"queries",
         [&] {
             EXPECT_EQ(a->CurrentRoute(), nullptr);
             EXPECT_EQ(a->GetRoute(0), nullptr);
             EXPECT_FALSE(a->Navigating());
             EXPECT_EQ(a->RouteStart(), Point());
             EXPECT_EQ(a->RouteEnd(), Point());
             EXPECT_EQ(a->TimeToDestination(), 0);
             EXPECT_EQ(a->DistanceToDestination(), 0);
             EXPECT_EQ(a->ActualRouterType(), RouterType::Default);
             EXPECT_FALSE(a->TrafficInfoEnabled());
             EXPECT_EQ(a->RouterSearchCount(), 0u);
             EXPECT_EQ(a->CurrentRouteSegment(), nullptr);
             EXPECT_EQ(a->NextRouteSegment(), nullptr);
             EXPECT_TRUE(a->GetWatchedObjects().empty());
             TNavigatorFix last;
             double course = 0;
             EXPECT_EQ(a->GetLastFix(last, course), 51u);
         }},
    };
    for (const auto& [what, run] : operations) {
        ASSERT_EQ(a->LoadMap(String(springfield->Path()), ""), 0u) << what;
        const uint32_t handle = a->LastMapHandle();
        ASSERT_EQ(a->StartNavigation(MapUnitPoints({Main(800), Oak(300)})), 0u) << what;
        ASSERT_EQ(a->RouteCount(), 1u) << what;
        TContourSet line(CoordinateType::MapUnits, false);
        line.contours[0] = {OutlinePointFP(Main(100).x, Main(100).y), OutlinePointFP(Main(600).x, Main(600).y)};
        trafficId = 0;
        ASSERT_EQ(a->AddLineSpeedLimit(trafficId, line, 30, 0), 0u) << what;
        ASSERT_EQ(b->UnloadMap(handle), 0u) << what;
        SCOPED_TRACE(what);
        run();
        EXPECT_EQ(a->RouteCount(), 0u);
    }
}

TEST_F(SpringfieldTest, QueriesAndOutput) {
    uint32_t code = 1;
    std::vector<int32_t> groups;
    // The A* router cannot tell; its code is the answer.
    EXPECT_FALSE(framework->PointsAreConnected(code, {{Main(100).x, Main(100).y}, {Oak(100).x, Oak(100).y}},
                                               CoordinateType::MapUnits, &groups));
    EXPECT_EQ(code, 7u);

    const TRouteCostMatrix matrix = framework->GetCostMatrix(
        code, {{Main(100).x, Main(100).y}, {Oak(100).x, Oak(100).y}}, {{Elm(100).x, Elm(100).y}},
        CoordinateType::MapUnits);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(matrix.startCount, 2u);
    EXPECT_EQ(matrix.destinationCount, 1u);
    ASSERT_EQ(matrix.entries.size(), 2u);
    const TRouteCostMatrix none = framework->GetCostMatrix(code, {}, {{Elm(100).x, Elm(100).y}}, CoordinateType::MapUnits);
    EXPECT_EQ(code, 15u);
    EXPECT_EQ(none.startCount, 0u);
    EXPECT_TRUE(none.entries.empty());

    const TContourSet area =
        framework->GetReachableArea(code, nullptr, Main(500).x, Main(500).y, CoordinateType::MapUnits, 2000, false);
    ASSERT_EQ(code, 0u);
    // One outline around the three streets, in the initial contour.
    ASSERT_EQ(area.contours.size(), 1u);
    EXPECT_GE(area.contours[0].size(), 8u);
    EXPECT_TRUE(area.closed);
    framework->GetReachableArea(code, nullptr, Main(500).x, Main(500).y, CoordinateType::MapUnits, 0, false);
    EXPECT_EQ(code, 15u);

    const std::unique_ptr<Route> route = framework->CreateRoute(code, RouteProfile(), MapUnitPoints({Main(500), Oak(300)}));
    ASSERT_EQ(code, 0u);
    std::string xml, gpx, other = "old";
    ASSERT_EQ(framework->WriteRouteAsXml(*route, xml, 7), 0u);
    ASSERT_EQ(framework->WriteRouteAsXml(*route, gpx, 8), 0u);
    EXPECT_EQ(framework->WriteRouteAsXml(*route, other, 5), 7u);
    EXPECT_TRUE(other.empty());
    EXPECT_NE(xml.find("<OrvalisRoute"), std::string::npos);
    EXPECT_NE(gpx.find("<gpx"), std::string::npos);
    for (const std::string* text : {&xml, &gpx}) EXPECT_NO_THROW(RunTool({"xmllint", "--noout", "-"}, *text));

    // Installing the route written makes it current and shows it.
    ASSERT_EQ(framework->LoadRoute(String(xml.c_str()), true), 0u);
    ASSERT_NE(framework->CurrentRoute(), nullptr);
    EXPECT_NEAR(framework->CurrentRoute()->Distance(), route->Distance(), 1);
    EXPECT_EQ(DisplayObjects(u"route").size(), 1u);
    EXPECT_EQ(framework->SetRoute(*route, true), 0u);
    EXPECT_EQ(framework->ViewRoute(0, 10, 1000), 0u);
}

// From the dead east end of Main Street (residential, 40 km/h) no crossing lies within
// 10 s or 150 m, yet the area holds the start and the street as far as the limit reaches,
// and nothing well beyond it (three cells of 32 m, the most an area reaches past a road).
TEST_F(SpringfieldTest, ReachableAreaFromADeadEndHoldsItsStart) {
    struct Case {
        double limit;
        bool isTime;
        int32_t reached;  // metres back along Main Street, well within the limit
        int32_t beyond;   // and well beyond it
    };
    for (const Case& c : {Case{10, true, 90, 320}, Case{150, false, 120, 360}}) {
        SCOPED_TRACE(c.limit);
        uint32_t code = 1;
        const TContourSet set =
            framework->GetReachableArea(code, nullptr, Main(1000).x, Main(1000).y, CoordinateType::MapUnits, c.limit,
                                        c.isTime);
        ASSERT_EQ(code, 0u);
        Outline area;
        for (const auto& contour : set.contours) {
            Contour& copy = area.AppendContour();
            for (const OutlinePointFP& p : contour) copy.AppendPoint(OutlinePoint(int32_t(p.x), int32_t(p.y)));
        }
        for (const int32_t m : {1000, 1000 - c.reached / 2, 1000 - c.reached})
            EXPECT_TRUE(area.Contains(Main(m).x, Main(m).y)) << m;
        EXPECT_FALSE(area.Contains(Main(1000 - c.beyond).x, Main(1000 - c.beyond).y));
    }
}

TEST_F(SpringfieldTest, RouteRequestsAnswerOnTheWorker) {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::pair<uint32_t, double>> answers;
    const auto callback = [&](uint32_t code, std::unique_ptr<Route> route) {
        std::lock_guard lock(mutex);
        answers.emplace_back(code, route ? route->Distance() : -1);
        done.notify_all();
    };
    ASSERT_EQ(framework->StartCreateRoute(callback, RouteProfile(), MapUnitPoints({Main(500), Oak(300)}), false), 0u);
    ASSERT_EQ(framework->StartCreateRoute(callback, RouteProfile(), MapUnitPoints({Main(500)}), false), 0u);
    ASSERT_EQ(framework->StartCreateBestRoute(callback, RouteProfile(), MapUnitPoints({Main(100), Main(300)}), true,
                                              true, 1, false),
              0u);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(120), [&] { return answers.size() == 3; }));
    EXPECT_EQ(answers[0].first, 0u);
    EXPECT_NEAR(answers[0].second, 1175, 3);
    EXPECT_EQ(answers[1], std::make_pair(15u, -1.0));
    EXPECT_EQ(answers[2].first, 0u);
    EXPECT_NEAR(answers[2].second, 200, 3);
}

// The OpenLR encoder works through the framework: every point of a line along Main Street
// and Elm Lane lies on the streets written (the line may run on to the next valid node,
// Oak Road's end), and the document passes the OpenLR schema.
TEST_F(SpringfieldTest, OpenLRLinesEncodeThroughTheFramework) {
    uint32_t code = 1;
    const std::unique_ptr<Route> route =
        framework->CreateRoute(code, RouteProfile(), MapUnitPoints({Main(600), Elm(300)}));
    ASSERT_EQ(code, 0u);
    MemoryOutputStream stream;
    {
        DataOutputStream data(stream);
        OpenLR::CXmlEncoder encoder(*framework, data, true);
        encoder.WriteLine(String("loc-1"), *route);
    }
    const std::string xml(reinterpret_cast<const char*>(stream.Data()), stream.Size());
    EXPECT_NO_THROW(RunTool({"xmllint", "--noout", "--quiet", "--schema",
                             ORVALIS_SOURCE_DIR "/tests/schemas/openlr.xsd", "-"}, xml)) << xml;

    static const std::regex coordinates("<Longitude>([^<]*)</Longitude>\n?<Latitude>([^<]*)</Latitude>");
    size_t points = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), coordinates); it != std::sregex_iterator(); ++it) {
        double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        framework->Map()->ConvertPoint(x, y, CoordinateType::Degrees, CoordinateType::MapUnits);
        const bool onMain = std::abs(y - kSouth) < 1 && x > kWest - 1 && x < Main(1000).x + 1;
        const bool onElm = std::abs(x - kWest) < 1 && y > kSouth - 1 && y < kNorth + 1;
        const bool onOak = std::abs(y - kNorth) < 1 && x > kWest - 1 && x < Oak(600).x + 1;
        EXPECT_TRUE(onMain || onElm || onOak) << x << ", " << y;
        ++points;
    }
    EXPECT_GE(points, 2u) << xml;
}

// Two routing faults met through the framework: a one-way street stored against its
// direction is found as the nearest road under the car profile (its path then runs the way
// it is driven), and a via point 3 m past a corner neither overshoots nor steps back.
TEST_F(SpringfieldTest, OneWayStreetsAndViaPointsNearACorner) {
    TNearestRoadInfo info;
    ASSERT_EQ(framework->FindNearestRoad(info, kWest + 150 * kMetre, kPine + 10 * kMetre, CoordinateType::MapUnits, -1,
                                         false), 0u);
    EXPECT_EQ(Utf8(info.name), "Pine Way");
    ASSERT_GE(info.path.PointCount(), 2u);
    EXPECT_LT(info.path.Point(0).x, info.path.Point(info.path.PointCount() - 1).x);

    uint32_t code = 1;
    const std::unique_ptr<Route> route =
        framework->CreateRoute(code, RouteProfile(), MapUnitPoints({Main(100), Elm(3), Elm(300)}));
    ASSERT_EQ(code, 0u);
    // The same as without the via point: to the corner, then straight up Elm Lane.
    const std::unique_ptr<Route> direct =
        framework->CreateRoute(code, RouteProfile(), MapUnitPoints({Main(100), Elm(300)}));
    ASSERT_EQ(code, 0u);
    EXPECT_NEAR(route->Distance(), direct->Distance(), 0.5);
    const std::vector<Point> expected = {Point(int32_t(Main(100).x), kSouth), Point(kWest, kSouth),
                                         Point(kWest, int32_t(Elm(300).y))};
    ASSERT_EQ(route->Points().PointCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(route->Points().Point(i).ToPoint(), expected[i]) << i;
}

// A navigator built in the background is collected at the first need; asking again with a
// navigator present does nothing. Points become waypoints rounded half away from zero.
TEST_F(SpringfieldTest, BackgroundNavigatorAndWaypointRounding) {
    ASSERT_EQ(framework->LoadNavigationData(), 0u);
    uint32_t code = 1;
    EXPECT_NE(framework->CreateRoute(code, RouteProfile(), MapUnitPoints({Main(100), Main(300)})), nullptr);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(framework->ActualRouterType(), RouterType::StandardAStar);
    EXPECT_EQ(framework->LoadNavigationData(), 0u);

    const uint32_t planned = framework->StartNavigation(MapUnitPoints({PointFP(kWest + 10.5, kSouth - 10.5), Main(300)}));
    EXPECT_EQ(planned, 0u);
    // 990010.5 and 999989.5: both halves go up, away from zero.
    EXPECT_EQ(framework->RouteStart(), Point(kWest + 11, kSouth - 10));
}
