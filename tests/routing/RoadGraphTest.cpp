// The A* road graph built from in-memory roads: nodes and arcs, turn restrictions, traffic
// signals, terrain extremes, arc lengths against GeodSolve, and connectivity against
// Boost.Graph building its own graph from the same points.

#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/SerializedMapDataBase.h"
#include "geometry/ClipRegion.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/routers/ContourLength.h"
#include "routing/routers/RoadGraph.h"
#include "ExternalTool.h"
#include "SerializedStore.h"
#include "TestRouter.h"

using namespace OrvalisCore;
using OrvalisTest::InsertMarker;
using OrvalisTest::InsertRoad;
using OrvalisTest::RoadInfo;
using AStar::CRoadGraph;

namespace {

using Roads = std::vector<std::vector<Point>>;

// Gives an empty in-memory database in Web Mercator. The caller owns it, and the tests keep that
// owner beside a reference, so the database outlives any graph built from it.
std::unique_ptr<CMemoryMapDataBase> Mercator() {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    return std::make_unique<CMemoryMapDataBase>(param);
}

// The constructor does the whole build, so roads and markers have to be inserted before this call
// and later ones are not seen. A Result thrown while building passes straight through to the
// caller. The fifth argument is the clip rectangle, null here for no clipping.
std::unique_ptr<CRoadGraph> Build(CMapDataBase& db) {
    return std::make_unique<CRoadGraph>(nullptr, std::vector<CMapDataBase*>{&db}, false, true, nullptr, nullptr);
}

// A restriction code keeps the role in its low three bits and the identifier above them, so
// Code(5, 6) is 46. In the tests below, roles 0 and 2 are the from and to arcs of a prohibited
// turn, 4 and 6 those of a mandatory one, and 3 marks an implied prohibition.
uint32_t Code(uint32_t id, uint32_t role) { return id * 8 + role; }

// The "_R" text of the codes: two units each, the low bit of each unit unused and set, so
// that no unit is zero.
std::u16string RestrictionText(const std::vector<uint32_t>& codes) {
    std::u16string text;
    for (uint32_t code : codes) {
        // The high 15 bits go first, then the low 15, so a code must stay below 2^30. Code(70000,
        // 0) is 560000, which splits into 17 and 2944 and is stored as the units 35 and 5889.
        text.push_back(char16_t(((code >> 15) << 1) | 1));
        text.push_back(char16_t(((code & 0x7FFF) << 1) | 1));
    }
    return text;
}

// Inserts one single-contour road into the "road" layer. The attribute text is passed with its
// length because it starts with a zero unit, which would end a zero-terminated string at once.
void InsertRoadWithAttributes(CMemoryMapDataBase& db, const std::vector<Point>& points, uint32_t info,
                              const std::u16string& attributes) {
    Outline outline;
    Contour& contour = outline.AppendContour();
    for (const Point& p : points) contour.AppendPoint(ToOutlinePoint(p));
    uint64_t id = 0;
    db.InsertMapObject(1, String("road"), outline, String(attributes.data(), attributes.size()),
                       FeatureInfo::FromValue(info), id, false);
}

void InsertRestrictedRoad(CMemoryMapDataBase& db, const std::vector<Point>& points, uint32_t info,
                          const std::vector<uint32_t>& codes) {
    // The count 4 is needed for the same reason: without it the literal would be read as an empty
    // string and the "_R" key would be lost.
    InsertRoadWithAttributes(db, points, info, std::u16string(u"\0_R=", 4) + RestrictionText(codes));
}

// A linear search by exact position, null when no node lies there, which is also how a test can
// tell that a point stayed interior. The pointer refers into the graph and is valid only while the
// graph lives.
const AStar::CNode* NodeAt(const CRoadGraph& graph, Point p) {
    for (const AStar::CNode& node : graph.Nodes())
        if (node.position == p) return &node;
    return nullptr;
}

// An arc stores its list as a one-based index, with zero for no restrictions: a value of 1 means
// the first list of the graph.
const std::vector<uint32_t>* List(const CRoadGraph& graph, const AStar::CArc& arc) {
    return arc.restrictionList ? &graph.RestrictionLists()[arc.restrictionList - 1] : nullptr;
}

// An arc without a list holds no code, so this is false for it rather than an error.
bool Holds(const CRoadGraph& graph, const AStar::CArc& arc, uint32_t code) {
    const auto* list = List(graph, arc);
    return list && std::find(list->begin(), list->end(), code) != list->end();
}

// The arc of the graph whose far end, seen from node, is at p.
const AStar::CArc* ArcTowards(const AStar::CNode& node, Point p) {
    // An arc may be stored in either direction, so the far end is whichever one is not this node.
    // A loop has the node at both ends and matches only the node's own position. When two arcs
    // lead to the same place, the first in the list is returned.
    for (size_t i = 0; i < node.arcs.size(); ++i) {
        const AStar::CArc* arc = node.arcs[i];
        const AStar::CNode* other = arc->first == &node ? arc->second : arc->first;
        if (other->position == p) return arc;
    }
    return nullptr;
}

}  // namespace

