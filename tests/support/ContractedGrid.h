#pragma once
// Roads between numbered nodes written as contraction-hierarchy networks: every road at
// both its nodes (no shortcuts), or contracted by the published method (nodes in a given
// order or by edge difference, bounded witness searches, one-way shortcuts listed at their
// lower node). Street grids, for the router's tests and benchmark.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Ovm1ContractionHierarchy.h"

namespace OrvalisTest {

// A road between nodes; a one-way road runs from a to b. Its class picks its feature word
// (ChRoadStyle): 0 a minor street.
struct ChRoad {
    size_t a, b;
    uint32_t length;
    bool oneWay;
    uint8_t roadClass = 0;
};
struct ChRoads {
    std::vector<Ovm1Point> nodes;
    std::vector<ChRoad> roads;
    std::vector<std::vector<uint32_t>> restrictions{};  // per road: its codes (none when empty)
};

// The feature words of the roads (the writer knows no engine types) and the profile document.
struct ChRoadStyle {
    uint32_t road = 0;
    uint32_t oneWayBit = 0;
    std::string profile;
    std::vector<uint32_t> classRoads{};  // the words of road classes 1 and up; `road` without one
};

// A street grid of n x n crossings 100 m (3200 units) apart, node j * n + i at column i of
// row j, a quarter of its roads one-way.
ChRoads ChStreetGrid(int n, uint32_t seed);

// A street grid with a road hierarchy, as real networks have and a contraction hierarchy
// needs to skip most crossings: n x n crossings 100 m apart (node j * n + i at column i of
// row j), minor streets of class 0 (a quarter of them one-way), two-way arterials of class 1
// along every tenth row and column, and a sparse fast layer of class 2 along every fortieth.
inline constexpr int kChArterialSpacing = 10;
inline constexpr int kChFastSpacing = 40;
ChRoads ChClassedStreetGrid(int n, uint32_t seed);

// The roads as lines, for the routing layer.
std::vector<Ovm1Object> ChRoadLines(const ChRoads& g);

// Every road at both its nodes.
ChNetwork ChFlatNetwork(const ChRoads& g, const ChRoadStyle& style);

// The roads contracted in the order of `order`, or when it is empty in an order chosen on
// the way by edge difference; `costs` those of the roads. For each node, each pair of its
// neighbours still in the graph gets a one-way shortcut unless a witness path avoiding the
// node is as cheap; a witness search settles at most `witnessLimit` nodes, and a pair it
// has not reached by then gets its shortcut. Every arc is listed at its end contracted
// first.
inline constexpr size_t kChWitnessLimit = 500;
ChNetwork ChContractedNetwork(const ChRoads& g, const ChRoadStyle& style, const std::vector<uint32_t>& costs,
                              const std::vector<size_t>& order, size_t witnessLimit = kChWitnessLimit);

}  // namespace OrvalisTest
