// Route planning through waypoints with a scripted router (each leg a straight road from
// start to end, or a given polyline; costs from a table or the straight-line distance) that
// records every call, and the navigator's own routes: routes installed from outside and
// the recalculation of every route when the waypoints change.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AStarTestRoads.h"
#include "ResultCode.h"
#include "StreetGrid.h"
#include "routing/route/Navigator.h"
#include "routing/routers/AStarRouter.h"
#include "routing/routers/RouterStatistics.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// A leg's key: its start and end points.
using TKey = std::array<int32_t, 4>;
TKey Key(Point a, Point b) { return {a.x, a.y, b.x, b.y}; }

struct TCall {
    TRouterWaypoint start, end;
    bool costAsked = false;
    RouteProfile profile;
};

class TScriptedRouter : public TPathRouter {
public:
    void CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool, uint64_t* cost,
                       Router::TRouterStatistics* statistics) override {
        calls.push_back({start, end, cost != nullptr, Profile()});
        if (calls.size() == failAtCall) throw Result(61u);
        const TKey key = Key(start.point, end.point);
        TTestRoad road;
        auto shape = shapes.find(key);
        road.points = shape != shapes.end() ? shape->second : std::vector<Point>{start.point, end.point};
        road.distance = 1;
        road.time = 1;
        path = {road};
        if (cost) {
            auto given = costs.find(key);
            *cost = given != costs.end() ? given->second
                                         : uint64_t(std::hypot(double(end.point.x) - start.point.x,
                                                               double(end.point.y) - start.point.y));
        }
        if (statistics) statistics->nodesRead = 3, statistics->arcsRead = 5;
    }
    void GetReachableArea(Outline&, Point start, uint32_t limit) override {
        reachStart = start;
        reachLimit = limit;
        reachProfile = Profile();
    }
    std::vector<TCall> CostCalls() const {
        std::vector<TCall> result;
        for (const TCall& c : calls)
            if (c.costAsked) result.push_back(c);
        return result;
    }

    std::vector<TCall> calls;
    size_t failAtCall = 0;  // 1-based; 0 never
    std::map<TKey, std::vector<Point>> shapes;
    std::map<TKey, uint64_t> costs;
    Point reachStart;
    uint32_t reachLimit = 0;
    RouteProfile reachProfile;
};

struct TScripted {
    TScripted() {
        auto r = std::make_unique<TScriptedRouter>();
        router = r.get();
        navigator = std::make_unique<CNavigator>(nullptr, std::move(r));
    }
    TScriptedRouter* router;
    std::unique_ptr<CNavigator> navigator;
};

std::vector<TRouterWaypoint> Waypoints(const std::vector<Point>& points) {
    std::vector<TRouterWaypoint> result;
    for (Point p : points) result.push_back(Waypoint(p));
    return result;
}

// The waypoint points a route visits: the start of each section and the route's end.
std::vector<Point> Visited(const Route& route) {
    std::vector<Point> result;
    int32_t section = -1;
    for (const auto& s : route.Segments()) {
        if (s->section != section) result.push_back(s->path.Points().front());
        section = s->section;
    }
    result.push_back(route.Segments().back()->path.Points().back());
    return result;
}

}  // namespace