// A point becomes a node when it ends a road or is visited more than once, by other roads or by
// its own. With the shared crossing, four road ends and the centre make 5 nodes, and each road is
// cut in two, giving 4 arcs. Lines that merely cross stay unconnected, because only common points
// join roads.
TEST(RoadGraph, NodesAndArcsFromRoadPoints) {
    struct Case {
        const char* what;
        Roads roads;
        // A loop counts once in its node's arc list: the road back to its own node has one node,
        // one arc and one list entry, and the tail adds a second entry.
        size_t nodes, arcs, mostArcsAtANode;
    } cases[] = {
        {"shared crossing point", {{{0, 0}, {1000, 0}, {2000, 0}}, {{1000, -1000}, {1000, 0}, {1000, 1000}}}, 5, 4, 4},
        {"crossing without a shared point", {{{0, 0}, {2000, 0}}, {{1000, -1000}, {1000, 1000}}}, 4, 2, 1},
        // The database keeps one of two consecutive equal points: no zero-length arc.
        {"consecutive equal points", {{{0, 0}, {500, 0}, {500, 0}, {1000, 0}}}, 2, 1, 1},
        {"back to its own node", {{{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}}, 1, 1, 1},
        {"loop with a tail", {{{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}, {-1000, 0}}}, 2, 2, 2},
        {"end to end", {{{0, 0}, {1000, 0}}, {{1000, 0}, {2000, 0}}}, 3, 2, 2},
        {"end on an interior point", {{{0, 0}, {1000, 0}, {2000, 0}}, {{1000, 0}, {1000, 800}}}, 4, 3, 3},
        {"five arms", {{{0, 0}, {1000, 0}, {2000, 0}}, {{1000, -900}, {1000, 0}, {1000, 900}}, {{1000, 0}, {1700, 700}}},
         6, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dbOwned = Mercator();
        CMemoryMapDataBase& db = *dbOwned;
        for (const auto& road : c.roads) InsertRoad(db, road, RoadInfo(3));
        const auto graph = Build(db);
        EXPECT_EQ(graph->Nodes().size(), c.nodes);
        EXPECT_EQ(graph->Arcs().size(), c.arcs);
        size_t most = 0;
        for (size_t i = 0; i < graph->Nodes().size(); ++i) {
            most = std::max(most, graph->Nodes()[i].arcs.size());
            // After the build a node's cost holds its own index. The Boost.Graph comparison
            // further down relies on this to turn arc ends into vertex numbers.
            EXPECT_EQ(graph->Nodes()[i].cost, i);
        }
        EXPECT_EQ(most, c.mostArcsAtANode);
        // Arcs are sorted by road identifier. Equal neighbours are allowed, since a road cut at a
        // node yields several arcs with the same identifier.
        for (size_t i = 1; i < graph->Arcs().size(); ++i)
            EXPECT_LE(graph->Arcs()[i - 1].roadId, graph->Arcs()[i].roadId);
        for (const AStar::CArc& arc : graph->Arcs()) {
            EXPECT_GE(arc.pointCount, 2u);
            Contour contour;
            arc.GetContour(contour);
            // The arc's points must run from its first node to its second, both ends included. The
            // count is asserted first, because the last point is then fetched by that count.
            ASSERT_EQ(contour.PointCount(), arc.pointCount);
            EXPECT_EQ(contour.Point(0).ToPoint(), arc.first->position);
            EXPECT_EQ(contour.Point(arc.pointCount - 1).ToPoint(), arc.second->position);
        }
    }
}

// Six entries push the list past the four it keeps in place, and the removals bring it back to
// that size. Starting from 0 to 5, removing 0 and 3 leaves 1, 2, 4, 5 in their original order, and
// removing 3 again changes nothing.
TEST(RoadGraph, ArcListsKeepFourInPlaceAndMoveBack) {
    AStar::CArc arcs[6];
    AStar::CNode far[6];
    AStar::TArcList list;
    for (size_t i = 0; i < 6; ++i) list.push_back(&arcs[i], &far[i]);
    ASSERT_EQ(list.size(), 6u);
    list.remove(&arcs[0]);
    list.remove(&arcs[3]);  // back in place with four
    list.remove(&arcs[3]);  // not there any more
    // Each arc keeps its far node through the moves between the heap and the node, and
    // when the list itself moves (as nodes do while the graph's vector grows).
    auto expect = [&](const AStar::TArcList& l, std::vector<size_t> kept) {
        // A failed assertion leaves only this lambda, which is enough to stop the loop from
        // indexing past the end of a shorter list.
        ASSERT_EQ(l.size(), kept.size());
        for (size_t k = 0; k < kept.size(); ++k) {
            EXPECT_EQ(l[k], &arcs[kept[k]]);
            EXPECT_EQ(l.begin()[k].other, &far[kept[k]]);
        }
    };
    expect(list, {1, 2, 4, 5});
    list.remove(&arcs[1]);
    expect(list, {2, 4, 5});
    AStar::TArcList moved(std::move(list));
    expect(moved, {2, 4, 5});
    // The moved-from list is read on purpose: it must be empty after the move, not merely in some
    // valid state.
    EXPECT_EQ(list.size(), 0u);
    // Two more entries make five, so the move assignment that follows takes over a list kept on
    // the heap, whereas the move construction above had one of three kept in place.
    moved.push_back(&arcs[0], &far[0]);
    moved.push_back(&arcs[1], &far[1]);
    AStar::TArcList onHeap;
    onHeap = std::move(moved);
    expect(onHeap, {2, 4, 5, 0, 1});
}

// Covers three inputs: no database at all, a road with a curve, and a clip that leaves nothing.
// The first two must throw a Result with a definite code; the third is no error.
TEST(RoadGraph, BadInputGivesResultsAndNoArenaLentOut) {
    try {
        CRoadGraph graph(nullptr, {}, false, true, nullptr, nullptr);
        // FAIL returns from the test instead of throwing, so the catch below sees only what the
        // constructor threw.
        FAIL();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::InvalidArgument);
    }
    auto dbOwned = Mercator();
    CMemoryMapDataBase& db = *dbOwned;
    InsertRoad(db, {{0, 0}, {1000, 0}}, RoadInfo(3));
    Outline curved;
    Contour& contour = curved.AppendContour();
    contour.AppendPoint(OutlinePoint(0, 0));
    // A quadratic control point makes the outline unusable as a road, which has to be a chain of
    // straight segments. The straight road inserted before it does not rescue the build: one bad
    // road fails the whole graph.
    contour.AppendPoint(OutlinePoint(500, 500, PointType::Quadratic));
    contour.AppendPoint(OutlinePoint(1000, 0));
    uint64_t id = 0;
    db.InsertMapObject(1, String("road"), curved, String(""), FeatureInfo::FromValue(RoadInfo(3)), id, false);
    try {
        Build(db);
        FAIL();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::InvalidOutline);
    }
    // The exception left the constructor in the middle of its work, and even so the database must
    // not keep an arena set for the gathering.
    EXPECT_EQ(db.Arena(), nullptr);
    // A clip away from every road gives an empty graph.
    const Rect away(50000, 50000, 60000, 60000);
    // The curved road is still in the database, so this also shows that a road outside the clip
    // does not fail the build.
    CRoadGraph clipped(nullptr, {&db}, false, true, &away, nullptr);
    EXPECT_TRUE(clipped.Nodes().empty());
    EXPECT_TRUE(clipped.Arcs().empty());
}

