#include "geometry/PolygonArea.h"

#include <geos_c.h>

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <numeric>
#include <set>
#include <utility>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/Line.h"

namespace OrvalisCore {

namespace {

// Whether p comes before q in the sweep's order: lower first, then further left.
bool SweepBefore(const Point& p, const Point& q) { return p.y < q.y || (p.y == q.y && p.x < q.x); }

Rect Union(const Rect& a, const Rect& b) {
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

// Whether two rectangles overlap, touching included.
bool Overlap(const Rect& a, const Rect& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Twice the signed area of a ring of points, exactly (positive anticlockwise, y up).
__int128 TwiceArea(const std::vector<Point>& ring) {
    __int128 twice = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[i + 1 == n ? 0 : i + 1];
        twice += __int128(int64_t(a.x) * b.y) - __int128(int64_t(b.x) * a.y);
    }
    return twice;
}

// A static index of rectangles: leaves of up to 4 rectangles that follow one another in a
// run (the edges of one ring), sorted into tiles by x and then by y within slices of x, with
// levels of up to 8 nodes above them. Built once in O(n log n), searched without allocation.
class TBoundsIndex {
public:
    // The rectangles in run order; the runs' first rectangles, and the end after the last.
    void Build(std::vector<Rect> rects, const std::vector<size_t>& firsts) {
        iRects = std::move(rects);
        std::vector<TNode> level;
        for (size_t k = 0; k + 1 < firsts.size(); ++k) {
            for (size_t at = firsts[k]; at < firsts[k + 1]; at += kLeafSize) {
                TNode node{iRects[at], uint32_t(at), uint32_t(std::min(firsts[k + 1], at + kLeafSize))};
                for (size_t i = at + 1; i < node.end; ++i) node.bounds = Union(node.bounds, iRects[i]);
                level.push_back(node);
            }
        }
        const auto centreX = [](const TNode& a) { return int64_t(a.bounds.minX) + a.bounds.maxX; };
        const auto centreY = [](const TNode& a) { return int64_t(a.bounds.minY) + a.bounds.maxY; };
        std::sort(level.begin(), level.end(), [&](const TNode& a, const TNode& b) { return centreX(a) < centreX(b); });
        const size_t parents = (level.size() + kFanOut - 1) / kFanOut;
        const size_t slices = size_t(std::ceil(std::sqrt(double(parents))));
        const size_t sliceSize = std::max<size_t>(1, (parents + slices - 1) / std::max<size_t>(slices, 1)) * kFanOut;
        for (size_t at = 0; at < level.size(); at += sliceSize) {
            std::sort(level.begin() + ptrdiff_t(at), level.begin() + ptrdiff_t(std::min(level.size(), at + sliceSize)),
                      [&](const TNode& a, const TNode& b) { return centreY(a) < centreY(b); });
        }
        iLevels.clear();
        iLevels.push_back(std::move(level));
        // Each level above covers runs of the level below, up to a level of one node.
        while (iLevels.back().size() > 1) {
            const std::vector<TNode>& below = iLevels.back();
            std::vector<TNode> above;
            for (size_t at = 0; at < below.size(); at += kFanOut) {
                TNode node{below[at].bounds, uint32_t(at), uint32_t(std::min(below.size(), at + kFanOut))};
                for (size_t i = at + 1; i < node.end; ++i) node.bounds = Union(node.bounds, below[i].bounds);
                above.push_back(node);
            }
            iLevels.push_back(std::move(above));
        }
    }

    // Calls found(i) for each rectangle i that overlaps r (touching counts); found returns
    // false to stop. Returns false when stopped.
    template <class TFound>
    bool Search(const Rect& r, TFound&& found) const {
        if (iLevels.empty() || iLevels.front().empty()) return true;
        return SearchIn(iLevels.size() - 1, 0, iLevels.back().size(), r, found);
    }

private:
    static constexpr size_t kLeafSize = 4;
    static constexpr size_t kFanOut = 8;
    struct TNode {
        Rect bounds;
        uint32_t begin = 0, end = 0;  // in the level below, or rectangles for a leaf
    };
    template <class TFound>
    bool SearchIn(size_t level, size_t begin, size_t end, const Rect& r, TFound& found) const {
        for (size_t i = begin; i < end; ++i) {
            const TNode& node = iLevels[level][i];
            if (!Overlap(node.bounds, r)) continue;
            if (level > 0) {
                if (!SearchIn(level - 1, node.begin, node.end, r, found)) return false;
                continue;
            }
            for (size_t k = node.begin; k < node.end; ++k)
                if (Overlap(iRects[k], r) && !found(k)) return false;
        }
        return true;
    }

    std::vector<Rect> iRects;
    std::vector<std::vector<TNode>> iLevels;  // the leaves first, the root level last
};

// An edge of a ring: from point `index` of ring `ring` to the next point of that ring.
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
        : iFirst(rings.size() + 1, 0), iAnticlockwise(rings.size(), false) {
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
            iAnticlockwise[k] = twiceArea > 0;
            iFirst[k + 1] = iEdges.size();
        }
    }

