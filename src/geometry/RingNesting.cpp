#include "geometry/RingNesting.h"

#include <algorithm>
#include <iterator>
#include <memory_resource>
#include <set>

#include "geometry/SweepOrder.h"

namespace OrvalisCore {

namespace {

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
                if (next != status.end() && next != status.begin() && iEdges.Meet(*std::prev(next), *next)) return true;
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
                const TStatus::iterator left =
                    std::next(where[starting[0]]) == where[starting[1]] ? where[starting[0]] : where[starting[1]];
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

}  // namespace

bool RingEdgesMeet(const TRingEdges& edges, std::vector<size_t>* around, std::vector<size_t>* depths) {
    return TEdgeSweep(edges).AnyMeet(around, depths);
}

}  // namespace OrvalisCore
