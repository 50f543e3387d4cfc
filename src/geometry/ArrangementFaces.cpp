#include "geometry/ArrangementFaces.h"

#include <algorithm>
#include <iterator>
#include <memory_resource>
#include <set>

#include "base/Result.h"
#include "geometry/SweepOrder.h"

namespace OrvalisCore {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The pieces of the rounded edges between grid points, each once, from its lower end to its
// upper end: their vertices in the sweep's order (a vertex's number is its place), and what
// each adds to the winding number on its left.
struct TPieces {
    std::vector<Point> vertices;
    std::vector<TSweepSegment> segments;
    std::vector<uint32_t> lo, hi;  // vertex numbers
    std::vector<int64_t> weight;
};

// Pieces of the rounded edges that fall on one another are one piece adding the sum of what
// they add; a piece that changes no fill (adding 0, or an even number for the even-odd
// rule) separates nothing and is left out. Pieces come sorted by their lower vertex, and
// those of one vertex left to right above it.
TPieces MergePieces(const TSnappedSegments& snapped, const std::vector<int32_t>& weights, TFillRule rule) {
    struct TKey {
        uint64_t lo, hi;
        int64_t weight;
    };
    std::vector<TKey> keys;
    keys.reserve(snapped.points.size());
    for (size_t i = 0; i + 1 < snapped.first.size(); ++i) {
        for (size_t j = snapped.first[i]; j + 1 < snapped.first[i + 1]; ++j) {
            const uint64_t p = SweepKey(snapped.points[j]), q = SweepKey(snapped.points[j + 1]);
            keys.push_back(p < q ? TKey{p, q, weights[i]} : TKey{q, p, -int64_t(weights[i])});
        }
    }
    std::sort(keys.begin(), keys.end(),
              [](const TKey& a, const TKey& b) { return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi; });
    size_t kept = 0;
    for (size_t at = 0; at < keys.size();) {
        TKey merged = keys[at++];
        while (at < keys.size() && keys[at].lo == merged.lo && keys[at].hi == merged.hi) merged.weight += keys[at++].weight;
        if (rule == TFillRule::kEvenOdd ? (merged.weight & 1) != 0 : merged.weight != 0) keys[kept++] = merged;
    }
    keys.resize(kept);

    TPieces pieces;
    std::vector<uint64_t> vertexKeys;
    vertexKeys.reserve(2 * keys.size());
    for (const TKey& key : keys) vertexKeys.insert(vertexKeys.end(), {key.lo, key.hi});
    std::sort(vertexKeys.begin(), vertexKeys.end());
    vertexKeys.erase(std::unique(vertexKeys.begin(), vertexKeys.end()), vertexKeys.end());
    pieces.vertices.reserve(vertexKeys.size());
    for (const uint64_t key : vertexKeys) pieces.vertices.push_back(PointOfSweepKey(key));
    const auto vertexOf = [&](uint64_t key) {
        return uint32_t(std::lower_bound(vertexKeys.begin(), vertexKeys.end(), key) - vertexKeys.begin());
    };
    for (const TKey& key : keys) {
        pieces.lo.push_back(vertexOf(key.lo));
        pieces.hi.push_back(vertexOf(key.hi));
        pieces.segments.push_back({PointOfSweepKey(key.lo), PointOfSweepKey(key.hi)});
        pieces.weight.push_back(key.weight);
    }
    return pieces;
}

// A sweep over pieces that do not cross, upwards through their vertices: at each vertex the
// pieces ending there leave the status, the piece just left of the vertex is found, and the
// pieces starting there come in, left to right. O(n log n).
class TPlanarSweep {
public:
    // The pieces to sweep (a selection of them), sorted by their lower vertex and left to
    // right at each.
    TPlanarSweep(const TPieces& pieces, const std::vector<uint32_t>& selected)
        : iPieces(pieces), iSelected(selected) {}

