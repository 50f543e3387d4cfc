/*
 * Moves a position by distance along the straight segments of a path's contours. The current
 * segment's deltas, length and angle are cached, and walking changes the distance from its start.
 * The position is then worked out from the start point, distance and deltas, except after a
 * nearest-point search, which sets it directly. Whatever changes the segment has to refresh the
 * cache before using the length.
 */
#include "geometry/PathWalker.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/Rounding.h"

namespace OrvalisCore {

namespace {

}  // namespace

TPathWalker::TPathWalker(const MPath& path) : iPath(&path) {
    if (path.ContourCount() > 0) {
        iView = path.Contour(0);
        if (iView.PointCount() > 1) SetUpSegment(0);
    }
    UpdatePosition();
}

// Without a point after i the fields keep their values, so callers changing segment clear them
// first; the zero length then lets Forward pass over such a contour.
void TPathWalker::SetUpSegment(size_t i) {
    if (i + 1 >= iView.PointCount()) return;
    const OutlinePoint a = iView.Point(i), b = iView.Point(i + 1);
    iDx = double(b.x) - a.x;
    iDy = double(b.y) - a.y;
    iLength = std::sqrt(iDx * iDx + iDy * iDy);
    // Zero points along +y: deltas (-5, 0) give pi/2 and (5, 0) give -pi/2.
    iAngle = iDx == 0 && iDy == 0 ? 0 : std::atan2(-iDx, iDy);
}

void TPathWalker::UpdatePosition() {
    if (iPointIndex < iView.PointCount()) iPosition = iView.Point(iPointIndex).ToPoint();
    if (iLength > 0) {
        const double f = iDistance / iLength;
        // Rounding starts afresh from the segment's start, so errors don't build up over many
        // steps. From (100, 0) with deltas (30, 40) and distance 25 of 50, this gives (115, 20).
        iPosition = Point(SaturateInt32(iPosition.x + Round64(f * iDx)), SaturateInt32(iPosition.y + Round64(f * iDy)));
    }
}

bool TPathWalker::Forward(double distance) {
    if (!(distance > 0)) return true;
    double step = std::min(iLength - iDistance, distance);
    iDistance += step;
    distance -= step;
    // The final step equals what remains, so the difference is exactly 0. At 8 on a segment of 10,
    // Forward(4) takes 2 there and 2 from the next; Forward(2) stays at the first one's end.
    while (distance != 0) {
        const double reached = iDistance;
        iDistance = 0;
        if (iPointIndex + 2 < iView.PointCount()) {
            ++iPointIndex;
        } else if (iContourIndex + 1 < iPath->ContourCount()) {
            ++iContourIndex;
            iView = iPath->Contour(iContourIndex);
            iPointIndex = 0;
        } else {
            // The end of the path: stay at the end of the last segment walked.
            iDistance = reached;
            UpdatePosition();
            return false;
        }
        ClearSegment();
        SetUpSegment(iPointIndex);
        step = std::min(iLength - iDistance, distance);
        iDistance += step;
        distance -= step;
    }
    UpdatePosition();
    return true;
}

void TPathWalker::MoveToNearestPoint(const Point2<double>& p) {
    const size_t contours = iPath->ContourCount();
    double best = DBL_MAX;
    PointFP bestPoint(0, 0);
    size_t bestContour = 0, bestSegment = 0;
    // A distance of 0 can't be bettered, so the search stops; on a tie the earlier contour wins.
    for (size_t i = 0; i < contours && best != 0; ++i) {
        PointFP nearest;
        size_t segment = 0;
        const double d = iPath->Contour(i).DistanceFromPoint(p, &nearest, nullptr, nullptr, &segment);
        if (d < best) {
            best = d;
            bestPoint = nearest;
            bestContour = i;
            // A contour of one point has no segment.
            bestSegment = segment == SIZE_MAX ? 0 : segment;
        }
    }
    iContourIndex = bestContour;
    iPointIndex = bestSegment;
    iPosition = Point(RoundClamped(bestPoint.x), RoundClamped(bestPoint.y));
    iDistance = 0;
    ClearSegment();
    if (contours == 0) return;
    iView = iPath->Contour(iContourIndex);
    if (iView.PointCount() > 1 && iPointIndex < iView.PointCount()) {
        const OutlinePoint start = iView.Point(iPointIndex);
        iDistance = std::hypot(double(iPosition.x) - start.x, double(iPosition.y) - start.y);
        SetUpSegment(iPointIndex);
    }
}

bool TPathWalker::NextContour() {
    const size_t contours = iPath->ContourCount();
    if (contours == 0) return false;
    if (iContourIndex + 1 < contours) {
        ++iContourIndex;
        iView = iPath->Contour(iContourIndex);
        iPointIndex = 0;
        iDistance = 0;
        ClearSegment();
        SetUpSegment(0);
        UpdatePosition();
        return true;
    }
    const size_t n = iView.PointCount();
    // Testing n < 2 first keeps the unsigned n - 2 from wrapping. With 5 points the last segment
    // starts at index 3.
    if (n < 2 || iPointIndex >= n - 2) return false;
    iPointIndex = n - 2;
    iDistance = 0;
    ClearSegment();
    SetUpSegment(iPointIndex);
    UpdatePosition();
    return true;
}

}  // namespace OrvalisCore
