#pragma once
// Helpers shared by the measure, clipping and boolean-operation sources of paths; not for
// use outside the geometry library.

#include "geometry/Path.h"

namespace OrvalisCore::PathDetail {

inline PointFP AsFP(const OutlinePoint& p) { return PointFP(p.x, p.y); }

// The parity of the even-odd crossing test over the contour's edges, its closing edge
// included, whatever its closed flag and point count.
bool EvenOddToggles(const ContourView& c, double x, double y);
// The even-odd test of one contour: false for fewer than three points.
bool ContourContains(const ContourView& c, double x, double y);
bool ContourIntersectsRect(const ContourView& c, const Rect& r);
bool ContourMayIntersectRect(const ContourView& c, const Rect& r);
// Whether two contours are the same one: the same object or views of the same points.
bool SameContour(const MContour& a, const MContour& b, const ContourView& va, const ContourView& vb);
// MContour::DistanceTo on views.
int32_t ContourRelation(const ContourView& a, const ContourView& b, bool same, double* distance, PointFP* nearestOnA,
                        PointFP* nearestOnB);

}  // namespace OrvalisCore::PathDetail
