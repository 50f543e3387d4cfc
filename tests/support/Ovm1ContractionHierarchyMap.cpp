#include "Ovm1ContractionHierarchyMap.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "ContractedGrid.h"

namespace OrvalisTest {

ChTestMap MakeChMap(Ovm1TestMap map, const std::vector<Ovm1Object>& roads,
                    const std::function<ChNetwork(const std::vector<uint64_t>& roadIds)>& network) {
    map.layers.push_back({"roads", roads});
    auto layout = std::make_shared<ChLayout>();
    auto extra = [&](const std::vector<uint64_t>& ids) {
        return [&network, ids, layout](Ovm1Builder& b) {
            ChNetwork n = network(ids);
            const uint16_t table = n.table;
            b.AddTable(table, ContractionHierarchyNetworkTable(std::move(n), layout));
        };
    };
    map.extra = extra(std::vector<uint64_t>(roads.size(), 0));
    map.Build();
    const size_t layer = map.layers.size() - 1;
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < roads.size(); ++i) ids.push_back(map.Position(layer, i));
    map.extra = extra(ids);
    ChTestMap out;
    out.bytes = map.Build();
    out.roadIds = ids;
    out.layout = *layout;
    return out;
}

Ovm1TestMap ChFuzzBaseMap(uint8_t settings) {
    Ovm1TestMap map;
    if (settings & 2) map.header.positionWidth = 5;
    if (settings & 4) map.header.major = 7;
    return map;
}

uint16_t ChFuzzTable(uint8_t settings) { return settings & 1 ? 16 : settings & 8 ? 14 : 11; }

std::vector<Ovm1Object> ChFuzzRoads() {
    return {Ovm1Object::Line({{1000, 1000}, {2000, 1000}, {3000, 1000}}),
            Ovm1Object::Line({{3000, 1000}, {3000, 3000}}), Ovm1Object::Line({{3000, 3000}, {1000, 1000}})};
}

namespace {

Bytes ChFuzzFileBuilt(uint8_t settings, const uint8_t* table, size_t size) {
    Ovm1TestMap map = ChFuzzBaseMap(settings);
    map.layers.push_back({"roads", ChFuzzRoads()});
    Bytes bytes(table, table + size);
    map.extra = [&](Ovm1Builder& b) {
        b.AddTable(ChFuzzTable(settings), [&](ByteWriter& out, const Ovm1Layout&) { out.Raw(bytes); });
    };
    return map.Build();
}

}  // namespace

Bytes ChFuzzFile(uint8_t settings, const uint8_t* table, size_t size) {
    if (size == 0) return ChFuzzFileBuilt(settings, table, size);
    // The table is the file's last part and runs to its end, so a file built once per
    // settings with a table of one byte, less that byte, starts every such file: the fuzz
    // targets call this for every input.
    static std::mutex mutex;
    static std::array<Bytes, 16> starts;
    Bytes file;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        Bytes& start = starts[settings & 15];
        if (start.empty()) {
            const uint8_t one = 0;
            start = ChFuzzFileBuilt(settings & 15, &one, 1);
            start.pop_back();
        }
        file.reserve(start.size() + size);
        file = start;
    }
    file.insert(file.end(), table, table + size);
    return file;
}

namespace {

// A triangle over the three roads: nodes at the corners, a road arc per road (each listed
// at both of its nodes) and a shortcut from node 0 over arcs 0 and 1.
ChNetwork Triangle(uint8_t settings, const std::vector<uint64_t>& ids) {
    ChNetwork n;
    n.table = ChFuzzTable(settings);
    n.tile = 2;
    ChProfileRecord r;
    r.profile = kChDefaultProfile;
    r.restrictionLists = {{1 * 8 + 0}, {1 * 8 + 2}};
    r.nodes = {{1000, 1000, {ChRef::Arc(0), ChRef::Arc(2), ChRef::Arc(3)}},
               {3000, 1000, {ChRef::Arc(0), ChRef::Arc(1)}},
               {3000, 3000, {ChRef::Arc(1), ChRef::Arc(2)}}};
    const uint32_t road = (3u << 6) | 1;  // a route of road type 3
    for (size_t i = 0; i < 3; ++i) {
        ChArc a{.start = ChRef::Node(i), .end = ChRef::Node((i + 1) % 3), .length = uint32_t(100 + i),
                .restrictionList = uint32_t(i < 2 ? i + 1 : 0), .type = road, .stored = 1};
        if (n.table == 11) {
            a.road = ids[i];
            a.pointCount = i == 0 ? 3 : 2;
        } else {
            a.roadObject = i;
        }
        r.arcs.push_back(a);
    }
    r.arcs.push_back({.start = ChRef::Node(0), .end = ChRef::Node(2), .length = 201, .first = ChRef::Arc(0),
                      .second = ChRef::Arc(1), .cost = 5000});
    // The routing layer's roads name their arcs, for the attachment of waypoints.
    r.roads = ChFuzzRoads();
    r.roadArcs = {0, 1, 2};
    n.records = {r, r};
    n.records[1].version = 1;
    return n;
}

// A settings byte and the table alone, written as the map would hold it.
Bytes Seed(uint8_t settings, ChNetwork network) {
    ByteWriter out(true, settings & 2 ? 5 : 4);
    ContractionHierarchyNetworkTable(std::move(network))(out, Ovm1Layout{});
    Bytes seed(1 + out.Data().size());
    seed[0] = settings;
    std::copy(out.Data().begin(), out.Data().end(), seed.begin() + 1);
    return seed;
}

Bytes TriangleSeed(uint8_t settings) {
    const ChTestMap map = MakeChMap(ChFuzzBaseMap(settings), ChFuzzRoads(),
                                    [&](const std::vector<uint64_t>& ids) { return Triangle(settings, ids); });
    return Seed(settings, Triangle(settings, map.roadIds));
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> ChFuzzSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (uint8_t settings = 0; settings < 8; ++settings)
        seeds.push_back({"triangle-" + std::to_string(settings), TriangleSeed(settings)});
    return seeds;
}

std::vector<std::pair<std::string, Bytes>> ChStandaloneFuzzSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (uint8_t settings : {8, 10, 12, 14})
        seeds.push_back({"triangle-" + std::to_string(settings), TriangleSeed(settings)});
    // Costs of ten per metre: any costs make a sound hierarchy, which is all a seed needs.
    const ChRoads grid = ChStreetGrid(3, 5);
    std::vector<uint32_t> costs;
    for (const ChRoad& road : grid.roads) costs.push_back(10 * road.length);
    const ChRoadStyle style{(3u << 6) | 1, 1u << 11, kChDefaultProfile};
    for (uint8_t settings : {8, 10})
        seeds.push_back({"grid-" + std::to_string(settings),
                         Seed(settings, ChContractedNetwork(grid, style, costs, {}))});
    return seeds;
}

}  // namespace OrvalisTest
