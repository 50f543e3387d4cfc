/*
 * Holds an 8-bit coverage mask and fills paths into it with smooth edges. FillPath flattens the
 * path, gathers the edges of its contours, sums the spans of the scan lines in a pixel row through
 * AddSpan, and blends the row into iPixels, so later fills add to earlier ones. Crossings are
 * paired over all contours together, so an inner contour cuts a hole.
 */
#include "geometry/CoverageMask.h"

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "geometry/Path.h"

namespace OrvalisCore {

namespace {

constexpr int32_t kMaxSide = 32767;
// Scan lines per pixel row; across a row, spans are measured exactly.
constexpr int kSubRows = 16;

// The strict order of y0 and y1 keeps the slope division in FillPath from dividing by zero.
struct Edge {
    double x0, y0, x1, y1;  // pixels, y0 < y1
};

// Adds the part of the span [a, b) that lies in each pixel of the row.
void AddSpan(std::vector<double>& cover, double a, double b) {
    const double w = double(cover.size());
    a = std::clamp(a, 0.0, w);
    b = std::clamp(b, 0.0, w);
    if (!(a < b)) return;
    // The span from 1.25 to 3.5 adds 0.75 to pixel 1, 1 to pixel 2 and 0.5 to pixel 3.
    size_t ia = size_t(a), ib = size_t(b);
    if (ia == ib) {
        cover[ia] += b - a;
        return;
    }
    cover[ia] += double(ia + 1) - a;
    for (size_t i = ia + 1; i < ib; ++i) cover[i] += 1;
    // b may equal the width, and ib is then one past the last pixel.
    if (ib < cover.size()) cover[ib] += b - double(ib);
}

}  // namespace

TCoverageMask::TCoverageMask(int32_t width, int32_t height) {
    if (width > kMaxSide || height > kMaxSide) throw Result(ErrorCode::InvalidArgument);
    // Sizes below 1 become 1, so the mask has at least one pixel.
    iWidth = uint32_t(std::max(width, 1));
    iHeight = uint32_t(std::max(height, 1));
    iPixels.assign(size_t(iWidth) * iHeight, 0);
}

void TCoverageMask::FillPath(const MPath& path, uint32_t alpha) {
    // Every contour is filled as a polygon, curves flattened to a sixteenth of a pixel.
    Outline flat = path.Flatten(4);
    std::vector<Edge> edges;
    double top = HUGE_VAL, bottom = -HUGE_VAL;
    for (size_t c = 0; c < flat.ContourCount(); ++c) {
        ContourView v = flat.Contour(c);
        size_t n = v.PointCount();
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i) {
            OutlinePoint p = v.Point(i), q = v.Point(i + 1 < n ? i + 1 : 0);
            if (p.y == q.y) continue;
            if (p.y > q.y) std::swap(p, q);
            edges.push_back({p.x / 64.0, p.y / 64.0, q.x / 64.0, q.y / 64.0});
            top = std::min(top, p.y / 64.0);
            bottom = std::max(bottom, q.y / 64.0);
        }
    }
    if (edges.empty()) return;

    const int64_t width = iWidth, height = iHeight;
    const int64_t firstRow = std::max<int64_t>(0, int64_t(std::floor(top)));
    const int64_t endRow = std::min<int64_t>(height, int64_t(std::ceil(bottom)));
    alpha = std::min<uint32_t>(alpha, 255);
    std::vector<double> cover(static_cast<size_t>(width));
    std::vector<double> xs;
    for (int64_t row = firstRow; row < endRow; ++row) {
        std::fill(cover.begin(), cover.end(), 0.0);
        for (int k = 0; k < kSubRows; ++k) {
            const double y = double(row) + (k + 0.5) / kSubRows;
            xs.clear();
            // The lower end counts and the upper does not, so a vertex between two edges on one
            // side yields one crossing and the pairs stay matched.
            for (const Edge& e : edges)
                if (y >= e.y0 && y < e.y1) xs.push_back(e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
            std::sort(xs.begin(), xs.end());
            for (size_t j = 0; j + 1 < xs.size(); j += 2) AddSpan(cover, xs[j], xs[j + 1]);
        }
        uint8_t* out = iPixels.data() + size_t(row) * iWidth;
        for (int64_t x = 0; x < width; ++x) {
            const uint32_t v = uint32_t(std::lround(std::min(cover[size_t(x)] / kSubRows, 1.0) * alpha));
            // Moves the pixel towards 255 by v parts of 255, rounded: 100 with v = 128 becomes
            // 178. It cannot pass 255.
            out[x] = uint8_t(out[x] + ((255 - out[x]) * v + 127) / 255);
        }
    }
}

}  // namespace OrvalisCore
