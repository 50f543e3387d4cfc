// The routing data of the contraction-hierarchy router, read from map files made by the
// test writer: profile chains of tables 11, 14 and 16, nodes and arcs with their costs and
// road geometry, tiles of one network, the fixed caches, profile selection and damaged
// tables.

#include <gtest/gtest.h>

#include <memory>

#include "OpenedMap.h"
#include "Ovm1ContractionHierarchyMap.h"
#include "ResultCode.h"
#include "RouteProfileTestSupport.h"
#include "mapdata/MapObject.h"
#include "routing/routers/ContractionHierarchyRouter.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using Router::CContractionHierarchyRouter;
using TArc = Router::CContractionHierarchyRouterForProfile::TArc;

namespace {

using TOpened = RoutingTest::TOpenedMap;

const uint32_t kRoad = FeatureInfo(FeatureType(3)).Value();
const uint32_t kOneWay = FeatureInfo::OneWayBit;
const uint32_t kWrongWay = FeatureInfo::WrongWayBit;

// Road 0 has four points, one more than arc 0 uses, so a reader that ignores the arc's point range
// gives a visibly different line.
std::vector<Ovm1Object> Roads() {
    return {Ovm1Object::Line({{1000, 1000}, {2000, 1000}, {3000, 1000}, {3000, 2000}}),
            Ovm1Object::Line({{3000, 1000}, {3000, 3000}}), Ovm1Object::Line({{3000, 3000}, {1000, 1000}})};
}

// Three nodes: road arcs 0 (node 0 to 1, points 0 to 2 of road 0), 1 (node 1 to 2, a
// one-way road stored against its direction), 2 (a loop at node 2, one-way against its
// direction), a shortcut 3 over arcs 0 and 1, and two profile records (car, walk).
ChNetwork Network(uint16_t table, const std::vector<uint64_t>& ids) {
    ChNetwork n;
    n.table = table;
    // Only table 16 makes use of the network and tile numbers; routers of the other tables report
    // network 0.
    n.networkId = 5;
    n.tile = 1;
    ChProfileRecord r;
    r.profile = RoutingTest::ProfileXml(RouteProfile(RouteProfileType::Car));
    // Arcs name these lists counting from 1, and 0 means no list. Arc 0 gets {8}, arc 1 gets {10,
    // 59} and arc 2 gets none, which is read back as a null pointer.
    r.restrictionLists = {{1 * 8 + 0}, {1 * 8 + 2, 7 * 8 + 3}};
    // The y of node 1 is -1000 although the roads meet at y = 1000. Node coordinates are stored
    // apart from the road geometry, and the negative value shows that their sign survives.
    r.nodes = {{1000, 1000, {ChRef::Arc(0), ChRef::Arc(3)}},
               {3000, -1000, {ChRef::Arc(0), ChRef::Arc(1)}},
               {3000, 3000, {ChRef::Arc(1), ChRef::Arc(2)}}};
    const uint32_t types[] = {kRoad, kRoad | kOneWay | kWrongWay, kRoad | kOneWay | kWrongWay};
    const size_t ends[][2] = {{0, 1}, {1, 2}, {2, 2}};
    for (size_t i = 0; i < 3; ++i) {
        // Lengths 1000 to 1002 and stored values 7 to 9 differ from arc to arc, so a mix-up of
        // fields or records shows in the checks.
        ChArc a{.start = ChRef::Node(ends[i][0]), .end = ChRef::Node(ends[i][1]), .length = uint32_t(1000 + i),
                .restrictionList = uint32_t(i < 2 ? i + 1 : 0), .type = types[i], .stored = uint8_t(7 + i)};
        // Table 11 refers to a road object of the map itself and picks a range of its points. The
        // other tables keep roads in the record and use the whole line, so their arcs carry only
        // an index into r.roads.
        if (table == 11) {
            a.road = ids[i];
            a.pointCount = i == 0 ? 3 : 2;
        } else {
            a.roadObject = i;
        }
        r.arcs.push_back(a);
    }
    // The length is the sum of the two arcs, 1000 + 1001. The cost of a shortcut is stored in the
    // file, whereas a road arc gets its cost from the profile when it is read.
    r.arcs.push_back({.start = ChRef::Node(0), .end = ChRef::Node(2), .length = 2001, .first = ChRef::Arc(0),
                      .second = ChRef::Arc(1), .cost = 5000});
    if (table != 11) r.roads = Roads();
    // Both records start with the same nodes and arcs; afterwards only the profile of the second
    // is replaced, so record 0 is car and record 1 is walk.
    n.records = {r, r};
    n.records[1].profile = RoutingTest::ProfileXml(RouteProfile(RouteProfileType::Walk));
    return n;
}

// The change runs on the finished network just before it is written, so a test can damage or
// extend one detail and keep the rest valid. Major version 8 is the default; 7 selects the older
// form of the arc types.
ChTestMap Map(uint16_t table, int width = 4, std::function<void(ChNetwork&)> change = nullptr,
              uint16_t major = 8) {
    Ovm1TestMap map;
    map.header.positionWidth = uint8_t(width);
    map.header.major = major;
    return MakeChMap(map, Roads(), [&](const std::vector<uint64_t>& ids) {
        ChNetwork n = Network(table, ids);
        if (change) change(n);
        return n;
    });
}

std::unique_ptr<CContractionHierarchyRouter> MakeRouter(std::vector<CMapDataBase*> dbs, int32_t kind) {
    return std::make_unique<CContractionHierarchyRouter>(nullptr, dbs, kind);
}

std::vector<Point> PointsOf(const Contour& contour) {
    std::vector<Point> points;
    for (size_t i = 0; i < contour.PointCount(); ++i) points.push_back(contour.Point(i).ToPoint());
    return points;
}

// Overwrites bytes of a built map.
void Patch(Bytes& bytes, uint64_t at, const char* hex) {
    const Bytes patch = FromHex(hex);
    // Bytes are replaced in place and none are inserted, so the positions in the layout stay
    // valid. The patch must end within the map.
    std::copy(patch.begin(), patch.end(), bytes.begin() + ptrdiff_t(at));
}

}  // namespace

