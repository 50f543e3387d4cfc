// The A* road graph loaded from routing tables 10 and 12 of map files made by the test
// writer and opened as real map files: arcs listed under both nodes, signal gaps, extended
// road types, older versions, metre files, bad tables, and a graph built from roads,
// written and loaded again.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Ovm1AStarFuzzMap.h"
#include "Ovm1AStarTables.h"
#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"
#include "ResultCode.h"
#include "TestRouter.h"
#include "base/InputStream.h"
#include "formats/ovm1/Database.h"
#include "formats/ovm1/Layer.h"
#include "geometry/Path.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/route/Route.h"
#include "routing/routers/AStarRouter.h"
#include "routing/routers/RoadGraph.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using AStar::CRoadGraph;

namespace {

using RoadPoints = std::vector<Ovm1Point>;
// Tables added to a map, given the identifiers of its roads.
using TableMaker = std::function<void(Ovm1Builder&, const std::vector<uint64_t>& roadIds)>;

// The defaults give an ordinary road of type 3; an empty attribute text means that the object is
// written without attributes.
struct TRoad {
    RoadPoints points;
    uint32_t featureInfo = RoadInfo(3);
    std::u16string attributes;
};

// The type is a feature type name. The default "trf" is the one that marks a node as having
// traffic signals; another name puts an object on the map that must be ignored.
struct TSignal {
    Ovm1Point at;
    const char* type = "trf";
};

// A map of roads (layer 0, marked as roads) and "amenity/minor" objects (layer 1). The
// tables come after the layers, so the roads' identifiers are found by building the map
// once with the tables made for placeholder identifiers.
Bytes MakeMap(Ovm1TestMap map, const std::vector<TRoad>& roads, const std::vector<TSignal>& signals,
              const TableMaker& tables) {
    // The order of the layers matters: index 0 must be the roads, as the flags in the low
    // resolution table and the calls of Position(0, i) refer to layers by number.
    Ovm1TestLayer roadLayer{"roads", {}}, minor{"amenity/minor", {}};
    for (const TRoad& road : roads) {
        Ovm1Object object = Ovm1Object::Line(road.points).WithFeature(road.featureInfo);
        if (!road.attributes.empty()) object.WithAttributes(road.attributes);
        roadLayer.objects.push_back(object);
    }
    for (const TSignal& s : signals)
        minor.objects.push_back(
            Ovm1Object::Point(s.at.x, s.at.y).WithFeature(FeatureInfo(FeatureTypeFromName(String(s.type))).Value()));
    map.layers = {roadLayer, minor};
    // Returns the callback that the builder runs. It holds its own copy of the identifiers, since
    // it outlives the call that made it, but refers to tables, which is valid as long as MakeMap
    // runs.
    auto extra = [&](const std::vector<uint64_t>& ids) {
        return [&tables, ids](Ovm1Builder& b) {
            Ovm1LowResolutionTable low;
            // Marks layer 0 as roads and leaves layer 1 unmarked, one entry for each layer in
            // order.
            low.fullResolution = {{0, CType1Layer::kRoadFlag}, {0, 0}};
            b.AddLowResolutionTable(low);
            tables(b, ids);
        };
    };
    // The placeholder list has as many entries as there are roads, because the table makers index
    // it by road.
    map.extra = extra(std::vector<uint64_t>(roads.size(), 0));
    map.Build();
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < roads.size(); ++i) ids.push_back(map.Position(0, i));
    map.extra = extra(ids);
    Bytes bytes = map.Build();
    // Confirms that the real identifiers, which may take a different number of bytes than the
    // zeros, did not move the roads. If they had, the tables would point at the wrong places.
    for (size_t i = 0; i < roads.size(); ++i) EXPECT_EQ(map.Position(0, i), ids[i]);
    return bytes;
}

// Keeps the bytes, the stream over them and the database over the stream together. Members are
// initialised in the order of declaration, so that order must stay. Loaded arcs point to db, so
// the object has to outlive the graphs made from it.
struct TOpened {
    explicit TOpened(Bytes b) : bytes(std::move(b)), stream(bytes.data(), bytes.size()), db(stream, 1) {}
    Bytes bytes;
    MemoryInputStream stream;
    CType1MapDataBase db;
};

// The first flag is true here to take the graph from the map's routing tables. The test that
// builds a graph from roads passes false and true instead.
std::unique_ptr<CRoadGraph> Load(CMapDataBase& db) {
    return std::make_unique<CRoadGraph>(nullptr, std::vector<CMapDataBase*>{&db}, true, false, nullptr, nullptr);
}

// Points are read from the road in the map at this moment, not when the graph is loaded, so a bad
// stretch of points throws from here.
std::vector<Point> ContourOf(const AStar::CArc& arc) {
    Contour contour;
    arc.GetContour(contour);
    std::vector<Point> points;
    for (size_t i = 0; i < contour.PointCount(); ++i) points.push_back(contour.Point(i).ToPoint());
    return points;
}

// Subtracts the address of the first node, so it holds just for nodes in the graph's own array,
// not for a node attached for a route end.
size_t IndexOf(const CRoadGraph& graph, const AStar::CNode* node) { return size_t(node - graph.Nodes().data()); }

// Three nodes: road 0 runs from node 0 to node 1; road 1 runs from node 2 to node 1, so
// it is made from node 1's listing, backwards along its points.
const std::vector<TRoad> kRoads = {
    {{{1000, 1000}, {2000, 1000}, {3000, 1000}}, RoadInfo(3), u""},
    {{{3000, 3000}, {3000, 2000}, {3000, 1000}}, RoadInfo(3), u""},
};

