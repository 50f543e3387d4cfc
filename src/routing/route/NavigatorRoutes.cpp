// The navigator's own routes: routes installed from outside, with their waypoints derived
// from their sections, and the recalculation of every route when the waypoints change
// (new waypoints are taken only with the routes planned through them).

#include <algorithm>

#include "base/Result.h"
#include "routing/route/Navigator.h"

namespace OrvalisCore {

std::vector<TRouterWaypoint> CNavigator::SectionWaypoints(const Route& route) {
    std::vector<TRouterWaypoint> waypoints;
    const RouteSegment* previous = nullptr;
    for (const auto& segment : route.Segments()) {
        if (segment->path.Points().size() < 2) throw Result(ErrorCode::Corrupt);
        if (!previous || segment->section != previous->section) {
            waypoints.emplace_back();
            waypoints.back().point = segment->path.Points().front();
        }
        previous = segment.get();
    }
    if (previous) {
        waypoints.emplace_back();
        waypoints.back().point = previous->path.Points().back();
    }
    return waypoints;
}

bool CNavigator::InstalledBeside(const Route* route) const {
    return std::find(iInstalledBeside.begin(), iInstalledBeside.end(), route) != iInstalledBeside.end();
}

void CNavigator::InstallRoute(std::unique_ptr<Route> route, bool replace) {
    // A route without segments changes nothing, and says so.
    if (!route || route->Segments().empty()) throw Result(ErrorCode::NoRouteAvailable);
    std::vector<TRouterWaypoint> waypoints = SectionWaypoints(*route);

    if (!replace && (iWaypoints.empty() || iWaypoints.front().point != waypoints.front().point ||
                     iWaypoints.back().point != waypoints.back().point))
        throw Result(ErrorCode::General);

    // Its waypoints are those of its sections, one for each leg, whatever waypoints the
    // route was planned through.
    route->SetWaypointsBeforeLegs({});
    Route* installed = route.get();
    iRoutes.push_back(std::move(route));
    if (replace) {
        iRoutes.erase(iRoutes.begin(), iRoutes.end() - 1);
        iInstalledBeside.clear();
        iCurrentRoute = nullptr;  // the old current route is gone
        MakeCurrent(installed);
        iWaypoints = std::move(waypoints);
    } else {
        iInstalledBeside.push_back(installed);
    }
    ResetNavigation();
}

void CNavigator::SetWaypoints(const std::vector<TRouterWaypoint>& waypoints) {
    // Every route is planned before anything changes, so that a plan that fails leaves the
    // waypoints, the routes and the following of the current route as they were.
    if (waypoints.size() < 2) throw Result(ErrorCode::NoRouteAvailable);
    const bool routerProfileOnly = !iRouter->CanSetProfile();
    // One route for each profile of the plan; the routes installed beside the old plan,
    // whose profiles were only for following them, are not planned again.
    std::vector<const Route*> ofPlan;
    for (const std::unique_ptr<Route>& route : iRoutes)
        if (!InstalledBeside(route.get())) ofPlan.push_back(route.get());
    std::vector<std::unique_ptr<Route>> planned;
    size_t currentIndex = 0;
    for (const Route* route : ofPlan) {
        if (route == iCurrentRoute && !routerProfileOnly) currentIndex = planned.size();
        planned.push_back(
            CreateRoute(routerProfileOnly ? iRouter->Profile() : route->Profile(), waypoints, true, nullptr));
        if (routerProfileOnly) break;
    }
    if (planned.empty()) throw Result(ErrorCode::General);  // the first route is always one of the plan

    if (&waypoints != &iWaypoints) iWaypoints = waypoints;
    // As in Recalculate: the reset comes while the current route still has its segments.
    ResetNavigation();
    iRoutes = std::move(planned);
    iInstalledBeside.clear();
    iCurrentRoute = nullptr;  // the old routes are gone
    MakeCurrent(iRoutes[currentIndex].get());
    ResetNavigation();
}

void CNavigator::SetStartAndEnd(const TRouterWaypoint& start, const TRouterWaypoint& end) {
    const TRouterWaypoint s = start, e = end;  // either may be one of the waypoints
    iWaypoints.resize(2);
    iWaypoints[0] = s;
    iWaypoints[1] = e;
    Recalculate(true);
}

void CNavigator::ReverseWaypoints() {
    std::reverse(iWaypoints.begin(), iWaypoints.end());
    Recalculate(true);
}

void CNavigator::Recalculate(bool allProfiles) {
    if (iWaypoints.size() < 2) throw Result(ErrorCode::NoRouteAvailable);
    // The reset comes while the current route still has its segments, so that a route being
    // planned again passes through NoPosition only, never through None.
    ResetNavigation();
    // Every route is planned again through the waypoints, or left empty.
    for (const std::unique_ptr<Route>& route : iRoutes) route->Clear(false);
    if (allProfiles || !iRouter->CanSetProfile()) {
        // A plan for every profile has no place for the routes installed beside the old one:
        // their profiles were only for following them.
        const bool currentBeside = InstalledBeside(iCurrentRoute);
        std::erase_if(iRoutes, [&](const std::unique_ptr<Route>& route) { return InstalledBeside(route.get()); });
        iInstalledBeside.clear();
        if (currentBeside) {
            iCurrentRoute = nullptr;  // it is gone
            MakeCurrent(iRoutes.front().get());
        }
    }
    if (!iRouter->CanSetProfile()) {
        iRoutes.erase(iRoutes.begin() + 1, iRoutes.end());
        iRoutes.front()->SetProfile(iRouter->Profile());
        MakeCurrent(iRoutes.front().get());
    }
    for (std::unique_ptr<Route>& old : iRoutes) {
        if (!allProfiles && old.get() != iCurrentRoute) continue;
        std::unique_ptr<Route> planned = CreateRoute(old->Profile(), iWaypoints, true, nullptr);
        const bool current = old.get() == iCurrentRoute;
        // A route followed beside the plan and planned again from the position stays beside
        // it: the next plan leaves it out too.
        std::replace(iInstalledBeside.begin(), iInstalledBeside.end(), static_cast<const Route*>(old.get()),
                     static_cast<const Route*>(planned.get()));
        old = std::move(planned);
        if (current) {
            iCurrentRoute = nullptr;  // the old route is gone
            MakeCurrent(old.get());
        }
    }
    // A first plan found the current route empty at the reset above: now it has one.
    ResetNavigation();
}

}  // namespace OrvalisCore
