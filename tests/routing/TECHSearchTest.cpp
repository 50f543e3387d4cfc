// The TECH router's search and route assembly on written maps: costs between nodes and
// between waypoints against Boost.Graph's Dijkstra on the directed-road graph of the same
// street grid (with nested shortcuts), paths unpacked in travel order, closed regions,
// the order of settling, impassable nodes, split redirection, damaged hierarchies and
// route segments with their sections and gradients.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "Ovm1TechGrid.h"
#include "ResultCode.h"
#include "TECHTestMap.h"
#include "routing/route/Route.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/RouterStatistics.h"
#include "routing/routers/TECHRouter.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using Self = Router::CTECHRouterForProfile;

namespace {

constexpr uint32_t kRoadWord = (5u << 6) | 3;  // a plain route of road type 5
constexpr uint32_t kNoCost = 0xFFFFFFFF;

// A map holding one network, the router over it, and searches between its nodes.
struct TTechFixture {
    explicit TTechFixture(const Ovm1TechNetwork& n, uint32_t format = 4)
        : network(n), map(n, RouteProfile(RouteProfileType::Car), 0, format) {}
    Self& Data() { return map.Data(); }
    int64_t Node(size_t i) const { return map.Node(i); }
    int64_t Arc(size_t i) const { return int64_t(map.table->placements->at(0).arcs.at(i)); }
    // The index of a stored node reference.
    size_t Index(int64_t reference) const {
        const auto& nodes = map.table->placements->at(0).nodes;
        const auto found = std::find(nodes.begin(), nodes.end(), uint64_t(reference));
        return found == nodes.end() ? SIZE_MAX : size_t(found - nodes.begin());
    }
    // The search between two stored nodes; its cost.
    uint64_t Search(size_t from, size_t to, Router::TRouterStatistics* statistics = nullptr) {
        uint64_t cost = 0;
        Data().ResetSearch();
        Data().SearchBetweenNodes(Data().GetNode(Node(from), false), Data().GetNode(Node(to), false), &cost,
                                  statistics);
        return cost;
    }
    // The last path as node indexes (SIZE_MAX for temporary nodes).
    std::vector<size_t> PathIndexes() {
        std::vector<size_t> path;
        for (const auto& node : Data().Path()) path.push_back(Index(node->reference));
        return path;
    }
    // The cost of a path of stored nodes over the network's plain arcs: the cheapest arc
    // between each two, and the cost of every node entered. UINT64_MAX when two are not joined.
    uint64_t PathCost(const std::vector<size_t>& path) const {
        uint64_t total = 0;
        for (size_t i = 1; i < path.size(); i++) {
            uint64_t best = UINT64_MAX;
            for (const Ovm1TechArc& arc : network.arcs)
                if (!arc.shortcut && arc.from == path[i - 1] && arc.to == path[i])
                    best = std::min<uint64_t>(best, arc.cost);
            if (best == UINT64_MAX) return best;
            total += best + network.nodes[path[i]].cost;
        }
        return total;
    }

    Ovm1TechNetwork network;
    RoutingTest::TTechTestMap map;
};

Ovm1Object Road(std::vector<Ovm1Point> points) { return Ovm1Object::Line(std::move(points)).WithFeature(kRoadWord); }

}  // namespace

