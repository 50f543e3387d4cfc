#pragma once
// The area that polygons of rings fill, each by the even-odd rule, and their union, by slabs:
// between any two heights at which a vertex lies or two edges cross, the edges keep their
// order, and what is filled is trapezoids. Quadratic in the edges, for tests: an
// independent reference beside Clipper, whose even-odd union loses parts of rings that pass
// through their own vertices.

#include <algorithm>
#include <utility>
#include <vector>

namespace OrvalisTest {

// A ring: its points (x, y), closed implicitly. A polygon: its rings.
using TSlabRing = std::vector<std::pair<double, double>>;
using TSlabPolygon = std::vector<TSlabRing>;

// The area of the union of the polygons, each filled by the even-odd rule.
inline double UnionAreaBySlabs(const std::vector<TSlabPolygon>& polygons) {
    struct TEdge {
        double x0, y0, x1, y1;  // y0 < y1
        size_t polygon;
        double XAt(double y) const { return x0 + (x1 - x0) * (y - y0) / (y1 - y0); }
    };
    std::vector<TEdge> edges;
    std::vector<double> heights;
    for (size_t p = 0; p < polygons.size(); ++p) {
        for (const TSlabRing& ring : polygons[p]) {
            for (size_t i = 0, n = ring.size(); i < n; ++i) {
                auto a = ring[i], b = ring[(i + 1) % n];
                heights.push_back(a.second);
                if (a.second == b.second) continue;
                if (a.second > b.second) std::swap(a, b);
                edges.push_back({a.first, a.second, b.first, b.second, p});
            }
        }
    }
    // Where two edges cross inside both.
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const TEdge& e = edges[i];
            const TEdge& f = edges[j];
            const double rx = e.x1 - e.x0, ry = e.y1 - e.y0, sx = f.x1 - f.x0, sy = f.y1 - f.y0;
            const double d = rx * sy - ry * sx;
            if (d == 0) continue;
            const double t = ((f.x0 - e.x0) * sy - (f.y0 - e.y0) * sx) / d;
            const double u = ((f.x0 - e.x0) * ry - (f.y0 - e.y0) * rx) / d;
            if (t > 0 && t < 1 && u > 0 && u < 1) heights.push_back(e.y0 + t * ry);
        }
    }
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    double area = 0;
    std::vector<const TEdge*> across;
    std::vector<int> odd(polygons.size(), 0);
    for (size_t k = 0; k + 1 < heights.size(); ++k) {
        const double y0 = heights[k], y1 = heights[k + 1], middle = (y0 + y1) / 2;
        across.clear();
        for (const TEdge& e : edges)
            if (e.y0 <= y0 && e.y1 >= y1) across.push_back(&e);
        std::sort(across.begin(), across.end(),
                  [&](const TEdge* a, const TEdge* b) { return a->XAt(middle) < b->XAt(middle); });
        // Across the slab left to right: each edge flips its polygon's parity; what lies
        // between two edges is filled where any polygon is odd there.
        size_t oddPolygons = 0;
        for (size_t i = 0; i + 1 < across.size(); ++i) {
            int& parity = odd[across[i]->polygon];
            parity ^= 1;
            oddPolygons += parity ? 1 : size_t(-1);
            if (oddPolygons == 0) continue;
            const double width0 = across[i + 1]->XAt(y0) - across[i]->XAt(y0);
            const double width1 = across[i + 1]->XAt(y1) - across[i]->XAt(y1);
            area += (width0 + width1) / 2 * (y1 - y0);
        }
        std::fill(odd.begin(), odd.end(), 0);
    }
    return area;
}

inline double EvenOddAreaBySlabs(const TSlabPolygon& rings) { return UnionAreaBySlabs({rings}); }

}  // namespace OrvalisTest
