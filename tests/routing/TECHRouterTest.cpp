// The TECH router's routing data read from tables 15 and 17 of map files made by the test
// writer: headers of every version, tile blocks and their references, node, arc, road and
// hub-label records, the node and arc caches, built-in profiles, and damaged tables.

#include <gtest/gtest.h>

#include <memory>

#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"
#include "ResultCode.h"
#include "RouteProfileTestSupport.h"
#include "base/FileInputStream.h"
#include "formats/ovm1/Database.h"
#include "geometry/Path.h"
#include "mapdata/MapObject.h"
#include "routing/routers/TECHRouter.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using Router::CTECHRouter;
using Router::CTECHRouterForProfile;
using Router::THubLabels;

namespace {

constexpr uint32_t kRoadWord = (5u << 6) | 3;  // a plain route of road type 5

// Two roads: road 0 both ways (nodes 0 along its points, 1 against them), road 1 one way
// and closed to through traffic (node 2, impassable). Arcs 0 -> 2 and 2 -> 1, and a
// shortcut 0 -> 1 over both. Node 0 has hub labels.
std::shared_ptr<Ovm1TechNetwork> SmallNetwork(uint32_t costBase = 0) {
    // Each call makes a network of its own, so a test may change it freely. costBase raises nodes
    // 0 and 1 only: with 1000 they cost 1300, while node 2 keeps the 0xFFFFFFFF that marks it
    // impassable.
    auto n = std::make_shared<Ovm1TechNetwork>();
    n->roads = {{Ovm1Object::Line({{1000, 1000}, {2000, 1000}}).WithFeature(kRoadWord).WithLabel(u"Main"), 0, 1, 3, {}},
                {Ovm1Object::Line({{2000, 1000}, {2000, 3000}}).WithFeature(kRoadWord), 2, {}, {}, {}}};
    // Each node gives its road, cost, flags, outgoing arcs, incoming arcs and label index. The arc
    // lists must agree with the ends of the arcs below: arc 1 runs 2 -> 1, so it stands in the
    // outgoing list of node 2 and the incoming list of node 1.
    n->nodes = {{0, 300 + costBase, 0, {0, 2}, {}, 0},
                {0, 300 + costBase, 2, {}, {1, 2}, {}},
                {1, 0xFFFFFFFF, 1, {1}, {0}, {}}};
    // The shortcut's cost is the sum of the two arcs it names, 70 + 5000 = 5070, and its pair
    // holds their indexes in this list.
    n->arcs = {{0, 2, 70, {}}, {2, 1, 5000, {}}, {0, 1, 5070, std::pair<size_t, size_t>{0, 1}}};
    // Forward and backward lists differ in length, so swapping them would show. 0xFFFFFFFF is the
    // largest value a label field takes; the damage test tries one more.
    n->labels = {{{{0, 0, 0, 0}, {7, 123456, 0xFFFFFFFF, 99}}, {{3, 1, 2, 3}}}};
    return n;
}

struct TOpened {
    explicit TOpened(const Bytes& bytes)
        : file(bytes), stream(file.Path(), 65536, 32), db(std::make_unique<CType1MapDataBase>(stream, 1)) {}
    // The order of these members matters: they are built from top to bottom, the stream opening
    // the file's path and the database reading through the stream, and destroyed in reverse.
    TempFile file;
    FileInputStream stream;
    std::unique_ptr<CType1MapDataBase> db;
};

// Settings of one map file to be written and the places its records ended up at. A test changes
// the fields first, then calls Build, and only then asks for placements or references.
struct TTechMap {
    uint32_t format = 4;
    bool tiled = false;
    int width = 4;
    size_t profiles = 1;
    Ovm1TechTable table;
    std::vector<std::shared_ptr<const Ovm1TechNetwork>> networks{SmallNetwork()};

