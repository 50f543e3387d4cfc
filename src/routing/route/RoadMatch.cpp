// TRouterWaypoint::MatchRoad: how well a road suits a waypoint. The score is the distance
// in metres, lowered for a road running in the waypoint's heading or carrying the street
// name asked for, raised for a road of another name.

#include <cfloat>
#include <cmath>
#include <numbers>

#include "base/Result.h"
#include "base/String.h"
#include "geometry/Line.h"
#include "geometry/Path.h"
#include "mapdata/MapObject.h"
#include "routing/route/RoadMatch.h"
#include "routing/route/RouterWaypoint.h"

namespace OrvalisCore {

namespace {

constexpr double kPi = std::numbers::pi;

// An angle brought into [-pi, pi] from within one turn of it.
double Wrapped(double a) {
    // One correction is enough because two angles from atan2 differ by at most a full turn: 3 -
    // (-3) = 6 becomes about -0.28.
    if (a > kPi) return a - 2 * kPi;
    if (a < -kPi) return a + 2 * kPi;
    return a;
}

}  // namespace

// Scores the path line by line and returns the lowest score, so a farther line can win when its
// adjustment is the better one.
double TRouterWaypoint::MatchRoad(const MContour& path, const MapObject* road, const MString* streetName,
                                  TRoadMatchResult* result) const {
    if (result) *result = TRoadMatchResult();
    const bool headingKnown = HasHeading();
    const double h = headingKnown ? std::atan2(double(heading.y), double(heading.x)) : 0;
    const bool nameGiven = streetName && !streetName->IsEmpty();

    TRoadMatchParams params = roadMatchParams;
    params.Normalize();
    const double locationAccuracy = params.locationAccuracy;
    const double headingAccuracy = params.headingAccuracy * kPi / 180;
    const double maxRoadDistance = params.maxRoadDistance;
    // A NaN limit would make the comparisons below false and so let lines at any distance through.
    if (std::isnan(locationAccuracy) || std::isnan(headingAccuracy) || std::isnan(maxRoadDistance))
        throw Result(ErrorCode::InvalidArgument);

    bool oneWay = false, wrongWay = false, driveOnLeft = false;
    if (road && road->GetFeatureInfo().IsRoute()) {
        const FeatureInfo info = road->GetFeatureInfo();
        oneWay = info.OneWay();
        wrongWay = info.WrongWay();
        driveOnLeft = info.DriveOnLeft();
    }
    // Compared with the street name only beyond the location accuracy; read once.
    const Text label = road ? road->Label() : Text();

    const size_t count = path.PointCount();
    if (count < 2) return DBL_MAX;
    double best = DBL_MAX, bestAdjustment = 0;
    for (size_t i = 1; i < count; ++i) {
        const OutlinePoint a = path.Point(i - 1), b = path.Point(i);
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        if (dx == 0 && dy == 0) continue;
        PointFP nearest;
        // Dividing by 32 turns map units into metres: 320 units away is 10 m.
        const double d =
            std::sqrt(SquaredDistanceToSegment(a.x, a.y, b.x, b.y, point.x, point.y, &nearest.x, &nearest.y)) / 32;
        if (d > maxRoadDistance) continue;

        bool agrees = false;
        if (headingKnown && d <= locationAccuracy) {
            const double e = std::atan2(dy, dx);
            // f is the heading error when the line is travelled from b to a. Half a turn is taken
            // off or added, whichever keeps the angle in range for Wrapped. With e at 90 degrees
            // and h at -90, forwards is 180 while f is 0.
            const double f = Wrapped((e >= 0 ? e - kPi : e + kPi) - h);
            const double forwards = Wrapped(e - h);
            if (oneWay)
                agrees = wrongWay ? std::abs(f) <= headingAccuracy : std::abs(forwards) <= headingAccuracy;
            else
                agrees = std::abs(forwards) <= headingAccuracy || std::abs(f) <= headingAccuracy;
        }
        double adjustment = 0;
        if (d <= locationAccuracy) {
            if (agrees) adjustment = -0.95 * d;
        } else if (nameGiven && !label.IsEmpty()) {
            adjustment = label.Compare(*streetName, TCompareFlags(TCompareFlags::FoldCase)) == 0 ? -0.5 * d : 0.5 * d;
        }

        const double score = d + adjustment;
        if (score < best) {
            best = score;
            bestAdjustment = adjustment;
            if (result) {
                result->nearestPoint = nearest;
                // The cross product is positive when the waypoint lies left: for a line running
                // east (dx 10, dy 0) and a waypoint 5 units above it, it is 50.
                result->onLeft = dx * (double(point.y) - a.y) - dy * (double(point.x) - a.x) > 0;
                // A two-way road is taken forwards when the waypoint lies on the side traffic
                // drives on; a one-way road follows its flag wherever the waypoint lies.
                const bool forwards = oneWay ? !wrongWay : result->onLeft == driveOnLeft;
                const bool reversed = road && !forwards;
                result->direction =
                    reversed ? DirectionBetween(b.ToPoint(), a.ToPoint()) : DirectionBetween(a.ToPoint(), b.ToPoint());
            }
        }
    }
    if (best == DBL_MAX) {
        if (result) *result = TRoadMatchResult();
        return DBL_MAX;
    }
    if (result) result->adjustment = bestAdjustment;
    return best;
}

}  // namespace OrvalisCore