AStarNetwork ThreeNodes(const std::vector<uint64_t>& ids) {
    AStarNetwork network;
    network.nodes = {{1000, 1000, {}}, {3000, 1000, {}}, {3000, 3000, {}}};
    // A restriction code is an id times 8 plus a kind in the low three bits, so these are 43 and
    // 75. The highest id is 9, which is why the loaded graph is expected to continue with 10.
    network.restrictionLists = {{5 * 8 + 3}, {9 * 8 + 3}};
    const uint32_t road3 = RoadInfo(3), road5 = RoadInfo(5), downhill = FeatureInfo::DownhillBit;
    // AddArc lists the arc under both nodes, with the forward type under the first and the
    // backward type under the second. Restriction lists are numbered from 1. The two types differ
    // in the downhill bit, so a test can tell from the loaded type which listing was used.
    AddArc(network, {.first = 0, .second = 1, .length = 222, .forwardType = road3, .backwardType = road3 | downhill,
                     .roadId = ids[0], .pointCount = 3, .startHeading = 0.25f, .endHeading = -0.125f,
                     .restrictionList = 1, .forwardTypeIndex = 2, .backwardTypeIndex = 3});
    // Goes from the higher node 2 to the lower node 1. The loader keeps the listing under the
    // lower node, so this arc has to come back turned round, with the backward type and both
    // headings reversed.
    AddArc(network, {.first = 2, .second = 1, .length = 223, .forwardType = road5, .backwardType = road5 | downhill,
                     .roadId = ids[1], .pointCount = 3, .startHeading = -1.5f, .endHeading = -1.25f,
                     .restrictionList = 2, .forwardTypeIndex = 0, .backwardTypeIndex = 1});
    return network;
}

// Both arguments are copied into the maker, which is called twice by MakeMap after this function
// has returned. Without extra information the map gets no table 12.
TableMaker Tables(std::function<AStarNetwork(const std::vector<uint64_t>&)> network,
                  std::optional<AStarExtraInfo> extra) {
    return [network, extra](Ovm1Builder& b, const std::vector<uint64_t>& ids) {
        AddAStarTables(b, network(ids), extra);
    };
}

// The reverse index is the position of the type for travel the other way, so a pair must point at
// each other. Of the limits just the first, the weight, is set.
ExtendedRoadTypeRecord TypeRecord(uint32_t info, uint32_t reverse, float weight = 0, bool hazmat = false) {
    ExtendedRoadTypeRecord r;
    r.featureInfo = info;
    r.reverseIndex = reverse;
    r.limits[0] = weight;
    r.hazmat = hazmat;
    return r;
}

}  // namespace

// Follows two arcs through loading, one written from its lower node and one from its higher node.
// Four listings must give two arcs, each starting at the lower of its nodes.
TEST(RoutingTables, ArcsListedUnderBothNodesLoadOnceFromTheLowerNode) {
    AStarExtraInfo signals;
    signals.signalNodes = {0, 2};
    TOpened map(MakeMap({}, kRoads, {}, Tables(ThreeNodes, signals)));
    const auto graph = Load(map.db);

    ASSERT_EQ(graph->Nodes().size(), 3u);
    const Point positions[] = {{1000, 1000}, {3000, 1000}, {3000, 3000}};
    for (size_t i = 0; i < 3; ++i) {
        const AStar::CNode& node = graph->Nodes()[i];
        EXPECT_EQ(node.position, positions[i]);
        // A freshly loaded node has its own index in cost.
        EXPECT_EQ(node.cost, i);
        double lon, lat;
        map.db.MapUnitsToDegrees(PointFP(positions[i].x, positions[i].y), lon, lat);
        // The node keeps single precision, so the expected degrees are narrowed in the same way
        // before the exact comparison.
        EXPECT_EQ(node.longitude, float(lon));
        EXPECT_EQ(node.latitude, float(lat));
        EXPECT_EQ(bool(node.flags & AStar::NodeFlag::TrafficSignals), i != 1) << i;
    }
    EXPECT_TRUE(graph->Extent() == Rect(0, 0, 0, 0));
    // Without types in table 12, the type of an arc is the feature info itself and not an index
    // into a list of types.
    EXPECT_FALSE(graph->ArcsHoldExtendedTypes());
    EXPECT_EQ(graph->NextRestrictionId(), 10u);

    // Sorted by road: road 0's arc as written from node 0, road 1's from node 1 (its later
    // point), with the type and headings of travel from there.
    ASSERT_EQ(graph->Arcs().size(), 2u);
    const AStar::CArc &a = graph->Arcs()[0], &b = graph->Arcs()[1];
    EXPECT_EQ(IndexOf(*graph, a.first), 0u);
    EXPECT_EQ(IndexOf(*graph, a.second), 1u);
    EXPECT_EQ(a.length, 222u);
    EXPECT_EQ(a.type, RoadInfo(3));
    EXPECT_EQ(a.startHeading, 0.25f);
    EXPECT_EQ(a.endHeading, -0.125f);
    EXPECT_EQ(a.restrictionList, 1u);
    EXPECT_EQ(a.database, &map.db);
    EXPECT_EQ(ContourOf(a), (std::vector<Point>{{1000, 1000}, {2000, 1000}, {3000, 1000}}));

    EXPECT_EQ(IndexOf(*graph, b.first), 1u);
    EXPECT_EQ(IndexOf(*graph, b.second), 2u);
    EXPECT_EQ(b.type, RoadInfo(5) | FeatureInfo::DownhillBit);
    // Road 1 has the points 0 to 2, and the arc runs backwards along them, so it begins at index
    // 2.
    EXPECT_EQ(b.firstPoint, 2u);
    // Travel from the far end starts where the written arc ended, facing the opposite way, so the
    // new start heading is the old end heading turned round, and the other way about.
    EXPECT_EQ(b.startHeading, TurnedRound(-1.25f));
    EXPECT_EQ(b.endHeading, TurnedRound(-1.5f));
    EXPECT_EQ(b.restrictionList, 2u);
    EXPECT_EQ(ContourOf(b), (std::vector<Point>{{3000, 1000}, {3000, 2000}, {3000, 3000}}));
    // Two arcs with two ends each make four entries. Node 1, where both arcs meet, has two of them
    // and the outer nodes have one each.
    for (const AStar::CNode& node : graph->Nodes()) EXPECT_EQ(node.arcs.size(), &node == b.first ? 2u : 1u);
}