TEST(TECHSearch, CostsBetweenNodesEqualDijkstraAndPathsUnpackInTravelOrder) {
    // Flat, with shortcuts over it, and contracted (each arc listed at its lower end only).
    enum Kind { Flat, Shortcuts, Contracted };
    for (const Kind kind : {Flat, Shortcuts, Contracted}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind);
        const ChRoads grid = ChStreetGrid(6, 3);
        Ovm1TechNetwork network = TechStreetNetwork(grid, kRoadWord, 7);
        if (kind == Shortcuts) AddTechShortcuts(network, 400, 11);
        if (kind == Contracted) ContractTech(network);
        TTechFixture f(network);
        const size_t count = f.network.nodes.size();
        std::mt19937 random(5);
        size_t unreached = 0, viaShortcut = 0;
        for (int k = 0; k < 40; k++) {
            const size_t from = random() % count, to = random() % count;
            if (from == to) continue;
            SCOPED_TRACE(::testing::Message() << from << " -> " << to);
            const uint64_t expected = TechDijkstra(f.network, {{from, 0}})[to];
            if (expected == UINT64_MAX) {
                unreached++;
                EXPECT_EQ(CodeOf([&] { f.Search(from, to); }), 61u);
                continue;
            }
            Router::TRouterStatistics statistics;
            EXPECT_EQ(f.Search(from, to, &statistics), expected);
            EXPECT_GE(f.Data().NodesExpanded(), f.Data().SettledCounts()[0] + f.Data().SettledCounts()[1]);
            const std::vector<size_t> path = f.PathIndexes();
            ASSERT_GE(path.size(), 2u);
            EXPECT_EQ(path.front(), from);
            EXPECT_EQ(path.back(), to);
            EXPECT_EQ(f.PathCost(path), expected);
            EXPECT_GT(statistics.nodesRequested, 0);
            EXPECT_EQ(statistics.arcsRequested, f.Data().Counters()[2]);
            for (const Ovm1TechArc& arc : f.network.arcs)
                if (arc.shortcut && f.Data().SearchLabel(true, f.Node(arc.to)) &&
                    f.Data().SearchLabel(true, f.Node(arc.to))->arc == f.Arc(size_t(&arc - f.network.arcs.data())))
                    viaShortcut++;
        }
        EXPECT_LT(unreached, 10u);
        if (kind != Flat) {
            EXPECT_GT(viaShortcut, 0u);  // the shortcuts were taken, and unpacked
        }
    }
}

TEST(TECHSearch, OnEqualCostsTheBackwardDirectionSettlesFirst) {
    // Two one-way roads, the second entered from the first at no cost and costing nothing:
    // every next label costs 0, so the backward direction settles both nodes and the
    // forward one none.
    TTechFixture f(FlatTech({{Road({{1000, 1000}, {4200, 1000}}), 5, {}, false, {}},
                             {Road({{4200, 1000}, {7400, 1000}}), 0, {}, false, {}}},
                            {{0, 1, 0}}));
    EXPECT_EQ(f.Search(0, 1), 0u);
    EXPECT_EQ(f.Data().SettledCounts(), (std::array<size_t, 2>{0, 2}));
    EXPECT_EQ(f.PathIndexes(), (std::vector<size_t>{0, 1}));
}

TEST(TECHSearch, AnImpassableNodeIsSettledButNotExpanded) {
    // S -> X -> E with X impassable, W -> X, and the dear way S -> Y -> E.
    const Ovm1Object line = Road({{1000, 1000}, {4200, 1000}});
    TTechFixture f(FlatTech({{line, 10, {}, false, {}},
                             {line, kNoCost, {}, false, {}},
                             {line, 10, {}, false, {}},
                             {line, 50, {}, false, {}},
                             {line, 10, {}, false, {}}},
                            {{0, 1, 1}, {1, 4, 1}, {2, 1, 1}, {0, 3, 1}, {3, 4, 1}}));
    EXPECT_EQ(f.Search(0, 4), 62u);
    EXPECT_EQ(TechDijkstra(f.network, {{0, 0}})[4], 62u);
    EXPECT_EQ(f.PathIndexes(), (std::vector<size_t>{0, 3, 4}));
    // Going backward X was reached from E and settled; its incoming arcs were not followed.
    const auto* x = f.Data().SearchLabel(false, f.Node(1));
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->settled);
    EXPECT_FALSE(f.Data().SearchLabel(false, f.Node(2)));
    // Going forward X is never entered.
    const auto* forward = f.Data().SearchLabel(true, f.Node(1));
    EXPECT_TRUE(!forward || (!forward->settled && forward->arc == 0));
}