TEST(RoadGraph, RestrictionCodesFromTheRoads) {
    auto dbOwned = Mercator();
    CMemoryMapDataBase& db = *dbOwned;
    // Codes of identifier 70000 (beyond 15 bits) and 9; then an odd text whose last unit is ignored.
    InsertRestrictedRoad(db, {{0, 0}, {1000, 0}}, RoadInfo(3), {Code(70000, 0), Code(9, 2)});
    // Code(12, 2) is 98 and takes the units 1 and 197. The appended third unit has no partner and
    // must not turn into a second code.
    std::u16string odd = std::u16string(u"\0_R=", 4) + RestrictionText({Code(12, 2)}) + u"\x0101";
    InsertRoadWithAttributes(db, {{0, 0}, {0, 1000}}, RoadInfo(3), odd);
    InsertRoadWithAttributes(db, {{0, 0}, {0, -1000}}, RoadInfo(3), std::u16string(u"\0_R=\x0101", 5));
    // The build decodes each road's text onto its arc, keeping the codes in the order of the text.
    // All three roads start at the origin, so each arc can be found from that one node by its far
    // end.
    const auto graph = Build(db);
    const AStar::CNode* centre = NodeAt(*graph, {0, 0});
    ASSERT_TRUE(centre);
    const AStar::CArc* east = ArcTowards(*centre, {1000, 0});
    const AStar::CArc* north = ArcTowards(*centre, {0, 1000});
    const AStar::CArc* south = ArcTowards(*centre, {0, -1000});
    ASSERT_TRUE(east && north && south);
    ASSERT_TRUE(List(*graph, *east));
    EXPECT_EQ(*List(*graph, *east), (std::vector<uint32_t>{Code(70000, 0), Code(9, 2)}));
    ASSERT_TRUE(List(*graph, *north));
    EXPECT_EQ(*List(*graph, *north), (std::vector<uint32_t>{Code(12, 2)}));
    EXPECT_EQ(south->restrictionList, 0u);  // a single unit holds no code
    // The next free identifier is one above the highest in use, here 70000. This also confirms
    // that the large identifier survived its split over two units.
    EXPECT_EQ(graph->NextRestrictionId(), 70001u);
}

