// Rounding the gentle corners of polygons and polylines with one quadratic control point
// on each edge between two corners that turn the same way.

#include <cmath>
#include <vector>

#include "geometry/Line.h"
#include "geometry/Path.h"

namespace OrvalisCore {

namespace {

// Cosine of the largest turn that still counts as gentle (about 45 degrees).
constexpr double kGentleCosine = 0.707;

struct Corner {
    bool gentle = false;
    int turn = 0;  // sign of the cross product of the incoming and outgoing directions
};

Corner Classify(const Point& a, const Point& b, const Point& c) {
    const double ix = double(b.x) - a.x, iy = double(b.y) - a.y;
    const double ox = double(c.x) - b.x, oy = double(c.y) - b.y;
    const double lengths = std::sqrt(ix * ix + iy * iy) * std::sqrt(ox * ox + oy * oy);
    if (lengths == 0) return {};
    const double cross = ix * oy - iy * ox;
    return {(ix * ox + iy * oy) / lengths >= kGentleCosine, (cross > 0) - (cross < 0)};
}

// Calls insert(i, control) for every edge i (from point i to the next) that gets a control
// point. Open contours leave their end edges alone: the ends have no corner.
template <class Insert>
void ForEachSmoothedEdge(const std::vector<Point>& p, bool closed, Insert insert) {
    const size_t n = p.size();
    auto at = [&](size_t i) -> const Point& { return p[i % n]; };
    std::vector<Corner> corners(n);
    for (size_t k = 0; k < n; ++k) {
        if (!closed && (k == 0 || k == n - 1)) continue;
        corners[k] = Classify(at(k + n - 1), p[k], at(k + 1));
    }
    const size_t edges = closed ? n : n - 1;
    std::vector<bool> smoothed(edges);
    for (size_t i = 0; i < edges; ++i) {
        const Corner& a = corners[i];
        const Corner& b = corners[(i + 1) % n];
        smoothed[i] = a.gentle && b.gentle && a.turn == b.turn;
    }
    auto isSmoothed = [&](size_t i, bool before) {
        // The edge before edge i, or the one after it.
        if (closed) return bool(smoothed[(before ? i + edges - 1 : i + 1) % edges]);
        return before ? i > 0 && smoothed[i - 1] : i + 1 < edges && smoothed[i + 1];
    };
    for (size_t i = 0; i < edges; ++i) {
        if (!smoothed[i]) continue;
        const Point& prev = at(i + n - 1);
        const Point& s = p[i];
        const Point& e = at(i + 1);
        const Point& next = at(i + 2);
        // The tangent at each end: towards the vertex tangent point when the neighbouring
        // edge is smoothed as well, else along that edge.
        Point t0 = prev, t1 = next;
        if (isSmoothed(i, true)) VertexTangentPoint(t0, prev, s, e);
        if (isSmoothed(i, false)) VertexTangentPoint(t1, s, e, next);
        Point control;
        if (LineIntersection(control, t0, s, e, t1, nullptr).Code() == 0) insert(i, control);
    }
}

std::vector<Point> CornerPoints(const ContourView& v) {
    std::vector<Point> p;
    const size_t n = v.PointCount();
    p.reserve(n);
    for (size_t i = 0; i < n; ++i) p.push_back(v.Point(i).ToPoint());
    if (v.Closed() && n > 1 && p.front() == p.back()) p.pop_back();
    return p;
}

}  // namespace

Outline MPath::SmoothCorners() const {
    Outline out;
    for (size_t c = 0, n = ContourCount(); c < n; ++c) {
        ContourView v = Contour(c);
        OrvalisCore::Contour& contour = out.AppendContour();
        contour.SetClosed(v.Closed());
        std::vector<Point> p = CornerPoints(v);
        if (v.PointCount() <= 2 || p.size() <= 2) {
            contour.AppendContour(v);
            continue;
        }
        std::vector<std::vector<Point>> controls(p.size());
        ForEachSmoothedEdge(p, v.Closed(), [&](size_t i, const Point& q) { controls[i].push_back(q); });
        for (size_t i = 0; i < p.size(); ++i) {
            contour.AppendPoint(OutlinePoint(p[i]));
            for (const Point& q : controls[i]) contour.AppendPoint(OutlinePoint(q, PointType::Quadratic));
        }
    }
    return out;
}

bool MPath::CanSmoothCorners() const {
    for (size_t c = 0, n = ContourCount(); c < n; ++c) {
        ContourView v = Contour(c);
        std::vector<Point> p = CornerPoints(v);
        if (v.PointCount() <= 2 || p.size() <= 2) continue;
        bool any = false;
        ForEachSmoothedEdge(p, v.Closed(), [&](size_t, const Point&) { any = true; });
        if (any) return true;
    }
    return false;
}

}  // namespace OrvalisCore
