// Following a position along routes that an A* router plans on an in-memory street grid
// (crossings 100 m apart, 5 x 5, Web Mercator at the equator): fixes stored or not,
// positions estimated from the last speed, leaving the route and re-routing, moving against
// the route, the next turns and arrival, and what the navigator tells of the position.
// Distances and courses derived from fixes are checked against PROJ's geod on the sphere
// and GeographicLib's GeodSolve.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ExternalTool.h"
#include "ResultCode.h"
#include "StreetGrid.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "routing/route/Navigator.h"
#include "routing/route/Route.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

constexpr int32_t kTime = TNavigatorFix::kTimeValid;
constexpr int32_t kPosition = TNavigatorFix::kPositionValid;
constexpr int32_t kSpeed = TNavigatorFix::kSpeedValid;
constexpr int32_t kCourse = TNavigatorFix::kCourseValid;

struct TTurnReport {
    TNavigatorTurn first;
    std::optional<TNavigatorTurn> second, continuation;
    double distanceLeft = 0, timeLeft = 0;
};

struct TRecorder : MNavigatorObserver {
    void OnRoute(const Route* route) override { routes.push_back(route); }
    void OnTurn(const TNavigatorTurn& first, const TNavigatorTurn* second, const TNavigatorTurn* continuation,
                double distanceLeft, double timeLeft) override {
        TTurnReport r{first, std::nullopt, std::nullopt, distanceLeft, timeLeft};
        if (second) r.second = *second;
        if (continuation) r.continuation = *continuation;
        turns.push_back(r);
    }
    void OnNavigationState(int32_t state) override { states.push_back(state); }
    void Clear() {
        routes.clear();
        turns.clear();
        states.clear();
    }
    std::vector<const Route*> routes;
    std::vector<TTurnReport> turns;
    std::vector<int32_t> states;
};

// The grid in a map of its own (which converts fixes and serves the object watches), the
// navigator over an A* router on the same database, and the observer's record.
struct TNavigation {
    explicit TNavigation(std::u16string_view projection = kWebMercatorDefinition) {
        TDataBaseCreateParam param;
        param.projection = Text(projection);
        auto roads = std::make_unique<CMemoryMapDataBase>(param);
        db = roads.get();
        InsertStreetGrid(*db, 5, 5);
        auto set = std::make_shared<CMapDataBaseArray>();
        set->Add(std::move(roads));
        auto map = std::make_shared<CMap>(std::make_shared<CEngine>(), set, 256, 256);
        const Rect area(-50 * M, -50 * M, 450 * M, 450 * M);
        navigator = std::make_unique<CNavigator>(
            map, std::make_unique<AStar::CRouter>(map.get(), std::vector<CMapDataBase*>{db}, false, &area));
        navigator->SetObserver(&recorder);
    }
    // Plans the route through points given in metres and forgets what that reported.
    void Plan(const std::vector<std::pair<int32_t, int32_t>>& metres) {
        std::vector<TRouterWaypoint> waypoints;
        for (auto [x, y] : metres) waypoints.push_back(Waypoint(Point(x * M, y * M)));
        navigator->SetWaypoints(waypoints);
        ASSERT_NE(navigator->GetCurrentRoute(), nullptr);
        recorder.Clear();
    }
    // A fix at a point given in metres, with the validity bits and values given.
    TNavigatorFix Fix(double x, double y, int32_t validity, double time, double speed = 0, double course = 0) const {
        TNavigatorFix fix;
        fix.validity = validity | kPosition;
        db->MapUnitsToDegrees(PointFP(x * M, y * M), fix.longitude, fix.latitude);
        fix.time = time;
        fix.speed = speed;
        fix.course = course;
        return fix;
    }
    // Navigates with estimation allowed; returns whether the position changed.
    bool Go(const TNavigatorFix& fix, bool* estimated = nullptr, bool* watched = nullptr) {
        bool changed = false, e = false, w = false;
        navigator->Navigate(fix, true, changed, e, w);
        if (estimated) *estimated = e;
        if (watched) *watched = w;
        return changed;
    }

    CMemoryMapDataBase* db = nullptr;  // owned by the map's data set
    std::unique_ptr<CNavigator> navigator;
    TRecorder recorder;
};

using States = std::vector<int32_t>;

// Each route the navigator holds, empty ones included, as its profile's name and its points;
// and the waypoints with their match distances.
std::vector<std::string> RoutesHeld(const CNavigator& navigator) {
    std::vector<std::string> routes;
    for (const auto& route : navigator.Routes()) {
        routes.push_back(route->Profile().name);
        for (const Point& p : route->Points().Points()) routes.back() += fmt::format(" ({}, {})", p.x, p.y);
    }
    return routes;
}
std::vector<std::string> WaypointsOf(const std::vector<TRouterWaypoint>& waypoints) {
    std::vector<std::string> texts;
    for (const TRouterWaypoint& w : waypoints)
        texts.push_back(fmt::format("({}, {}) heading ({}, {}) within {} m", w.point.x, w.point.y, w.heading.x,
                                    w.heading.y, w.roadMatchParams.maxRoadDistance));
    return texts;
}

// Sets TZ for the life of the object, then puts the old value back.
class TTimeZone {
public:
    explicit TTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) iOld = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TTimeZone() {
        if (iOld)
            setenv("TZ", iOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> iOld;
};

}  // namespace

