/*
 * Builds small routing graphs in memory and computes complete label sets over them by exhaustive
 * search. The graph is made in two passes, nodes first and then the arcs that refer to them by
 * index, so node and arc numbers follow input order. Labelling then runs one shortest-way search
 * per passable node over the outgoing arc lists and files each result under both ends of the way.
 */
#include "Ovm1TechGraphs.h"

#include <functional>
#include <limits>
#include <queue>
#include <stdexcept>

namespace OrvalisTest {

Ovm1TechNetwork FlatTech(const std::vector<Ovm1FlatTechRoad>& roads, const std::vector<Ovm1TechTransition>& transitions) {
    Ovm1TechNetwork n;
    for (size_t r = 0; r < roads.size(); r++) {
        const Ovm1FlatTechRoad& road = roads[r];
        Ovm1TechRoad stored{road.object, {}, {}, road.gradient, {}};
        const uint8_t closed = road.closed ? 1 : 0;
        // Tests for presence, not value: a cost of 0 or 0xFFFFFFFF still makes a node and so
        // shifts the numbers of later ones.
        if (road.forwardCost) {
            stored.forward = n.nodes.size();
            n.nodes.push_back({r, *road.forwardCost, closed, {}, {}, {}});
        }
        if (road.backwardCost) {
            stored.backward = n.nodes.size();
            // Bit 1 marks the backward node and bit 0 a closed road, so the backward node of a
            // closed road has flags 3.
            n.nodes.push_back({r, *road.backwardCost, uint8_t(closed | 2), {}, {}, {}});
        }
        n.roads.push_back(std::move(stored));
    }
    for (const Ovm1TechTransition& t : transitions) {
        // Needs all nodes in place, as a transition may lead to a later road.
        if (t.from >= n.nodes.size() || t.to >= n.nodes.size()) throw std::invalid_argument("FlatTech: no such node");
        n.nodes[t.from].out.push_back(n.arcs.size());
        n.nodes[t.to].in.push_back(n.arcs.size());
        n.arcs.push_back({t.from, t.to, t.cost, {}});
    }
    return n;
}

size_t FlatTechNode(const Ovm1TechNetwork& network, size_t road, bool forward) {
    const auto& node = forward ? network.roads.at(road).forward : network.roads.at(road).backward;
    if (!node) throw std::invalid_argument("FlatTechNode: no node in that direction");
    return *node;
}

// Expects plain arcs listed under their start nodes, as FlatTech leaves them: a shortcut would add
// only its end node's time and distance, not those of the node it skips.
void FullHubLabels(Ovm1TechNetwork& network, const std::vector<uint32_t>& nodeTimes,
                   const std::vector<uint32_t>& nodeDistances) {
    const size_t count = network.nodes.size();
    if (nodeTimes.size() != count || nodeDistances.size() != count)
        throw std::invalid_argument("FullHubLabels: one time and distance per node");
    constexpr uint32_t kImpassable = 0xFFFFFFFF;
    network.labels.assign(count, {});
    for (size_t source = 0; source < count; source++) {
        // Set before the skip below, so an impassable node still refers to its own, empty label
        // set.
        network.nodes[source].labels = source;
        if (network.nodes[source].cost == kImpassable) continue;
        // Plain Dijkstra from the end of the source node; ties keep the first way found.
        std::vector<Ovm1HubLabel> best(count, {0, std::numeric_limits<uint64_t>::max(), 0, 0});
        best[source] = {source, 0, 0, 0};
        using Entry = std::pair<uint64_t, size_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        queue.push({0, source});
        std::vector<bool> done(count, false);
        while (!queue.empty()) {
            const size_t u = queue.top().second;
            queue.pop();
            // A node is queued again whenever its cost drops; the dearer entries left behind are
            // dropped here.
            if (done[u]) continue;
            done[u] = true;
            for (size_t a : network.nodes[u].out) {
                const Ovm1TechArc& arc = network.arcs[a];
                const Ovm1TechNode& next = network.nodes[arc.to];
                if (next.cost == kImpassable) continue;
                const uint64_t cost = best[u].cost + arc.cost + next.cost;
                if (cost < best[arc.to].cost) {
                    best[arc.to] = {arc.to, cost, best[u].time + nodeTimes[arc.to],
                                    best[u].distance + nodeDistances[arc.to]};
                    queue.push({cost, arc.to});
                }
            }
        }
        // Hubs ascend because the targets are visited in index order.
        for (size_t target = 0; target < count; target++) {
            if (!done[target]) continue;
            network.labels[source].forward.push_back(best[target]);
            Ovm1HubLabel back = best[target];
            back.hub = source;
            // Sources are taken in ascending order, so backward lists ascend by hub too.
            network.labels[target].backward.push_back(back);
        }
    }
}

}  // namespace OrvalisTest