// A mandatory straight-on from west to east at a four-way junction prohibits the turns from
// west into north and south; the turn back into west is not added.
TEST(RoadGraph, MandatoryTurnBecomesProhibitions) {
    auto dbOwned = Mercator();
    CMemoryMapDataBase& db = *dbOwned;
    // Both halves of the mandatory turn carry identifier 5: role 4 on the road it starts from and
    // role 6 on the road it must lead into. Only together do they describe a turn.
    InsertRestrictedRoad(db, {{-1000, 0}, {0, 0}}, RoadInfo(3), {Code(5, 4)});
    InsertRestrictedRoad(db, {{0, 0}, {1000, 0}}, RoadInfo(3), {Code(5, 6)});
    InsertRoad(db, {{0, 0}, {0, 1000}}, RoadInfo(3));
    InsertRoad(db, {{0, 0}, {0, -1000}}, RoadInfo(3));
    const auto graph = Build(db);
    const AStar::CNode* centre = NodeAt(*graph, {0, 0});
    ASSERT_TRUE(centre);
    ASSERT_EQ(centre->arcs.size(), 4u);
    const AStar::CArc* west = ArcTowards(*centre, {-1000, 0});
    const AStar::CArc* east = ArcTowards(*centre, {1000, 0});
    const AStar::CArc* north = ArcTowards(*centre, {0, 1000});
    const AStar::CArc* south = ArcTowards(*centre, {0, -1000});
    ASSERT_TRUE(west && east && north && south);
    // The west arc's role 4 has become role 0, and the two other exits get role 2 under the same
    // identifier, so a single "from" code pairs with both.
    EXPECT_EQ(*List(*graph, *west), std::vector<uint32_t>{Code(5, 0)});
    // East is the permitted exit. Its mandatory code is consumed, and it ends with no list at all
    // rather than an empty one.
    EXPECT_EQ(east->restrictionList, 0u);
    EXPECT_EQ(*List(*graph, *north), std::vector<uint32_t>{Code(5, 2)});
    EXPECT_EQ(*List(*graph, *south), std::vector<uint32_t>{Code(5, 2)});
}

// Two one-way motorway carriageways and a third road at one node: the turn from the
// arriving carriageway into the leaving one is a hairpin and gets an implicit prohibition.
TEST(RoadGraph, ImplicitProhibitionBetweenCarriageways) {
    auto dbOwned = Mercator();
    CMemoryMapDataBase& db = *dbOwned;
    // One-way travel follows the order of the points, so the order in which the next two roads are
    // written decides which one arrives at the node and which one leaves it.
    const uint32_t motorway = RoadInfo(0, FeatureInfo::OneWayBit);
    InsertRoad(db, {{-5000, 0}, {0, 0}}, motorway);      // arriving eastwards
    InsertRoad(db, {{0, 0}, {-5000, 300}}, motorway);    // leaving westwards
    InsertRoad(db, {{0, 0}, {5000, 0}}, RoadInfo(3));   // not of the kind
    const auto graph = Build(db);
    const AStar::CNode* node = NodeAt(*graph, {0, 0});
    ASSERT_TRUE(node);
    const AStar::CArc* in = ArcTowards(*node, {-5000, 0});
    const AStar::CArc* out = ArcTowards(*node, {-5000, 300});
    const AStar::CArc* other = ArcTowards(*node, {5000, 0});
    ASSERT_TRUE(in && out && other);
    ASSERT_TRUE(List(*graph, *in) && List(*graph, *out));
    bool shared = false;
    // The identifier of an implied prohibition is chosen by the graph, so the test does not expect
    // a particular one. It looks for a role 3 code that both carriageways hold, since the shared
    // code is what links the two arcs.
    for (uint32_t code : *List(*graph, *in))
        if ((code & 7) == 3 && Holds(*graph, *out, code)) shared = true;
    EXPECT_TRUE(shared);
    EXPECT_EQ(other->restrictionList, 0u);

    // At a node of two arcs nothing is implied.
    auto twoOwned = Mercator();
    // The same two carriageways without the third road: here the sharp turn is the only way on,
    // and prohibiting it would cut the route.
    CMemoryMapDataBase& two = *twoOwned;
    InsertRoad(two, {{-5000, 0}, {0, 0}}, motorway);
    InsertRoad(two, {{0, 0}, {-5000, 300}}, motorway);
    const auto twoArcs = Build(two);
    for (const AStar::CArc& arc : twoArcs->Arcs()) EXPECT_EQ(arc.restrictionList, 0u);
}

