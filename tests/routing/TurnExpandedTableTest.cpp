// Routing table 13, the stored turn-expanded network: a table assembled by hand from its
// layout, a network written by the router and read back into the same map, and broken
// tables (versions, overlong varints, counts, indexes, tables cut short).

#include <gtest/gtest.h>

#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/TurnExpandedRouter.h"
#include "Ovm1TestMap.h"
#include "Ovm1TurnExpandedTable.h"
#include "ResultCode.h"

using namespace OrvalisCore;
using namespace OrvalisCore::Router;
using namespace OrvalisTest;

namespace {

// Checks how a router loads its network from table 13, by putting table bytes into a small map and
// looking at the network or the error code that comes out. The tests share one path: bytes become
// a map file, the file a database, and constructing a router on that database reads the table. A
// fixed byte layout is compared with the loaded nodes, a written network with the one it came
// from, and altered tables with the errors expected of them. The database must outlive its
// routers, because their nodes point back to it.
struct TOpened {
    explicit TOpened(Bytes b) : bytes(std::move(b)), stream(bytes.data(), bytes.size()), db(stream, 1) {}
    // Members are initialised in the order declared, whatever the constructor's list says: the
    // stream takes a pointer into bytes and the database reads from the stream. Moving a member up
    // would hand the next one something not yet constructed.
    Bytes bytes;
    MemoryInputStream stream;
    CType1MapDataBase db;
};

// With readStored true the network comes from table 13 where the map has one; with false it is
// built from the map's roads.
std::unique_ptr<CTurnExpandedRouter> Open(CMapDataBase& db, bool readStored = true) {
    return std::make_unique<CTurnExpandedRouter>(nullptr, std::vector<CMapDataBase*>{&db}, nullptr, readStored,
                                                 TRouterMessageCallback{});
}

// The table goes at the very end of the file, where the prefix must already expect table 13. A
// shortened table therefore also ends the file early.
Bytes WithTable(const TurnExpandedFuzzMap& map, const Bytes& table) {
    Bytes file = map.prefix;
    file.insert(file.end(), table.begin(), table.end());
    return file;
}

// The code a table gives when read, 0 for none.
uint32_t ReadCode(const TurnExpandedFuzzMap& map, const Bytes& table) {
    TOpened opened(WithTable(map, table));
    // Constructing the router is enough to read the table, so it is dropped at once. The database
    // is opened outside CodeOf, so only the router's errors are reported as a code.
    return CodeOf([&] { Open(opened.db); });
}

}  // namespace