    // Calls visit(vertex, piece left of it or kNone, first starting piece, end of them).
    template <class TVisit>
    void Run(TVisit&& visit) {
        const size_t vertexCount = iPieces.vertices.size();
        std::vector<uint32_t> endFirst(vertexCount + 1, 0), ending(iSelected.size());
        for (const uint32_t e : iSelected) ++endFirst[iPieces.hi[e] + 1];
        for (size_t v = 0; v < vertexCount; ++v) endFirst[v + 1] += endFirst[v];
        {
            std::vector<uint32_t> fill(endFirst.begin(), endFirst.end() - 1);
            for (const uint32_t e : iSelected) ending[fill[iPieces.hi[e]]++] = e;
        }
        Point at;
        std::pmr::unsynchronized_pool_resource pool;
        using TStatus = std::pmr::set<uint32_t, TSweepOrder>;
        TStatus status(TSweepOrder(iPieces.segments.data(), &at), &pool);
        std::vector<TStatus::iterator> where(iPieces.segments.size());
        size_t start = 0;
        for (uint32_t v = 0; v < vertexCount; ++v) {
            size_t startEnd = start;
            while (startEnd < iSelected.size() && iPieces.lo[iSelected[startEnd]] == v) ++startEnd;
            if (startEnd == start && endFirst[v] == endFirst[v + 1]) continue;
            at = iPieces.vertices[v];
            for (size_t k = endFirst[v]; k < endFirst[v + 1]; ++k) status.erase(where[ending[k]]);
            const TStatus::iterator next = status.lower_bound(at);
            visit(v, next == status.begin() ? kNone : *std::prev(next), iSelected.data() + start,
                  iSelected.data() + startEnd);
            for (size_t k = start; k < startEnd; ++k) where[iSelected[k]] = status.insert(next, iSelected[k]);
            start = startEnd;
        }
    }

private:
    const TPieces& iPieces;
    const std::vector<uint32_t>& iSelected;
};

// Whether direction u comes before w going anticlockwise round a point from +x.
bool AnticlockwiseBefore(int64_t ux, int64_t uy, int64_t wx, int64_t wy) {
    const bool lowerU = uy < 0 || (uy == 0 && ux < 0);
    const bool lowerW = wy < 0 || (wy == 0 && wx < 0);
    if (lowerU != lowerW) return lowerW;
    return __int128(ux) * wy - __int128(uy) * wx > 0;
}

__int128 TwiceArea(const std::vector<Point>& ring) {
    __int128 twice = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[i + 1 == n ? 0 : i + 1];
        twice += __int128(int64_t(a.x) * b.y) - __int128(int64_t(b.x) * a.y);
    }
    return twice;
}

[[noreturn]] void FacesDoNotFit() { throw Result(ErrorCode::Overflow); }

// The boundary of the filled faces: the pieces with filled on one side only, each directed
// with the filled side on its left, traced into closed walks and split into rings.
class TBoundary {
public:
    TBoundary(const TPieces& pieces, std::vector<uint32_t> edges, std::vector<uint32_t> from)
        : iPieces(pieces), iEdges(std::move(edges)), iFrom(std::move(from)) {}

    std::vector<TPolygonPoints> Polygons() {
        LinkTurns();
        TraceWalks();
        return AssemblePolygons();
    }

private:
    uint32_t To(uint32_t e) const { return iFrom[e] == iPieces.lo[e] ? iPieces.hi[e] : iPieces.lo[e]; }

    // At each vertex the boundary pieces round it anticlockwise; a walk arriving along a piece
    // leaves along the next piece clockwise from it (the tightest turn that keeps the filled
    // side on its left), which leaves the vertex.
    void LinkTurns() {
        const size_t vertexCount = iPieces.vertices.size();
        std::vector<uint32_t> first(vertexCount + 1, 0);
        for (const uint32_t e : iEdges) {
            ++first[iPieces.lo[e] + 1];
            ++first[iPieces.hi[e] + 1];
        }
        for (size_t v = 0; v < vertexCount; ++v) first[v + 1] += first[v];
        std::vector<uint32_t> around(first.back());
        {
            std::vector<uint32_t> fill(first.begin(), first.end() - 1);
            for (const uint32_t e : iEdges) {
                around[fill[iPieces.lo[e]]++] = e;
                around[fill[iPieces.hi[e]]++] = e;
            }
        }
        iNext.assign(iPieces.segments.size(), kNone);
        for (size_t v = 0; v < vertexCount; ++v) {
            const auto begin = around.begin() + first[v], end = around.begin() + first[v + 1];
            if (begin == end) continue;
            const Point& p = iPieces.vertices[v];
            const auto direction = [&](uint32_t e) {
                const Point& q = iPieces.vertices[iPieces.lo[e] == v ? iPieces.hi[e] : iPieces.lo[e]];
                return std::pair<int64_t, int64_t>(int64_t(q.x) - p.x, int64_t(q.y) - p.y);
            };
            std::sort(begin, end, [&](uint32_t e, uint32_t f) {
                const auto [ux, uy] = direction(e);
                const auto [wx, wy] = direction(f);
                return AnticlockwiseBefore(ux, uy, wx, wy);
            });
            const size_t count = size_t(end - begin);
            for (size_t i = 0; i < count; ++i) {
                const uint32_t e = begin[i];
                if (To(e) != v) continue;
                const uint32_t out = begin[(i + count - 1) % count];
                if (iFrom[out] != v || iNext[e] != kNone) FacesDoNotFit();
                iNext[e] = out;
            }
        }
    }

