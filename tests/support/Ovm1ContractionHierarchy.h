#pragma once
// Test-only writer of the contraction-hierarchy routing tables of OVM1 files (11, 14 and
// 16): a chain of built-in profile records, each with its turn-restriction code lists,
// its node and arc records and (tables 14 and 16) the tile tree of its routing layer.
// Plain values in, bytes out; it shares no code with the engine and checks nothing it is
// not asked to, so that broken tables can be made on purpose.
//
// A record at P: u32 length L, the position of the routing layer's tile tree (from P),
// varint version, the profile XML as a byte string, and for version 2 on the offset of
// the next record from P in the last F bytes before P + L. At P + L the restriction lists
// (varint count, then each list as a varint count and varints); then the nodes, the arcs
// and the routing layer's tile tree. Records are named by their offset from P; in tiled
// data (table 16) by an extended position holding the tile number above the F bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Ovm1ObjectWriter.h"
#include "Ovm1Writer.h"

namespace OrvalisTest {

// A node or arc of the same profile record, by index, or a value written as is.
struct ChRef {
    enum class Kind { Node, Arc, Raw };
    Kind kind = Kind::Raw;
    uint64_t value = 0;

    static ChRef Node(size_t index) { return {Kind::Node, index}; }
    static ChRef Arc(size_t index) { return {Kind::Arc, index}; }
    static ChRef Raw(uint64_t value) { return {Kind::Raw, value}; }
};

struct ChNode {
    int32_t x = 0;  // map units
    int32_t y = 0;
    std::vector<ChRef> arcs{};
};

struct ChArc {
    ChRef start{};
    ChRef end{};
    uint32_t length = 0;           // metres
    uint32_t restrictionList = 0;  // 1-based; 0 none
    uint32_t type = 0;             // FeatureInfo; the older route-flags word in files of version 7
    // The road: table 11 an object id of the main layers; tables 14 and 16 the object of
    // the record's routing layer with that index, else `road` written as is. A written 0
    // makes a shortcut.
    uint64_t road = 0;
    std::optional<size_t> roadObject{};
    uint32_t firstPoint = 0;  // table 11 road arcs
    uint32_t pointCount = 0;
    uint8_t stored = 0;  // road arcs
    // Shortcuts.
    ChRef first{};
    ChRef second{};
    uint32_t cost = 0;
};

struct ChProfileRecord {
    std::string profile{};  // the route-profile XML
    uint32_t version = 2;
    std::vector<std::vector<uint32_t>> restrictionLists{};
    std::vector<ChNode> nodes{};
    std::vector<ChArc> arcs{};
    // The routing layer, in one leaf. A road's feature word names its arc: `roadArcs[i]`,
    // when given, replaces road i's word with the reference of that arc (as stored, without
    // the tile).
    std::vector<Ovm1Object> roads{};
    std::vector<std::optional<size_t>> roadArcs{};
    std::optional<uint32_t> length{};  // written instead of the true L
    std::optional<uint64_t> next{};    // written instead of the true offset (version 2 on)
};

struct ChNetwork {
    uint16_t table = 11;  // 11, 14 or 16
    std::vector<ChProfileRecord> records{};
    // The header of table 16.
    uint32_t networkId = 1;
    uint16_t tile = 0;
    uint8_t extra1 = 0;
    uint8_t extra2 = 0;
    std::optional<uint32_t> headerLength{};  // written instead of 12
};

// Where the last written table put things: per record its absolute position and the
// references (as stored, with the tile in tiled data) of its nodes, arcs and roads.
struct ChLayout {
    std::vector<uint64_t> recordStarts;
    std::vector<std::vector<uint64_t>> nodes;
    std::vector<std::vector<uint64_t>> arcs;
    std::vector<std::vector<uint64_t>> roads;
};

// The table; `layout`, when given, is filled each time the table is written.
Ovm1TableWriter ContractionHierarchyNetworkTable(ChNetwork network, std::shared_ptr<ChLayout> layout = nullptr);

}  // namespace OrvalisTest