// Straight through via points: a via point without a heading leaves in the direction of
// arrival, taken from the nearest route point at least 320 map units back (or the route's
// first point) and halved where it does not fit int32; a via point's own heading is kept;
// the ends never get one.
TEST(NavigatorPlanning, CreateRouteHeadsStraightThroughViaPoints) {
    struct Case {
        std::vector<Point> firstLeg;  // the route's shape from A to B
        Point expected;               // the heading given to B
    };
    const Point a(0, 0), b(1000, 0), c(1000, 1000), d(0, 1000);
    for (const Case& tc : std::vector<Case>{
             {{a, Point(679, 0), Point(680, 0), Point(700, 0), Point(900, 0), b}, Point(320, 0)},
             {{a, Point(681, 0), Point(700, 0), b}, Point(1000, 0)},  // 319 back is too near
             {{a, Point(900, 50), b}, Point(1000, 0)},                // a short leg: its first point
             // Arriving from 2^31 + 1000 units west: the direction halved, as it takes 33 bits.
             {{a, Point(INT32_MIN, 5), b}, Point(1073742324, -2)},
             // And from 2^31 south as well: the squared distance passes the int64 range.
             {{a, Point(INT32_MIN, INT32_MIN), b}, Point(1073742324, 1073741824)},
         }) {
        TScripted s;
        s.router->shapes[Key(a, b)] = tc.firstLeg;
        std::vector<TRouterWaypoint> w = Waypoints({a, b, c, d});
        w[2].heading = Point(5, 7);
        TRouteStatistics statistics;
        statistics.nodesRequested = 99;
        auto route = s.navigator->CreateRoute(RouteProfile(RouteProfileType::Walk), w, true, &statistics);
        ASSERT_EQ(s.router->calls.size(), 3u);
        EXPECT_FALSE(s.router->calls[0].start.HasHeading());
        EXPECT_EQ(s.router->calls[1].start.heading, tc.expected);
        EXPECT_EQ(s.router->calls[2].start.heading, Point(5, 7));
        EXPECT_FALSE(s.router->calls[2].end.HasHeading());
        for (const TCall& call : s.router->calls) {
            EXPECT_FALSE(call.costAsked);
            EXPECT_EQ(call.profile, RouteProfile(RouteProfileType::Walk));
        }
        EXPECT_EQ(Visited(*route), (std::vector<Point>{a, b, c, d}));
        EXPECT_EQ(route->Segments().back()->section, 2);
        // The counters summed over three legs; the totals start again from zero.
        EXPECT_EQ(statistics.nodesRequested, 0);
        EXPECT_EQ(statistics.nodesRead, 9);
        EXPECT_EQ(statistics.arcsRead, 15);
        EXPECT_GE(statistics.pathSeconds, 0);
        // The router has its own profile back.
        EXPECT_EQ(s.router->Profile(), RouteProfile(RouteProfileType::Car));
    }
    // Without straight-through no via point gets a heading.
    TScripted s;
    s.navigator->CreateRoute(RouteProfile(), Waypoints({a, b, c}), false, nullptr);
    for (const TCall& call : s.router->calls) EXPECT_FALSE(call.start.HasHeading());
}

// A leg that ends short of its via point (a router ends it at a crossing a few metres from
// it): straight through, the next leg leaves from where the route ended, heading as it
// arrived, so that it neither steps back to the via point nor goes round the block from
// it. Otherwise each leg starts at its waypoint.
TEST(NavigatorPlanning, NextLegLeavesWhereTheRouteEnded) {
    const Point a(0, 0), b(1000, 0), c(1000, 1000), crossing(904, 0);
    for (bool straight : {true, false}) {
        SCOPED_TRACE(straight);
        TScripted s;
        s.router->shapes[Key(a, b)] = {a, crossing};
        s.navigator->CreateRoute(RouteProfile(), Waypoints({a, b, c}), straight, nullptr);
        ASSERT_EQ(s.router->calls.size(), 2u);
        EXPECT_EQ(s.router->calls[1].start.point, straight ? crossing : b);
        EXPECT_EQ(s.router->calls[1].start.heading, straight ? crossing : Point());
        EXPECT_EQ(s.router->calls[1].end.point, c);
    }
}

// The same with the A* router on a street grid (crossings 100 m apart): from half-way along
// the bottom street through a via point 3 m past, or 3 m before, the crossing at (100, 0) to
// (100, 200) up the next street. The route turns left at the crossing: 250 m, no piece of
// a few metres stepping back, rather than round the block from the via point.
TEST(NavigatorPlanning, ViaPointsNearACrossingOnAStreetGrid) {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    CMemoryMapDataBase db(param);
    InsertStreetGrid(db, 5, 5);
    const Rect area(-50 * M, -50 * M, 450 * M, 450 * M);
    CNavigator navigator(nullptr, std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{&db}, false, &area));
    for (const int32_t via : {103, 97}) {
        SCOPED_TRACE(via);
        const auto route = navigator.CreateRoute(
            RouteProfile(), Waypoints({Point(50 * M, 0), Point(via * M, 0), Point(100 * M, 200 * M)}), true, nullptr);
        ASSERT_NE(route, nullptr);
        EXPECT_NEAR(route->Distance(), 250, 2);
        for (const auto& segment : route->Segments()) EXPECT_GT(segment->distance, 10) << segment->section;
    }
}