TEST(TurnExpandedTable, HandAssembledTable) {
    // Numbers are varints, seven bits to a byte with the low group first. For 0xD0, 0x0F that is
    // 80 + 15 * 128 = 2000, which zigzag halves to 1000. Node 1's 0xF0, 0x2E gives 112 + 46 * 128
    // = 6000, so 3000: an absolute coordinate, not a step from node 0. The limits are big-endian
    // floats instead, 0x40600000 being 3.5.
    const Bytes table = {
        0x00,                          // version 0
        0x02,                          // two nodes
        0xD0, 0x0F, 0xD0, 0x0F,        // node 0: start (1000, 1000), zigzag
        0x64, 0x00, 0x05, 0x00, 0x02,  //   100 m, type 0, object 5, positions 0 to 2
        0x01,                          //   one turn:
        0x80, 0x80, 0x80, 0x80, 0x02,  //     flags 0x20000000
        0x01, 0x20,                    //     to node 1, turn flags 32
        0xF0, 0x2E, 0xD0, 0x0F,        // node 1: start (3000, 1000)
        0x64, 0x01, 0x05, 0x00, 0x02,  //   100 m, type 1, object 5, positions 0 to 2
        0x00,                          //   no turns
        0x02,                          // two extended road types:
        0xC3, 0x01,                    //   feature info 0xC3,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // no limits
        0x00,                          //   no hazardous goods
        0x03,                          //   feature info 3,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // height 3.5 m
        0x01,                          //   hazardous goods barred
        0x01, 0x02, 'h', 'i',          // one string, skipped
    };
    const TurnExpandedFuzzMap map = MakeTurnExpandedFuzzMap();
    TOpened opened(WithTable(map, table));
    const auto router = Open(opened.db);
    const auto& nodes = router->Nodes();
    ASSERT_EQ(nodes.size(), 2u);
    // Room for 10000 nodes beyond the stored ones must be reserved, and the same for labels, while
    // the label list itself has one entry per node.
    EXPECT_GE(router->NodeCapacity(), 2u + 10000);
    EXPECT_GE(router->LabelCapacity(), 2u + 10000);
    EXPECT_EQ(router->Labels().size(), 2u);
    EXPECT_FALSE(router->HasGradients());
    // Ids are not in the table; they follow from the position, index plus one.
    EXPECT_EQ(nodes[0].id, 1u);
    EXPECT_EQ(nodes[1].id, 2u);
    EXPECT_EQ(nodes[0].start, Point(1000, 1000));
    EXPECT_EQ(nodes[1].start, Point(3000, 1000));
    double lon = 0, lat = 0;
    // The table holds map units only, so the degrees have to come from the database's projection.
    // They are kept as floats, hence the narrowing before the comparison.
    opened.db.MapUnitsToDegrees(PointFP(3000, 1000), lon, lat);
    EXPECT_FLOAT_EQ(nodes[1].longitude, float(lon));
    EXPECT_FLOAT_EQ(nodes[1].latitude, float(lat));
    EXPECT_EQ(nodes[0].length, 100);
    EXPECT_EQ(nodes[1].type, 1u);
    EXPECT_EQ(nodes[0].objectId, 5u);
    EXPECT_EQ(nodes[0].database, &opened.db);
    EXPECT_EQ(nodes[0].lastPosition, 2.0f);
    ASSERT_EQ(router->Arcs().size(), 1u);
    const CRoadNodeArc& arc = router->Arcs()[0];
    EXPECT_EQ(arc.flags, 0x20000000u);
    // The stored turn names only its target; its origin is the node it is listed under.
    EXPECT_EQ(arc.from, 0u);
    EXPECT_EQ(arc.to, 1u);
    EXPECT_EQ(arc.turnFlags, 32);
    EXPECT_EQ(arc.serial, 0);
    ASSERT_EQ(nodes[0].arcs.size(), 1u);
    EXPECT_EQ(nodes[0].arcs[0], 0u);
    const auto types = router->GetExtendedRoadTypes();
    ASSERT_EQ(types->size(), 2u);
    EXPECT_EQ((*types)[0].featureInfo.Value(), 0xC3u);
    EXPECT_EQ((*types)[1].height, 3.5f);
    EXPECT_TRUE((*types)[1].hazmat);
    // The profile was compiled for the stored types.
    EXPECT_EQ(router->CompiledProfile().extendedRoadCosts.size(), 2u);
}

