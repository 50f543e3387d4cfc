#pragma once
// Test-only writer of routing table 13 of OVM1 files, the stored turn-expanded network:
// road nodes (one road piece in one direction of travel) with the turns leaving them, the
// extended road types and a list of strings. Plain values in, bytes out; counts can be
// overridden so that broken tables are made on purpose. Also the small map into which the
// table-13 fuzz target puts its input, and that target's seeds.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ByteWriter.h"
#include "Ovm1AStarTables.h"

namespace OrvalisTest {

struct RoadNodeTurn {
    uint32_t flags = 0;  // 0x20000000 restricted turn, 0x4000000 onto a one-way road the wrong way
    uint32_t target = 0;  // node index
    uint8_t turnFlags = 0;
};

struct RoadNodeRecord {
    int32_t x = 0;  // start point, map units
    int32_t y = 0;
    uint32_t length = 0;  // metres
    uint32_t type = 0;    // extended road type index
    uint64_t objectId = 0;
    uint32_t first = 0;  // point indexes in the road's contour
    uint32_t last = 1;
    std::vector<RoadNodeTurn> turns;
    std::optional<uint64_t> turnCount;  // default: turns.size()
};

struct RoadNodeNetwork {
    uint32_t version = 0;
    std::optional<uint64_t> nodeCount;  // default: nodes.size()
    std::vector<RoadNodeRecord> nodes;
    std::optional<uint64_t> typeCount;  // default: types.size()
    std::vector<ExtendedRoadTypeRecord> types;  // written without reverse indexes
    std::vector<std::string> strings;
};

Bytes RoadNodeNetworkTable(const RoadNodeNetwork& table);

// A map of two roads, (1000, 1000)-(2000, 1000)-(3000, 1000) and (3000, 1000)-(3000, 3000),
// ending with table 13: prefix + table bytes is the whole file.
struct TurnExpandedFuzzMap {
    Bytes prefix;
    std::vector<uint64_t> roadIds;
};
TurnExpandedFuzzMap MakeTurnExpandedFuzzMap();
// The four road nodes of the map's two roads with their turns at (3000, 1000).
RoadNodeNetwork TurnExpandedFuzzNetwork(const TurnExpandedFuzzMap& map);
// Named seeds: tables 13 for the map.
std::vector<std::pair<std::string, Bytes>> TurnExpandedFuzzSeeds();

}  // namespace OrvalisTest
