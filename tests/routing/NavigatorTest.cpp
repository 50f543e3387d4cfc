// The navigator over a router given to it: an A* router built from an in-memory street grid
// (no stored data, the grid's area given), with routes the router plans. The routes kept
// per profile and their count, selecting a route, the reset of the navigation state, and
// the traffic forwarders.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "AStarTestRoads.h"
#include "ResultCode.h"
#include "StreetGrid.h"
#include "geometry/Path.h"
#include "routing/route/Navigator.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

constexpr uint32_t kMotorVehicle = 1u << 29;

// Crossings 100 m apart, 5 x 5, joined to their east and north neighbours by roads of type 3.
std::unique_ptr<AStar::CRouter> GridRouter(CMemoryMapDataBase& db) {
    InsertStreetGrid(db, 5, 5);
    const Rect area(-50 * M, -50 * M, 450 * M, 450 * M);
    return std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{&db}, false, &area);
}

// The navigator with a way to plan its routes through its router, as route planning does,
// and to put it into the middle of following one.
class TTestNavigator : public CNavigator {
public:
    using CNavigator::CNavigator;

    void Plan(size_t index, Point from, Point to) {
        Route& route = *iRoutes.at(index);
        ASSERT_EQ(GetRouter().SetProfile(route.Profile(), false), 0);
        GetRouter().CalculatePath(Waypoint(from), Waypoint(to), false, nullptr, nullptr);
        GetRouter().AppendPathToRoute(route);
        ASSERT_FALSE(route.Segments().empty());
    }
    void Follow() {
        iSection = 2;
        iLastFix.validity = TNavigatorFix::kPositionValid;
        iLastFix.longitude = 1;
        iPosition = Point(5, 5);
        iPositionKnown = true;
        iState = NavigationState::Turn;
        iRoutePosition.segmentIndex = 3;
        iRoutePosition.distanceAlongRoute = 250;
        iLastOnRouteTime = 12;
    }
};

struct TRecorder : MNavigatorObserver {
    void OnRoute(const Route* route) override { routes.push_back(route); }
    void OnNavigationState(int32_t state) override { states.push_back(state); }
    std::vector<const Route*> routes;
    std::vector<int32_t> states;
};

struct TGridNavigator {
    TGridNavigator() {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        db = std::make_unique<CMemoryMapDataBase>(param);
        auto grid = GridRouter(*db);
        router = grid.get();
        router->SetLocale("de");
        navigator = std::make_unique<TTestNavigator>(nullptr, std::move(grid));
        navigator->SetObserver(&recorder);
    }
    std::unique_ptr<CMemoryMapDataBase> db;
    AStar::CRouter* router = nullptr;  // owned by the navigator
    std::unique_ptr<TTestNavigator> navigator;
    TRecorder recorder;
};

void ExpectNavigationReset(const CNavigator& navigator) {
    EXPECT_EQ(navigator.Section(), 0);
    EXPECT_EQ(navigator.LastFix(), TNavigatorFix());
    EXPECT_FALSE(navigator.PositionKnown());
    EXPECT_EQ(navigator.Position(), Point());
    EXPECT_EQ(navigator.RoutePosition().segmentIndex, -1);
    EXPECT_EQ(navigator.RoutePosition().distanceAlongRoute, 0);
    EXPECT_EQ(navigator.LastOnRouteTime(), 0);
}

}  // namespace

TEST(Navigator, StartsWithOneEmptyRouteOfTheCar) {
    TGridNavigator g;
    const CNavigator& n = *g.navigator;
    EXPECT_EQ(&n.GetRouter(), g.router);
    ASSERT_EQ(n.Routes().size(), 1u);
    EXPECT_EQ(n.Routes()[0]->Profile(), RouteProfile(RouteProfileType::Car));
    EXPECT_EQ(n.GetRouteCount(), 0u);
    EXPECT_EQ(n.GetRoute(0), nullptr);
    EXPECT_EQ(n.GetCurrentRoute(), nullptr);
    EXPECT_EQ(n.State(), NavigationState::None);
    EXPECT_TRUE(n.Waypoints().empty());
    ExpectNavigationReset(n);
    EXPECT_EQ(n.Settings(), (TNavigationSettings{5, 20, 30, true, true}));
    // The router took the navigator's locale, empty by default.
    EXPECT_EQ(g.router->Locale(), "");
    EXPECT_TRUE(g.recorder.routes.empty());
    EXPECT_EQ(CodeOf([] { CNavigator navigator(nullptr, std::unique_ptr<Router::CRouter>()); }), 15u);
}

