#include "Ovm1TechGrid.h"

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <functional>
#include <limits>
#include <queue>
#include <random>

#include "Ovm1ContractionHierarchyMap.h"
#include "Ovm1TestMap.h"
#include "Ovm1Writer.h"

namespace OrvalisTest {

Ovm1TechNetwork TechStreetNetwork(const ChRoads& grid, uint32_t roadWord, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Ovm1FlatTechRoad> roads;
    for (const ChRoad& r : grid.roads) {
        // Arterials and fast roads cost less per metre than minor streets.
        const uint32_t cost = r.length * (r.roadClass == 0 ? 10 : r.roadClass == 1 ? 3 : 2);
        Ovm1FlatTechRoad road{
            Ovm1Object::Line({grid.nodes[r.a], grid.nodes[r.b]}).WithFeature(roadWord), cost, {}, false, {}};
        if (!r.oneWay) road.backwardCost = cost;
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

void ContractTech(Ovm1TechNetwork& n) {
    constexpr uint32_t kImpassable = 0xFFFFFFFF;
    constexpr size_t kWitnessSettled = 500;
    const size_t count = n.nodes.size();
    std::vector<std::vector<size_t>> out(count), in(count);
    for (size_t a = 0; a < n.arcs.size(); a++)
        if (!n.arcs[a].shortcut) out[n.arcs[a].from].push_back(a), in[n.arcs[a].to].push_back(a);
    std::vector<bool> done(count, false);
    // Costs of the cheapest ways from u to the ends of other nodes, avoiding v and the nodes
    // contracted, up to limit and within the search's bound (UINT64_MAX beyond).
    std::vector<uint64_t> distance(count, UINT64_MAX);
    std::vector<size_t> touched;
    const auto witnesses = [&](size_t u, size_t v, uint64_t limit) {
        for (const size_t x : touched) distance[x] = UINT64_MAX;
        touched.clear();
        using Entry = std::pair<uint64_t, size_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        distance[u] = 0;
        touched.push_back(u);
        queue.push({0, u});
        for (size_t settled = 0; !queue.empty() && settled < kWitnessSettled; settled++) {
            const auto [d, x] = queue.top();
            queue.pop();
            if (d != distance[x]) continue;
            if (d > limit) break;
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
    };
    // Drops the arcs to or from nodes contracted already.
    const auto prune = [&](std::vector<size_t>& arcs, bool outgoing) {
        std::erase_if(arcs, [&](size_t a) { return done[outgoing ? n.arcs[a].to : n.arcs[a].from]; });
    };
    // The shortcuts that contracting v needs, added when `apply`.
    const auto contract = [&](size_t v, bool apply) {
        prune(in[v], false);
        prune(out[v], true);
        if (n.nodes[v].cost == kImpassable) return 0;
        int shortcuts = 0;
        const std::vector<size_t> arriving = in[v], leaving = out[v];
        for (const size_t a : arriving) {
            const size_t u = n.arcs[a].from;
            if (u == v) continue;
            uint64_t limit = 0;
            for (const size_t b : leaving)
                limit = std::max(
                    limit, uint64_t(n.arcs[a].cost) + n.nodes[v].cost + n.arcs[b].cost + n.nodes[n.arcs[b].to].cost);
            witnesses(u, v, limit);
            for (const size_t b : leaving) {
                const size_t w = n.arcs[b].to;
                if (w == u || w == v) continue;
                const uint64_t via = uint64_t(n.arcs[a].cost) + n.nodes[v].cost + n.arcs[b].cost;
                if (via >= kImpassable || distance[w] <= via + n.nodes[w].cost) continue;
                shortcuts++;
                if (!apply) continue;
                out[u].push_back(n.arcs.size());
                in[w].push_back(n.arcs.size());
                n.arcs.push_back({u, w, uint32_t(via), std::pair(a, b)});
            }
        }
        return shortcuts;
    };
    // Greedy order: the least edge difference (shortcuts added less arcs removed) plus the
    // neighbours contracted so far, priorities brought up to date when they come up.
    std::vector<int> contractedNeighbours(count, 0);
    const auto priority = [&](size_t v) {
        return 4 * contract(v, false) - int(in[v].size() + out[v].size()) + 2 * contractedNeighbours[v];
    };
    using Entry = std::pair<int, size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (size_t v = 0; v < count; v++) queue.push({priority(v), v});
    std::vector<size_t> rank(count);
    size_t next = 0;
    while (!queue.empty()) {
        const size_t v = queue.top().second;
        queue.pop();
        if (done[v]) continue;
        const int p = priority(v);
        if (!queue.empty() && p > queue.top().first) {
            queue.push({p, v});
            continue;
        }
        contract(v, true);
        for (const size_t a : in[v]) contractedNeighbours[n.arcs[a].from]++;
        for (const size_t a : out[v]) contractedNeighbours[n.arcs[a].to]++;
        done[v] = true;
        rank[v] = next++;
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

std::vector<std::pair<std::string, Bytes>> TechFuzzSeeds() {
    const std::string profile = kChDefaultProfile;
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (int variant = 0; variant < 4; variant++) {
        const ChRoads grid = ChStreetGrid(3, uint32_t(variant + 1));
        Ovm1TechNetwork network = TechStreetNetwork(grid, (5u << 6) | 3, uint32_t(variant));
        if (variant & 1) ContractTech(network);
        if (variant == 2)
            for (size_t i = 0; i < network.nodes.size(); i += 3) network.nodes[i].flags |= 1;
        if (variant == 3) network.roads[0].gradient = 4;
        Ovm1TechTable table;
        table.networks = {std::make_shared<const Ovm1TechNetwork>(network)};
        const std::vector<Ovm1RouteSection> sections{{nullptr, profile, 0, {}, {}}};
        const Ovm1TableWriter write = TurnExpandedTable(sections, variant == 3 ? 3 : 4, false, table);
        // The table is cut out of a map laid out as the target lays out its own.
        Bytes bytes;
        Ovm1TestMap map;
        map.header.positionWidth = 4;
        map.extra = [&](Ovm1Builder& b) {
            b.AddTable(15, [&](ByteWriter& out, const Ovm1Layout& layout) {
                const size_t start = out.Size();
                write(out, layout);
                bytes.assign(out.Data().begin() + std::ptrdiff_t(start), out.Data().end());
            });
        };
        map.Build();
        Bytes seed{0, 2};
        for (size_t i = 0; i < 2; i++) {
            const uint64_t node = table.placements->at(0).nodes.at(i);
            for (int shift = 24; shift >= 0; shift -= 8) seed.push_back(uint8_t(node >> shift));
        }
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.push_back({"grid" + std::to_string(variant), std::move(seed)});
    }
    return seeds;
}

Bytes TechFuzzFile(bool tiled, uint8_t positionWidth, const uint8_t* table, size_t size) {
    Ovm1TestMap map;
    map.header.positionWidth = positionWidth;
    map.extra = [&](Ovm1Builder& b) { b.AddTable(tiled ? 17 : 15, Bytes(table, table + size)); };
    return map.Build();
}

}  // namespace OrvalisTest
