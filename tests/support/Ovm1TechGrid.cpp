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

namespace {

// The contraction's working graph: each node's arcs to and from nodes not contracted yet,
// with the neighbour and the cost kept beside the arc's index, at most one arc per pair of
// nodes (the cheapest), so that witness searches walk flat lists that shrink as nodes go.
class TTechContraction {
public:
    static constexpr uint32_t kImpassable = 0xFFFFFFFF;
    // Arcs a witness search may look at: near the top of the hierarchy nodes have hundreds
    // of arcs, and a search bounded by nodes alone would walk a large share of all arcs.
    static constexpr size_t kRelaxLimit = 20000;

    explicit TTechContraction(Ovm1TechNetwork& n)
        : iNet(n),
          iOut(n.nodes.size()),
          iIn(n.nodes.size()),
          iDistance(n.nodes.size(), UINT64_MAX),
          iDirect(n.nodes.size(), UINT64_MAX),
          iTarget(n.nodes.size(), false) {
        for (const Ovm1TechNode& node : n.nodes) iCost.push_back(node.cost);
        for (size_t a = 0; a < n.arcs.size(); a++) {
            const Ovm1TechArc& arc = n.arcs[a];
            if (!arc.shortcut && arc.from != arc.to) Link(arc.from, arc.to, arc.cost, a);
        }
    }

    // Shortcuts that contracting v needs (added when `apply`), found by witness searches of
    // at most `settledLimit` nodes or kRelaxLimit arcs each: a search too small to find a
    // witness only adds a shortcut that was not needed.
    int Contract(size_t v, bool apply, size_t settledLimit) {
        const uint64_t vCost = iCost[v];
        if (vCost == kImpassable) return 0;  // passed through by none
        int shortcuts = 0;
        // Copies: adding shortcuts may grow the lists of v's neighbours, never v's own.
        iArriving = iIn[v];
        iLeaving = iOut[v];
        for (const TEdge& a : iArriving) {
            const size_t u = a.node;
            // An arc from u to w costing no more than the way through v is a witness by
            // itself; near the top, where most neighbours are joined, no search is needed.
            for (const TEdge& e : iOut[u]) iDirect[e.node] = e.cost;
            const auto covered = [&](const TEdge& b) {
                return b.node == u || iDirect[b.node] <= uint64_t(a.cost) + vCost + b.cost;
            };
            uint64_t limit = 0;
            size_t targets = 0;
            for (const TEdge& b : iLeaving) {
                if (covered(b)) continue;
                limit = std::max(limit, a.cost + vCost + b.cost + iCost[b.node]);
                if (!iTarget[b.node]) iTarget[b.node] = true, targets++;
            }
            if (targets > 0) Witnesses(u, v, limit, targets, settledLimit);
            for (const TEdge& b : iLeaving) iTarget[b.node] = false;
            for (const TEdge& b : iLeaving) {
                const size_t w = b.node;
                const uint64_t via = uint64_t(a.cost) + vCost + b.cost;
                if (covered(b) || via >= kImpassable || (targets > 0 && iDistance[w] <= via + iCost[w])) continue;
                shortcuts++;
                if (apply) AddShortcut(u, w, uint32_t(via), a.arc, b.arc);
            }
            for (const TEdge& e : iOut[u]) iDirect[e.node] = UINT64_MAX;
        }
        return shortcuts;
    }

    // Takes v out of the working graph once contracted.
    void Remove(size_t v) {
        for (const TEdge& a : iIn[v]) std::erase_if(iOut[a.node], [&](const TEdge& e) { return e.node == v; });
        for (const TEdge& b : iOut[v]) std::erase_if(iIn[b.node], [&](const TEdge& e) { return e.node == v; });
        iIn[v] = {};
        iOut[v] = {};
    }

    size_t Degree(size_t v) const { return iIn[v].size() + iOut[v].size(); }
    template <class F>
    void ForEachNeighbour(size_t v, F f) const {
        for (const TEdge& a : iIn[v]) f(a.node);
        for (const TEdge& b : iOut[v]) f(b.node);
    }

private:
    // Kept small (nodes, costs and arcs all fit 32 bits here), as the searches walk many.
    struct TEdge {
        uint32_t node;
        uint32_t cost;
        uint32_t arc;
    };

    void Link(size_t from, size_t to, uint32_t cost, size_t arc) {
        iOut[from].push_back({uint32_t(to), cost, uint32_t(arc)});
        iIn[to].push_back({uint32_t(from), cost, uint32_t(arc)});
    }