TEST(TECHSearch, ClosedRegionsAreOpenedAtBothEndsAndClosedAgainByTheReset) {
    // One-way roads: S -> C -> M1, then the cheap way through the closed D or the dear
    // one through M3 to M2, then M2 -> F -> E. S and C, D, and F and E are closed.
    const Ovm1Object line = Road({{1000, 1000}, {4200, 1000}});
    std::vector<Ovm1FlatTechRoad> roads(8, {line, 10, {}, false, {}});
    for (size_t closed : {0, 1, 3, 6, 7}) roads[closed].closed = true;
    roads[5].forwardCost = 100;
    TTechFixture f(
        FlatTech(roads, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {2, 5, 1}, {5, 4, 1}, {4, 6, 1}, {6, 7, 1}}));
    const auto closed = [&](size_t i) { return (f.Data().GetNode(f.Node(i), false)->flags & Self::kClosed) != 0; };
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        EXPECT_EQ(f.Search(0, 7), 156u);
        // The same as Dijkstra with the closed node between the regions left out.
        EXPECT_EQ(TechDijkstra(f.network, {{0, 0}}, {false, false, false, true})[7], 156u);
        EXPECT_EQ(f.PathIndexes(), (std::vector<size_t>{0, 1, 2, 5, 4, 6, 7}));
        for (size_t i : {0, 1, 6, 7}) EXPECT_FALSE(closed(i)) << i;
        EXPECT_TRUE(closed(3));
        f.Data().ResetSearch();
        for (size_t i : {0, 1, 3, 6, 7}) EXPECT_TRUE(closed(i)) << i;
    }
    // From an open node inside nothing closed, the closed end still opens its own region.
    EXPECT_EQ(f.Search(2, 7), 134u);
    EXPECT_EQ(CodeOf([&] { f.Search(2, 3); }), 0u);   // D is an end: opened
    EXPECT_EQ(CodeOf([&] { f.Search(5, 1); }), 61u);  // nothing leads back
}

TEST(TECHSearch, ACyclicShortcutGivesCorrupt) {
    // The shortcut 0 -> 1 names itself as its first sub-arc, and is cheaper than the arc.
    Ovm1TechNetwork n = FlatTech({{Road({{1000, 1000}, {4200, 1000}}), 10, {}, false, {}},
                                  {Road({{4200, 1000}, {7400, 1000}}), 10, {}, false, {}}},
                                 {{0, 1, 5}});
    n.nodes[0].out.push_back(1);
    n.nodes[1].in.push_back(1);
    n.arcs.push_back({0, 1, 1, std::pair<size_t, size_t>{1, 0}});
    TTechFixture f(n);
    EXPECT_EQ(CodeOf([&] { f.Search(0, 1); }), 10u);
    f.Data().ResetSearch();
    EXPECT_TRUE(f.Data().Path().empty());
}

