/*
 * Each length here comes from GeodesicLength, which pulls points in degrees one at a time from a
 * callback until it gets a null pointer. Map-unit points are converted through the database as
 * they are pulled.
 */
#include "routing/routers/ContourLength.h"

#include <algorithm>
#include <cmath>

#include "base/Geodesic.h"
#include "geometry/Path.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

namespace {

template <typename PointAt>
double LengthOf(const CMapDataBase& db, size_t count, PointAt pointAt) {
    if (count < 2) return 0;
    size_t next = 0;
    PointFP degrees;
    // The one PointFP is overwritten by the next call, so its address is good for a single step.
    const NextPointFunction nextPoint = [&]() -> const PointFP* {
        if (next == count) return nullptr;
        const Point p = pointAt(next++);
        db.MapUnitsToDegrees(PointFP(p.x, p.y), degrees.x, degrees.y);
        return &degrees;
    };
    return GeodesicLength(nextPoint);
}

}  // namespace

double ContourLengthInMetres(const CMapDataBase& db, std::span<const Point> points) {
    return LengthOf(db, points.size(), [&](size_t i) { return points[i]; });
}

double ContourLengthInMetres(const CMapDataBase& db, const MContour& contour, size_t first, size_t count) {
    const size_t total = contour.PointCount();
    first = std::min(first, total);
    // With first already clamped, the subtraction cannot wrap: 10 points and first 4 leave at most
    // 6.
    count = std::min(count, total - first);
    return LengthOf(db, count, [&](size_t i) { return contour.Point(first + i).ToPoint(); });
}

double LineLengthInMetres(std::span<const PointFP> degrees) {
    if (degrees.size() < 2) return 0;
    size_t next = 0;
    return GeodesicLength([&]() -> const PointFP* { return next < degrees.size() ? &degrees[next++] : nullptr; });
}

uint32_t ArcLengthInMetres(double metres) {
    if (!(metres > 0)) return 0;  // also NaN
    // The cap comes before the cast, as converting an out-of-range double is undefined.
    return uint32_t(std::min(std::round(metres), 4294967295.0));
}

}  // namespace OrvalisCore
