// The navigator's choice of routing data and router, on maps of test-writer files opened as
// real map databases: which kinds each database counts for, the preferred kind of each
// router type and the fallback order, and the real routers made over the chosen data.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ovm1AStarTables.h"
#include "Ovm1ContractionHierarchyMap.h"
#include "Ovm1ObjectWriter.h"
#include "Ovm1TechGraphs.h"
#include "Ovm1TestMap.h"
#include "Ovm1TurnExpandedTable.h"
#include "ResultCode.h"
#include "RouteProfileTestSupport.h"
#include "base/FileInputStream.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "routing/route/Navigator.h"
#include "routing/route/RouteProfileXml.h"
#include "routing/routers/AStarRouter.h"
#include "routing/routers/CompactTurnExpandedRouter.h"
#include "routing/routers/ContractionHierarchyRouter.h"
#include "routing/routers/TECHRouter.h"
#include "routing/routers/TurnExpandedRouter.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// A map over map files, each written to a temporary file and opened as a map database.
struct TFileMap {
    explicit TFileMap(const std::vector<Bytes>& files) {
        auto set = std::make_shared<CMapDataBaseArray>();
        for (const Bytes& bytes : files) {
            temp.push_back(std::make_unique<TempFile>(bytes));
            auto stream = std::make_unique<FileInputStream>(temp.back()->Path(), 65536, 32);
            auto db = std::make_unique<CType1MapDataBase>(*stream, 1);
            db->SetOwnedStream(std::move(stream));
            set->Add(std::move(db));
        }
        map = std::make_shared<CMap>(std::make_shared<CEngine>(), set, 256, 256);
    }
    CMapDataBase* Db(size_t i) const { return &map->DataSet()[i]; }

    std::vector<std::unique_ptr<TempFile>> temp;  // outlives the map
    std::shared_ptr<CMap> map;
};

// A map file holding the tables of the given kinds; only their presence counts.
Bytes WithTables(const std::vector<uint16_t>& kinds) {
    Ovm1TestMap map;
    map.extra = [&](Ovm1Builder& b) {
        for (uint16_t kind : kinds) b.AddTable(kind, Bytes(16, 0));
    };
    return map.Build();
}

// A map file with a working table 11 (the contraction-hierarchy fuzz seeds' first network,
// car and walk profiles).
Bytes ContractionHierarchyFile() {
    for (const auto& [name, seed] : ChFuzzSeeds())
        if ((seed[0] & 7) == 0) return ChFuzzFile(seed[0], seed.data() + 1, seed.size() - 1);
    throw std::logic_error("no seed of table 11");
}

// A map file with a working table 13 of two roads.
Bytes TurnExpandedFile() {
    const TurnExpandedFuzzMap map = MakeTurnExpandedFuzzMap();
    Bytes bytes = map.prefix;
    const Bytes table = RoadNodeNetworkTable(TurnExpandedFuzzNetwork(map));
    bytes.insert(bytes.end(), table.begin(), table.end());
    return bytes;
}

// A map file with a working table 18 of two roads.
Bytes CompactFile() {
    Bytes bytes = MakeCompactFuzzMapPrefix();
    const Bytes table = CompactTurnExpandedBytes(CompactFuzzNetwork(bytes), bytes.size());
    bytes.insert(bytes.end(), table.begin(), table.end());
    return bytes;
}

// A map file with a working table 10 (one arc between two nodes) and, when asked, a table 11
// beside it.
Bytes AStarFile(bool withTable11) {
    Ovm1TestMap map;
    map.layers = {{"roads", {Ovm1Object::Line({{1000, 1000}, {3000, 1000}}).WithFeature(0xC3)}}};
    map.extra = [&](Ovm1Builder& b) {
        AStarNetwork network;
        network.nodes = {{1000, 1000, {}}, {3000, 1000, {}}};
        AddArc(network, {.first = 0, .second = 1, .length = 62, .forwardType = 0xC3, .backwardType = 0xC3});
        AddAStarTables(b, network, std::nullopt);
        if (withTable11) b.AddTable(11, Bytes(16, 0));
    };
    return map.Build();
}

// A map file with a tiled TECH network (table 17): one two-way road under the car profile.
Bytes TechTileFile(uint16_t tile) {
    Ovm1TestMap map;
    Ovm1TechTable table;
    table.networkId = 5;
    table.tileNumber = tile;
    table.hubLabelFlag = 1;
    const Ovm1Object road = Ovm1Object::Line({{1000, 1000}, {2000, 1000}}).WithFeature(0xC3);
    table.networks = {std::make_shared<const Ovm1TechNetwork>(FlatTech({{road, 100, 100, false, {}}}, {}))};
    std::vector<Ovm1RouteSection> sections{{nullptr, RoutingTest::ProfileXml(RouteProfile()), 0, {}, {}}};
    map.extra = [&](Ovm1Builder& b) { b.AddTable(17, TurnExpandedTable(sections, 4, true, table)); };
    return map.Build();
}

}  // namespace

