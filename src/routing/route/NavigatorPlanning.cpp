// Route planning through waypoints: routes through a list of waypoints (optionally
// straight through the via points), the cheapest visiting order of a set of waypoints,
// path geometry through points, cost matrices and the area reachable within a limit.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numeric>

#include "base/Result.h"
#include "base/Rounding.h"
#include "base/SteadyClock.h"
#include "geometry/Line.h"
#include "routing/route/Navigator.h"
#include "routing/routers/RouterStatistics.h"

namespace OrvalisCore {

namespace {

// Gives the router a call's profile, when it takes any profile, and its own back at the end
// of the scope, also when an error ends the call. Routers with built-in profiles keep theirs.
class TProfileScope {
public:
    TProfileScope(Router::CRouter& router, const RouteProfile& profile)
        : iRouter(router), iSaved(RouteProfileType::Car), iActive(router.CanSetProfile()) {
        if (!iActive) return;
        iSaved = router.Profile();
        if (const int32_t code = router.SetProfile(profile, false)) throw Result(uint32_t(code));
    }
    ~TProfileScope() {
        if (iActive) iRouter.SetProfile(iSaved, false);
    }
    TProfileScope(const TProfileScope&) = delete;
    TProfileScope& operator=(const TProfileScope&) = delete;

private:
    Router::CRouter& iRouter;
    RouteProfile iSaved;
    bool iActive;
};

// A via point's heading: the direction in which the route so far arrives at its last point,
// from the nearest point at least 320 map units back (or the route's first point), halved
// where it does not fit int32. The squared distance is a double: for points up to the
// whole int32 range apart it passes the range of int64, and a double holds it (exactly
// near the threshold).
Point ArrivalHeading(const std::vector<Point>& points) {
    const Point last = points.back();
    size_t i = points.size() - 1;
    while (i > 0) {
        --i;
        const double dx = double(last.x) - points[i].x;
        const double dy = double(last.y) - points[i].y;
        if (dx * dx + dy * dy >= 320.0 * 320) break;
    }
    return DirectionBetween(points[i], last);
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

std::unique_ptr<Route> CNavigator::CreateRoute(const RouteProfile& profile,
                                               const std::vector<TRouterWaypoint>& waypoints,
                                               bool straightThroughViaPoints, TRouteStatistics* statistics) {
    if (waypoints.size() < 2) throw Result(ErrorCode::InvalidArgument);
    std::unique_ptr<Route> route;
    TRouteStatistics totals;
    // The waypoints passed where each leg with segments starts: a leg that finds no road
    // between its waypoints adds no segment and so no section, and the legs counted by the
    // changes of section leave it out.
    std::vector<int32_t> waypointsBeforeLegs;
    {
        TProfileScope scope(*iRouter, profile);
        TRouterWaypoint legStart;
        for (size_t i = 0; i < waypoints.size(); ++i) {
            if (i > 0) {
                Router::TRouterStatistics counters;
                const int64_t t0 = SteadyNanoseconds();
                iRouter->CalculatePath(legStart, waypoints[i], false, nullptr, &counters);
                const int64_t t1 = SteadyNanoseconds();
                const size_t before = route ? route->Segments().size() : 0;
                if (!route)
                    route = iRouter->CreateRouteFromPath();
                else
                    iRouter->AppendPathToRoute(*route);
                const auto& segments = route->Segments();
                if (segments.size() > before &&
                    (before == 0 || segments[before]->section != segments[before - 1]->section))
                    waypointsBeforeLegs.push_back(int32_t(i - 1));
                const int64_t t2 = SteadyNanoseconds();
                totals.pathSeconds += double(t1 - t0) / 1e9;
                totals.buildSeconds += double(t2 - t1) / 1e9;
                totals.nodesRequested += counters.nodesRequested;
                totals.nodesRead += counters.nodesRead;
                totals.arcsRequested += counters.arcsRequested;
                totals.arcsRead += counters.arcsRead;
            }
            legStart = waypoints[i];
            // The next leg leaves a via point where the route so far ended, in the direction
            // in which it arrived. The router may end a leg at a crossing a few metres from
            // the via point; leaving from the via point itself would step back or go round.
            if (straightThroughViaPoints && i + 1 < waypoints.size() && route &&
                route->Points().Points().size() >= 2) {
                const std::vector<Point>& points = route->Points().Points();
                legStart.point = points.back();
                if (!legStart.HasHeading()) legStart.heading = ArrivalHeading(points);
            }
        }
    }
    iRouter->ResetSearch();
    if (statistics) *statistics = totals;
    route->SetWaypointsBeforeLegs(std::move(waypointsBeforeLegs));
    return route;
}

std::unique_ptr<Route> CNavigator::CreateBestRoute(const RouteProfile& profile,
                                                   const std::vector<TRouterWaypoint>& waypoints, bool startFixed,
                                                   bool endFixed, size_t tries) {
    const size_t n = waypoints.size();
    if (n < 2) throw Result(ErrorCode::InvalidArgument);
    tries = std::max(tries, startFixed ? size_t(1) : n);
    const size_t freeCount = n - (startFixed ? 1 : 0) - (endFixed ? 1 : 0);
    if (freeCount < 2) return CreateRoute(profile, waypoints, true, nullptr);

    std::vector<double> distance(n * n, 0);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b)
            distance[a * n + b] = std::hypot(double(waypoints[a].point.x) - waypoints[b].point.x,
                                             double(waypoints[a].point.y) - waypoints[b].point.y);
    // Directional route costs, each found at most once.
    std::vector<uint64_t> costs(n * n, UINT64_MAX);
    std::vector<bool> known(n * n, false);

    TProfileScope scope(*iRouter, profile);
    auto cost = [&](size_t a, size_t b) {
        if (!known[a * n + b]) {
            uint64_t c = UINT64_MAX;
            iRouter->CalculatePath(waypoints[a], waypoints[b], false, &c, nullptr);
            costs[a * n + b] = c;
            known[a * n + b] = true;
        }
        return costs[a * n + b];
    };

    // The places filled from the digits; with a fixed end the last place is the last
    // waypoint. Digit i chooses among the waypoints not yet placed, so it ranges over
    // placed - i values; digit 0 stays 0 with a fixed start.
    const size_t places = endFixed ? n - 1 : n;
    auto digitLimit = [&](size_t i) -> size_t { return (i == 0 && startFixed) ? 1 : places - i; };
    std::vector<size_t> digits(places, 0);
    std::vector<size_t> order(n), bestOrder;
    std::vector<size_t> unplaced;
    uint64_t best = UINT64_MAX;
    for (size_t t = 0; t < tries; ++t) {
        order[0] = digits[0];
        unplaced.clear();
        for (size_t w = 0; w < places; ++w)
            if (w != digits[0]) unplaced.push_back(w);
        for (size_t k = 1; k < places; ++k) {
            const size_t from = order[k - 1];
            std::sort(unplaced.begin(), unplaced.end(),
                      [&](size_t a, size_t b) { return distance[from * n + a] < distance[from * n + b]; });
            order[k] = unplaced[digits[k]];
            unplaced.erase(unplaced.begin() + std::ptrdiff_t(digits[k]));
        }
        if (endFixed) order[n - 1] = n - 1;

        uint64_t total = 0;
        bool complete = true;
        for (size_t k = 1; k < n; ++k) {
            total = SaturatingAdd(total, cost(order[k - 1], order[k]));
            if (total >= best) {
                complete = false;
                break;
            }
        }
        if (complete) {
            best = total;
            bestOrder = order;
        }

        // Digit 0 is the fastest; the enumeration ends when every order has been produced.
        size_t i = 0;
        for (; i < places; ++i) {
            if (++digits[i] < digitLimit(i)) break;
            digits[i] = 0;
        }
        if (i == places) break;
    }
    if (bestOrder.empty()) bestOrder = order;  // every order cost the most a cost can be

    std::vector<TRouterWaypoint> ordered;
    ordered.reserve(n);
    for (size_t w : bestOrder) ordered.push_back(waypoints[w]);
    return CreateRoute(profile, ordered, false, nullptr);
}

void CNavigator::GetPathThroughPoints(const double* x, const double* y, size_t stride, size_t count, Contour& path,
                                      std::vector<TArcRef>* roads, bool attachToNodes) {
    if (count < 2 || !x || !y) throw Result(ErrorCode::InvalidArgument);
    auto at = [stride](const double* base, size_t i) {
        double v;
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(base) + i * stride, sizeof v);
        return v;
    };
    std::vector<TRouterWaypoint> points(count);
    for (size_t i = 0; i < count; ++i)
        points[i].point = Point(RoundChecked(at(x, i), uint32_t(ErrorCode::InvalidArgument)),
                                RoundChecked(at(y, i), uint32_t(ErrorCode::InvalidArgument)));
    for (size_t i = 1; i < count; ++i) {
        iRouter->CalculatePath(points[i - 1], points[i], attachToNodes, nullptr, nullptr);
        iRouter->GetPathGeometry(path, roads);
        iRouter->ResetSearch();
    }
    iRouter->ResetSearch();
}

void CNavigator::GetCostMatrix(std::vector<std::pair<int32_t, int32_t>>& matrix, const std::vector<Point>& starts,
                               const std::vector<Point>& ends, const TRoadMatchParams& params, double* seconds) {
    if (starts.empty() || ends.empty()) throw Result(ErrorCode::InvalidArgument);
    const int64_t t0 = SteadyNanoseconds();
    matrix = iRouter->GetCostMatrix(starts, ends, params);
    if (seconds) *seconds = double(SteadyNanoseconds() - t0) / 1e9;
}

void CNavigator::GetReachableArea(Outline& area, const RouteProfile* profile, Point start, double limit,
                                  bool isTime) {
    if (!(limit > 0)) throw Result(ErrorCode::InvalidArgument);
    RouteProfile copy = profile ? *profile : iRoutes.front()->Profile();
    if (isTime) {
        // Time is time: preferences for road types and gradients do not stretch it.
        std::fill(std::begin(copy.bonus), std::end(copy.bonus), 0.0);
        std::fill(std::begin(copy.gradientBonus), std::end(copy.gradientBonus), 0.0);
        copy.shortest = false;
    } else {
        copy.shortest = true;
    }
    // Seconds become router cost units; both are capped at the range of the router's limit.
    const double units = isTime ? std::floor(limit * 569 + 0.5) : limit;
    const uint32_t routerLimit = units >= 4294967295.0 ? UINT32_MAX : uint32_t(units);
    if (iRouter->CanSetProfile()) {
        TProfileScope scope(*iRouter, copy);
        iRouter->GetReachableArea(area, start, routerLimit);
    } else {
        // A router with built-in profiles cannot measure under this one, and its routes keep
        // its own: the area is measured over the roads by an A* router, which takes any.
        iRouter->GetReachableAreaOnRoads(area, start, routerLimit, copy);
    }
}

}  // namespace OrvalisCore