    // The closed walks: each piece in one. Each walk keeps its vertices, twice its area and
    // its lowest vertex (the first in the sweep's order).
    void TraceWalks() {
        iWalkOf.assign(iPieces.segments.size(), kNone);
        for (const uint32_t start : iEdges) {
            if (iWalkOf[start] != kNone) continue;
            TWalk walk{iWalkVertices.size(), 0, 0, kNone};
            uint32_t e = start;
            do {
                if (e == kNone || iWalkOf[e] != kNone) FacesDoNotFit();
                iWalkOf[e] = uint32_t(iWalks.size());
                const uint32_t v = iFrom[e];
                iWalkVertices.push_back(v);
                const Point& a = iPieces.vertices[v];
                const Point& b = iPieces.vertices[To(e)];
                walk.twiceArea += __int128(int64_t(a.x) * b.y) - __int128(int64_t(b.x) * a.y);
                walk.lowest = std::min(walk.lowest, v);
                e = iNext[e];
            } while (e != start);
            walk.end = iWalkVertices.size();
            iWalks.push_back(walk);
        }
    }

    // The rings of a walk: where it comes back to a vertex it passed, the stretch since is a
    // ring of its own.
    void SplitWalk(size_t w, std::vector<std::vector<Point>>& rings) {
        iStack.clear();
        const auto emit = [&](size_t from) {
            std::vector<Point>& ring = rings.emplace_back();
            for (size_t k = from; k < iStack.size(); ++k) ring.push_back(iPieces.vertices[iStack[k]]);
        };
        for (size_t k = iWalks[w].begin; k < iWalks[w].end; ++k) {
            const uint32_t v = iWalkVertices[k];
            const int32_t at = iStackPlace[v];
            if (at < 0) {
                iStackPlace[v] = int32_t(iStack.size());
                iStack.push_back(v);
                continue;
            }
            emit(size_t(at));
            for (size_t m = size_t(at) + 1; m < iStack.size(); ++m) iStackPlace[iStack[m]] = -1;
            iStack.resize(size_t(at) + 1);
        }
        emit(0);
        for (const uint32_t v : iStack) iStackPlace[v] = -1;
    }

    // A walk of positive area goes round a filled face from outside: its one anticlockwise
    // ring is the face's outer ring, the clockwise ones are holes pinched off it. A walk of
    // negative area goes round something inside a face, the face of the piece just left of
    // its lowest vertex (a walk round that face, found before since its lowest vertex comes
    // earlier): its rings are holes of that face.
    std::vector<TPolygonPoints> AssemblePolygons() {
        iStackPlace.assign(iPieces.vertices.size(), -1);
        std::vector<TPolygonPoints> polygons;
        std::vector<uint32_t> polygonOf(iWalks.size(), kNone);
        std::vector<uint32_t> inner;
        std::vector<std::vector<Point>> rings;
        for (size_t w = 0; w < iWalks.size(); ++w) {
            if (iWalks[w].twiceArea < 0) {
                inner.push_back(uint32_t(w));
                continue;
            }
            rings.clear();
            SplitWalk(w, rings);
            polygonOf[w] = uint32_t(polygons.size());
            TPolygonPoints& polygon = polygons.emplace_back();
            for (std::vector<Point>& ring : rings) {
                if (TwiceArea(ring) > 0) {
                    if (!polygon.shell.empty()) FacesDoNotFit();
                    polygon.shell = std::move(ring);
                } else {
                    polygon.holes.push_back(std::move(ring));
                }
            }
            if (polygon.shell.empty()) FacesDoNotFit();
        }
        if (inner.empty()) return polygons;
        const std::vector<uint32_t> leftOf = LeftBoundaryPieces();
        std::sort(inner.begin(), inner.end(), [&](uint32_t a, uint32_t b) { return iWalks[a].lowest < iWalks[b].lowest; });
        for (const uint32_t w : inner) {
            const uint32_t left = leftOf[iWalks[w].lowest];
            if (left == kNone || polygonOf[iWalkOf[left]] == kNone) FacesDoNotFit();
            polygonOf[w] = polygonOf[iWalkOf[left]];
            rings.clear();
            SplitWalk(w, rings);
            for (std::vector<Point>& ring : rings) {
                if (TwiceArea(ring) > 0) FacesDoNotFit();
                polygons[polygonOf[w]].holes.push_back(std::move(ring));
            }
        }
        return polygons;
    }