// Fix pairs anywhere on the globe (no route): a fix nearer than 5 m to the stored one is not
// stored; a farther one takes the course of the movement (GeodSolve's azimuth) and the
// speed of its spherical distance (geod on a sphere of the WGS84 equatorial radius).
TEST(NavigatorNavigate, StoresFixesThatMovedFarEnoughWithDerivedCourseAndSpeed) {
    struct Case {
        double lon1, lat1, lon2, lat2;
    };
    const Case cases[] = {{0.001, 0.001, 0.00125, 0.0011},   {-0.1276, 51.5072, -0.1275, 51.5071},
                          {139.69, 35.68, 139.6912, 35.6791}, {-70.5, -33.1, -70.5, -33.0995},
                          {179.9999, 10, -179.9999, 10.0001}, {12, 60, 12.001, 60.001}};
    std::string input;
    for (const Case& c : cases) input += fmt::format("{} {} {} {}\n", c.lat1, c.lon1, c.lat2, c.lon2);
    const auto geodSolve = ParseNumberLines(RunTool({"GeodSolve", "-i", "-p", "10"}, input));
    const auto geod = ParseNumberLines(RunTool({"geod", "+a=6378137", "+es=0", "-I", "-f", "%.10f", "-F", "%.9f"}, input));
    ASSERT_EQ(geodSolve.size(), std::size(cases));
    ASSERT_EQ(geod.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        TNavigation g;
        CNavigator& n = *g.navigator;
        TNavigatorFix fix;
        fix.validity = kPosition | kTime;
        fix.longitude = c.lon1;
        fix.latitude = c.lat1;
        fix.time = 100;
        fix.extra = 7;
        EXPECT_TRUE(g.Go(fix));
        EXPECT_EQ(n.LastFix(), fix);  // the first fix is stored as it came
        fix.longitude = c.lon2;
        fix.latitude = c.lat2;
        fix.time = 104;
        EXPECT_TRUE(g.Go(fix));
        const TNavigatorFix& stored = n.LastFix();
        EXPECT_EQ(stored.validity, kPosition | kTime | kSpeed | kCourse);
        EXPECT_NEAR(stored.course, geodSolve[i][0], 1e-8);
        // Within 1 mm: the arc cosine of a cosine near 1 loses digits over a few metres; the
        // ellipsoid would differ by centimetres.
        EXPECT_NEAR(stored.speed * 4 / 3.6, geod[i][2], 1e-3);
        EXPECT_EQ(stored.extra, 7);
        EXPECT_EQ(n.State(), NavigationState::None);  // nothing to follow
        EXPECT_TRUE(g.recorder.states.empty());
    }

    // 3 m east is not stored, and nothing is reported; a course or speed the fix brings is kept.
    TNavigation g;
    g.Plan({{0, 0}, {400, 0}});
    CNavigator& n = *g.navigator;
    EXPECT_TRUE(g.Go(g.Fix(50, 0, kTime, 100)));
    const TNavigatorFix first = n.LastFix();
    const size_t turns = g.recorder.turns.size();
    const States states = g.recorder.states;
    EXPECT_FALSE(g.Go(g.Fix(53, 0, kTime, 101)));
    EXPECT_EQ(n.LastFix(), first);
    EXPECT_EQ(g.recorder.turns.size(), turns);
    EXPECT_EQ(g.recorder.states, states);
    EXPECT_TRUE(g.Go(g.Fix(60, 0, kTime | kSpeed | kCourse, 102, 11, 95)));
    EXPECT_EQ(n.LastFix().speed, 11);
    EXPECT_EQ(n.LastFix().course, 95);
}

// A fix without time gets the seconds since 1970 UTC, whatever the local zone; against a
// stored fix of a later time no time has passed, so no speed is derived.
TEST(NavigatorNavigate, FixWithoutTimeTakesUtcEpochSeconds) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        TTimeZone tz(zone);
        TNavigation g;
        CNavigator& n = *g.navigator;
        const double before = double(std::time(nullptr));
        EXPECT_TRUE(g.Go(g.Fix(50, 0, 0, 0)));
        const double after = double(std::time(nullptr));
        EXPECT_EQ(n.LastFix().validity, kPosition | kTime);
        EXPECT_GE(n.LastFix().time, before);
        EXPECT_LE(n.LastFix().time, after);

        TNavigation later;
        EXPECT_TRUE(later.Go(later.Fix(50, 0, kTime, 4e9)));  // the year 2096
        EXPECT_TRUE(later.Go(later.Fix(80, 0, 0, 0)));
        EXPECT_EQ(later.navigator->LastFix().validity, kPosition | kTime | kCourse);
    }
}

