#include "ContractedGrid.h"

#include <algorithm>
#include <queue>
#include <random>
#include <stdexcept>

namespace OrvalisTest {

ChRoads ChStreetGrid(int n, uint32_t seed) {
    std::mt19937 random(seed);
    ChRoads g;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) g.nodes.push_back({1000 + 3200 * i, 1000 + 3200 * j});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const size_t here = size_t(j * n + i);
            for (const size_t there : {i + 1 < n ? here + 1 : here, j + 1 < n ? here + size_t(n) : here}) {
                if (there == here) continue;
                const uint32_t length = 100 + uint32_t(random() % 60);
                const bool oneWay = random() % 4 == 0, reversed = random() % 2 == 0;
                g.roads.push_back({reversed ? there : here, reversed ? here : there, length, oneWay});
            }
        }
    return g;
}

ChRoads ChClassedStreetGrid(int n, uint32_t seed) {
    ChRoads g = ChStreetGrid(n, seed);
    // A road along row or column k (both its ends there) takes the class of that line.
    auto lineClass = [](size_t k) -> uint8_t {
        return k % kChFastSpacing == 0 ? 2 : k % kChArterialSpacing == 0 ? 1 : 0;
    };
    for (ChRoad& r : g.roads) {
        const size_t row = r.a / size_t(n), column = r.a % size_t(n);
        const bool alongRow = r.b / size_t(n) == row;
        r.roadClass = lineClass(alongRow ? row : column);
        if (r.roadClass) r.oneWay = false;
    }
    return g;
}

std::vector<Ovm1Object> ChRoadLines(const ChRoads& g) {
    std::vector<Ovm1Object> lines;
    for (const ChRoad& r : g.roads) lines.push_back(Ovm1Object::Line({g.nodes[r.a], g.nodes[r.b]}));
    return lines;
}

namespace {

ChArc RoadArc(const ChRoads& g, const ChRoadStyle& style, size_t i) {
    const ChRoad& r = g.roads[i];
    const bool restricted = i < g.restrictions.size() && !g.restrictions[i].empty();
    return {
        .start = ChRef::Node(r.a),
        .end = ChRef::Node(r.b),
        .length = r.length,
        .restrictionList = restricted ? uint32_t(i + 1) : 0,
        .type = (r.roadClass ? style.classRoads.at(r.roadClass - 1u) : style.road) | (r.oneWay ? style.oneWayBit : 0),
        .roadObject = i};
}

ChProfileRecord Record(const ChRoads& g, const ChRoadStyle& style) {
    ChProfileRecord r;
    r.profile = style.profile;
    for (size_t i = 0; i < g.roads.size(); ++i)
        r.restrictionLists.push_back(i < g.restrictions.size() ? g.restrictions[i] : std::vector<uint32_t>{});
    r.roads = ChRoadLines(g);
    for (size_t i = 0; i < g.roads.size(); ++i) r.roadArcs.push_back(i);  // each road names its arc
    for (const Ovm1Point& p : g.nodes) r.nodes.push_back({p.x, p.y, {}});
    return r;
}

}  // namespace

ChNetwork ChFlatNetwork(const ChRoads& g, const ChRoadStyle& style) {
    ChProfileRecord r = Record(g, style);
    for (size_t i = 0; i < g.roads.size(); ++i) {
        r.arcs.push_back(RoadArc(g, style, i));
        r.nodes[g.roads[i].a].arcs.push_back(ChRef::Arc(i));
        r.nodes[g.roads[i].b].arcs.push_back(ChRef::Arc(i));
    }
    return {.table = 14, .records = {r}};
}

namespace {

// The roads of the network and the shortcuts made so far, among the nodes not yet
// contracted: each node's cheapest edge to each neighbour, both ways, so that contracting a
// node only touches its own neighbours.
class TContraction {
public:
    struct TShortcut {
        size_t from, to;
        uint64_t cost;
        size_t first, second;  // arcs from `from` to the node and from the node to `to`
    };

    TContraction(const ChRoads& g, const ChRoadStyle& style, const std::vector<uint32_t>& costs, size_t witnessLimit,
                 ChProfileRecord& record)
        : iStyle(style),
          iRecord(record),
          iWitnessLimit(std::max<size_t>(witnessLimit, 1)),
          iOut(g.nodes.size()),
          iIn(g.nodes.size()),
          iDistance(g.nodes.size(), UINT64_MAX),
          iTarget(g.nodes.size()) {
        for (size_t i = 0; i < g.roads.size(); ++i) {
            iRecord.arcs.push_back(RoadArc(g, style, i));
            iHops.push_back(1);
            AddEdge(g.roads[i].a, g.roads[i].b, costs[i], i);
            if (!g.roads[i].oneWay) AddEdge(g.roads[i].b, g.roads[i].a, costs[i], i);
        }
    }

