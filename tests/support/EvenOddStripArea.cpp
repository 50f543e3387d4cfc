#include "EvenOddStripArea.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace OrvalisTest {

double UnionStripArea(const OrvalisCore::MPath& path, const std::vector<size_t>& starts) {
    // Each edge that is not horizontal from its lower end to its upper one, with its
    // polygon; horizontal edges fill nothing along a horizontal line and end where others
    // do.
    using TSegment = std::array<int64_t, 5>;  // x0, y0, x1, y1 with y0 < y1, polygon
    std::vector<TSegment> segments;
    size_t polygons = 0;
    for (size_t k = 0; k < path.ContourCount(); ++k) {
        while (polygons < starts.size() && starts[polygons] <= k) ++polygons;
        const int64_t polygon = int64_t(polygons == 0 ? 0 : polygons - 1);
        const OrvalisCore::ContourView c = path.Contour(k);
        const size_t n = c.PointCount();
        for (size_t i = 0; i < n; ++i) {
            const OrvalisCore::OutlinePoint a = c.Point(i);
            const OrvalisCore::OutlinePoint b = c.Point(i + 1 == n ? 0 : i + 1);
            if (a.y == b.y) continue;
            if (a.y < b.y)
                segments.push_back({a.x, a.y, b.x, b.y, polygon});
            else
                segments.push_back({b.x, b.y, a.x, a.y, polygon});
        }
    }
    // Equal edges of one polygon cancel in pairs.
    std::sort(segments.begin(), segments.end());
    std::vector<TSegment> edges;
    for (size_t i = 0; i < segments.size();) {
        size_t j = i;
        while (j < segments.size() && segments[j] == segments[i]) ++j;
        if ((j - i) % 2 == 1) edges.push_back(segments[i]);
        i = j;
    }

    // The heights of the strips' borders: the ends of the edges, and where two edges cross
    // (found among the pairs whose bounds overlap, by their least x).
    std::vector<double> heights;
    for (const TSegment& e : edges) heights.insert(heights.end(), {double(e[1]), double(e[3])});
    std::vector<size_t> byLeft(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) byLeft[i] = i;
    const auto left = [&](size_t i) { return std::min(edges[i][0], edges[i][2]); };
    const auto right = [&](size_t i) { return std::max(edges[i][0], edges[i][2]); };
    std::sort(byLeft.begin(), byLeft.end(), [&](size_t a, size_t b) { return left(a) < left(b); });
    const auto turn = [](int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
        const __int128 t = __int128(bx - ax) * (py - ay) - __int128(by - ay) * (px - ax);
        return t > 0 ? 1 : t < 0 ? -1 : 0;
    };
    for (size_t p = 0; p < byLeft.size(); ++p) {
        const TSegment& e = edges[byLeft[p]];
        for (size_t q = p + 1; q < byLeft.size() && left(byLeft[q]) <= right(byLeft[p]); ++q) {
            const TSegment& f = edges[byLeft[q]];
            if (std::max(e[1], f[1]) >= std::min(e[3], f[3])) continue;
            const int d1 = turn(f[0], f[1], f[2], f[3], e[0], e[1]);
            const int d2 = turn(f[0], f[1], f[2], f[3], e[2], e[3]);
            const int d3 = turn(e[0], e[1], e[2], e[3], f[0], f[1]);
            const int d4 = turn(e[0], e[1], e[2], e[3], f[2], f[3]);
            if (d1 * d2 >= 0 || d3 * d4 >= 0) continue;
            // The height at which e meets f's line.
            const double a1 = double(f[2] - f[0]) * double(e[1] - f[1]) - double(f[3] - f[1]) * double(e[0] - f[0]);
            const double a2 = double(f[2] - f[0]) * double(e[3] - f[1]) - double(f[3] - f[1]) * double(e[2] - f[0]);
            heights.push_back(double(e[1]) + (a1 / (a1 - a2)) * double(e[3] - e[1]));
        }
    }
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());

    // The strips from the bottom up, with the edges across each in the order of their x
    // halfway up the strip. That order changes only where edges start, end or cross, so
    // an insertion sort keeps it at little cost.
    std::sort(edges.begin(), edges.end(), [](const TSegment& a, const TSegment& b) { return a[1] < b[1]; });
    struct TAcross {
        double x;
        const TSegment* edge;
    };
    std::vector<TAcross> across;
    std::vector<char> odd(std::max<size_t>(polygons, 1), 0);
    size_t next = 0;
    double area = 0;
    for (size_t k = 0; k + 1 < heights.size(); ++k) {
        const double bottom = heights[k];
        const double top = heights[k + 1];
        std::erase_if(across, [&](const TAcross& a) { return double((*a.edge)[3]) <= bottom; });
        while (next < edges.size() && double(edges[next][1]) <= bottom) across.push_back({0, &edges[next++]});
        const double y = (bottom + top) / 2;
        for (TAcross& a : across) {
            const TSegment& s = *a.edge;
            a.x = double(s[0]) + double(s[2] - s[0]) * ((y - double(s[1])) / double(s[3] - s[1]));
        }
        for (size_t i = 1; i < across.size(); ++i) {
            const TAcross moved = across[i];
            size_t j = i;
            for (; j > 0 && across[j - 1].x > moved.x; --j) across[j] = across[j - 1];
            across[j] = moved;
        }
        double length = 0;
        size_t oddPolygons = 0;
        for (size_t i = 0; i + 1 < across.size(); ++i) {
            char& parity = odd[size_t((*across[i].edge)[4])];
            parity ^= 1;
            oddPolygons += parity ? 1 : size_t(-1);
            if (oddPolygons > 0) length += across[i + 1].x - across[i].x;
        }
        for (const TAcross& a : across) odd[size_t((*a.edge)[4])] = 0;
        area += length * (top - bottom);
    }
    return area;
}

double EvenOddStripArea(const OrvalisCore::MPath& path) { return UnionStripArea(path, {0}); }

}  // namespace OrvalisTest
