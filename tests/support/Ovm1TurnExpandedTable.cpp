#include "Ovm1TurnExpandedTable.h"

#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"

namespace OrvalisTest {

Bytes RoadNodeNetworkTable(const RoadNodeNetwork& table) {
    ByteWriter out;
    out.VarUint(table.version);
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
    bytes.pop_back();
    TurnExpandedFuzzMap out;
    out.prefix = std::move(bytes);
    for (size_t i = 0; i < roads.objects.size(); ++i) out.roadIds.push_back(map.Position(0, i));
    return out;
}

RoadNodeNetwork TurnExpandedFuzzNetwork(const TurnExpandedFuzzMap& map) {
    RoadNodeNetwork t;
    // Nodes 2k and 2k + 1 are the two directions of road k.
    t.nodes = {
        {1000, 1000, 222, 0, map.roadIds[0], 0, 2, {{0, 2, 0}}, {}},
        {3000, 1000, 222, 1, map.roadIds[0], 0, 2, {}, {}},
        {3000, 1000, 222, 0, map.roadIds[1], 0, 1, {}, {}},
        {3000, 3000, 222, 1, map.roadIds[1], 0, 1, {{0x20000000, 1, 32}}, {}},
    };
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
    t.strings = {"name", ""};
    t.nodes[0].turns.push_back({0x4000000, 3, 2 | 16});
    seeds.emplace_back("strings_and_u_turn", RoadNodeNetworkTable(t));
    return seeds;
}

}  // namespace OrvalisTest