// A network built from the roads of a map whose table 13 is absent, written, and put into
// the same map: read back it is the same network, with the same geometry, costs and times.
TEST(TurnExpandedTable, WrittenNetworkReadsBackAsBuilt) {
    Ovm1TestMap map;
    Ovm1TestLayer roads{"roads", {}};
    // The extra bits lie clear of 0xC3: 1 << 11 makes 0x8C3 and 30 << 15 makes 0xF00C3. The roads
    // thus carry three different feature infos, which have to survive the round trip.
    const uint32_t twoWay = 0xC3, oneWay = 0xC3 | (1u << 11), limited = 0xC3 | (30u << 15);
    // The roads meet at shared end points: a spur from (1000, 1000) to (3000, 1000), then a closed
    // loop of the other three. Two of them have a middle vertex, so geometry of more than two
    // points is covered as well.
    roads.objects.push_back(Ovm1Object::Line({{1000, 1000}, {2000, 1000}, {3000, 1000}}).WithFeature(twoWay));
    roads.objects.push_back(Ovm1Object::Line({{3000, 1000}, {3000, 3000}}).WithFeature(oneWay));
    roads.objects.push_back(Ovm1Object::Line({{3000, 1000}, {5000, 1000}, {5000, 3000}}).WithFeature(limited));
    roads.objects.push_back(Ovm1Object::Line({{3000, 3000}, {5000, 3000}}).WithFeature(twoWay));
    map.layers = {roads};
    map.extra = [](Ovm1Builder& b) { b.AddEntry(13, 0); };  // absent, so that the directory keeps its size
    TOpened first(map.Build());
    const auto built = Open(first.db);
    ASSERT_GE(built->Nodes().size(), 8u);

    MemoryOutputStream out;
    DataOutputStream data(out);
    // Written before any profile is set or route calculated, so the table holds the network just
    // as it was built.
    built->WriteNetwork(data);
    const Bytes table = out.Bytes();
    map.extra = [&](Ovm1Builder& b) { b.AddTable(13, table); };
    TOpened second(map.Build());
    const auto read = Open(second.db);

    ASSERT_EQ(read->Nodes().size(), built->Nodes().size());
    RouteProfile profile;
    profile.speed[3] = 60;
    // Both routers need the same profile, or the costs and times below could not be compared.
    ASSERT_EQ(built->SetProfile(profile, true), 0);
    ASSERT_EQ(read->SetProfile(profile, true), 0);
    for (size_t i = 0; i < built->Nodes().size(); ++i) {
        // Copies, so that calling Cost and Time leaves the nodes inside the routers as they are.
        CRoadNode a = built->Nodes()[i], b = read->Nodes()[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.start, b.start);
        EXPECT_EQ(a.longitude, b.longitude);
        EXPECT_EQ(a.latitude, b.latitude);
        EXPECT_EQ(a.length, b.length);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.objectId, b.objectId);
        EXPECT_EQ(a.firstPosition, b.firstPosition);
        EXPECT_EQ(a.lastPosition, b.lastPosition);
        ASSERT_EQ(a.arcs.size(), b.arcs.size());
        for (size_t k = 0; k < a.arcs.size(); ++k) {
            // Arcs are looked up through each node's own list, so the two networks may number them
            // differently; only the order within a node has to agree.
            const CRoadNodeArc& x = built->Arcs()[a.arcs[k]];
            const CRoadNodeArc& y = read->Arcs()[b.arcs[k]];
            EXPECT_EQ(std::tuple(x.flags, x.from, x.to, x.turnFlags), std::tuple(y.flags, y.from, y.to, y.turnFlags));
        }
        const Contour ga = built->NodeGeometry(a), gb = read->NodeGeometry(b);
        ASSERT_EQ(ga.PointCount(), gb.PointCount());
        for (size_t p = 0; p < ga.PointCount(); ++p) EXPECT_EQ(ga.Point(p), gb.Point(p));
        EXPECT_EQ(a.Cost(built->CompiledProfile()), b.Cost(read->CompiledProfile())) << i;
        EXPECT_EQ(a.restrictedAccess, b.restrictedAccess);
        EXPECT_EQ(a.Time(built->CompiledProfile()), b.Time(read->CompiledProfile())) << i;
    }
    const auto ta = built->GetExtendedRoadTypes(), tb = read->GetExtendedRoadTypes();
    ASSERT_EQ(ta->size(), tb->size());
    for (size_t i = 0; i < ta->size(); ++i) EXPECT_TRUE((*ta)[i] == (*tb)[i]);
    // Both route alike: the same cost, or the same failure, between points on every road.
    const Point points[] = {{1500, 1000}, {3000, 2000}, {4000, 1000}, {5000, 2000}, {4000, 3000}};
    int routes = 0;
    for (const Point& from : points) {
        for (const Point& to : points) {
            if (from == to) continue;
            auto route = [&](CTurnExpandedRouter& router) {
                TRouterWaypoint start, end;
                start.point = from;
                end.point = to;
                uint64_t cost = 0;
                const int32_t code = CodeOf([&] { router.CalculatePath(start, end, false, &cost, nullptr); });
                // Runs after failed searches too, so that no pair starts from what the previous
                // one left behind.
                router.ResetSearch();
                // A failed search counts as cost 0, so a value left in cost cannot make two equal
                // failures look different.
                return std::pair(code, code == 0 ? cost : 0);
            };
            const auto a = route(*built), b = route(*read);
            EXPECT_EQ(a, b) << from.x << "," << from.y << " to " << to.x << "," << to.y;
            routes += a.first == 0;
        }
    }
    EXPECT_GE(routes, 12);  // most pairs connect (the one-way road blocks some)
    // A stored network is read only when the caller allows it.
    EXPECT_GE(Open(second.db, false)->Nodes().size(), 8u);
}

