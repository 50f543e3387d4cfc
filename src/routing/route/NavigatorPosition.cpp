// What following a route tells about the position: the next turns reported after each fix
// on the route, the last fix, the view to show and the segments and time left.

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/Result.h"
#include "engine/Map.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/Navigator.h"
#include "routing/route/RoadMatch.h"

namespace OrvalisCore {

namespace {

// Arrival is announced this many metres before the end of the route.
constexpr double kArrivalDistance = 25;
// A turn is announced as the second one only when it follows the first this closely.
constexpr double kSecondTurnDistance = 100;

bool HasPositionAndCourse(const TNavigatorFix& fix) {
    const int32_t both = TNavigatorFix::kPositionValid | TNavigatorFix::kCourseValid;
    return (fix.validity & both) == both;
}

}  // namespace

void CNavigator::ReportTurns(bool rerouted) {
    const Route& route = *iCurrentRoute;
    const auto& segments = route.Segments();
    const size_t s = size_t(iRoutePosition.segmentIndex);
    const RouteSegment& current = *segments[s];
    // The leg reached, counted as the waypoints of the route's sections are: the re-plan
    // leaves out that many.
    iSection = route.LegOfSegment(s);
    double distance = current.distance - iRoutePosition.distanceIntoSegment;
    double time = current.distance > 0 ? distance / current.distance * current.time : 0;

    // The first turn, combined with those that follow closely; the turn after it when it
    // comes within 100 m; and the first turn as it was before combining.
    TNavigatorTurn first;
    first.distance = distance;
    first.time = time;
    if (!current.path.Points().empty()) first.position = current.path.Points().back();
    std::optional<TNavigatorTurn> working, uncombined, second;
    bool secondPhase = false;
    const RouteSegment* examined = &current;
    for (size_t n = s + 1; n < segments.size(); ++n) {
        const RouteSegment& next = *segments[n];
        examined = &next;
        const TNavigatorTurn turn(*segments[n - 1], next, distance, time);
        if (!working) {
            working = turn;
        } else if (working->CanCombineWith(turn, route.Profile())) {
            working->Merge(turn);
        } else if (!secondPhase) {
            working = turn;
            secondPhase = true;
        } else {
            break;
        }
        if (!uncombined) uncombined = working;
        if (!secondPhase) {
            first = *working;
        } else {
            if (next.distance > kSecondTurnDistance) break;
            if (!next.turn.continues) second = working;
        }
        distance = next.distance;
        time = next.time;
    }
    if (first.turn.type == TurnType::None) {
        first.fromName = examined->name;
        first.fromRef = examined->ref;
        first.fromFeatureInfo = examined->featureInfo;
    }
    if (uncombined && uncombined->distance == first.distance) uncombined.reset();

    const bool metric = iLocale != "en" && iLocale != "en_GB" && iLocale != "en_US";
    const std::shared_ptr<CEngine> engine = iMap ? iMap->Engine() : nullptr;
    for (TNavigatorTurn* turn : {&first, second ? &*second : nullptr, uncombined ? &*uncombined : nullptr})
        if (turn) turn->SetInstructionText(engine, route.Profile(), iLocale.c_str(), metric, false);

    if (first.turn.type == TurnType::None && first.distance < kArrivalDistance)
        SetState(NavigationState::Arrival);
    else if (!rerouted)
        SetState(NavigationState::Turn);
    if (iObserver)
        iObserver->OnTurn(first, second ? &*second : nullptr, uncombined ? &*uncombined : nullptr,
                          route.Distance() - iRoutePosition.distanceAlongRoute,
                          route.Time() - iRoutePosition.timeAlongRoute);
}

void CNavigator::GetLastFix(TNavigatorFix& fix, double& mapAngle) const {
    fix = iLastFix;
    mapAngle = 0;
    const CMapDataBase* db = FirstDataBase();
    if (!db || !HasPositionAndCourse(fix)) return;
    double angle = 0;
    HeadingToMapVector(*db, fix.longitude, fix.latitude, CoordinateType::Degrees, fix.course, &angle);
    mapAngle = -angle;
}

void CNavigator::GetLastPosition(double& longitude, double& latitude, double& time) const {
    if (!iPositionKnown || !(iLastFix.validity & TNavigatorFix::kPositionValid)) throw Result(ErrorCode::NotFound);
    longitude = iLastFix.longitude;
    latitude = iLastFix.latitude;
    time = (iLastFix.validity & TNavigatorFix::kTimeValid) ? iLastFix.time : 0;
}

void CNavigator::GetNavigationView(Point& position, double& heading, double& scale, Point* headingVector) const {
    if (!iPositionKnown) throw Result(ErrorCode::NotFound);
    position = iPosition;
    heading = 0;
    Point vector(0, 0);
    const CMapDataBase* db = FirstDataBase();
    if (db && HasPositionAndCourse(iLastFix))
        vector = HeadingToMapVector(*db, iLastFix.longitude, iLastFix.latitude, CoordinateType::Degrees,
                                    iLastFix.course, &heading);
    if (headingVector) *headingVector = vector;
    // Faster travel shows more of the map: 1:2000 for each 10 km/h, rounded half away from
    // zero, but never closer than 1:4000.
    const double speed = (iLastFix.validity & TNavigatorFix::kSpeedValid) ? iLastFix.speed : 0;
    scale = std::max(2000 * std::round(speed / 10), 4000.0);
}

const RouteSegment* CNavigator::GetCurrentSegment() const {
    const auto& segments = iCurrentRoute->Segments();
    const int32_t i = iRoutePosition.segmentIndex;
    return i >= 0 && size_t(i) < segments.size() ? segments[size_t(i)].get() : nullptr;
}

const RouteSegment* CNavigator::GetNextSegment() const {
    const auto& segments = iCurrentRoute->Segments();
    const int32_t i = iRoutePosition.segmentIndex;
    return i >= 0 && size_t(i) + 1 < segments.size() ? segments[size_t(i) + 1].get() : nullptr;
}

double CNavigator::GetTimeLeft() const {
    if (iCurrentRoute->Segments().empty()) return 0;
    return iCurrentRoute->Time() - iRoutePosition.timeAlongRoute;
}

}  // namespace OrvalisCore
