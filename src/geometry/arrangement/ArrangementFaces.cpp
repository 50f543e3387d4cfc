#include "geometry/arrangement/ArrangementFaces.h"

#include <algorithm>
#include <iterator>
#include <memory_resource>
#include <set>

#include "base/Result.h"
#include "geometry/arrangement/ScratchMemory.h"
#include "geometry/arrangement/SweepOrder.h"

namespace OrvalisCore {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The pieces of the rounded edges between grid points, each once, from its lower end to its
// upper end: their vertices (the hot squares' centres, numbered in the sweep's order), and
// what each adds to the winding number on its left.
struct TPieces {
    explicit TPieces(std::pmr::memory_resource* memory) : vertices(memory), lo(memory), hi(memory), weight(memory) {}

    std::pmr::vector<Point> vertices;
    std::pmr::vector<uint32_t> lo, hi;
    std::pmr::vector<int64_t> weight;

    size_t Size() const { return lo.size(); }
};

// The pieces as segments for the sweep's order.
struct TPieceSegments {
    const Point* vertices;
    const uint32_t* lo;
    const uint32_t* hi;
    const Point& Lo(uint32_t e) const { return vertices[lo[e]]; }
    const Point& Hi(uint32_t e) const { return vertices[hi[e]]; }
};

// The pieces that change a fill (adding anything but 0, or an odd number for the even-odd
// rule; others separate nothing), sorted by their lower vertex, and those of one vertex
// left to right above it.
TPieces FillingPieces(TRoundedArrangement rounded, TFillRule rule, std::pmr::memory_resource* memory) {
    const auto fills = [rule](int64_t weight) { return rule == TFillRule::kEvenOdd ? (weight & 1) != 0 : weight != 0; };
    // By lower vertex (a counting sort: vertices are numbered in the sweep's order).
    const size_t vertexCount = rounded.pixels.size();
    std::pmr::vector<uint32_t> first(vertexCount + 1, 0, memory);
    for (const TRoundedPiece& piece : rounded.pieces)
        if (fills(piece.weight)) ++first[piece.lo + 1];
    for (size_t v = 0; v < vertexCount; ++v) first[v + 1] += first[v];
    std::pmr::vector<uint32_t> order(first.back(), 0, memory);
    {
        std::pmr::vector<uint32_t> fill(first.begin(), first.end() - 1, memory);
        for (uint32_t k = 0; k < rounded.pieces.size(); ++k)
            if (fills(rounded.pieces[k].weight)) order[fill[rounded.pieces[k].lo]++] = k;
    }

    TPieces pieces(memory);
    pieces.lo.reserve(order.size());
    pieces.hi.reserve(order.size());
    pieces.weight.reserve(order.size());
    pieces.vertices = std::move(rounded.pixels);
    const Point* vertices = pieces.vertices.data();
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const auto begin = order.begin() + first[v], end = order.begin() + first[v + 1];
        // Left to right above the vertex (no two along one line: the rounding leaves no
        // vertex inside a piece).
        const Point& p = vertices[v];
        std::sort(begin, end, [&](uint32_t e, uint32_t f) {
            return LeftAbove(p, vertices[rounded.pieces[e].hi], p, vertices[rounded.pieces[f].hi]);
        });
        for (auto k = begin; k != end; ++k) {
            pieces.lo.push_back(v);
            pieces.hi.push_back(rounded.pieces[*k].hi);
            pieces.weight.push_back(rounded.pieces[*k].weight);
        }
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
    TPlanarSweep(const TPieces& pieces, const std::pmr::vector<uint32_t>& selected, std::pmr::memory_resource* memory)
        : iPieces(pieces), iSelected(selected), iMemory(memory) {}

    // Calls visit(vertex, piece left of it or kNone, first starting piece, end of them).
    template <class TVisit>
    void Run(TVisit&& visit) {
        const size_t vertexCount = iPieces.vertices.size();
        std::pmr::vector<uint32_t> endFirst(vertexCount + 1, 0, iMemory), ending(iSelected.size(), 0, iMemory);
        for (const uint32_t e : iSelected) ++endFirst[iPieces.hi[e] + 1];
        for (size_t v = 0; v < vertexCount; ++v) endFirst[v + 1] += endFirst[v];
        {
            std::pmr::vector<uint32_t> fill(endFirst.begin(), endFirst.end() - 1, iMemory);
            for (const uint32_t e : iSelected) ending[fill[iPieces.hi[e]]++] = e;
        }
        Point at;
        TStatusNodes pool(iMemory);
        using TOrder = TSweepOrder<TPieceSegments>;
        using TStatus = std::pmr::set<uint32_t, TOrder>;
        TStatus status(TOrder(TPieceSegments{iPieces.vertices.data(), iPieces.lo.data(), iPieces.hi.data()}, &at),
                       &pool);
        std::pmr::vector<TStatus::iterator> where(iPieces.Size(), TStatus::iterator(), iMemory);
        size_t start = 0;
        for (uint32_t v = 0; v < vertexCount; ++v) {
            size_t startEnd = start;
            while (startEnd < iSelected.size() && iPieces.lo[iSelected[startEnd]] == v) ++startEnd;
            if (startEnd == start && endFirst[v] == endFirst[v + 1]) continue;
            at = iPieces.vertices[v];
            // The pieces ending here stand side by side; where none does, the place is
            // searched.
            TStatus::iterator next;
            if (endFirst[v] == endFirst[v + 1]) {
                next = status.lower_bound(at);
            } else {
                TStatus::iterator first = where[ending[endFirst[v]]], last = first;
                while (first != status.begin() && iPieces.hi[*std::prev(first)] == v) --first;
                while (last != status.end() && iPieces.hi[*last] == v) ++last;
                next = status.erase(first, last);
            }
            visit(v, next == status.begin() ? kNone : *std::prev(next), iSelected.data() + start,
                  iSelected.data() + startEnd);
            for (size_t k = start; k < startEnd; ++k) where[iSelected[k]] = status.insert(next, iSelected[k]);
            start = startEnd;
        }
    }

private:
    const TPieces& iPieces;
    const std::pmr::vector<uint32_t>& iSelected;
    std::pmr::memory_resource* iMemory;
};

// Whether direction u comes before w going anticlockwise round a point from +x.
bool AnticlockwiseBefore(int64_t ux, int64_t uy, int64_t wx, int64_t wy) {
    const bool lowerU = uy < 0 || (uy == 0 && ux < 0);
    const bool lowerW = wy < 0 || (wy == 0 && wx < 0);
    if (lowerU != lowerW) return lowerW;
    return __int128(ux) * wy - __int128(uy) * wx > 0;
}

[[noreturn]] void FacesDoNotFit() { throw Result(ErrorCode::Overflow); }

// The boundary of the filled faces: the pieces with filled on one side only, each directed
// with the filled side on its left, traced into closed walks and split into rings.
class TBoundary {
public:
    // The boundary pieces in the pieces' order (by lower vertex, left to right), the vertex
    // each leaves from, and for each vertex the boundary piece just left of it where known
    // (null: found by a sweep of its own when needed).
    TBoundary(const TPieces& pieces, std::pmr::vector<uint32_t> edges, std::pmr::vector<uint32_t> from,
              std::pmr::vector<uint32_t>* leftOf, std::pmr::memory_resource* memory)
        : iMemory(memory),
          iPieces(pieces),
          iEdges(std::move(edges)),
          iFrom(std::move(from)),
          iLeftOf(leftOf),
          iNext(memory),
          iWalkOf(memory),
          iWalks(memory),
          iWalkVertices(memory),
          iStack(memory),
          iStackPlace(memory),
          iRings(memory),
          iRingPoints(memory) {}

