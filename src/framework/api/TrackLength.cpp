/*
 * Sums geodesic lengths by feeding each contour to the geodesic routine through a callback that
 * hands out one point at a time.
 */
#include "framework/api/TrackLength.h"

#include "base/Geodesic.h"
#include "base/Result.h"

namespace OrvalisCore {

double TrackGeometryLength(const TTrackGeometry& track, const TToDegrees& toDegrees) {
    const bool convert = track.coordinateType != CoordinateType::Degrees;
    if (convert && !toDegrees) return 0;
    try {
        double total = 0;
        for (const std::vector<TTrackPoint>& contour : track.contours) {
            // Declared per contour, so that each one is read from its first point.
            size_t next = 0;
            PointFP point;
            const NextPointFunction nextPoint = [&]() -> const PointFP* {
                if (next >= contour.size()) return nullptr;
                point = PointFP(contour[next].x, contour[next].y);
                next++;
                if (convert) toDegrees(point);
                // The same point object is returned on each call, so the next call overwrites it.
                return &point;
            };
            double length = 0;
            GeodesicAreaAndLength(nextPoint, !track.closed, nullptr, &length);
            total += length;
        }
        return total;
    } catch (...) {
        return 0;
    }
}

}  // namespace OrvalisCore
