// Routing table 18, the compact turn-expanded network: a table assembled by hand from its
// layout, the test writer's tables with their "_route" roads, older files, damaged tables,
// and the router's network written in the compact form and read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "OpenedMap.h"
#include "Ovm1TestMap.h"
#include "Ovm1TurnExpandedTable.h"
#include "ResultCode.h"
#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "formats/ovm1/Database.h"
#include "mapdata/MapObject.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/RouteProfile.h"
#include "routing/routers/CompactTurnExpandedData.h"
#include "routing/routers/TurnExpandedRouter.h"

using namespace OrvalisCore;
using namespace OrvalisCore::Router;
using namespace OrvalisTest;
using RoutingTest::TOpenedMap;

namespace {

const String kRouteLayer(u"_route");

Bytes Joined(Bytes prefix, const Bytes& table) {
    prefix.insert(prefix.end(), table.begin(), table.end());
    return prefix;
}

// The graph of a map, loaded.
struct TLoaded {
    explicit TLoaded(Bytes file) : map(std::move(file)), graph(map.db, kRouteLayer) { graph.LoadTable(); }
    TOpenedMap map;
    TCompactGraph graph;
};

// The code a table at the end of the fuzz map gives when loaded, 0 for none.
uint32_t LoadCode(const Bytes& prefix, const Bytes& table) {
    TOpenedMap opened(Joined(prefix, table));
    TCompactGraph graph(opened.db, kRouteLayer);
    return CodeOf([&] { graph.LoadTable(); });
}

std::vector<std::unique_ptr<MapObject>> LayerObjects(CMapDataBase& db, const char16_t* layer) {
    std::vector<std::unique_ptr<MapObject>> objects;
    db.FindObjectsInto(String(layer), TClipRegion(Rect(0, 0, 3200000, 3200000)), objects);
    return objects;
}

}  // namespace

