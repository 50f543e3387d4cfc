// Finding a place on a route by point, distance or time.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "base/Result.h"
#include "geometry/Line.h"
#include "routing/route/Route.h"

namespace OrvalisCore {

namespace {

// The direction of the segment's line at the position, 0 when the line has no end or no length.
double HeadingAt(const RouteSegment& segment, int32_t lineIndex) {
    const std::vector<Point>& path = segment.path.Points();
    if (lineIndex < 0 || size_t(lineIndex) + 1 >= path.size()) return 0;
    // The first operand is widened to double so that the subtraction is not done in the
    // coordinates' own type. The resulting angle is in radians, measured from the x axis towards
    // the y axis.
    const double dx = double(path[lineIndex + 1].x) - path[lineIndex].x;
    const double dy = double(path[lineIndex + 1].y) - path[lineIndex].y;
    return dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
}

// The point of a path nearest a query, found as the contour measures find it (the first of
// equally near lines), with the path's length from the same pass, since a position needs
// both and a route search visits every path.
struct TNearestOnPath {
    double squaredDistance = DBL_MAX;  // DBL_MAX for an empty path
    PointFP nearest;
    double along = 0;  // map units along the path to the nearest point
    int32_t line = 0;
    double length = 0;
};

TNearestOnPath NearestOnPath(const std::vector<Point>& path, const PointFP& query) {
    TNearestOnPath result;
    if (path.empty()) return result;
    PointFP start(path[0].x, path[0].y);
    // A single point has no line to measure, so along, line and length stay 0 and only the point
    // and its distance are set.
    if (path.size() == 1) {
        result.nearest = start;
        result.squaredDistance = (start.x - query.x) * (start.x - query.x) + (start.y - query.y) * (start.y - query.y);
        return result;
    }
    for (size_t i = 0; i + 1 < path.size(); i++) {
        const PointFP end(path[i + 1].x, path[i + 1].y);
        PointFP q;
        const double d2 = SquaredDistanceToSegment(start.x, start.y, end.x, end.y, query.x, query.y, &q.x, &q.y);
        // The first line is taken whatever its distance, so a path with a line always yields a
        // place on it.
        if (i == 0 || d2 < result.squaredDistance) {
            result.squaredDistance = d2;
            result.nearest = q;
            // At this moment length covers only the lines before this one, so it must be read
            // before the current line is added below. With lines of 30 and 40 and the nearest
            // point 10 into the second, along is 30 + 10 = 40 and the final length is 70.
            result.along = result.length + std::sqrt((q.x - start.x) * (q.x - start.x) + (q.y - start.y) * (q.y - start.y));
            result.line = int32_t(std::min<size_t>(i, INT32_MAX));
        }
        result.length += std::sqrt((end.x - start.x) * (end.x - start.x) + (end.y - start.y) * (end.y - start.y));
        start = end;
    }
    return result;
}

// The point and line at a fraction of the path's length.
void PlaceAtFraction(const RouteSegment& segment, double fraction, TRoutePosition& position) {
    int32_t line = -1;
    position.point = segment.path.PointAtDistance(fraction * segment.path.Length(), 0, &line);
    position.lineIndex = line < 0 ? 0 : line;
}

}  // namespace

// One pass over the segments serves three kinds of query. A point takes precedence over a distance
// and a distance over a time; with none of them the position stays empty. A point query scores
// every segment from firstSection on, while the other two stop at the first segment that reaches
// the target.
TRoutePosition Route::GetPosition(std::optional<Point> point, std::optional<double> distance,
                                  std::optional<double> time, int32_t firstSection, double expectedDistance) const {
    // Only the argument that will be used is checked. A NaN would make the comparisons below false
    // and so select nothing or the wrong segment.
    if (point ? std::isnan(expectedDistance) : (distance ? std::isnan(*distance) : time && std::isnan(*time)))
        throw Result(ErrorCode::InvalidArgument);
    TRoutePosition position;
    if (!point && !distance && !time) return position;
    // A target beyond the end of the route is brought back to the route's total.
    const double targetDistance = distance ? std::min(*distance, iDistance) : 0;
    const double targetTime = time ? std::min(*time, iTime) : 0;
    const PointFP query = point ? PointFP(point->x, point->y) : PointFP();
    double startDistance = 0, startTime = 0;
    double bestScore = DBL_MAX;
    int32_t leg = 0;
    for (size_t i = 0; i < iSegments.size(); i++) {
        const RouteSegment& segment = *iSegments[i];
        // A leg begins wherever the section value changes, which is the rule LegOfSegment counts
        // by as well.
        if (i > 0 && segment.section != iSegments[i - 1]->section) ++leg;
        // The summed segment values can fall slightly short of the route's total through rounding,
        // so the last segment's end is placed beyond the target instead of being summed.
        const bool last = i + 1 == iSegments.size();
        // The last segment always reaches the target.
        const double endDistance = last ? targetDistance + 1 : startDistance + segment.distance;
        const double endTime = last ? targetTime + 1 : startTime + segment.time;
        // Segments of earlier legs are not searched, but they still add to the running sums, so
        // results are measured from the start of the whole route.
        if (leg >= firstSection) {
            if (point) {
                const TNearestOnPath near = NearestOnPath(segment.path.Points(), query);
                if (near.squaredDistance != DBL_MAX) {
                    // A path without length would divide 0 by 0; its place counts as the start of
                    // the segment.
                    const double fraction = near.length == 0 ? 0 : near.along / near.length;
                    // The path is measured in map units and the segment in its own distance, so
                    // only the fraction carries over. At 40 of 100 map units on a segment of
                    // distance 500, the place is 200 into it.
                    const double intoSegment = fraction * segment.distance;
                    const double alongRoute = startDistance + intoSegment;
                    const double fromRoute = std::sqrt(near.squaredDistance) / 32;
                    // The score weighs the gap to the expected place against the distance from the
                    // route; the lowest wins. With 3000 expected and fromRoute 2, a place at 2000
                    // scores 1 doubled plus 2 = 4, and one at 4000 scores 1 + 2 = 3 and is
                    // preferred.
                    double score = std::fabs(alongRoute - expectedDistance) / 1000;
                    if (expectedDistance > alongRoute) score *= 2;  // behind the expected place
                    score += fromRoute;
                    // On equal scores the later segment wins, so a point exactly at a joint tends
                    // to the start of the next segment rather than the end of the previous one.
                    if (score <= bestScore) {
                        bestScore = score;
                        position.segmentIndex = int32_t(i);
                        position.lineIndex = near.line;
                        position.point = near.nearest;
                        position.distanceFromRoute = fromRoute;
                        position.distanceAlongRoute = alongRoute;
                        position.distanceIntoSegment = intoSegment;
                        position.timeIntoSegment = fraction * segment.time;
                        position.timeAlongRoute = startTime + position.timeIntoSegment;
                    }
                }
            } else if (distance ? endDistance >= targetDistance : endTime >= targetTime) {
                // With segments of distance 300 and 500, a target of 400 lies 100 into the second,
                // at fraction 0.2, and so 0.2 of its time into it. A target of exactly 300 stays
                // at the end of the first.
                position.segmentIndex = int32_t(i);
                double fraction = 0;
                if (distance) {
                    position.distanceAlongRoute = targetDistance;
                    position.distanceIntoSegment = targetDistance - startDistance;
                    // A segment without distance keeps fraction 0, which avoids a division by
                    // zero; the time branch does the same.
                    if (segment.distance > 0) fraction = position.distanceIntoSegment / segment.distance;
                    position.timeIntoSegment = fraction * segment.time;
                    position.timeAlongRoute = startTime + position.timeIntoSegment;
                } else {
                    position.timeAlongRoute = targetTime;
                    position.timeIntoSegment = targetTime - startTime;
                    if (segment.time > 0) fraction = position.timeIntoSegment / segment.time;
                    position.distanceIntoSegment = fraction * segment.distance;
                    position.distanceAlongRoute = startDistance + position.distanceIntoSegment;
                }
                PlaceAtFraction(segment, fraction, position);
                break;
            }
        }
        startDistance += segment.distance;
        startTime += segment.time;
    }
    // The heading is worked out once, for the segment finally chosen. An empty position has no
    // segment to index.
    if (!position.Empty()) position.heading = HeadingAt(*iSegments[size_t(position.segmentIndex)], position.lineIndex);
    return position;
}

TRoutePosition Route::NearestPosition(Point point, int32_t firstSection, double expectedDistance) const {
    return GetPosition(point, std::nullopt, std::nullopt, firstSection, expectedDistance);
}

// The expected distance is used only for points, so the 0 passed here has no effect; first section
// 0 admits every segment.
TRoutePosition Route::PositionAtDistance(double distance) const {
    return GetPosition(std::nullopt, distance, std::nullopt, 0, 0);
}

TRoutePosition Route::PositionAtTime(double time) const {
    return GetPosition(std::nullopt, std::nullopt, time, 0, 0);
}

// An index past the end gives the leg of the last segment, and a route without segments gives 0.
int32_t Route::LegOfSegment(size_t index) const {
    int32_t leg = 0;
    for (size_t i = 1; i <= index && i < iSegments.size(); i++)
        if (iSegments[i]->section != iSegments[i - 1]->section) ++leg;
    return leg;
}

int32_t Route::WaypointsBeforeLeg(int32_t leg) const {
    // Without a stored list, legs and waypoints correspond one to one, so the leg number is the
    // answer.
    if (leg < 0 || iWaypointsBeforeLegs.empty()) return leg;
    const size_t last = iWaypointsBeforeLegs.size() - 1;
    if (size_t(leg) <= last) return iWaypointsBeforeLegs[size_t(leg)];
    // Each leg beyond those set starts one waypoint after the one before it.
    const int64_t beyond = int64_t(iWaypointsBeforeLegs[last]) + leg - int64_t(last);
    // For stored values 0, 2, 3 and leg 5, the result is 3 + 5 - 2 = 6. The sum is formed in 64
    // bits and capped, so it cannot wrap.
    return int32_t(std::min<int64_t>(beyond, INT32_MAX));
}

}  // namespace OrvalisCore
