// Routes planned again while they are followed, on the routing sample (Kellan Cove, opened
// as a map file, its A* tables choosing the router), through plans of which a leg finds no
// road between its two waypoints: such a leg has no segment, yet its waypoint is one of the
// plan's. Each re-plan goes from the position through the waypoints not yet reached, as a
// fresh plan through them does.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "MapOverDataBases.h"
#include "Ovm1Samples.h"
#include "base/OutputStream.h"
#include "routing/route/Navigator.h"
#include "routing/route/RoadMatch.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

using Places = std::vector<std::array<double, 2>>;  // ground metres of the sample

struct TSampleNavigation {
    RoutingTest::TOpenedMap opened{Ovm1RoutingSampleMap()};
    RoutingTest::TMapOverFile file{opened};
    CNavigator navigator{file.map, RouterType::Default};

    const CMapDataBase& Db() const { return file.map->DataSet()[0]; }
    std::vector<TRouterWaypoint> Waypoints(const Places& places) const {
        std::vector<TRouterWaypoint> waypoints(places.size());
        for (size_t i = 0; i < places.size(); ++i) {
            const Ovm1Point p = Ovm1RoutingSamplePoint(places[i][0], places[i][1]);
            waypoints[i].point = Point(p.x, p.y);
        }
        return waypoints;
    }
    // A fix every 10 s at each place.
    void Drive(const Places& places) {
        double time = 0;
        for (const auto& at : places) {
            const Ovm1Point p = Ovm1RoutingSamplePoint(at[0], at[1]);
            TNavigatorFix fix;
            fix.validity = TNavigatorFix::kTimeValid | TNavigatorFix::kPositionValid;
            fix.time = time += 10;
            Db().MapUnitsToDegrees(PointFP(p.x, p.y), fix.longitude, fix.latitude);
            bool changed = false, estimated = false, watched = false;
            navigator.Navigate(fix, true, changed, estimated, watched);
        }
    }
};