    size_t RingCount() const { return iAnticlockwise.size(); }
    bool Encloses(size_t ring) const { return iFirst[ring + 1] > iFirst[ring]; }
    bool Anticlockwise(size_t ring) const { return iAnticlockwise[ring]; }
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
    std::vector<bool> iAnticlockwise;
};

constexpr size_t kNoRing = SIZE_MAX;

// A plane sweep upwards over the edges (Shamos and Hoey's): the edges that a horizontal
// line crosses, kept in their order along it, and each vertex met in turn. Two edges that
// meet are neighbours in that order before the sweep passes where they meet, or meet at a
// vertex, so checking each new pair of neighbours and each vertex finds whether any meet,
// in O(n log n). Where none do, the edge left of a ring's lowest point says which ring lies
// directly around it: that edge's ring, when its inside lies right of the edge, else the
// ring around that one (whose own lowest point came earlier).
class TEdgeSweep {
public:
    explicit TEdgeSweep(const TRingEdges& edges) : iEdges(edges) {}

    // Whether any two edges meet. When none do, around (when given) receives for each ring
    // the ring directly around it, or kNoRing, and depths the number of rings around it.
    bool AnyMeet(std::vector<size_t>* around, std::vector<size_t>* depths) {
        const size_t n = iEdges.Size();
        iLower.resize(n);
        iUpper.resize(n);
        // One event per vertex, at which the edge from it and the edge to it start or end.
        std::vector<TEvent> events;
        events.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            iLower[i] = iEdges[i].Lower();
            iUpper[i] = iEdges[i].Upper();
            events.push_back({SweepKey(iEdges[i].a), uint32_t(i)});
        }
        std::sort(events.begin(), events.end(), [](const TEvent& e, const TEvent& f) { return e.key < f.key; });
        // A ring's first vertex in the sweep's order is its lowest.
        std::vector<char> reached;
        if (around) {
            around->assign(iEdges.RingCount(), kNoRing);
            depths->assign(iEdges.RingCount(), 0);
            reached.assign(iEdges.RingCount(), 0);
        }

        std::pmr::unsynchronized_pool_resource pool;
        TStatus status(TOrder{this}, &pool);
        std::vector<TStatus::iterator> where(n);
        for (size_t at = 0; at < events.size(); ++at) {
            // Two vertices at one point are rings touching there.
            if (at + 1 < events.size() && events[at + 1].key == events[at].key) return true;
            const uint32_t out = events[at].edge;
            const TRingEdge& from = iEdges[out];
            const uint32_t in = uint32_t(out == iEdges.First(from.ring) ? iEdges.End(from.ring) - 1 : out - 1);
            const Point p = from.a;
            uint32_t starting[2], ending[2];
            size_t starts = 0, ends = 0;
            for (const uint32_t e : {in, out}) {
                if (iLower[e] == p)
                    starting[starts++] = e;
                else
                    ending[ends++] = e;
            }
            // Two edges of a vertex on one side of it go along one another where they lie
            // on one line.
            if (starts == 2 && TurnSign(p, iUpper[starting[0]], iUpper[starting[1]]) == 0) return true;
            if (ends == 2 && TurnSign(p, iLower[ending[0]], iLower[ending[1]]) == 0) return true;
            // Most vertices pass from one edge of their ring to the next, which takes the
            // place of the one ending along the sweep line unless an edge passes through
            // the vertex (then that edge neighbours both and meets the next one): where the
            // next edge keeps the order with the neighbours, it takes the place as it is,
            // without a search, an erasure and an insertion.
            if (starts == 1 && ends == 1) {
                const TStatus::iterator it = where[ending[0]];
                const uint32_t edge = starting[0];
                const bool afterPrevious = it == status.begin() || Left(*std::prev(it), edge);
                const bool beforeNext = std::next(it) == status.end() || Left(edge, *std::next(it));
                if (afterPrevious && beforeNext) {
                    // The order of the set is kept: the edge sorts where the one it replaces did.
                    const_cast<uint32_t&>(*it) = edge;
                    where[edge] = it;
                    if (it != status.begin() && iEdges.Meet(*std::prev(it), edge)) return true;
                    if (std::next(it) != status.end() && iEdges.Meet(edge, *std::next(it))) return true;
                    continue;
                }
            }
            for (size_t k = 0; k < ends; ++k) status.erase(where[ending[k]]);
            // The first edge that passes through p or right of it.
            const TStatus::iterator next = status.lower_bound(p);
            if (next != status.end() && TurnSign(iLower[*next], iUpper[*next], p) == 0) return true;
            if (starts == 0) {
                if (next != status.end() && next != status.begin() && iEdges.Meet(*std::prev(next), *next))
                    return true;
                continue;
            }
            for (size_t k = 0; k < starts; ++k) where[starting[k]] = status.insert(next, starting[k]);
            for (size_t k = 0; k < starts; ++k) {
                const TStatus::iterator it = where[starting[k]];
                if (it != status.begin() && iEdges.Meet(*std::prev(it), *it)) return true;
                if (std::next(it) != status.end() && iEdges.Meet(*it, *std::next(it))) return true;
            }
            const size_t ring = from.ring;
            if (around && !reached[ring]) {
                reached[ring] = 1;
                const TStatus::iterator left = std::next(where[starting[0]]) == where[starting[1]] ? where[starting[0]]
                                                                                                   : where[starting[1]];
                if (left == status.begin()) continue;
                const TRingEdge& edge = iEdges[*std::prev(left)];
                // p lies right of that edge: inside its ring where its inside lies right
                // of it, on the right of an edge going up in a clockwise ring or down in an
                // anticlockwise one.
                const bool inside = (edge.b.y > edge.a.y) != iEdges.Anticlockwise(edge.ring);
                (*around)[ring] = inside ? size_t(edge.ring) : (*around)[edge.ring];
                (*depths)[ring] = (*around)[ring] == kNoRing ? 0 : (*depths)[(*around)[ring]] + 1;
            }
        }
        return false;
    }

private:
    // A vertex of the sweep: its place in the sweep's order as one number, and the edge from
    // it.
    struct TEvent {
        uint64_t key = 0;
        uint32_t edge = 0;
    };
    static uint64_t SweepKey(const Point& p) {
        return uint64_t(uint32_t(p.y) ^ 0x80000000u) << 32 | (uint32_t(p.x) ^ 0x80000000u);
    }
    // The order of the edges along the sweep line, left to right, valid while no two of them
    // cross; points compare by the side of the edge they lie on.
    struct TOrder {
        using is_transparent = void;
        const TEdgeSweep* sweep;
        bool operator()(uint32_t e, uint32_t f) const { return sweep->Left(e, f); }
        bool operator()(uint32_t e, const Point& p) const {
            return TurnSign(sweep->iLower[e], sweep->iUpper[e], p) < 0;
        }
        bool operator()(const Point& p, uint32_t e) const {
            return TurnSign(sweep->iLower[e], sweep->iUpper[e], p) > 0;
        }
    };
    using TStatus = std::pmr::set<uint32_t, TOrder>;

