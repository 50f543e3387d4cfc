// Following a moving position along the current route: fixes stored when they have moved
// far enough, positions estimated from the last speed when a fix has none, leaving the
// route and moving against it noticed, and the route planned again from the position.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>
#include <optional>

#include "base/Geodesic.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/Navigator.h"
#include "routing/route/RoadMatch.h"

namespace OrvalisCore {

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr double kSphereRadius = 6378137;
// A course further than this from the direction of the route is moving against it.
constexpr double kTurnRoundAngle = 135 * kDegree;

bool Has(const TNavigatorFix& fix, int32_t bit) { return (fix.validity & bit) != 0; }

// Receivers may send anything: every value a fix marks valid must be a number, and a
// position must be a place on the globe. A longitude of 500 degrees is no place, though a
// projection may well take it (to wherever its formula puts it).
void CheckFix(const TNavigatorFix& fix) {
    const auto bad = [&](int32_t bit, double v) { return Has(fix, bit) && !std::isfinite(v); };
    if (bad(TNavigatorFix::kTimeValid, fix.time) || bad(TNavigatorFix::kPositionValid, fix.longitude) ||
        bad(TNavigatorFix::kPositionValid, fix.latitude) || bad(TNavigatorFix::kSpeedValid, fix.speed) ||
        bad(TNavigatorFix::kCourseValid, fix.course))
        throw Result(ErrorCode::InvalidArgument);
    if (Has(fix, TNavigatorFix::kPositionValid) && (std::fabs(fix.longitude) > 180 || std::fabs(fix.latitude) > 90))
        throw Result(ErrorCode::InvalidArgument);
}

// A fix's position in map units; a position the projection cannot take, or one outside the
// map range, is a bad argument.
Point FixPoint(const CMapDataBase& db, const TNavigatorFix& fix) {
    PointFP p;
    try {
        db.DegreesToMapUnits(fix.longitude, fix.latitude, p);
    } catch (const Result& r) {
        if (r.Code() == ErrorCode::ProjectionOverflow) throw Result(ErrorCode::InvalidArgument);
        throw;
    }
    return Point(RoundChecked(p.x, ErrorCode::InvalidArgument), RoundChecked(p.y, ErrorCode::InvalidArgument));
}

// The great-circle distance on a sphere of the WGS84 equatorial radius: cheap, and near
// enough for deciding whether a fix has moved.
double SphericalDistance(const TNavigatorFix& a, const TNavigatorFix& b) {
    const double p1 = a.latitude * kDegree, p2 = b.latitude * kDegree;
    const double c =
        std::cos(p1) * std::cos(p2) * std::cos((b.longitude - a.longitude) * kDegree) + std::sin(p1) * std::sin(p2);
    if (c >= 1) return 0;
    return std::acos(std::max(c, -1.0)) * kSphereRadius;  // rounding may take antipodes below -1
}

const CMapDataBase& Require(const CMapDataBase* db) {
    if (!db) throw Result(ErrorCode::NoProjection);
    return *db;
}

}  // namespace

const CMapDataBase* CNavigator::FirstDataBase() const {
    if (iMap) return iMap->DataSet().Count() > 0 ? &iMap->DataSet()[0] : nullptr;
    return iRouter->MapDataBases().empty() ? nullptr : iRouter->MapDataBases().front();
}

