/*
 * Keeps a route's segments, joined points and totals in step when the route is emptied, copied or
 * stripped of private roads. The segments are owned through unique pointers, so both kinds of copy
 * clone each segment they take over instead of sharing it.
 */
#include "routing/route/Route.h"

#include "base/Result.h"

namespace OrvalisCore {

Route::Route() : iProfile(RouteProfileType::Car) {}

Route::Route(const RouteProfile& profile) : iProfile(profile) {}

Route::~Route() = default;

void Route::Clear(bool resetProfile) {
    iSegments.clear();
    iDistance = 0;
    iTime = 0;
    iPoints.Points().clear();
    // The closed flag is reset on its own because emptying the point list does not touch it.
    iPoints.SetClosed(false);
    iWaypointsBeforeLegs.clear();
    if (resetProfile) iProfile = RouteProfile(RouteProfileType::Car);
}

std::unique_ptr<Route> Route::Copy() const {
    auto copy = std::make_unique<Route>(iProfile);
    copy->iSegments.reserve(iSegments.size());
    for (const auto& segment : iSegments) copy->iSegments.push_back(std::make_unique<RouteSegment>(*segment));
    copy->iDistance = iDistance;
    copy->iTime = iTime;
    copy->iPoints = iPoints;
    copy->iStartRoad = iStartRoad;
    copy->iEndRoad = iEndRoad;
    copy->iWaypointsBeforeLegs = iWaypointsBeforeLegs;
    return copy;
}

std::unique_ptr<Route> Route::CopyWithoutPrivateRoads() const {
    auto copy = std::make_unique<Route>(iProfile);
    std::vector<Point>& points = copy->iPoints.Points();
    for (const auto& segment : iSegments) {
        if (segment->featureInfo.Private()) continue;
        const std::vector<Point>& path = segment->path.Points();
        if (copy->iSegments.empty()) {
            points = path;
            copy->iPoints.SetClosed(segment->path.Closed());
        } else if (!path.empty()) {
            // The check for an empty path keeps begin() + 1 from stepping past the end.
            points.insert(points.end(), path.begin() + 1, path.end());
        }
        copy->iSegments.push_back(std::make_unique<RouteSegment>(*segment));
        // The totals are summed afresh from the segments kept: of 100, 50 and 200 m with the
        // second one private, the copy is 300 m long.
        copy->iTime += segment->time;
        copy->iDistance += segment->distance;
    }
    // Emptiness is tested first because front() and back() need at least one segment.
    if (!iSegments.empty() && !iSegments.front()->featureInfo.Private()) copy->iStartRoad = iStartRoad;
    if (!iSegments.empty() && !iSegments.back()->featureInfo.Private()) copy->iEndRoad = iEndRoad;
    return copy;
}

TContourSet Route::CreateGeometry() const { return TContourSet(iPoints, CoordinateType::MapUnits, false); }

double Route::TollDistance() const {
    double sum = 0;
    for (const auto& segment : iSegments)
        if (segment->featureInfo.Toll()) sum += segment->distance;
    return sum;
}

}  // namespace OrvalisCore