TEST(CompactTurnExpandedData, HandAssembledTable) {
    // clang-format off
    const Bytes table = {
        0x00, 0x00, 0x00, 0x0C,  // header length 12
        0x00, 0x00, 0x00, 0x00,  // version 0
        0x00, 0x00, 0x00, 0x00,  // "_route" root: none
        0xAA, 0xBB, 0xCC, 0xDD,  // skipped
        0x03,                    // three nodes:
        0xF0, 0x2E, 0xD0, 0x0F,  // node 0 ends at (3000, 1000), zigzag
        0x64, 0x00, 0x05,        //   100 m, type 0, object at table start + 5
        0x02,                    //   two turns:
        0x80, 0x80, 0x80, 0x80, 0x02, 0x01, 0x20,  // forbidden for 0x20000000, to node 1, flags 32
        0x00, 0x02, 0x03,        //     to node 2, flags 3
        0xCF, 0x0F, 0xD0, 0x0F,  // node 1 ends at (-1000, 1000)
        0x00,                    //   no turns
        0x02, 0x04,              // node 2 ends at (1, 2)
        0xC8, 0x01, 0x01,        //   200 m, type 1,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,  // object at table start - 1
        0x01, 0x00, 0x00, 0x00,  //   one turn: to node 0, flags 0
        0x02,                    // two extended road types:
        0xC3, 0x01, 0x01,        //   feature info 0xC3, reverse 1,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // no limits
        0x00,                    //   no hazardous goods
        0xC3, 0x81, 0x80, 0x80, 0x01, 0x00,  // feature info 0x100000C3, reverse 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // height 3.5 m
        0x01,                    //   hazardous goods barred
    };
    // clang-format on
    const Bytes prefix = MakeCompactFuzzMapPrefix();
    const int64_t p = int64_t(prefix.size());
    TLoaded loaded(Joined(prefix, table));
    const TCompactGraph& g = loaded.graph;
    ASSERT_EQ(g.NodeCount(), 3u);
    const auto& nodes = g.Nodes();
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(std::pair(nodes[0].x, nodes[0].y), std::pair(3000, 1000));
    EXPECT_EQ(std::pair(nodes[1].x, nodes[1].y), std::pair(-1000, 1000));
    EXPECT_EQ(std::pair(nodes[2].x, nodes[2].y), std::pair(1, 2));
    double lon = 0, lat = 0;
    loaded.map.db.MapUnitsToDegrees(PointFP(-1000, 1000), lon, lat);
    EXPECT_FLOAT_EQ(nodes[1].longitude, float(lon));
    EXPECT_FLOAT_EQ(nodes[1].latitude, float(lat));
    // Turns of node i run from its first index up to the next node's.
    const uint32_t firstTurns[] = {0, 2, 2, 3, 0};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(nodes[i].firstTurn, firstTurns[i]) << i;
    ASSERT_EQ(g.Stretches().size(), 2u);
    EXPECT_EQ(g.Stretches()[0].objectId, p + 5);
    EXPECT_EQ(g.Stretches()[0].length, 100u);
    EXPECT_EQ(g.Stretches()[0].type, 0u);
    EXPECT_EQ(g.Stretches()[1].objectId, p - 1);  // the offset wraps
    EXPECT_EQ(g.Stretches()[1].length, 200u);
    ASSERT_EQ(g.Turns().size(), 3u);
    EXPECT_EQ(g.Turns().capacity(), 3u);  // sized once by the counting pass
    EXPECT_EQ(g.Turns()[0].forbidden, 0x20000000u);
    EXPECT_EQ(g.Turns()[0].target, 1u);
    EXPECT_EQ(g.Turns()[0].flags, 32);
    EXPECT_EQ(g.Turns()[1].target, 2u);
    EXPECT_EQ(g.Turns()[1].flags, 3);
    EXPECT_EQ(g.Turns()[2].target, 0u);
    EXPECT_EQ(g.NodeTurns(1).size(), 0u);
    EXPECT_EQ(g.NodeTurns(2).data(), &g.Turns()[2]);
    ASSERT_EQ(g.RoadTypes()->size(), 2u);
    EXPECT_EQ((*g.RoadTypes())[1].height, 3.5f);
    EXPECT_TRUE((*g.RoadTypes())[1].hazmat);
    // Node 1 travels stretch 0 against its points: the reverse of the stretch's type.
    EXPECT_EQ(g.NodeRoadType(0), 0u);
    EXPECT_EQ(g.NodeRoadType(1), 1u);
    EXPECT_EQ(g.NodeRoadType(2), 1u);
    EXPECT_EQ(g.NodeFeatureInfo(1).Value(), 0x100000C3u);
    EXPECT_EQ(g.LayerName(), kRouteLayer);
}

// The writer's table: P + offset is each "_route" record's position, or that of a road in
// a layer before the table; odd nodes take the reverse of their stretch's type.
TEST(CompactTurnExpandedData, WrittenTableNamesItsRoads) {
    const Bytes prefix = MakeCompactFuzzMapPrefix();
    const CompactNetwork net = CompactFuzzNetwork(prefix);
    TLoaded loaded(Joined(prefix, CompactTurnExpandedBytes(net, prefix.size())));
    const TCompactGraph& g = loaded.graph;
    ASSERT_EQ(g.NodeCount(), 4u);
    ASSERT_EQ(net.roadPositions->size(), 2u);

    const auto routeRoads = LayerObjects(loaded.map.db, u"_route");
    ASSERT_EQ(routeRoads.size(), 2u);
    std::set<uint64_t> routeIds;
    for (const auto& road : routeRoads) routeIds.insert(road->Id());
    EXPECT_EQ(routeIds, std::set<uint64_t>(net.roadPositions->begin(), net.roadPositions->end()));
    EXPECT_EQ(uint64_t(g.Stretches()[0].objectId), (*net.roadPositions)[0]);
    const auto roads = LayerObjects(loaded.map.db, u"roads");
    ASSERT_EQ(roads.size(), 2u);
    const auto second = std::find_if(roads.begin(), roads.end(), [](const auto& o) { return o->PointCount() == 2; });
    ASSERT_NE(second, roads.end());
    EXPECT_EQ(uint64_t(g.Stretches()[1].objectId), (*second)->Id());
    // The identifiers load their roads.
    const auto first = loaded.map.db.LoadObject(uint64_t(g.Stretches()[0].objectId));
    ASSERT_EQ(first->PointCount(), 3u);
    EXPECT_EQ(first->Contour(0).Point(2).x, 3000);

    EXPECT_EQ(g.NodeRoadType(0), 0u);
    EXPECT_EQ(g.NodeRoadType(1), 1u);  // closed to motor vehicles in this direction
    EXPECT_EQ(g.NodeRoadType(3), 2u);  // type 2 is its own reverse
    EXPECT_TRUE(g.NodeFeatureInfo(1).NoMotorVehicles());
    EXPECT_FALSE(g.NodeFeatureInfo(0).NoMotorVehicles());
    EXPECT_EQ(g.Nodes()[1].firstTurn, g.Nodes()[2].firstTurn);  // node 1 has no turns
    EXPECT_EQ(g.Nodes()[4].firstTurn, 3u);
    EXPECT_EQ(g.Nodes()[5].firstTurn, 0u);
    EXPECT_EQ(g.NodeTurns(3)[0].forbidden, 0x20000000u);
}

