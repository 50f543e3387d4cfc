#pragma once
// Test-only writer of the A* routing tables of OVM1 files: table 10 (nodes, turn-restriction
// lists and the arcs listed under each node) and table 12 (traffic-signal nodes and,
// optionally, the extended road types of the arcs). Plain values in, bytes out; like the
// rest of the test writer it shares no code with the engine, so the road types are
// encoded here too. The writer checks nothing it is not asked to: broken tables are made
// on purpose.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ByteWriter.h"
#include "Ovm1Writer.h"

namespace OrvalisTest {

// One arc as listed under one of its nodes, describing travel away from that node.
struct AStarListing {
    uint32_t otherNode = 0;
    uint32_t length = 0;  // metres
    // The feature info for travel from the listing node (in files of version 7 and lower
    // the older route-flags word).
    uint32_t type = 0;
    uint64_t roadId = 0;
    uint32_t firstPoint = 0;  // the listing node's point in the road's contour
    uint32_t pointCount = 2;  // both node points included
    float startHeading = 0;   // radians, leaving the listing node
    float endHeading = 0;     // radians, arriving at the other node
    uint32_t restrictionList = 0;  // 1-based; 0 none
    // Table 12 only: the extended road type for travel from the listing node.
    uint32_t typeIndex = 0;
};

struct AStarNode {
    int32_t x = 0;  // in the file's stored units
    int32_t y = 0;
    std::vector<AStarListing> arcs;
};

// Table 10.
struct AStarNetwork {
    std::vector<AStarNode> nodes;
    std::vector<std::vector<uint32_t>> restrictionLists;
};

// An arc once, from its first node to its second along its road's points.
struct AStarArc {
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t length = 0;
    uint32_t forwardType = 0;   // travel from first to second
    uint32_t backwardType = 0;  // travel from second to first
    uint64_t roadId = 0;
    uint32_t firstPoint = 0;  // the first node's point
    uint32_t pointCount = 2;
    float startHeading = 0;  // leaving the first node
    float endHeading = 0;    // arriving at the second node
    uint32_t restrictionList = 0;
    uint32_t forwardTypeIndex = 0;
    uint32_t backwardTypeIndex = 0;
};

// Lists the arc under both of its nodes (a loop once): under its second node it runs
// backwards, from the point firstPoint + pointCount - 1, with its headings turned round.
void AddArc(AStarNetwork& network, const AStarArc& arc);
// A heading turned round by pi in single precision (subtracted when positive, else added).
float TurnedRound(float heading);

Bytes AStarNetworkTable(const AStarNetwork& network);

// The stored form of an extended road type.
struct ExtendedRoadTypeRecord {
    uint32_t featureInfo = 0;  // the older route-flags word in files of version 7 and lower
    uint32_t reverseIndex = 0;
    // Weight, axle load, double-axle load, triple-axle load, height, width, length.
    std::array<float, 7> limits{};
    bool hazmat = false;
};
void WriteExtendedRoadType(ByteWriter& out, const ExtendedRoadTypeRecord& type, bool withReverseIndex);

// Table 12.
struct AStarExtraInfo {
    uint32_t reserved = 0;
    std::optional<uint64_t> arcCount;  // default: the arcs the network makes
    std::vector<uint32_t> signalNodes;  // ascending node indexes, written as gaps
    // With types, the table continues: a marker, the types and one type index per arc in
    // the order the arcs are made (the lower-index node's listing of each).
    std::optional<std::vector<ExtendedRoadTypeRecord>> types;
    uint32_t marker = 1;
};

// The arcs a reader makes from the network: each listing whose other node is not below
// the listing node, in node order.
std::vector<const AStarListing*> MadeArcs(const AStarNetwork& network);
Bytes AStarExtraTable(const AStarNetwork& network, const AStarExtraInfo& extra);

// Adds table 10 (and table 12 when given) to a map.
void AddAStarTables(Ovm1Builder& builder, const AStarNetwork& network, const std::optional<AStarExtraInfo>& extra);

}  // namespace OrvalisTest