    // Whether edge e lies left of edge f where the sweep line crosses both.
    bool Left(uint32_t e, uint32_t f) const {
        if (e == f) return false;
        const Point& le = iLower[e];
        const Point& lf = iLower[f];
        if (le == lf) {
            const int turn = TurnSign(le, iUpper[e], iUpper[f]);
            return turn != 0 ? turn < 0 : e < f;
        }
        // The edge that starts later is placed by its lower point against the other.
        if (SweepBefore(le, lf)) {
            int turn = TurnSign(le, iUpper[e], lf);
            if (turn == 0) turn = TurnSign(le, iUpper[e], iUpper[f]);
            return turn != 0 ? turn < 0 : e < f;
        }
        int turn = TurnSign(lf, iUpper[f], le);
        if (turn == 0) turn = TurnSign(lf, iUpper[f], iUpper[e]);
        return turn != 0 ? turn > 0 : e < f;
    }

    const TRingEdges& iEdges;
    std::vector<Point> iLower, iUpper;
};

// The views of contours [first, end) of the path.
std::vector<ContourView> ContoursOf(const MPath& path, size_t first, size_t end) {
    std::vector<ContourView> views;
    views.reserve(end - first);
    for (size_t i = first; i < end; ++i) views.push_back(path.Contour(i));
    return views;
}

// The nesting of rings none of whose edges meet: per ring with edges, the ring directly
// around it (kNoRing for none) and the number of rings around it.
void NestRings(const TRingEdges& edges, std::vector<size_t>& around, std::vector<size_t>& depths) {
    TEdgeSweep(edges).AnyMeet(&around, &depths);
}

// A GEOS context of this thread's own (GEOS's reentrant interface), and the geometries made
// in it, destroyed with it unless handed on.
class TGeos {
public:
    TGeos() : iHandle(GEOS_init_r()) {
        if (!iHandle) throw std::bad_alloc();
    }
    ~TGeos() { GEOS_finish_r(iHandle); }
    TGeos(const TGeos&) = delete;
    TGeos& operator=(const TGeos&) = delete;