// The choice among databases holding placeholder tables of the given kinds, for each router
// type: the kind chosen and which databases it spans.
TEST(NavigatorRouterChoice, KindsAndFallbackOrder) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint16_t>> files;
        RouterType type;
        int32_t kind;
        std::vector<size_t> dataBases;
    } cases[] = {
        {"nothing", {{}, {}}, RouterType::Default, 0, {}},
        {"only 11, asked for A*: the fallback", {{11}}, RouterType::StandardAStar, 11, {0}},
        {"11 in two and nothing else: none usable", {{11}, {11}}, RouterType::StandardContractionHierarchy, 0, {}},
        {"17 in two: both", {{17}, {}, {17}}, RouterType::Default, 17, {0, 2}},
        {"16 in two: both", {{16}, {16}}, RouterType::StandardContractionHierarchy, 16, {0, 1}},
        {"10 and 11 in one count as 10", {{10, 11}}, RouterType::StandardContractionHierarchy, 10, {0}},
        {"18 in two, 13 in one: 13 after 17, 15 and 18", {{18}, {18}, {13}}, RouterType::TurnExpandedAStar, 13, {2}},
        {"18 preferred when present", {{18}, {13}}, RouterType::TurnExpandedAStar, 18, {0}},
        {"13 when no 18", {{13}, {15}}, RouterType::TurnExpandedAStar, 13, {0}},
        {"default prefers 15", {{10}, {15}, {11}}, RouterType::Default, 15, {1}},
        {"TECH is the default", {{10}, {15}}, RouterType::TECH, 15, {1}},
        {"an unknown type is the default", {{10}, {15}}, RouterType(99), 15, {1}},
        {"A* preferred", {{10}, {15}}, RouterType::StandardAStar, 10, {0}},
        {"fallback: 17 before 15", {{15}, {17}}, RouterType::StandardAStar, 17, {1}},
        {"fallback: 15 before 18", {{18}, {15}}, RouterType::StandardAStar, 15, {1}},
        {"fallback: 16 before 14", {{14}, {16}}, RouterType::StandardAStar, 16, {1}},
        {"fallback: 14 before 11", {{11}, {14}}, RouterType::StandardAStar, 14, {1}},
        {"fallback: 11 before 10 in two", {{10}, {10}, {11}}, RouterType::StandardAStar, 11, {2}},
        {"15 in two is not usable", {{15}, {15}, {10}}, RouterType::Default, 10, {2}},
        // The first database counts for 13 only, so 15 lies in one database and is usable.
        {"each database counts once", {{15, 13}, {15}}, RouterType::Default, 15, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> files;
        for (const auto& kinds : c.files) files.push_back(WithTables(kinds));
        TFileMap m(files);
        const TRoutingDataChoice choice = ChooseRoutingData(*m.map, c.type);
        EXPECT_EQ(choice.kind, c.kind);
        std::vector<CMapDataBase*> expected;
        for (size_t i : c.dataBases) expected.push_back(m.Db(i));
        EXPECT_EQ(choice.dataBases, expected);
        if (c.kind == 0) {
            EXPECT_EQ(CodeOf([&] { CNavigator navigator(m.map, c.type); }), 6u);
            EXPECT_TRUE(GetBuiltInProfiles(*m.map, c.type).empty());
        }
    }
    EXPECT_EQ(CodeOf([] { CNavigator navigator(nullptr, RouterType::Default); }), 6u);
}