TEST(CompactTurnExpandedData, NodeRestrictionFollowsTypesAndTraffic) {
    const Bytes prefix = MakeCompactFuzzMapPrefix();
    TLoaded loaded(Joined(prefix, CompactTurnExpandedBytes(CompactFuzzNetwork(prefix), prefix.size())));
    const TCompactGraph& g = loaded.graph;
    RouteProfile profile;
    profile.speed[3] = 60;
    TCompiledRouteProfile compiled(profile, nullptr, false, g.RoadTypes());
    EXPECT_FALSE(g.NodeIsRestricted(compiled, 0));
    EXPECT_FALSE(g.NodeIsRestricted(compiled, 2));
    // Traffic slowing node 2 keeps it usable; closing it restricts it, but never node 0.
    auto info = std::make_shared<CDynamicRoutingInfo>(nullptr);
    info->AddRoads(1, {TArcRef{2, 1}}, 20, 0xFC000000);
    info->AddRoads(2, {TArcRef{3, 1}, TArcRef{0, 1}}, 0, 0xFC000000);
    compiled.SetDynamicRoutingInfo(info);
    EXPECT_FALSE(g.NodeIsRestricted(compiled, 2));
    EXPECT_TRUE(g.NodeIsRestricted(compiled, 3));
    EXPECT_FALSE(g.NodeIsRestricted(compiled, 0));
}

TEST(CompactTurnExpandedData, Version7FilesStoreRouteFlagsWords) {
    constexpr uint32_t noPedestrians = 1u << 29;
    struct Case {
        uint16_t major, minor;
        uint32_t stored, loaded;
    } cases[] = {
        {8, 0, 0x080000C3, 0x080000C3},         // feature info as stored
        {7, 1, 3 | noPedestrians, 0x080000C3},  // route flags: road type 3, no pedestrians
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.major);
        CompactNetwork net;
        net.nodes = {{10, 10, 5, 0, 0, 0, {}, {}}, {0, 0, 0, 0, 0, {}, {}, {}}};
        ExtendedRoadTypeRecord type;
        type.featureInfo = c.stored;
        net.types = {type};
        Ovm1TestMap map;
        map.header.major = c.major;
        map.header.minor = c.minor;
        map.layers = {{"roads", {Ovm1Object::Point(10, 10)}}};
        map.extra = [&](Ovm1Builder& b) { b.AddTable(18, CompactTurnExpandedTable(net)); };
        TLoaded loaded(map.Build());
        EXPECT_EQ(loaded.graph.NodeFeatureInfo(0).Value(), c.loaded);
        EXPECT_EQ(loaded.graph.NodeFeatureInfo(1).Value(), c.loaded);
    }
}

