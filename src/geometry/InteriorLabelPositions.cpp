// Horizontal places for labels inside polygons: every pixel row of the polygon is scanned
// for the spans between its edge crossings, and the widest spans nearest the centroid
// whose label boxes do not overlap are kept.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "geometry/PointProjector.h"
#include "geometry/Path.h"

namespace OrvalisCore {

namespace {

using Spans = std::array<Rect, 3>;

// Crossings recorded per scan line; any further ones are ignored.
constexpr int kMaxCrossings = 64;
// One scan line per pixel of 64 units.
constexpr int64_t kLineSpacing = 64;

struct Edge {
    Point previous, current;  // as met along the contour, closing edge first
    int64_t top, bottom;      // the edge crosses the scan lines top <= y < bottom
    size_t order;             // the edge's place among all edges of the path
};

struct Candidate {
    Rect span;
    Rect box;
    double score = -DBL_MAX;
    bool filled = false;
};

// The scan of one path for spans of at least labelWidth / 4 between bounds.minY and
// bounds.maxY, weighted by their distance from the centre.
Spans DirectSearch(const MPath& path, const Rect& bounds, int32_t labelWidth, int32_t above, int32_t below,
                   const PointFP& centre) {
    // Each edge, from the previous point (the last one for the first point) to the current
    // one, crosses the lines from its lower to its higher y, that one excluded.
    std::vector<Edge> edges;
    for (size_t c = 0, n = path.ContourCount(); c < n; ++c) {
        ContourView v = path.Contour(c);
        const size_t m = v.PointCount();
        if (m == 0) continue;
        Point previous = v.Point(m - 1).ToPoint();
        for (size_t j = 0; j < m; ++j) {
            const Point current = v.Point(j).ToPoint();
            if (previous.y != current.y)
                edges.push_back({previous, current, std::min(previous.y, current.y),
                                 std::max(previous.y, current.y), edges.size()});
            previous = current;
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });

    Candidate candidates[3];
    std::vector<const Edge*> active;  // in path order, so that the first 64 crossings are kept
    double xs[kMaxCrossings];
    size_t next = 0;
    for (int64_t y = bounds.minY; y < bounds.maxY; y += kLineSpacing) {
        std::erase_if(active, [y](const Edge* e) { return e->bottom <= y; });
        if (active.empty() && next < edges.size() && edges[next].top > y) {
            // Nothing to cross until the next edge begins.
            y += (edges[next].top - y + kLineSpacing - 1) / kLineSpacing * kLineSpacing;
            if (y >= bounds.maxY) break;
        }
        for (; next < edges.size() && edges[next].top <= y; ++next) {
            const Edge* e = &edges[next];
            if (e->bottom <= y) continue;
            active.insert(std::upper_bound(active.begin(), active.end(), e,
                                           [](const Edge* a, const Edge* b) { return a->order < b->order; }),
                          e);
        }
        if (active.empty() && next == edges.size()) break;

        int count = 0;
        for (const Edge* e : active) {
            if (count == kMaxCrossings) break;
            const Point& p = e->previous;
            const Point& q = e->current;
            xs[count++] = double(y - p.y) / (double(q.y) - p.y) * (double(q.x) - p.x) + p.x;
        }
        std::sort(xs, xs + count);
        count &= ~1;

        for (int k = 0; k < count; k += 2) {
            const int64_t l = int64_t(std::floor(xs[k])), r = int64_t(std::ceil(xs[k + 1]));
            const int64_t width = r - l;
            if (width < labelWidth / 4) continue;
            const int32_t y32 = int32_t(y);
            const Rect span(int32_t(l), y32, int32_t(r), y32);
            const Rect box(int32_t(l), SaturateInt32(y - int64_t(above) * 64), int32_t(r),
                           SaturateInt32(y + int64_t(below) * 64));
            const double dx = double(l + width / 2) - centre.x, dy = double(y) - centre.y;
            const double score = double(width) - 2 * std::sqrt(dx * dx + dy * dy);

            int lowest = 0;
            for (int i = 1; i < 3; ++i)
                if (candidates[i].score < candidates[lowest].score) lowest = i;
            // Places not yet taken block nothing.
            bool free = true;
            for (const Candidate& c : candidates)
                if (c.filled && box.Intersects(c.box)) free = false;
            if (free && score > candidates[lowest].score) candidates[lowest] = {span, box, score, true};
        }
    }
    std::stable_sort(std::begin(candidates), std::end(candidates),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    return {candidates[0].span, candidates[1].span, candidates[2].span};
}

// Switches a context's perspective on, and back to its previous setting on the way out.
class PerspectiveOn {
public:
    explicit PerspectiveOn(MPointProjector* context) : iContext(context) {
        if (iContext) iPrevious = iContext->EnablePerspective(true);
    }
    ~PerspectiveOn() {
        if (iContext) iContext->EnablePerspective(iPrevious);
    }
    PerspectiveOn(const PerspectiveOn&) = delete;
    PerspectiveOn& operator=(const PerspectiveOn&) = delete;

private:
    MPointProjector* iContext;
    bool iPrevious = false;
};

Point RoundedPoint(const PointFP& p) {
    return Point(RoundChecked(p.x, ErrorCode::Overflow), RoundChecked(p.y, ErrorCode::Overflow));
}

}  // namespace

std::array<Rect, 3> MPath::FindInteriorLabelPositions(MPointProjector* context, int32_t labelWidth,
                                                      int32_t heightAbove, int32_t heightBelow,
                                                      const Point2<double>& up, const Rect* bounds,
                                                      const Rect* clip) const {
    if (ContourCount() == 0) return {};
    Rect b = bounds ? *bounds : Bounds();
    const bool needsClipping =
        clip && (b.minX < clip->minX || b.minY < clip->minY || b.maxX > clip->maxX || b.maxY > clip->maxY);
    const bool perspective = context && context->IsPerspective();

    if (!perspective && up.x == 0 && up.y == 1) {
        if (!needsClipping) return DirectSearch(*this, b, labelWidth, heightAbove, heightBelow, Centroid());
        b.Intersection(*clip);
        if (b.IsEmpty()) return {};
        Outline clipped = ClipToRect(*clip);
        if (clipped.ContourCount() == 0) return {};
        return DirectSearch(clipped, b, labelWidth, heightAbove, heightBelow, clipped.Centroid());
    }

    MPointProjector* projector = perspective ? context : nullptr;
    PerspectiveOn guard(projector);
    Outline work = needsClipping ? ClipToRect(*clip) : OpenCopy();
    TAffineTransform turn;
    turn.Rotate(up.x == 0 && up.y == 0 ? 0 : std::atan2(-up.x, up.y));
    for (OrvalisCore::Contour& contour : work.Contours()) {
        OutlinePoint* points = contour.OutlinePointData();
        for (size_t i = 0, n = contour.PointCount(); i < n; ++i) {
            PointFP p(points[i].x, points[i].y);
            if (projector) projector->UnprojectPoint(p, 6);
            turn.Transform(p);
            const Point q = RoundedPoint(p);
            points[i].x = q.x;
            points[i].y = q.y;
        }
    }
    Spans spans = work.FindInteriorLabelPositions(nullptr, labelWidth, heightAbove, heightBelow, PointFP(0, 1),
                                                  nullptr, nullptr);
    turn.Invert();
    for (Rect& span : spans) {
        PointFP ends[2] = {PointFP(span.minX, span.minY), PointFP(span.maxX, span.maxY)};
        for (PointFP& p : ends) {
            turn.Transform(p);
            if (projector) projector->ProjectPoint(p, 6);
        }
        const Point start = RoundedPoint(ends[0]), end = RoundedPoint(ends[1]);
        span = Rect(start.x, start.y, end.x, end.y);
    }
    return spans;
}

}  // namespace OrvalisCore