TEST(TECHSearch, RouteSegmentsPerNodeWithSectionsAndGradients) {
    // Road 0 east, road 1 drawn from north to south but travelled north (its backward
    // node), road 2 west, with gradient 5 in "_g" and 2 in its feature word.
    // Each road of its own type, so that the route joins no two segments.
    constexpr uint32_t kGradientWord = kRoadWord | (2u << 23);
    constexpr uint32_t kRoad6 = (6u << 6) | 3, kRoad7 = (7u << 6) | 3;
    const std::vector<Ovm1FlatTechRoad> roads{
        {Ovm1Object::Line({{1000, 1000}, {4200, 1000}}).WithFeature(kRoad6), 1000, 1000, false, {}},
        {Ovm1Object::Line({{4200, 4200}, {4200, 1000}}).WithFeature(kRoad7), 1000, 1000, false, {}},
        {Ovm1Object::Line({{4200, 4200}, {1000, 4200}}).WithFeature(kGradientWord), 1000, 1000, false, 5}};
    // Forward nodes 0, 2, 4; backward 1, 3, 5. East, north, west, and back again.
    const std::vector<Ovm1TechTransition> turns{{0, 3, 5}, {3, 4, 5}, {4, 5, 50}, {5, 2, 5}, {2, 1, 5}};
    for (const uint32_t format : {3u, 4u}) {
        SCOPED_TRACE(format);
        TTechFixture f(FlatTech(roads, turns), format);
        f.map.RouteOnMap();
        Self& data = f.Data();
        Route route(data.Profile());
        data.AppendPathToRoute(route);  // no path yet: nothing
        EXPECT_TRUE(route.Segments().empty());
        f.Search(0, 4);
        data.AppendPathToRoute(route);
        EXPECT_EQ(f.PathIndexes(), (std::vector<size_t>{0, 3, 4}));
        f.Search(4, 1);
        data.AppendPathToRoute(route);
        EXPECT_EQ(f.PathIndexes(), (std::vector<size_t>{4, 5, 2, 1}));
        f.Data().ResetSearch();
        data.AppendPathToRoute(route);  // forgotten: nothing
        // The route joins segments where nothing changes: in format 3 the kind of road is
        // the default one (no road of a map layer lies at the junctions) with the gradient
        // of "_g"; the U-turn at the end of road 2 joins its two directions in both.
        struct TSegment {
            uint32_t word;
            int32_t section;
            double metres;
            Point first, last;
        };
        constexpr uint32_t kDefault = (9u << 6) | 3, kGraded = kDefault | (5u << 23);
        const std::vector<TSegment> expected =
            format == 4 ? std::vector<TSegment>{{kRoad6, 0, 100, {1000, 1000}, {4200, 1000}},
                                                {kRoad7, 0, 100, {4200, 1000}, {4200, 4200}},
                                                {kGradientWord, 0, 100, {4200, 4200}, {1000, 4200}},
                                                {kGradientWord, 1, 200, {4200, 4200}, {4200, 4200}},
                                                {kRoad7, 1, 100, {4200, 4200}, {4200, 1000}},
                                                {kRoad6, 1, 100, {4200, 1000}, {1000, 1000}}}
                        : std::vector<TSegment>{{kDefault, 0, 200, {1000, 1000}, {4200, 4200}},
                                                {kGraded, 0, 100, {4200, 4200}, {1000, 4200}},
                                                {kGraded, 1, 200, {4200, 4200}, {4200, 4200}},
                                                {kDefault, 1, 200, {4200, 4200}, {1000, 1000}}};
        ASSERT_EQ(route.Segments().size(), expected.size());
        for (size_t i = 0; i < expected.size(); i++) {
            SCOPED_TRACE(i);
            const RouteSegment& s = *route.Segments()[i];
            const TSegment& e = expected[i];
            EXPECT_EQ(s.featureInfo.Value(), e.word);
            EXPECT_EQ(s.section, e.section);
            EXPECT_EQ(s.path.Point(0).ToPoint(), e.first);
            EXPECT_EQ(s.path.Point(s.path.PointCount() - 1).ToPoint(), e.last);
            // 3200 units near the equator: 100 m a road within 1 %.
            EXPECT_NEAR(s.distance, e.metres, e.metres / 100);
            if (e.metres > 100) continue;  // joined: times and turn times of both
            const double speed = data.CompiledProfile().roadTypeCosts[s.featureInfo.RouteTypeIndex()].speed;
            EXPECT_NEAR(s.time - s.turnTime, std::round(s.distance) / (speed * 0.2777777777777778), 1e-9);
        }
    }
}

namespace {

TRouterWaypoint At(int32_t x, int32_t y) {
    TRouterWaypoint w;
    w.point = {x, y};
    return w;
}

}  // namespace