// A fix without position 2 s after one at 36 km/h is moved 20 m along the route and stored
// as estimated; it is not when estimation is off, no time passed, no speed is known, the
// walk runs past the route's end, or the walk cannot be measured.
TEST(NavigatorNavigate, EstimatesAFixWithoutPositionAlongTheRoute) {
    TNavigation g;
    g.Plan({{0, 0}, {400, 0}});
    CNavigator& n = *g.navigator;
    ASSERT_TRUE(g.Go(g.Fix(50, 0, kTime | kSpeed, 1000, 36)));
    TNavigatorFix blind;
    blind.validity = kTime;
    blind.time = 1002;
    bool estimated = false;
    EXPECT_TRUE(g.Go(blind, &estimated));
    EXPECT_TRUE(estimated);
    EXPECT_NEAR(n.Position().x, 70 * M, 0.5 * M);
    EXPECT_EQ(n.Position().y, 0);
    EXPECT_EQ(n.LastFix().validity, kTime | kPosition | kSpeed | kCourse);
    EXPECT_EQ(n.LastFix().speed, 36);
    EXPECT_NEAR(n.LastFix().course, 90, 1e-9);
    PointFP degrees;
    g.db->MapUnitsToDegrees(PointFP(n.Position().x, n.Position().y), degrees.x, degrees.y);
    EXPECT_EQ(n.LastFix().longitude, degrees.x);
    EXPECT_EQ(g.recorder.turns.size(), 2u);
    EXPECT_NEAR(g.recorder.turns.back().distanceLeft, 330, 1);

    struct Case {
        const char* what;
        double lastX, lastSpeed, elapsed;
        int32_t lastValidity;
        bool allow;
    };
    for (const Case& c : std::vector<Case>{
             {"not allowed", 50, 36, 2, kTime | kSpeed, false},
             {"no time passed", 50, 36, 0, kTime | kSpeed, true},
             {"no speed", 50, 0, 2, kTime, true},
             {"past the end", 390, 36, 2, kTime | kSpeed, true},
             {"a probe outside the map range", 50, 1e300, 2, kTime | kSpeed, true},
             {"a walk that is not finite", 50, 1e308, 1e10, kTime | kSpeed, true},
         }) {
        SCOPED_TRACE(c.what);
        TNavigation h;
        h.Plan({{0, 0}, {400, 0}});
        ASSERT_TRUE(h.Go(h.Fix(c.lastX, 0, c.lastValidity, 1000, c.lastSpeed)));
        const TNavigatorFix last = h.navigator->LastFix();
        h.recorder.Clear();
        blind.time = 1000 + c.elapsed;
        bool changed = true, e = true, w = true;
        h.navigator->Navigate(blind, c.allow, changed, e, w);
        EXPECT_FALSE(changed);
        EXPECT_FALSE(e);
        EXPECT_FALSE(w);
        EXPECT_EQ(h.navigator->LastFix(), last);
        EXPECT_TRUE(h.recorder.turns.empty());
        EXPECT_TRUE(h.recorder.states.empty());
    }
}

// 25 m off the route with no time on it yet: off route, then re-routing at once from the
// position (the plan's reset passes through state 1, never 0: there is a route all along),
// which puts it on the new route.
// A position that no new route reaches (300 m from every street, where the router finds no
// road) keeps the routes it had, stays off the one followed, and every further stored fix
// tries again.
TEST(NavigatorNavigate, OffTheRouteWithoutOnRouteTimeReroutesAtOnce) {
    TNavigation g;
    g.Plan({{0, 0}, {400, 0}});
    CNavigator& n = *g.navigator;
    EXPECT_TRUE(g.Go(g.Fix(50, -25, kTime, 1000)));
    EXPECT_EQ(g.recorder.states, (States{3, 4, 1, 5}));
    ASSERT_EQ(g.recorder.routes.size(), 1u);
    EXPECT_EQ(g.recorder.routes[0], n.GetCurrentRoute());
    EXPECT_EQ(g.recorder.turns.size(), 1u);
    EXPECT_EQ(n.Waypoints().front().point, Point(50 * M, -25 * M));
    EXPECT_EQ(n.Waypoints().back().point, Point(400 * M, 0));
    EXPECT_TRUE(n.PositionKnown());  // the plan's reset does not forget the position
    EXPECT_EQ(n.Position(), Point(50 * M, -25 * M));
    EXPECT_EQ(n.LastOnRouteTime(), 1000);
    // Moving east gives the next plan's start a heading.
    EXPECT_TRUE(g.Go(g.Fix(70, -25, kTime, 1001)));
    EXPECT_EQ(n.State(), NavigationState::Turn);

    // Whichever profile's route is followed, every route the navigator held comes back as
    // it was, with its profile and the waypoints, and the next plan plans every profile.
    const struct {
        const char* what;
        bool walkBeside;  // a walking profile added beside the car's
        size_t followed;
    } plans[] = {{"the car alone", false, 0}, {"the car, the walk beside it", true, 0}, {"the walk", true, 1}};
    for (const auto& p : plans) {
        SCOPED_TRACE(p.what);
        TNavigation far;
        CNavigator& f = *far.navigator;
        if (p.walkBeside) f.AddProfile(RouteProfile(RouteProfileType::Walk));
        std::vector<TRouterWaypoint> plan{Waypoint(Point(0, 0)), Waypoint(Point(400 * M, 0))};
        plan[1].roadMatchParams.maxRoadDistance = 150;
        f.SetWaypoints(plan);
        f.SelectRoute(p.followed);
        const auto held = RoutesHeld(f);
        ASSERT_EQ(held.size(), p.walkBeside ? 2u : 1u);
        for (const std::string& route : held) ASSERT_NE(route.find(" ("), std::string::npos) << route;
        const double distance = f.GetCurrentRoute()->Distance();
        for (int32_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            far.recorder.Clear();
            EXPECT_TRUE(far.Go(far.Fix(200 + 10 * k, -300, kTime, 1000 + k)));
            ASSERT_EQ(far.recorder.routes.size(), 1u);
            // Off, re-routing, the plan's reset, the failed plan, still off the old route.
            EXPECT_EQ(far.recorder.states, k == 0 ? (States{3, 4, 1, 4, 3}) : (States{4, 1, 4, 3}));
            EXPECT_EQ(f.State(), NavigationState::OffRoute);
            EXPECT_TRUE(far.recorder.turns.empty());
            EXPECT_EQ(RoutesHeld(f), held);
            EXPECT_EQ(f.GetRouteCount(), held.size());
            ASSERT_NE(f.GetCurrentRoute(), nullptr);
            EXPECT_EQ(f.GetCurrentRoute(), f.GetRoute(p.followed));
            EXPECT_EQ(far.recorder.routes[0], f.GetCurrentRoute());
            EXPECT_EQ(f.GetCurrentRoute()->Distance(), distance);
            EXPECT_EQ(WaypointsOf(f.Waypoints()), WaypointsOf(plan));
            EXPECT_EQ(f.LastOnRouteTime(), 0);
        }
        far.Plan({{0, 0}, {400, 100}});
        const auto planned = RoutesHeld(f);
        ASSERT_EQ(planned.size(), held.size());
        for (size_t j = 0; j < planned.size(); ++j) {
            EXPECT_EQ(planned[j].substr(0, planned[j].find(' ')), held[j].substr(0, held[j].find(' ')));
            EXPECT_NE(planned[j].find(" ("), std::string::npos) << planned[j];
        }
        EXPECT_EQ(f.GetCurrentRoute(), f.GetRoute(p.followed));
    }
}