    struct TDestroy {
        GEOSContextHandle_t handle;
        void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(handle, g); }
    };
    using TGeometry = std::unique_ptr<GEOSGeometry, TDestroy>;

    GEOSContextHandle_t Handle() const { return iHandle; }
    // Takes a geometry GEOS made; a null one (GEOS failed) throws Result 17.
    TGeometry Own(GEOSGeometry* g) const {
        if (!g) throw Result(ErrorCode::Overflow);
        return TGeometry(g, TDestroy{iHandle});
    }
    // A coordinate sequence of the points, the first again at the end when closed.
    GEOSCoordSequence* Sequence(const std::vector<Point>& points, bool closed) const {
        std::vector<double> xy;
        xy.reserve(2 * points.size() + 2);
        for (const Point& p : points) xy.insert(xy.end(), {double(p.x), double(p.y)});
        if (closed) xy.insert(xy.end(), {double(points.front().x), double(points.front().y)});
        GEOSCoordSequence* sequence =
            GEOSCoordSeq_copyFromBuffer_r(iHandle, xy.data(), xy.size() / 2, 0, 0);
        if (!sequence) throw Result(ErrorCode::Overflow);
        return sequence;
    }
    TGeometry Line(const std::vector<Point>& points) const {
        return Own(GEOSGeom_createLineString_r(iHandle, Sequence(points, false)));
    }
    // A polygon of an outer ring and holes, each given without its closing repeat.
    TGeometry Polygon(const std::vector<Point>& shell, const std::vector<std::vector<Point>>& holes) const {
        TGeometry outer = Own(GEOSGeom_createLinearRing_r(iHandle, Sequence(shell, true)));
        std::vector<TGeometry> inner;
        for (const std::vector<Point>& hole : holes)
            inner.push_back(Own(GEOSGeom_createLinearRing_r(iHandle, Sequence(hole, true))));
        std::vector<GEOSGeometry*> raw;
        for (TGeometry& g : inner) raw.push_back(g.get());
        GEOSGeometry* polygon = GEOSGeom_createPolygon_r(iHandle, outer.get(), raw.data(), unsigned(raw.size()));
        if (!polygon) throw Result(ErrorCode::Overflow);
        // The polygon owns its rings now.
        outer.release();
        for (TGeometry& g : inner) g.release();
        return Own(polygon);
    }
    // A collection of the geometries, which it takes over.
    TGeometry Collection(int type, std::vector<TGeometry>& parts) const {
        std::vector<GEOSGeometry*> raw;
        for (TGeometry& g : parts) raw.push_back(g.get());
        GEOSGeometry* collection = GEOSGeom_createCollection_r(iHandle, type, raw.data(), unsigned(raw.size()));
        if (!collection) throw Result(ErrorCode::Overflow);
        for (TGeometry& g : parts) g.release();
        parts.clear();
        return Own(collection);
    }
    // The points of a ring of GEOS's, without the closing repeat. GEOS's results of snap
    // rounding on the unit grid hold whole numbers within the bounds of what it was given.
    std::vector<Point> RingPoints(const GEOSGeometry* ring) const {
        const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(iHandle, ring);
        unsigned size = 0;
        if (!sequence || !GEOSCoordSeq_getSize_r(iHandle, sequence, &size)) throw Result(ErrorCode::Overflow);
        std::vector<double> xy(2 * size_t(size));
        if (size > 0 && !GEOSCoordSeq_copyToBuffer_r(iHandle, sequence, xy.data(), 0, 0))
            throw Result(ErrorCode::Overflow);
        std::vector<Point> points;
        points.reserve(size);
        for (size_t i = 0; i < size; ++i)
            points.emplace_back(RoundChecked(xy[2 * i], ErrorCode::Overflow),
                                RoundChecked(xy[2 * i + 1], ErrorCode::Overflow));
        if (points.size() > 1 && points.back() == points.front()) points.pop_back();
        return points;
    }
    // Calls polygon(shell, holes) for each polygon of a polygonal geometry or collection.
    template <class TPolygon>
    void ForEachPolygon(const GEOSGeometry* g, TPolygon&& polygon) const {
        const int type = GEOSGeomTypeId_r(iHandle, g);
        if (type == GEOS_POLYGON) {
            if (GEOSisEmpty_r(iHandle, g) == 1) return;
            std::vector<std::vector<Point>> holes;
            const int count = GEOSGetNumInteriorRings_r(iHandle, g);
            for (int i = 0; i < count; ++i) holes.push_back(RingPoints(GEOSGetInteriorRingN_r(iHandle, g, i)));
            polygon(RingPoints(GEOSGetExteriorRing_r(iHandle, g)), std::move(holes));
            return;
        }
        if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
            const int count = GEOSGetNumGeometries_r(iHandle, g);
            for (int i = 0; i < count; ++i) ForEachPolygon(GEOSGetGeometryN_r(iHandle, g, i), polygon);
        }
    }

private:
    GEOSContextHandle_t iHandle;
};

