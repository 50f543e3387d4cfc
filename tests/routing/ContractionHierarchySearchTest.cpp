// The search of the contraction-hierarchy router on written maps: costs between nodes
// against Boost.Graph's Dijkstra on a flat network (every arc at both its nodes, no
// shortcuts) and on the same roads contracted here by the published method (nodes in a
// fixed order, witness searches, shortcuts listed at their lower node), with one-way roads;
// paths unpacked into road arcs in travel order; turn restrictions; damaged shortcuts;
// route assembly.

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <memory>
#include <random>
#include <set>

#include "ContractedGrid.h"
#include "Ovm1ContractionHierarchyMap.h"
#include "ResultCode.h"
#include "RouteProfileTestSupport.h"
#include "base/InputStream.h"
#include "formats/ovm1/Database.h"
#include "routing/route/Route.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContractionHierarchyRouter.h"
#include "routing/routers/RouterStatistics.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using Router::CContractionHierarchyRouter;
using Self = Router::CContractionHierarchyRouterForProfile;

namespace {

const uint32_t kRoad = FeatureInfo(FeatureType(3)).Value();
const uint32_t kOneWay = FeatureInfo::OneWayBit;

struct TOpened {
    explicit TOpened(Bytes b) : bytes(std::move(b)), stream(bytes.data(), bytes.size()), db(stream, 1) {}
    Bytes bytes;
    MemoryInputStream stream;
    CType1MapDataBase db;
};

using TRoads = ChRoads;

ChRoadStyle Style() { return {kRoad, kOneWay, RoutingTest::ProfileXml(RouteProfile(RouteProfileType::Car))}; }
TRoads Grid(int n, uint32_t seed) { return ChStreetGrid(n, seed); }
std::vector<Ovm1Object> Lines(const TRoads& g) { return ChRoadLines(g); }
ChNetwork Flat(const TRoads& g) { return ChFlatNetwork(g, Style()); }
ChNetwork Contracted(const TRoads& g, const std::vector<uint32_t>& costs, const std::vector<size_t>& order) {
    return ChContractedNetwork(g, Style(), costs, order);
}

struct TNetwork {
    explicit TNetwork(const TRoads& g, const std::function<ChNetwork()>& network) {
        ChTestMap map = MakeChMap(Ovm1TestMap(), Lines(g), [&](const std::vector<uint64_t>&) { return network(); });
        layout = map.layout;
        opened = std::make_unique<TOpened>(std::move(map.bytes));
        router = std::make_unique<CContractionHierarchyRouter>(nullptr, std::vector<CMapDataBase*>{&opened->db}, 14);
    }
    Self& Data() const { return router->ForProfile(); }
    int64_t Node(size_t i) const { return int64_t(layout.nodes[0][i]); }
    int64_t Arc(size_t i) const { return int64_t(layout.arcs[0][i]); }