TEST(CompactTurnExpandedData, MissingTableAndMetreFilesAreUnimplemented) {
    Ovm1TestMap map;
    map.layers = {{"roads", {Ovm1Object::Point(10, 10)}}};
    TOpenedMap without(map.Build());
    TCompactGraph graph(without.db, kRouteLayer);
    EXPECT_EQ(CodeOf([&] { graph.LoadTable(); }), ErrorCode::Unimplemented);

    CompactNetwork net;
    net.nodes = {{10, 10, 5, 0, 0, 0, {}, {}}, {0, 0, 0, 0, 0, {}, {}, {}}};
    net.types = {ExtendedRoadTypeRecord{}};
    map.extra = [&](Ovm1Builder& b) { b.AddTable(18, CompactTurnExpandedTable(net)); };
    EXPECT_EQ(CodeOf([&] { TLoaded loaded(map.Build()); }), 0u);
    map.info.pointFormat = 2;
    EXPECT_EQ(CodeOf([&] { TLoaded loaded(map.Build()); }), ErrorCode::Unimplemented);
}

TEST(CompactTurnExpandedData, DamagedTables) {
    const Bytes prefix = MakeCompactFuzzMapPrefix();
    const CompactNetwork good = CompactFuzzNetwork(prefix);
    const Bytes whole = CompactTurnExpandedBytes(good, prefix.size());
    ASSERT_EQ(LoadCode(prefix, whole), 0u);
    auto with = [&](auto change) {
        CompactNetwork t = good;
        change(t);
        return CompactTurnExpandedBytes(t, prefix.size());
    };
    struct Case {
        const char* name;
        Bytes table;
        uint32_t code;
    };
    const std::vector<Case> cases = {
        {"version 1", with([](CompactNetwork& t) { t.version = 1; }), ErrorCode::UnknownDataFormat},
        {"header length 7", with([](CompactNetwork& t) { t.headerLength = 7; }), ErrorCode::UnknownDataFormat},
        {"header length 0", with([](CompactNetwork& t) { t.headerLength = 0; }), ErrorCode::UnknownDataFormat},
        {"header past the end", with([](CompactNetwork& t) { t.headerLength = 0xFFFFFFF0; }), ErrorCode::EndOfData},
        {"target 2^32", with([](CompactNetwork& t) { t.nodes[0].turns[0].target = uint64_t(1) << 32; }),
         ErrorCode::Overflow},
        {"target 2^32 - 1", with([](CompactNetwork& t) { t.nodes[0].turns[0].target = 0xFFFFFFFF; }),
         ErrorCode::Corrupt},
        {"target N", with([](CompactNetwork& t) { t.nodes[3].turns[0].target = 4; }), ErrorCode::Corrupt},
        {"type beyond the types", with([](CompactNetwork& t) { t.nodes[2].type = 3; }), ErrorCode::Corrupt},
        {"reverse beyond the types", with([](CompactNetwork& t) { t.types[1].reverseIndex = 3; }), ErrorCode::Corrupt},
        {"2^32 - 2 nodes", with([](CompactNetwork& t) { t.nodeCount = 0xFFFFFFFE; }), ErrorCode::Corrupt},
        {"2^62 nodes", with([](CompactNetwork& t) { t.nodeCount = uint64_t(1) << 62; }), ErrorCode::Corrupt},
        {"more nodes than bytes", with([](CompactNetwork& t) { t.nodeCount = 1000; }), ErrorCode::Corrupt},
        {"huge turn count", with([](CompactNetwork& t) { t.nodes[1].turnCount = uint64_t(1) << 40; }),
         ErrorCode::Corrupt},
        {"huge type count", with([](CompactNetwork& t) { t.typeCount = uint64_t(1) << 40; }), ErrorCode::Corrupt},
        {"fewer types than used", with([](CompactNetwork& t) { t.typeCount = 2; }), ErrorCode::Corrupt},
        {"overlong node count", Bytes{0,    0,    0,    8,    0,    0,    0,    0,    0,    0,    0,    0,
                                      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00},
         ErrorCode::Corrupt},
        // Fewer nodes than written: the rest is read as types, which cannot hold it.
        {"three nodes of four", with([](CompactNetwork& t) { t.nodeCount = 3; }), ErrorCode::Corrupt},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadCode(prefix, c.table), c.code) << c.name;

    // Cut anywhere, the table gives 3 or 10, or loads whole once its body is complete (the
    // roads follow it); a failed load leaves the graph as it was.
    TOpenedMap opened(Joined(prefix, whole));
    TCompactGraph graph(opened.db, kRouteLayer);
    graph.LoadTable();
    const size_t typeBytes = 3 * 31;  // the body ends with three types of 31 bytes or more
    for (size_t n = 0; n < whole.size(); ++n) {
        const uint32_t code = CodeOf([&] {
            TOpenedMap cut(Joined(prefix, Bytes(whole.begin(), whole.begin() + ptrdiff_t(n))));
            graph.Load(*cut.db.RoutingTableStream(18), cut.db.TableLocation(18));
        });
        if (n < 12 + typeBytes) {
            EXPECT_NE(code, 0u) << n;
        }
        EXPECT_TRUE(code == 0 || code == ErrorCode::EndOfData || code == ErrorCode::Corrupt) << n << ": " << code;
        EXPECT_EQ(graph.NodeCount(), 4u);
        EXPECT_EQ(graph.Turns().size(), 3u);
        EXPECT_EQ(graph.RoadTypes()->size(), 3u);
    }
}