// One route per profile: the count is 0 while every route is empty, and counts them all as
// soon as any has segments (the first may be empty: a route planned again while another
// profile's is followed leaves it so); a route is handed out only with segments.
TEST(Navigator, RoutesPerProfile) {
    TGridNavigator g;
    TTestNavigator& n = *g.navigator;
    n.AddProfile(RouteProfile(RouteProfileType::Walk));
    n.AddProfile(RouteProfile(RouteProfileType::Cycle));
    ASSERT_EQ(n.Routes().size(), 3u);
    EXPECT_EQ(n.Routes()[2]->Profile(), RouteProfile(RouteProfileType::Cycle));
    EXPECT_EQ(n.GetRouteCount(), 0u);

    n.Plan(1, Point(0, 0), Point(400 * M, 300 * M));
    EXPECT_EQ(n.GetRouteCount(), 3u);
    EXPECT_EQ(n.GetRoute(1), n.Routes()[1].get());
    EXPECT_EQ(n.GetRoute(0), nullptr);
    // 700 m along the grid's streets (north-south metres on the ellipsoid are 0.7 % shorter
    // than the grid's, which are Web Mercator's at the equator).
    EXPECT_NEAR(n.GetRoute(1)->Distance(), 698, 2);

    n.Plan(0, Point(0, 0), Point(100 * M, 400 * M));
    EXPECT_EQ(n.GetRouteCount(), 3u);
    EXPECT_EQ(n.GetRoute(0), n.Routes()[0].get());
    EXPECT_EQ(n.GetCurrentRoute(), n.Routes()[0].get());
    EXPECT_EQ(n.GetRoute(2), nullptr);
    EXPECT_EQ(n.GetRoute(3), nullptr);
    EXPECT_NEAR(n.GetRoute(0)->Distance(), 497, 2);

    // The main profile is replaced in the first route; its segments stay.
    const size_t segments = n.Routes()[0]->Segments().size();
    n.SetMainProfile(RouteProfile(RouteProfileType::Hike));
    EXPECT_EQ(n.Routes()[0]->Profile(), RouteProfile(RouteProfileType::Hike));
    EXPECT_EQ(n.Routes()[0]->Segments().size(), segments);
    EXPECT_TRUE(g.recorder.routes.empty());
    EXPECT_TRUE(g.recorder.states.empty());
}

TEST(Navigator, SelectRouteMakesItCurrentAndResetsTheNavigation) {
    TGridNavigator g;
    TTestNavigator& n = *g.navigator;
    n.AddProfile(RouteProfile(RouteProfileType::Walk));
    n.AddProfile(RouteProfile(RouteProfileType::Cycle));
    n.Plan(0, Point(0, 0), Point(400 * M, 0));
    n.Plan(1, Point(0, 0), Point(0, 400 * M));

    // A bad index or an empty route: 6, nothing changes.
    n.Follow();
    for (size_t bad : {size_t(2), size_t(3), SIZE_MAX}) {
        EXPECT_EQ(CodeOf([&] { n.SelectRoute(bad); }), 6u);
        EXPECT_EQ(n.GetCurrentRoute(), n.Routes()[0].get());
        EXPECT_EQ(n.State(), NavigationState::Turn);
        EXPECT_TRUE(n.PositionKnown());
    }
    EXPECT_TRUE(g.recorder.routes.empty());

    // Another route: the observer hears of it, and the navigation starts again.
    n.SelectRoute(1);
    EXPECT_EQ(n.GetCurrentRoute(), n.Routes()[1].get());
    EXPECT_EQ(g.recorder.routes, (std::vector<const Route*>{n.Routes()[1].get()}));
    EXPECT_EQ(n.State(), NavigationState::NoPosition);
    EXPECT_EQ(g.recorder.states, (std::vector<int32_t>{1}));
    ExpectNavigationReset(n);

    // The current route again: no OnRoute, but the navigation is reset all the same.
    n.Follow();
    n.SelectRoute(1);
    EXPECT_EQ(g.recorder.routes.size(), 1u);
    EXPECT_EQ(g.recorder.states, (std::vector<int32_t>{1, 1}));
    ExpectNavigationReset(n);
    // A reset that does not change the state tells nobody.
    n.ResetNavigation();
    EXPECT_EQ(g.recorder.states.size(), 2u);

    // Cleared routes keep their profiles; without a route the state is None.
    n.ClearRoutes();
    EXPECT_EQ(n.GetRouteCount(), 0u);
    EXPECT_EQ(n.GetCurrentRoute(), nullptr);
    ASSERT_EQ(n.Routes().size(), 3u);
    EXPECT_EQ(n.Routes()[1]->Profile(), RouteProfile(RouteProfileType::Walk));
    for (const auto& route : n.Routes()) EXPECT_TRUE(route->Segments().empty());
    EXPECT_EQ(n.State(), NavigationState::None);
    EXPECT_EQ(g.recorder.states, (std::vector<int32_t>{1, 1, 0}));
    EXPECT_EQ(CodeOf([&] { n.SelectRoute(1); }), 6u);
}