// Real routers over the chosen data: their family, the databases they read and the first
// route's profile.
TEST(NavigatorRouterChoice, MakesTheRouterOfTheChosenKind) {
    InstallRouteProfileReader();
    {
        SCOPED_TRACE("only 11, asked for A*: contraction hierarchy");
        TFileMap m({ContractionHierarchyFile()});
        CNavigator navigator(m.map, RouterType::StandardAStar);
        auto* router = dynamic_cast<Router::CContractionHierarchyRouter*>(&navigator.GetRouter());
        ASSERT_NE(router, nullptr);
        EXPECT_EQ(router->GetRouterType(), RouterType::StandardContractionHierarchy);
        EXPECT_EQ(router->Map(), m.map.get());
        // The router serves only its stored profiles: the first route carries its own.
        EXPECT_FALSE(router->CanSetProfile());
        EXPECT_EQ(navigator.Routes().front()->Profile(), router->Profile());
        ASSERT_EQ(navigator.GetBuiltInProfileCount(), 2u);
        EXPECT_EQ(navigator.GetRoute(0), nullptr);
        EXPECT_EQ(navigator.GetRouteCount(), 0u);
        navigator.SelectBuiltInProfile(1);
        EXPECT_EQ(navigator.GetBuiltInProfileIndex(), 1u);
        // The router's copy has its cross-traffic turns costed as plain turns.
        EXPECT_EQ(navigator.GetBuiltInProfile(1)->name, router->Profile().name);
        EXPECT_EQ(navigator.GetBuiltInProfile(2), nullptr);
        EXPECT_EQ(CodeOf([&] { navigator.SelectBuiltInProfile(2); }), 6u);
        // Routers without dynamic routing refuse traffic information.
        EXPECT_EQ(CodeOf([&] { navigator.DeleteTrafficInfo(1); }), 7u);
        // The map's profiles are those of the database, as the router read them.
        const std::vector<RouteProfile> profiles = GetBuiltInProfiles(*m.map, RouterType::Default);
        ASSERT_EQ(profiles.size(), 2u);
        EXPECT_EQ(profiles[1], *navigator.GetBuiltInProfile(1));
    }
    {
        SCOPED_TRACE("10 and 11 in one database: the stored A* graph");
        TFileMap m({AStarFile(true)});
        CNavigator navigator(m.map, RouterType::StandardContractionHierarchy);
        auto* router = dynamic_cast<AStar::CRouter*>(&navigator.GetRouter());
        ASSERT_NE(router, nullptr);
        EXPECT_EQ(router->Graph().Nodes().size(), 2u);
        EXPECT_EQ(navigator.GetCurrentRoute(), nullptr);
        // Routers taking any profile start with the car; none is stored.
        navigator.AddProfile(RouteProfile(RouteProfileType::Walk));
        EXPECT_EQ(navigator.GetBuiltInProfileCount(), 0u);
        EXPECT_EQ(navigator.GetBuiltInProfile(0), nullptr);
        EXPECT_EQ(CodeOf([&] { navigator.SelectBuiltInProfile(0); }), 7u);
        EXPECT_EQ(navigator.GetBuiltInProfileIndex(), 0u);
        // A* offers no network groups: the router's answer passes through.
        EXPECT_EQ(CodeOf([&] { navigator.PointsAreConnected({}, nullptr); }), 7u);
    }
    {
        SCOPED_TRACE("17 in two databases: TECH over both tiles");
        TFileMap m({TechTileFile(1), TechTileFile(2)});
        CNavigator navigator(m.map, RouterType::StandardAStar);
        auto* router = dynamic_cast<Router::CTECHRouter*>(&navigator.GetRouter());
        ASSERT_NE(router, nullptr);
        EXPECT_EQ(router->GetRouterType(), RouterType::TECH);
        ASSERT_EQ(router->Sources().size(), 2u);
        EXPECT_EQ(router->Sources()[0].tileNumber, 1);
        EXPECT_EQ(router->Sources()[1].tileNumber, 2);
        EXPECT_EQ(router->MapDataBases(), (std::vector<CMapDataBase*>{m.Db(0), m.Db(1)}));
    }
    {
        SCOPED_TRACE("turn-expanded A* with 18 in two and 13 in one: table 13");
        TFileMap m({WithTables({18}), WithTables({18}), TurnExpandedFile()});
        CNavigator navigator(m.map, RouterType::TurnExpandedAStar);
        auto* router = dynamic_cast<Router::CTurnExpandedRouter*>(&navigator.GetRouter());
        ASSERT_NE(router, nullptr);
        EXPECT_EQ(router->MapDataBases().front(), m.Db(2));
        EXPECT_EQ(navigator.GetRouteCount(), 0u);
        EXPECT_EQ(navigator.Waypoints().size(), 0u);
        EXPECT_EQ(navigator.Routes().front()->Profile(), RouteProfile(RouteProfileType::Car));
        // Both roads meet at (3000, 1000): one network.
        std::vector<TRouterWaypoint> points(2);
        points[0].point = Point(1500, 1000);
        points[1].point = Point(3000, 2500);
        std::vector<int32_t> groups;
        EXPECT_TRUE(navigator.PointsAreConnected(points, &groups));
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0], groups[1]);
    }
    {
        SCOPED_TRACE("turn-expanded A* with 18 in one and 13 in another: the compact network");
        TFileMap m({TurnExpandedFile(), CompactFile()});
        CNavigator navigator(m.map, RouterType::TurnExpandedAStar);
        auto* router = dynamic_cast<Router::CTurnExpandedCompactRouter*>(&navigator.GetRouter());
        ASSERT_NE(router, nullptr);
        EXPECT_EQ(router->GetRouterType(), RouterType::TurnExpandedAStar);
        EXPECT_EQ(router->Graph().NodeCount(), 4u);
    }
}
