/*
 * Writes two routing tables from plain records: table 13 as one run of values, table 18 as a
 * header, a body and a tile tree of roads. The body of table 18 holds varint offsets of roads that
 * lie behind it, so its length is found by building it repeatedly. Each table also has a two-road
 * map that ends in a one-byte table. Cutting that byte off leaves a prefix whose size is the
 * table's start, and the seeds are made to fit there.
 */
#include "Ovm1TurnExpandedTable.h"

#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"

namespace OrvalisTest {

Bytes RoadNodeNetworkTable(const RoadNodeNetwork& table) {
    ByteWriter out;
    out.VarUint(table.version);
    // An overridden count changes only this number; the loop still writes the nodes that exist.
    // The turn and type counts work alike.
    out.VarUint(table.nodeCount.value_or(table.nodes.size()));
    for (const RoadNodeRecord& node : table.nodes) {
        out.VarInt(node.x).VarInt(node.y).VarUint(node.length).VarUint(node.type).VarUint(node.objectId);
        out.VarUint(node.first).VarUint(node.last);
        out.VarUint(node.turnCount.value_or(node.turns.size()));
        for (const RoadNodeTurn& turn : node.turns) out.VarUint(turn.flags).VarUint(turn.target).U8(turn.turnFlags);
    }
    out.VarUint(table.typeCount.value_or(table.types.size()));
    for (const ExtendedRoadTypeRecord& type : table.types) WriteExtendedRoadType(out, type, false);
    out.VarUint(table.strings.size());
    for (const std::string& s : table.strings) out.VarUint(s.size()).Raw(s);
    return out.Take();
}

namespace {

// The body of table 18 with the roads' offsets from the table start.
Bytes CompactBody(const CompactNetwork& net, const std::vector<uint64_t>& offsets) {
    ByteWriter out;
    out.VarUint(net.nodeCount.value_or(net.nodes.size()));
    for (size_t i = 0; i < net.nodes.size(); ++i) {
        const CompactNode& node = net.nodes[i];
        out.VarInt(node.x).VarInt(node.y);
        if (i % 2 == 0) {
            // A road index without an entry in offsets makes at() throw, so in a network without
            // roads every even node needs its own offset.
            const uint64_t offset = node.offset ? *node.offset : offsets.at(node.road);
            out.VarUint(node.length).VarUint(node.type).VarUint(offset);
        }
        out.VarUint(node.turnCount.value_or(node.turns.size()));
        for (const CompactTurn& turn : node.turns) out.VarUint(turn.forbidden).VarUint(turn.target).U8(turn.flags);
    }
    out.VarUint(net.typeCount.value_or(net.types.size()));
    for (const ExtendedRoadTypeRecord& type : net.types) WriteExtendedRoadType(out, type, true);
    return out.Take();
}

}  // namespace

Ovm1TableWriter CompactTurnExpandedTable(CompactNetwork network) {
    return [net = std::move(network)](ByteWriter& out, const Ovm1Layout& layout) {
        const uint64_t tableStart = layout.tableStart;
        // The 12 bytes are the three 32-bit words written at the end: header length, version and
        // root offset. The size comes from what is written, not from net.headerLength, which goes
        // out as given.
        const uint64_t headerSize = 12 + net.headerExtra.size();
        std::optional<Ovm1Tree> tree;
        if (!net.roads.empty()) tree = Ovm1BuildTileTree(net.roads, net.extent);
        // The roads follow the body, whose varint offsets depend on where the roads are: the
        // body grows until it holds its own roads' offsets (each round can only lengthen it).
        Bytes body;
        ByteWriter roads(out.Utf8(), out.PositionWidth());
        uint64_t root = 0;
        // Each round places the roads behind a body of the assumed size and then builds the body
        // from their offsets. When the sizes agree, body and roads fit together and are used as
        // they are. Without roads the offsets stay empty, root stays 0 and the second round ends
        // the loop.
        for (size_t bodySize = 0;;) {
            roads = ByteWriter(out.Utf8(), out.PositionWidth());
            std::vector<uint64_t> offsets;
            // The writer holds a copy of the network, but roadPositions is shared with the
            // caller's, so the positions reach it. Clearing drops those of the round before.
            net.roadPositions->clear();
            if (tree) {
                // A fresh roads writer starts where header and body end, and the root comes back
                // relative to the table start. Writing also renews the positions in the tree's
                // nodes, so Position below answers for this round.
                root = WriteTileTree(roads, *tree->root, tableStart + headerSize + bodySize, tableStart);
                for (size_t i = 0; i < net.roads.size(); ++i) {
                    net.roadPositions->push_back(tree->Position(i, out.PositionWidth()));
                    offsets.push_back(net.roadPositions->back() - tableStart);
                }
            }
            body = CompactBody(net, offsets);
            if (body.size() == bodySize) break;
            bodySize = body.size();
        }
        out.U32(net.headerLength).U32(net.version).U32(uint32_t(root)).Raw(net.headerExtra);
        out.Raw(body).Raw(roads.Data());
    };
}

namespace {
constexpr uint32_t kRoadType3 = 0xC3;  // a route of road type 3
}

TurnExpandedFuzzMap MakeTurnExpandedFuzzMap() {
    Ovm1TestMap map;
    Ovm1TestLayer roads{"roads", {}};
    roads.objects.push_back(Ovm1Object::Line({{1000, 1000}, {2000, 1000}, {3000, 1000}}).WithFeature(kRoadType3));
    roads.objects.push_back(Ovm1Object::Line({{3000, 1000}, {3000, 3000}}).WithFeature(kRoadType3));
    map.layers = {roads};
    // One byte of table, the last thing in the file, stands for the table to come.
    map.extra = [](Ovm1Builder& b) { b.AddTable(13, Bytes{0}); };
    Bytes bytes = map.Build();
    // The directory entry for table 13 still holds the offset of the removed byte, now the end of
    // the prefix, so appended bytes become the table.
    bytes.pop_back();
    TurnExpandedFuzzMap out;
    out.prefix = std::move(bytes);
    for (size_t i = 0; i < roads.objects.size(); ++i) out.roadIds.push_back(map.Position(0, i));
    return out;
}

// Node 0 runs along road 0 to (3000, 1000) and turns into node 2, which runs along road 1 from
// there. Node 3 comes back along road 1 and has a restricted turn into node 1. The reverse nodes
// keep the point indexes in the road's own order.
RoadNodeNetwork TurnExpandedFuzzNetwork(const TurnExpandedFuzzMap& map) {
    RoadNodeNetwork t;
    // Nodes 2k and 2k + 1 are the two directions of road k.
    t.nodes = {
        {1000, 1000, 222, 0, map.roadIds[0], 0, 2, {{0, 2, 0}}, {}},
        {3000, 1000, 222, 1, map.roadIds[0], 0, 2, {}, {}},
        {3000, 1000, 222, 0, map.roadIds[1], 0, 1, {}, {}},
        {3000, 3000, 222, 1, map.roadIds[1], 0, 1, {{0x20000000, 1, 32}}, {}},
    };
    // Type 0, used by the nodes along the roads, has no limit here; type 1, used by those going
    // back, gets 3.5.
    for (uint32_t i = 0; i < 2; ++i) {
        ExtendedRoadTypeRecord type;
        type.featureInfo = kRoadType3;
        type.limits[4] = i ? 3.5f : 0;
        t.types.push_back(type);
    }
    return t;
}

std::vector<std::pair<std::string, Bytes>> TurnExpandedFuzzSeeds() {
    const TurnExpandedFuzzMap map = MakeTurnExpandedFuzzMap();
    RoadNodeNetwork t = TurnExpandedFuzzNetwork(map);
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("network", RoadNodeNetworkTable(t));
    // The first seed already holds its own bytes, so the network can be extended in place for the
    // second.
    t.strings = {"name", ""};
    t.nodes[0].turns.push_back({0x4000000, 3, 2 | 16});
    seeds.emplace_back("strings_and_u_turn", RoadNodeNetworkTable(t));
    return seeds;
}

Bytes CompactTurnExpandedBytes(const CompactNetwork& network, uint64_t tableStart) {
    ByteWriter out;
    Ovm1Layout layout;
    layout.tableStart = tableStart;
    CompactTurnExpandedTable(network)(out, layout);
    return out.Take();
}

namespace {

std::vector<Ovm1Object> FuzzRoads() {
    return {Ovm1Object::Line({{1000, 1000}, {2000, 1000}, {3000, 1000}}).WithFeature(kRoadType3),
            Ovm1Object::Line({{3000, 1000}, {3000, 3000}}).WithFeature(kRoadType3)};
}

Ovm1TestMap CompactFuzzTestMap() {
    Ovm1TestMap map;
    map.layers = {{"roads", FuzzRoads()}};
    map.extra = [](Ovm1Builder& b) { b.AddTable(18, Bytes{0}); };
    return map;
}

}  // namespace

Bytes MakeCompactFuzzMapPrefix() {
    Bytes bytes = CompactFuzzTestMap().Build();
    bytes.pop_back();
    return bytes;
}

CompactNetwork CompactFuzzNetwork(const Bytes& prefix) {
    // Only a built map knows its record positions, so the map is built again. The prefix must come
    // from MakeCompactFuzzMapPrefix for the positions to fit it.
    Ovm1TestMap map = CompactFuzzTestMap();
    map.Build();
    const uint64_t tableStart = prefix.size();
    CompactNetwork t;
    t.roads = FuzzRoads();
    t.nodes.resize(4);
    // Road 0 along its points, then back; road 1 along, then back.
    t.nodes[0] = {3000, 1000, 222, 0, 0, {}, {{0, 2, 0}, {0, 1, 2 | 16}}, {}};
    // Length, type and road of an odd node are never written, so they stay 0 here and in node 3.
    t.nodes[1] = {1000, 1000, 0, 0, 0, {}, {}, {}};
    // The record lies before the table, so the unsigned difference wraps: position 300 with table
    // start 500 gives 2^64 - 200, and adding 500 leads back to 300.
    t.nodes[2] = {3000, 3000, 222, 2, 0, map.Position(0, 1) - tableStart, {}, {}};
    t.nodes[3] = {3000, 1000, 0, 0, 0, {}, {{0x20000000, 1, 32}}, {}};
    ExtendedRoadTypeRecord type;
    type.featureInfo = kRoadType3;
    // Types 0 and 1 name each other as reverse; type 2 names itself.
    type.reverseIndex = 1;
    t.types.push_back(type);
    type.featureInfo = kRoadType3 | 0x38000000;  // no pedestrians, cycles or motor vehicles
    type.reverseIndex = 0;
    t.types.push_back(type);
    type.featureInfo = kRoadType3;
    type.reverseIndex = 2;
    type.limits[4] = 3.5f;
    t.types.push_back(type);
    return t;
}

std::vector<std::pair<std::string, Bytes>> CompactFuzzSeeds() {
    const Bytes prefix = MakeCompactFuzzMapPrefix();
    CompactNetwork t = CompactFuzzNetwork(prefix);
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("network", CompactTurnExpandedBytes(t, prefix.size()));
    // The length leaves out its own word: 8 bytes for version and root offset, plus the 4 extra
    // ones, make 12.
    t.headerLength = 12;
    t.headerExtra = {1, 2, 3, 4};
    t.nodes[1].turns.push_back({0x4000000, 0, 2});
    seeds.emplace_back("longer_header_and_u_turn", CompactTurnExpandedBytes(t, prefix.size()));
    return seeds;
}

}  // namespace OrvalisTest