    // Takes the networks over into the table only here, so a test may replace them up to the call.
    // The callback captures sections by reference and has to run while this function is active.
    Bytes Build() {
        Ovm1TestMap map;
        map.header.positionWidth = uint8_t(width);
        std::vector<Ovm1RouteSection> sections;
        for (size_t i = 0; i < profiles; i++) {
            RouteProfile p(i == 0 ? RouteProfileType::Car : RouteProfileType::Walk);
            sections.push_back({nullptr, RoutingTest::ProfileXml(p), 0, {}, {}});
        }
        table.networks = networks;
        map.extra = [&](Ovm1Builder& b) { b.AddTable(tiled ? 17 : 15, TurnExpandedTable(sections, format, tiled, table)); };
        return map.Build();
    }
    // Offsets in a placement count from the profile's own record, whose position in the file is
    // record; a byte in the file is thus at record plus the offset.
    const Ovm1TechPlacement& Placement(size_t profile = 0) const { return table.placements->at(profile); }
    // A node or arc reference as the tiled tables store it.
    int64_t Ref(uint64_t offset) const {
        // The tile number goes above the position bits: tile 3 with a width of 4 and offset 0x100
        // gives 3 << 32 | 0x100 = 0x300000100. Without tiles the reference is the bare offset.
        return int64_t(tiled ? (uint64_t(table.tileNumber) << (8 * width)) | offset : offset);
    }
};

// The router gets a plain pointer to a database that opened still owns, so opened has to outlive
// the router and is declared before it in the tests.
std::unique_ptr<CTECHRouter> Open(TOpened& opened, bool tiled) {
    return std::make_unique<CTECHRouter>(nullptr, std::vector<CMapDataBase*>{opened.db.get()}, tiled ? 17 : 15);
}

}  // namespace

TEST(TECHRouter, ReadsNodesArcsRoadsAndLabelsOfEveryVersionAndTiling) {
    struct Case {
        uint32_t format;
        bool tiled;
        int width;
        uint16_t tile;
    } cases[] = {{0, false, 4, 0}, {1, false, 5, 0}, {2, false, 4, 0}, {3, false, 4, 0}, {4, false, 5, 0},
                 {4, true, 4, 3}, {4, true, 5, 0x1234}, {3, true, 5, 9}, {1, true, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " tiled " << c.tiled << " width " << c.width);
        TTechMap m;
        m.format = c.format;
        m.tiled = c.tiled;
        m.width = c.width;
        m.table.hubLabelFlag = 1;
        m.table.networkId = 5;
        m.table.tileNumber = c.tile;
        TOpened opened(m.Build());
        auto router = Open(opened, c.tiled);
        EXPECT_EQ(router->GetRouterType(), RouterType::Tech);
        EXPECT_EQ(router->Version(), int32_t(c.format));
        EXPECT_EQ(router->NetworkId(), c.tiled ? 5 : 0);
        CTECHRouterForProfile& data = router->ForProfile();
        // A tiled reference has 16 bits of tile number above the position: 16 + 5 * 8 = 56 or 16 +
        // 4 * 8 = 48. Without tiles the router reports 0.
        EXPECT_EQ(data.ReferenceWidth(), c.tiled ? (c.width == 5 ? 56 : 48) : 0);
        const Ovm1TechPlacement& at = m.Placement();

        const auto node = data.GetNode(m.Ref(at.nodes[0]), false);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->reference, m.Ref(at.nodes[0]));
        EXPECT_EQ(node->road, m.Ref(at.roads[0]));
        EXPECT_EQ(node->cost, 300u);
        EXPECT_EQ(node->flags, 0);
        EXPECT_EQ(node->out, (std::vector<int64_t>{m.Ref(at.arcs[0]), m.Ref(at.arcs[2])}));
        EXPECT_TRUE(node->in.empty());
        const auto closed = data.GetNode(m.Ref(at.nodes[2]), false);
        EXPECT_EQ(closed->cost, 0xFFFFFFFFu);
        EXPECT_EQ(closed->flags, CTECHRouterForProfile::kClosed);
        EXPECT_EQ(data.GetNode(m.Ref(at.nodes[1]), false)->flags, CTECHRouterForProfile::kReversed);

        const auto shortcut = data.GetArc(m.Ref(at.arcs[2]), false);
        EXPECT_EQ(shortcut->from, m.Ref(at.nodes[0]));
        EXPECT_EQ(shortcut->to, m.Ref(at.nodes[1]));
        EXPECT_EQ(shortcut->cost, 5070u);
        EXPECT_EQ(shortcut->first, m.Ref(at.arcs[0]));
        EXPECT_EQ(shortcut->second, m.Ref(at.arcs[1]));
        const auto plain = data.GetArc(m.Ref(at.arcs[1]), false);
        EXPECT_EQ(plain->cost, 5000u);
        EXPECT_EQ(plain->first, 0);
        EXPECT_EQ(plain->second, 0);

        THubLabels labels;
        data.ReadHubLabels(m.Ref(at.nodes[0]), labels);
        if (c.format >= 3) {
            ASSERT_EQ(labels.forward.size(), 2u);
            EXPECT_EQ(labels.forward[1].node, 7u);  // hub; then cost, time, distance
            EXPECT_EQ(labels.forward[1].cost, 123456u);
            EXPECT_EQ(labels.forward[1].value1, 0xFFFFFFFFu);
            EXPECT_EQ(labels.forward[1].value2, 99u);
            ASSERT_EQ(labels.backward.size(), 1u);
            EXPECT_EQ(labels.backward[0].value2, 3u);
        } else {
            EXPECT_TRUE(labels.Empty());  // versions below 3 never have labels
        }
        // The object still holds node 0's labels in versions 3 and 4, so an empty result shows
        // that the call clears what it is given.
        data.ReadHubLabels(m.Ref(at.nodes[2]), labels);  // impassable: no reference stored
        EXPECT_TRUE(labels.Empty());

        const auto road = data.RoadObjectOfNode(node->road);
        EXPECT_EQ(road->Label().View(), std::u16string_view(u"Main"));
        // The attribute _p names the road's two nodes, the one along its points first, in plain
        // offsets without the tile number that Ref would add.
        EXPECT_EQ(std::u16string(road->StringAttributes().Attribute(Text(u"_p")).View()),
                  std::u16string(u"") + std::u16string(String(std::to_string(at.nodes[0]) + "," +
                                                               std::to_string(at.nodes[1])).View()));
        // Version 4 stores the feature value as it is. Version 3 holds route flags, and versions
        // up to 2 are resolved through the routing layer and the road's attributes, so the same
        // word is turned into a value in three different ways.
        FeatureInfo expected = FeatureInfo::FromValue(kRoadWord);
        if (c.format <= 2)
            expected = FeatureInfo::FromLayerAndType(String("_route"), road->StringAttributes(), kRoadWord);
        else if (c.format == 3)
            expected = FeatureInfo::FromRouteFlags(kRoadWord);
        EXPECT_EQ(road->GetFeatureInfo().Value(), expected.Value());
    }
}