// The stretches of edges that the even-odd rule counts: edges along one line cover parts of
// it an odd or even number of times, and a part covered an even number of times separates
// nothing. Edges alone on their line stay whole, in runs along their ring; the others give
// the parts of their line covered an odd number of times. Lines are told apart exactly by
// their direction in lowest terms and their offset; O(n log n).
std::vector<std::vector<Point>> OddCoverage(const TRingEdges& edges) {
    struct TLine {
        int64_t ux = 0, uy = 0;
        __int128 offset = 0;
        bool operator<(const TLine& o) const {
            if (ux != o.ux) return ux < o.ux;
            if (uy != o.uy) return uy < o.uy;
            return offset < o.offset;
        }
        bool operator==(const TLine& o) const = default;
    };
    const size_t n = edges.Size();
    std::vector<TLine> lines(n);
    for (size_t i = 0; i < n; ++i) {
        const TRingEdge& e = edges[i];
        int64_t dx = int64_t(e.b.x) - e.a.x, dy = int64_t(e.b.y) - e.a.y;
        const int64_t g = std::gcd(dx, dy);
        dx /= g;
        dy /= g;
        if (dx < 0 || (dx == 0 && dy < 0)) {
            dx = -dx;
            dy = -dy;
        }
        lines[i] = {dx, dy, __int128(dx) * e.a.y - __int128(dy) * e.a.x};
    }
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) { return lines[i] < lines[j]; });
    std::vector<bool> shared(n, false);
    std::vector<std::vector<Point>> runs;
    std::vector<std::pair<__int128, Point>> ends;
    for (size_t at = 0; at < n;) {
        size_t end = at + 1;
        while (end < n && lines[order[end]] == lines[order[at]]) ++end;
        if (end - at > 1) {
            // Where the parts change between odd and even cover: the ends that occur an odd
            // number of times, in order along the line.
            const TLine& line = lines[order[at]];
            ends.clear();
            for (size_t k = at; k < end; ++k) {
                shared[order[k]] = true;
                for (const Point& p : {edges[order[k]].a, edges[order[k]].b})
                    ends.emplace_back(__int128(p.x) * line.ux + __int128(p.y) * line.uy, p);
            }
            std::sort(ends.begin(), ends.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            std::vector<Point> changes;
            for (size_t k = 0; k < ends.size();) {
                size_t same = k + 1;
                while (same < ends.size() && ends[same].first == ends[k].first) ++same;
                if ((same - k) % 2 == 1) changes.push_back(ends[k].second);
                k = same;
            }
            for (size_t k = 0; k + 1 < changes.size(); k += 2) runs.push_back({changes[k], changes[k + 1]});
        }
        at = end;
    }
    // The runs of edges alone on their lines, along each ring: a ring none of whose edges
    // share a line is one closed run.
    for (size_t ring = 0; ring < edges.RingCount(); ++ring) {
        const size_t first = edges.First(ring), last = edges.End(ring);
        if (first == last) continue;
        size_t start = first;
        while (start < last && !shared[start]) ++start;
        if (start == last) {
            std::vector<Point>& run = runs.emplace_back();
            for (size_t i = first; i < last; ++i) run.push_back(edges[i].a);
            run.push_back(edges[first].a);
            continue;
        }
        // From the first shared edge round the ring back to it.
        std::vector<Point> run;
        const size_t count = last - first;
        for (size_t k = 1; k <= count; ++k) {
            const size_t i = first + (start - first + k) % count;
            if (shared[i]) {
                if (run.size() > 1) runs.push_back(std::move(run));
                run.clear();
                continue;
            }
            if (run.empty()) run.push_back(edges[i].a);
            run.push_back(edges[i].b);
        }
        if (run.size() > 1) runs.push_back(std::move(run));
    }
    return runs;
}

// A polygon as points: its outer ring and its holes, each without its closing repeat.
struct TPolygonPoints {
    std::vector<Point> shell;
    std::vector<std::vector<Point>> holes;
};

// The even-odd area of the rings as valid polygons: the stretches the rule counts,
// noded by snap rounding on the unit grid (GEOS's overlay of lines, which also merges
// stretches that rounding brought together), and the faces of that linework (GEOS's
// polygonizer) that the even-odd rule fills. Every stretch left separates a face the rule
// fills from one it does not, so the faces are told apart by walking across their shared
// edges from those beside the outside, which the rule fills: each face once, each edge of
// each face once, found by sorting the edges. The faces kept go back as points, as GEOS
// gave them, without being built into GEOS polygons and read back.
std::vector<TPolygonPoints> EvenOddPolygons(const TGeos& geos, const TRingEdges& edges) {
    std::vector<TGeos::TGeometry> lines;
    for (const std::vector<Point>& run : OddCoverage(edges)) lines.push_back(geos.Line(run));
    if (lines.empty()) return {};
    const TGeos::TGeometry linework = geos.Collection(GEOS_MULTILINESTRING, lines);
    const TGeos::TGeometry noded = geos.Own(GEOSUnaryUnionPrec_r(geos.Handle(), linework.get(), 1.0));
    const GEOSGeometry* input = noded.get();
    const TGeos::TGeometry faces = geos.Own(GEOSPolygonize_r(geos.Handle(), &input, 1));

    std::vector<TPolygonPoints> all;
    geos.ForEachPolygon(faces.get(), [&](std::vector<Point> shell, std::vector<std::vector<Point>> holes) {
        all.push_back({std::move(shell), std::move(holes)});
    });
    // Every edge of every face's rings, by its ends in order, and the face.
    struct TSide {
        Point a, b;
        uint32_t face = 0;
    };
    std::vector<TSide> sides;
    for (size_t f = 0; f < all.size(); ++f) {
        const auto add = [&](const std::vector<Point>& ring) {
            for (size_t i = 0, n = ring.size(); i < n; ++i) {
                const Point& p = ring[i];
                const Point& q = ring[i + 1 == n ? 0 : i + 1];
                sides.push_back(SweepBefore(p, q) ? TSide{p, q, uint32_t(f)} : TSide{q, p, uint32_t(f)});
            }
        };
        add(all[f].shell);
        for (const std::vector<Point>& hole : all[f].holes) add(hole);
    }
    std::sort(sides.begin(), sides.end(), [](const TSide& s, const TSide& t) {
        if (s.a != t.a) return SweepBefore(s.a, t.a);
        if (s.b != t.b) return SweepBefore(s.b, t.b);
        return s.face < t.face;
    });
    std::vector<std::vector<uint32_t>> neighbours(all.size());
    std::vector<int> filled(all.size(), -1);
    std::vector<uint32_t> queue;
    for (size_t at = 0; at < sides.size();) {
        size_t end = at + 1;
        while (end < sides.size() && sides[end].a == sides[at].a && sides[end].b == sides[at].b) ++end;
        if (end - at == 1) {
            // The outside lies across this edge.
            if (filled[sides[at].face] < 0) {
                filled[sides[at].face] = 1;
                queue.push_back(sides[at].face);
            }
        } else {
            for (size_t i = at; i + 1 < end; ++i) {
                neighbours[sides[i].face].push_back(sides[i + 1].face);
                neighbours[sides[i + 1].face].push_back(sides[i].face);
            }
        }
        at = end;
    }
    for (size_t next = 0; next < queue.size(); ++next) {
        const uint32_t f = queue[next];
        for (const uint32_t g : neighbours[f]) {
            if (filled[g] >= 0) continue;
            filled[g] = 1 - filled[f];
            queue.push_back(g);
        }
    }
    std::vector<TPolygonPoints> kept;
    for (size_t f = 0; f < all.size(); ++f)
        if (filled[f] == 1) kept.push_back(std::move(all[f]));
    return kept;
}