// Off the route after being on it: 20 s off only says so; past 30 s the route is planned
// again, and the position (on a street 100 m north) is on the new one. Without immediate
// re-routing the first fix past the tolerance only announces it and the next re-routes.
TEST(NavigatorNavigate, OffTheRouteForLongerThanTheToleranceReroutes) {
    for (bool immediate : {true, false}) {
        SCOPED_TRACE(immediate);
        TNavigation g;
        g.Plan({{0, 0}, {400, 0}});
        CNavigator& n = *g.navigator;
        n.Settings().immediateReRoute = immediate;
        EXPECT_TRUE(g.Go(g.Fix(50, 0, kTime, 1000)));
        EXPECT_EQ(n.LastOnRouteTime(), 1000);
        EXPECT_EQ(g.recorder.states, (States{2}));
        EXPECT_TRUE(g.Go(g.Fix(100, 100, kTime, 1020)));
        EXPECT_EQ(g.recorder.states, (States{2, 3}));
        EXPECT_TRUE(g.recorder.routes.empty());
        const Route* old = n.GetCurrentRoute();
        g.recorder.Clear();
        EXPECT_TRUE(g.Go(g.Fix(120, 100, kTime, 1031)));
        if (!immediate) {
            EXPECT_EQ(g.recorder.states, (States{4}));
            EXPECT_TRUE(g.recorder.routes.empty());
            EXPECT_TRUE(g.Go(g.Fix(140, 100, kTime, 1032)));
            EXPECT_EQ(g.recorder.states, (States{4, 3, 4, 1, 5}));
        } else {
            EXPECT_EQ(g.recorder.states, (States{4, 1, 5}));
        }
        ASSERT_EQ(g.recorder.routes.size(), 1u);
        EXPECT_NE(n.GetCurrentRoute(), old);
        // The re-routed fix reports its turns and keeps state 5; the new route begins at the
        // position; the time on the route starts again.
        ASSERT_EQ(g.recorder.turns.size(), 1u);
        EXPECT_EQ(n.State(), NavigationState::ReRouteDone);
        EXPECT_LT(n.RoutePosition().distanceFromRoute, 1);
        EXPECT_EQ(n.LastOnRouteTime(), immediate ? 1031 : 1032);
        EXPECT_NEAR(g.recorder.turns[0].distanceLeft, n.GetCurrentRoute()->Distance(), 1);
        // The next fix on the new route is plain following again.
        EXPECT_TRUE(g.Go(g.Fix(immediate ? 130 : 150, 100, kTime, 1040)));
        EXPECT_EQ(n.State(), NavigationState::Turn);
    }
}

// The course against the direction of the route (east): beyond 135 degrees the state is
// turn-round and no turn is reported; exactly 135 degrees either way is still following.
TEST(NavigatorNavigate, CourseAgainstTheRouteIsTurnRound) {
    struct Case {
        double course;
        bool turnRound;
    };
    for (const Case& c : std::vector<Case>{
             {270, true}, {-90, true}, {225, false}, {-45, false}, {226, true}, {314, true}, {90, false}, {450, false}}) {
        SCOPED_TRACE(c.course);
        TNavigation g;
        g.Plan({{0, 0}, {400, 0}});
        EXPECT_TRUE(g.Go(g.Fix(50, 0, kTime | kCourse, 1000, 0, c.course)));
        EXPECT_EQ(g.recorder.states, (States{c.turnRound ? 6 : 2}));
        EXPECT_EQ(g.recorder.turns.size(), c.turnRound ? 0u : 1u);
    }
}