TEST(RoutingTables, ExtendedRoadTypesFollowTheSignalGapsInMadeOrder) {
    AStarExtraInfo extra;
    extra.signalNodes = {1};
    // The types form two pairs, 0 with 1 and 2 with 3, each a road and the same road downhill.
    // ThreeNodes uses these positions as its type indexes, so the order here must match it.
    const std::vector<ExtendedRoadTypeRecord> types = {
        TypeRecord(RoadInfo(5), 1), TypeRecord(RoadInfo(5) | FeatureInfo::DownhillBit, 0),
        TypeRecord(RoadInfo(3), 3, 7.5f, true), TypeRecord(RoadInfo(3) | FeatureInfo::DownhillBit, 2, 7.5f, true)};
    extra.types = types;
    TOpened map(MakeMap({}, kRoads, {}, Tables(ThreeNodes, extra)));
    const auto graph = Load(map.db);

    ASSERT_TRUE(graph->ArcsHoldExtendedTypes());
    ASSERT_EQ(graph->ExtendedRoadTypes()->size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        const Router::TExtendedRoadType& t = (*graph->ExtendedRoadTypes())[i];
        EXPECT_EQ(t.featureInfo.Value(), types[i].featureInfo);
        EXPECT_EQ(t.reverseIndex, types[i].reverseIndex);
        EXPECT_EQ(t.weight, types[i].limits[0]);
        EXPECT_EQ(t.hazmat, types[i].hazmat);
    }
    // Road 0's arc takes node 0's type, road 1's node 1's (the backward one).
    EXPECT_EQ(graph->Arcs()[0].type, 2u);
    // The arc of road 1 was written with type 0 forwards and 1 backwards, and it is loaded from
    // the far end. With extended types present, the arc holds the index, and ArcFeatureInfo looks
    // up the actual feature info.
    EXPECT_EQ(graph->Arcs()[1].type, 1u);
    EXPECT_EQ(graph->ArcFeatureInfo(graph->Arcs()[1]).Value(), RoadInfo(5) | FeatureInfo::DownhillBit);
    EXPECT_TRUE(graph->Nodes()[1].flags & AStar::NodeFlag::TrafficSignals);
    EXPECT_FALSE(graph->Nodes()[0].flags & AStar::NodeFlag::TrafficSignals);
}

TEST(RoutingTables, WithoutTable12SignalsComeFromMapObjects) {
    // Only the first object should mark a node. The second is a signal halfway along road 0, where
    // there is no node, and the third stands on node 2 but is a bus stop type and not a signal.
    const std::vector<TSignal> signals = {{{3000, 1000}, "trf"}, {{2000, 1000}, "trf"}, {{3000, 3000}, "bus"}};
    TOpened map(MakeMap({}, kRoads, signals, Tables(ThreeNodes, std::nullopt)));
    const auto graph = Load(map.db);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bool(graph->Nodes()[i].flags & AStar::NodeFlag::TrafficSignals), i == 1) << i;
}

TEST(RoutingTables, OlderFilesConvertRouteFlagsAndTheNoPedestriansBit) {
    // Bit 29 alone says no pedestrians. allClosed sets bits 21 to 30 together, the one pattern for
    // which the bit is believed in version 7.0.
    constexpr uint32_t noPedestrians = 1u << 29, allClosed = noPedestrians | 1u << 21 | 0x7Fu << 22 | 1u << 30;
    struct Case {
        uint16_t major, minor;
        uint32_t stored, loaded;
    } cases[] = {
        {8, 0, 0x080000C3, 0x080000C3},          // feature info as stored
        {7, 1, 3 | noPedestrians, 0x080000C3},   // route flags: road type 3, no pedestrians
        {7, 0, 3 | noPedestrians, 0x000000C3},   // 7.0 set the bit on roads pedestrians may use
        {7, 0, 3 | allClosed, 0x780000C3},       // unless the road is closed to all
        {6, 2, 3 | noPedestrians, 0x000000C3},
        {6, 2, 3 | 1u << 8, 0x000008C3},         // one-way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " " << std::hex << c.stored);
        Ovm1TestMap map;
        map.header.major = c.major;
        map.header.minor = c.minor;
        // Each listing gets the same stored type, so it does not matter from which node an arc is
        // loaded.
        auto network = [&](const std::vector<uint64_t>& ids) {
            AStarNetwork n = ThreeNodes(ids);
            for (AStarNode& node : n.nodes)
                for (AStarListing& arc : node.arcs) arc.type = c.stored;
            return n;
        };
        TOpened opened(MakeMap(map, kRoads, {}, Tables(network, AStarExtraInfo{})));
        const auto graph = Load(opened.db);
        for (const AStar::CArc& arc : graph->Arcs()) EXPECT_EQ(arc.type, c.loaded);
    }
}

