/*
 * Measures distances, directions, areas and lengths on the WGS84 ellipsoid with the GeographicLib
 * C routines. Points carry longitude in x and latitude in y, in degrees, while the library takes
 * latitude first, so the arguments swap places in each call. Lengths are in metres and areas in
 * square metres. The area and length functions all end in GeodesicAreaAndLength, which pulls
 * points from a function until it returns null.
 */
#include "base/Geodesic.h"

#include <geodesic.h>

#include "base/CoordSet.h"

namespace OrvalisCore {

namespace {

// The one WGS84 ellipsoid of the engine; read-only once made, so any thread may use it.
const geod_geodesic& Wgs84() {
    static const geod_geodesic geodesic = [] {
        geod_geodesic g;
        geod_init(&g, 6378137.0, 0.0033528106647474805);
        return g;
    }();
    return geodesic;
}

}  // namespace

NextPointFunction NextPointFunctionOf(const CoordSet& coords) {
    // The returned pointer leads to the point kept inside the closure, so the next call overwrites
    // it.
    return [coords, index = uint64_t(0), point = PointFP()]() mutable -> const PointFP* {
        if (index >= coords.count) return nullptr;
        point = PointFP(coords.X(index), coords.Y(index));
        ++index;
        return &point;
    };
}

double GeodesicDistance(double lon1, double lat1, double lon2, double lat2) {
    double distance = 0;
    geod_inverse(&Wgs84(), lat1, lon1, lat2, lon2, &distance, nullptr, nullptr);
    return distance;
}

double GeodesicAzimuth(double lon1, double lat1, double lon2, double lat2) {
    double azimuth = 0;
    // This is the direction at the first point, clockwise from north: due east along the equator
    // gives 90.
    geod_inverse(&Wgs84(), lat1, lon1, lat2, lon2, nullptr, &azimuth, nullptr);
    return azimuth;
}

PointFP GeodesicDestination(const PointFP& start, double azimuth, double distance) {
    PointFP end;
    geod_direct(&Wgs84(), start.y, start.x, azimuth, distance, &end.y, &end.x, nullptr);
    return end;
}

void GeodesicAreaAndLength(const NextPointFunction& next, bool polyline, double* area, double* length) {
    // Zeroing first gives callers a defined result when there are no points; GeodesicArea and
    // GeodesicLength pass uninitialised variables and depend on it.
    if (area) *area = 0;
    if (length) *length = 0;
    const PointFP* p = next();
    if (!p) return;
    geod_polygon polygon;
    geod_polygon_init(&polygon, polyline);
    for (; p; p = next()) geod_polygon_addpoint(&Wgs84(), &polygon, p->y, p->x);
    double a = 0, l = 0;
    // The arguments 0 and 1 ask for a signed area, positive for counter-clockwise rings and
    // negative for clockwise ones. For a polygon the length includes the closing edge; a polyline
    // has no area, so a stays 0.
    geod_polygon_compute(&Wgs84(), &polygon, 0, 1, polyline ? nullptr : &a, &l);
    if (area) *area = a;
    if (length) *length = l;
}

void GeodesicAreaAndLengthOfCoords(const CoordSet& coords, bool polyline, double* area, double* length) {
    GeodesicAreaAndLength(NextPointFunctionOf(coords), polyline, area, length);
}

double GeodesicArea(const NextPointFunction& next) {
    double area;
    GeodesicAreaAndLength(next, false, &area, nullptr);
    return area;
}

double GeodesicLength(const NextPointFunction& next) {
    double length;
    GeodesicAreaAndLength(next, true, nullptr, &length);
    return length;
}

double GeodesicAreaOfCoords(const CoordSet& coords) { return GeodesicArea(NextPointFunctionOf(coords)); }
double GeodesicLengthOfCoords(const CoordSet& coords) { return GeodesicLength(NextPointFunctionOf(coords)); }

}  // namespace OrvalisCore