TEST(RoadGraph, TrafficSignalsOnlyAtExactNodePositions) {
    auto dbOwned = Mercator();
    CMemoryMapDataBase& db = *dbOwned;
    InsertRoad(db, {{0, 0}, {1000, 0}, {2000, 0}}, RoadInfo(3));
    // This road starts on the middle point of the first one and so makes it a node. Without it,
    // the signal at (1000, 0) would lie on an interior point.
    InsertRoad(db, {{1000, 0}, {1000, 1000}}, RoadInfo(3));
    InsertRoad(db, {{5000, 0}, {6000, 0}}, RoadInfo(3));
    InsertMarker(db, {1000, 0}, "trf");
    // One map unit past the road end at (2000, 0), so any tolerance in the matching would show up
    // as a wrong flag.
    InsertMarker(db, {2001, 0}, "trf");    // beside a node
    InsertMarker(db, {5000, 0}, "jct");    // a junction marker, not a signal
    const auto graph = Build(db);
    // Compares both ways for every node: the flag must be set at (1000, 0) and clear everywhere
    // else.
    for (const AStar::CNode& node : graph->Nodes())
        EXPECT_EQ((node.flags & AStar::NodeFlag::TrafficSignals) != 0, node.position == Point(1000, 0))
            << node.position.x;
}

namespace {

// A terrain tile of 16-bit metres, one row of samples 100 map units apart from x = 0.
std::unique_ptr<CMemoryMapDataBase> TerrainDataBase(std::initializer_list<int32_t> samples) {
    auto tile = std::make_unique<CBasicArrayMapObject>(std::make_shared<String>("terrain-height-metres/t"));
    const uint32_t width = uint32_t(samples.size());
    // 16 bits per sample, two rows, and 2 * width bytes per row. The rows have no padding, so the
    // writing pointer can run straight on from one to the next.
    Bitmap bitmap(16, width, 2, 2 * width);
    uint8_t* p = bitmap.Data();
    // Samples are written high byte first: 500 becomes 0x01 0xF4, and -32768 becomes 0x80 0x00.
    // Both rows hold the same values, so the height varies only along x.
    for (int row = 0; row < 2; ++row)
        for (int32_t s : samples) {
            *p++ = uint8_t(uint16_t(s) >> 8);
            *p++ = uint8_t(s);
        }
    tile->SetBitmap(std::move(bitmap));
    // Scales one sample to 100 map units, so that sample i lies at x = 100 * i. The contour below
    // spans the same area, width * 100 by 200.
    tile->SetBitmapTransform(TAffineTransform(100, 0, 0, 100, 0, 0));
    auto& c = tile->AppendContour();
    c.SetClosed(true);
    const int32_t right = int32_t(width) * 100;
    for (Point q : {Point{0, 0}, Point{right, 0}, Point{right, 200}, Point{0, 200}}) c.AppendPoint(OutlinePoint(q));
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    auto db = std::make_unique<CMemoryMapDataBase>(param);
    // The tile enters the database by way of a serialised store, not by direct insertion as the
    // roads do.
    std::vector<std::unique_ptr<CBasicArrayMapObject>> tiles;
    tiles.push_back(std::move(tile));
    OrvalisTest::LoadAsSerializedStore(*db, tiles);
    return db;
}

}  // namespace

// Interior points become nodes at strict height extremes; a point without a height never does.
TEST(RoadGraph, TerrainExtremesBecomeNodes) {
    auto db = TerrainDataBase({10, 10, 500, 10, 10, -32768, 10, 10});
    // Heights along the road: 10, 500 (peak), 10, 10, NoHeight at x = 500, 10.
    InsertRoad(*db, {{100, 100}, {200, 100}, {300, 100}, {400, 100}, {500, 100}, {600, 100}, {700, 100}}, RoadInfo(3));
    const auto graph = Build(*db);
    EXPECT_TRUE(graph->HasGradients());
    std::vector<int32_t> xs;
    for (const AStar::CNode& node : graph->Nodes()) xs.push_back(node.position.x);
    std::sort(xs.begin(), xs.end());
    // The road ends at 100 and 700 are nodes in any case, and 200 is the peak. The points at 300
    // and 400 have equal heights, so neither is a strict extreme, and the gap at 500 must not pass
    // for a deep valley.
    EXPECT_EQ(xs, (std::vector<int32_t>{100, 200, 700}));
    // The climb to the peak has a gradient class; without terrain there is none.
    const AStar::CNode* peak = NodeAt(*graph, {200, 100});
    ASSERT_TRUE(peak);
    // The control case: the middle point again lies at x = 200, but with no terrain it stays
    // interior and only the two road ends are nodes.
    auto flatOwned = Mercator();
    CMemoryMapDataBase& flat = *flatOwned;
    InsertRoad(flat, {{100, 100}, {200, 100}, {300, 100}}, RoadInfo(3));
    EXPECT_FALSE(Build(flat)->HasGradients());
    EXPECT_EQ(Build(flat)->Nodes().size(), 2u);
}