// A network built from the roads of a map, written as table 18 into the same map, loads as
// the network it came from: every node at its new index, with its end point, stretch, type
// and turns.
TEST(CompactTurnExpandedData, WrittenNetworkLoadsAsBuilt) {
    Ovm1TestMap map;
    Ovm1TestLayer roads{"roads", {}};
    const uint32_t twoWay = 0xC3, oneWay = 0xC3 | (1u << 11), limited = 0xC3 | (30u << 15);
    roads.objects.push_back(Ovm1Object::Line({{3000, 1000}, {2000, 1000}, {1000, 1000}}).WithFeature(twoWay));
    roads.objects.push_back(Ovm1Object::Line({{3000, 1000}, {3000, 3000}}).WithFeature(oneWay));
    roads.objects.push_back(Ovm1Object::Line({{3000, 1000}, {5000, 1000}, {5000, 3000}}).WithFeature(limited));
    roads.objects.push_back(Ovm1Object::Line({{3000, 3000}, {5000, 3000}}).WithFeature(twoWay));
    map.layers = {roads};
    map.extra = [](Ovm1Builder& b) { b.AddEntry(18, 0); };  // absent, so that the directory keeps its size
    TOpenedMap first(map.Build());
    CTurnExpandedRouter built(nullptr, {&first.db}, nullptr, false, {});
    const auto& nodes = built.Nodes();
    ASSERT_GE(nodes.size(), 8u);

    map.extra = [&](Ovm1Builder& b) {
        b.AddTable(18, [&](ByteWriter& out, const Ovm1Layout& layout) {
            MemoryOutputStream bytes;
            DataOutputStream data(bytes);
            built.WriteNetwork(data, 18, 0, layout.tableStart);
            out.Raw(bytes.Bytes());
        });
    };
    TLoaded loaded(map.Build());
    const TCompactGraph& g = loaded.graph;
    ASSERT_EQ(g.NodeCount(), nodes.size());
    // Where each node went: pairs keep together, stretches ascend.
    std::map<uint64_t, std::vector<uint32_t>> stretchesOfObject;
    for (uint32_t k = 0; k < g.NodeCount() / 2; ++k) {
        if (k > 0) {
            EXPECT_LE(g.Stretches()[k - 1].objectId, g.Stretches()[k].objectId);
        }
        stretchesOfObject[uint64_t(g.Stretches()[k].objectId)].push_back(k);
    }
    std::vector<uint32_t> at(nodes.size(), 0xFFFFFFFF);
    std::map<uint64_t, size_t> seen;
    std::vector<uint32_t> pairs(nodes.size() / 2);
    for (uint32_t k = 0; k < pairs.size(); ++k) pairs[k] = k;
    std::stable_sort(pairs.begin(), pairs.end(), [&](uint32_t a, uint32_t b) {
        return std::pair(nodes[2 * a].objectId, nodes[2 * a].firstPosition) <
               std::pair(nodes[2 * b].objectId, nodes[2 * b].firstPosition);
    });
    for (uint32_t k = 0; k < pairs.size(); ++k) {
        at[2 * pairs[k]] = 2 * k;
        at[2 * pairs[k] + 1] = 2 * k + 1;
    }
    const auto& types = *built.GetExtendedRoadTypes();
    const auto& loadedTypes = *g.RoadTypes();
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        const CRoadNode& node = nodes[i];
        const uint32_t j = at[i];
        const CRoadNode& twin = nodes[i ^ 1];
        EXPECT_EQ(Point(g.Nodes()[j].x, g.Nodes()[j].y), twin.start);
        const TCompactStretch& stretch = g.NodeStretch(j);
        EXPECT_EQ(uint64_t(stretch.objectId), node.objectId);
        EXPECT_EQ(int64_t(stretch.length), node.length);
        EXPECT_TRUE(loadedTypes[g.NodeRoadType(j)] == types[node.type]);
        std::multiset<std::pair<uint32_t, uint8_t>> expected, read;
        for (size_t a = 0; a < node.arcs.size(); ++a) {
            const CRoadNodeArc& arc = built.Arcs()[node.arcs[a]];
            expected.insert({at[arc.to], arc.turnFlags});
        }
        for (const TCompactTurn& turn : g.NodeTurns(j)) {
            read.insert({turn.target, turn.flags});
            EXPECT_EQ(turn.forbidden, 0u);
        }
        EXPECT_EQ(read, expected);
    }
    // Each road is one piece here: one stretch per road.
    EXPECT_EQ(stretchesOfObject.size(), 4u);
}