TEST(NavigatorPlanning, ArgumentErrorsAndRouterErrorsGiveTheProfileBack) {
    TScripted s;
    CNavigator& n = *s.navigator;
    const RouteProfile walk(RouteProfileType::Walk);
    const auto one = Waypoints({Point(0, 0)});
    const double xs[1] = {0}, ys[1] = {0};
    Contour path;
    std::vector<std::pair<int32_t, int32_t>> matrix;
    Outline area;
    for (auto f : std::vector<std::function<void()>>{
             [&] { n.CreateRoute(walk, one, true, nullptr); },
             [&] { n.CreateRoute(walk, {}, true, nullptr); },
             [&] { n.CreateBestRoute(walk, one, false, false, 3); },
             [&] { n.GetPathThroughPoints(xs, ys, sizeof(double), 1, path, nullptr, false); },
             [&] { n.GetCostMatrix(matrix, {}, {Point(1, 1)}, TRoadMatchParams(), nullptr); },
             [&] { n.GetCostMatrix(matrix, {Point(1, 1)}, {}, TRoadMatchParams(), nullptr); },
             [&] { n.GetReachableArea(area, &walk, Point(), 0, true); },
             [&] { n.GetReachableArea(area, &walk, Point(), -5, false); },
             [&] { n.GetReachableArea(area, &walk, Point(), std::nan(""), true); },
         })
        EXPECT_EQ(CodeOf(f), 15u);
    EXPECT_TRUE(s.router->calls.empty());

    // A router error passes through after the router got its own profile back.
    s.router->failAtCall = 2;
    EXPECT_EQ(CodeOf([&] { n.CreateRoute(walk, Waypoints({Point(0, 0), Point(9, 0), Point(9, 9)}), true, nullptr); }),
              61u);
    EXPECT_EQ(s.router->calls[1].profile, walk);
    EXPECT_EQ(s.router->Profile(), RouteProfile(RouteProfileType::Car));
    s.router->calls.clear();
    EXPECT_EQ(CodeOf([&] {
                  n.CreateBestRoute(walk, Waypoints({Point(0, 0), Point(9, 0), Point(9, 9), Point(0, 9)}), false,
                                    false, 0);
              }),
              61u);
    EXPECT_EQ(s.router->Profile(), RouteProfile(RouteProfileType::Car));
    // Routers with built-in profiles keep theirs.
    s.router->calls.clear();
    s.router->failAtCall = 0;
    s.router->canSetProfile = false;
    n.CreateRoute(walk, Waypoints({Point(0, 0), Point(9, 0)}), true, nullptr);
    EXPECT_EQ(s.router->calls[0].profile, RouteProfile(RouteProfileType::Car));
}