TEST(TECHSearch, CostsBetweenWaypointsAtRoadEndsEqualDijkstra) {
    // Waypoints on crossings of a street grid. Each attaches to the road found for it: a
    // node starting at the crossing is entered whole, one ending there is left at once;
    // both ways cost a turn. The end is reached at the end of a node ending at its
    // crossing, or at the start of one starting there.
    // The network flat and contracted.
    const ChRoads grid = ChStreetGrid(5, 8);
    for (const bool contracted : {false, true}) {
        SCOPED_TRACE(contracted ? "contracted" : "flat");
        Ovm1TechNetwork network = TechStreetNetwork(grid, kRoadWord, 2);
        if (contracted) ContractTech(network);
        TTechFixture f(network);
        Self& data = f.Data();
        const uint64_t turn = uint64_t(data.CompiledProfile().turnCost);
        // The crossing's ends of the nodes of the road nearest to it: (node, the crossing is its start).
        const auto ends = [&](const Point& p) {
            Self::TNearestRoad road = data.FindNearestRoad(At(p.x, p.y), true);
            std::vector<std::pair<size_t, bool>> found;
            for (const int64_t reference : {road.forward, road.backward}) {
                if (!reference) continue;
                const size_t node = f.Index(reference);
                const ChRoad& r = grid.roads[f.network.nodes[node].road];
                const bool along = !(f.network.nodes[node].flags & 2);
                const Ovm1Point first = grid.nodes[along ? r.a : r.b];
                found.push_back({node, first.x == p.x && first.y == p.y});
            }
            return std::pair(f.network.nodes[found.at(0).first].road, found);
        };
        std::mt19937 random(4);
        int compared = 0;
        for (int k = 0; k < 30; k++) {
            const Ovm1Point a = grid.nodes[random() % grid.nodes.size()], b = grid.nodes[random() % grid.nodes.size()];
            const auto [startRoad, starts] = ends({a.x, a.y});
            const auto [endRoad, stops] = ends({b.x, b.y});
            if (startRoad == endRoad) continue;  // one road split twice: the next test
            SCOPED_TRACE(::testing::Message() << "(" << a.x << ", " << a.y << ") -> (" << b.x << ", " << b.y << ")");
            std::vector<std::pair<size_t, uint64_t>> sources;
            for (const auto& [node, atStart] : starts)
                sources.push_back({node, turn + (atStart ? f.network.nodes[node].cost : 0)});
            const std::vector<uint64_t> d = TechDijkstra(f.network, sources);
            uint64_t expected = UINT64_MAX;
            for (const auto& [node, atStart] : stops) {
                if (!atStart) {
                    if (d[node] != UINT64_MAX) expected = std::min(expected, d[node] + turn);
                    continue;
                }
                for (const Ovm1TechArc& arc : f.network.arcs)
                    if (!arc.shortcut && arc.to == node && d[arc.from] != UINT64_MAX)
                        expected = std::min(expected, d[arc.from] + arc.cost + turn);
            }
            uint64_t cost = 0;
            const uint32_t code =
                CodeOf([&] { data.CalculatePath(At(a.x, a.y), At(b.x, b.y), false, &cost, nullptr); });
            if (expected == UINT64_MAX) {
                EXPECT_EQ(code, 61u);
                continue;
            }
            ASSERT_EQ(code, 0u);
            EXPECT_EQ(cost, expected);
            // The path runs from the start's access node to the end's, through stored nodes
            // and halves of the two roads.
            ASSERT_GE(data.Path().size(), 3u);
            EXPECT_EQ(data.Path().front()->road, 0);
            EXPECT_EQ(data.Path().back()->road, 0);
            compared++;
        }
        EXPECT_GT(compared, 15);
    }
}