TEST(ContractionHierarchyData, NodesArcsAndRoadsOfEachKind) {
    for (uint16_t table : {uint16_t(11), uint16_t(14), uint16_t(16)}) {
        for (int width : {4, 5}) {
            SCOPED_TRACE(testing::Message() << "table " << table << " width " << width);
            ChTestMap map = Map(table, width);
            const ChLayout layout = map.layout;
            // Only the bytes are moved out of the map; the layout was copied before and is what
            // the checks below use.
            TOpened opened(std::move(map.bytes));
            auto router = MakeRouter({&opened.db}, table);
            auto& data = router->ForProfile();
            EXPECT_EQ(router->GetRouterType(), RouterType::ContractionHierarchy);
            EXPECT_FALSE(router->CanSetProfile());
            EXPECT_FALSE(router->SupportsDynamicRouting());
            // Without a known driving side, turns across the traffic cost a plain turn.
            RouteProfile car(RouteProfileType::Car);
            EXPECT_EQ(*router->GetBuiltInProfile(0), car);
            car.crossTrafficTurnTime = car.turnTime;
            EXPECT_EQ(router->Profile(), car);
            EXPECT_EQ(router->GetBuiltInProfileCount(), 2u);
            EXPECT_EQ(router->NetworkId(), table == 16 ? 5 : 0);

            // Tiled references hold the tile above the file-position bytes.
            const auto& arcs = layout.arcs[0];
            const auto& nodes = layout.nodes[0];
            if (table == 16) {
                // With a width of 4 the tile number starts at bit 32, so an arc at offset 100 of
                // tile 1 has the reference 2^32 + 100. With a width of 5 it starts at bit 40.
                EXPECT_EQ(arcs[0] >> (8 * width), 1u);
            }
            EXPECT_EQ(arcs[0] >> (8 * width + 16), 0u);

            auto node = data.GetNode(int64_t(nodes[1]), false);
            ASSERT_TRUE(node);
            EXPECT_EQ(node->x, 3000);
            EXPECT_EQ(node->y, -1000);
            EXPECT_EQ(node->arcs, (std::vector<int64_t>{int64_t(arcs[0]), int64_t(arcs[1])}));

            auto arc = data.GetArc(int64_t(arcs[0]), false);
            ASSERT_TRUE(arc);
            EXPECT_EQ(arc->start, int64_t(nodes[0]));
            EXPECT_EQ(arc->end, int64_t(nodes[1]));
            EXPECT_EQ(arc->length, 1000);
            ASSERT_TRUE(arc->restrictions);
            EXPECT_EQ(*arc->restrictions, std::vector<int32_t>{8});
            EXPECT_EQ(arc->featureInfo.Value(), kRoad);
            EXPECT_EQ(arc->stored, 7);
            EXPECT_FALSE(arc->IsShortcut());
            const auto& compiled = router->CompiledProfile();
            // The expected cost comes from the router's own compiled profile, so this checks that
            // the type and length reach the calculation, not the cost formula.
            EXPECT_EQ(arc->cost, compiled.ArcCost(0, FeatureInfo::FromValue(kRoad), 1000, false, true));
            EXPECT_LT(arc->cost, TCompiledRouteProfile::kNotAllowed);
            const std::vector<Point> road0 = {{1000, 1000}, {2000, 1000}, {3000, 1000}, {3000, 2000}};
            EXPECT_EQ(PointsOf(data.ArcGeometry(*arc)),
                      table == 11 ? std::vector<Point>(road0.begin(), road0.begin() + 3) : road0);
            if (table == 16) {
                EXPECT_EQ(uint64_t(arc->road) >> (8 * width), 1u);
            }

            // A one-way road stored against its direction is seen backwards, so it can be
            // used; as a loop it cannot.
            auto oneWay = data.GetArc(int64_t(arcs[1]), false);
            // The expected type lacks the wrong-way bit, because arc 1 is turned round on reading.
            // Turning round the loop at node 2 would lead from the same node to the same node, so
            // its bit keeps it closed.
            EXPECT_EQ(oneWay->cost, compiled.ArcCost(0, FeatureInfo::FromValue(kRoad | kOneWay), 1001, false, true));
            EXPECT_LT(oneWay->cost, TCompiledRouteProfile::kNotAllowed);
            EXPECT_EQ(oneWay->restrictions->size(), 2u);
            EXPECT_EQ(data.GetArc(int64_t(arcs[2]), false)->cost, TCompiledRouteProfile::kNotAllowed);
            EXPECT_EQ(data.GetArc(int64_t(arcs[2]), false)->restrictions, nullptr);

            auto shortcut = data.GetArc(int64_t(arcs[3]), false);
            EXPECT_TRUE(shortcut->IsShortcut());
            EXPECT_EQ(shortcut->firstSubArc, int64_t(arcs[0]));
            EXPECT_EQ(shortcut->secondSubArc, int64_t(arcs[1]));
            EXPECT_EQ(shortcut->cost, 5000u);
            // A shortcut stands for two other arcs and has no road of its own, so asking for its
            // geometry is an error. Callers must expand it first.
            EXPECT_EQ(CodeOf([&] { data.ArcGeometry(*shortcut); }), 15u);

            // Four different arcs were read once each. The single hit is the second request for
            // arc 2, made to look at its restrictions.
            EXPECT_EQ(data.ArcsRead(), 4);
            EXPECT_EQ(data.ArcsFoundInCache(), 1);
            // Pointer equality shows that the cache hands out the same object again, not an equal
            // copy.
            EXPECT_EQ(data.GetArc(int64_t(arcs[0]), false), arc);
            EXPECT_EQ(data.ArcsFoundInCache(), 2);
            EXPECT_EQ(data.NodesRead(), 1);
            // No path has been calculated on this router yet, so there is no geometry to give.
            EXPECT_EQ(CodeOf([&] { router->GetPathGeometry(*std::make_unique<Contour>(), nullptr); }), 7u);
        }
    }
}