// A line of no length under the position (a point repeated in a route from outside) has no
// direction: the course is not compared with it, so a traveller heading north along a route
// that runs north is not told to turn round.
TEST(NavigatorNavigate, ALineOfNoLengthIsNoDirectionToTurnRoundFrom) {
    struct Case {
        const char* what;
        std::vector<std::vector<int32_t>> paths;  // y in metres along x = 0, per segment
        double fixY;
        NavigationState state;
    };
    for (const Case& c : std::vector<Case>{
             {"a repeated first point", {{0, 0, 100}, {100, 200}}, -3, NavigationState::Turn},
             {"a last segment of one place", {{0, 100}, {100, 100}}, 103, NavigationState::Arrival},
         }) {
        SCOPED_TRACE(c.what);
        TNavigation g;
        auto route = std::make_unique<Route>();
        for (const std::vector<int32_t>& ys : c.paths) {
            auto segment = std::make_unique<RouteSegment>();
            for (int32_t y : ys) segment->path.Points().push_back(Point(0, y * M));
            segment->distance = ys.back() - ys.front();
            segment->time = segment->distance / 10;
            route->SetDistance(route->Distance() + segment->distance);
            route->SetTime(route->Time() + segment->time);
            route->Segments().push_back(std::move(segment));
        }
        for (int32_t y : {0, 100, 200}) route->Points().Points().push_back(Point(0, y * M));
        g.navigator->InstallRoute(std::move(route), true);
        g.recorder.Clear();
        EXPECT_TRUE(g.Go(g.Fix(0, c.fixY, kTime | kCourse, 1000, 0, 0)));
        EXPECT_EQ(g.navigator->State(), c.state);
        EXPECT_EQ(g.recorder.turns.size(), 1u);
    }
}

// The turns ahead: a left turn 250 m on (at the second waypoint), the first step to it as
// the uncombined turn, the distance and time left; arrival 20 m before the end of the last
// segment, not 30 m before it.
TEST(NavigatorNavigate, ReportsTheNextTurnsAndArrival) {
    TNavigation g;
    g.Plan({{0, 0}, {300, 0}, {300, 200}});
    CNavigator& n = *g.navigator;
    const Route& route = *n.GetCurrentRoute();
    EXPECT_TRUE(g.Go(g.Fix(50, 0, kTime, 1000)));
    ASSERT_EQ(g.recorder.turns.size(), 1u);
    const TTurnReport& r = g.recorder.turns[0];
    EXPECT_EQ(r.first.turn.type, TurnType::Left);
    EXPECT_NEAR(r.first.distance, 250, 1);
    EXPECT_EQ(r.first.position, Point(300 * M, 0));
    EXPECT_FALSE(r.second);
    ASSERT_TRUE(r.continuation);
    EXPECT_NEAR(r.continuation->distance, 50, 0.5);
    EXPECT_NEAR(r.distanceLeft, route.Distance() - 50, 1);
    EXPECT_NEAR(r.timeLeft, n.GetTimeLeft(), 1e-9);
    EXPECT_NEAR(r.timeLeft, route.Time() * (route.Distance() - 50) / route.Distance(), 1);
    EXPECT_FALSE(r.first.instruction.IsEmpty());
    EXPECT_EQ(n.Section(), 0);
    EXPECT_EQ(n.GetCurrentSegment(), route.Segments()[0].get());
    EXPECT_EQ(n.GetNextSegment(), route.Segments()[1].get());

    // Along the last segment: the first turn is none, named after the road it is on.
    struct Case {
        double y;
        NavigationState state;
    };
    for (const Case& c : std::vector<Case>{{150, NavigationState::Turn},
                                           {170, NavigationState::Turn},
                                           {180, NavigationState::Arrival},
                                           {195, NavigationState::Arrival}}) {
        SCOPED_TRACE(c.y);
        g.recorder.Clear();
        EXPECT_TRUE(g.Go(g.Fix(300, c.y, kTime, 1100 + c.y)));
        EXPECT_EQ(n.State(), c.state);
        ASSERT_EQ(g.recorder.turns.size(), 1u);
        EXPECT_EQ(g.recorder.turns[0].first.turn.type, TurnType::None);
        EXPECT_NEAR(g.recorder.turns[0].first.distance, 200 - c.y, 1);
        EXPECT_EQ(n.Section(), 1);
        EXPECT_EQ(n.GetCurrentSegment(), route.Segments().back().get());
        EXPECT_EQ(n.GetNextSegment(), nullptr);
    }
    EXPECT_NEAR(n.GetTimeLeft(), route.Time() - n.RoutePosition().timeAlongRoute, 1e-9);
}

// The instructions of reported turns are imperial only for English locales written with an
// underscore (or plain "en"), metric otherwise.
TEST(NavigatorNavigate, InstructionUnitsFollowTheLocale) {
    struct Case {
        const char* locale;
        const char* unit;
    };
    for (const Case& c : std::vector<Case>{{"en", "yards"},
                                           {"en_GB", "yards"},
                                           {"en_US", "yards"},
                                           {"en-GB", "metres"},
                                           {"", "metres"},
                                           {"en_AU", "metres"}}) {
        SCOPED_TRACE(c.locale);
        TNavigation g;
        g.Plan({{0, 0}, {300, 0}, {300, 200}});
        g.navigator->SetLocale(c.locale);
        EXPECT_TRUE(g.Go(g.Fix(50, 0, kTime, 1000)));
        ASSERT_EQ(g.recorder.turns.size(), 1u);
        const std::string text = g.recorder.turns[0].first.instruction.ToUtf8();
        EXPECT_NE(text.find(c.unit), std::string::npos) << text;
    }
}