    // For each vertex of the boundary, the boundary piece just left of it.
    std::vector<uint32_t> LeftBoundaryPieces() const {
        std::vector<uint32_t> sorted = iEdges;
        std::sort(sorted.begin(), sorted.end());  // the pieces' order: by lower vertex, left to right
        std::vector<uint32_t> leftOf(iPieces.vertices.size(), kNone);
        TPlanarSweep(iPieces, sorted).Run([&](uint32_t v, uint32_t left, const uint32_t*, const uint32_t*) {
            leftOf[v] = left;
        });
        return leftOf;
    }

    struct TWalk {
        size_t begin = 0, end = 0;
        __int128 twiceArea = 0;
        uint32_t lowest = kNone;
    };

    const TPieces& iPieces;
    std::vector<uint32_t> iEdges;  // the boundary pieces
    std::vector<uint32_t> iFrom;   // per piece, the vertex its walk leaves from
    std::vector<uint32_t> iNext;   // per boundary piece, the next of its walk
    std::vector<uint32_t> iWalkOf;
    std::vector<TWalk> iWalks;
    std::vector<uint32_t> iWalkVertices;
    std::vector<uint32_t> iStack;
    std::vector<int32_t> iStackPlace;
};

}  // namespace

std::vector<TPolygonPoints> FilledPolygons(const std::vector<TSnapSegment>& edges,
                                           const std::vector<int32_t>& weights, TFillRule rule) {
    TPieces pieces;
    {
        const TSnappedSegments snapped = SnapRound(edges);
        pieces = MergePieces(snapped, weights, rule);
    }
    const size_t count = pieces.segments.size();
    if (count == 0) return {};
    // The pieces of each lower vertex left to right above it (no two along one line: the
    // rounding leaves no vertex inside a piece).
    std::vector<uint32_t> order(count);
    for (uint32_t e = 0; e < count; ++e) order[e] = e;
    for (size_t at = 0; at < count;) {
        size_t end = at + 1;
        while (end < count && pieces.lo[end] == pieces.lo[at]) ++end;
        std::sort(order.begin() + ptrdiff_t(at), order.begin() + ptrdiff_t(end),
                  [&](uint32_t e, uint32_t f) { return LeftAbove(pieces.segments[e], pieces.segments[f]); });
        at = end;
    }
    // Renumber the pieces in that order, so that sorting by number sorts them so.
    {
        TPieces sorted;
        sorted.vertices = std::move(pieces.vertices);
        for (const uint32_t e : order) {
            sorted.segments.push_back(pieces.segments[e]);
            sorted.lo.push_back(pieces.lo[e]);
            sorted.hi.push_back(pieces.hi[e]);
            sorted.weight.push_back(pieces.weight[e]);
        }
        pieces = std::move(sorted);
    }
    for (uint32_t e = 0; e < count; ++e) order[e] = e;

    // The winding number left and right of each piece, from the piece just left of its lower
    // vertex (0 outside everything), across the pieces starting there.
    std::vector<int64_t> right(count);
    const auto filled = [rule](int64_t winding) { return rule == TFillRule::kEvenOdd ? (winding & 1) != 0 : winding > 0; };
    std::vector<uint32_t> boundary, from(count, kNone);
    TPlanarSweep(pieces, order).Run([&](uint32_t, uint32_t left, const uint32_t* begin, const uint32_t* end) {
        int64_t winding = left == kNone ? 0 : right[left];
        for (const uint32_t* e = begin; e != end; ++e) {
            const bool leftFilled = filled(winding);
            winding -= pieces.weight[*e];
            right[*e] = winding;
            if (leftFilled == filled(winding)) continue;
            boundary.push_back(*e);
            from[*e] = leftFilled ? pieces.lo[*e] : pieces.hi[*e];
        }
    });
    return TBoundary(pieces, std::move(boundary), std::move(from)).Polygons();
}

}  // namespace OrvalisCore
