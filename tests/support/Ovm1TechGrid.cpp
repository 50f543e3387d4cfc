#include "Ovm1TechGrid.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <limits>
#include <random>

namespace OrvalisTest {

Ovm1TechNetwork TechStreetNetwork(const ChRoads& grid, uint32_t roadWord, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Ovm1FlatTechRoad> roads;
    for (const ChRoad& r : grid.roads) {
        Ovm1FlatTechRoad road{Ovm1Object::Line({grid.nodes[r.a], grid.nodes[r.b]}).WithFeature(roadWord), r.length * 10,
                              {}, false, {}};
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

std::vector<uint64_t> TechDijkstra(const Ovm1TechNetwork& network, const std::vector<std::pair<size_t, uint64_t>>& sources,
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
        if (!arc.shortcut && usable(arc.to)) boost::add_edge(arc.from, arc.to, uint64_t(arc.cost) + network.nodes[arc.to].cost, graph);
    for (const auto& [v, cost] : sources) boost::add_edge(count, v, cost, graph);
    std::vector<uint64_t> distance(count + 1);
    const uint64_t infinity = std::numeric_limits<uint64_t>::max();
    boost::dijkstra_shortest_paths(graph, count,
                                   boost::distance_map(distance.data()).distance_inf(infinity).distance_zero(uint64_t(0)));
    distance.pop_back();
    return distance;
}

}  // namespace OrvalisTest