TEST(TurnExpandedTable, BrokenTables) {
    const TurnExpandedFuzzMap map = MakeTurnExpandedFuzzMap();
    const RoadNodeNetwork good = TurnExpandedFuzzNetwork(map);
    // The unchanged table must read without error; otherwise the codes below could not be put down
    // to the change each case makes.
    ASSERT_EQ(ReadCode(map, RoadNodeNetworkTable(good)), 0u);
    struct Case {
        const char* name;
        Bytes table;
        uint32_t code;
    };
    // Each case changes its own copy of the good network, so changes do not add up. The counts are
    // fields apart from the lists, which lets a table claim more entries than it holds.
    auto with = [&](auto change) {
        RoadNodeNetwork t = good;
        change(t);
        return RoadNodeNetworkTable(t);
    };
    // Both overlong varints would decode to 0, so length alone must reject them: six bytes where
    // 32 bits need at most five, eleven where 64 bits need at most ten. An impossible node count
    // is Corrupt, whereas huge turn and type counts end in EndOfData. The length 0x80000000 is one
    // more than INT32_MAX.
    const std::vector<Case> cases = {
        {"version 1", with([](RoadNodeNetwork& t) { t.version = 1; }), ErrorCode::UnsupportedVersion},
        {"overlong version", Bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}, ErrorCode::Corrupt},
        {"overlong node count",
         Bytes{0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}, ErrorCode::Corrupt},
        {"2^32 - 1 nodes", with([](RoadNodeNetwork& t) { t.nodeCount = 0xFFFFFFFF; }), ErrorCode::Corrupt},
        {"2^62 nodes", with([](RoadNodeNetwork& t) { t.nodeCount = uint64_t(1) << 62; }), ErrorCode::Corrupt},
        {"more nodes than bytes", with([](RoadNodeNetwork& t) { t.nodeCount = 1000; }), ErrorCode::Corrupt},
        {"target beyond the nodes", with([](RoadNodeNetwork& t) { t.nodes[0].turns[0].target = 4; }),
         ErrorCode::Corrupt},
        {"type beyond the types", with([](RoadNodeNetwork& t) { t.nodes[2].type = 2; }), ErrorCode::Corrupt},
        {"first after last", with([](RoadNodeNetwork& t) { t.nodes[1].first = 3; }), ErrorCode::Corrupt},
        {"length beyond int32", with([](RoadNodeNetwork& t) { t.nodes[1].length = 0x80000000; }), ErrorCode::Corrupt},
        {"huge turn count", with([](RoadNodeNetwork& t) { t.nodes[1].turnCount = uint64_t(1) << 40; }),
         ErrorCode::EndOfData},
        {"huge type count", with([](RoadNodeNetwork& t) { t.typeCount = uint64_t(1) << 40; }), ErrorCode::EndOfData},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadCode(map, c.table), c.code) << c.name;

    // Cut anywhere, the table gives 3 or 10.
    RoadNodeNetwork withStrings = good;
    // A string is added so that some of the cuts fall in the string section at the end.
    withStrings.strings = {"abc"};
    const Bytes whole = RoadNodeNetworkTable(withStrings);
    EXPECT_EQ(ReadCode(map, whole), 0u);
    // Tries each length from one byte to one short of the whole. Either code is accepted, because
    // a cut can leave a node count too large for the remaining bytes, which is Corrupt, or stop in
    // the middle of a value, which is EndOfData.
    for (size_t n = 1; n < whole.size(); ++n) {
        const uint32_t code = ReadCode(map, Bytes(whole.begin(), whole.begin() + ptrdiff_t(n)));
        EXPECT_TRUE(code == ErrorCode::EndOfData || code == ErrorCode::Corrupt) << n << ": " << code;
    }
}