// Twice the absolute area of a ring, exactly.
__int128 TwiceAbsArea(const std::vector<Point>& ring) {
    const __int128 twice = TwiceArea(ring);
    return twice < 0 ? -twice : twice;
}

// The polygons of rings none of whose edges meet, by their nesting: each ring at an even
// depth with the rings directly inside it as holes.
void NestedPolygons(const TRingEdges& edges, std::vector<TPolygonPoints>& polygons) {
    std::vector<size_t> around, depths;
    NestRings(edges, around, depths);
    const auto pointsOf = [&](size_t ring) {
        std::vector<Point> points;
        for (size_t i = edges.First(ring); i < edges.End(ring); ++i) points.push_back(edges[i].a);
        return points;
    };
    std::vector<std::vector<size_t>> holes(edges.RingCount());
    for (size_t k = 0; k < edges.RingCount(); ++k)
        if (edges.Encloses(k) && depths[k] % 2 == 1) holes[around[k]].push_back(k);
    for (size_t k = 0; k < edges.RingCount(); ++k) {
        if (!edges.Encloses(k) || depths[k] % 2 == 1) continue;
        TPolygonPoints& polygon = polygons.emplace_back();
        polygon.shell = pointsOf(k);
        for (const size_t hole : holes[k]) polygon.holes.push_back(pointsOf(hole));
    }
}

// Twice the area of polygons, exactly from their points.
__int128 PolygonsTwiceArea(const std::vector<TPolygonPoints>& polygons) {
    __int128 twice = 0;
    for (const TPolygonPoints& polygon : polygons) {
        twice += TwiceAbsArea(polygon.shell);
        for (const std::vector<Point>& hole : polygon.holes) twice -= TwiceAbsArea(hole);
    }
    return twice;
}

// Whether Clipper's union of the polygons stays within a bound of their size. Clipper's
// sweep walks its list of the edges that span a height at every height where a vertex lies,
// and again from its start wherever a ring has a lowest vertex (to insert it): many rings
// side by side over one span of heights (the teeth of a comb, given twice) make that the
// square of the points. Both walks are counted, each height's edges from sorted ends.
// Clipper also starts an output ring at each lowest vertex of a ring and, where two of them
// join at a highest vertex, walks both to find the lower one's bottom again: a ring of many
// points rough all round (a rough disc) makes that its points times its lowest vertices.
bool ClipperUnionWithinReach(const std::vector<TPolygonPoints>& polygons) {
    std::vector<int32_t> lows, highs, heights, minima;
    uint64_t joinSteps = 0;
    const auto add = [&](const std::vector<Point>& ring) {
        const size_t minimaBefore = minima.size();
        for (size_t i = 0, n = ring.size(); i < n; ++i) {
            const Point& p = ring[i];
            const Point& q = ring[i + 1 == n ? 0 : i + 1];
            const Point& o = ring[i == 0 ? n - 1 : i - 1];
            lows.push_back(std::min(p.y, q.y));
            highs.push_back(std::max(p.y, q.y));
            heights.push_back(p.y);
            if (o.y >= p.y && q.y >= p.y) minima.push_back(p.y);
        }
        joinSteps += uint64_t(minima.size() - minimaBefore) * ring.size();
    };
    for (const TPolygonPoints& polygon : polygons) {
        add(polygon.shell);
        for (const std::vector<Point>& hole : polygon.holes) add(hole);
    }
    std::sort(lows.begin(), lows.end());
    std::sort(highs.begin(), highs.end());
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    const auto spanning = [&](int32_t y) {
        return uint64_t(std::upper_bound(lows.begin(), lows.end(), y) - lows.begin()) -
               uint64_t(std::upper_bound(highs.begin(), highs.end(), y) - highs.begin());
    };
    const uint64_t budget = 256 * uint64_t(lows.size()) + (uint64_t(1) << 24);
    if (joinSteps > budget) return false;
    uint64_t steps = 0;
    for (const std::vector<int32_t>* ys : {&heights, &minima}) {
        for (const int32_t y : *ys) {
            steps += spanning(y);
            if (steps > budget) return false;
        }
    }
    return true;
}

