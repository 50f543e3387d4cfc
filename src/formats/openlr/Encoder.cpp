/*
 * Turns locations given as coordinates into OpenLR references by preparing the input and handing
 * it to the Write methods. Lines and points on a road are first planned as a shortest car route
 * through the framework, and the route is what gets written. Circles, rectangles, grids, polygons
 * and plain coordinates need no route and are only converted to degrees. Failure codes from the
 * framework are thrown as Result before the Write call, so a location that cannot be prepared
 * never reaches it.
 */
#include "formats/openlr/Encoder.h"

#include <utility>

#include "base/Result.h"
#include "base/Rounding.h"
#include "formats/openlr/EncoderFramework.h"
#include "geometry/ClipRegion.h"
#include "routing/route/NearestRoad.h"
#include "routing/route/Route.h"
#include "routing/route/RoutePointList.h"
#include "routing/route/RouteProfile.h"

namespace OrvalisCore::OpenLR {

namespace {

// Bridges the framework's returned codes to exceptions: 0 is success, and any other code is thrown
// unchanged.
void ThrowIfFailed(uint32_t code) {
    if (code != 0) throw Result(code);
}

// Locations along roads follow the shortest car route.
RouteProfile ShortestCarProfile() {
    RouteProfile profile(RouteProfileType::Car);
    profile.shortest = true;
    return profile;
}

// Checks two kinds of failure: a code from the framework is passed on as it is, while code 0 with
// a null route becomes NoRouteAvailable. Callers can therefore dereference the result without a
// test.
std::unique_ptr<Route> PlanRoute(MEncoderFramework& framework, const TRoutePointList& points) {
    uint32_t code = 0;
    std::unique_ptr<Route> route = framework.CreateRoute(code, ShortestCarProfile(), points);
    ThrowIfFailed(code);
    if (!route) throw Result(ErrorCode::NoRouteAvailable);
    return route;
}

std::vector<PointFP> PointsOf(const CoordSet& points) {
    RequireCoordSet(points);
    std::vector<PointFP> result;
    for (uint64_t i = 0; i < points.count; ++i) result.emplace_back(points.X(i), points.Y(i));
    return result;
}

}  // namespace

// The point is taken by value and converted in place, so the caller's copy keeps its original
// coordinates.
Point2<double> CEncoder::ToDegrees(Point2<double> point, int32_t coordinateType) const {
    ThrowIfFailed(iFramework->ConvertCoords(point.x, point.y, coordinateType, CoordinateType::Degrees));
    return point;
}

std::unique_ptr<Route> CEncoder::RouteThroughPoints(const CoordSet& coords, int32_t coordinateType, bool closed) {
    // The minimum counts the points as given, before the closing one is added. A closed line of A,
    // B, C is routed as A, B, C, A; one given as A, B, C, A already ends where it starts and stays
    // at four points.
    if (coords.count < (closed ? 3u : 2u)) throw Result(ErrorCode::InvalidArgument);
    std::vector<PointFP> points = PointsOf(coords);
    // A closed line returns to its first point; NaN counts as different.
    if (closed && !(points.front().x == points.back().x && points.front().y == points.back().y))
        points.push_back(points.front());
    const TRoutePointList list(coordinateType, points, TRoadMatchParams());
    // Every point must have a road near it before the route is planned.
    for (const PointFP& p : points) {
        TNearestRoadInfo info;
        ThrowIfFailed(iFramework->FindNearestRoad(info, p.x, p.y, coordinateType, -1, false));
    }
    std::unique_ptr<Route> route = PlanRoute(*iFramework, list);
    if (closed) {
        // A closed line runs from its first point round to it: nothing lies beyond its ends.
        route->StartRoad() = TRouteEndRoad();
        route->EndRoad() = TRouteEndRoad();
    }
    return route;
}

void CEncoder::EncodeLine(const MString& id, const CoordSet& points, int32_t coordinateType) {
    const std::unique_ptr<Route> route = RouteThroughPoints(points, coordinateType, false);
    WriteLine(id, *route);
}

void CEncoder::EncodeClosedLine(const MString& id, const CoordSet& points, int32_t coordinateType) {
    const std::unique_ptr<Route> route = RouteThroughPoints(points, coordinateType, true);
    WriteClosedLine(id, *route);
}

void CEncoder::EncodeGeoCoordinate(const MString& id, Point2<double> point, int32_t coordinateType) {
    WriteGeoCoordinate(id, ToDegrees(point, coordinateType));
}

void CEncoder::EncodePointAlongLine(const MString& id, Point2<double> point, int32_t coordinateType, int32_t sideOfRoad,
                                    int32_t orientation) {
    EncodePointOnRoad(id, point, nullptr, coordinateType, sideOfRoad, orientation);
}

void CEncoder::EncodePoiWithAccessPoint(const MString& id, Point2<double> accessPoint, Point2<double> pointOfInterest,
                                        int32_t coordinateType, int32_t sideOfRoad, int32_t orientation) {
    EncodePointOnRoad(id, accessPoint, &pointOfInterest, coordinateType, sideOfRoad, orientation);
}

void CEncoder::EncodePointOnRoad(const MString& id, Point2<double> point, const Point2<double>* pointOfInterest,
                                 int32_t coordinateType, int32_t sideOfRoad, int32_t orientation) {
    // From here on point is in map units, which is why the calls below pass MapUnits instead of
    // coordinateType. The point of interest is still in the caller's system and is converted
    // separately, to degrees.
    ThrowIfFailed(iFramework->ConvertCoords(point.x, point.y, coordinateType, CoordinateType::MapUnits));
    const Point location(RoundChecked(point.x, ErrorCode::InvalidArgument),
                         RoundChecked(point.y, ErrorCode::InvalidArgument));
    Point2<double> poi;
    if (pointOfInterest) poi = ToDegrees(*pointOfInterest, coordinateType);

    TNearestRoadInfo road;
    ThrowIfFailed(iFramework->FindNearestRoad(road, point.x, point.y, CoordinateType::MapUnits, -1, false));
    // Without this test PointCount() - 1 would wrap around for an empty path.
    if (road.path.PointCount() == 0) throw Result(ErrorCode::NotFound);
    // The whole road through the point: its segment boundaries then fall on the point.
    const OutlinePoint first = road.path.Point(0), last = road.path.Point(road.path.PointCount() - 1);
    // The nearest point on the road is the middle via point, while the location handed to the
    // writer is the caller's own point, rounded.
    const std::vector<PointFP> through{PointFP(first.x, first.y), PointFP(road.nearestPoint.x, road.nearestPoint.y),
                                       PointFP(last.x, last.y)};
    const std::unique_ptr<Route> route =
        PlanRoute(*iFramework, TRoutePointList(CoordinateType::MapUnits, through, TRoadMatchParams()));
    WritePointAlongLine(id, *route, location, pointOfInterest ? &poi : nullptr, sideOfRoad, orientation);
}

// Only the centre is converted; the radius is passed on as given.
void CEncoder::EncodeCircle(const MString& id, Point2<double> centre, int32_t coordinateType, double radius) {
    WriteCircle(id, ToDegrees(centre, coordinateType), radius);
}

void CEncoder::EncodeRectangle(const MString& id, Point2<double> lowerLeft, Point2<double> upperRight,
                               int32_t coordinateType) {
    WriteRectangle(id, ToDegrees(lowerLeft, coordinateType), ToDegrees(upperRight, coordinateType));
}

void CEncoder::EncodeGrid(const MString& id, Point2<double> lowerLeft, Point2<double> upperRight,
                          int32_t coordinateType, int32_t columns, int32_t rows) {
    WriteGrid(id, ToDegrees(lowerLeft, coordinateType), ToDegrees(upperRight, coordinateType), columns, rows);
}

void CEncoder::EncodePolygon(const MString& id, const CoordSet& points, int32_t coordinateType) {
    // Unlike a closed line, the corners are passed on as given, with no closing point added. All
    // are converted before the write, so one failing corner stops the whole polygon.
    if (points.count < 3) throw Result(ErrorCode::InvalidArgument);
    std::vector<Point2<double>> corners = PointsOf(points);
    for (Point2<double>& p : corners) p = ToDegrees(p, coordinateType);
    WritePolygon(id, corners);
}

}  // namespace OrvalisCore::OpenLR
