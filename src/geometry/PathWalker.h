#pragma once
// Walking along a path by distance, keeping the position and the direction of the segment
// under it.

#include <cstddef>

#include "base/Point.h"
#include "geometry/Path.h"

namespace OrvalisCore {

// Holds a pointer to the path and a view of its storage: the path must neither change nor
// go away while the walker is in use.
class TPathWalker {
public:
    // At the first point of the first contour; (0, 0) for a path without contours.
    explicit TPathWalker(const MPath& path);

    // True when the whole distance was walked; false when the path ended first, leaving
    // the walker at the end of the last segment. Distances of 0 or less (and NaN) move
    // nothing. Contours without a segment are passed over; the gaps between contours do
    // not count.
    bool Forward(double distance);
    // To the nearest point of the path (closed contours taken as areas: a point inside one
    // is its own nearest point).
    void MoveToNearestPoint(const Point2<double>& p);
    // To the start of the next contour; on the last contour, to its last segment. False
    // without contours, or when already on the last segment of the last contour.
    bool NextContour();

    const Point& Position() const { return iPosition; }
    size_t ContourIndex() const { return iContourIndex; }
    size_t PointIndex() const { return iPointIndex; }  // start point of the current segment
    const ContourView& View() const { return iView; }
    double Distance() const { return iDistance; }  // from the segment's start to the position
    double SegmentLength() const { return iLength; }
    double Angle() const { return iAngle; }  // atan2(-dx, dy) of the segment
    double Dx() const { return iDx; }
    double Dy() const { return iDy; }

private:
    void ClearSegment() { iDx = iDy = iLength = iAngle = 0; }
    void SetUpSegment(size_t i);
    void UpdatePosition();

    const MPath* iPath;
    size_t iContourIndex = 0;
    ContourView iView;
    size_t iPointIndex = 0;
    Point iPosition;
    double iDistance = 0;
    double iLength = 0;
    double iAngle = 0;
    double iDx = 0;
    double iDy = 0;
};

}  // namespace OrvalisCore