// Waypoints on a line at 0, 3000, 1000 and 2300; costs are the straight-line distances
// unless the case makes a leg dear.
TEST(NavigatorPlanning, CreateBestRouteOrders) {
    const Point w0(0, 0), w1(3000, 0), w2(1000, 0), w3(2300, 0);
    struct Case {
        const char* name;
        bool startFixed, endFixed;
        size_t tries;
        std::vector<std::pair<std::pair<Point, Point>, uint64_t>> dear;
        std::vector<Point> expected;
    };
    const uint64_t kDear = 10000;
    for (const Case& tc : std::vector<Case>{
             // Fixed start, one try: only the nearest-neighbour order from waypoint 0.
             {"start fixed, 1 try", true, false, 1, {{{w0, w2}, kDear}}, {w0, w2, w3, w1}},
             // Two orders of equal total (3000): the first found stays.
             {"equal totals", false, false, 0, {}, {w0, w2, w3, w1}},
             // Free ends, 0 tries: n tries, the last (starting at waypoint 3) the best.
             {"n tries", false, false, 0, {{{w0, w2}, kDear}, {{w1, w3}, kDear}}, {w3, w1, w2, w0}},
             {"tries raised to n", false, false, 1, {{{w0, w2}, kDear}, {{w1, w3}, kDear}}, {w3, w1, w2, w0}},
             // Fixed end: the orders of the others, the last waypoint appended.
             {"end fixed", false, true, 0, {{{w2, w1}, kDear}}, {w2, w0, w1, w3}},
         }) {
        SCOPED_TRACE(tc.name);
        TScripted s;
        for (const auto& [pair, cost] : tc.dear) s.router->costs[Key(pair.first, pair.second)] = cost;
        auto route = s.navigator->CreateBestRoute(RouteProfile(RouteProfileType::Cycle), Waypoints({w0, w1, w2, w3}),
                                                  tc.startFixed, tc.endFixed, tc.tries);
        EXPECT_EQ(Visited(*route), tc.expected);
        // Each directional pair cost is found at most once.
        const auto costCalls = s.router->CostCalls();
        EXPECT_LE(costCalls.size(), 12u);
        std::set<TKey> pairs;
        for (const TCall& c : costCalls) EXPECT_TRUE(pairs.insert(Key(c.start.point, c.end.point)).second);
        if (tc.startFixed) {
            EXPECT_EQ(costCalls.size(), 3u);
        }
        // The route is planned without straight-through; the router's profile comes back.
        for (const TCall& c : s.router->calls) {
            EXPECT_FALSE(c.start.HasHeading());
            EXPECT_EQ(c.profile, RouteProfile(RouteProfileType::Cycle));
        }
        EXPECT_EQ(s.router->Profile(), RouteProfile(RouteProfileType::Car));
    }
    // Three waypoints with both ends fixed: the given order, straight through, no costs.
    TScripted s;
    auto route = s.navigator->CreateBestRoute(RouteProfile(), Waypoints({w1, w0, w3}), true, true, 5);
    EXPECT_EQ(Visited(*route), (std::vector<Point>{w1, w0, w3}));
    EXPECT_TRUE(s.router->CostCalls().empty());
    EXPECT_TRUE(s.router->calls[1].start.HasHeading());
}

TEST(NavigatorPlanning, ReachableAreaLimits) {
    TScripted s;
    RouteProfile profile(RouteProfileType::Car);
    profile.bonus[3] = 20;
    profile.gradientBonus[1] = 4;
    profile.shortest = true;
    struct Case {
        double limit;
        bool isTime;
        uint32_t expected;
    };
    for (const Case& tc : std::vector<Case>{{3600, true, 2048400},
                                            {0.0001, true, 0},  // floor(0.0569 + 0.5)
                                            {1e7, true, 4294967295u},
                                            {1500.7, false, 1500},
                                            {1e12, false, 4294967295u}}) {
        Outline area;
        s.navigator->GetReachableArea(area, &profile, Point(7, 8), tc.limit, tc.isTime);
        EXPECT_EQ(s.router->reachLimit, tc.expected) << tc.limit;
        EXPECT_EQ(s.router->reachStart, Point(7, 8));
        EXPECT_EQ(s.router->reachProfile.shortest, !tc.isTime);
        EXPECT_EQ(s.router->reachProfile.bonus[3], tc.isTime ? 0 : 20);
        EXPECT_EQ(s.router->reachProfile.gradientBonus[1], tc.isTime ? 0 : 4);
        EXPECT_EQ(s.router->Profile(), RouteProfile(RouteProfileType::Car));
    }
    // Without a profile, the first route's.
    s.navigator->SetMainProfile(RouteProfile(RouteProfileType::Hike));
    Outline area;
    s.navigator->GetReachableArea(area, nullptr, Point(), 100, false);
    RouteProfile hike(RouteProfileType::Hike);
    hike.shortest = true;
    EXPECT_EQ(s.router->reachProfile, hike);
}