// Clipper's union of the polygons (outer rings anticlockwise, holes clockwise, filled
// non-zero): each outer ring followed by its holes.
std::vector<TPolygonPoints> ClipperUnion(const std::vector<TPolygonPoints>& polygons) {
    ClipperLib::Clipper clipper;
    const auto add = [&](const std::vector<Point>& ring, bool anticlockwise) {
        ClipperLib::Path path;
        path.reserve(ring.size());
        const bool reverse = (TwiceArea(ring) > 0) != anticlockwise;
        for (size_t i = 0; i < ring.size(); ++i) {
            const Point& p = ring[reverse ? ring.size() - 1 - i : i];
            path.emplace_back(ClipperLib::cInt(p.x), ClipperLib::cInt(p.y));
        }
        clipper.AddPath(path, ClipperLib::ptSubject, true);
    };
    for (const TPolygonPoints& polygon : polygons) {
        add(polygon.shell, true);
        for (const std::vector<Point>& hole : polygon.holes) add(hole, false);
    }
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    std::vector<TPolygonPoints> united;
    for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
        // Unions of int32 points stay within int32.
        std::vector<Point> ring;
        for (const ClipperLib::IntPoint& q : node->Contour) ring.emplace_back(int32_t(q.X), int32_t(q.Y));
        if (!node->IsHole())
            united.push_back({std::move(ring), {}});
        else if (!united.empty())
            united.back().holes.push_back(std::move(ring));
    }
    return united;
}

// GEOS's union of the polygons, snap-rounded on the unit grid.
std::vector<TPolygonPoints> GeosUnion(const TGeos& geos, const std::vector<TPolygonPoints>& polygons) {
    std::vector<TGeos::TGeometry> members;
    for (const TPolygonPoints& polygon : polygons) members.push_back(geos.Polygon(polygon.shell, polygon.holes));
    const TGeos::TGeometry collection = geos.Collection(GEOS_GEOMETRYCOLLECTION, members);
    const TGeos::TGeometry united = geos.Own(GEOSUnaryUnionPrec_r(geos.Handle(), collection.get(), 1.0));
    std::vector<TPolygonPoints> result;
    geos.ForEachPolygon(united.get(), [&](std::vector<Point> shell, std::vector<std::vector<Point>> holes) {
        result.push_back({std::move(shell), std::move(holes)});
    });
    return result;
}

// Whether GEOS's work on the rings stays within a bound of their size: its noding compares
// the edges whose bounds overlap, and rings crossing one another all over (two combs, teeth
// across teeth) give a union of as many holes as crossings, in the square of the points.
// The pairs of edges whose bounds meet (which hold every crossing), counted through an index
// up to the bound, stay within a few per edge for real outlines.
bool WithinReach(const std::vector<ContourView>& rings) {
    constexpr uint64_t kPairsPerEdge = 16;
    constexpr uint64_t kMaxExtraPairs = uint64_t(1) << 20;
    std::vector<Rect> bounds;
    std::vector<size_t> firsts{0};
    for (const ContourView& ring : rings) {
        const size_t n = ring.PointCount();
        for (size_t j = 0; j < n; ++j) {
            const OutlinePoint a = ring.Point(j);
            const OutlinePoint b = ring.Point(j + 1 == n ? 0 : j + 1);
            bounds.emplace_back(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        }
        firsts.push_back(bounds.size());
    }
    const uint64_t maxPairs = kPairsPerEdge * bounds.size() + kMaxExtraPairs;
    TBoundsIndex index;
    std::vector<Rect> searched = bounds;
    index.Build(std::move(bounds), firsts);
    uint64_t pairs = 0;
    for (const Rect& r : searched) {
        if (!index.Search(r, [&](size_t) { return ++pairs <= maxPairs; })) return false;
    }
    return true;
}

}  // namespace

bool RingsMeet(const MPath& path) {
    const TRingEdges edges(ContoursOf(path, 0, path.ContourCount()));
    return TEdgeSweep(edges).AnyMeet(nullptr, nullptr);
}