    // The shortcuts that contracting v needs: for each way u -> v -> w between neighbours, one
    // unless a witness search from u, avoiding v, finds a way to w as cheap. A search that
    // gives up (the settled-node limit) before it has reached w leaves the pair unwitnessed:
    // a shortcut too many, never a distance lost.
    void FindShortcuts(size_t v, std::vector<TShortcut>& shortcuts) {
        shortcuts.clear();
        uint64_t longestOut = 0;
        for (const TEdge& o : iOut[v]) longestOut = std::max(longestOut, o.cost);
        for (const TEdge& in : iIn[v]) {
            if (iOut[v].empty()) break;
            WitnessSearch(in.node, v, in.cost + longestOut);
            for (const TEdge& out : iOut[v]) {
                if (out.node == in.node) continue;
                const uint64_t via = in.cost + out.cost;
                if (iDistance[out.node] <= via) continue;
                shortcuts.push_back({in.node, out.node, via, in.arc, out.arc});
            }
        }
    }

    // Edges removed less shortcuts made by contracting v, negated, and the same counted in
    // roads (the roads a shortcut stands for): small for nodes whose contraction keeps the
    // graph sparse and its shortcuts short.
    int64_t EdgeDifference(size_t v, const std::vector<TShortcut>& shortcuts) const {
        int64_t edges = int64_t(shortcuts.size()), roads = 0;
        for (const TShortcut& s : shortcuts) roads += iHops[s.first] + iHops[s.second];
        for (const auto* list : {&iOut[v], &iIn[v]}) {
            edges -= int64_t(list->size());
            for (const TEdge& e : *list) roads -= iHops[e.arc];
        }
        return 2 * edges + roads;
    }

    // The neighbours still in the graph, each once.
    std::vector<size_t> Neighbours(size_t v) const {
        std::vector<size_t> all;
        for (const auto* list : {&iOut[v], &iIn[v]})
            for (const TEdge& e : *list) all.push_back(e.node);
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }

    // Takes v out of the graph, adding its shortcuts as arcs of the record and as edges.
    void Contract(size_t v, const std::vector<TShortcut>& shortcuts) {
        for (const TEdge& o : iOut[v]) Remove(iIn[o.node], v);
        for (const TEdge& i : iIn[v]) Remove(iOut[i.node], v);
        iOut[v].clear();
        iIn[v].clear();
        for (const TShortcut& s : shortcuts) {
            const TEdge* existing = Find(iOut[s.from], s.to);
            if (existing && existing->cost <= s.cost) continue;
            if (s.cost > UINT32_MAX) throw std::overflow_error("a shortcut's cost beyond 32 bits");
            const uint32_t length = iRecord.arcs[s.first].length + iRecord.arcs[s.second].length;
            iRecord.arcs.push_back({.start = ChRef::Node(s.from),
                                    .end = ChRef::Node(s.to),
                                    .length = length,
                                    .type = iStyle.road | iStyle.oneWayBit,
                                    .first = ChRef::Arc(s.first),
                                    .second = ChRef::Arc(s.second),
                                    .cost = uint32_t(s.cost)});
            iHops.push_back(iHops[s.first] + iHops[s.second]);
            AddEdge(s.from, s.to, s.cost, iRecord.arcs.size() - 1);
        }
    }

private:
    struct TEdge {
        size_t node;  // the other end
        uint64_t cost;
        size_t arc;
    };

    // A new edge, or a cheaper one in place of the edge between the same nodes: the
    // searches need the cheapest only.
    void AddEdge(size_t from, size_t to, uint64_t cost, size_t arc) {
        if (TEdge* e = Find(iOut[from], to)) {
            if (e->cost <= cost) return;
            *e = {to, cost, arc};
            *Find(iIn[to], from) = {from, cost, arc};
            return;
        }
        iOut[from].push_back({to, cost, arc});
        iIn[to].push_back({from, cost, arc});
    }

    static TEdge* Find(std::vector<TEdge>& edges, size_t node) {
        for (TEdge& e : edges)
            if (e.node == node) return &e;
        return nullptr;
    }

    static void Remove(std::vector<TEdge>& edges, size_t node) {
        for (TEdge& e : edges) {
            if (e.node != node) continue;
            e = edges.back();
            edges.pop_back();
            return;
        }
    }