// A route's length and its segments: the section and the points of each.
std::vector<std::string> Described(const Route& route) {
    std::vector<std::string> lines{fmt::format("{:.2f} m", route.Distance())};
    for (const auto& segment : route.Segments()) {
        std::string line = fmt::format("section {}:", segment->section);
        for (const Point& p : segment->path.Points()) line += fmt::format(" ({}, {})", p.x, p.y);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Car plans with a leg that finds no road: from Harbour Road at x = 100 through the via point
// at (400, 400) on Fore Street to Church Road at x = 1100 (300 + 300 + 1000 m) with the start
// given twice, or with a via point 1 m from the start; and through a via point on one-way
// Market Street at (1200, 250) given twice, where the leg that leaves it sets off from the
// point the route reached. A driver who misses the turn into Chapel Street and drives on east
// along Harbour Road to x = 720 is planned again through the via point at (400, 400): on to
// Market Street (480 m), up it to Fore Street (300 m), back along that to the via point
// (800 m), then the 1000 m to the end; one past it who leaves Fore Street for Church Road at
// x = 650 is planned the 450 m on to the end. A driver who turns up Chapel Street before
// Market Street is planned round by Fore Street, Mill Lane and Harbour Road to the via point
// there (60 + 400 + 300 + 400 + 150 m), then the 550 m to the end; one past it who turns from
// Market Street west into Fore Street is planned the 760 m on to the end by Mill Lane. Each
// re-plan (after the fourth fix off the route, in the direction driven) is the route a fresh
// plan makes from the position through the waypoints left. The same holds for the planned
// route installed again (SetRoute) or written as a route document and loaded: their waypoints
// are derived from the sections, which only the legs with segments have, so they are the
// start, the via point and the end.
TEST(NavigatorReplan, APlanWithALegWithoutRoadIsPlannedAgainThroughTheWaypointsLeft) {
    const std::array<double, 2> start{100, 100}, fore{400, 400}, market{1200, 250}, end{1100, 700};
    const Places beforeFore = {{200, 100}, {300, 100}, {480, 100}, {560, 100}, {640, 100}, {720, 100}};
    const Places pastFore = {{200, 100}, {300, 100}, {400, 100}, {400, 200}, {400, 300}, {400, 400}, {500, 400},
                             {600, 400}, {700, 400}, {690, 475}, {680, 550}, {670, 625}, {650, 700}};
    const Places beforeMarket = {{200, 100}, {300, 100}, {400, 100}, {400, 160}, {400, 220}, {400, 280}, {400, 340}};
    const Places pastMarket = {{300, 100}, {500, 100}, {700, 100}, {900, 100}, {1100, 100}, {1200, 100},
                               {1200, 200}, {1200, 300}, {1200, 400}, {1140, 400}, {1080, 400}, {1020, 400},
                               {960, 400}};
    const struct {
        const char* what;
        Places plan, fixes;
        size_t left;  // the plan's waypoints left at the last fix
        double metres;
    } cases[] = {
        {"the start given twice, before the via point", {start, start, fore, end}, beforeFore, 2, 2580},
        {"the start given twice, past the via point", {start, start, fore, end}, pastFore, 1, 450},
        {"a via point 1 m from the start, before the via point", {start, {101, 100}, fore, end}, beforeFore, 2, 2580},
        {"a via point 1 m from the start, past the via point", {start, {101, 100}, fore, end}, pastFore, 1, 450},
        {"the via point given twice, before it", {start, market, market, end}, beforeMarket, 3, 1860},
        {"the via point given twice, past it", {start, market, market, end}, pastMarket, 1, 760},
    };
    enum Installed { kPlanned, kSet, kLoaded };
    const char* const installedAs[] = {"planned", "set again", "loaded from its document"};
    for (const auto& c : cases) {
        for (const Installed installed : {kPlanned, kSet, kLoaded}) {
            SCOPED_TRACE(fmt::format("{}, {}", c.what, installedAs[installed]));
            TSampleNavigation n;
            n.navigator.SetWaypoints(n.Waypoints(c.plan));
            const Route* planned = n.navigator.GetCurrentRoute();
            ASSERT_NE(planned, nullptr);
            // Of the plan's three legs, two have segments.
            ASSERT_EQ(planned->LegOfSegment(planned->Segments().size() - 1), 1);
            size_t left = c.left;
            if (installed == kSet) {
                n.navigator.SetRoute(*planned, true);
            } else if (installed == kLoaded) {
                MemoryOutputStream out;
                ASSERT_EQ(planned->WriteAsXml(out, *n.Db().Projection()), 0);
                n.navigator.LoadRoute(String(std::string_view(reinterpret_cast<const char*>(out.Data()), out.Size())),
                                      true);
            }
            if (installed != kPlanned) {
                // The start, the via point and the end: two left before the via point, one past it.
                ASSERT_EQ(n.navigator.Waypoints().size(), 3u);
                left = std::min<size_t>(left, 2);
            }
            const std::vector<TRouterWaypoint> waypoints = n.navigator.Waypoints();
            n.Drive(c.fixes);
            ASSERT_EQ(n.navigator.State(), NavigationState::ReRouteDone);
            const Route* replanned = n.navigator.GetCurrentRoute();
            ASSERT_NE(replanned, nullptr);

            // The fresh plan sets off from the position in the direction driven.
            std::vector<TRouterWaypoint> fresh(waypoints.end() - std::ptrdiff_t(left) - 1, waypoints.end());
            const Point position = n.navigator.Position();
            fresh.front() = TRouterWaypoint();
            fresh.front().point = position;
            ASSERT_TRUE(n.navigator.LastFix().validity & TNavigatorFix::kCourseValid);
            fresh.front().heading = HeadingToMapVector(n.Db(), position.x, position.y, CoordinateType::MapUnits,
                                                       n.navigator.LastFix().course);
            const std::unique_ptr<Route> expected =
                n.navigator.CreateRoute(replanned->Profile(), fresh, true, nullptr);
            ASSERT_NE(expected, nullptr);
            EXPECT_NEAR(expected->Distance(), c.metres, 5);
            EXPECT_EQ(Described(*replanned), Described(*expected));
        }
    }
}