TEST(NavigatorPlanning, PathThroughPointsAndCostMatrix) {
    TScripted s;
    // Interleaved x, y pairs: a stride of two doubles; coordinates rounded half away from 0.
    const double xy[] = {0.5, -0.5, 100.4, 20, 100.4, 300};
    Contour path;
    s.navigator->GetPathThroughPoints(&xy[0], &xy[1], 2 * sizeof(double), 3, path, nullptr, true);
    ASSERT_EQ(s.router->calls.size(), 2u);
    EXPECT_EQ(s.router->calls[0].start.point, Point(1, -1));
    EXPECT_EQ(s.router->calls[0].end.point, Point(100, 20));
    EXPECT_EQ(s.router->calls[1].end.point, Point(100, 300));
    const double bad[] = {0, 0, 3e9, 0};
    EXPECT_EQ(CodeOf([&] { s.navigator->GetPathThroughPoints(&bad[0], &bad[1], 16, 2, path, nullptr, true); }), 15u);
    // The test router has no cost matrix: its error passes through.
    std::vector<std::pair<int32_t, int32_t>> matrix;
    double seconds = -1;
    EXPECT_EQ(CodeOf([&] {
                  s.navigator->GetCostMatrix(matrix, {Point(0, 0)}, {Point(1, 1)}, TRoadMatchParams(), &seconds);
              }),
              7u);
}

// Routes from outside: waypoints derived from the sections.
TEST(NavigatorRoutes, InstallRouteDerivesWaypoints) {
    TScripted s;
    CNavigator& n = *s.navigator;
    const std::vector<Point> points{Point(0, 0), Point(500, 0), Point(500, 500), Point(0, 800)};
    auto route = n.CreateRoute(RouteProfile(), Waypoints(points), true, nullptr);
    // Not replacing needs waypoints to match.
    EXPECT_EQ(CodeOf([&] { n.SetRoute(*route, false); }), 1u);
    n.SetRoute(*route, true);
    ASSERT_EQ(n.Waypoints().size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(n.Waypoints()[i], Waypoint(points[i]));
    EXPECT_EQ(n.GetRouteCount(), 1u);
    EXPECT_EQ(n.State(), NavigationState::NoPosition);

    // A further route: the same ends are taken; another start is refused.
    auto further = n.CreateRoute(RouteProfile(), Waypoints({points[0], Point(200, 200), points[3]}), true, nullptr);
    n.InstallRoute(std::move(further), false);
    EXPECT_EQ(n.GetRouteCount(), 2u);
    EXPECT_EQ(n.Waypoints().size(), 4u);
    auto other = n.CreateRoute(RouteProfile(), Waypoints({Point(1, 0), points[3]}), true, nullptr);
    EXPECT_EQ(CodeOf([&] { n.InstallRoute(std::move(other), false); }), 1u);
    EXPECT_EQ(n.GetRouteCount(), 2u);

    // No segments: 28; a one-point segment: 10; nothing changes.
    EXPECT_EQ(CodeOf([&] { n.InstallRoute(std::make_unique<Route>(), true); }), 28u);
    auto broken = std::make_unique<Route>();
    broken->Segments().push_back(std::make_unique<RouteSegment>());
    broken->Segments().back()->path.Points() = {Point(3, 3)};
    EXPECT_EQ(CodeOf([&] { n.InstallRoute(std::move(broken), true); }), 10u);
    EXPECT_EQ(n.GetRouteCount(), 2u);
    EXPECT_EQ(n.Waypoints().size(), 4u);
}

// New waypoints are taken only with every route planned through them: too few, or a
// router error at any profile, leave the waypoints, the routes and the state as they were,
// and the observer hears nothing.
TEST(NavigatorRoutes, WaypointsThatCannotBePlannedChangeNothing) {
    struct TStates : MNavigatorObserver {
        std::string heard;
        void OnRoute(const Route*) override { heard += 'r'; }
        void OnNavigationState(int32_t state) override { heard += char('0' + state); }
    } states;
    TScripted s;
    CNavigator& n = *s.navigator;
    n.AddProfile(RouteProfile(RouteProfileType::Walk));
    const Point a(0, 0), b(400, 0), c(400, 400);
    n.SetWaypoints(Waypoints({a, b}));
    n.SetObserver(&states);
    const Route* current = n.GetCurrentRoute();
    struct Case {
        std::vector<Point> points;
        size_t failAtCall;
        uint32_t code;
    };
    const Case cases[] = {{{}, 0, 28}, {{c}, 0, 28}, {{b, c, a}, 1, 61}, {{b, c, a}, 3, 61}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.failAtCall);
        s.router->calls.clear();
        s.router->failAtCall = k.failAtCall;
        EXPECT_EQ(CodeOf([&] { n.SetWaypoints(Waypoints(k.points)); }), k.code);
        EXPECT_EQ(n.Waypoints(), Waypoints({a, b}));
        EXPECT_EQ(n.GetCurrentRoute(), current);
        for (size_t i = 0; i < 2; ++i) {
            ASSERT_FALSE(n.Routes()[i]->Segments().empty()) << i;
            EXPECT_EQ(Visited(*n.Routes()[i]), (std::vector<Point>{a, b})) << i;
        }
        EXPECT_EQ(n.State(), NavigationState::NoPosition);
        EXPECT_EQ(states.heard, "");
    }
    s.router->failAtCall = 0;
    n.SetWaypoints(Waypoints({b, c, a}));
    EXPECT_EQ(Visited(*n.GetRoute(1)), (std::vector<Point>{b, c, a}));
}