// A network read from a tiny table 13 written as table 18. Table 13 stores no reverse
// indexes, so node 1's type becomes a copy of type 0 whose reverse is node 1's type.
TEST(CompactTurnExpandedData, WriterHandAssembledOutput) {
    const TurnExpandedFuzzMap fuzzMap = MakeTurnExpandedFuzzMap();
    RoadNodeNetwork t;
    t.nodes = {
        {1000, 1000, 222, 0, 77, 0, 2, {{0x20000000, 1, 32}}, {}},
        {3000, 1000, 222, 1, 77, 0, 2, {{0, 0, 2}}, {}},
    };
    ExtendedRoadTypeRecord type;
    type.featureInfo = 0xC3;
    t.types = {type, type};
    t.types[1].limits[4] = 3.5f;
    TOpenedMap opened(Joined(fuzzMap.prefix, RoadNodeNetworkTable(t)));
    CTurnExpandedRouter router(nullptr, {&opened.db}, nullptr, true, {});
    MemoryOutputStream bytes;
    DataOutputStream data(bytes);
    router.WriteNetwork(data, 18, 0x1234, 70);
    // clang-format off
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x08,  // header length 8
        0x00, 0x00, 0x00, 0x00,  // version 0
        0x00, 0x00, 0x12, 0x34,  // "_route" root offset, as given
        0x02,                    // two nodes:
        0xF0, 0x2E, 0xD0, 0x0F,  // node 0 ends where node 1 starts, (3000, 1000)
        0xDE, 0x01, 0x02, 0x07,  //   222 m, type 2 (the copy), object 70 + 7
        0x01, 0x00, 0x01, 0x20,  //   one turn: no vehicle mask, to node 1, flags 32
        0xD0, 0x0F, 0xD0, 0x0F,  // node 1 ends at (1000, 1000)
        0x01, 0x00, 0x00, 0x02,  //   one turn: to node 0, flags 2
        0x03,                    // three types, each with its reverse index:
        0xC3, 0x01, 0x00,        //   feature info 0xC3, reverse 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // no limits
        0x00,                    //   no hazardous goods
        0xC3, 0x01, 0x00,        //   feature info 0xC3, reverse 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // height 3.5 m
        0x00,                    //   no hazardous goods
        0xC3, 0x01, 0x01,        //   the copy of type 0 with reverse 1
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x00,
    };
    // clang-format on
    EXPECT_EQ(bytes.Bytes(), expected);

    // Other kinds are refused; kind 13 is the plain table.
    MemoryOutputStream other;
    DataOutputStream otherData(other);
    EXPECT_EQ(CodeOf([&] { router.WriteNetwork(otherData, 12); }), ErrorCode::InvalidArgument);
    router.WriteNetwork(otherData, 13);
    EXPECT_EQ(other.Bytes(), RoadNodeNetworkTable(t));
}
