// Traffic information through the framework: speed limits and closures for stretches of
// road, areas, circles, rectangles and areas bounded by roads, handed to the navigator's
// router and each shown as one object of layer "traffic" in the default in-memory
// database. The display object's identifier is the router's identifier of the
// information, so that one identifier deletes both.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Geodesic.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/LocationRef.h"
#include "routing/route/NearestRoad.h"
#include "routing/route/TrafficInfo.h"

namespace OrvalisCore {

namespace {

constexpr double kNoLimit = 255;
// Every vehicle type but "other": what the router reads vehicle types 0 as.
constexpr uint32_t kAllVehicleTypes = 0;

void Check(uint32_t code) {
    if (code != ErrorCode::None) throw Result(code);
}

// The speed the router receives: 0 for closures, at most 255 (no limit). A speed that is
// not a number limits nothing and is refused before anything changes.
double LimitedSpeed(double speed) {
    if (std::isnan(speed)) throw Result(ErrorCode::InvalidArgument);
    return speed < 0 ? 0 : std::min(speed, kNoLimit);
}

// The display object's feature information: the default one with the limited speed,
// rounded, in sub-type bits 0 to 7 and the side of the road (1 right, 2 left, 0 for areas)
// in bits 8 and 9.
uint32_t TrafficFeatureInfo(double limitedSpeed, uint32_t side) {
    const uint32_t rounded = uint32_t(std::floor(limitedSpeed + 0.5));
    return FeatureInfo::DefaultValue | ((rounded | side << 8) << 21);
}

TContourSet ContourSetOf(const MContour& contour, bool closed) {
    TContourSet set(CoordinateType::MapUnits, closed);
    std::vector<OutlinePointFP>& points = set.contours[0];
    points.reserve(contour.PointCount());
    for (size_t i = 0; i < contour.PointCount(); ++i) {
        const OutlinePoint p = contour.Point(i);
        points.push_back(OutlinePointFP(p.x, p.y));
    }
    return set;
}

}  // namespace

// Runs the router step after the display object was inserted; when it fails the object is
// removed again, so that nothing is shown that the router does not hold, and the caller's
// identifier is given back.
template <class F>
void Framework::AddToRouterOrRemove(uint64_t& id, uint64_t callerId, F&& addToRouter) {
    try {
        addToRouter();
    } catch (...) {
        uint64_t count = 0;
        DeleteObjects(0, id, id, count, Text());
        id = callerId;
        throw;
    }
}

// The path along the roads through the points (map units), found with the router's own
// traffic information switched off so that it does not bend the path.
void Framework::PathThroughPoints(const TContourSet& points, Contour& path, std::vector<TArcRef>* roads) {
    const std::vector<OutlinePointFP>& p = points.contours[0];
    Router::CRouter& router = iNavigator->GetRouter();
    const bool previous = router.EnableTrafficInfo(false);
    try {
        iNavigator->GetPathThroughPoints(&p[0].x, &p[0].y, sizeof(OutlinePointFP), p.size(), path, roads, true);
    } catch (...) {
        router.EnableTrafficInfo(previous);
        throw;
    }
    router.EnableTrafficInfo(previous);
}

uint32_t Framework::AddTrafficInfo(uint64_t& id, const TrafficInfo& info, const TLocationRef& location) {
    return Guarded([&] {
        if (!(info.speed < kNoLimit) ||
            location.orientation == 2 || location.orientation == 3)
            throw Result(ErrorCode::Unimplemented);
        EnsureNavigator();
        const TContourSet& geometry = location.geometry;
        switch (LocationRefType(location.type)) {
        case LocationRefType::Line:
            Check(AddLineSpeedLimit(id, geometry, info.speed, info.vehicleTypes));
            break;
        case LocationRefType::Circle: {
            if (geometry.contours.empty() || geometry.contours[0].size() != 1) throw Result(ErrorCode::InvalidArgument);
            const double radius = location.radius;
            // The radius must be positive and, in map units, within the int32 range.
            if (!(radius > 0 && radius * 32 < 2147483647.5)) throw Result(ErrorCode::InvalidArgument);
            PointFP centre(geometry.contours[0][0].x, geometry.contours[0][0].y);
            ConvertCoordsOrThrow(centre.x, centre.y, geometry.coordinateType, CoordinateType::Degrees);
            // The radius is measured on the ground, as OpenLR measures it, not in projected
            // metres: each corner lies that far from the centre along the ellipsoid, the
            // first due east and the others anticlockwise.
            const int32_t sides = std::max(int32_t(2 * std::numbers::pi * radius) / 500, 8);
            TContourSet circle(CoordinateType::Degrees, true);
            for (int32_t i = 0; i < sides; ++i) {
                const PointFP corner = GeodesicDestination(centre, 90 - 360.0 * i / sides, radius);
                circle.contours[0].push_back(OutlinePointFP(corner.x, corner.y));
            }
            Check(AddPolygonSpeedLimit(id, circle, info.speed, info.vehicleTypes));
            break;
        }
        case LocationRefType::Rectangle: {
            if (geometry.contours.empty() || geometry.contours[0].size() != 2) throw Result(ErrorCode::InvalidArgument);
            const OutlinePointFP& a = geometry.contours[0][0];
            const OutlinePointFP& b = geometry.contours[0][1];
            const RectFP rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
            Check(AddPolygonSpeedLimit(id, TContourSet(rect, geometry.coordinateType), info.speed,
                                       info.vehicleTypes));
            break;
        }
        case LocationRefType::Polygon:
            Check(AddPolygonSpeedLimit(id, geometry, info.speed, info.vehicleTypes));
            break;
        case LocationRefType::ClosedLine:
            Check(AddClosedLineSpeedLimit(id, geometry, info.speed, info.vehicleTypes));
            break;
        default:
            // Geo-coordinates and points along or beside roads close no road; other types are
            // unknown.
            throw Result(ErrorCode::Unimplemented);
        }
    });
}

uint32_t Framework::AddLineSpeedLimit(uint64_t& id, const TContourSet& line, double speed, uint32_t vehicleTypes) {
    const uint64_t callerId = id;
    return Guarded([&] {
        if (line.contours.size() != 1 || line.contours[0].size() < 2) throw Result(ErrorCode::InvalidArgument);
        const double limited = LimitedSpeed(speed);
        EnsureNavigator();
        TContourSet points = line;
        points.closed = false;
        Check(ConvertGeometryCoords(points, CoordinateType::MapUnits));

        // Which side of the road traffic keeps to comes from the road nearest to the start.
        TNearestRoadInfo nearest;
        const OutlinePointFP& first = points.contours[0][0];
        OrvalisCore::FindNearestRoad(*iMap, iLocale, nearest, &iCurrentProfiles[0], {first.x, first.y}, -1,
                                     &iLocationMatchParams);
        const FeatureInfo road = nearest.featureInfo;
        const uint32_t side = road.IsRoute() && road.DriveOnLeft() ? 2 : 1;

        Contour path;
        std::vector<TArcRef> roads;
        PathThroughPoints(points, path, &roads);
        Check(InsertMapObject(0, Text(u"traffic"), ContourSetOf(path, false), Text(),
                              TrafficFeatureInfo(limited, side), id, true));
        AddToRouterOrRemove(id, callerId, [&] {
            iNavigator->AddTrafficInfoForRoads(int64_t(id), roads, limited, vehicleTypes);
        });
    });
}

uint32_t Framework::AddPolygonSpeedLimit(uint64_t& id, const TContourSet& polygon, double speed,
                                         uint32_t vehicleTypes) {
    const uint64_t callerId = id;
    return Guarded([&] {
        if (!polygon.closed) throw Result(ErrorCode::InvalidArgument);
        const double limited = LimitedSpeed(speed);
        EnsureNavigator();
        Check(InsertMapObject(0, Text(u"traffic"), polygon, Text(), TrafficFeatureInfo(limited, 0), id, true));
        AddToRouterOrRemove(id, callerId, [&] {
            const Outline outline = ContourSetToOutline(polygon);
            iNavigator->AddTrafficInfoForPolygon(int64_t(id), outline, limited, vehicleTypes);
        });
    });
}

uint32_t Framework::AddClosedLineSpeedLimit(uint64_t& id, const TContourSet& points, double speed,
                                            uint32_t vehicleTypes) {
    const uint64_t callerId = id;
    return Guarded([&] {
        if (points.contours.size() != 1 || points.contours[0].size() < 3) throw Result(ErrorCode::InvalidArgument);
        const double limited = LimitedSpeed(speed);
        EnsureNavigator();
        // The ring closed once: a caller's repeated first point is not added again.
        TContourSet ring = points;
        std::vector<OutlinePointFP>& corners = ring.contours[0];
        const OutlinePointFP& start = corners.front();
        if (!(corners.back().x == start.x && corners.back().y == start.y)) corners.push_back(start);
        ring.closed = true;
        if (ring.coordinateType != CoordinateType::MapUnits) {
            const WritableCoordSet coords{&corners[0].x, &corners[0].y, sizeof(OutlinePointFP), corners.size()};
            Check(ConvertCoords(coords, ring.coordinateType, CoordinateType::MapUnits));
            ring.coordinateType = CoordinateType::MapUnits;
        }
        Contour path;
        PathThroughPoints(ring, path, nullptr);
        Check(InsertMapObject(0, Text(u"traffic"), ContourSetOf(path, true), Text(), TrafficFeatureInfo(limited, 0),
                              id, true));
        AddToRouterOrRemove(id, callerId, [&] {
            // The area the roads enclose.
            iNavigator->AddTrafficInfoForPolygon(int64_t(id), path, limited, vehicleTypes);
        });
    });
}

uint32_t Framework::AddForbiddenArea(uint64_t& id, const TContourSet& polygon) {
    return AddPolygonSpeedLimit(id, polygon, 0, kAllVehicleTypes);
}

uint32_t Framework::DeleteTrafficInfo(uint64_t id) {
    return Guarded([&] {
        uint64_t count = 0;
        Check(DeleteObjects(0, id, id, count, Text()));
        if (CNavigator* navigator = Navigator()) navigator->DeleteTrafficInfo(int64_t(id));
    });
}

void Framework::ClearTrafficInfo() {
    if (CNavigator* navigator = Navigator()) navigator->ClearTrafficInfo();
}

bool Framework::UseTrafficInfo(bool use) {
    EnsureNavigator();
    return iNavigator->GetRouter().EnableTrafficInfo(use);
}

double Framework::TrafficInfoSpeed(double x, double y, int32_t coordinateType, uint32_t vehicleTypes) {
    CNavigator* navigator = Navigator();
    if (!navigator) return kNoLimit;
    try {
        // A failed conversion leaves the point as it was; the search then finds what is there.
        ConvertCoords(x, y, coordinateType, CoordinateType::MapUnits);
        const Point point(RoundChecked(x, ErrorCode::InvalidArgument), RoundChecked(y, ErrorCode::InvalidArgument));
        return navigator->GetTrafficInfoNearPoint(point, vehicleTypes, 0);
    } catch (...) {
        return kNoLimit;
    }
}

}  // namespace OrvalisCore
