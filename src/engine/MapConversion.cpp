// Conversion of points between degrees, display pixels, map units and map metres.

#include <cmath>

#include "base/Geodesic.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/Projection.h"
#include "graphics/GraphicsContext.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/TerrainHeight.h"

namespace OrvalisCore {

namespace {

// Converts points between the coordinate types with map units as the common middle step:
// ToMapUnits brings a point in from any type, FromMapUnits takes it out to any type, and the
// public conversions chain the two. Degrees and map metres depend on the data set's first
// database, display pixels on the view transform and, when given, a perspective context. The
// array, single-point and contour forms all describe their memory as a coordinate set and end in
// ConvertCoords. Nothing here changes the view or takes the map's mutex.
void RequireCoordinateType(int32_t type) {
    if (type < CoordinateType::Degrees || type > CoordinateType::MapMetres) throw Result(ErrorCode::InvalidArgument);
}

}  // namespace

void CMap::ToMapUnits(PointFP& p, int32_t type, GraphicsContext* context) const {
    switch (type) {
    case CoordinateType::Degrees: {
        PointFP map;
        FirstDataBase().DegreesToMapUnits(p.x, p.y, map);
        p = map;
        break;
    }
    case CoordinateType::DisplayPixels:
        if (context) {
            // The perspective lies on top of the view transform, so it is undone first, the
            // reverse of the order in FromMapUnits. A nonzero code from the context is passed on
            // as the Result.
            if (const int32_t code = context->UnprojectPoint(p, 0)) throw Result(uint32_t(code));
            PointFP map;
            iViewTransform.DisplayToMap(p, map, false);
            p = map;
        } else {
            // The view transform counts display positions in 1/64 pixel, so pixel 10 enters the
            // matrix as 640.
            const TAffineTransform& t = iViewTransform.DisplayToMapTransform();
            const double x = p.x * 64;
            const double y = p.y * 64;
            p = PointFP(t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty);
        }
        break;
    case CoordinateType::MapUnits:
        break;
    case CoordinateType::MapMetres:
        FirstDataBase().MetersToMapUnits(p.x, p.y);
        break;
    default:
        throw Result(ErrorCode::InvalidArgument);
    }
}

void CMap::FromMapUnits(PointFP& p, int32_t type, GraphicsContext* context) const {
    switch (type) {
    case CoordinateType::Degrees: {
        PointFP degrees;
        FirstDataBase().MapUnitsToDegrees(p, degrees.x, degrees.y);
        p = degrees;
        break;
    }
    case CoordinateType::DisplayPixels:
        if (context) {
            PointFP display;
            iViewTransform.MapToDisplay(p, display, false);
            // Whatever code the context reports, the caller sees ProjectionOverflow; the other
            // direction keeps the context's own code.
            if (context->ProjectPoint(display, 0) != 0) throw Result(ErrorCode::ProjectionOverflow);
            p = display;
        } else {
            const TAffineTransform& t = iViewTransform.MapToDisplayTransform();
            // The matrix yields 1/64 pixels, so 640 comes out as pixel 10. Both coordinates are
            // computed from the old p before it is replaced.
            p = PointFP((t.a * p.x + t.c * p.y + t.tx) / 64, (t.b * p.x + t.d * p.y + t.ty) / 64);
        }
        break;
    case CoordinateType::MapUnits:
        break;
    case CoordinateType::MapMetres:
        FirstDataBase().MapUnitsToMeters(p.x, p.y);
        break;
    default:
        throw Result(ErrorCode::InvalidArgument);
    }
}

void CMap::ConvertCoords(const WritableCoordSet& coords, int32_t fromType, int32_t toType,
                         GraphicsContext* context) const {
    // Both types are checked before the shortcut for equal types, so an unknown type fails even
    // when there is nothing to convert.
    RequireCoordinateType(fromType);
    RequireCoordinateType(toType);
    if (fromType == toType) return;
    // Degrees to and from map units, the bulk of conversions, go straight to the projection.
    const Projection* projection = nullptr;
    if ((fromType == CoordinateType::Degrees && toType == CoordinateType::MapUnits) ||
        (fromType == CoordinateType::MapUnits && toType == CoordinateType::Degrees)) {
        projection = FirstDataBase().Projection().get();
        // Thrown before the loop, so no point has changed yet.
        if (!projection) throw Result(ErrorCode::NoProjection);
    }
    for (uint64_t i = 0; i < coords.count; i++) {
        double* x = &coords.X(i);
        double* y = &coords.Y(i);
        // The work is done on a copy and written back only after both steps succeed, so a point
        // that fails keeps its old values.
        PointFP p(*x, *y);
        if (projection) {
            if (fromType == CoordinateType::Degrees)
                projection->DegreesToMapUnits(PointFP(*x, *y), p);
            else
                projection->MapUnitsToDegrees(PointFP(*x, *y), p);
        } else {
            ToMapUnits(p, fromType, context);
            FromMapUnits(p, toType, context);
        }
        *x = p.x;
        *y = p.y;
    }
}

void CMap::ConvertCoordArray(double* pairs, size_t length, int32_t fromType, int32_t toType,
                             GraphicsContext* context) const {
    WritableCoordSet coords;
    coords.x = pairs;
    coords.y = pairs + 1;
    // The stride is in bytes: x and y alternate in the array, so the next x lies two doubles
    // further on.
    coords.stride = sizeof(double) * 2;
    // An odd last double is left alone: length 5 converts two pairs.
    coords.count = length / 2;
    if (coords.count == 0) return;
    ConvertCoords(coords, fromType, toType, context);
}

void CMap::ConvertPoint(double& x, double& y, int32_t fromType, int32_t toType, GraphicsContext* context) const {
    WritableCoordSet coords;
    coords.x = &x;
    coords.y = &y;
    coords.count = 1;
    ConvertCoords(coords, fromType, toType, context);
}

void CMap::ConvertGeometryCoords(TContourSet& set, int32_t toType, GraphicsContext* context) const {
    RequireCoordinateType(set.coordinateType);
    RequireCoordinateType(toType);
    if (set.coordinateType == toType) return;
    for (auto& contour : set.contours) {
        // Taking the address of the first point needs at least one point.
        if (contour.empty()) continue;
        WritableCoordSet coords;
        coords.x = &contour[0].x;
        coords.y = &contour[0].y;
        // Steps over whole outline points, so whatever else a point holds besides x and y stays as
        // it was.
        coords.stride = sizeof(OutlinePointFP);
        coords.count = contour.size();
        ConvertCoords(coords, set.coordinateType, toType, context);
    }
    // Recorded last, because every contour in the loop must still be read as the old type. When a
    // conversion throws, the old type stays although earlier points are already converted, so a
    // caller that needs its set intact passes a copy, as ContourSetToOutline does.
    set.coordinateType = toType;
}

Outline CMap::ContourSetToOutline(const TContourSet& set, GraphicsContext* context, bool widenEmpty) const {
    // Without a first point there is no place to put a square, so widenEmpty has no effect here.
    if (set.contours.empty() || set.contours.front().empty()) return Outline();
    Outline outline;
    if (set.coordinateType == CoordinateType::MapUnits) {
        outline = set.ToOutline();
    } else {
        TContourSet copy = set;
        ConvertGeometryCoords(copy, CoordinateType::MapUnits, context);
        outline = copy.ToOutline();
    }
    if (widenEmpty) {
        Rect bounds = outline.Bounds();
        // One missing dimension is enough: a single point at (5, 7) and a level line from (5, 7)
        // to (50, 7) both become the square from (5, 7) to (6, 8).
        if (bounds.Width() == 0 || bounds.Height() == 0) {
            // The square of one map unit at the minimum corner; int32 maxima stay inside.
            bounds.maxX = bounds.minX < INT32_MAX ? bounds.minX + 1 : bounds.minX;
            bounds.maxY = bounds.minY < INT32_MAX ? bounds.minY + 1 : bounds.minY;
            // At the int32 maximum the upper edge could not move, so the lower one steps back:
            // 2147483647 becomes 2147483646 and the width is still 1.
            if (bounds.minX == INT32_MAX) bounds.minX--;
            if (bounds.minY == INT32_MAX) bounds.minY--;
            outline.SetRect(bounds);
        }
    }
    return outline;
}

double CMap::GetDistanceInMeters(double x1, double y1, double x2, double y2, int32_t type,
                                 GraphicsContext* context) const {
    RequireCoordinateType(type);
    PointFP a(x1, y1);
    PointFP b(x2, y2);
    // The distance is taken between positions in degrees, so other types pass through map units
    // first; points already in map units go through ToMapUnits unchanged.
    if (type != CoordinateType::Degrees) {
        ToMapUnits(a, type, context);
        ToMapUnits(b, type, context);
        FromMapUnits(a, CoordinateType::Degrees, context);
        FromMapUnits(b, CoordinateType::Degrees, context);
    }
    return GeodesicDistance(a.x, a.y, b.x, b.y);
}

std::vector<int32_t> CMap::GetHeights(const CoordSet& coords) const {
    const std::vector<CMapDataBase*> dataBases = iDataSet->Pointers();
    // One finder serves all the points and covers every database of the data set, not just the
    // first.
    TTerrainHeightFinder finder(dataBases, 2);
    std::vector<int32_t> heights;
    heights.reserve(coords.count);
    for (uint64_t i = 0; i < coords.count; i++)
        heights.push_back(finder.HeightInMeters(Point(RoundChecked(coords.X(i), ErrorCode::InvalidArgument),
                                                      RoundChecked(coords.Y(i), ErrorCode::InvalidArgument))));
    return heights;
}

Point2<double> CMap::ViewCenter(GraphicsContext* context) const {
    // Divided as doubles, so a width of 5 gives 2.5 rather than 2. With a context the result is
    // the map point seen at the middle of the perspective display.
    PointFP centre(iWidth / 2.0, iHeight / 2.0);
    ToMapUnits(centre, CoordinateType::DisplayPixels, context);
    return centre;
}

void CMap::DegreesToMapUnits(double lon, double lat, PointFP& map) const {
    FirstDataBase().DegreesToMapUnits(lon, lat, map);
}

void CMap::MapUnitsToDegrees(const PointFP& map, double& lon, double& lat) const {
    FirstDataBase().MapUnitsToDegrees(map, lon, lat);
}

void CMap::DegreesToMapPoint(double lon, double lat, Point& map) const {
    FirstDataBase().DegreesToMapPoint(lon, lat, map);
}

void CMap::IntDegreesToMapPoint(const Point& degrees, Point& map) const {
    FirstDataBase().IntDegreesToMapPoint(degrees, map);
}

void CMap::MapPointToIntDegrees(const Point& map, Point& degrees) const {
    FirstDataBase().MapPointToIntDegrees(map, degrees);
}

void CMap::MetersToMapUnits(double& x, double& y) const { FirstDataBase().MetersToMapUnits(x, y); }

void CMap::MapUnitsToMeters(double& x, double& y) const { FirstDataBase().MapUnitsToMeters(x, y); }

void CMap::DisplayToMapUnits(PointFP& point, GraphicsContext* context) const {
    ToMapUnits(point, CoordinateType::DisplayPixels, context);
}

void CMap::MapUnitsToDisplay(PointFP& point, GraphicsContext* context) const {
    FromMapUnits(point, CoordinateType::DisplayPixels, context);
}

Rect CMap::DegreeRectToMapRect(const RectFP& degrees) const {
    Rect result;
    bool first = true;
    // All four corners are converted because a projection may tilt or bend the rectangle. If their
    // x values come out as 10, 40, 12 and 38, the box must span 10 to 40, while the two opposite
    // corners alone would give 10 to 38.
    for (const PointFP corner : {PointFP(degrees.minX, degrees.minY), PointFP(degrees.maxX, degrees.minY),
                                 PointFP(degrees.minX, degrees.maxY), PointFP(degrees.maxX, degrees.maxY)}) {
        Point p;
        FirstDataBase().DegreesToMapPoint(corner.x, corner.y, p);
        // The first corner starts the box; combining with a default rectangle instead could
        // stretch it to a place that is no corner.
        if (first)
            result = Rect(p.x, p.y, p.x, p.y);
        else
            result = Rect(std::min(result.minX, p.x), std::min(result.minY, p.y), std::max(result.maxX, p.x),
                          std::max(result.maxY, p.y));
        first = false;
    }
    return result;
}

RectFP CMap::MapRectToDegreeRect(const RectFP& map) const {
    RectFP result;
    bool first = true;
    // Works as DegreeRectToMapRect does, from the bounds of all four corners, but in floating
    // point throughout, so no corner is rounded to whole units.
    for (const PointFP corner :
         {PointFP(map.minX, map.minY), PointFP(map.maxX, map.minY), PointFP(map.minX, map.maxY), PointFP(map.maxX, map.maxY)}) {
        PointFP d;
        FirstDataBase().MapUnitsToDegrees(corner, d.x, d.y);
        if (first)
            result = RectFP(d.x, d.y, d.x, d.y);
        else
            result.Combine(d);
        first = false;
    }
    return result;
}

}  // namespace OrvalisCore
