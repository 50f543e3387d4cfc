#pragma once
// Street grids as flat TECH networks, with shortcuts over them, and Boost.Graph's Dijkstra
// on the directed-road graph of such a network: the reference for the TECH router's tests
// and benchmark.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ContractedGrid.h"
#include "Ovm1TechGraphs.h"

namespace OrvalisTest {

// Road i of the grid becomes nodes travelling along it (a to b) and, unless it is one-way,
// against it, of cost 10 per metre (3 on arterials, 2 on fast roads); at every crossing each node arriving there has an
// arc to each node leaving it, of a turn cost up to 60, a U-turn 500.
Ovm1TechNetwork TechStreetNetwork(const ChRoads& grid, uint32_t roadWord, uint32_t seed);

// Adds `count` shortcuts, each over an arc into a node and an arc out of it (shortcuts
// among them, so that they nest), costing both arcs and the node between; listed at both
// their nodes.
void AddTechShortcuts(Ovm1TechNetwork& network, size_t count, uint32_t seed);

// Contracts the network's plain arcs, the nodes in a greedy order (least edge difference
// first, priorities brought up to date lazily), those of a lower level before those of a
// higher one when `levels` gives each node's: through each node in turn, each arc into it
// and arc out of it between nodes still present get a shortcut unless a witness way
// avoiding the node (found by a search of bounded size) costs no more, or a shortcut
// between the same nodes costs no more; impassable nodes are passed through by none.
// Each arc is then listed once, at its lower end: going out of it when it leads up,
// coming in when it comes down.
void ContractTech(Ovm1TechNetwork& network, const std::vector<uint8_t>& levels = {});

// Levels for ContractTech from the road classes of a network made by TechStreetNetwork:
// minor streets below arterials and fast roads. The two upper classes share a level: with
// every arterial gone before the fast roads, the fast roads around each region of
// arterials would be joined by shortcuts nearly all to all (on a grid of 10^5 crossings
// that took several times as long and doubled the nodes a query settles).
std::vector<uint8_t> TechNodeLevels(const ChRoads& grid, const Ovm1TechNetwork& network);

// Costs from the sources (node, cost of being at its end) to the end of every node by
// Boost.Graph's Dijkstra: a vertex per node, an edge per plain arc weighing the arc's cost
// plus the cost of the node it enters. Impassable nodes and those marked in `left out` are
// not entered. Unreached: UINT64_MAX.
std::vector<uint64_t> TechDijkstra(const Ovm1TechNetwork& network,
                                   const std::vector<std::pair<size_t, uint64_t>>& sources,
                                   const std::vector<bool>& leftOut = {});

// Inputs of the TECH fuzz target (a settings byte, two node references, table 15) holding
// 3 x 3 street grids, flat and contracted, of formats 3 and 4, some roads closed, on which
// the target's route and matrix points find roads; by file name.
std::vector<std::pair<std::string, Bytes>> TechFuzzSeeds();
// The map file the TECH fuzz targets route on: no layers, and `table` as routing table 15
// (17 when tiled) with file positions of `positionWidth` bytes.
Bytes TechFuzzFile(bool tiled, uint8_t positionWidth, const uint8_t* table, size_t size);

}  // namespace OrvalisTest