TEST(RoadGraph, ArcLengthsAgreeWithGeodSolve) {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    CMemoryMapDataBase db(param);
    // Roads at several latitudes, map units of 1/32 projected metre.
    const Roads roads = {
        {{0, 0}, {3200000, 0}, {3200000, 1600000}},
        {{32000000, 160000000}, {32100000, 160050000}, {32300000, 160020000}, {32600000, 160300000}},
        {{-200000000, -120000000}, {-199000000, -121000000}},
        {{100000000, 300000000}, {100000320, 300000000}},
    };
    for (const auto& road : roads) InsertRoad(db, road, RoadInfo(3));
    // One line per segment, in road order, so each tool runs once for all roads. The conversion
    // yields longitude first, while both tools read latitude first.
    std::string input;
    for (const auto& road : roads)
        for (size_t i = 1; i < road.size(); ++i) {
            double lon1, lat1, lon2, lat2;
            db.MapUnitsToDegrees(PointFP(road[i - 1].x, road[i - 1].y), lon1, lat1);
            db.MapUnitsToDegrees(PointFP(road[i].x, road[i].y), lon2, lat2);
            input += fmt::format("{:.12f} {:.12f} {:.12f} {:.12f}\n", lat1, lon1, lat2, lon2);
        }
    // Both tools solve the inverse problem and print two azimuths and then the distance, hence
    // column 2 below. The format given to geod makes its angles decimal, so that they parse as
    // plain numbers.
    const auto geodSolve = OrvalisTest::ParseNumberLines(OrvalisTest::RunTool({"GeodSolve", "-i", "-p", "9"}, input));
    const auto geod = OrvalisTest::ParseNumberLines(OrvalisTest::RunTool({"geod", "-I", "+ellps=WGS84", "-f", "%.9f"}, input));
    // Runs on across the roads without a reset, in step with the order in which the input lines
    // were written.
    size_t line = 0;
    const auto graph = Build(db);
    for (const auto& road : roads) {
        double expected = 0, expectedGeod = 0;
        for (size_t i = 1; i < road.size(); ++i, ++line) {
            ASSERT_LT(line, geodSolve.size());
            expected += geodSolve[line][2];
            expectedGeod += geod[line][2];
        }
        const double length = ContourLengthInMetres(db, road);
        // The floor of 1000 m keeps the tolerance at 1 mm or more. The last road is only 320 units
        // long, and a purely relative bound would be far tighter there.
        const double tolerance = std::max(expected, 1000.0) * 1e-6;  // 1 mm per km
        EXPECT_NEAR(length, expected, tolerance);
        EXPECT_NEAR(length, expectedGeod, tolerance);
        const AStar::CNode* start = NodeAt(*graph, road.front());
        ASSERT_TRUE(start);
        // These roads share no points and there is no terrain, so each one is a single arc from
        // end to end. Its length is therefore the sum of the segments, rounded once to whole
        // metres and not segment by segment.
        ASSERT_EQ(start->arcs.size(), 1u);
        EXPECT_EQ(start->arcs[0]->length, uint32_t(std::llround(expected)));
    }
    // Fewer than two points make no segment, so the length is zero and not an error.
    EXPECT_EQ(ContourLengthInMetres(db, std::vector<Point>{{5, 5}}), 0);
    EXPECT_EQ(ContourLengthInMetres(db, std::vector<Point>{}), 0);
    // Halves round up, so 2.5 gives 3 and 0.5 gives 1. Negative values and NaN become 0, and a
    // value too large for 32 bits stays at the maximum instead of wrapping.
    struct Rounding {
        double metres;
        uint32_t length;
    } rounding[] = {{2.5, 3}, {2.4999, 2}, {0.5, 1}, {0.49, 0}, {-3, 0}, {NAN, 0}, {1e12, 0xFFFFFFFF}};
    for (const Rounding& r : rounding) EXPECT_EQ(ArcLengthInMetres(r.metres), r.length) << r.metres;
}

