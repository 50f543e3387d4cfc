#pragma once
// Small TECH networks made in test code: a flat network, where every transition between
// two directions of travel is a plain arc listed under both of its nodes, and full hub
// labels, where a node's forward list holds every node it reaches and its backward list
// every node that reaches it, the hub number being the node's index.

#include <cstdint>
#include <optional>
#include <vector>

#include "Ovm1ObjectWriter.h"

namespace OrvalisTest {

struct Ovm1FlatTechRoad {
    Ovm1Object object;
    // The costs of travelling the road along its points and against them; none: no node
    // in that direction (one-way roads).
    std::optional<uint32_t> forwardCost, backwardCost;
    bool closed = false;  // both nodes carry the closed flag (private roads)
    std::optional<int> gradient;
};

// A transition from the end of one node to the start of another, by node index.
struct Ovm1TechTransition {
    size_t from = 0, to = 0;
    uint32_t cost = 0;  // the turn cost
};

// Nodes are numbered road by road, the forward node before the backward one; the roads of
// the result name their nodes.
Ovm1TechNetwork FlatTech(const std::vector<Ovm1FlatTechRoad>& roads, const std::vector<Ovm1TechTransition>& transitions);

// The node index of road r's forward or backward node in a flat network.
size_t FlatTechNode(const Ovm1TechNetwork& network, size_t road, bool forward);

// Sets every node's hub labels. A label (h, cost, time, distance) of node u's forward list
// is the cheapest way from the end of u to the end of h: the arcs' costs and the costs of
// the nodes entered, h's included, with the times and distances of those nodes (the arcs
// take no time). Backward lists hold the same ways seen from their end. Impassable nodes
// (cost 0xFFFFFFFF) are neither entered nor labelled; closed flags are not looked at; a
// node's own label is (u, 0, 0, 0).
void FullHubLabels(Ovm1TechNetwork& network, const std::vector<uint32_t>& nodeTimes,
                   const std::vector<uint32_t>& nodeDistances);

}  // namespace OrvalisTest