TAreaRings EvenOddAreaRings(const MPath& path) {
    TAreaRings result;
    const std::vector<ContourView> contours = ContoursOf(path, 0, path.ContourCount());
    const TRingEdges edges(contours);
    std::vector<size_t> around, depths;
    if (!TEdgeSweep(edges).AnyMeet(&around, &depths)) {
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

    const TGeos geos;
    struct TMade {
        size_t shell;
        size_t holes;
    };
    std::vector<TMade> made;
    for (TPolygonPoints& polygon : EvenOddPolygons(geos, edges)) {
        made.push_back({result.made.size(), polygon.holes.size()});
        const auto add = [&](const std::vector<Point>& ring) {
            Contour& contour = result.made.emplace_back();
            for (const Point& p : ring) contour.AppendPoint(OutlinePoint(p));
            contour.SetClosed(true);
        };
        add(polygon.shell);
        for (const std::vector<Point>& hole : polygon.holes) add(hole);
    }
    for (const TMade& polygon : made) {
        const size_t outer = result.rings.size();
        for (size_t i = polygon.shell; i <= polygon.shell + polygon.holes; ++i) {
            const ContourView view = result.made[i].View();
            result.rings.push_back({view, view.Area(), i == polygon.shell, {}});
            if (i != polygon.shell) result.rings[outer].holes.push_back(result.rings.size() - 1);
        }
    }
    return result;
}

bool UnitePolygons(Outline& outline, const std::vector<size_t>& starts) {
    const size_t count = starts.size();
    const auto endOf = [&](size_t k) { return k + 1 < count ? starts[k + 1] : outline.ContourCount(); };
    // The Polygons whose bounds overlap another's, found through an index of their bounds.
    // Bounds without area (a Polygon of no points, or of points on one line) fill nothing
    // and are left out. Should the searches meet too many bounds (many Polygons over one
    // another), every Polygon takes part in the union.
    const auto hasArea = [](const Rect& r) { return r.minX < r.maxX && r.minY < r.maxY; };
    const auto overlapInside = [](const Rect& a, const Rect& b) {
        return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
    };
    std::vector<Rect> bounds(count);
    std::vector<Rect> indexed;
    std::vector<size_t> polygonOf;
    for (size_t k = 0; k < count; ++k) {
        Rect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        for (size_t i = starts[k], end = endOf(k); i < end; ++i) {
            const ContourView c = outline.Contour(i);
            for (size_t j = 0; j < c.PointCount(); ++j) {
                const OutlinePoint q = c.Point(j);
                r = Union(r, Rect(q.x, q.y, q.x, q.y));
            }
        }
        bounds[k] = r;
        if (!hasArea(r)) continue;
        indexed.push_back(r);
        polygonOf.push_back(k);
    }
    TBoundsIndex index;
    index.Build(indexed, {0, indexed.size()});
    std::vector<bool> overlapping(count, false);
    size_t overlappingCount = 0;
    const auto mark = [&](size_t k) {
        if (!overlapping[k]) ++overlappingCount;
        overlapping[k] = true;
    };
    const uint64_t maxVisits = 16 * uint64_t(count) + (uint64_t(1) << 20);
    uint64_t visits = 0;
    for (size_t k = 0; k < count; ++k) {
        if (overlapping[k] || !hasArea(bounds[k])) continue;
        // Touching bounds are passed over.
        index.Search(bounds[k], [&](size_t i) {
            const size_t other = polygonOf[i];
            if (other != k && overlapInside(bounds[k], bounds[other])) {
                mark(k);
                mark(other);
            }
            return ++visits <= maxVisits;
        });
        if (visits > maxVisits) {
            for (size_t m = 0; m < count; ++m)
                if (hasArea(bounds[m])) mark(m);
            break;
        }
    }
    if (overlappingCount == 0) return false;
    std::vector<ContourView> all;
    for (size_t k = 0; k < count; ++k) {
        if (!overlapping[k]) continue;
        for (size_t i = starts[k], end = endOf(k); i < end; ++i) all.push_back(outline.Contour(i));
    }
    if (!WithinReach(all)) return false;

    try {
        // Each Polygon as the engine fills it alone, valid, and the union of them all:
        // through Clipper where its sweep stays within reach, else through GEOS.
        std::vector<TPolygonPoints> members;
        std::unique_ptr<TGeos> geos;
        for (size_t k = 0; k < count; ++k) {
            if (!overlapping[k]) continue;
            const TRingEdges edges(ContoursOf(outline, starts[k], endOf(k)));
            if (!TEdgeSweep(edges).AnyMeet(nullptr, nullptr)) {
                NestedPolygons(edges, members);
                continue;
            }
            if (!geos) geos = std::make_unique<TGeos>();
            for (TPolygonPoints& polygon : EvenOddPolygons(*geos, edges)) members.push_back(std::move(polygon));
        }
        std::vector<TPolygonPoints> united;
        if (ClipperUnionWithinReach(members)) {
            united = ClipperUnion(members);
        } else {
            if (!geos) geos = std::make_unique<TGeos>();
            united = GeosUnion(*geos, members);
        }
        if (PolygonsTwiceArea(united) == PolygonsTwiceArea(members)) return false;
        // The union's rings after the rings kept: outer rings anticlockwise, holes clockwise.
        Outline rings;
        for (size_t k = 0; k < count; ++k) {
            if (overlapping[k]) continue;
            for (size_t i = starts[k], end = endOf(k); i < end; ++i)
                rings.Contours().push_back(std::move(outline.Contours()[i]));
        }
        const auto append = [&](const std::vector<Point>& points, bool anticlockwise) {
            Contour& ring = rings.AppendContour();
            const bool reverse = (TwiceArea(points) > 0) != anticlockwise;
            for (size_t i = 0; i < points.size(); ++i)
                ring.AppendPoint(OutlinePoint(points[reverse ? points.size() - 1 - i : i]));
            ring.SetClosed(true);
        };
        for (const TPolygonPoints& polygon : united) {
            append(polygon.shell, true);
            for (const std::vector<Point>& hole : polygon.holes) append(hole, false);
        }
        outline = std::move(rings);
        return true;
    } catch (const Result&) {
        // GEOS takes every int32 point; should it fail, the rings stay as written.
        return false;
    } catch (const ClipperLib::clipperException&) {
        return false;
    }
}

}  // namespace OrvalisCore
