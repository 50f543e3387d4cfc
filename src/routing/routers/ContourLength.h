#pragma once
// The geodesic length of a road's points, as every router measures its arcs.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/Point.h"

namespace OrvalisCore {

class CMapDataBase;
class MContour;

// The length in metres on the WGS84 ellipsoid of the open line through the points (map
// units of the database); 0 for fewer than two points. The contour form measures count
// points from first (clamped to the contour).
double ContourLengthInMetres(const CMapDataBase& db, std::span<const Point> points);
double ContourLengthInMetres(const CMapDataBase& db, const MContour& contour, size_t first = 0,
                             size_t count = SIZE_MAX);

// The same for points already in degrees (x longitude, y latitude).
double LineLengthInMetres(std::span<const PointFP> degrees);

// An arc's length: metres to the nearest whole one, halves away from zero, saturated.
uint32_t ArcLengthInMetres(double metres);

}  // namespace OrvalisCore