// Re-routing on the third leg of five waypoints plans from the position through the last
// two; on the first leg through all but the first. Re-plans that found no road in between
// (from 300 m south of every street) forget none of the waypoints passed. A route installed
// beside the plan and followed is planned again through the waypoints of its own legs, not
// the plan's: past its via point from the position to its end, and along a direct route
// straight to the end, not back to the plan's via points. With immediate re-routing and
// without (then the first fix far from the streets only announces the re-plan).
TEST(NavigatorNavigate, ReroutingLeavesOutThePassedWaypoints) {
    using Metres = std::vector<std::pair<int32_t, int32_t>>;
    const Metres five{{0, 0}, {100, 0}, {200, 0}, {200, 200}, {400, 200}};
    struct Case {
        const char* what;
        Metres plan;
        Metres beside;      // a route through these installed beside the plan and followed
        double onX, onY;    // a fix on the route, metres
        int32_t far;        // then fixes 300 m south of every street
        double offX, offY;  // then one on a street 100 m from the route
        Metres replan;      // the waypoints then planned through
    };
    const Case cases[] = {
        {"on the third leg", five, {}, 200, 50, 0, 300, 100, {{300, 100}, {200, 200}, {400, 200}}},
        {"on the first leg", five, {}, 50, 0, 0, 50, 100, {{50, 100}, {100, 0}, {200, 0}, {200, 200}, {400, 200}}},
        {"on the third leg, two plans failed", five, {}, 200, 50, 2, 300, 100, {{300, 100}, {200, 200}, {400, 200}}},
        {"on the third leg, four plans failed", five, {}, 200, 50, 4, 300, 100, {{300, 100}, {200, 200}, {400, 200}}},
        {"beside a direct plan", {{0, 0}, {400, 200}}, {{0, 0}, {200, 0}, {200, 200}, {400, 200}}, 200, 50, 0, 300,
         100, {{300, 100}, {200, 200}, {400, 200}}},
        {"beside a direct plan, two plans failed", {{0, 0}, {400, 200}}, five, 200, 50, 2, 300, 100,
         {{300, 100}, {200, 200}, {400, 200}}},
        {"direct, beside the plan", five, {{0, 0}, {400, 200}}, 50, 0, 0, 50, 100, {{50, 100}, {400, 200}}},
    };
    for (const Case& c : cases) {
        for (bool immediate : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (immediate ? ", immediate" : ", delayed"));
            TNavigation g;
            g.Plan(c.plan);
            CNavigator& n = *g.navigator;
            n.Settings().immediateReRoute = immediate;
            if (!c.beside.empty()) {
                std::vector<TRouterWaypoint> waypoints;
                for (auto [x, y] : c.beside) waypoints.push_back(Waypoint(Point(x * M, y * M)));
                n.SetRoute(*n.CreateRoute(RouteProfile(), waypoints, true, nullptr), false);
                n.SelectRoute(1);
            }
            EXPECT_TRUE(g.Go(g.Fix(c.onX, c.onY, kTime, 1000)));
            EXPECT_EQ(n.State(), NavigationState::Turn);
            // Without immediate re-routing one more fix far off announces the first plan.
            double time = 1100;
            for (int32_t k = 0; k < c.far + (immediate ? 0 : 1); ++k) {
                EXPECT_TRUE(g.Go(g.Fix(100 + 10 * k, -300, kTime, time++)));
                EXPECT_EQ(n.State(), immediate ? NavigationState::OffRoute : NavigationState::ReRouteNeeded);
            }
            EXPECT_TRUE(g.Go(g.Fix(c.offX, c.offY, kTime, time)));
            std::vector<std::string> plan, expected;
            for (const TRouterWaypoint& w : n.Waypoints())
                plan.push_back(fmt::format("({}, {})", w.point.x / M, w.point.y / M));
            for (auto [x, y] : c.replan) expected.push_back(fmt::format("({}, {})", x, y));
            EXPECT_EQ(plan, expected);
            EXPECT_EQ(n.State(), NavigationState::ReRouteDone);
        }
    }
}

// Plans (re-routing among them) go straight through via points: the next leg leaves a via
// point where the last one arrived, with no step back onto the 1 m stub behind it, whether
// the via point lies between crossings or on one and the next waypoint one road on.
TEST(NavigatorNavigate, StraightThroughViaPointsDoNotStepBack) {
    struct Case {
        std::vector<int32_t> waypoints;  // x in metres, on the street at y = 200 m
        std::vector<int32_t> points;     // the route's points
    };
    for (const Case& c : std::vector<Case>{{{100, 140, 200}, {100, 140, 200}},
                                           {{100, 200, 300}, {100, 200, 300}},
                                           {{0, 140, 190}, {0, 100, 140, 190}},
                                           {{100, 140, 300}, {100, 140, 200, 300}}}) {
        SCOPED_TRACE(c.waypoints[1]);
        TNavigation g;
        std::vector<TRouterWaypoint> waypoints;
        for (int32_t x : c.waypoints) waypoints.push_back(Waypoint(Point(x * M, 200 * M)));
        const auto route = g.navigator->CreateRoute(RouteProfile(), waypoints, true, nullptr);
        std::vector<Point> expected;
        for (int32_t x : c.points) expected.push_back(Point(x * M, 200 * M));
        EXPECT_EQ(route->Points().Points(), expected);
        EXPECT_NEAR(route->Distance(), c.waypoints.back() - c.waypoints.front(), 1e-6);
        for (size_t i = 1; i < route->Segments().size(); ++i)
            EXPECT_EQ(route->Segments()[i]->path.Points().front(), route->Segments()[i - 1]->path.Points().back());
    }
}

