#include "ContractedGrid.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <random>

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

std::vector<Ovm1Object> ChRoadLines(const ChRoads& g) {
    std::vector<Ovm1Object> lines;
    for (const ChRoad& r : g.roads) lines.push_back(Ovm1Object::Line({g.nodes[r.a], g.nodes[r.b]}));
    return lines;
}

namespace {

ChArc RoadArc(const ChRoads& g, const ChRoadStyle& style, size_t i) {
    const ChRoad& r = g.roads[i];
    const bool restricted = i < g.restrictions.size() && !g.restrictions[i].empty();
    return {.start = ChRef::Node(r.a),
            .end = ChRef::Node(r.b),
            .length = r.length,
            .restrictionList = restricted ? uint32_t(i + 1) : 0,
            .type = style.road | (r.oneWay ? style.oneWayBit : 0),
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

ChNetwork ChContractedNetwork(const ChRoads& g, const ChRoadStyle& style, const std::vector<uint32_t>& costs,
                              const std::vector<size_t>& order) {
    ChProfileRecord r = Record(g, style);
    const size_t n = g.nodes.size();
    std::vector<size_t> rank(n);
    for (size_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
    struct TEdge {
        size_t from, to;
        uint64_t cost;
        size_t arc;
    };
    // Edges in the order made; each node's lists keep that order, so shortcuts come out in
    // the same order as from a scan of every edge.
    std::vector<TEdge> edges;
    std::vector<std::vector<size_t>> out(n), in(n);
    auto add = [&](const TEdge& e) {
        out[e.from].push_back(edges.size());
        in[e.to].push_back(edges.size());
        edges.push_back(e);
    };
    for (size_t i = 0; i < g.roads.size(); ++i) {
        r.arcs.push_back(RoadArc(g, style, i));
        add({g.roads[i].a, g.roads[i].b, costs[i], i});
        if (!g.roads[i].oneWay) add({g.roads[i].b, g.roads[i].a, costs[i], i});
    }
    std::vector<bool> contracted(n);
    std::vector<uint64_t> distance(n, UINT64_MAX);
    std::vector<size_t> touched;
    using TOpen = std::pair<uint64_t, size_t>;
    for (const size_t v : order) {
        contracted[v] = true;
        std::vector<TEdge> added;
        uint64_t longestOut = 0;
        for (const size_t o : out[v]) longestOut = std::max(longestOut, edges[o].cost);
        for (const size_t i : in[v]) {
            const TEdge in = edges[i];
            if (contracted[in.from]) continue;
            // Witness search from in.from among the nodes left, as far as the dearest way
            // through v: every distance up to there is exact.
            const uint64_t bound = in.cost + longestOut;
            for (const size_t t : touched) distance[t] = UINT64_MAX;
            touched.assign(1, in.from);
            distance[in.from] = 0;
            std::priority_queue<TOpen, std::vector<TOpen>, std::greater<>> open;
            open.emplace(0, in.from);
            while (!open.empty()) {
                const auto [d, u] = open.top();
                open.pop();
                if (d > bound) break;
                if (d > distance[u]) continue;
                for (const size_t o : out[u]) {
                    const TEdge& e = edges[o];
                    if (contracted[e.to] || d + e.cost >= distance[e.to]) continue;
                    if (distance[e.to] == UINT64_MAX) touched.push_back(e.to);
                    distance[e.to] = d + e.cost;
                    open.emplace(distance[e.to], e.to);
                }
            }
            for (const size_t o : out[v]) {
                const TEdge out = edges[o];
                if (contracted[out.to] || out.to == in.from) continue;
                const uint64_t via = in.cost + out.cost;
                if (distance[out.to] <= via) continue;
                const ChArc& first = r.arcs[in.arc];
                const ChArc& second = r.arcs[out.arc];
                r.arcs.push_back({.start = ChRef::Node(in.from),
                                  .end = ChRef::Node(out.to),
                                  .length = first.length + second.length,
                                  .type = style.road | style.oneWayBit,
                                  .first = ChRef::Arc(in.arc),
                                  .second = ChRef::Arc(out.arc),
                                  .cost = uint32_t(via)});
                added.push_back({in.from, out.to, via, r.arcs.size() - 1});
            }
        }
        for (const TEdge& e : added) add(e);
    }
    for (size_t i = 0; i < r.arcs.size(); ++i) {
        const size_t a = r.arcs[i].start.value, b = r.arcs[i].end.value;
        r.nodes[rank[a] < rank[b] ? a : b].arcs.push_back(ChRef::Arc(i));
    }
    return {.table = 14, .records = {r}};
}

std::vector<size_t> ChGridDissectionOrder(int n) {
    std::vector<size_t> order;
    // Columns [x0, x1) of rows [y0, y1): both halves, then the middle line across.
    std::function<void(int, int, int, int)> dissect = [&](int x0, int x1, int y0, int y1) {
        if (x1 <= x0 || y1 <= y0) return;
        if ((x1 - x0) * (y1 - y0) <= 4) {
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) order.push_back(size_t(y * n + x));
            return;
        }
        if (x1 - x0 >= y1 - y0) {
            const int m = (x0 + x1) / 2;
            dissect(x0, m, y0, y1);
            dissect(m + 1, x1, y0, y1);
            dissect(m, m + 1, y0, y1);
        } else {
            const int m = (y0 + y1) / 2;
            dissect(x0, x1, y0, m);
            dissect(x0, x1, m + 1, y1);
            dissect(x0, x1, m, m + 1);
        }
    };
    dissect(0, n, 0, n);
    return order;
}

}  // namespace OrvalisTest
