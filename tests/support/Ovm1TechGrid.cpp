#include "Ovm1TechGrid.h"

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <tuple>

namespace OrvalisTest {

Ovm1TechNetwork TechStreetNetwork(const ChRoads& grid, uint32_t roadWord, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Ovm1FlatTechRoad> roads;
    for (const ChRoad& r : grid.roads) {
        Ovm1FlatTechRoad road{
            Ovm1Object::Line({grid.nodes[r.a], grid.nodes[r.b]}).WithFeature(roadWord), r.length * 10, {}, false, {}};
        if (!r.oneWay) road.backwardCost = r.length * 10;
        roads.push_back(std::move(road));
    }
    // The nodes arriving at and leaving each crossing, with the road they belong to.
    struct TEnd {
        size_t node, road;
    };
    std::vector<std::vector<TEnd>> arriving(grid.nodes.size()), leaving(grid.nodes.size());
    size_t node = 0;
    for (size_t i = 0; i < grid.roads.size(); i++) {
        const ChRoad& r = grid.roads[i];
        leaving[r.a].push_back({node, i});
        arriving[r.b].push_back({node++, i});
        if (r.oneWay) continue;
        leaving[r.b].push_back({node, i});
        arriving[r.a].push_back({node++, i});
    }
    std::vector<Ovm1TechTransition> transitions;
    for (size_t c = 0; c < grid.nodes.size(); c++)
        for (const TEnd& in : arriving[c])
            for (const TEnd& out : leaving[c])
                transitions.push_back({in.node, out.node, in.road == out.road ? 500u : uint32_t(random() % 61)});
    return FlatTech(roads, transitions);
}

void AddTechShortcuts(Ovm1TechNetwork& network, size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    for (size_t k = 0, tries = 0; k < count && tries < 100 * count; tries++) {
        const size_t v = random() % network.nodes.size();
        const Ovm1TechNode& middle = network.nodes[v];
        if (middle.in.empty() || middle.out.empty() || middle.cost == 0xFFFFFFFF) continue;
        const size_t a = middle.in[random() % middle.in.size()], b = middle.out[random() % middle.out.size()];
        const size_t from = network.arcs[a].from, to = network.arcs[b].to;
        if (from == to) continue;
        const uint64_t cost = uint64_t(network.arcs[a].cost) + middle.cost + network.arcs[b].cost;
        if (cost >= 0xFFFFFFFF) continue;
        network.nodes[from].out.push_back(network.arcs.size());
        network.nodes[to].in.push_back(network.arcs.size());
        network.arcs.push_back({from, to, uint32_t(cost), std::pair(a, b)});
        k++;
    }
}

void ContractTech(Ovm1TechNetwork& n, const std::vector<size_t>& order) {
    constexpr uint32_t kImpassable = 0xFFFFFFFF;
    constexpr size_t kWitnessSettled = 200;
    const size_t count = n.nodes.size();
    std::vector<size_t> rank(count);
    for (size_t i = 0; i < order.size(); i++) rank[order[i]] = i;
    std::vector<std::vector<size_t>> out(count), in(count);
    for (size_t a = 0; a < n.arcs.size(); a++)
        if (!n.arcs[a].shortcut) out[n.arcs[a].from].push_back(a), in[n.arcs[a].to].push_back(a);
    std::vector<bool> done(count, false);
    // The cost of the cheapest way from u to the end of w avoiding v and the nodes
    // contracted, up to limit; limit + 1 when none is found within the search's bound.
    std::vector<uint64_t> distance(count, UINT64_MAX);
    std::vector<size_t> touched;
    const auto witness = [&](size_t u, size_t v, size_t w, uint64_t limit) {
        using Entry = std::pair<uint64_t, size_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        distance[u] = 0;
        touched.push_back(u);
        queue.push({0, u});
        uint64_t found = limit + 1;
        for (size_t settled = 0; !queue.empty() && settled < kWitnessSettled;) {
            const auto [d, x] = queue.top();
            queue.pop();
            if (d != distance[x]) continue;
            if (d > limit) break;
            if (x == w) {
                found = d;
                break;
            }
            settled++;
            for (const size_t a : out[x]) {
                const size_t y = n.arcs[a].to;
                if (y == v || done[y] || n.nodes[y].cost == kImpassable) continue;
                const uint64_t e = d + n.arcs[a].cost + n.nodes[y].cost;
                if (e < distance[y]) {
                    if (distance[y] == UINT64_MAX) touched.push_back(y);
                    distance[y] = e;
                    queue.push({e, y});
                }
            }
        }
        for (const size_t x : touched) distance[x] = UINT64_MAX;
        touched.clear();
        return found;
    };
    for (const size_t v : order) {
        done[v] = true;
        if (n.nodes[v].cost == kImpassable) continue;
        const std::vector<size_t> arriving = in[v], leaving = out[v];
        for (const size_t a : arriving) {
            const size_t u = n.arcs[a].from;
            if (done[u]) continue;
            for (const size_t b : leaving) {
                const size_t w = n.arcs[b].to;
                if (done[w] || w == u) continue;
                const uint64_t via = uint64_t(n.arcs[a].cost) + n.nodes[v].cost + n.arcs[b].cost;
                if (via >= kImpassable) continue;
                if (witness(u, v, w, via + n.nodes[w].cost) <= via + n.nodes[w].cost) continue;
                out[u].push_back(n.arcs.size());
                in[w].push_back(n.arcs.size());
                n.arcs.push_back({u, w, uint32_t(via), std::pair(a, b)});
            }
        }
    }
    for (Ovm1TechNode& node : n.nodes) node.out.clear(), node.in.clear();
    for (size_t a = 0; a < n.arcs.size(); a++) {
        const Ovm1TechArc& arc = n.arcs[a];
        if (rank[arc.from] < rank[arc.to])
            n.nodes[arc.from].out.push_back(a);
        else
            n.nodes[arc.to].in.push_back(a);
    }
}

std::vector<size_t> TechGridOrder(const ChRoads& grid, const Ovm1TechNetwork& network, int side) {
    const std::vector<size_t> crossings = ChGridDissectionOrder(side);
    std::vector<size_t> rank(crossings.size());
    for (size_t i = 0; i < crossings.size(); i++) rank[crossings[i]] = i;
    std::vector<size_t> order(network.nodes.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    const auto key = [&](size_t node) {
        const ChRoad& r = grid.roads[network.nodes[node].road];
        return std::tuple(std::max(rank[r.a], rank[r.b]), std::min(rank[r.a], rank[r.b]), node);
    };
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return key(x) < key(y); });
    return order;
}

std::vector<uint64_t> TechDijkstra(const Ovm1TechNetwork& network,
                                   const std::vector<std::pair<size_t, uint64_t>>& sources,
                                   const std::vector<bool>& leftOut) {
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, uint64_t>>;
    const size_t count = network.nodes.size();
    const auto usable = [&](size_t v) {
        return network.nodes[v].cost != 0xFFFFFFFF && !(v < leftOut.size() && leftOut[v]);
    };
    // One more vertex, the origin, reaches every source at its cost.
    Graph graph(count + 1);
    for (const Ovm1TechArc& arc : network.arcs)
        if (!arc.shortcut && usable(arc.to))
            boost::add_edge(arc.from, arc.to, uint64_t(arc.cost) + network.nodes[arc.to].cost, graph);
    for (const auto& [v, cost] : sources) boost::add_edge(count, v, cost, graph);
    std::vector<uint64_t> distance(count + 1);
    const uint64_t infinity = std::numeric_limits<uint64_t>::max();
    boost::dijkstra_shortest_paths(
        graph, count, boost::distance_map(distance.data()).distance_inf(infinity).distance_zero(uint64_t(0)));
    distance.pop_back();
    return distance;
}

}  // namespace OrvalisTest