// Generated roads on a small lattice, so that they share points: Boost.Graph builds its own
// graph of every distinct point and segment; the road graph must have as many connected
// parts, a node for every shared point and road end, and one arc per stretch between them.
TEST(RoadGraph, ConnectivityAgreesWithBoostGraph) {
    // A fixed seed, with plain remainders instead of library distributions, gives the same roads
    // on every run and with every standard library. Each round has 5 to 44 roads of 2 to 6 points
    // on 144 lattice positions, so shared points are common.
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto dbOwned = Mercator();
        CMemoryMapDataBase& db = *dbOwned;
        Roads roads(5 + random() % 40);
        for (auto& road : roads) {
            road.resize(2 + random() % 5);
            // A point equal to its predecessor is drawn again. The database would merge the two,
            // while the count of uses below would take them for a shared point and expect a node
            // too many.
            for (size_t i = 0; i < road.size(); ++i)
                do
                    road[i] = Point{int32_t(random() % 12) * 1000, int32_t(random() % 12) * 1000};
                while (i > 0 && road[i] == road[i - 1]);
            InsertRoad(db, road, RoadInfo(3));
        }
        std::map<std::pair<int32_t, int32_t>, size_t> index, uses;
        std::set<std::pair<int32_t, int32_t>> ends;
        for (const auto& road : roads) {
            for (const Point& p : road) {
                // A new point gets the next number, because the size is read before the insertion;
                // a point already known keeps its first number. The uses count every visit,
                // including a road's return to its own point.
                index.emplace(std::pair(p.x, p.y), index.size());
                ++uses[{p.x, p.y}];
            }
            ends.insert({road.front().x, road.front().y});
            ends.insert({road.back().x, road.back().y});
        }
        boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS> reference(index.size());
        for (const auto& road : roads)
            for (size_t i = 1; i < road.size(); ++i)
                boost::add_edge(index[{road[i - 1].x, road[i - 1].y}], index[{road[i].x, road[i].y}], reference);
        std::vector<size_t> part(index.size());
        const size_t parts = boost::connected_components(reference, part.data());
        size_t nodes = 0;
        // The expected nodes: points visited more than once, and road ends even when visited only
        // once.
        for (const auto& [p, n] : uses) nodes += (n > 1 || ends.count(p)) ? 1 : 0;

        const auto graph = Build(db);
        EXPECT_EQ(graph->Nodes().size(), nodes);
        // Each node's cost serves as its vertex number here. Leaving out interior points only
        // shortens chains, so the number of connected parts must equal that of the full point
        // graph.
        boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS> built(graph->Nodes().size());
        for (const AStar::CArc& arc : graph->Arcs())
            boost::add_edge(arc.first->cost, arc.second->cost, built);
        std::vector<size_t> builtPart(graph->Nodes().size());
        EXPECT_EQ(boost::connected_components(built, builtPart.data()), parts);
        // Each node's arc list holds every arc ending there (a loop once).
        size_t ends2 = 0;
        for (const AStar::CNode& node : graph->Nodes()) ends2 += node.arcs.size();
        size_t loops = 0;
        for (const AStar::CArc& arc : graph->Arcs()) loops += arc.first == arc.second;
        // Every arc appears in the lists of its two end nodes, except that a loop has one node and
        // one entry. Three arcs, one of them a loop, would give 2 * 3 - 1 = 5 entries.
        EXPECT_EQ(ends2, 2 * graph->Arcs().size() - loops);
    }
}

// The graph's cost of an arc goes through its extended road type, turned for the direction
// travelled, and through the traffic information of the arc itself.
TEST(RoadGraph, ArcCostByDirectionAndTraffic) {
    auto dbOwned = Mercator();
    CMemoryMapDataBase& db = *dbOwned;
    InsertRoad(db, {{0, 0}, {32000, 0}}, RoadInfo(3, FeatureInfo::OneWayBit));
    InsertRoad(db, {{32000, 0}, {64000, 0}}, RoadInfo(3));
    const auto graph = Build(db);
    ASSERT_TRUE(graph->ArcsHoldExtendedTypes());
    OrvalisTest::TTestRouter router;
    // The router takes over the graph's own table of extended road types before the profile is
    // compiled, so that the types held by the arcs refer to the same entries in both.
    router.types = graph->ExtendedRoadTypes();
    ASSERT_EQ(router.SetProfile(RouteProfile(), true), 0);
    const TCompiledRouteProfile& profile = router.CompiledProfile();
    const AStar::CArc& oneWay = graph->Arcs()[0];
    const AStar::CArc& twoWay = graph->Arcs()[1];
    // Confirms that the first arc is the one-way road and runs in its permitted direction, which
    // the costs below depend on.
    ASSERT_EQ(oneWay.first->position, Point(0, 0));
    uint32_t cost = 0;
    // The cost is added to what the variable already holds, hence the start from zero. The node
    // argument is the one the arc is left from: from the first node, travel goes with the one-way
    // direction.
    graph->ArcCost(cost, profile, oneWay, oneWay.first, false);
    EXPECT_EQ(cost, profile.ArcCost(0, graph->ArcFeatureInfo(oneWay), oneWay.length, false, true));
    EXPECT_GT(cost, 0u);
    const uint32_t along = cost;
    // Leaving from the second node goes against the one-way road. The variable still holds the
    // earlier cost, and the result is the fixed "not allowed" value all the same.
    graph->ArcCost(cost, profile, oneWay, oneWay.second, false);
    EXPECT_EQ(cost, TCompiledRouteProfile::kNotAllowed);
    // One below the limit, so any positive cost would exceed it. The sum has to stop at the limit,
    // as a wrapped value would look like a very cheap path.
    cost = TCompiledRouteProfile::kNotAllowed - 1;
    graph->ArcCost(cost, profile, twoWay, twoWay.second, false);
    EXPECT_EQ(cost, TCompiledRouteProfile::kNotAllowed);  // saturated

    // Traffic information refers to an arc by its address, so it is meaningful only while this
    // graph exists and its arcs stay where they are.
    const uint64_t handle = uint64_t(reinterpret_cast<uintptr_t>(&oneWay));
    router.AddTrafficInfoForRoads(1, {TArcRef{handle, 1}}, 5, TVehicle::MotorVehicle);
    cost = 0;
    graph->ArcCost(cost, router.CompiledProfile(), oneWay, oneWay.first, false);
    EXPECT_GT(cost, along);
    // The first information is not removed beforehand. With the value 5 the arc merely became
    // dearer; with 0 it is closed, and the closure prevails.
    router.AddTrafficInfoForRoads(2, {TArcRef{handle, 1}}, 0, TVehicle::MotorVehicle);
    cost = 0;
    graph->ArcCost(cost, router.CompiledProfile(), oneWay, oneWay.first, false);
    EXPECT_EQ(cost, TCompiledRouteProfile::kNotAllowed);
}