// The profile count rules the chain of records: three records with a count of 1 give one profile,
// while two records with a count of 3 end in code 10. Extra bytes in a header or tile block are
// passed over.
TEST(TECHRouter, HeadersAndProfileChains) {
    struct Case {
        const char* what;
        std::function<void(TTechMap&)> change;
        uint32_t code;
        size_t profiles;
    } cases[] = {
        {"two profiles", [](TTechMap& m) { m.profiles = 2; }, 0, 2},
        {"version 5", [](TTechMap& m) { m.format = 5; }, 16, 0},
        {"a chain shorter than the count", [](TTechMap& m) { m.table.profileCount = 3, m.profiles = 2; }, 10, 0},
        {"a chain longer than the count", [](TTechMap& m) { m.table.profileCount = 1, m.profiles = 3; }, 0, 1},
        {"no profiles", [](TTechMap& m) { m.profiles = 0; }, 6, 0},
        {"a huge profile count, version 0", [](TTechMap& m) { m.format = 0, m.table.profileCount = uint64_t(1) << 60; }, 10, 0},
        {"skipped header bytes", [](TTechMap& m) { m.table.headerExtra = Bytes(13, 0xEE); }, 0, 1},
        {"skipped tile bytes", [](TTechMap& m) { m.tiled = true, m.table.tileExtra = Bytes(5, 0xEE); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTechMap m;
        c.change(m);
        TOpened opened(m.Build());
        std::unique_ptr<CTECHRouter> router;
        // On failure the assignment never happens and router stays null, which the next line uses
        // to skip the checks that need an open router.
        EXPECT_EQ(CodeOf([&] { router = Open(opened, m.tiled); }), c.code);
        if (!router) continue;
        EXPECT_EQ(router->GetBuiltInProfileCount(), c.profiles);
        EXPECT_EQ(router->GetBuiltInProfile(c.profiles), nullptr);
        EXPECT_EQ(CodeOf([&] { router->SelectBuiltInProfile(c.profiles); }), 6u);
        EXPECT_EQ(router->GetBuiltInProfile(0)->name, RouteProfile(RouteProfileType::Car).name);
    }
}

TEST(TECHRouter, TheHubLabelFlagCountsOnlyWhenOne) {
    for (uint16_t flag : {0, 1, 2}) {
        SCOPED_TRACE(flag);
        TTechMap m;
        m.table.hubLabelFlag = flag;
        TOpened opened(m.Build());
        auto router = Open(opened, false);
        EXPECT_EQ(router->Sources()[0].hubLabels, flag == 1);
        THubLabels labels;
        router->ForProfile().ReadHubLabels(m.Placement().nodes[0], labels);
        EXPECT_EQ(labels.Empty(), flag != 1);
        // The node record is read the same whatever the flag.
        EXPECT_EQ(router->ForProfile().GetNode(m.Placement().nodes[1], false)->in.size(), 2u);
    }
}

TEST(TECHRouter, TheOuterRouterAndItsProfiles) {
    TTechMap m;
    m.profiles = 2;
    // The second network costs 1000 more, so a node cost of 1300 instead of 300 shows which
    // profile's record was read.
    m.networks = {SmallNetwork(), SmallNetwork(1000)};
    TOpened opened(m.Build());
    auto router = Open(opened, false);
    EXPECT_FALSE(router->CanSetProfile());
    EXPECT_FALSE(router->SupportsDynamicRouting());
    EXPECT_EQ(router->SetProfile(RouteProfile(), true), 7);
    Contour contour;
    EXPECT_EQ(CodeOf([&] { router->GetPathGeometry(contour, nullptr); }), 7u);
    // Without a known driving side, cross-traffic turns cost a plain turn.
    EXPECT_EQ(router->Profile().crossTrafficTurnTime, router->Profile().turnTime);
    EXPECT_EQ(router->ForProfile().RoutingLayerName().View(), std::u16string_view(u"_route"));

    CTECHRouterForProfile* first = &router->ForProfile();
    // Reads one node so that a counter stands at 1: had the reselection below made new routing
    // data, it would be back at 0.
    first->GetNode(m.Placement(0).nodes[0], false);
    router->SelectBuiltInProfile(0);  // the selected one: nothing changes
    EXPECT_EQ(&router->ForProfile(), first);
    EXPECT_EQ(first->Counters()[1], 1);

    router->SelectBuiltInProfile(1);
    EXPECT_EQ(router->GetBuiltInProfileIndex(), 1u);
    EXPECT_EQ(router->Profile().name, RouteProfile(RouteProfileType::Walk).name);
    EXPECT_EQ(router->ForProfile().RoutingLayerName().View(), std::u16string_view(u"_route1"));
    CTECHRouterForProfile& second = router->ForProfile();
    EXPECT_EQ(second.Counters(), (std::array<int32_t, 4>{0, 0, 0, 0}));
    // Profile 1's references count from its own record.
    const auto node = second.GetNode(m.Placement(1).nodes[0], false);
    EXPECT_EQ(node->cost, 1300u);
    EXPECT_EQ(second.RoadObjectOfNode(node->road)->Label().View(), std::u16string_view(u"Main"));
}

// The first database's network identifier chooses which tiles are joined; identifier 0 joins
// nothing, not even another tile that also has 0.
TEST(TECHRouter, TiledNetworksUseTheTilesOfTheFirstTilesIdentifier) {
    struct Tile {
        uint32_t network;
        uint16_t tile;
    };
    struct Case {
        const char* what;
        std::vector<Tile> tiles;
        std::vector<int32_t> used;  // tile numbers of the sources
    } cases[] = {
        {"identifier 0: the first tile only", {{0, 1}, {0, 2}}, {1}},
        {"other identifiers left out", {{7, 1}, {9, 2}, {7, 3}}, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TTechMap> maps;
        std::vector<std::unique_ptr<TOpened>> files;
        std::vector<CMapDataBase*> dbs;
        for (const Tile& t : c.tiles) {
            TTechMap m;
            m.tiled = true;
            m.table.networkId = t.network;
            m.table.tileNumber = t.tile;
            files.push_back(std::make_unique<TOpened>(m.Build()));
            dbs.push_back(files.back()->db.get());
            maps.push_back(m);
        }
        CTECHRouter router(nullptr, dbs, 17);
        std::vector<int32_t> used;
        for (const auto& s : router.Sources()) used.push_back(s.tileNumber);
        EXPECT_EQ(used, c.used);
        CTECHRouterForProfile& data = router.ForProfile();
        for (const TTechMap& m : maps) {
            const bool in = std::find(used.begin(), used.end(), m.table.tileNumber) != used.end();
            const int64_t ref = m.Ref(m.Placement().nodes[0]);
            // The second argument says whether a missing record is allowed: true gives null, false
            // raises code 61.
            EXPECT_EQ(data.GetNode(ref, true) != nullptr, in);
            EXPECT_EQ(CodeOf([&] { data.GetNode(ref, false); }), in ? 0u : 61u);
            if (in) {
                EXPECT_EQ(data.LocateReference(ref).first->tileNumber, m.table.tileNumber);
            }
        }
    }
}

// The codes differ by cause: 15 for an empty list, 7 for a database without a table of the kind
// asked for, as with kind 17 on a file that holds table 15.
TEST(TECHRouter, BadDatabaseLists) {
    TTechMap m;
    TOpened opened(m.Build());
    Ovm1TestMap plain;
    TOpened without(plain.Build());
    EXPECT_EQ(CodeOf([&] { CTECHRouter(nullptr, {}, 15); }), 15u);
    EXPECT_EQ(CodeOf([&] { CTECHRouter(nullptr, {without.db.get()}, 15); }), 7u);
    EXPECT_EQ(CodeOf([&] { CTECHRouter(nullptr, {opened.db.get()}, 17); }), 7u);
    // Kind 15 reads the first database only.
    CTECHRouter router(nullptr, {opened.db.get(), without.db.get()}, 15);
    EXPECT_EQ(router.Sources().size(), 1u);
}

// Nine references go into a bucket that holds eight, so exactly one is lost when they collide and
// none when they spread out.
TEST(TECHRouter, CachesDisplaceTheSmallestReferenceOfAFullBucket) {
    struct TEntry {
        int64_t reference;
    };
    struct Case {
        size_t buckets;
        int64_t step;  // between the references put
        bool collide;
    } cases[] = {{CTECHRouterForProfile::kNodeBuckets, 10000, true},
                 {CTECHRouterForProfile::kArcBuckets, 100000, true},
                 {CTECHRouterForProfile::kArcBuckets, 10000, false}};
    for (const Case& c : cases) {
        for (bool descending : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.buckets << " step " << c.step << " descending " << descending);
            Router::TBucketCache<TEntry> cache(c.buckets);
            for (int k = 0; k < 9; k++) {
                // With a step of 10000 the ascending run puts 17, 10017 and so on up to 80017 and
                // loses 17; the descending run puts 80017 down to 17 and loses 10017, the smallest
                // held when 17 arrives.
                const int64_t r = 17 + c.step * (descending ? 8 - k : k);
                cache.Put(std::make_shared<TEntry>(TEntry{r}));
            }
            // Ascending: the ninth put displaces the first (the smallest); descending: the
            // ninth is itself the smallest of the nine, and displaces the smallest before it.
            const int64_t gone = descending ? 17 + c.step : 17;
            for (int k = 0; k < 9; k++) {
                const int64_t r = 17 + c.step * k;
                EXPECT_EQ(cache.Find(r) != nullptr, !c.collide || r != gone) << r;
            }
        }
    }
}

// A cache's table of buckets outlives it, emptied, for the next cache of its size: the
// next one finds none of the entries the last one held, and keeps its own.
TEST(TECHRouter, CachesMadeOneAfterAnotherStartEmpty) {
    struct TEntry {
        int64_t reference;
    };
    const size_t buckets = CTECHRouterForProfile::kArcBuckets;
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        Router::TBucketCache<TEntry> cache(buckets);
        // Another size at the same time takes a table of its own.
        Router::TBucketCache<TEntry> small(7);
        for (int64_t r = 0; r < 50; r++) {
            // Nothing has been put yet in this round. The second lookup asks for the keys of the
            // round before, which a table not emptied could still hold; in round 0 it also tries
            // the negative key -1.
            EXPECT_EQ(cache.Find(r * 1009 + round), nullptr);
            EXPECT_EQ(cache.Find(r * 1009 + round - 1), nullptr);
            EXPECT_EQ(small.Find(r), nullptr);
        }
        for (int64_t r = 0; r < 50; r++) {
            cache.Put(std::make_shared<TEntry>(TEntry{r * 1009 + round}));
            small.Put(std::make_shared<TEntry>(TEntry{r}));
        }
        for (int64_t r = 0; r < 50; r++) EXPECT_NE(cache.Find(r * 1009 + round), nullptr);
        // Reference 49 is put last, so no later entry can have displaced it, however full its
        // bucket is.
        EXPECT_EQ(small.Find(49)->reference, 49);
    }
}

TEST(TECHRouter, NodesReadAgainKeepTheirOpenedState) {
    // Nine closed nodes 10000 bytes apart share one bucket of the node cache: each is
    // followed by a node of 9991 bytes (2495 arc references).
    auto n = SmallNetwork();
    // 2495 references of 4 bytes make 9980 of the 9991 bytes, and the short closed node adds the 9
    // that bring the step to 10000. A change to these records has to keep that step, or the nine
    // nodes may no longer share a bucket.
    std::vector<size_t> padArcs(2495, 0);
    n->nodes.clear();
    for (int k = 0; k < 9; k++) {
        n->nodes.push_back({0, 200, 1, {}, {}, {}});
        n->nodes.push_back({0, 20000, 0, padArcs, {}, {}});
    }
    // Nodes 1 and 2 of the small network are gone and these numbers now name other records, so the
    // arcs end at node 0 and the roads drop them. Road 0 keeps node 0 as its forward node.
    for (auto& a : n->arcs) a.from = a.to = 0;
    n->roads[0].backward = {};
    n->roads[1].forward = {};
    TTechMap m;
    m.networks = {n};
    TOpened opened(m.Build());
    auto router = Open(opened, false);
    CTECHRouterForProfile& data = router->ForProfile();
    const auto& at = m.Placement().nodes;
    for (int k = 0; k < 8; k++) ASSERT_EQ((at[2 * k + 2] - at[2 * k]), 10000u);
    data.OpenNode(int64_t(at[0]));
    for (int k = 0; k < 9; k++) data.GetNode(int64_t(at[2 * k]), false);
    EXPECT_EQ(data.Counters()[1], 9);
    // The ninth displaced the first, the smallest; read again, it is still open.
    const auto first = data.GetNode(int64_t(at[0]), false);
    // The tenth read from the table shows that the node had left the cache: counter 1 counts
    // reads, counter 0 calls of GetNode.
    EXPECT_EQ(data.Counters()[1], 10);
    // The record in the file still has the closed bit, so the opened state must be kept apart from
    // the cached node and applied again when it is read.
    EXPECT_EQ(first->flags & CTECHRouterForProfile::kClosed, 0);
    EXPECT_EQ(data.GetNode(int64_t(at[2]), false)->flags & CTECHRouterForProfile::kClosed, 1);
    // Nine calls in the loop and two after it make 11; OpenNode adds none.
    EXPECT_EQ(data.Counters()[0], 11);
    // Counters are zeroed by a reset; the caches are kept.
    router->ResetSearch();
    // This is the largest of the nine references, which displacing the smallest has left in place,
    // so the call is counted but nothing is read.
    data.GetNode(int64_t(at[16]), false);
    EXPECT_EQ(data.Counters(), (std::array<int32_t, 4>{1, 0, 0, 0}));
}

TEST(TECHRouter, DamagedRecordsGiveResultCodes) {
    // Each case damages the bytes of the built file at a record of the network.
    struct Case {
        const char* what;
        // change edits the settings before the file is built, damage overwrites bytes of the built
        // file, and use does the read that must give the code; change and damage may be empty.
        std::function<void(TTechMap&)> change;
        std::function<void(Bytes&, const Ovm1TechPlacement&)> damage;
        std::function<void(CTECHRouterForProfile&, const Ovm1TechPlacement&)> use;
        uint32_t code;
    };
    const auto patch = [](Bytes& b, uint64_t at, Bytes bytes) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
    };
    const Bytes huge{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    const auto node0 = [](CTECHRouterForProfile& d, const Ovm1TechPlacement& at) { d.GetNode(int64_t(at.nodes[0]), false); };
    const auto labels0 = [](CTECHRouterForProfile& d, const Ovm1TechPlacement& at) {
        THubLabels l;
        d.ReadHubLabels(int64_t(at.nodes[0]), l);
    };
    // The code depends on what goes wrong: a node or arc reference outside the table gives 61, a
    // road reference 10, a node record that starts inside and runs past the end 3, and counts or
    // label fields out of range 10.
    const Case cases[] = {
        {"a huge outgoing count", {}, [&](Bytes& b, const Ovm1TechPlacement& at) { patch(b, at.record + at.nodes[0] + 6, huge); }, node0, 10},
        {"a huge label count", {}, [&](Bytes& b, const Ovm1TechPlacement& at) { patch(b, at.record + at.labels[0], huge); }, labels0, 10},
        {"a label count beyond the table", {}, [&](Bytes& b, const Ovm1TechPlacement& at) { patch(b, at.record + at.labels[0], {0xFF, 0xFF, 0x03}); }, labels0, 10},
        {"a label value beyond 32 bits", [](TTechMap& m) {
             auto n = SmallNetwork();
             // 2^32 is one above the largest value a label field may have, 0xFFFFFFFF, which the
             // small network already stores in a forward label.
             n->labels[0].backward[0].time = uint64_t(1) << 32;
             m.networks = {n};
         }, {}, labels0, 10},
        {"a label reference past the table", {}, [&](Bytes& b, const Ovm1TechPlacement& at) {
             // Node 0's record ends with its label reference, 4 bytes at this width, so the
             // reference lies right before node 1.
             patch(b, at.record + at.nodes[1] - 4, {0x7F, 0xFF, 0xFF, 0xFF});
         }, labels0, 10},
        {"a node past the table", {}, {}, [](CTECHRouterForProfile& d, const Ovm1TechPlacement&) { d.GetNode(int64_t(1) << 38, false); }, 61},
        {"a node record running out of the table", {}, {}, [](CTECHRouterForProfile& d, const Ovm1TechPlacement& at) {
             // The last bytes of the table read as a node; the table ends the file.
             d.GetNode(int64_t(d.LocateReference(int64_t(at.nodes[0])).first->tableEnd - int64_t(at.record) - 2), false);
         }, 3},
        {"a road in no source", {}, {}, [](CTECHRouterForProfile& d, const Ovm1TechPlacement&) { d.RoadObjectOfNode(int64_t(1) << 38); }, 10},
        {"an arc past the table", {}, {}, [](CTECHRouterForProfile& d, const Ovm1TechPlacement&) { d.GetArc(int64_t(1) << 38, false); }, 61},
        {"missing ones allowed", {}, {}, [](CTECHRouterForProfile& d, const Ovm1TechPlacement&) {
             if (d.GetArc(int64_t(1) << 38, true) || d.GetNode(-5, true)) throw Result(ErrorCode::NotFound);
         }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTechMap m;
        m.table.hubLabelFlag = 1;
        if (c.change) c.change(m);
        Bytes bytes = m.Build();
        if (c.damage) c.damage(bytes, m.Placement());
        TOpened opened(bytes);
        auto router = Open(opened, false);
        EXPECT_EQ(CodeOf([&] { c.use(router->ForProfile(), m.Placement()); }), c.code);
    }
}

// Damage to headers has to be found while the router is being constructed, so opening it is all
// that runs under CodeOf.
TEST(TECHRouter, DamagedHeadersGiveResultCodes) {
    // The router's own reading is tested: the database's list of profiles stays off.
    CType1MapDataBase::SetRouteProfileReader(nullptr);
    struct Case {
        const char* what;
        std::function<void(TTechMap&)> change;
        std::function<void(Bytes&, uint64_t record)> damage;
        uint32_t code;
    } cases[] = {
        {"a header block shorter than its fields", {}, [](Bytes& b, uint64_t r) {
             // version 4, then the block length: the record follows a 1 + 8 byte header.
             std::fill_n(b.begin() + std::ptrdiff_t(r - 8), 4, 0), b[r - 5] = 7;
         }, 10},
        {"a header block past the table", {}, [](Bytes& b, uint64_t r) { b[r - 8] = 0x7F; }, 10},
        {"a tile block shorter than its fields", [](TTechMap& m) { m.tiled = true; }, [](Bytes& b, uint64_t r) { b[r - 9] = 11; }, 10},
        {"a next offset past the table", [](TTechMap& m) { m.profiles = 2; }, [](Bytes& b, uint64_t r) {
             // The next offset starts four bytes into the first record; two profiles are written
             // so that the chain has a second record to reach.
             std::fill_n(b.begin() + std::ptrdiff_t(r + 4), 4, 0x7F);
         }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTechMap m;
        if (c.change) c.change(m);
        Bytes bytes = m.Build();
        c.damage(bytes, m.Placement().record);
        TOpened opened(bytes);
        EXPECT_EQ(CodeOf([&] { Open(opened, m.tiled); }), c.code);
    }
}