    TPolygonSet Polygons() {
        LinkTurns();
        TraceWalks();
        AssignRings();
        return Gather();
    }

private:
    uint32_t To(uint32_t e) const { return iFrom[e] == iPieces.lo[e] ? iPieces.hi[e] : iPieces.lo[e]; }

    // At each vertex the boundary pieces round it anticlockwise; a walk arriving along a piece
    // leaves along the next piece clockwise from it (the tightest turn that keeps the filled
    // side on its left), which leaves the vertex.
    void LinkTurns() {
        const size_t vertexCount = iPieces.vertices.size();
        std::pmr::vector<uint32_t> first(vertexCount + 1, 0, iMemory);
        for (const uint32_t e : iEdges) {
            ++first[iPieces.lo[e] + 1];
            ++first[iPieces.hi[e] + 1];
        }
        for (size_t v = 0; v < vertexCount; ++v) first[v + 1] += first[v];
        std::pmr::vector<uint32_t> around(first.back(), 0, iMemory);
        {
            std::pmr::vector<uint32_t> fill(first.begin(), first.end() - 1, iMemory);
            for (const uint32_t e : iEdges) {
                around[fill[iPieces.lo[e]]++] = e;
                around[fill[iPieces.hi[e]]++] = e;
            }
        }
        iNext.assign(iPieces.Size(), kNone);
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
        iWalkOf.assign(iPieces.Size(), kNone);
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

    // The rings of a walk, for the given polygon: where the walk comes back to a vertex it
    // passed, the stretch since is a ring of its own. Each ring's points go to iRingPoints.
    void SplitWalk(size_t w, uint32_t polygon) {
        iStack.clear();
        const auto emit = [&](size_t from) {
            TRing ring{iRingPoints.size(), 0, polygon, 0};
            for (size_t k = from; k < iStack.size(); ++k) {
                const Point& a = iPieces.vertices[iStack[k]];
                const Point& b = iPieces.vertices[iStack[k + 1 < iStack.size() ? k + 1 : from]];
                ring.twiceArea += __int128(int64_t(a.x) * b.y) - __int128(int64_t(b.x) * a.y);
                iRingPoints.push_back(a);
            }
            ring.end = iRingPoints.size();
            iRings.push_back(ring);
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
    void AssignRings() {
        iStackPlace.assign(iPieces.vertices.size(), -1);
        std::pmr::vector<uint32_t> polygonOf(iWalks.size(), kNone, iMemory);
        std::pmr::vector<uint32_t> inner(iMemory);
        for (size_t w = 0; w < iWalks.size(); ++w) {
            if (iWalks[w].twiceArea < 0) {
                inner.push_back(uint32_t(w));
                continue;
            }
            polygonOf[w] = iPolygons++;
            const size_t first = iRings.size();
            SplitWalk(w, polygonOf[w]);
            size_t outer = 0;
            for (size_t k = first; k < iRings.size(); ++k) outer += iRings[k].twiceArea > 0;
            if (outer != 1) FacesDoNotFit();
        }
        if (inner.empty()) return;
        std::pmr::vector<uint32_t> leftOfHere(iMemory);
        if (!iLeftOf) {
            leftOfHere = LeftBoundaryPieces();
            iLeftOf = &leftOfHere;
        }
        std::sort(inner.begin(), inner.end(),
                  [&](uint32_t a, uint32_t b) { return iWalks[a].lowest < iWalks[b].lowest; });
        for (const uint32_t w : inner) {
            const uint32_t left = (*iLeftOf)[iWalks[w].lowest];
            if (left == kNone || polygonOf[iWalkOf[left]] == kNone) FacesDoNotFit();
            polygonOf[w] = polygonOf[iWalkOf[left]];
            const size_t first = iRings.size();
            SplitWalk(w, polygonOf[w]);
            for (size_t k = first; k < iRings.size(); ++k)
                if (iRings[k].twiceArea > 0) FacesDoNotFit();
        }
    }

    // The rings polygon by polygon, each outer ring first (a counting sort).
    TPolygonSet Gather() const {
        std::pmr::vector<size_t> first(size_t(iPolygons) + 1, 0, iMemory);
        for (const TRing& ring : iRings) ++first[ring.polygon + 1];
        for (size_t j = 0; j < iPolygons; ++j) first[j + 1] += first[j];
        std::pmr::vector<uint32_t> order(iRings.size(), 0, iMemory);
        {
            std::pmr::vector<size_t> fill(first.begin(), first.end() - 1, iMemory);
            for (uint32_t k = 0; k < iRings.size(); ++k) {
                const uint32_t at = uint32_t(fill[iRings[k].polygon]++);
                order[at] = k;
                // The outer ring to the front of its polygon's.
                if (iRings[k].twiceArea > 0 && at != first[iRings[k].polygon])
                    std::swap(order[at], order[first[iRings[k].polygon]]);
            }
        }
        TPolygonSet set;
        set.points.reserve(iRingPoints.size());
        set.ringFirst.reserve(iRings.size() + 1);
        set.polygonFirst.reserve(size_t(iPolygons) + 1);
        for (size_t j = 0; j < iPolygons; ++j) {
            for (size_t at = first[j]; at < first[j + 1]; ++at) {
                const TRing& ring = iRings[order[at]];
                set.points.insert(set.points.end(), iRingPoints.begin() + ptrdiff_t(ring.begin),
                                  iRingPoints.begin() + ptrdiff_t(ring.end));
                set.ringFirst.push_back(set.points.size());
            }
            set.polygonFirst.push_back(set.ringFirst.size() - 1);
        }
        return set;
    }

    // For each vertex of the boundary, the boundary piece just left of it.
    std::pmr::vector<uint32_t> LeftBoundaryPieces() const {
        std::pmr::vector<uint32_t> leftOf(iPieces.vertices.size(), kNone, iMemory);
        TPlanarSweep(iPieces, iEdges, iMemory).Run([&](uint32_t v, uint32_t left, const uint32_t*, const uint32_t*) {
            leftOf[v] = left;
        });
        return leftOf;
    }

    struct TWalk {
        size_t begin = 0, end = 0;
        __int128 twiceArea = 0;
        uint32_t lowest = kNone;
    };
    struct TRing {
        size_t begin = 0, end = 0;  // in iRingPoints
        uint32_t polygon = 0;
        __int128 twiceArea = 0;
    };

    std::pmr::memory_resource* iMemory;
    const TPieces& iPieces;
    std::pmr::vector<uint32_t> iEdges;  // the boundary pieces
    std::pmr::vector<uint32_t> iFrom;   // per piece, the vertex its walk leaves from
    std::pmr::vector<uint32_t>* iLeftOf;
    std::pmr::vector<uint32_t> iNext;  // per boundary piece, the next of its walk
    std::pmr::vector<uint32_t> iWalkOf;
    std::pmr::vector<TWalk> iWalks;
    std::pmr::vector<uint32_t> iWalkVertices;
    std::pmr::vector<uint32_t> iStack;
    std::pmr::vector<int32_t> iStackPlace;
    std::pmr::vector<TRing> iRings;
    std::pmr::vector<Point> iRingPoints;
    uint32_t iPolygons = 0;
};

}  // namespace

TPolygonSet FilledPolygons(std::vector<TSnapSegment> edges, std::vector<int32_t> weights, TFillRule rule) {
    TScratchMemory scratch;
    TRoundedArrangement rounded = SnapRound(edges, weights, &scratch);
    std::vector<TSnapSegment>().swap(edges);
    std::vector<int32_t>().swap(weights);
    const TPieces pieces = FillingPieces(std::move(rounded), rule, &scratch);
    const size_t count = pieces.Size();
    if (count == 0) return {};
    std::pmr::vector<uint32_t> order(count, 0, &scratch);
    for (uint32_t e = 0; e < count; ++e) order[e] = e;

    // The winding number left and right of each piece, from the piece just left of its lower
    // vertex (0 outside everything), across the pieces starting there. For the even-odd
    // rule every piece left bounds a filled face, so the piece just left of each vertex is
    // the boundary piece just left of it, which places holes.
    std::pmr::vector<int64_t> right(count, 0, &scratch);
    const auto filled = [rule](int64_t winding) {
        return rule == TFillRule::kEvenOdd ? (winding & 1) != 0 : winding > 0;
    };
    std::pmr::vector<uint32_t> boundary(&scratch), from(count, kNone, &scratch);
    std::pmr::vector<uint32_t> leftOf(&scratch);
    if (rule == TFillRule::kEvenOdd) leftOf.assign(pieces.vertices.size(), kNone);
    int64_t maxWinding = 0;
    TPlanarSweep(pieces, order, &scratch)
        .Run([&](uint32_t v, uint32_t left, const uint32_t* begin, const uint32_t* end) {
            if (!leftOf.empty()) leftOf[v] = left;
            int64_t winding = left == kNone ? 0 : right[left];
            for (const uint32_t* e = begin; e != end; ++e) {
                const bool leftFilled = filled(winding);
                maxWinding = std::max(maxWinding, winding);
                winding -= pieces.weight[*e];
                right[*e] = winding;
                maxWinding = std::max(maxWinding, winding);
                if (leftFilled == filled(winding)) continue;
                boundary.push_back(*e);
                from[*e] = leftFilled ? pieces.lo[*e] : pieces.hi[*e];
            }
        });
    TPolygonSet polygons =
        TBoundary(pieces, std::move(boundary), std::move(from), leftOf.empty() ? nullptr : &leftOf, &scratch)
            .Polygons();
    polygons.maxWinding = maxWinding;
    return polygons;
}

}  // namespace OrvalisCore