// The view follows the stored position; its scale grows with the speed, never below 1:4000.
TEST(NavigatorNavigate, NavigationViewAndLastFix) {
    TNavigation g;
    CNavigator& n = *g.navigator;
    Point position;
    double heading = 1, scale = 1, angle = 1, longitude = 0, latitude = 0, time = 0;
    EXPECT_EQ(CodeOf([&] { n.GetNavigationView(position, heading, scale, nullptr); }), 6u);
    EXPECT_EQ(CodeOf([&] { n.GetLastPosition(longitude, latitude, time); }), 6u);
    TNavigatorFix fix;
    n.GetLastFix(fix, angle);
    EXPECT_EQ(fix, TNavigatorFix());
    EXPECT_EQ(angle, 0);

    struct Case {
        double speed;
        double scale;
    };
    double t = 1000;
    for (const Case& c : std::vector<Case>{{50, 10000}, {24.9, 4000}, {0, 4000}, {25, 6000}, {134, 26000}}) {
        SCOPED_TRACE(c.speed);
        t += 10;
        g.Go(g.Fix(50 + t, 0, kTime | kSpeed, t, c.speed));
        Point vector(9, 9);
        n.GetNavigationView(position, heading, scale, &vector);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(position, Point(int32_t(50 + t) * M, 0));
        // The first fix has no course; the later ones take that of the movement east.
        EXPECT_EQ(vector, c.speed == 50 ? Point(0, 0) : Point(1024, 0));
        if (c.speed == 50) {
            EXPECT_EQ(heading, 0);
        }
    }

    // With a course: east is (1024, 0) on the map; the last fix's map angle is its negation.
    g.Go(g.Fix(2000, 0, kTime | kSpeed | kCourse, 2000, 30, 90));
    Point vector;
    n.GetNavigationView(position, heading, scale, &vector);
    EXPECT_EQ(vector, Point(1024, 0));
    EXPECT_NEAR(std::sin(heading), -1, 1e-9);  // the vector is 1024 (-sin, cos) of the angle
    n.GetLastFix(fix, angle);
    EXPECT_EQ(angle, -heading);
    n.GetLastPosition(longitude, latitude, time);
    EXPECT_EQ(longitude, fix.longitude);
    EXPECT_EQ(latitude, fix.latitude);
    EXPECT_EQ(time, 2000);
}

// Fixes whose values are not numbers, or whose position leaves the map, are refused with 15
// and change nothing; values a fix does not mark valid are not looked at.
TEST(NavigatorNavigate, BadFixesAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    TNavigation g;
    g.Plan({{0, 0}, {400, 0}});
    CNavigator& n = *g.navigator;
    ASSERT_TRUE(g.Go(g.Fix(50, 0, kTime, 1000)));
    const TNavigatorFix last = n.LastFix();
    g.recorder.Clear();
    const TNavigatorFix good = g.Fix(100, 0, kTime | kSpeed | kCourse, 1010, 30, 90);
    struct Case {
        const char* what;
        double TNavigatorFix::*field;
        double value;
    };
    for (const Case& c : std::vector<Case>{
             {"longitude NaN", &TNavigatorFix::longitude, nan},
             {"latitude infinite", &TNavigatorFix::latitude, -inf},
             {"latitude beyond the pole", &TNavigatorFix::latitude, 95},
             {"longitude outside the map range", &TNavigatorFix::longitude, 1e7},
             {"time NaN", &TNavigatorFix::time, nan},
             {"speed infinite", &TNavigatorFix::speed, inf},
             {"course NaN", &TNavigatorFix::course, nan},
         }) {
        SCOPED_TRACE(c.what);
        TNavigatorFix bad = good;
        bad.*c.field = c.value;
        EXPECT_EQ(CodeOf([&] { g.Go(bad); }), 15u);
        EXPECT_EQ(n.LastFix(), last);
    }
    EXPECT_TRUE(g.recorder.states.empty());
    EXPECT_TRUE(g.recorder.turns.empty());
    TNavigatorFix unmarked = good;
    unmarked.validity = kPosition;
    unmarked.speed = unmarked.course = unmarked.time = nan;
    EXPECT_TRUE(g.Go(unmarked));
}

// A longitude outside [-180, 180] or a latitude outside [-90, 90] is no place on the globe,
// though the grid's equidistant cylindrical projection, which takes the poles, would put
// 500 degrees east 1.8e9 map units away: 15, and the position, the fix and the place on the
// route (the distance to go) stay. Places far off the map, the poles and the date line
// among them, are positions.
TEST(NavigatorNavigate, FixesOutsideTheRangesOfDegreesAreRefused) {
    const struct {
        double longitude, latitude;
        bool refused;
    } cases[] = {{500, 0, true},  {-180.0001, 0, true}, {0, 90.5, true}, {0, -90.0001, true}, {-500, 50, true},
                 {180, 0, false}, {-180, 0, false},     {0, -90, false}, {30, 90, false},     {120, -30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.longitude << " " << c.latitude);
        TNavigation g(u"+proj=eqc +datum=WGS84 +units=m +no_defs");
        g.Plan({{0, 0}, {400, 0}});
        CNavigator& n = *g.navigator;
        ASSERT_TRUE(g.Go(g.Fix(50, 0, kTime, 1000)));
        ASSERT_EQ(g.recorder.turns.size(), 1u);
        const TNavigatorFix last = n.LastFix();
        const Point position = n.Position();
        const TRoutePosition along = n.RoutePosition();
        g.recorder.Clear();

        TNavigatorFix fix = g.Fix(0, 0, kTime, 1010);
        fix.longitude = c.longitude;
        fix.latitude = c.latitude;
        if (c.refused) {
            EXPECT_EQ(CodeOf([&] { g.Go(fix); }), 15u);
            EXPECT_EQ(n.LastFix(), last);
            EXPECT_EQ(n.Position(), position);
            EXPECT_EQ(n.RoutePosition().distanceAlongRoute, along.distanceAlongRoute);
            EXPECT_EQ(n.RoutePosition().segmentIndex, along.segmentIndex);
            EXPECT_EQ(n.State(), NavigationState::Turn);
            EXPECT_TRUE(g.recorder.states.empty());
            EXPECT_TRUE(g.recorder.turns.empty());
        } else {
            EXPECT_TRUE(g.Go(fix));
            EXPECT_EQ(n.LastFix().longitude, c.longitude);
            EXPECT_EQ(n.LastFix().latitude, c.latitude);
            EXPECT_EQ(n.State(), NavigationState::OffRoute);
        }
    }
}

