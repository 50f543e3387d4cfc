#pragma once
// Test-only writer of routing table 13 of OVM1 files, the stored turn-expanded network:
// road nodes (one road piece in one direction of travel) with the turns leaving them, the
// extended road types and a list of strings. Plain values in, bytes out; counts can be
// overridden so that broken tables are made on purpose. Also the small map into which the
// table-13 fuzz target puts its input, and that target's seeds; and table 18, the compact
// form of the network with the tile tree of its "_route" layer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ByteWriter.h"
#include "Ovm1AStarTables.h"
#include "Ovm1ObjectWriter.h"

namespace OrvalisTest {

struct RoadNodeTurn {
    uint32_t flags = 0;   // 0x20000000 restricted turn, 0x4000000 onto a one-way road the wrong way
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
    std::optional<uint64_t> typeCount;          // default: types.size()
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

// Table 18. Node i is stretch i / 2 in the direction of its road's points (even i) or
// against them (odd i); only even nodes carry the stretch.
struct CompactTurn {
    uint32_t forbidden = 0;  // vehicle-type mask
    uint64_t target = 0;     // node index
    uint8_t flags = 0;       // turn flags
};
struct CompactNode {
    int32_t x = 0;  // where travel through the node ends, map units
    int32_t y = 0;
    uint32_t length = 0;             // even nodes: metres
    uint32_t type = 0;               // even nodes: extended road type along the road's points
    size_t road = 0;                 // even nodes: index of the stretch's road in CompactNetwork::roads
    std::optional<uint64_t> offset;  // written instead of the road's offset from the table start
    std::vector<CompactTurn> turns;
    std::optional<uint64_t> turnCount;  // default: turns.size()
};
struct CompactNetwork {
    uint32_t headerLength = 8;
    uint32_t version = 0;
    Bytes headerExtra;                  // after the "_route" root offset, before the body
    std::optional<uint64_t> nodeCount;  // default: nodes.size()
    std::vector<CompactNode> nodes;
    std::optional<uint64_t> typeCount;          // default: types.size()
    std::vector<ExtendedRoadTypeRecord> types;  // with reverse indexes
    // The "_route" layer, as a tile tree behind the body.
    std::vector<Ovm1Object> roads;
    Ovm1Box extent{0, 0, 3200000, 3200000};
    // Where the last build put each road's record (absolute file positions).
    std::shared_ptr<std::vector<uint64_t>> roadPositions = std::make_shared<std::vector<uint64_t>>();
};
// The header (length, version, offset of the "_route" root tile from the table start), the
// body whose even nodes name their roads by offset from the table start, then the roads.
Ovm1TableWriter CompactTurnExpandedTable(CompactNetwork network);
// The table's bytes when it starts at tableStart of its file.
Bytes CompactTurnExpandedBytes(const CompactNetwork& network, uint64_t tableStart);

// The two roads of MakeTurnExpandedFuzzMap in a layer "roads", in a map that ends with
// table 18: prefix + table bytes is the whole file.
Bytes MakeCompactFuzzMapPrefix();
// Table 18 of the two roads, also in its "_route" layer: stretch 0 the first road, stretch 1
// the second, which the body names in the layer "roads" (an offset that wraps below the table
// start); the four nodes have their turns at (3000, 1000). Type 1, the reverse of type 0,
// is closed to motor vehicles.
CompactNetwork CompactFuzzNetwork(const Bytes& prefix);
// Named seeds: tables 18 for the map.
std::vector<std::pair<std::string, Bytes>> CompactFuzzSeeds();

}  // namespace OrvalisTest