    ChLayout layout;
    std::unique_ptr<TOpened> opened;
    std::unique_ptr<CContractionHierarchyRouter> router;
};

// Costs of every road as the router reads them.
std::vector<uint32_t> RoadCosts(const TNetwork& net, size_t count) {
    std::vector<uint32_t> costs;
    for (size_t i = 0; i < count; ++i) costs.push_back(net.Data().GetArc(net.Arc(i), false)->cost);
    return costs;
}

std::vector<uint64_t> BoostDistances(const TRoads& g, const std::vector<uint32_t>& costs, size_t from) {
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, uint64_t>>;
    Graph graph(g.nodes.size());
    for (size_t i = 0; i < g.roads.size(); ++i) {
        boost::add_edge(g.roads[i].a, g.roads[i].b, uint64_t(costs[i]), graph);
        if (!g.roads[i].oneWay) boost::add_edge(g.roads[i].b, g.roads[i].a, uint64_t(costs[i]), graph);
    }
    std::vector<uint64_t> distance(g.nodes.size());
    boost::dijkstra_shortest_paths(
        graph, from,
        boost::distance_map(distance.data()).distance_inf(UINT64_MAX).distance_compare(std::less<uint64_t>()));
    return distance;
}

// The path is made of road arcs, each leaving where the one before arrived, one-way roads
// travelled forwards, geometry beginning at its node; returns the sum of their costs.
uint64_t CheckPath(const TNetwork& net, int64_t start, int64_t end) {
    int64_t at = start;
    uint64_t sum = 0;
    for (const Self::TPathArc& p : net.Data().Path()) {
        EXPECT_FALSE(p.arc->IsShortcut());
        EXPECT_EQ(p.from->reference, at);
        if (p.arc->featureInfo.OneWay()) {
            EXPECT_EQ(p.arc->start, at);
        }
        EXPECT_EQ(p.geometry.Point(0).ToPoint(), (Point{p.from->x, p.from->y}));
        at = p.arc->start == at ? p.arc->end : p.arc->start;
        sum += p.arc->cost;
    }
    EXPECT_EQ(at, end);
    return sum;
}

// The cost of a search between two nodes of the network, then the references of its path's
// arcs and of the nodes they are travelled from.
std::vector<int64_t> SearchedPath(const TNetwork& net, size_t s, size_t t) {
    uint64_t cost = 0;
    EXPECT_EQ(CodeOf([&] { net.Data().SearchBetweenNodes(net.Node(s), net.Node(t), &cost, nullptr); }), 0u);
    std::vector<int64_t> path{int64_t(cost)};
    for (const Self::TPathArc& p : net.Data().Path()) path.insert(path.end(), {p.arc->reference, p.from->reference});
    return path;
}

// A road-class grid contracted as the benchmark's network is.
ChNetwork ClassedNetwork(const TRoads& g) {
    ChRoadStyle style = Style();
    style.road = FeatureInfo(FeatureType(10)).Value();
    style.classRoads = {FeatureInfo(FeatureType(4)).Value(), FeatureInfo(FeatureType(0)).Value()};
    const TNetwork flat(g, [&] { return ChFlatNetwork(g, style); });
    return ChContractedNetwork(g, style, RoadCosts(flat, g.roads.size()), {});
}

}  // namespace