    // The arc u to w replaces a dearer one between them, if any.
    void AddShortcut(size_t u, size_t w, uint32_t cost, size_t first, size_t second) {
        const auto known = std::find_if(iOut[u].begin(), iOut[u].end(), [&](const TEdge& e) { return e.node == w; });
        if (known != iOut[u].end() && known->cost <= cost) return;
        const size_t arc = iNet.arcs.size();
        iNet.arcs.push_back({u, w, cost, std::pair(first, second)});
        if (known == iOut[u].end()) return Link(u, w, cost, arc);
        *known = {uint32_t(w), cost, uint32_t(arc)};
        for (TEdge& e : iIn[w])
            if (e.node == u) e = {uint32_t(u), cost, uint32_t(arc)};
    }

    // Costs of the cheapest ways from u to the ends of other nodes avoiding v, into
    // iDistance (UINT64_MAX where none was found): a Dijkstra search stopped past `limit`,
    // after `settledLimit` nodes or kRelaxLimit arcs, or once the `targets` marked nodes
    // are settled.
    void Witnesses(size_t u, size_t v, uint64_t limit, size_t targets, size_t settledLimit) {
        for (const size_t x : iTouched) iDistance[x] = UINT64_MAX;
        iTouched.clear();
        iQueue.clear();
        const auto later = [](const TEntry& a, const TEntry& b) { return a.first > b.first; };
        iDistance[u] = 0;
        iTouched.push_back(u);
        iQueue.push_back({0, u});
        size_t relaxed = 0;
        for (size_t settled = 0; !iQueue.empty() && settled < settledLimit && relaxed < kRelaxLimit;) {
            std::pop_heap(iQueue.begin(), iQueue.end(), later);
            const auto [d, x] = iQueue.back();
            iQueue.pop_back();
            if (d != iDistance[x]) continue;
            if (d > limit) break;
            settled++;
            if (iTarget[x] && --targets == 0) break;
            relaxed += iOut[x].size();
            for (const TEdge& e : iOut[x]) {
                const size_t y = e.node;
                const uint64_t yCost = iCost[y];
                if (y == v || yCost == kImpassable) continue;
                const uint64_t next = d + e.cost + yCost;
                if (next < iDistance[y]) {
                    if (iDistance[y] == UINT64_MAX) iTouched.push_back(y);
                    iDistance[y] = next;
                    iQueue.push_back({next, y});
                    std::push_heap(iQueue.begin(), iQueue.end(), later);
                }
            }
        }
    }

    using TEntry = std::pair<uint64_t, size_t>;
    Ovm1TechNetwork& iNet;
    std::vector<uint32_t> iCost;  // the nodes' costs, close together
    std::vector<std::vector<TEdge>> iOut, iIn;
    std::vector<TEdge> iArriving, iLeaving;
    std::vector<uint64_t> iDistance;
    std::vector<uint64_t> iDirect;  // the cost of u's arc to each node, while u is looked at
    std::vector<bool> iTarget;
    std::vector<size_t> iTouched;
    std::vector<TEntry> iQueue;
};

}  // namespace

void ContractTech(Ovm1TechNetwork& n, const std::vector<uint8_t>& levels) {
    // Witness searches settle few nodes while priorities are estimated, more for the
    // shortcuts that are added.
    constexpr size_t kEstimateSettled = 60, kContractSettled = 1000;
    const size_t count = n.nodes.size();
    TTechContraction graph(n);
    // Greedy order within each level: the least edge difference (shortcuts added less arcs
    // removed) plus the neighbours contracted so far; a priority is brought up to date when
    // its node comes up and goes back when it is no longer the least.
    std::vector<int> contractedNeighbours(count, 0);
    const auto priority = [&](size_t v) {
        const int level = v < levels.size() ? levels[v] : 0;
        const int p =
            4 * graph.Contract(v, false, kEstimateSettled) - int(graph.Degree(v)) + 2 * contractedNeighbours[v];
        return std::pair(level, p);
    };
    using Entry = std::pair<std::pair<int, int>, size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (size_t v = 0; v < count; v++) queue.push({priority(v), v});
    std::vector<bool> done(count, false), changed(count, false);
    std::vector<size_t> rank(count);
    size_t next = 0;
    while (!queue.empty()) {
        const size_t v = queue.top().second;
        queue.pop();
        if (done[v]) continue;
        // A node none of whose neighbours went since its priority was taken keeps it.
        if (changed[v]) {
            changed[v] = false;
            const std::pair<int, int> p = priority(v);
            if (!queue.empty() && p > queue.top().first) {
                queue.push({p, v});
                continue;
            }
        }
        graph.Contract(v, true, kContractSettled);
        graph.ForEachNeighbour(v, [&](size_t x) { contractedNeighbours[x]++, changed[x] = true; });
        graph.Remove(v);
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

std::vector<uint8_t> TechNodeLevels(const ChRoads& grid, const Ovm1TechNetwork& network) {
    std::vector<uint8_t> levels;
    for (const Ovm1TechNode& node : network.nodes) levels.push_back(grid.roads.at(node.road).roadClass ? 1 : 0);
    return levels;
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