TEST(NavigatorRoutes, WaypointChangesRecalculateEveryProfile) {
    TScripted s;
    CNavigator& n = *s.navigator;
    EXPECT_EQ(CodeOf([&] { n.Recalculate(true); }), 28u);
    n.AddProfile(RouteProfile(RouteProfileType::Walk));
    n.AddProfile(RouteProfile(RouteProfileType::Cycle));
    const Point a(0, 0), b(400, 0), c(400, 400);
    n.SetWaypoints(Waypoints({a, b, c}));
    ASSERT_EQ(n.GetRouteCount(), 3u);
    EXPECT_EQ(n.GetRoute(1)->Profile(), RouteProfile(RouteProfileType::Walk));
    EXPECT_EQ(Visited(*n.GetRoute(2)), (std::vector<Point>{a, b, c}));
    EXPECT_EQ(n.GetCurrentRoute(), n.GetRoute(0));
    EXPECT_EQ(n.State(), NavigationState::NoPosition);

    n.ReverseWaypoints();
    EXPECT_EQ(Visited(*n.GetRoute(1)), (std::vector<Point>{c, b, a}));
    n.SetStartAndEnd(n.Waypoints()[2], n.Waypoints()[0]);  // entries of the list itself
    EXPECT_EQ(n.Waypoints(), Waypoints({a, c}));
    EXPECT_EQ(Visited(*n.GetRoute(0)), (std::vector<Point>{a, c}));

    // Only the current profile.
    s.router->calls.clear();
    n.Recalculate(false);
    EXPECT_EQ(s.router->calls.size(), 1u);

    // A router error leaves the routes not yet recalculated empty.
    s.router->calls.clear();
    s.router->failAtCall = 2;
    EXPECT_EQ(CodeOf([&] { n.Recalculate(true); }), 61u);
    EXPECT_FALSE(n.Routes()[0]->Segments().empty());
    EXPECT_TRUE(n.Routes()[1]->Segments().empty());
    EXPECT_TRUE(n.Routes()[2]->Segments().empty());

    // A router with built-in profiles keeps one route, with the router's profile.
    s.router->failAtCall = 0;
    s.router->canSetProfile = false;
    n.Recalculate(true);
    ASSERT_EQ(n.Routes().size(), 1u);
    EXPECT_EQ(n.GetCurrentRoute(), n.Routes()[0].get());
}
