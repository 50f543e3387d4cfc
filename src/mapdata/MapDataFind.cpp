// Finding objects in the layers of a database, written on the context interface.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/Line.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

// Runs in three steps: take the excluded area out of the clip, compile the condition, then pull
// objects from a fresh context until it ends or the callback returns false. Each object is moved
// into the callback, which then owns it.
void CMapDataBase::FindObjects(const MString& layer, const TClipRegion& clip, MapObjectCallback callback,
                               const MString* condition) {
    TMapDataQuery query;
    query.layer = &layer;
    query.clip = clip;

    if (!iExcludedAreaIgnored && !iExcludedArea.IsEmpty()) {
        // A whole-database clip stands for the extent, so that the objects outside the
        // excluded area are still found.
        Outline searched;
        if (clip.bounds.IsEmpty()) {
            // Without this, a writable database could search an out-of-date extent and miss
            // objects added since.
            if (MWritableMapDataBase* writable = Writable()) writable->UpdateExtent();
            searched.SetRect(iExtent);
        }
        const MPath& region = clip.bounds.IsEmpty() ? searched : clip.outline;
        const Outline difference = region.Clip(ClipOperation::Difference, iExcludedArea);
        // Nothing is left to search. Going on would pass an empty clip, which a query takes as the
        // whole database, and so find everything instead of nothing.
        if (difference.IsEmpty()) return;
        query.clip = TClipRegion(difference);
    }

    // Both are declared at function level because the query holds a bare pointer to the tree,
    // which must last until the last object is read. The tree is built from the test and, being
    // declared after it, is destroyed first.
    std::optional<CMapAttributeTest> test;
    std::optional<TAttributeTestTree> tree;
    if (condition && !condition->IsEmpty()) {
        test.emplace();
        test->SetCondition(*condition);
        tree.emplace(*test);
        query.conditionTree = &*tree;
    }

    std::unique_ptr<CMapDataContext> context = CreateContext();
    if (!context->StartQuery(query)) return;
    while (std::unique_ptr<MapObject> object = context->Next()) {
        if (!callback(std::move(object))) break;
    }
}

void CMapDataBase::FindObjectsInAllLayers(const TClipRegion& clip, MapObjectCallback callback,
                                          const MString* condition) {
    // The end is tested after each update rather than fixed beforehand, which is how layers added
    // by the callback get their turn.
    for (size_t i = 0;; ++i) {
        if (MWritableMapDataBase* writable = Writable()) writable->UpdateLayers();
        if (i >= iLayers.size()) break;
        // The name is held while its layer is searched: the list may be replaced meanwhile.
        const std::shared_ptr<String> layer = iLayers[i];
        // The callback is passed as a copy, since it is needed again for the next layer; moving it
        // would leave it empty.
        FindObjects(*layer, clip, callback, condition);
    }
}

void CMapDataBase::FindObjectsInto(const MString& layer, const TClipRegion& clip,
                                   std::vector<std::unique_ptr<MapObject>>& objects, const MString* condition) {
    FindObjects(
        layer, clip,
        [&objects](std::unique_ptr<MapObject> object) {
            // The lambda always answers true, so the search is never cut short. If it throws, the
            // objects appended so far stay in the vector.
            objects.push_back(std::move(object));
            return true;
        },
        condition);
}

namespace {
// The square of half-width distance about the centre, its sides saturated at the int32
// range.
TClipRegion SquareAbout(const Point& centre, int32_t distance) {
    // The sums are made in 64 bits before saturating: a centre x of 2147483600 with distance 100
    // gives sides at 2147483500 and 2147483647, where int32 arithmetic would overflow.
    return TClipRegion(Rect(SaturateInt32(int64_t(centre.x) - distance), SaturateInt32(int64_t(centre.y) - distance),
                            SaturateInt32(int64_t(centre.x) + distance), SaturateInt32(int64_t(centre.y) + distance)));
}
}  // namespace

void CMapDataBase::FindObjectsNear(const MString& layer, const Point& centre, int32_t distance,
                                   MapObjectCallback callback, const MString* condition) {
    FindObjects(layer, SquareAbout(centre, distance), std::move(callback), condition);
}

