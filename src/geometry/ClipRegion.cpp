/*
 * Builds the regions that queries search, from a rectangle or a path, and converts contour sets
 * between integer paths and doubles. A region built from a path is either exactly a rectangle or
 * an outline thinned towards a point limit, and its exact flag tells MPath::ClipToRegion whether
 * to clip to the bounds or intersect with the outline. Contour sets copy points out of a path with
 * their types, and ToOutline rounds them back into int32 contours.
 */
#include "geometry/ClipRegion.h"

#include <algorithm>
#include <utility>

#include "base/Rounding.h"

namespace OrvalisCore {

namespace {

// Regions are kept at this many points or fewer where the area thresholds allow it.
constexpr size_t kMaxRegionPoints = 256;
constexpr double kFirstThreshold = 921600;
constexpr double kLastThreshold = 921600000;

// Whether some contour still has more than two points.
bool HasArea(const Outline& outline) {
    for (const Contour& c : outline.Contours())
        if (c.PointCount() > 2) return true;
    return false;
}

}  // namespace

// Unlike the path constructor, this one does not reset a rectangle without width or height to the
// empty region.
TClipRegion::TClipRegion(const Rect& rect)
    : bounds(std::min(rect.minX, rect.maxX), std::min(rect.minY, rect.maxY), std::max(rect.minX, rect.maxX),
             std::max(rect.minY, rect.maxY)) {
    outline.SetRect(bounds);
}

TClipRegion::TClipRegion(const MPath& path) {
    if (path.IsEmpty()) return;
    Rect rect;
    if (path.IsRect(&rect)) {
        bounds = rect;
        outline.SetRect(rect);
    } else {
        exact = false;
        if (path.PointCount() <= kMaxRegionPoints) {
            outline.Assign(path);
        } else {
            // Each reduction works on the previous one. A reduction that leaves no contour
            // of more than two points is not taken: the region keeps the last one that
            // still has area, else the path itself.
            Outline kept(path);
            // At most four passes run: 921600, 9216000, 92160000 and 921600000. If even the last
            // leaves more than 256 points, that larger outline is kept.
            for (double threshold = kFirstThreshold; threshold <= kLastThreshold; threshold *= 10) {
                // Reducing a copy lets a pass that destroys the area be dropped with kept intact.
                Outline reduced = kept;
                for (Contour& c : reduced.Contours()) c.ReducePoints(threshold);
                if (!HasArea(reduced)) break;
                kept = std::move(reduced);
                if (kept.PointCount() <= kMaxRegionPoints) break;
            }
            for (Contour& c : kept.Contours())
                if (c.PointCount() > 2) outline.Contours().push_back(std::move(c));
        }
        // Taken from the path itself, since reduction may have removed points that reach its
        // extremes.
        bounds = path.Bounds();
    }
    // Also catches a rectangular path with empty bounds, so the outline set above must be cleared
    // too.
    if (bounds.IsEmpty()) {
        bounds = Rect();
        outline.Contours().clear();
        exact = true;
    }
}

TContourSet::TContourSet(int32_t aCoordinateType, bool aClosed)
    : contours(1), coordinateType(aCoordinateType), closed(aClosed) {}

TContourSet::TContourSet(const MPath& path, int32_t aCoordinateType, bool aClosed)
    : contours(1), coordinateType(aCoordinateType), closed(aClosed) {
    for (size_t i = 0, n = path.ContourCount(); i < n; ++i) {
        const ContourView c = path.Contour(i);
        // An empty last contour is reused: path contours of 3, 0 and 2 points give two contours,
        // of 3 and 2.
        if (!contours.back().empty()) contours.emplace_back();
        std::vector<OutlinePointFP>& points = contours.back();
        const size_t m = c.PointCount();
        points.reserve(m);
        for (size_t j = 0; j < m; ++j) points.emplace_back(c.Point(j));
    }
}

TContourSet::TContourSet(const RectFP& rect, int32_t aCoordinateType)
    : contours(1), coordinateType(aCoordinateType), closed(true) {
    contours[0] = {{rect.minX, rect.minY}, {rect.minX, rect.maxY}, {rect.maxX, rect.maxY}, {rect.maxX, rect.minY}};
}

Outline TContourSet::ToOutline() const {
    Outline out;
    out.Contours().reserve(contours.size());
    for (const std::vector<OutlinePointFP>& points : contours) {
        Contour& c = out.AppendContour();
        c.SetClosed(closed);
        // Sizing comes first, because the loop below writes through a raw pointer, one slot per
        // point.
        c.SetSize(points.size());
        OutlinePoint* p = c.OutlinePointData();
        for (const OutlinePointFP& q : points)
            *p++ = OutlinePoint(RoundChecked(q.x, ErrorCode::Overflow), RoundChecked(q.y, ErrorCode::Overflow), q.type);
    }
    return out;
}

}  // namespace OrvalisCore