void CNavigator::Navigate(const TNavigatorFix& given, bool allowEstimate, bool& positionChanged, bool& estimated,
                          bool& watchedObjectsChanged) {
    positionChanged = estimated = watchedObjectsChanged = false;
    CheckFix(given);
    TNavigatorFix fix = given;
    std::optional<Point> point;
    if (Has(fix, TNavigatorFix::kPositionValid)) point = FixPoint(Require(FirstDataBase()), fix);
    if (!Has(fix, TNavigatorFix::kTimeValid)) {
        fix.time = double(std::time(nullptr));  // seconds since 1970 UTC
        fix.validity |= TNavigatorFix::kTimeValid;
    }
    const double elapsed = std::max(fix.time - iLastFix.time, 0.0);
    const bool following = !iCurrentRoute->Segments().empty() && iSettings.navigationEnabled;

    if (following && allowEstimate && !point && iPositionKnown && elapsed > 0 && !iRoutePosition.Empty() &&
        iRoutePosition.lineIndex >= 0 && ((fix.validity | iLastFix.validity) & TNavigatorFix::kSpeedValid) != 0) {
        Point estimate;
        if (EstimatePosition(fix, estimate, elapsed)) {
            point = estimate;
            estimated = true;
        }
    }

    const double minimum = iSettings.minimumFixDistance;
    double moved = 0;
    if (point && iPositionKnown) {
        moved = SphericalDistance(iLastFix, fix);
        if (moved >= minimum && !Has(fix, TNavigatorFix::kCourseValid)) {
            fix.course = GeodesicAzimuth(iLastFix.longitude, iLastFix.latitude, fix.longitude, fix.latitude);
            fix.validity |= TNavigatorFix::kCourseValid;
        }
    }
    if (elapsed > 0 && moved >= minimum && !Has(fix, TNavigatorFix::kSpeedValid)) {
        fix.speed = moved / elapsed * 3.6;
        fix.validity |= TNavigatorFix::kSpeedValid;
    }

    if (point && (moved >= minimum || !iPositionKnown)) {
        iLastFix = fix;
        iPosition = *point;
        iPositionKnown = true;
        positionChanged = true;
    }
    if (following && !iPositionKnown) SetState(NavigationState::NoPosition);
    if (positionChanged) watchedObjectsChanged = RefreshObjectWatches();
    if (!following) {
        SetState(NavigationState::None);
        return;
    }
    if (!positionChanged) return;

    iRoutePosition = iCurrentRoute->NearestPosition(iPosition, iSection, iRoutePosition.distanceAlongRoute);
    bool rerouted = false;
    if (iRoutePosition.distanceFromRoute > iSettings.routeDistanceTolerance || iRoutePosition.Empty() ||
        iRoutePosition.lineIndex < 0) {
        const bool measurable = iLastOnRouteTime != 0 && Has(iLastFix, TNavigatorFix::kTimeValid);
        const NavigationState before = iState;
        SetState(NavigationState::OffRoute);
        if (!measurable || iLastFix.time - iLastOnRouteTime > iSettings.routeTimeTolerance) {
            SetState(NavigationState::ReRouteNeeded);
            // Without immediate re-routing the first fix past the tolerance only announces it.
            if (iSettings.immediateReRoute || before == NavigationState::ReRouteNeeded) {
                Reroute();
                rerouted = true;
                watchedObjectsChanged = RefreshObjectWatches();
            }
        }
        if (iState != NavigationState::Turn && iState != NavigationState::ReRouteDone) return;
    }
    if (Has(iLastFix, TNavigatorFix::kTimeValid)) iLastOnRouteTime = iLastFix.time;

    // Moving against the route: the course compared with the direction of the line under
    // the position (a position at the path's last point, or on a line of no length, has no
    // direction to compare with).
    if (Has(iLastFix, TNavigatorFix::kCourseValid) && !iRoutePosition.Empty() && iRoutePosition.lineIndex >= 0) {
        const std::vector<Point>& path = iCurrentRoute->Segments()[size_t(iRoutePosition.segmentIndex)]->path.Points();
        const size_t line = size_t(iRoutePosition.lineIndex);
        if (line + 1 < path.size() && path[line] != path[line + 1]) {
            const CMapDataBase& db = Require(FirstDataBase());
            double lon1, lat1, lon2, lat2;
            db.MapUnitsToDegrees(PointFP(path[line].x, path[line].y), lon1, lat1);
            db.MapUnitsToDegrees(PointFP(path[line + 1].x, path[line + 1].y), lon2, lat2);
            const double difference =
                std::remainder((GeodesicAzimuth(lon1, lat1, lon2, lat2) - iLastFix.course) * kDegree,
                               2 * std::numbers::pi);
            if (std::fabs(difference) > kTurnRoundAngle) {
                SetState(NavigationState::TurnRound);
                return;
            }
        }
    }
    ReportTurns(rerouted);
}