TEST(RoutingTables, MetreFilesMultiplyNodesBy32) {
    struct Case {
        int32_t x;
        // The product must fit in 32 bits. 67108863 * 32 = 2147483616 fits, and one more metre
        // gives 2^31, which does not. On the negative side -67108864 * 32 is exactly the lowest
        // 32-bit number and loads, so the limits are not symmetric.
        uint32_t code;
    } cases[] = {{100, 0}, {-100, 0}, {67108863, 0}, {67108864, 10}, {-67108864, 0}, {-67108865, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Ovm1TestMap map;
        // Point format 2 is the one with coordinates in metres; loading multiplies them by 32 to
        // get map units.
        map.info.pointFormat = 2;
        map.info.extent = {0, 0, 100000, 100000};
        auto network = [&](const std::vector<uint64_t>&) {
            AStarNetwork n;
            n.nodes = {{c.x, -50, {}}};
            return n;
        };
        TOpened opened(MakeMap(map, {}, {}, Tables(network, std::nullopt)));
        std::unique_ptr<CRoadGraph> graph;
        EXPECT_EQ(CodeOf([&] { graph = Load(opened.db); }), c.code);
        // Runs for the coordinates that fit, so c.x * 32 cannot overflow here. The y value is -50
        // * 32 = -1600.
        if (graph) {
            EXPECT_EQ(graph->Nodes()[0].position, Point(c.x * 32, -1600));
        }
    }
}

// Bad indexes and values are corrupt (10); a table that ends early, or a count that the
// rest of the table cannot hold, is the end of the data (3).
TEST(RoutingTables, BadTablesGiveResultsAndNoGraph) {
    using Change = std::function<void(AStarNetwork&, AStarExtraInfo&)>;
    using Damage = std::function<void(Bytes& table10, Bytes& table12)>;
    // Arc 0 is listed first under node 0, the listing that the loader uses. The copy under node 1
    // is skipped, and one case damages that copy to show that skipped listings are checked too.
    auto arc0 = [](AStarNetwork& n) -> AStarListing& { return n.nodes[0].arcs[0]; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        // Edits the network before it is turned into bytes, for tables that have the right form
        // but a wrong value. Most wrong indexes are just one past the end: there are 3 nodes, 2
        // restriction lists and 4 types.
        Change change;
        // Edits the finished bytes, for faults that the table writer cannot produce, such as
        // overlong numbers, counts far beyond the data, and tables cut short.
        Damage damage;
        // Zero marks odd input that must still load: a huge but finite heading, and an arc count
        // in table 12 that does not match the arcs.
        uint32_t code;
    } cases[] = {
        {"other node past the nodes", [&](AStarNetwork& n, AStarExtraInfo&) { arc0(n).otherNode = 3; }, {}, 10},
        {"restriction list past the lists", [&](AStarNetwork& n, AStarExtraInfo&) { arc0(n).restrictionList = 3; },
         {}, 10},
        {"skipped listing with a bad list", [&](AStarNetwork& n, AStarExtraInfo&) { n.nodes[1].arcs[0].restrictionList = 3; },
         {}, 10},
        {"signal past the nodes", [](AStarNetwork&, AStarExtraInfo& e) { e.signalNodes = {1, 3}; }, {}, 10},
        {"marker 0", [](AStarNetwork&, AStarExtraInfo& e) { e.marker = 0; }, {}, 10},
        {"type index past the types", [&](AStarNetwork& n, AStarExtraInfo&) { arc0(n).typeIndex = 4; }, {}, 10},
        {"reverse index past the types", [](AStarNetwork&, AStarExtraInfo& e) { (*e.types)[2].reverseIndex = 4; },
         {}, 10},
        {"an arc of one point", [&](AStarNetwork& n, AStarExtraInfo&) { arc0(n).pointCount = 1; }, {}, 10},
        {"a heading that is not a number", [&](AStarNetwork& n, AStarExtraInfo&) { arc0(n).endHeading = nan; }, {}, 10},
        {"an infinite heading",
         [&](AStarNetwork& n, AStarExtraInfo&) { arc0(n).startHeading = std::numeric_limits<float>::infinity(); }, {},
         10},
        {"huge headings load", [&](AStarNetwork& n, AStarExtraInfo&) { arc0(n).startHeading = 3e38f; }, {}, 0},
        {"huge arc count of table 12 loads", [](AStarNetwork&, AStarExtraInfo& e) { e.arcCount = 0xFFFFFFFF; }, {}, 0},
        {"overlong node count", {}, [](Bytes& t, Bytes&) { t = FromHex("80 80 80 80 80 01"); }, 10},
        {"overlong road id", {}, [](Bytes& t, Bytes&) { t = FromHex("01 00 00 00 01 00 00 00 80 80 80 80 80 80 80 80 80 80 01 00 00 00 00 00 00 00 00 00 00 00"); }, 10},
        {"huge node count", {}, [](Bytes& t, Bytes&) { t = FromHex("ff ff ff ff 0f 00 00"); }, 3},
        {"huge restriction list count", {}, [](Bytes& t, Bytes&) { t = FromHex("00 ff ff ff ff 0f"); }, 3},
        {"huge code count", {}, [](Bytes& t, Bytes&) { t = FromHex("00 01 ff ff ff ff 0f"); }, 3},
        {"huge arc count", {}, [](Bytes& t, Bytes&) { t = FromHex("01 00 00 00 ff ff ff ff 0f"); }, 3},
        {"huge signal count", {}, [](Bytes&, Bytes& e) { e = FromHex("00 00 ff ff ff ff 0f"); }, 3},
        {"huge type count", {}, [](Bytes&, Bytes& e) { e = FromHex("00 00 00 01 ff ff ff ff ff ff ff ff 0f"); }, 3},
        {"table 10 cut short", {}, [](Bytes& t, Bytes&) { t.resize(t.size() - 3); }, 3},
        {"table 10 cut inside a node", {}, [](Bytes& t, Bytes&) { t.resize(3); }, 3},
        {"table 12 cut inside the types", {}, [](Bytes&, Bytes& e) { e.resize(e.size() - 20); }, 3},
        {"table 12 without the arc type indexes", {}, [](Bytes&, Bytes& e) { e.resize(e.size() - 2); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tables = [&](Ovm1Builder& b, const std::vector<uint64_t>& ids) {
            AStarNetwork network = ThreeNodes(ids);
            AStarExtraInfo extra;
            extra.signalNodes = {1};
            extra.types = std::vector<ExtendedRoadTypeRecord>{TypeRecord(RoadInfo(5), 1), TypeRecord(RoadInfo(5), 0),
                                                              TypeRecord(RoadInfo(3), 3), TypeRecord(RoadInfo(3), 2)};
            // Runs before both tables are made, so a change to the network reaches table 12 as
            // well, which is written from the same network.
            if (c.change) c.change(network, extra);
            Bytes t10 = AStarNetworkTable(network), t12 = AStarExtraTable(network, extra);
            if (c.damage) c.damage(t10, t12);
            b.AddTable(10, t10);
            b.AddTable(12, t12);
        };
        TOpened map(MakeMap({}, kRoads, {}, tables));
        std::unique_ptr<CRoadGraph> graph;
        EXPECT_EQ(CodeOf([&] { graph = Load(map.db); }), c.code);
        // When the constructor throws, the assignment does not take place, so the pointer is still
        // null and no half-loaded graph is left behind.
        EXPECT_EQ(graph != nullptr, c.code == 0);
    }
}

// A wrong stretch of points does not stop the graph from loading. It is found when the contour of
// the arc is asked for, as the road itself is read at that point.
TEST(RoutingTables, ArcStretchesOutsideTheRoadAreCorrupt) {
    struct Case {
        const char* what;
        // Used as a switch: 1 is replaced by the real identifier of road 0, which is known only
        // while the tables are made, and 0 stays as "no road".
        uint64_t roadId;  // 1: road 0's identifier
        // Road 0 has three points. Starting at 1 with 3 points would need index 3, and starting at
        // 0xFFFFFFFF would wrap to a small index if added in 32 bits; both must be refused.
        // Without a road the two numbers are not used, and the contour is the straight line
        // between the nodes.
        uint32_t firstPoint, pointCount;
        uint32_t code;
        std::vector<Point> points;
    } cases[] = {
        {"forwards", 1, 0, 3, 0, {{1000, 1000}, {2000, 1000}, {3000, 1000}}},
        {"past the end", 1, 1, 3, 10, {}},
        {"far past the end", 1, 0xFFFFFFFF, 3, 10, {}},
        {"backwards from the middle", 1, 1, 3, 10, {}},
        {"too long", 1, 0, 5, 10, {}},
        {"without a road", 0, 7, 3, 0, {{1000, 1000}, {3000, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto network = [&](const std::vector<uint64_t>& ids) {
            AStarNetwork n;
            n.nodes = {{1000, 1000, {}}, {3000, 1000, {}}};
            AStarArc a;
            a.second = 1;
            a.roadId = c.roadId ? ids[0] : 0;
            a.firstPoint = c.firstPoint;
            a.pointCount = c.pointCount;
            AddArc(n, a);
            return n;
        };
        TOpened map(MakeMap({}, kRoads, {}, Tables(network, AStarExtraInfo{})));
        // Outside CodeOf on purpose: loading has to succeed in each case, and an exception here
        // fails the test.
        const auto graph = Load(map.db);
        std::vector<Point> points;
        // If the contour throws, points keeps its empty value, which is what the failing cases
        // expect.
        EXPECT_EQ(CodeOf([&] { points = ContourOf(graph->Arcs()[0]); }), c.code);
        EXPECT_EQ(points, c.points);
    }
}

namespace {

// The "_R" text of restriction codes: two units each, low bits set so that no unit is 0.
std::u16string Restrictions(std::initializer_list<uint32_t> codes) {
    // The length is given because the text starts with a zero unit, which would otherwise end the
    // literal at once.
    std::u16string text(u"\0_R=", 4);
    for (uint32_t code : codes) {
        // Each unit carries 15 bits of the code above its set low bit, the upper half first. The
        // code 44 gives the units 1 and 44 * 2 + 1 = 89. Codes must stay below 2^30, or their
        // upper bits are lost.
        text.push_back(char16_t(((code >> 15) << 1) | 1));
        text.push_back(char16_t(((code & 0x7FFF) << 1) | 1));
    }
    return text;
}

// The tables of a graph: each arc under both of its nodes with the type of travel from
// there, the extended types and the signal nodes.
AStarNetwork NetworkOf(const CRoadGraph& graph, AStarExtraInfo& extra) {
    // The graph must hold extended types, since the pointer is used without a check and arc.type
    // is taken as an index into the list.
    const auto& types = *graph.ExtendedRoadTypes();
    AStarNetwork network;
    // Nodes are copied in the graph's order, so the indexes from IndexOf are valid in the new
    // table too.
    for (const AStar::CNode& node : graph.Nodes()) network.nodes.push_back({node.position.x, node.position.y, {}});
    network.restrictionLists = graph.RestrictionLists();
    for (const AStar::CArc& arc : graph.Arcs()) {
        // An arc stores the type for one direction only; the type for the other direction is found
        // through the reverse index.
        const uint32_t reverse = types[arc.type].reverseIndex;
        AddArc(network, {.first = uint32_t(IndexOf(graph, arc.first)),
                         .second = uint32_t(IndexOf(graph, arc.second)),
                         .length = arc.length,
                         .forwardType = types[arc.type].featureInfo.Value(),
                         .backwardType = types[reverse].featureInfo.Value(),
                         .roadId = arc.roadId,
                         .firstPoint = arc.firstPoint,
                         .pointCount = arc.pointCount,
                         .startHeading = arc.startHeading,
                         .endHeading = arc.endHeading,
                         .restrictionList = arc.restrictionList,
                         .forwardTypeIndex = arc.type,
                         .backwardTypeIndex = reverse});
    }
    for (size_t i = 0; i < graph.Nodes().size(); ++i)
        if (graph.Nodes()[i].flags & AStar::NodeFlag::TrafficSignals) extra.signalNodes.push_back(uint32_t(i));
    // Creates the empty list inside the optional first, as the loop below adds to it through the
    // pointer.
    extra.types.emplace();
    for (const Router::TExtendedRoadType& t : types) {
        ExtendedRoadTypeRecord r;
        r.featureInfo = t.featureInfo.Value();
        r.reverseIndex = t.reverseIndex;
        // The order of the limits is fixed by the table: weight stands first, where TypeRecord
        // also puts it.
        r.limits = {t.weight, t.axleload, t.doubleaxleload, t.tripleaxleload, t.height, t.width, t.length};
        r.hazmat = t.hazmat;
        extra.types->push_back(r);
    }
    return network;
}

std::vector<uint32_t> ListOf(const CRoadGraph& graph, const AStar::CArc& arc) {
    // List numbers start at 1, with 0 meaning none, so one is subtracted before indexing.
    return arc.restrictionList ? graph.RestrictionLists()[arc.restrictionList - 1] : std::vector<uint32_t>{};
}

}  // namespace

// A graph built from the roads of a map, written as tables and loaded again: each arc comes
// back from its lower node, with the same length, headings, types, restriction list and
// points (reversed where the lower node is its second).
TEST(RoutingTables, BuiltGraphWrittenAndLoadedAgain) {
    // Four roads meet at (20000, 20000), and a one-way road leads from the east end to the south
    // end. The codes 44 and 46 share the id 5, which ties the road from the west to the road to
    // the north. The map so contains a turn restriction, a one-way road, and arcs between nodes in
    // either order.
    const std::vector<TRoad> roads = {
        {{{10000, 20000}, {15000, 20500}, {20000, 20000}}, RoadInfo(3), Restrictions({5 * 8 + 4})},  // must turn north
        {{{20000, 20000}, {20000, 30000}}, RoadInfo(3), Restrictions({5 * 8 + 6})},
        {{{20000, 20000}, {25000, 20000}, {30000, 21000}}, RoadInfo(5), u""},
        {{{20000, 10000}, {20000, 20000}}, RoadInfo(7), u""},
        {{{30000, 21000}, {30000, 10000}, {24000, 9000}, {20000, 10000}}, RoadInfo(5, FeatureInfo::OneWayBit), u""},
    };
    const std::vector<TSignal> signals = {{{20000, 20000}, "trf"}};
    // The same map with empty tables, so that the roads keep their identifiers.
    TOpened roadsOnly(MakeMap({}, roads, signals, [](Ovm1Builder& b, const std::vector<uint64_t>&) {
        // Empty tables take the place of the real ones. Tables follow the layers in the file, so
        // the roads have the same identifiers in both maps, and arcs can be matched by road.
        b.AddTable(10, Bytes{});
        b.AddTable(12, Bytes{});
    }));
    std::unique_ptr<CRoadGraph> builtGraph;
    ASSERT_EQ(CodeOf([&] {
                  builtGraph = std::make_unique<CRoadGraph>(nullptr, std::vector<CMapDataBase*>{&roadsOnly.db}, false,
                                                            true, nullptr, nullptr);
              }),
              0u);
    const CRoadGraph& built = *builtGraph;
    ASSERT_EQ(built.Arcs().size(), 5u);
    ASSERT_GE(built.RestrictionLists().size(), 3u);

    AStarExtraInfo extra;
    // NetworkOf also fills extra with the signal nodes and types, so it has to run before extra is
    // used.
    const AStarNetwork network = NetworkOf(built, extra);
    EXPECT_EQ(extra.signalNodes.size(), 1u);
    TOpened map(MakeMap({}, roads, signals, [&](Ovm1Builder& b, const std::vector<uint64_t>&) {
        AddAStarTables(b, network, extra);
    }));
    const auto loaded = Load(map.db);

    ASSERT_EQ(loaded->Nodes().size(), built.Nodes().size());
    for (size_t i = 0; i < built.Nodes().size(); ++i) {
        EXPECT_EQ(loaded->Nodes()[i].position, built.Nodes()[i].position);
        EXPECT_EQ(loaded->Nodes()[i].flags, built.Nodes()[i].flags);
        EXPECT_EQ(loaded->Nodes()[i].longitude, built.Nodes()[i].longitude);
        EXPECT_EQ(loaded->Nodes()[i].arcs.size(), built.Nodes()[i].arcs.size());
    }
    ASSERT_TRUE(loaded->ArcsHoldExtendedTypes());
    ASSERT_EQ(loaded->ExtendedRoadTypes()->size(), built.ExtendedRoadTypes()->size());
    for (size_t i = 0; i < built.ExtendedRoadTypes()->size(); ++i) {
        EXPECT_EQ((*loaded->ExtendedRoadTypes())[i], (*built.ExtendedRoadTypes())[i]);
        EXPECT_EQ((*loaded->ExtendedRoadTypes())[i].reverseIndex, (*built.ExtendedRoadTypes())[i].reverseIndex);
    }

    ASSERT_EQ(loaded->Arcs().size(), built.Arcs().size());
    size_t flippedArcs = 0;
    for (const AStar::CArc& b : built.Arcs()) {
        const size_t first = IndexOf(built, b.first), second = IndexOf(built, b.second);
        // The built graph may have an arc running from a higher node to a lower one. The loaded
        // arc then runs the other way, so its type, headings and points are compared in reverse.
        const bool flipped = first > second;
        flippedArcs += flipped;
        const AStar::CArc* l = nullptr;
        // The road alone is not a sure key, because a road can be cut into several arcs, so the
        // two nodes are compared as well, the lower one first as the loader arranges them.
        for (const AStar::CArc& candidate : loaded->Arcs())
            if (candidate.roadId == b.roadId && IndexOf(*loaded, candidate.first) == std::min(first, second) &&
                IndexOf(*loaded, candidate.second) == std::max(first, second))
                l = &candidate;
        ASSERT_NE(l, nullptr);
        SCOPED_TRACE(testing::Message() << "road " << b.roadId << " point " << b.firstPoint);
        EXPECT_EQ(l->length, b.length);
        EXPECT_EQ(l->type, flipped ? (*built.ExtendedRoadTypes())[b.type].reverseIndex : b.type);
        EXPECT_EQ(l->startHeading, flipped ? TurnedRound(b.endHeading) : b.startHeading);
        EXPECT_EQ(l->endHeading, flipped ? TurnedRound(b.startHeading) : b.endHeading);
        // Compares the contents of the lists and not their numbers.
        EXPECT_EQ(ListOf(*loaded, *l), ListOf(built, b));
        std::vector<Point> points = ContourOf(b);
        if (flipped) std::reverse(points.begin(), points.end());
        EXPECT_EQ(ContourOf(*l), points);
    }
    // Guards the test itself: without a reversed arc, the comparisons for that case would never
    // have run.
    EXPECT_GT(flippedArcs, 0u);
    EXPECT_EQ(loaded->NextRestrictionId(), built.NextRestrictionId());

    // Routes between every two nodes are the same on both graphs (the turn restrictions
    // and the one-way road included), and so are the routes made from them.
    AStar::CRouter fromRoads(nullptr, {&roadsOnly.db}, false);
    // The last argument chooses the source of the graph, true for the routing tables and false for
    // the roads, so the two routers reach the same network in different ways.
    AStar::CRouter fromTables(nullptr, {&map.db}, true);
    size_t found = 0, notConnected = 0;
    // Five nodes give 25 pairs, including each node with itself. Both directions of a pair are
    // tried, since the one-way road and the restriction make them differ.
    for (const AStar::CNode& a : built.Nodes())
        for (const AStar::CNode& b : built.Nodes()) {
            TRouterWaypoint start, end;
            start.point = a.position;
            end.point = b.position;
            uint64_t builtCost = 0, loadedCost = 0;
            const uint32_t builtCode = CodeOf([&] { fromRoads.CalculatePath(start, end, true, &builtCost, nullptr); });
            const uint32_t loadedCode =
                CodeOf([&] { fromTables.CalculatePath(start, end, true, &loadedCost, nullptr); });
            // Failing is allowed, but both graphs must fail alike, and the only code accepted is
            // 61, for a start and end that are not connected.
            ASSERT_EQ(loadedCode, builtCode);
            if (builtCode) {
                EXPECT_EQ(builtCode, 61u);
                ++notConnected;
                continue;
            }
            EXPECT_EQ(loadedCost, builtCost);
            // Equal costs could still come from different paths, so the routes made from both are
            // compared as well, point by point.
            Route builtRoute, loadedRoute;
            fromRoads.AppendPathToRoute(builtRoute);
            fromTables.AppendPathToRoute(loadedRoute);
            EXPECT_EQ(loadedRoute.Points().Points(), builtRoute.Points().Points());
            EXPECT_EQ(loadedRoute.Segments().size(), builtRoute.Segments().size());
            EXPECT_DOUBLE_EQ(loadedRoute.Distance(), builtRoute.Distance());
            ++found;
        }
    // Makes sure that the loop compared a fair number of real routes and did not pass merely
    // because the searches failed alike.
    EXPECT_GT(found, 10u);
    EXPECT_GT(notConnected, 0u);  // the one-way road's start cannot be reached from the west
}

// The fuzz target's seeds are maps whose tables load: three arcs, one traffic signal.
TEST(RoutingTables, FuzzSeedsLoad) {
    for (const auto& [name, input] : AStarFuzzSeeds()) {
        SCOPED_TRACE(name);
        const uint8_t settings = input[0];
        // A seed starts with one byte of settings and two bytes for the size of table 10, high
        // byte first: 1 and 44 mean 256 + 44 = 300. Table 10 follows, and the rest of the input is
        // table 12.
        const size_t size10 = size_t(input[1]) << 8 | input[2];
        TOpened map(AStarFuzzFile(MakeAStarFuzzMap(settings), input.data() + 3, size10, input.data() + 3 + size10,
                                  input.size() - 3 - size10));
        std::unique_ptr<CRoadGraph> graph;
        ASSERT_EQ(CodeOf([&] { graph = Load(map.db); }), 0u);
        EXPECT_EQ(graph->Arcs().size(), 3u);
        // Settings bit 4 means that the seed carries no extended types, so arcs hold indexes only
        // in network seeds without that bit.
        EXPECT_EQ(graph->ArcsHoldExtendedTypes(), name.starts_with("network") && !(settings & 4));
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(bool(graph->Nodes()[i].flags & AStar::NodeFlag::TrafficSignals), i == 1) << i;
        // Reads the points of each arc from its road, which shows that the road identifiers in the
        // seed fit the map made for it.
        for (const AStar::CArc& arc : graph->Arcs()) EXPECT_EQ(ContourOf(arc).size(), arc.pointCount);
    }
}

// Implicit restrictions cost the square of a node's motorway arcs: a hub of 3000 of them is
// refused instead of costing minutes and gigabytes; a junction of four is prepared.
TEST(RoutingTables, HubsOfThousandsOfMotorwayArcsAreRefused) {
    // The square is 16 for four arcs and 9000000 for 3000, so a limit on the hub has to fall
    // somewhere between the two.
    for (uint32_t arms : {4u, 3000u}) {
        SCOPED_TRACE(arms);
        auto network = [arms](const std::vector<uint64_t>& ids) {
            AStarNetwork n;
            n.nodes.push_back({1000, 1000, {}});
            for (uint32_t i = 0; i < arms; ++i) {
                n.nodes.push_back({2000 + int32_t(i), 2000, {}});
                AStarArc a;
                a.first = i + 1;
                a.second = 0;
                // Type 0 with the one-way bit makes each arm a motorway arc that leads into the
                // hub at node 0.
                a.forwardType = a.backwardType = RoadInfo(0, FeatureInfo::OneWayBit);
                // The arms share one road, as the test never reads their points and just needs an
                // identifier that exists.
                a.roadId = ids[0];
                a.startHeading = float(i % 2);  // every other pair turns back sharply
                a.endHeading = float(i % 2) * 3;
                AddArc(n, a);
            }
            return n;
        };
        TOpened map(MakeMap({}, kRoads, {}, Tables(network, AStarExtraInfo{})));
        std::unique_ptr<CRoadGraph> graph;
        EXPECT_EQ(CodeOf([&] { graph = Load(map.db); }), arms > 4 ? 10u : 0u);
        if (graph) {
            // The tables contain no restriction lists here, so those found were made by the loader
            // from the motorway arcs.
            EXPECT_GT(graph->RestrictionLists().size(), 0u);
        }
    }
}

// A route end beside a loaded arc listed under its later node (its points backwards from
// the first point index) finds that arc and splits it in the arc's own direction.
TEST(RoutingTables, EndsAttachToArcsListedBackwards) {
    TOpened map(MakeMap({}, kRoads, {}, Tables(ThreeNodes, std::nullopt)));
    const auto graph = Load(map.db);
    OrvalisTest::TTestRouter router;
    // The profile is set by force so that it is compiled; the default compiled profile has no
    // costs for road types.
    ASSERT_EQ(router.SetProfile(RouteProfile(), true), 0);
    TCompiledRouteProfile profile = router.CompiledProfile();
    TRouterWaypoint end;
    // 160 map units at 32 to the metre are the 5 m. The height 2500 lies between the road's points
    // at 3000 and 2000.
    end.point = Point(3160, 2500);  // 5 m east of road 1, between its first two points
    const AStar::CArc& b = graph->Arcs()[1];
    const AStar::TNearestArc nearest = graph->FindNearestArc(end, profile, false, false);
    EXPECT_EQ(nearest.arc, &b);
    // Segments are counted along the arc, which starts at (3000, 1000): segment 0 reaches to 2000
    // and segment 1 to 3000. Counted along the road's own points it would be segment 0.
    EXPECT_EQ(nearest.segment, 1u);
    const AStar::CNode* node = graph->AttachEnd(end, profile, false, false);
    // The new node is the foot of the perpendicular on the road, so it keeps the height of the end
    // and takes the road's x of 3000.
    EXPECT_EQ(node->position, Point(3000, 2500));
    ASSERT_EQ(graph->EndAttachments().size(), 1u);
    const AStar::TEndAttachment& split = *graph->EndAttachments()[0];
    EXPECT_EQ(split.splitArc, &b);
    // The cut at 2500 appears as the last point of the first part and the first point of the
    // second, so the two parts join without a gap, both in the direction of the arc.
    EXPECT_EQ(ContourOf(*split.firstArc), (std::vector<Point>{{3000, 1000}, {3000, 2000}, {3000, 2500}}));
    EXPECT_EQ(ContourOf(*split.secondArc), (std::vector<Point>{{3000, 2500}, {3000, 3000}}));
    graph->RemoveEndAttachments(profile);
    // Removing the attachments must restore the arc lists of both nodes to their sizes after
    // loading, two at node 1 and one at node 2, so that the graph can serve the next search.
    EXPECT_EQ(b.first->arcs.size(), 2u);
    EXPECT_EQ(b.second->arcs.size(), 1u);
}