// Stored positions refresh the object watches; navigation switched off stores fixes and
// follows nothing.
TEST(NavigatorNavigate, StoredPositionsRefreshTheWatchesAndDisabledNavigationFollowsNothing) {
    TNavigation g;
    g.Plan({{0, 0}, {400, 0}});
    CNavigator& n = *g.navigator;
    bool changed = false;
    n.AddObjectWatch(0, Text(u"road/"), Text(u""), 20, 0, changed);
    bool watched = false;
    EXPECT_TRUE(g.Go(g.Fix(50, 0, kTime, 1000), nullptr, &watched));
    EXPECT_TRUE(watched);
    EXPECT_FALSE(n.GetWatchedObjects()->empty());
    EXPECT_TRUE(g.Go(g.Fix(60, 0, kTime, 1001), nullptr, &watched));
    EXPECT_FALSE(watched);  // the same road
    EXPECT_FALSE(g.Go(g.Fix(61, 0, kTime, 1002), nullptr, &watched));
    EXPECT_FALSE(watched);

    n.Settings().navigationEnabled = false;
    g.recorder.Clear();
    EXPECT_TRUE(g.Go(g.Fix(300, 300, kTime, 1100)));
    EXPECT_EQ(n.Position(), Point(300 * M, 300 * M));
    EXPECT_EQ(g.recorder.states, (States{0}));
    EXPECT_TRUE(g.recorder.turns.empty());
    EXPECT_TRUE(g.recorder.routes.empty());
}

// Straight on at a junction with another road only on the right, then left 30 m later:
// one manoeuvre for a car (the distances summed, the straight-on step as the uncombined
// turn); for a cycle, whose steps combine only within 15 m, the left turn comes second and
// the uncombined turn, being the first, is not repeated.
TEST(NavigatorNavigate, CloseTurnsCombineByProfile) {
    struct Case {
        RouteProfileType profile;
        bool combined;
    };
    for (const Case& c : std::vector<Case>{{RouteProfileType::Car, true}, {RouteProfileType::Cycle, false}}) {
        SCOPED_TRACE(int(c.profile));
        TNavigation g;
        auto route = std::make_unique<Route>(RouteProfile(c.profile));
        const std::vector<Point> corners{Point(0, 0), Point(100 * M, 0), Point(130 * M, 0), Point(130 * M, 80 * M)};
        const double lengths[] = {100, 30, 80};
        for (size_t i = 0; i < 3; ++i) {
            auto segment = std::make_unique<RouteSegment>();
            segment->path.Points() = {corners[i], corners[i + 1]};
            segment->distance = lengths[i];
            segment->time = lengths[i] / 5;
            route->SetDistance(route->Distance() + segment->distance);
            route->SetTime(route->Time() + segment->time);
            route->Segments().push_back(std::move(segment));
        }
        Turn& ahead = route->Segments()[1]->turn;
        Turn::SetFromHeadings(ahead, 0, 0, 2, 0, 1, false, false);
        ahead.continues = false;
        Turn& left = route->Segments()[2]->turn;
        Turn::SetFromHeadings(left, 0, 90, 2, 0, 1, false, false);
        left.continues = false;
        ASSERT_EQ(ahead.type, TurnType::Ahead);
        ASSERT_EQ(left.type, TurnType::Left);
        route->Points().Points() = corners;
        g.navigator->InstallRoute(std::move(route), true);
        g.recorder.Clear();

        EXPECT_TRUE(g.Go(g.Fix(50, 0, kTime, 1000)));
        ASSERT_EQ(g.recorder.turns.size(), 1u);
        const TTurnReport& r = g.recorder.turns[0];
        if (c.combined) {
            ASSERT_TRUE(r.continuation);
            EXPECT_EQ(r.continuation->turn.type, TurnType::Ahead);
            EXPECT_NEAR(r.continuation->distance, 50, 0.5);
            EXPECT_EQ(r.first.turn.type, TurnType::Left);
            EXPECT_NEAR(r.first.distance, 80, 0.5);
            EXPECT_FALSE(r.second);
        } else {
            EXPECT_EQ(r.first.turn.type, TurnType::Ahead);
            EXPECT_NEAR(r.first.distance, 50, 0.5);
            EXPECT_FALSE(r.continuation);  // the same as the first turn
            ASSERT_TRUE(r.second);
            EXPECT_EQ(r.second->turn.type, TurnType::Left);
            EXPECT_NEAR(r.second->distance, 30, 1e-9);
            EXPECT_FALSE(r.second->instruction.IsEmpty());
        }
        EXPECT_NEAR(r.distanceLeft, 160, 0.5);
    }
}