TEST(TECHSearch, BothEndsOnOneStretchAndAccessNodes) {
    // Road 0 one way east for 200 m (closed or not), road 1 one way back round a loop to
    // its start. Ends on road 0 split it twice; an end behind the start is reached round the
    // loop, entering road 0 through two levels of split redirection. Waypoints on the road
    // add no segment for their access nodes; one 11 m off adds the way to the road.
    constexpr int32_t kX = 100000, kY = 100000, kM = 32;
    constexpr uint32_t kLoopWord = (6u << 6) | 3;
    struct Case {
        const char* what;
        double start, end, startOff;
        bool closed;
        uint64_t cost;  // beside the two turns, within 2 for truncated shares
        std::vector<std::pair<Point, Point>> segments;
    };
    const Point p50{kX + 50 * kM, kY}, p120{kX + 120 * kM, kY}, p200{kX + 200 * kM, kY};
    const Case cases[] = {
        {"end beyond the start", 50, 120, 0, false, 700, {{p50, p120}}},
        {"end behind the start",
         120,
         50,
         0,
         false,
         800 + 7 + 5000 + 9 + 500,
         {{p120, p200}, {p200, {kX, kY}}, {{kX, kY}, p50}}},
        {"on a closed road",
         120,
         50,
         0,
         true,
         800 + 7 + 5000 + 9 + 500,
         {{p120, p200}, {p200, {kX, kY}}, {{kX, kY}, p50}}},
        {"the start 11 m off", 50, 120, 11, false, 700, {{{kX + 50 * kM, kY + 11 * kM}, p50}, {p50, p120}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTechFixture f(FlatTech(
            {{Road({{kX, kY}, {kX + 200 * kM, kY}}), 2000, {}, c.closed, {}},
             {Ovm1Object::Line({{kX + 200 * kM, kY}, {kX + 200 * kM, kY + 100 * kM}, {kX, kY + 100 * kM}, {kX, kY}})
                  .WithFeature(kLoopWord),
              5000,
              {},
              false,
              {}}},
            {{0, 1, 7}, {1, 0, 9}}));
        Self& data = f.Data();
        uint64_t cost = 0;
        const TRouterWaypoint start = At(kX + int32_t(c.start * kM), kY + int32_t(c.startOff * kM));
        data.CalculatePath(start, At(kX + int32_t(c.end * kM), kY), false, &cost, nullptr);
        const uint64_t turns = 2 * uint64_t(data.CompiledProfile().turnCost);
        EXPECT_NEAR(double(cost), double(turns + c.cost), 2);
        Route route(data.Profile());
        data.AppendPathToRoute(route);
        ASSERT_EQ(route.Segments().size(), c.segments.size());
        for (size_t i = 0; i < c.segments.size(); i++) {
            const OnCurveContour& path = route.Segments()[i]->path;
            EXPECT_EQ(path.Point(0).ToPoint(), c.segments[i].first) << i;
            EXPECT_EQ(path.Point(path.PointCount() - 1).ToPoint(), c.segments[i].second) << i;
        }
        data.ResetSearch();
        EXPECT_EQ(data.GetNode(f.Node(0), false)->flags & Self::kClosed, c.closed ? 1 : 0);
    }
}

namespace {

// The network without the turns marked in `barred` (plain arcs), as a map's turn
// restrictions leave them out.
void BarTurns(Ovm1TechNetwork& network, const std::vector<bool>& barred) {
    std::vector<size_t> index(network.arcs.size(), SIZE_MAX);
    std::vector<Ovm1TechArc> kept;
    for (size_t i = 0; i < network.arcs.size(); i++) {
        if (barred[i]) continue;
        index[i] = kept.size();
        kept.push_back(network.arcs[i]);
    }
    network.arcs = std::move(kept);
    for (Ovm1TechNode& node : network.nodes)
        for (std::vector<size_t>* list : {&node.out, &node.in}) {
            std::vector<size_t> renumbered;
            for (size_t arc : *list)
                if (index[arc] != SIZE_MAX) renumbered.push_back(index[arc]);
            *list = std::move(renumbered);
        }
}

}  // namespace

// Random pairs on a contracted 30 x 30 street grid with one-way roads and one turn in ten
// barred: every cost is Dijkstra's on the plain network, every path joins its ends.
TEST(TECHSearch, RandomPairsOnALargeContractedGridEqualDijkstra) {
    const ChRoads grid = ChStreetGrid(30, 17);
    Ovm1TechNetwork network = TechStreetNetwork(grid, kRoadWord, 19);
    std::mt19937 random(23);
    std::vector<bool> barred(network.arcs.size());
    for (size_t i = 0; i < barred.size(); i++) barred[i] = random() % 10 == 0;
    BarTurns(network, barred);
    const Ovm1TechNetwork plain = network;
    ContractTech(network);
    TTechFixture f(network);
    size_t reached = 0;
    std::vector<uint64_t> costs;
    size_t from = 0;
    for (int k = 0; k < 60; k++) {
        // Six targets from each source, one Dijkstra for them.
        if (k % 6 == 0) {
            from = random() % plain.nodes.size();
            costs = TechDijkstra(plain, {{from, 0}});
        }
        const size_t to = random() % plain.nodes.size();
        if (from == to) continue;
        SCOPED_TRACE(::testing::Message() << from << " -> " << to);
        const uint64_t expected = costs[to];
        if (expected == UINT64_MAX) {
            EXPECT_EQ(CodeOf([&] { f.Search(from, to); }), 61u);
            continue;
        }
        ++reached;
        EXPECT_EQ(f.Search(from, to), expected);
        const std::vector<size_t> path = f.PathIndexes();
        ASSERT_GE(path.size(), 2u);
        EXPECT_EQ(path.front(), from);
        EXPECT_EQ(path.back(), to);
    }
    EXPECT_GT(reached, 40u);
}

// The benchmark's network in small (a fast road along line 0, arterials along lines 10 and
// 20, minor streets between), contracted minor streets first. A few hundred random pairs
// between stored nodes cost what Dijkstra finds on the plain network, and their paths
// join their ends over plain arcs at that cost.
TEST(TECHSearch, RandomPairsOnARoadHierarchyEqualDijkstra) {
    const ChRoads grid = ChClassedStreetGrid(2 * kChArterialSpacing + 1, 29);
    Ovm1TechNetwork network = TechStreetNetwork(grid, kRoadWord, 31);
    const Ovm1TechNetwork plain = network;
    ContractTech(network, TechNodeLevels(grid, network));
    TTechFixture f(network);
    // The cheapest plain arc between two nodes, for the paths' costs.
    std::map<std::pair<size_t, size_t>, uint64_t> plainArcs;
    for (const Ovm1TechArc& arc : plain.arcs) {
        const auto [at, added] = plainArcs.try_emplace({arc.from, arc.to}, arc.cost);
        if (!added) at->second = std::min<uint64_t>(at->second, arc.cost);
    }
    const auto pathCost = [&](const std::vector<size_t>& path) {
        uint64_t total = 0;
        for (size_t i = 1; i < path.size(); i++) {
            const auto arc = plainArcs.find({path[i - 1], path[i]});
            if (arc == plainArcs.end()) return UINT64_MAX;
            total += arc->second + plain.nodes[path[i]].cost;
        }
        return total;
    };
    std::mt19937 random(37);
    std::uniform_int_distribution<size_t> pick(0, plain.nodes.size() - 1);
    size_t pairs = 0, settled = 0;
    for (int s = 0; s < 20; s++) {
        const size_t from = pick(random);
        const std::vector<uint64_t> costs = TechDijkstra(plain, {{from, 0}});
        for (int t = 0; t < 15; t++) {
            const size_t to = pick(random);
            if (to == from) continue;
            SCOPED_TRACE(::testing::Message() << from << " -> " << to);
            ASSERT_NE(costs[to], UINT64_MAX);  // no road is closed and every one-way street has a way back
            ASSERT_EQ(f.Search(from, to), costs[to]);
            const std::vector<size_t> path = f.PathIndexes();
            ASSERT_GE(path.size(), 2u);
            EXPECT_EQ(path.front(), from);
            EXPECT_EQ(path.back(), to);
            EXPECT_EQ(pathCost(path), costs[to]);
            const std::array<size_t, 2> counts = f.Data().SettledCounts();
            settled += counts[0] + counts[1];
            pairs++;
        }
    }
    EXPECT_GT(pairs, 280u);
    // The hierarchy skips most of the network: a search settles a small share of its nodes.
    EXPECT_LT(settled / pairs, plain.nodes.size() / 10);
}
