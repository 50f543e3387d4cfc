#pragma once
// Measures and tests of contours that are not members of MContour: distances between two
// contours, and the same tests on polylines and polygons of doubles that the perspective
// graphics context works with.

#include <cstdint>
#include <span>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/Path.h"

namespace OrvalisCore {

// MContour::DistanceTo of a and b as a distance; the relation goes to relation.
double ContourDistance(const MContour& a, const MContour& b, PointFP* nearestOnA = nullptr,
                       PointFP* nearestOnB = nullptr, int32_t* relation = nullptr);
// The same as one record.
PathDistanceInfo ContourDistanceRecord(const MContour& a, const MContour& b);

// A non-owning view of a contour of doubles.
struct ContourFPView {
    const PointFP* begin = nullptr;
    const PointFP* end = nullptr;
    bool closed = false;

    constexpr ContourFPView() = default;
    constexpr ContourFPView(const PointFP* aBegin, const PointFP* aEnd, bool aClosed)
        : begin(aBegin), end(aEnd), closed(aClosed) {}
    constexpr ContourFPView(std::span<const PointFP> points, bool aClosed)
        : begin(points.data()), end(points.data() + points.size()), closed(aClosed) {}

    size_t Size() const { return size_t(end - begin); }
    // Even-odd containment, the closing edge always included; false for fewer than three
    // points.
    bool Contains(const PointFP& p) const;
    // A point in r (half-open), a segment crossing r, or a closed contour around r.
    bool IntersectsRect(const RectFP& r) const;
};

// The bounds of the points; all zero without points.
RectFP PolylineBounds(std::span<const PointFP> points);
RectFP PolylineListBounds(const std::vector<std::vector<PointFP>>& polylines);

// A closed polygon clipped to r, one axis after the other: no polygon, or one of at least
// three points.
std::vector<std::vector<PointFP>> ClipPolygonToRect(std::span<const PointFP> polygon, const RectFP& r);
// The pieces of a polyline inside r (edges included); each piece has at least two points.
std::vector<std::vector<PointFP>> ClipPolylineToRect(std::span<const PointFP> polyline, const RectFP& r);

}  // namespace OrvalisCore
