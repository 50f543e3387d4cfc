// The road nearest to a point: the roads within reach gathered under the profile and scored
// as a waypoint at the point scores them.

#include "routing/route/NearestRoad.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapObject.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/RoadGathering.h"
#include "routing/route/RoadLine.h"
#include "routing/route/RoadMatch.h"
#include "routing/route/RouteProfile.h"
#include "routing/route/RouterWaypoint.h"

namespace OrvalisCore {

// Gathers candidates from a square round the point, scores each as a waypoint would and copies the
// winner out. The result is built in a local and moved into info at the end, so an error after the
// reset leaves info at its defaults.
void FindNearestRoad(const CMap& map, const std::string& locale, TNearestRoadInfo& info, const RouteProfile* profile,
                     Point2<double> point, double heading, const TRoadMatchParams* matchParams) {
    info = TNearestRoadInfo();
    TRoadMatchParams params = matchParams ? *matchParams : TRoadMatchParams();
    params.Normalize();
    // NaN would fail the heading >= 0 test below and pass for no heading, so it is refused here.
    if (std::isnan(heading)) throw Result(ErrorCode::InvalidArgument);

    TRouterWaypoint waypoint;
    waypoint.point = Point(RoundChecked(point.x, uint32_t(ErrorCode::InvalidArgument)),
                           RoundChecked(point.y, uint32_t(ErrorCode::InvalidArgument)));
    waypoint.roadMatchParams = params;

    // The square of the maximum road distance, saturated at the int32 range.
    const double reach = params.maxRoadDistance * 32;
    // A maximum distance of 100 gives a reach of 3200 map units and a square 6400 wide. Clamping
    // cuts the square off at the edge of the range instead of failing.
    const Rect rect(RoundClamped(point.x - reach), RoundClamped(point.y - reach), RoundClamped(point.x + reach),
                    RoundClamped(point.y + reach));

    const RouteProfile car(RouteProfileType::Car);
    const TCompiledRouteProfile compiled(profile ? *profile : car, nullptr, false, nullptr);
    const CMapDataBaseArray& dataSet = map.DataSet();
    std::vector<CMapDataBase*> dataBases;
    for (size_t i = 0; i < dataSet.Count(); ++i) dataBases.push_back(&dataSet[i]);
    std::vector<std::unique_ptr<MapObject>> roads;
    uint64_t pointCount = 0;
    // Ferries are let in, roads barred to the vehicle are not. The area is a square, so a road in
    // its corner can lie further away than the reach.
    GetRoadObjectsInRect(dataBases, roads, rect, pointCount, &compiled, true, false);
    if (roads.empty()) throw Result(ErrorCode::NotFound);

    const CMapDataBase& first = dataSet[0];  // roads were found, so there is one
    // Has to be set before the scoring loop uses the waypoint; a negative heading leaves the
    // waypoint's default.
    if (heading >= 0) waypoint.heading = HeadingToMapVector(first, waypoint.point.x, waypoint.point.y, 2, heading);

    // The lowest score wins; of equal scores the first road stays.
    const MapObject* best = nullptr;
    // A score of DBL_MAX or NaN fails the strict comparison, so roads may have been found and best
    // still be null.
    double bestScore = DBL_MAX;
    TRoadMatchResult bestMatch;
    for (const auto& road : roads) {
        TRoadMatchResult match;
        const double score = waypoint.MatchRoad(RoadLine(*road), road.get(), nullptr, &match);
        if (score < bestScore) {
            bestScore = score;
            best = road.get();
            bestMatch = match;
        }
    }
    if (!best) throw Result(ErrorCode::NotFound);

    TNearestRoadInfo found;
    // The heading is taken from the rounded point, and the direction is added in doubles so that
    // the sum cannot overflow an int32.
    const Point nearest(RoundClamped(bestMatch.nearestPoint.x), RoundClamped(bestMatch.nearestPoint.y));
    found.nearestPoint = nearest;
    found.direction = Point2<double>(bestMatch.direction.x, bestMatch.direction.y);
    found.heading = GetAzimuth(first, nearest.x, nearest.y, double(nearest.x) + bestMatch.direction.x,
                               double(nearest.y) + bestMatch.direction.y, 2);
    // The score less the heading and name adjustment is the plain distance.
    found.distance = bestScore - bestMatch.adjustment;

    uint32_t bits = best->GetFeatureInfo().Value();
    const ContourView path = RoadLine(*best);
    const size_t count = path.PointCount();
    const bool againstStorage = best->GetFeatureInfo().IsRoute() && (bits & FeatureInfo::OneWayBit) != 0 &&
                                (bits & FeatureInfo::WrongWayBit) != 0;
    // With four points, a reversed path takes the indexes 3, 2, 1, 0.
    for (size_t i = 0; i < count; ++i) found.path.AppendPoint(path.Point(againstStorage ? count - 1 - i : i));
    // The path now runs in the direction of travel, so a bit left set would make a reader turn it
    // round again.
    if (againstStorage) bits &= ~FeatureInfo::WrongWayBit;
    found.featureInfo = FeatureInfo::FromValue(bits);
    const char* const language = locale.c_str();
    found.name = String(best->LocalizedStringAttribute(String(), language));
    found.ref = String(best->LocalizedStringAttribute(String(u"ref"), language));
    info = std::move(found);
}

}  // namespace OrvalisCore