    // Distances from `from` among the nodes left but `avoid`, in iDistance: exact up to
    // `bound` unless the search settles iWitnessLimit nodes first; it ends early once every
    // end of a way through `avoid` is settled.
    void WitnessSearch(size_t from, size_t avoid, uint64_t bound) {
        for (const size_t t : iTouched) iDistance[t] = UINT64_MAX;
        iTouched.assign(1, from);
        iDistance[from] = 0;
        size_t targets = 0;
        for (const TEdge& o : iOut[avoid]) {
            if (o.node != from && !iTarget[o.node]) {
                iTarget[o.node] = true;
                ++targets;
            }
        }
        iOpen.assign(1, {0, from});
        for (size_t settled = 0; !iOpen.empty() && targets > 0 && settled < iWitnessLimit;) {
            std::pop_heap(iOpen.begin(), iOpen.end(), std::greater<>());
            const auto [d, u] = iOpen.back();
            iOpen.pop_back();
            if (d > bound) break;
            if (d > iDistance[u]) continue;
            ++settled;
            if (iTarget[u]) {
                iTarget[u] = false;
                --targets;
            }
            for (const TEdge& e : iOut[u]) {
                if (e.node == avoid || d + e.cost >= iDistance[e.node]) continue;
                if (iDistance[e.node] == UINT64_MAX) iTouched.push_back(e.node);
                iDistance[e.node] = d + e.cost;
                iOpen.emplace_back(iDistance[e.node], e.node);
                std::push_heap(iOpen.begin(), iOpen.end(), std::greater<>());
            }
        }
        for (const TEdge& o : iOut[avoid]) iTarget[o.node] = false;
    }

    const ChRoadStyle& iStyle;
    ChProfileRecord& iRecord;
    size_t iWitnessLimit;
    std::vector<std::vector<TEdge>> iOut, iIn;
    std::vector<uint64_t> iDistance;
    std::vector<bool> iTarget;
    std::vector<size_t> iTouched;
    std::vector<std::pair<uint64_t, size_t>> iOpen;
    std::vector<int64_t> iHops;  // per arc of the record: the roads it stands for
};

// The order chosen on the way: the node of the smallest priority next, its priority the
// edge difference plus its neighbours contracted so far and its depth in the hierarchy
// (both spread the contraction over the graph). Priorities are brought up to date lazily:
// the first node is measured again and put back when it is no longer the smallest.
std::vector<size_t> ContractByEdgeDifference(TContraction& c, size_t n) {
    std::vector<int64_t> priority(n), contractedNeighbours(n), depth(n);
    std::vector<TContraction::TShortcut> shortcuts;
    auto measure = [&](size_t v) {
        c.FindShortcuts(v, shortcuts);
        return c.EdgeDifference(v, shortcuts) + contractedNeighbours[v] + depth[v];
    };
    using TEntry = std::pair<int64_t, size_t>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> queue;
    for (size_t v = 0; v < n; ++v) queue.emplace(priority[v] = measure(v), v);
    std::vector<size_t> order;
    while (!queue.empty()) {
        const size_t v = queue.top().second;
        queue.pop();
        priority[v] = measure(v);
        if (!queue.empty() && priority[v] > queue.top().first) {
            queue.emplace(priority[v], v);
            continue;
        }
        for (const size_t x : c.Neighbours(v)) {
            ++contractedNeighbours[x];
            depth[x] = std::max(depth[x], depth[v] + 1);
        }
        c.Contract(v, shortcuts);  // those of the last measure
        order.push_back(v);
    }
    return order;
}

}  // namespace

ChNetwork ChContractedNetwork(const ChRoads& g, const ChRoadStyle& style, const std::vector<uint32_t>& costs,
                              const std::vector<size_t>& order, size_t witnessLimit) {
    ChProfileRecord r = Record(g, style);
    const size_t n = g.nodes.size();
    TContraction contraction(g, style, costs, witnessLimit, r);
    std::vector<size_t> contracted = order;
    if (order.empty()) {
        contracted = ContractByEdgeDifference(contraction, n);
    } else {
        std::vector<TContraction::TShortcut> shortcuts;
        for (const size_t v : order) {
            contraction.FindShortcuts(v, shortcuts);
            contraction.Contract(v, shortcuts);
        }
    }
    std::vector<size_t> rank(n);
    for (size_t i = 0; i < contracted.size(); ++i) rank[contracted[i]] = i;
    for (size_t i = 0; i < r.arcs.size(); ++i) {
        const size_t a = r.arcs[i].start.value, b = r.arcs[i].end.value;
        r.nodes[rank[a] < rank[b] ? a : b].arcs.push_back(ChRef::Arc(i));
    }
    return {.table = 14, .records = {r}};
}

}  // namespace OrvalisTest