// Roads saved as a serialised store and loaded into another database (the path the fuzz
// target takes) give the same graph.
TEST(RoadGraph, SameGraphFromASerialisedStore) {
    // Holds one of everything the graph reads from a database here: a shared crossing, a one-way
    // road, restriction texts and a signal marker. Each has to survive the writing and reading.
    auto db = Mercator();
    InsertRoad(*db, {{0, 0}, {1000, 0}, {2000, 0}}, RoadInfo(3));
    InsertRoad(*db, {{1000, -1000}, {1000, 0}, {1000, 1000}}, RoadInfo(1, FeatureInfo::OneWayBit));
    InsertRestrictedRoad(*db, {{2000, 0}, {2000, 900}}, RoadInfo(3), {Code(4, 4)});
    InsertRestrictedRoad(*db, {{2000, 900}, {3000, 900}}, RoadInfo(3), {Code(4, 6)});
    InsertMarker(*db, {1000, 0}, "trf");
    MemoryOutputStream out;
    WriteSerializedDataBase(*db, out, Text(), TClipRegion(Rect()), nullptr, -1);
    auto loaded = Mercator();
    MemoryInputStream in(out.Data(), out.Size());
    loaded->ReadSerialized(in);
    const auto a = Build(*db), b = Build(*loaded);
    // Four ends and the centre of the crossing, plus the two points of the restricted roads beyond
    // (2000, 0), make 7. The fixed number keeps the comparisons below from passing on two graphs
    // that are equally empty.
    EXPECT_EQ(a->Nodes().size(), 7u);
    EXPECT_EQ(b->Nodes().size(), a->Nodes().size());
    EXPECT_EQ(b->Arcs().size(), a->Arcs().size());
    EXPECT_EQ(b->RestrictionLists(), a->RestrictionLists());
    EXPECT_EQ(b->ExtendedRoadTypes()->size(), a->ExtendedRoadTypes()->size());
    EXPECT_TRUE(NodeAt(*b, {1000, 0})->flags & AStar::NodeFlag::TrafficSignals);
}

namespace {

// A database whose queries fail, as a damaged file's would.
class TFailingDataBase : public CMapDataBase {
public:
    // The layer and the extent make this look like a database with roads, so the graph goes on to
    // query it and meets the exception.
    TFailingDataBase() {
        AddLayer(String("road"));
        SetExtent(Rect(0, 0, 10000, 10000));
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { throw Result(ErrorCode::Io); }
};

}  // namespace

// The sound database comes first in the list and the failing one second. The error must reach the
// caller with its code unchanged, and neither database may be left with an arena, whichever of
// them had been reached by then.
TEST(RoadGraph, FailingGatheringLeavesNoArenaLentOut) {
    auto good = Mercator();
    InsertRoad(*good, {{0, 0}, {1000, 0}}, RoadInfo(3));
    TFailingDataBase failing;
    try {
        CRoadGraph graph(nullptr, {good.get(), &failing}, false, true, nullptr, nullptr);
        FAIL();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::Io);
    }
    EXPECT_EQ(good->Arena(), nullptr);
    EXPECT_EQ(failing.Arena(), nullptr);
}