void CMapDataBase::FindObjectsNearInAllLayers(const Point& centre, int32_t distance, MapObjectCallback callback,
                                              const MString* condition) {
    FindObjectsInAllLayers(SquareAbout(centre, distance), std::move(callback), condition);
}

namespace {

constexpr double kSphereRadius = 6378137.0;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The great-circle distance on the sphere between two positions in degrees.
double SphericalDistance(const PointFP& a, const PointFP& b) {
    const double lat1 = a.y * kRadiansPerDegree, lat2 = b.y * kRadiansPerDegree;
    // The spherical law of cosines, giving the cosine of the angle between the positions. Two
    // points on the equator one degree apart have an angle of 0.0174533 radians, which is about
    // 111319 metres.
    const double c = std::cos((b.x - a.x) * kRadiansPerDegree) * std::cos(lat1) * std::cos(lat2) +
                     std::sin(lat1) * std::sin(lat2);
    // Rounding can also lift c slightly above 1 for positions that coincide, and acos would then
    // give NaN.
    if (c >= 1) return 0;
    // Rounding can take c just below -1 for antipodal points.
    return std::acos(c < -1 ? -1 : c) * kSphereRadius;
}

}  // namespace

// Point objects are measured on the sphere point by point. For other types the nearest place is
// sought on the flat map, and only that place is converted to degrees and measured, which saves a
// conversion for every vertex.
double CMapDataBase::DistanceToObject(const Point& point, const MapObject& object) const {
    const OrvalisCore::Projection& projection = RequireProjection();
    PointFP from;
    projection.MapUnitsToDegrees(PointFP(point.x, point.y), from);

    const MapObjectType type = object.Type();
    if (type == MapObjectType::Point) {
        double best = DBL_MAX;
        for (size_t i = 0; i < object.ContourCount(); ++i) {
            const ContourView contour = object.Contour(i);
            for (size_t j = 0; j < contour.PointCount(); ++j) {
                const OutlinePoint p = contour.Point(j);
                PointFP to;
                projection.MapUnitsToDegrees(PointFP(p.x, p.y), to);
                best = std::min(best, SphericalDistance(from, to));
            }
        }
        // DBL_MAX survives only when the object has no points, and the answer is then 0.
        return best == DBL_MAX ? 0 : best;
    }
    if (type != MapObjectType::Line && type != MapObjectType::Polygon && type != MapObjectType::Array)
        throw Result(ErrorCode::Corrupt);
    // A line has no interior, so it skips this test and is measured to its segments even where it
    // closes on itself.
    if (type != MapObjectType::Line && object.Contains(point.x, point.y)) return 0;

    double best = DBL_MAX;
    PointFP nearest;
    auto visit = [&](const OutlinePoint& a, const OutlinePoint& b) {
        double nx, ny;
        // Squared distances order the segments just as well and need no root. For a segment from
        // 0,0 to 10,0 and the point 4,3, d is 9 and the nearest place is 4,0.
        const double d = SquaredDistanceToSegment(a.x, a.y, b.x, b.y, point.x, point.y, &nx, &ny);
        if (d < best) {
            best = d;
            nearest = PointFP(nx, ny);
        }
    };
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        const size_t n = contour.PointCount();
        if (n == 0) continue;
        // A contour of one point is a segment of no length, so that it still has a nearest
        // point.
        if (n == 1) {
            visit(contour.Point(0), contour.Point(0));
            continue;
        }
        // The loop below joins consecutive points only, so a closed contour needs its last side
        // added: a square stored as four points gets three sides there and the fourth here. If the
        // first point is repeated at the end, that side is already present.
        if (contour.Closed() && !contour.Point(n - 1).SamePosition(contour.Point(0)))
            visit(contour.Point(n - 1), contour.Point(0));
        for (size_t j = 1; j < n; ++j) visit(contour.Point(j - 1), contour.Point(j));
    }
    // Zero means that the point lies on a segment, and DBL_MAX that there was no segment to visit;
    // nearest is not needed in the first case and was never set in the second.
    if (!(best > 0) || best == DBL_MAX) return 0;
    PointFP to;
    // The nearest place is rounded to whole map units, the grid of the stored points, so 10.4,7.6
    // is measured as 10,8.
    projection.MapUnitsToDegrees(PointFP(Round64(nearest.x), Round64(nearest.y)), to);
    return SphericalDistance(from, to);
}

}  // namespace OrvalisCore
