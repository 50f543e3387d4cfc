#include "geometry/PolygonArea.h"

#include <cstdint>
#include <utility>

#include "base/Result.h"
#include "geometry/ArrangementFaces.h"
#include "geometry/RingNesting.h"

namespace OrvalisCore {

namespace {

// The views of contours [first, end) of the path.
std::vector<ContourView> ContoursOf(const MPath& path, size_t first, size_t end) {
    std::vector<ContourView> views;
    views.reserve(end - first);
    for (size_t i = first; i < end; ++i) views.push_back(path.Contour(i));
    return views;
}

__int128 TwiceArea(const Point* ring, size_t n) {
    __int128 twice = 0;
    for (size_t i = 0; i < n; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[i + 1 == n ? 0 : i + 1];
        twice += __int128(int64_t(a.x) * b.y) - __int128(int64_t(b.x) * a.y);
    }
    return twice;
}

// Twice the area of all the set's polygons (holes counting negative, being clockwise).
__int128 TwiceArea(const TPolygonSet& set) {
    __int128 twice = 0;
    for (size_t k = 0; k < set.RingCount(); ++k) twice += TwiceArea(set.RingPoints(k), set.RingSize(k));
    return twice;
}

// Edges for the arrangement, each with what it adds to the winding number on its left.
struct TWeightedEdges {
    std::vector<TSnapSegment> edges;
    std::vector<int32_t> weights;

    void AddRing(const TRingEdges& rings, size_t ring, int32_t weight) {
        for (size_t i = rings.First(ring); i < rings.End(ring); ++i) {
            edges.push_back({rings[i].a, rings[i].b});
            weights.push_back(weight);
        }
    }
    // The rings of polygons made by the arrangement, winding once round what they fill.
    void AddRings(const TPolygonSet& set) {
        for (size_t k = 0; k < set.RingCount(); ++k) {
            const Point* ring = set.RingPoints(k);
            for (size_t i = 0, n = set.RingSize(k); i < n; ++i) {
                edges.push_back({ring[i], ring[i + 1 == n ? 0 : i + 1]});
                weights.push_back(1);
            }
        }
    }
};

// The area a polygon's rings fill by the even-odd rule, as edges that wind once round it
// (outer rings anticlockwise, holes clockwise), and twice that area. Rings that meet nothing
// keep their edges, turned by their depth; others go through the arrangement.
__int128 AddEvenOddArea(const TRingEdges& rings, TWeightedEdges& out) {
    std::vector<size_t> around, depths;
    __int128 twiceArea = 0;
    if (!RingEdgesMeet(rings, &around, &depths)) {
        for (size_t k = 0; k < rings.RingCount(); ++k) {
            if (!rings.Encloses(k)) continue;
            const bool outer = depths[k] % 2 == 0;
            out.AddRing(rings, k, outer == rings.Anticlockwise(k) ? 1 : -1);
            const __int128 twice = rings.TwiceArea(k);
            twiceArea += (outer ? 1 : -1) * (twice < 0 ? -twice : twice);
        }
        return twiceArea;
    }
    TWeightedEdges ringEdges;
    for (size_t k = 0; k < rings.RingCount(); ++k) ringEdges.AddRing(rings, k, 1);
    const TPolygonSet polygons =
        FilledPolygons(std::move(ringEdges.edges), std::move(ringEdges.weights), TFillRule::kEvenOdd);
    out.AddRings(polygons);
    return TwiceArea(polygons);
}

Contour ClosedContour(const Point* points, size_t n) {
    Contour contour;
    for (size_t i = 0; i < n; ++i) contour.AppendPoint(OutlinePoint(points[i]));
    contour.SetClosed(true);
    return contour;
}

}  // namespace

bool RingsMeet(const MPath& path) {
    return RingEdgesMeet(TRingEdges(ContoursOf(path, 0, path.ContourCount())), nullptr, nullptr);
}

TAreaRings EvenOddAreaRings(const MPath& path) {
    TAreaRings result;
    TWeightedEdges ringEdges;
    {
        const std::vector<ContourView> contours = ContoursOf(path, 0, path.ContourCount());
        const TRingEdges edges(contours);
        std::vector<size_t> around, depths;
        if (!RingEdgesMeet(edges, &around, &depths)) {
            // The rings as they are, with their roles by nesting.
            std::vector<size_t> ringOf(contours.size(), kNoRing);
            for (size_t k = 0; k < contours.size(); ++k) {
                if (!edges.Encloses(k)) continue;
                ringOf[k] = result.rings.size();
                result.rings.push_back({contours[k], contours[k].Area(), true, {}});
            }
            for (size_t k = 0; k < contours.size(); ++k) {
                if (!edges.Encloses(k) || depths[k] % 2 == 0) continue;
                result.rings[ringOf[k]].outer = false;
                result.rings[ringOf[around[k]]].holes.push_back(ringOf[k]);  // in contour order
            }
            return result;
        }
        // The rings' edges for the arrangement, the sweep's copy of them let go first.
        for (size_t k = 0; k < edges.RingCount(); ++k) ringEdges.AddRing(edges, k, 1);
    }
    TPolygonSet polygons =
        FilledPolygons(std::move(ringEdges.edges), std::move(ringEdges.weights), TFillRule::kEvenOdd);
    result.madePoints = std::move(polygons.points);
    for (size_t j = 0; j < polygons.PolygonCount(); ++j) {
        const size_t outer = result.rings.size();
        for (size_t k = polygons.polygonFirst[j]; k < polygons.polygonFirst[j + 1]; ++k) {
            const size_t first = polygons.ringFirst[k], n = polygons.ringFirst[k + 1] - first;
            const ContourView view(result.madePoints.data() + first, n, true);
            const double area = double(TwiceArea(result.madePoints.data() + first, n)) / 2;
            result.rings.push_back({view, area, k == polygons.polygonFirst[j], {}});
            if (k != polygons.polygonFirst[j]) result.rings[outer].holes.push_back(result.rings.size() - 1);
        }
    }
    return result;
}

bool UnitePolygons(Outline& outline, const std::vector<size_t>& starts) {
    const size_t count = starts.size();
    const auto endOf = [&](size_t k) { return k + 1 < count ? starts[k + 1] : outline.ContourCount(); };
    try {
        // Each Polygon's even-odd area as edges winding once round it, and the sum of their
        // areas; the union fills where any of them winds.
        TWeightedEdges members;
        __int128 membersTwiceArea = 0;
        for (size_t k = 0; k < count; ++k)
            membersTwiceArea += AddEvenOddArea(TRingEdges(ContoursOf(outline, starts[k], endOf(k))), members);
        const TPolygonSet united =
            FilledPolygons(std::move(members.edges), std::move(members.weights), TFillRule::kPositive);
        // Polygons that overlap nowhere fill their union by the even-odd rule as they are; a
        // union that rounds to nothing (slivers thinner than a map unit) leaves them too.
        if (TwiceArea(united) == membersTwiceArea || united.RingCount() == 0) return false;
        Outline rings;
        for (size_t k = 0; k < united.RingCount(); ++k)
            rings.Contours().push_back(ClosedContour(united.RingPoints(k), united.RingSize(k)));
        outline = std::move(rings);
        return true;
    } catch (const Result&) {
        // The arrangement's faces always fit together; were they ever not to, the rings stay
        // as written.
        return false;
    }
}

}  // namespace OrvalisCore