TEST(ContractionHierarchyData, ConstructionFailures) {
    // Stands for a failure whose exact code is left open; it is compared with c.code only and is
    // never expected from CodeOf.
    constexpr uint32_t kAnyFailure = ~0u;
    struct Case {
        const char* name;
        std::function<void(ChNetwork&)> change;
        uint32_t code;
        size_t profiles;
    } cases[] = {
        {"two profiles", nullptr, 0, 2},
        {"first record shorter than 10 bytes", [](ChNetwork& n) { n.records[0].length = 9; }, 6, 0},
        {"version 1 ends the chain", [](ChNetwork& n) { n.records[0].version = 1; }, 0, 1},
        {"version 3", [](ChNetwork& n) { n.records[1].version = 3; }, 0, 2},
        {"version 4", [](ChNetwork& n) { n.records[1].version = 4; }, 11, 0},
        {"profile text beyond the record", [](ChNetwork& n) { n.records[0].length = 12; }, 10, 0},
        {"next record beyond the table", [](ChNetwork& n) { n.records[0].next = 1u << 30; }, 10, 0},
        {"profile XML that does not parse", [](ChNetwork& n) { n.records[1].profile = "<Orval"; }, kAnyFailure, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map reader walks the chain too, and may refuse the file first.
        const Bytes bytes = Map(11, 4, c.change).bytes;
        // The router keeps a pointer to the database inside opened. Declared first, opened is
        // destroyed last and so outlives the router.
        std::unique_ptr<TOpened> opened;
        std::unique_ptr<CContractionHierarchyRouter> router;
        const uint32_t code = CodeOf([&] {
            opened = std::make_unique<TOpened>(bytes);
            router = MakeRouter({&opened->db}, 11);
        });
        if (c.code == kAnyFailure) {
            EXPECT_NE(code, 0u);  // the XML reader's own code
        } else {
            EXPECT_EQ(code, c.code);
        }
        // The router stays null when opening or construction throws, so the profile count is
        // compared only for cases that succeed.
        if (router) {
            EXPECT_EQ(router->GetBuiltInProfileCount(), c.profiles);
        }
    }

    TOpened opened(Map(11).bytes);
    EXPECT_EQ(CodeOf([&] { MakeRouter({}, 11); }), 15u);
    EXPECT_EQ(CodeOf([&] { MakeRouter({&opened.db}, 14); }), 7u);  // the map has no table 14

    Ovm1TestMap metres;
    // A map with this point format is refused with the same code as a map that lacks the table.
    metres.info.pointFormat = 2;
    TOpened inMetres(MakeChMap(metres, Roads(), [](const std::vector<uint64_t>& ids) { return Network(11, ids); }).bytes);
    EXPECT_EQ(CodeOf([&] { MakeRouter({&inMetres.db}, 11); }), 7u);
}

TEST(ContractionHierarchyData, DamagedRestrictionLists) {
    // The lists follow the first record's header at P + L; bytes written over them.
    struct Case {
        // Each byte of a varint carries seven bits, and its top bit announces another byte. ff ff
        // ff ff 0f thus holds 28 + 4 one bits, which is 2^32 - 1. Such a count must be refused
        // before memory is set aside for it.
        const char* hex;
        uint32_t code;
    } cases[] = {
        {"ff ff ff ff 0f", 10},        // 2^32 - 1 lists
        {"01 ff ff ff ff 0f", 10},     // one list of 2^32 - 1 codes
        {"ff ff ff ff ff ff", 10},     // a varint of six bytes
        {"01 02 80 80 80 80 80", 10},  // a code of more than five bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        ChTestMap map = Map(11);
        const uint64_t p = map.layout.recordStarts[0];
        // The record begins with L as four bytes, highest first: 00 00 01 02 would be 258. The
        // value is read from the built map because L changes with the length of the profile text.
        const uint64_t l = uint64_t(map.bytes[p]) << 24 | uint64_t(map.bytes[p + 1]) << 16 |
                           uint64_t(map.bytes[p + 2]) << 8 | map.bytes[p + 3];
        Patch(map.bytes, p + l, c.hex);
        TOpened opened(std::move(map.bytes));
        EXPECT_EQ(CodeOf([&] { MakeRouter({&opened.db}, 11); }), c.code);
    }
}

TEST(ContractionHierarchyData, DamagedNodesAndArcs) {
    struct Case {
        const char* name;
        bool node;
        size_t index;
        // In node 0 the x and y of 1000 take two bytes each, which puts the arc count at 4. In arc
        // 0 two node references of four bytes come first, then the length of 1000 in two bytes at
        // 8, then the list number at 10.
        uint64_t at;  // bytes into the record
        const char* hex;
        uint32_t code;
    } cases[] = {
        {"node: 2^32 - 1 arcs", true, 0, 4, "ff ff ff ff 0f", 10},
        {"node: overlong x", true, 0, 0, "ff ff ff ff ff ff", 10},
        {"arc: restriction list 3 of 2", false, 0, 10, "03", 10},
        {"arc: length beyond int32", false, 0, 8, "ff ff ff ff 0f", 10},
        {"arc: start node in no source", false, 3, 0, "00 00 00 00", 0},  // read, found only when followed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChTestMap map = Map(11);
        const uint64_t p = map.layout.recordStarts[0];
        // In an untiled table a reference is the distance from the start of the record, so adding
        // p gives the position in the file.
        const uint64_t ref = c.node ? map.layout.nodes[0][c.index] : map.layout.arcs[0][c.index];
        Patch(map.bytes, p + ref + c.at, c.hex);
        TOpened opened(std::move(map.bytes));
        auto router = MakeRouter({&opened.db}, 11);
        auto& data = router->ForProfile();
        // The casts to void give both branches of the conditional the same type, as a node pointer
        // and an arc pointer have none in common.
        EXPECT_EQ(CodeOf([&] { c.node ? (void)data.GetNode(int64_t(ref), false) : (void)data.GetArc(int64_t(ref), false); }),
                  c.code);
    }

    ChTestMap map = Map(11);
    // Counted from the start of the first record to the end of the file, so this value used as a
    // reference points at the first byte that no longer exists.
    const uint64_t tableLength = map.bytes.size() - map.layout.recordStarts[0];
    TOpened opened(std::move(map.bytes));
    auto router = MakeRouter({&opened.db}, 11);
    auto& data = router->ForProfile();
    // References past the table, and temporary ones while no route's end is attached.
    EXPECT_EQ(CodeOf([&] { data.GetArc(int64_t(tableLength), false); }), 10u);
    EXPECT_EQ(CodeOf([&] { data.GetNode(int64_t(tableLength) + 100, false); }), 10u);
    // A record cut by the end of the file.
    EXPECT_EQ(CodeOf([&] { data.GetArc(int64_t(tableLength) - 2, false); }), 3u);
    // References 0 to 8 are set aside for the temporary nodes and arcs of attached waypoints. The
    // second argument chooses the answer when nothing is found: false raises code 61, true returns
    // null.
    for (int64_t ref : {0, 3, 8}) {
        EXPECT_EQ(CodeOf([&] { data.GetArc(ref, false); }), 61u);
        EXPECT_EQ(data.GetArc(ref, true), nullptr);
    }
    for (int64_t ref : {0, 6}) EXPECT_EQ(data.GetNode(ref, true), nullptr);
}

TEST(ContractionHierarchyData, PointRangeOutsideTheRoad) {
    // The road has points 0 to 3. The ranges ask for one point too many, run over the end from the
    // last point, start beyond the end with a count of 0, and start very far out.
    for (auto range : {std::pair{0u, 5u}, {3u, 2u}, {5u, 0u}, {0xFFFFFFu, 2u}}) {
        const auto [first, count] = range;
        SCOPED_TRACE(testing::Message() << first << " " << count);
        ChTestMap map = Map(11, 4, [&](ChNetwork& n) {
            n.records[0].arcs[0].firstPoint = range.first;
            n.records[0].arcs[0].pointCount = range.second;
        });
        const int64_t ref = int64_t(map.layout.arcs[0][0]);
        TOpened opened(std::move(map.bytes));
        auto router = MakeRouter({&opened.db}, 11);
        // Reading the arc succeeds even with a bad range, since the range is compared with the
        // road only when the geometry is asked for.
        auto arc = router->ForProfile().GetArc(ref, false);
        EXPECT_EQ(CodeOf([&] { router->ForProfile().ArcGeometry(*arc); }), 10u);
    }
}

TEST(ContractionHierarchyData, OnlyTheFirstDatabaseOfAnUntiledKind) {
    for (uint16_t table : {uint16_t(11), uint16_t(14)}) {
        // The first map is left with one profile and the second has two, so a count of 1 below
        // proves that nothing was taken from the second.
        TOpened first(Map(table, 4, [](ChNetwork& n) { n.records.pop_back(); }).bytes);
        TOpened second(Map(table).bytes);
        auto router = MakeRouter({&first.db, &second.db}, table);
        EXPECT_EQ(router->Sources().size(), 1u);
        EXPECT_EQ(router->GetBuiltInProfileCount(), 1u);
    }
}

TEST(ContractionHierarchyData, TilesOfOneNetwork) {
    for (int width : {4, 5}) {
        SCOPED_TRACE(width);
        const int shift = 8 * width;
        // Builds one tile of the given network. The extra references are appended to the arcs of
        // node 0 in the car record, behind its own two.
        auto tile = [&](uint16_t number, uint32_t network, std::vector<ChRef> extraArcs) {
            return Map(16, width, [&](ChNetwork& n) {
                n.tile = number;
                n.networkId = network;
                for (const ChRef& r : extraArcs) n.records[0].nodes[0].arcs.push_back(r);
            });
        };
        // The neighbouring tiles have to be built before the first one, because its node lists
        // references that are known only once their layouts exist.
        ChTestMap second = tile(2, 5, {});
        ChTestMap other = tile(3, 6, {});
        const uint64_t intoSecond = second.layout.arcs[0][1];
        const uint64_t intoOther = other.layout.arcs[0][1];
        EXPECT_EQ(intoSecond >> shift, 2u);
        ChTestMap first = tile(1, 5, {ChRef::Raw(intoSecond), ChRef::Raw(intoOther)});
        TOpened a(std::move(first.bytes)), b(std::move(second.bytes)), c(std::move(other.bytes));
        // The tile of network 6 stands between the two of network 5. It is passed over, so tile 2
        // becomes the second source although its database is the third.
        auto router = MakeRouter({&a.db, &c.db, &b.db}, 16);
        ASSERT_EQ(router->Sources().size(), 2u);
        EXPECT_EQ(router->Sources()[1].tileNumber, 2);
        auto& data = router->ForProfile();
        auto node = data.GetNode(int64_t(first.layout.nodes[0][0]), false);
        ASSERT_EQ(node->arcs.size(), 4u);
        auto arc = data.GetArc(node->arcs[2], false);
        // The reference leads into the other tile, and the nodes and the road of the arc read
        // there carry tile number 2 as well.
        EXPECT_EQ(arc->start, int64_t(second.layout.nodes[0][1]));
        EXPECT_EQ(uint64_t(arc->road) >> shift, 2u);
        EXPECT_EQ(PointsOf(data.ArcGeometry(*arc)), (std::vector<Point>{{3000, 1000}, {3000, 3000}}));
        // Tile 3 exists in an opened map but belongs to another network, so a reference to it is
        // treated as not found.
        EXPECT_EQ(CodeOf([&] { data.GetArc(node->arcs[3], false); }), 61u);
        EXPECT_EQ(data.GetArc(node->arcs[3], true), nullptr);
        EXPECT_EQ(data.GetNode(int64_t(other.layout.nodes[0][0]), true), nullptr);
    }
}

TEST(ContractionHierarchyData, TiledHeaderBounds) {
    // Twelve bytes is the shortest header accepted. Eleven is too short, and 2^30 reaches far
    // beyond the end of the file.
    for (auto [length, code] : {std::pair{12u, 0u}, {11u, 10u}, {1u << 30, 10u}}) {
        SCOPED_TRACE(length);
        const uint32_t written = length;
        TOpened opened(Map(16, 4, [&](ChNetwork& n) { n.headerLength = written; }).bytes);
        EXPECT_EQ(CodeOf([&] { MakeRouter({&opened.db}, 16); }), code);
    }
}

TEST(ContractionHierarchyData, OlderFilesStoreRouteFlags) {
    const uint32_t flags = 0x2345;
    // Below major version 8 the type field holds route flags, which have to be converted on
    // reading; taking them directly as a feature value would give the wrong road type.
    ChTestMap map = Map(11, 4, [&](ChNetwork& n) { n.records[0].arcs[0].type = flags; }, 7);
    const int64_t ref = int64_t(map.layout.arcs[0][0]);
    TOpened opened(std::move(map.bytes));
    auto router = MakeRouter({&opened.db}, 11);
    EXPECT_EQ(router->ForProfile().GetArc(ref, false)->featureInfo.Value(), FeatureInfo::FromRouteFlags(flags).Value());
}

TEST(ContractionHierarchyData, CacheBucketsDisplaceTheSmallestReference) {
    ChTestMap map = Map(11);
    const int64_t ref = int64_t(map.layout.arcs[0][0]);
    TOpened opened(std::move(map.bytes));
    auto router = MakeRouter({&opened.db}, 11);
    auto& data = router->ForProfile();
    const auto original = data.GetArc(ref, false);
    const TArc copy = *original;
    // References that differ by a multiple of this number fall into the same bucket, which lets
    // the test fill one bucket on purpose. A bucket has eight slots.
    constexpr int64_t buckets = 50021;
    // Seven more fill the bucket; the eighth displaces the smallest reference, the arc.
    for (int64_t k = 1; k <= 8; ++k) {
        // Only the reference is set, as the cache places and finds arcs by it alone.
        auto other = std::make_shared<TArc>();
        other->reference = ref + k * buckets;
        EXPECT_EQ(data.CacheArc(other), other);
        if (k < 8) {
            EXPECT_EQ(data.GetArc(ref, false), original);
        }
    }
    // The counter is taken after the arc has been displaced, so the next request has to read the
    // file once more and return a new object with equal contents.
    const int reads = data.ArcsRead();
    const auto again = data.GetArc(ref, false);
    EXPECT_EQ(data.ArcsRead(), reads + 1);
    EXPECT_NE(again, original);
    EXPECT_EQ(again->reference, copy.reference);
    EXPECT_EQ(again->start, copy.start);
    EXPECT_EQ(again->cost, copy.cost);
    EXPECT_EQ(again->road, copy.road);
    // It took the slot of the next smallest, ref + buckets; the others stay.
    const int hits = data.ArcsFoundInCache();
    for (int64_t k = 2; k <= 8; ++k) EXPECT_TRUE(data.GetArc(ref + k * buckets, false));
    EXPECT_EQ(data.ArcsFoundInCache(), hits + 7);
    EXPECT_EQ(data.ArcsRead(), reads + 1);
}

TEST(ContractionHierarchyData, SelectingBuiltInProfiles) {
    TOpened opened(Map(14).bytes);
    auto router = MakeRouter({&opened.db}, 14);
    const auto* before = &router->ForProfile();
    EXPECT_EQ(router->ForProfile().RoutingLayerName(), String(u"_route"));
    router->SelectBuiltInProfile(0);
    // Choosing the profile already in use keeps its routing data in place, together with the
    // caches it holds.
    EXPECT_EQ(&router->ForProfile(), before);
    router->SelectBuiltInProfile(1);
    EXPECT_EQ(router->GetBuiltInProfileIndex(), 1u);
    EXPECT_EQ(router->ForProfile().RoutingLayerName(), String(u"_route1"));
    EXPECT_EQ(router->Profile().name, "walk");
    // The router and the data for the selected profile must use one compilation; equal serial
    // numbers show that the costs of both come from the same tables.
    EXPECT_EQ(router->CompiledProfile().serialNumber, router->ForProfile().CompiledProfile().serialNumber);
    EXPECT_EQ(*router->GetBuiltInProfile(1), RouteProfile(RouteProfileType::Walk));
    // An index past the last profile gives null when asked for, but an error when selected, and
    // the failed selection leaves the current profile unchanged.
    EXPECT_EQ(router->GetBuiltInProfile(2), nullptr);
    EXPECT_EQ(CodeOf([&] { router->SelectBuiltInProfile(2); }), 6u);
    EXPECT_EQ(router->GetBuiltInProfileIndex(), 1u);
}

// The fuzz target's seeds hold working networks, so that fuzzing starts from records the
// router reads.
TEST(ContractionHierarchyData, FuzzSeedsHoldWorkingNetworks) {
    for (const auto& [name, seed] : ChFuzzSeeds()) {
        SCOPED_TRACE(name);
        // The first byte of a seed holds the settings: bit 0 chooses table 16 instead of 11, and
        // bit 1 a position width of 5 instead of 4. The remaining bytes are the content.
        const uint8_t settings = seed[0];
        TOpened opened(ChFuzzFile(settings, seed.data() + 1, seed.size() - 1));
        auto router = MakeRouter({&opened.db}, settings & 1 ? 16 : 11);
        EXPECT_EQ(router->GetBuiltInProfileCount(), 2u);  // the second, of version 1, ends the chain
        auto& data = router->ForProfile();
        // The first node follows the header and the two restriction lists.
        const int64_t tile = settings & 1 ? int64_t(2) << (settings & 2 ? 40 : 32) : 0;
        bool found = false;
        // The place of the node is not known here, so it is searched for, starting after the
        // temporary references 0 to 8. Wrong offsets may raise errors or yield other nodes;
        // coordinates and arc count identify the right one.
        for (int64_t offset = 9; offset < 200 && !found; ++offset) {
            std::shared_ptr<Router::CContractionHierarchyRouterForProfile::TNode> node;
            if (CodeOf([&] { node = data.GetNode(tile | offset, true); }) == 0 && node && node->x == 1000 &&
                node->y == 1000 && node->arcs.size() == 3) {
                found = true;
                EXPECT_EQ(PointsOf(data.ArcGeometry(*data.GetArc(node->arcs[0], false))),
                          (std::vector<Point>{{1000, 1000}, {2000, 1000}, {3000, 1000}}));
            }
        }
        // Without this check a seed in which the node is never found would pass silently, as the
        // geometry is compared only inside the loop.
        EXPECT_TRUE(found);
    }
}

// A road reference that names no record: the database's own answer ends the call.
TEST(ContractionHierarchyData, RoadTheDatabaseCannotLoad) {
    for (uint16_t table : {uint16_t(11), uint16_t(14)}) {
        SCOPED_TRACE(table);
        ChTestMap map = Map(table, 4, [](ChNetwork& n) {
            // For table 14 the arc names its road by an index into the record's roads. Clearing
            // that index leaves the raw reference 3 to be used.
            n.records[0].arcs[0].roadObject.reset();
            n.records[0].arcs[0].road = 3;  // inside the header
        });
        const int64_t ref = int64_t(map.layout.arcs[0][0]);
        TOpened opened(std::move(map.bytes));
        auto router = MakeRouter({&opened.db}, table);
        auto arc = router->ForProfile().GetArc(ref, false);
        // The expected code is obtained by loading the same position directly. Reference 3 is a
        // position in the file for table 11, but counts from the start of the record for table 14.
        EXPECT_EQ(CodeOf([&] { router->ForProfile().ArcGeometry(*arc); }),
                  CodeOf([&] { opened.db.LoadObject(table == 11 ? 3 : uint64_t(map.layout.recordStarts[0] + 3)); }));
        // Needed beside the comparison above, which would also hold if both calls succeeded with
        // code 0.
        EXPECT_NE(CodeOf([&] { router->ForProfile().ArcGeometry(*arc); }), 0u);
    }
}