bool CNavigator::EstimatePosition(TNavigatorFix& fix, Point& point, double elapsed) const {
    const CMapDataBase& db = Require(FirstDataBase());
    double d = (Has(iLastFix, TNavigatorFix::kSpeedValid) ? iLastFix.speed : fix.speed) / 3.6 * elapsed;
    if (!std::isfinite(d)) return false;
    TPathWalker walker = iCurrentRoute->PathWalker();
    walker.MoveToNearestPoint(Point2<double>(iPosition.x, iPosition.y));
    if (d > 0) {
        // Map units are metres only on the projection's true scale: the walk is corrected by
        // the ratio of a probe's length in metres to its length in map units.
        const double shift = d * 32;
        if (!FitsInt32(shift)) return false;
        const int64_t probeX = int64_t(iPosition.x) + Round(shift);
        if (probeX < INT32_MIN || probeX > INT32_MAX) return false;
        double metres = 0;
        try {
            metres = db.DistanceInMeters(iPosition, Point(int32_t(probeX), iPosition.y));
        } catch (const Result&) {
            return false;  // the probe left the projection's range
        }
        if (metres > 0) d = d * d / metres;
    }
    const double length = d * 32;
    if (!std::isfinite(length) || !walker.Forward(length)) return false;
    point = walker.Position();
    db.MapUnitsToDegrees(PointFP(point.x, point.y), fix.longitude, fix.latitude);
    if (!Has(fix, TNavigatorFix::kSpeedValid)) fix.speed = iLastFix.speed;
    fix.validity |= TNavigatorFix::kPositionValid | TNavigatorFix::kSpeedValid;
    return true;
}

void CNavigator::Reroute() {
    // What a plan that finds no route gives back: every route with its profile, the one
    // followed, those installed beside the plan, the waypoints they were planned through and
    // the section reached, so that the next plan too leaves out the waypoints passed.
    std::vector<std::unique_ptr<Route>> routes;
    std::vector<size_t> beside;
    size_t followed = 0;
    for (const std::unique_ptr<Route>& route : iRoutes) {
        if (route.get() == iCurrentRoute) followed = routes.size();
        if (InstalledBeside(route.get())) beside.push_back(routes.size());
        routes.push_back(route->Copy());
    }
    const int32_t section = iSection;

    // A route installed beside the plan goes through the waypoints of its own sections.
    const bool followedBeside = InstalledBeside(iCurrentRoute);
    std::vector<TRouterWaypoint> plan = followedBeside ? SectionWaypoints(*iCurrentRoute) : iWaypoints;
    // The plan starts again at the position, leaving out the waypoints passed before the leg
    // reached (legs counted by the changes of section, whatever numbers the sections carry).
    // Each waypoint of the sections starts a leg; a waypoint of the plan whose leg found no
    // road (the start given twice) starts none, and the route planned through the plan tells
    // where each of its legs starts.
    const int32_t waypointsPassed = followedBeside ? iSection : iCurrentRoute->WaypointsBeforeLeg(iSection);
    const size_t passed = size_t(std::max(waypointsPassed, 0));
    if (passed > 0 && passed < plan.size()) plan.erase(plan.begin(), plan.begin() + long(passed));
    if (!plan.empty()) {
        TRouterWaypoint& start = plan.front();
        start.point = iPosition;
        // The heading the passed waypoint had belongs to another place.
        start.heading = Point(0, 0);
        if (Has(iLastFix, TNavigatorFix::kCourseValid))
            start.heading = HeadingToMapVector(Require(FirstDataBase()), iPosition.x, iPosition.y,
                                               CoordinateType::MapUnits, iLastFix.course);
    }

    const TNavigatorFix fix = iLastFix;
    const Point position = iPosition;
    const bool known = iPositionKnown;
    // The planning emptied every route; the old ones come back, as they were, the one
    // followed current again (a new object, so the observer hears of it).
    auto restore = [&, waypoints = iWaypoints]() mutable {
        iRoutes = std::move(routes);
        iInstalledBeside.clear();
        for (size_t i : beside) iInstalledBeside.push_back(iRoutes[i].get());
        iCurrentRoute = nullptr;
        MakeCurrent(iRoutes[followed].get());
        iWaypoints = std::move(waypoints);
        ResetNavigation();
        iSection = section;
        SetState(NavigationState::ReRouteNeeded);
    };
    iWaypoints = std::move(plan);
    bool failed = false;
    try {
        Recalculate(false);
    } catch (const Result&) {
        failed = true;
    } catch (...) {
        restore();
        throw;
    }
    if (failed || iCurrentRoute->Segments().empty()) restore();
    iLastFix = fix;
    iPosition = position;
    iPositionKnown = known;

    iRoutePosition = iCurrentRoute->NearestPosition(iPosition, iSection, 0);
    if (!iRoutePosition.Empty() && iRoutePosition.distanceFromRoute <= iSettings.routeDistanceTolerance)
        SetState(NavigationState::ReRouteDone);
    else
        SetState(iSettings.immediateReRoute ? NavigationState::OffRoute : NavigationState::ReRouteNeeded);
}

}  // namespace OrvalisCore