// The traffic operations reach the router's store and its compiled profile, and routes
// planned afterwards go round a closed area.
TEST(Navigator, TrafficForwardersReachTheRouter) {
    TGridNavigator g;
    TTestNavigator& n = *g.navigator;
    const auto& store = *g.router->DynamicRoutingInfo();
    n.Plan(0, Point(0, 200 * M), Point(400 * M, 200 * M));
    EXPECT_NEAR(n.Routes()[0]->Distance(), 400, 2);

    // The middle crossing closed: the straight way is 400 m, the way round 600 m.
    n.AddTrafficInfoForPolygon(1, Outline(Rect(150 * M, 150 * M, 250 * M, 250 * M)), 0, 0);
    ASSERT_EQ(store.Areas().size(), 1u);
    EXPECT_EQ(g.router->CompiledProfile().dynamicRoutingInfo, g.router->DynamicRoutingInfo());
    EXPECT_EQ(n.GetTrafficInfoNearPoint(Point(200 * M, 200 * M), kMotorVehicle, 10), 0);
    EXPECT_EQ(n.GetTrafficInfoNearPoint(Point(0, 0), kMotorVehicle, 10), 255);
    n.ClearRoutes();
    n.Plan(0, Point(0, 200 * M), Point(400 * M, 200 * M));
    EXPECT_NEAR(n.Routes()[0]->Distance(), 600, 2);

    n.DeleteTrafficInfo(1);
    EXPECT_TRUE(store.Areas().empty());
    EXPECT_EQ(n.GetTrafficInfoNearPoint(Point(200 * M, 200 * M), kMotorVehicle, 10), 255);

    // A speed on the roads found near a point.
    const std::vector<TArcRef> roads = g.router->FindNearbyRoads(Waypoint(Point(50 * M, 0)), 5);
    ASSERT_FALSE(roads.empty());
    n.AddTrafficInfoForRoads(2, roads, 20, 0);
    EXPECT_EQ(store.RoadEntries().size(), roads.size());
    EXPECT_EQ(n.GetTrafficInfoNearPoint(Point(50 * M, 0), kMotorVehicle, 5), 20);
    EXPECT_EQ(CodeOf([&] { n.AddTrafficInfoForRoads(3, roads, std::nan(""), 0); }), 15u);
    EXPECT_EQ(CodeOf([&] { n.GetTrafficInfoNearPoint(Point(), 0, INFINITY); }), 15u);

    // Cleared: the store is empty and the compiled profile has none at all.
    n.AddTrafficInfoForPolygon(4, Outline(Rect(0, 0, 10 * M, 10 * M)), 0, 0);
    n.ClearTrafficInfo();
    EXPECT_TRUE(store.Areas().empty());
    EXPECT_TRUE(store.RoadEntries().empty());
    EXPECT_EQ(g.router->CompiledProfile().dynamicRoutingInfo, nullptr);
    EXPECT_EQ(n.GetTrafficInfoNearPoint(Point(50 * M, 0), kMotorVehicle, 5), 255);
}
