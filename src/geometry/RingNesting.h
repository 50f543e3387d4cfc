#pragma once
// Whether the edges of rings meet, and how rings that do not meet nest, by one plane sweep
// (Shamos and Hoey's): O(n log n) in the points, with exact integer predicates. The
// polygon area module asks it first, so that rings that meet nothing keep their points and
// roles by nesting, and only rings that meet go through the arrangement.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/ExactArithmetic.h"
#include "geometry/Line.h"
#include "geometry/Path.h"

namespace OrvalisCore {

inline constexpr size_t kNoRing = SIZE_MAX;

struct TRingEdge {
    Point a, b;
    uint32_t ring = 0;
    uint32_t index = 0;

    const Point& Lower() const { return SweepBefore(a, b) ? a : b; }
    const Point& Upper() const { return SweepBefore(a, b) ? b : a; }
    Rect Bounds() const { return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}; }
};

// The rings as edges between distinct points (repeated points, the closing repeat among
// them, dropped); rings of fewer than three distinct points enclose nothing and get no
// edges.
class TRingEdges {
public:
    explicit TRingEdges(const std::vector<ContourView>& rings)
        : iFirst(rings.size() + 1, 0), iTwiceArea(rings.size(), 0) {
        size_t points = 0;
        for (const ContourView& ring : rings) points += ring.PointCount();
        iEdges.reserve(points);
        for (size_t k = 0; k < rings.size(); ++k) {
            const ContourView& contour = rings[k];
            const size_t start = iEdges.size();
            for (size_t i = 0; i < contour.PointCount(); ++i) {
                const Point p = contour.Point(i).ToPoint();
                if (iEdges.size() == start || iEdges.back().a != p)
                    iEdges.push_back({p, p, uint32_t(k), uint32_t(iEdges.size() - start)});
            }
            while (iEdges.size() > start + 1 && iEdges.back().a == iEdges[start].a) iEdges.pop_back();
            if (iEdges.size() < start + 3) iEdges.resize(start);
            __int128 twiceArea = 0;
            for (size_t i = start; i < iEdges.size(); ++i) {
                TRingEdge& edge = iEdges[i];
                edge.b = iEdges[i + 1 < iEdges.size() ? i + 1 : start].a;
                twiceArea += __int128(int64_t(edge.a.x) * edge.b.y) - __int128(int64_t(edge.b.x) * edge.a.y);
            }
            iTwiceArea[k] = twiceArea;
            iFirst[k + 1] = iEdges.size();
        }
    }

    size_t RingCount() const { return iTwiceArea.size(); }
    bool Encloses(size_t ring) const { return iFirst[ring + 1] > iFirst[ring]; }
    bool Anticlockwise(size_t ring) const { return iTwiceArea[ring] > 0; }
    // Twice the ring's signed area, exactly (positive anticlockwise, y up).
    __int128 TwiceArea(size_t ring) const { return iTwiceArea[ring]; }
    size_t First(size_t ring) const { return iFirst[ring]; }
    size_t End(size_t ring) const { return iFirst[ring + 1]; }
    size_t Size() const { return iEdges.size(); }
    const TRingEdge& operator[](size_t i) const { return iEdges[i]; }

    // Whether edges i and j meet other than where one follows the other.
    bool Meet(size_t i, size_t j) const {
        const TRingEdge& e = iEdges[i];
        const TRingEdge& f = iEdges[j];
        if (e.ring == f.ring) {
            const size_t n = iFirst[e.ring + 1] - iFirst[e.ring];
            const bool fFollows = f.index == (e.index + 1) % n;
            if (fFollows || e.index == (f.index + 1) % n) {
                // They share a point; beyond it they meet only when the second goes back
                // along the first.
                const TRingEdge& before = fFollows ? e : f;
                const TRingEdge& after = fFollows ? f : e;
                if (TurnSign(before.a, before.b, after.b) != 0) return false;
                return __int128(int64_t(before.b.x) - before.a.x) * (int64_t(after.b.x) - after.a.x) +
                           __int128(int64_t(before.b.y) - before.a.y) * (int64_t(after.b.y) - after.a.y) <
                       0;
            }
        }
        // Most neighbours along the sweep line lie apart across it.
        if (std::max(e.a.x, e.b.x) < std::min(f.a.x, f.b.x) || std::max(f.a.x, f.b.x) < std::min(e.a.x, e.b.x))
            return false;
        return SegmentsMeet(e.a, e.b, f.a, f.b);
    }

private:
    std::vector<TRingEdge> iEdges;
    std::vector<size_t> iFirst;  // per ring the first of its edges, and the end at the last
    std::vector<__int128> iTwiceArea;
};

// Whether any two edges meet other than where one follows the other in its ring. When none
// do, around (when given) receives for each ring the ring directly around it (kNoRing for
// none) and depths the number of rings around it.
bool RingEdgesMeet(const TRingEdges& edges, std::vector<size_t>* around, std::vector<size_t>* depths);

}  // namespace OrvalisCore
