// Compass headings and geodesic azimuths as map directions.

#include <cmath>
#include <numbers>

#include "base/Geodesic.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapDataBase.h"
#include "routing/route/RoadMatch.h"

namespace OrvalisCore {

namespace {

// The point in degrees, from degrees or map units.
PointFP ToDegrees(const CMapDataBase& db, double x, double y, int32_t coordinateType) {
    if (coordinateType == CoordinateType::Degrees) return PointFP(x, y);
    PointFP degrees;
    db.MapUnitsToDegrees(PointFP(x, y), degrees.x, degrees.y);
    return degrees;
}

}  // namespace

Point HeadingToMapVector(const CMapDataBase& db, double x, double y, int32_t coordinateType, double heading,
                         double* angle) {
    if (!std::isfinite(heading) || !std::isfinite(x) || !std::isfinite(y)) throw Result(ErrorCode::InvalidArgument);
    if ((coordinateType != CoordinateType::Degrees && coordinateType != CoordinateType::MapUnits) || heading < -360 ||
        heading > 360)
        return Point(0, 0);
    PointFP degrees = ToDegrees(db, x, y, coordinateType);
    // North is taken 0.01 degrees further on, short of the pole where the map may end.
    double northLatitude = degrees.y + 0.01;
    if (northLatitude >= 85) {
        degrees.y = 84.99;
        northLatitude = 85;
    }
    PointFP p(x, y);
    if (coordinateType == CoordinateType::Degrees) db.DegreesToMapUnits(degrees.x, degrees.y, p);
    PointFP q;
    db.DegreesToMapUnits(degrees.x, northLatitude, q);
    const PointFP d = q - p;
    // The angle from map up to true north, anticlockwise.
    const double north = d.x == 0 && d.y == 0 ? 0 : std::atan2(-d.x, d.y);
    const double a = std::fmod(north + (360 - heading) * std::numbers::pi / 180, 2 * std::numbers::pi);
    if (angle) *angle = a;
    return Point(Round(-1024 * std::sin(a)), Round(1024 * std::cos(a)));
}

double GetAzimuth(const CMapDataBase& db, double x1, double y1, double x2, double y2, int32_t coordinateType) {
    if (coordinateType != CoordinateType::Degrees && coordinateType != CoordinateType::MapUnits) return 0;
    const PointFP a = ToDegrees(db, x1, y1, coordinateType), b = ToDegrees(db, x2, y2, coordinateType);
    return GeodesicAzimuth(a.x, a.y, b.x, b.y);
}

}  // namespace OrvalisCore