TEST(ContractionHierarchySearch, CostsEqualDijkstraOnFlatAndContractedNetworks) {
    const TRoads g = Grid(6, 7);
    const TNetwork flat(g, [&] { return Flat(g); });
    const std::vector<uint32_t> costs = RoadCosts(flat, g.roads.size());
    std::vector<size_t> order(g.nodes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    const TNetwork contracted(g, [&] { return Contracted(g, costs, order); });
    EXPECT_GT(contracted.layout.arcs[0].size(), g.roads.size());  // shortcuts were made
    size_t connected = 0, unconnected = 0;
    for (const TNetwork* net : {&flat, &contracted}) {
        for (size_t s = 0; s < g.nodes.size(); ++s) {
            const std::vector<uint64_t> expected = BoostDistances(g, costs, s);
            for (size_t t = 0; t < g.nodes.size(); ++t) {
                SCOPED_TRACE(testing::Message() << (net == &flat ? "flat " : "contracted ") << s << " to " << t);
                uint64_t cost = 0;
                const uint32_t code =
                    CodeOf([&] { net->Data().SearchBetweenNodes(net->Node(s), net->Node(t), &cost, nullptr); });
                if (expected[t] == UINT64_MAX) {
                    EXPECT_EQ(code, 61u);
                    ++unconnected;
                    continue;
                }
                ASSERT_EQ(code, 0u);
                ++connected;
                EXPECT_EQ(cost, expected[t]);
                EXPECT_EQ(CheckPath(*net, net->Node(s), net->Node(t)), expected[t]);
            }
        }
    }
    EXPECT_GT(connected, 2000u);
}

TEST(ContractionHierarchySearch, EdgeDifferenceOrderAndWitnessLimitsKeepEveryCost) {
    // The same roads contracted in an order chosen by edge difference, and with witness
    // searches that give up after one node (only a direct road witnesses a pair): the
    // searches give up on more pairs and make more shortcuts, and every cost between nodes
    // stays Dijkstra's.
    const TRoads g = Grid(7, 13);
    const TNetwork flat(g, [&] { return Flat(g); });
    const std::vector<uint32_t> costs = RoadCosts(flat, g.roads.size());
    std::vector<size_t> shuffled(g.nodes.size());
    for (size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = i;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    struct TCase {
        const char* name;
        std::vector<size_t> order;  // empty: by edge difference
        size_t witnessLimit;
    };
    const TCase cases[] = {
        {"edge difference", {}, kChWitnessLimit},
        {"edge difference, searches giving up", {}, 1},
        {"shuffled, searches giving up", shuffled, 1},
    };
    std::vector<size_t> arcs;
    std::vector<std::vector<uint64_t>> expected;
    for (size_t s = 0; s < g.nodes.size(); ++s) expected.push_back(BoostDistances(g, costs, s));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TNetwork net(g, [&] { return ChContractedNetwork(g, Style(), costs, c.order, c.witnessLimit); });
        arcs.push_back(net.layout.arcs[0].size());
        for (size_t s = 0; s < g.nodes.size(); ++s) {
            for (size_t t = 0; t < g.nodes.size(); ++t) {
                uint64_t cost = 0;
                const uint32_t code =
                    CodeOf([&] { net.Data().SearchBetweenNodes(net.Node(s), net.Node(t), &cost, nullptr); });
                if (expected[s][t] == UINT64_MAX) {
                    EXPECT_EQ(code, 61u) << s << " to " << t;
                    continue;
                }
                ASSERT_EQ(code, 0u) << s << " to " << t;
                EXPECT_EQ(cost, expected[s][t]) << s << " to " << t;
                EXPECT_EQ(CheckPath(net, net.Node(s), net.Node(t)), expected[s][t]) << s << " to " << t;
            }
        }
    }
    EXPECT_GT(arcs[1], arcs[0]);
}

TEST(ContractionHierarchySearch, RandomPairsOnARoadHierarchyCostAsDijkstra) {
    // Minor streets, arterials and fast roads, contracted by edge difference as the
    // benchmark's network is: the searches skip most crossings, and each of a few hundred
    // random pairs costs what Dijkstra finds, its path unpacked into roads of that cost.
    const TRoads g = ChClassedStreetGrid(kChFastSpacing + 1, 17);
    ChRoadStyle style = Style();
    style.road = FeatureInfo(FeatureType(10)).Value();  // residential, primary roads and motorways
    style.classRoads = {FeatureInfo(FeatureType(4)).Value(), FeatureInfo(FeatureType(0)).Value()};
    const TNetwork flat(g, [&] { return ChFlatNetwork(g, style); });
    const std::vector<uint32_t> costs = RoadCosts(flat, g.roads.size());
    // Per metre, each class is faster than the one below it.
    double perMetre[3] = {0, 0, 0};
    for (size_t i = 0; i < g.roads.size(); ++i) perMetre[g.roads[i].roadClass] = double(costs[i]) / g.roads[i].length;
    EXPECT_LT(perMetre[2], perMetre[1]);
    EXPECT_LT(perMetre[1], perMetre[0] / 3);
    const TNetwork net(g, [&] { return ChContractedNetwork(g, style, costs, {}); });
    std::mt19937 random(23);
    std::uniform_int_distribution<size_t> pick(0, g.nodes.size() - 1);
    size_t settled = 0, pairs = 0;
    for (int from = 0; from < 20; ++from) {
        const size_t s = pick(random);
        const std::vector<uint64_t> expected = BoostDistances(g, costs, s);
        for (int to = 0; to < 15; ++to, ++pairs) {
            const size_t t = pick(random);
            SCOPED_TRACE(testing::Message() << s << " to " << t);
            uint64_t cost = 0;
            const uint32_t code =
                CodeOf([&] { net.Data().SearchBetweenNodes(net.Node(s), net.Node(t), &cost, nullptr); });
            if (expected[t] == UINT64_MAX) {
                EXPECT_EQ(code, 61u);
                continue;
            }
            ASSERT_EQ(code, 0u);
            EXPECT_EQ(cost, expected[t]);
            EXPECT_EQ(CheckPath(net, net.Node(s), net.Node(t)), expected[t]);
            settled += net.Data().NodesSettled();
        }
    }
    EXPECT_LT(settled / pairs, g.nodes.size() / 5);
}

// Searches walk the cache's own entries and remember where they found them. Road arcs and
// every second node pushed out of the caches after a round of searches (the shortcuts and
// the other nodes stay, still remembering them): the same searches read them again and
// find the same paths, without touching the entries given up.
TEST(ContractionHierarchySearch, SearchesAgainAfterTheCachesGaveEntriesUp) {
    const TRoads g = ChClassedStreetGrid(kChFastSpacing + 1, 29);
    const TNetwork net(g, [&] { return ClassedNetwork(g); });
    std::mt19937 random(31);
    std::uniform_int_distribution<size_t> pick(0, g.nodes.size() - 1);
    std::vector<std::pair<size_t, size_t>> pairs;
    for (int q = 0; q < 40; ++q) pairs.push_back({pick(random), pick(random)});
    auto search = [&](size_t s, size_t t) { return SearchedPath(net, s, t); };
    std::vector<std::vector<int64_t>> first;
    for (const auto& [s, t] : pairs) first.push_back(search(s, t));
    // Eight entries of larger references (beyond the file) in a bucket displace the others.
    constexpr int64_t kBuckets = int64_t(Self::kCacheBuckets);
    for (size_t i = 0; i < g.roads.size(); ++i)
        for (int64_t k = 1000; k < 1008; ++k) {
            auto arc = std::make_shared<Self::TArc>();
            arc->reference = net.Arc(i) + k * kBuckets;
            net.Data().CacheArc(arc);
        }
    for (size_t i = 0; i < g.nodes.size(); i += 2)
        for (int64_t k = 1000; k < 1008; ++k) {
            Self::TNodePtr node = Self::MakeNode(0);
            node->reference = net.Node(i) + k * kBuckets;
            net.Data().CacheNode(node);
        }
    const int32_t arcsRead = net.Data().ArcsRead(), nodesRead = net.Data().NodesRead();
    for (size_t q = 0; q < pairs.size(); ++q) {
        SCOPED_TRACE(testing::Message() << pairs[q].first << " to " << pairs[q].second);
        EXPECT_EQ(search(pairs[q].first, pairs[q].second), first[q]);
    }
    EXPECT_GT(net.Data().ArcsRead(), arcsRead);
    EXPECT_GT(net.Data().NodesRead(), nodesRead);
}

TEST(ContractionHierarchySearch, TurnRestrictionsBarMovesAndMeetings) {
    // A - B - C, and B - D - C around; the turn from A-B into B-C is prohibited.
    TRoads g{.nodes = {{1000, 1000}, {4200, 1000}, {7400, 1000}, {5800, 4200}},
             .roads = {{0, 1, 100, false}, {1, 2, 100, false}, {1, 3, 100, false}, {3, 2, 100, false}}};
    const TNetwork free(g, [&] { return Flat(g); });
    const std::vector<uint32_t> costs = RoadCosts(free, g.roads.size());
    g.restrictions = {{1 * 8 + 0}, {1 * 8 + 2}};
    const TNetwork barred(g, [&] { return Flat(g); });
    EXPECT_TRUE(Self::TurnIsRestricted(*barred.Data().GetArc(barred.Arc(0), false),
                                       *barred.Data().GetArc(barred.Arc(1), false)));
    EXPECT_FALSE(Self::TurnIsRestricted(*barred.Data().GetArc(barred.Arc(1), false),
                                        *barred.Data().GetArc(barred.Arc(0), false)));
    uint64_t cost = 0;
    free.Data().SearchBetweenNodes(free.Node(0), free.Node(2), &cost, nullptr);
    EXPECT_EQ(cost, uint64_t(costs[0]) + costs[1]);
    // Both sides reach B first; they may not meet there, and the forward side may not turn.
    barred.Data().SearchBetweenNodes(barred.Node(0), barred.Node(2), &cost, nullptr);
    EXPECT_EQ(cost, uint64_t(costs[0]) + costs[2] + costs[3]);
    EXPECT_EQ(CheckPath(barred, barred.Node(0), barred.Node(2)), cost);
    // The other way round the turn is allowed.
    barred.Data().SearchBetweenNodes(barred.Node(2), barred.Node(0), &cost, nullptr);
    EXPECT_EQ(cost, uint64_t(costs[0]) + costs[1]);
}

TEST(ContractionHierarchySearch, DamagedShortcutsAndUnconnectedNodes) {
    // Nodes 0 and 1 joined by a road and by a cheaper shortcut; node 2 alone.
    const TRoads g{.nodes = {{1000, 1000}, {4200, 1000}, {7400, 1000}}, .roads = {{0, 1, 100, false}}};
    struct TCase {
        const char* name;
        ChRef first, second;
        uint32_t code;
    };
    const TCase cases[] = {
        {"itself", ChRef::Arc(1), ChRef::Arc(1), 10},   // a cycle
        {"the road", ChRef::Arc(0), ChRef::Arc(2), 0},  // the road, then a shortcut adding nothing
        {"past the table", ChRef::Raw(1u << 30), ChRef::Arc(0), 10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TNetwork net(g, [&] {
            ChNetwork n = Flat(g);
            ChProfileRecord& r = n.records[0];
            r.arcs.push_back({.start = ChRef::Node(0),
                              .end = ChRef::Node(1),
                              .length = 100,
                              .type = kRoad,
                              .first = c.first,
                              .second = c.second,
                              .cost = 1});
            // Shortcut 2 is a loop at node 2 over itself: from node 1 it touches nothing.
            r.arcs.push_back({.start = ChRef::Node(2),
                              .end = ChRef::Node(2),
                              .length = 0,
                              .type = kRoad,
                              .first = ChRef::Arc(2),
                              .second = ChRef::Arc(2),
                              .cost = 1});
            r.nodes[0].arcs.push_back(ChRef::Arc(1));
            r.nodes[1].arcs.push_back(ChRef::Arc(1));
            return n;
        });
        uint64_t cost = 0;
        EXPECT_EQ(CodeOf([&] { net.Data().SearchBetweenNodes(net.Node(0), net.Node(1), &cost, nullptr); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(cost, 1u);
            ASSERT_EQ(net.Data().Path().size(), 1u);
            EXPECT_EQ(net.Data().Path()[0].arc->reference, net.Arc(0));
        }
        // Unconnected: cost all ones, nothing kept, nothing appended.
        EXPECT_EQ(CodeOf([&] { net.Data().SearchBetweenNodes(net.Node(0), net.Node(2), &cost, nullptr); }), 61u);
        EXPECT_EQ(cost, ~uint64_t(0));
        EXPECT_TRUE(net.Data().Path().empty());
        Route route;
        net.router->AppendPathToRoute(route);
        EXPECT_TRUE(route.Segments().empty());
    }
}

TEST(ContractionHierarchySearch, RoutesStatisticsAndReset) {
    const TRoads g = Grid(4, 11);
    const TNetwork flat(g, [&] { return Flat(g); });
    const std::vector<uint32_t> costs = RoadCosts(flat, g.roads.size());
    std::vector<size_t> order(g.nodes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
    const TNetwork net(g, [&] { return Contracted(g, costs, order); });
    Self& data = net.Data();
    EXPECT_EQ(CodeOf([&] { net.router->CalculatePath({}, {}, true, nullptr, nullptr); }), 7u);

    // The two corners furthest apart: a route of several roads.
    const size_t s = 0, t = g.nodes.size() - 1;
    const std::vector<uint64_t> expected = BoostDistances(g, costs, s);
    ASSERT_NE(expected[t], UINT64_MAX);
    Router::TRouterStatistics statistics;
    statistics.arcsRead = -5;
    uint64_t cost = 0;
    data.SearchBetweenNodes(net.Node(s), net.Node(t), &cost, &statistics);
    EXPECT_EQ(cost, expected[t]);
    EXPECT_EQ(statistics.nodesRead, data.NodesRead());
    EXPECT_EQ(statistics.nodesRequested, int64_t(data.NodesRead()) + data.NodesFoundInCache());
    EXPECT_EQ(statistics.arcsRead, data.ArcsRead());
    EXPECT_EQ(statistics.arcsRequested, int64_t(data.ArcsRead()) + data.ArcsFoundInCache());
    EXPECT_GT(statistics.arcsRead, 0);
    EXPECT_GT(data.NodesExpanded(), 1u);

    // Segments cover the path's roads; each joins the one before.
    double length = 0;
    for (const auto& p : data.Path()) length += p.arc->length;
    Route route;
    net.router->AppendPathToRoute(route);
    ASSERT_FALSE(route.Segments().empty());
    EXPECT_NEAR(route.Distance(), length, 1e-6);
    EXPECT_EQ(route.Segments().front()->path.Point(0).ToPoint(), (Point{g.nodes[s].x, g.nodes[s].y}));
    const auto& lastPath = route.Segments().back()->path;
    EXPECT_EQ(lastPath.Point(lastPath.PointCount() - 1).ToPoint(), (Point{g.nodes[t].x, g.nodes[t].y}));
    for (const auto& segment : route.Segments()) EXPECT_EQ(segment->section, 0);
    // Another leg continues in the next section.
    data.SearchBetweenNodes(net.Node(s), net.Node(t), &cost, nullptr);
    net.router->AppendPathToRoute(route);
    EXPECT_EQ(route.Segments().back()->section, 1);

    // Waypoints at nodes start and end there: the same costs through path calculation, and
    // the route joins the nodes.
    const std::vector<uint64_t> back = BoostDistances(g, costs, t);
    for (size_t u = 0; u < g.nodes.size(); ++u) {
        SCOPED_TRACE(u);
        TRouterWaypoint from, to;
        from.point = {g.nodes[t].x + 32, g.nodes[t].y};  // 1 m off
        to.point = {g.nodes[u].x, g.nodes[u].y - 32};
        const uint32_t code = CodeOf([&] { net.router->CalculatePath(from, to, false, &cost, &statistics); });
        if (back[u] == UINT64_MAX) {
            EXPECT_EQ(code, 61u);
            continue;
        }
        ASSERT_EQ(code, 0u);
        EXPECT_EQ(cost, back[u]);
        EXPECT_EQ(CheckPath(net, net.Node(t), net.Node(u)), back[u]);
        Route leg;
        net.router->AppendPathToRoute(leg);
        EXPECT_EQ(leg.Segments().empty(), u == t);
    }

    // Reset forgets the path and the counters, keeps the caches.
    net.router->ResetSearch();
    EXPECT_TRUE(data.Path().empty());
    EXPECT_EQ(data.ArcsRead(), 0);
    data.SearchBetweenNodes(net.Node(s), net.Node(t), &cost, &statistics);
    EXPECT_EQ(statistics.arcsRead, 0);
    EXPECT_GT(statistics.arcsRequested, 0);
}

TEST(ContractionHierarchySearch, ZeroLengthRoadsAtTheEnds) {
    // Nodes 0 and 1 at one place joined by a road of no length, node 2 100 m on, node 3 at
    // node 2's place: the path keeps every road, the route only the one of some length.
    const TRoads g{.nodes = {{1000, 1000}, {1000, 1000}, {4200, 1000}, {4200, 1000}},
                   .roads = {{0, 1, 0, false}, {1, 2, 100, false}, {2, 3, 0, false}}};
    const TNetwork net(g, [&] { return Flat(g); });
    struct TCase {
        size_t from, to, pathArcs, segments;
    };
    for (const TCase& c : {TCase{0, 3, 3, 1}, TCase{0, 2, 2, 1}, TCase{1, 3, 2, 1}, TCase{0, 1, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        uint64_t cost = 0;
        net.Data().SearchBetweenNodes(net.Node(c.from), net.Node(c.to), &cost, nullptr);
        EXPECT_EQ(net.Data().Path().size(), c.pathArcs);
        Route route;
        net.router->AppendPathToRoute(route);
        ASSERT_EQ(route.Segments().size(), c.segments);
        if (c.segments) {
            EXPECT_NEAR(route.Distance(), 100, 1e-9);
            EXPECT_EQ(route.Segments()[0]->path.PointCount(), 2u);
            EXPECT_EQ(route.Points().PointCount(), 2u);
        }
    }
}

// Random pairs on a 30 x 30 street grid with one-way roads, contracted by edge difference:
// every cost is Dijkstra's and every path is made of roads joining the two nodes. Then, on
// the same roads without shortcuts, one turn barred at each of 40 crossings: costs are
// those of Dijkstra on the line graph of the roads, a vertex per road and direction, an
// edge per allowed move from one road into another at their crossing.
TEST(ContractionHierarchySearch, RandomPairsOnALargeGridEqualDijkstra) {
    TRoads g = Grid(30, 29);
    const TNetwork flat(g, [&] { return Flat(g); });
    const std::vector<uint32_t> costs = RoadCosts(flat, g.roads.size());
    std::mt19937 random(31);
    {
        const TNetwork net(g, [&] { return Contracted(g, costs, {}); });
        size_t reached = 0;
        std::vector<uint64_t> distances;
        size_t s = 0;
        for (int k = 0; k < 60; ++k) {
            // Six targets from each source, one Dijkstra for them.
            if (k % 6 == 0) distances = BoostDistances(g, costs, s = random() % g.nodes.size());
            const size_t t = random() % g.nodes.size();
            SCOPED_TRACE(testing::Message() << s << " to " << t);
            const uint64_t expected = distances[t];
            uint64_t cost = 0;
            const uint32_t code =
                CodeOf([&] { net.Data().SearchBetweenNodes(net.Node(s), net.Node(t), &cost, nullptr); });
            if (expected == UINT64_MAX) {
                EXPECT_EQ(code, 61u);
                continue;
            }
            ASSERT_EQ(code, 0u);
            ++reached;
            EXPECT_EQ(cost, expected);
            EXPECT_EQ(CheckPath(net, net.Node(s), net.Node(t)), expected);
        }
        EXPECT_GT(reached, 40u);
    }

    // Bar one turn at each of up to 40 crossings.
    std::vector<std::vector<size_t>> roadsAt(g.nodes.size());
    for (size_t i = 0; i < g.roads.size(); ++i) {
        roadsAt[g.roads[i].a].push_back(i);
        roadsAt[g.roads[i].b].push_back(i);
    }
    g.restrictions.assign(g.roads.size(), {});
    std::vector<bool> barredAt(g.nodes.size());
    std::set<std::pair<size_t, size_t>> barredTurns;  // (from road, to road)
    uint32_t id = 1;
    for (size_t n = 0; n < 40; ++n) {
        const size_t node = random() % g.nodes.size();
        const std::vector<size_t>& at = roadsAt[node];
        if (barredAt[node] || at.size() < 2) continue;
        const size_t from = at[random() % at.size()], to = at[random() % at.size()];
        if (from == to) continue;
        barredAt[node] = true;
        g.restrictions[from].push_back(id * 8 + 0);
        g.restrictions[to].push_back(id * 8 + 2);
        barredTurns.insert({from, to});
        ++id;
    }
    const TNetwork net(g, [&] { return Flat(g); });

    // Line graph: vertex 2i runs road i from a to b, 2i + 1 from b to a (absent when one-way).
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, uint64_t>>;
    Graph graph(2 * g.roads.size() + 1);
    const size_t source = 2 * g.roads.size();
    auto endOf = [&](size_t v) { return v % 2 == 0 ? g.roads[v / 2].b : g.roads[v / 2].a; };
    auto startOf = [&](size_t v) { return v % 2 == 0 ? g.roads[v / 2].a : g.roads[v / 2].b; };
    auto exists = [&](size_t v) { return v % 2 == 0 || !g.roads[v / 2].oneWay; };
    for (size_t v = 0; v < source; ++v) {
        if (!exists(v)) continue;
        for (const size_t road : roadsAt[endOf(v)]) {
            for (const size_t w : {2 * road, 2 * road + 1}) {
                if (!exists(w) || startOf(w) != endOf(v) || barredTurns.count({v / 2, w / 2})) continue;
                boost::add_edge(v, w, uint64_t(costs[w / 2]), graph);
            }
        }
    }
    size_t reached = 0;
    std::vector<uint64_t> distance(boost::num_vertices(graph));
    size_t s = 0;
    for (int k = 0; k < 40; ++k) {
        if (k % 4 == 0) {
            // From s: every road leaving it, at its cost, from the extra vertex.
            s = random() % g.nodes.size();
            boost::clear_vertex(source, graph);
            for (size_t w = 0; w < source; ++w)
                if (exists(w) && startOf(w) == s) boost::add_edge(source, w, uint64_t(costs[w / 2]), graph);
            boost::dijkstra_shortest_paths(
                graph, source,
                boost::distance_map(distance.data()).distance_inf(UINT64_MAX).distance_compare(std::less<uint64_t>()));
        }
        const size_t t = random() % g.nodes.size();
        if (s == t) continue;
        SCOPED_TRACE(testing::Message() << "barred " << s << " to " << t);
        // To t: the best road arriving there.
        uint64_t expected = UINT64_MAX;
        for (size_t v = 0; v < source; ++v)
            if (exists(v) && endOf(v) == t) expected = std::min(expected, distance[v]);
        uint64_t cost = 0;
        const uint32_t code = CodeOf([&] { net.Data().SearchBetweenNodes(net.Node(s), net.Node(t), &cost, nullptr); });
        if (expected == UINT64_MAX) {
            EXPECT_EQ(code, 61u);
            continue;
        }
        ASSERT_EQ(code, 0u);
        ++reached;
        EXPECT_EQ(cost, expected);
        EXPECT_EQ(CheckPath(net, net.Node(s), net.Node(t)), expected);
    }
    EXPECT_GT(reached, 25u);
}

// The shortcuts of a path keep the road arcs they stand for once unpacked: the same search
// again looks up a fraction of the arcs and finds the same path, and the search the other
// way (one-way roads may make it dearer) still gets a path that runs from its start to its
// end at its cost. A two-way shortcut travelled from its other end is unpacked anew.
TEST(ContractionHierarchySearch, ShortcutsKeepTheRoadArcsTheyStandFor) {
    const TRoads g = ChClassedStreetGrid(kChFastSpacing + 1, 29);
    const TNetwork net(g, [&] { return ClassedNetwork(g); });
    std::mt19937 random(41);
    std::uniform_int_distribution<size_t> pick(0, g.nodes.size() - 1);
    auto arcsLookedUp = [&] { return int64_t(net.Data().ArcsFoundInCache()) + net.Data().ArcsRead(); };
    int64_t firstTime = 0, again = 0;
    for (int q = 0; q < 30; ++q) {
        const size_t s = pick(random), t = pick(random);
        SCOPED_TRACE(testing::Message() << s << " to " << t);
        int64_t before = arcsLookedUp();
        uint64_t cost = 0;
        ASSERT_EQ(CodeOf([&] { net.Data().SearchBetweenNodes(net.Node(s), net.Node(t), &cost, nullptr); }), 0u);
        firstTime += arcsLookedUp() - before;
        const std::vector<int64_t> path = SearchedPath(net, s, t);
        before = arcsLookedUp();
        ASSERT_EQ(CodeOf([&] { net.Data().SearchBetweenNodes(net.Node(s), net.Node(t), nullptr, nullptr); }), 0u);
        again += arcsLookedUp() - before;
        EXPECT_EQ(SearchedPath(net, s, t), path);
        uint64_t back = 0;
        ASSERT_EQ(CodeOf([&] { net.Data().SearchBetweenNodes(net.Node(t), net.Node(s), &back, nullptr); }), 0u);
        EXPECT_EQ(CheckPath(net, net.Node(t), net.Node(s)), back);
    }
    EXPECT_LT(again * 3, firstTime);
}

// The road arcs shortcuts keep stay within the router's budget (none kept with a budget of
// none), the searches find the same paths either way, and shortcuts pushed out of the arc
// cache give their share of the budget back.
TEST(ContractionHierarchySearch, KeptRoadArcsStayWithinTheBudget) {
    const TRoads g = ChClassedStreetGrid(kChFastSpacing + 1, 29);
    std::mt19937 random(43);
    std::uniform_int_distribution<size_t> pick(0, g.nodes.size() - 1);
    std::vector<std::pair<size_t, size_t>> pairs;
    for (int q = 0; q < 30; ++q) pairs.push_back({pick(random), pick(random)});
    for (const size_t budget : {size_t(0), size_t(60)}) {
        SCOPED_TRACE(testing::Message() << "budget " << budget);
        const TNetwork net(g, [&] { return ClassedNetwork(g); });
        net.Data().SetRoadStepBudget(budget);
        size_t mostKept = 0;
        for (const auto& [s, t] : pairs) {
            const std::vector<int64_t> path = SearchedPath(net, s, t);
            EXPECT_EQ(SearchedPath(net, s, t), path);
            EXPECT_LE(net.Data().RoadStepsKept(), budget);
            mostKept = std::max(mostKept, net.Data().RoadStepsKept());
        }
        EXPECT_EQ(mostKept > 0, budget > 0);
        if (budget == 0) continue;
        // Eight entries of larger references (beyond the file) in every bucket displace all.
        constexpr int64_t kBuckets = int64_t(Self::kCacheBuckets);
        for (int64_t b = 0; b < kBuckets; ++b)
            for (int64_t k = 1000; k < 1008; ++k) {
                auto arc = std::make_shared<Self::TArc>();
                arc->reference = b + k * kBuckets;
                net.Data().CacheArc(arc);
            }
        EXPECT_EQ(net.Data().RoadStepsKept(), 0u);
    }
}

TEST(ContractionHierarchySearch, TwoWayShortcutKeepsItsRoadArcsForOneEnd) {
    // Nodes 0 - 1 - 2 along two roads, and a cheaper shortcut between 0 and 2 over both.
    const TRoads g{.nodes = {{1000, 1000}, {4200, 1000}, {7400, 1000}},
                   .roads = {{0, 1, 100, false}, {1, 2, 100, false}}};
    const TNetwork net(g, [&] {
        ChNetwork n = Flat(g);
        ChProfileRecord& r = n.records[0];
        r.arcs.push_back({.start = ChRef::Node(0),
                          .end = ChRef::Node(2),
                          .length = 200,
                          .type = kRoad,
                          .first = ChRef::Arc(0),
                          .second = ChRef::Arc(1),
                          .cost = 1});
        r.nodes[0].arcs.push_back(ChRef::Arc(2));
        r.nodes[2].arcs.push_back(ChRef::Arc(2));
        return n;
    });
    const std::vector<int64_t> there{1, net.Arc(0), net.Node(0), net.Arc(1), net.Node(1)};
    const std::vector<int64_t> back{1, net.Arc(1), net.Node(2), net.Arc(0), net.Node(1)};
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(SearchedPath(net, 0, 2), there);
        EXPECT_EQ(SearchedPath(net, 2, 0), back);
    }
}
