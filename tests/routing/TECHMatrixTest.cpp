// Time and distance matrices of the TECH router from stored hub labels: points on one
// road, access ways, missing roads and labels, ties between the four pairs of nodes, and
// every entry on full hub labels against Boost.Graph's Dijkstra on the directed-road graph.

#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <cmath>
#include <optional>

#include "Ovm1TechGraphs.h"
#include "TECHTestMap.h"
#include "routing/route/RouterWaypoint.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using RoutingTest::TTechTestMap;

namespace {

using Entry = std::pair<int32_t, int32_t>;
constexpr Entry kNone{-1, -1};
constexpr int32_t kX = 100000, kY = 100000;  // 32 map units are about a metre here
constexpr int32_t kM = 32;
const uint32_t kRoad = FeatureInfo(FeatureType(5)).Value();
const RouteProfile kCar(RouteProfileType::Car);

// Seconds for metres at a speed in km/h.
double Seconds(double metres, double speed) { return metres / (speed / 3.6); }

// Roads of 200 m eastwards, road r lying 400 m north of road r - 1.
struct TRoad {
    std::optional<uint32_t> forward = 2000, backward = 2000;
};

Ovm1TechNetwork Network(const std::vector<TRoad>& roads, const std::vector<Ovm1TechTransition>& transitions = {}) {
    std::vector<Ovm1FlatTechRoad> flat;
    for (size_t r = 0; r < roads.size(); r++) {
        const int32_t y = kY + int32_t(r) * 400 * kM;
        flat.push_back({Ovm1Object::Line({{kX, y}, {kX + 200 * kM, y}}).WithFeature(kRoad), roads[r].forward,
                        roads[r].backward, false, {}});
    }
    return FlatTech(flat, transitions);
}

// A point along road r, metres to the north of it.
Point At(size_t road, double along, double north = 0) {
    return {kX + int32_t(std::lround(along * kM)), kY + int32_t(road) * 400 * kM + int32_t(std::lround(north * kM))};
}

}  // namespace

TEST(TECHMatrix, PointsOnOneRoadAccessWaysAndMissingRoads) {
    const double speed = kCar.speed[5], accessSpeed = kCar.speed[9];
    struct Case {
        const char* what;
        TRoad road;
        Point start, end;
        uint16_t hubLabelFlag;
        std::optional<std::pair<double, double>> metres;  // along the road, off it; none: (-1, -1)
    } cases[] = {
        {"the same point", {}, At(0, 50), At(0, 50), 1, std::pair(0.0, 0.0)},
        {"one-way, the end beyond the start", {2000, std::nullopt}, At(0, 50), At(0, 150), 1, std::pair(100.0, 0.0)},
        {"one-way, the end behind the start", {2000, std::nullopt}, At(0, 150), At(0, 50), 1, std::nullopt},
        {"one-way against the points", {std::nullopt, 2000}, At(0, 150), At(0, 50), 1, std::pair(100.0, 0.0)},
        {"one-way against the points, behind", {std::nullopt, 2000}, At(0, 50), At(0, 150), 1, std::nullopt},
        {"two-way, back along the road", {}, At(0, 150), At(0, 30), 1, std::pair(120.0, 0.0)},
        {"with access ways", {2000, std::nullopt}, At(0, 50, 20), At(0, 150, -30), 1, std::pair(100.0, 50.0)},
        {"no labels: still along the road", {2000, std::nullopt}, At(0, 50), At(0, 150), 0, std::pair(100.0, 0.0)},
        {"an impassable node", {0xFFFFFFFF, std::nullopt}, At(0, 50), At(0, 150), 1, std::nullopt},
        {"no road near the end", {}, At(0, 50), At(0, 50, 500), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ovm1TechNetwork n = Network({c.road});
        FullHubLabels(n, std::vector<uint32_t>(n.nodes.size(), 20), std::vector<uint32_t>(n.nodes.size(), 200));
        TTechTestMap m(std::move(n), kCar, 0, 4, c.hubLabelFlag);
        const std::vector<Entry> matrix = m.router->GetCostMatrix({c.start}, {c.end}, TRoadMatchParams());
        ASSERT_EQ(matrix.size(), 1u);
        if (!c.metres) {
            EXPECT_EQ(matrix[0], kNone);
            continue;
        }
        const auto [along, off] = *c.metres;
        EXPECT_NEAR(matrix[0].first, Seconds(along, speed) + Seconds(off, accessSpeed), 1.01);
        EXPECT_NEAR(matrix[0].second, along + off, 1.01);
    }
}

TEST(TECHMatrix, RowsAndColumnsOfPointsWithoutRoadsAndRoadsWithoutLabels) {
    // Road 0 to road 1 by one transition; the labels give 7 s and 70 m between them.
    for (uint16_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        Ovm1TechNetwork n = Network({{2000, std::nullopt}, {2000, std::nullopt}}, {{0, 1, 5}});
        FullHubLabels(n, {3, 7}, {30, 70});
        TTechTestMap m(std::move(n), kCar, 0, 4, flag);
        const Point far = At(0, 100, -900);
        const std::vector<Entry> matrix =
            m.router->GetCostMatrix({At(0, 100), far, At(0, 100)}, {At(1, 100), far, At(0, 150)}, TRoadMatchParams());
        const Entry across = flag ? Entry{7, 70} : kNone;
        const Entry along{int32_t(std::lround(Seconds(50, kCar.speed[5]))), 50};
        EXPECT_EQ(matrix, (std::vector<Entry>{across, kNone, along, kNone, kNone, kNone, across, kNone, along}));
    }
}

TEST(TECHMatrix, TiesBetweenTheFourPairsTakeTheEarlierPair) {
    // Both roads two-way. Each pair of nodes, in the order K forward with L forward, K
    // forward with L backward, K backward with L forward, K backward with L backward, has
    // one common hub (10 to 13) of its own, with the pair's cost; time and distance name it.
    struct Case {
        const char* what;
        uint32_t costs[4];
        Entry expected;
    } cases[] = {
        {"all equal: the first", {10, 10, 10, 10}, {1, 100}},
        {"the second cheaper", {10, 9, 10, 9}, {2, 200}},
        {"the last cheapest", {10, 10, 10, 1}, {4, 400}},
        {"the third and fourth tie", {10, 10, 5, 5}, {3, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ovm1TechNetwork n = Network({{}, {}});
        n.labels.assign(4, {});
        for (size_t i = 0; i < 4; i++) n.nodes[i].labels = i;
        n.labels[0].forward = {{10, 0, 0, 0}, {11, 0, 0, 0}};
        n.labels[1].forward = {{12, 0, 0, 0}, {13, 0, 0, 0}};
        const auto label = [&](uint64_t hub, size_t pair) {
            return Ovm1HubLabel{hub, c.costs[pair], pair + 1, 100 * (pair + 1)};
        };
        n.labels[2].backward = {label(10, 0), label(12, 2)};
        n.labels[3].backward = {label(11, 1), label(13, 3)};
        TTechTestMap m(std::move(n), kCar);
        EXPECT_EQ(m.router->GetCostMatrix({At(0, 100)}, {At(1, 100)}, TRoadMatchParams()),
                  std::vector<Entry>{c.expected});
    }
}

TEST(TECHMatrix, SumsAreHeldAtTheLargestInt32) {
    Ovm1TechNetwork n = Network({{}, {}});
    n.labels.assign(4, {});
    for (size_t i = 0; i < 4; i++) n.nodes[i].labels = i;
    n.labels[0].forward = {{5, 0, 0xFFFFFFF0, 0x7FFFFFF0}};
    n.labels[2].backward = {{5, 0, 0x7FFFFFF0, 0x7FFFFFF0}};
    TTechTestMap m(std::move(n), kCar);
    EXPECT_EQ(m.router->GetCostMatrix({At(0, 100, 30)}, {At(1, 100)}, TRoadMatchParams()),
              (std::vector<Entry>{{INT32_MAX, INT32_MAX}}));
}

TEST(TECHMatrix, FullLabelsGiveDijkstrasTimeAndDistancePlusTheAccessWays) {
    // Four roads, road 2 one way, with transitions of different costs; node times are a
    // tenth of node costs and distances a fifth, so that ways of equal cost take equal times.
    const std::vector<TRoad> roads{{2000, 2100}, {1500, 1400}, {800, std::nullopt}, {3000, 2900}};
    // Nodes: road 0: 0, 1; road 1: 2, 3; road 2: 4; road 3: 5, 6.
    const std::vector<Ovm1TechTransition> transitions{{0, 2, 100}, {3, 1, 130}, {2, 4, 50}, {4, 5, 20}, {6, 3, 300},
                                                      {2, 3, 4000}, {5, 6, 3500}, {1, 0, 2500}, {4, 6, 70}};
    Ovm1TechNetwork n = Network(roads, transitions);
    std::vector<uint32_t> times, distances;
    for (const Ovm1TechNode& node : n.nodes) {
        times.push_back(node.cost / 10);
        distances.push_back(node.cost / 5);
    }
    FullHubLabels(n, times, distances);

    // The reference: Dijkstra from the end of each node, each arc weighing its cost and
    // the cost of the node it enters.
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, uint64_t>>;
    const size_t count = n.nodes.size();
    Graph g(count);
    for (const Ovm1TechTransition& t : transitions) boost::add_edge(t.from, t.to, uint64_t(t.cost) + n.nodes[t.to].cost, g);
    struct Way {
        uint64_t cost = UINT64_MAX;
        int64_t time = 0, distance = 0;
    };
    std::vector<std::vector<Way>> ways(count, std::vector<Way>(count));
    for (size_t s = 0; s < count; s++) {
        std::vector<uint64_t> cost(count);
        std::vector<size_t> previous(count);
        boost::dijkstra_shortest_paths(g, s,
                                       boost::distance_map(cost.data()).predecessor_map(previous.data()).distance_inf(
                                           UINT64_MAX));
        for (size_t t = 0; t < count; t++) {
            if (cost[t] == UINT64_MAX) continue;
            Way& w = ways[s][t];
            w.cost = cost[t];
            for (size_t v = t; v != s; v = previous[v]) {
                w.time += times[v];
                w.distance += distances[v];
            }
        }
    }

    TTechTestMap m(std::move(n), kCar);
    // One point on each road, one 30 m off road 0, and a second point on road 1.
    const std::vector<Point> points{At(0, 100), At(1, 60), At(2, 100), At(3, 100), At(0, 40, 30), At(1, 170)};
    const std::vector<size_t> roadOf{0, 1, 2, 3, 0, 1};
    const std::vector<double> accessMetres{0, 0, 0, 0, 30, 0};
    const std::vector<Entry> matrix = m.router->GetCostMatrix(points, points, TRoadMatchParams());
    ASSERT_EQ(matrix.size(), points.size() * points.size());
    const auto nodesOf = [&](size_t road) {
        std::vector<size_t> nodes;
        for (size_t i = 0; i < count; i++)
            if (m.table->networks[0]->nodes[i].road == road) nodes.push_back(i);
        return nodes;
    };
    int reached = 0;
    for (size_t i = 0; i < points.size(); i++)
        for (size_t j = 0; j < points.size(); j++) {
            SCOPED_TRACE(::testing::Message() << "from point " << i << " to point " << j);
            const Entry got = matrix[i * points.size() + j];
            if (i == j) {
                EXPECT_EQ(got, Entry(0, 0));
                continue;
            }
            const double access = accessMetres[i] + accessMetres[j];
            const double accessSeconds = access / (kCar.speed[9] / 3.6);
            if (roadOf[i] == roadOf[j]) {
                // Along the road, in whichever direction it may be travelled.
                const double metres = std::fabs(double(points[j].x - points[i].x)) / kM;
                EXPECT_NEAR(got.first, metres / (kCar.speed[5] / 3.6) + accessSeconds, 1.01);
                EXPECT_NEAR(got.second, metres + access, 1.01);
                continue;
            }
            Way best;
            for (size_t from : nodesOf(roadOf[i]))
                for (size_t to : nodesOf(roadOf[j]))
                    if (ways[from][to].cost < best.cost) best = ways[from][to];
            if (best.cost == UINT64_MAX) {
                EXPECT_EQ(got, kNone);
                continue;
            }
            reached++;
            EXPECT_NEAR(got.first, double(best.time) + accessSeconds, 0.51);
            EXPECT_NEAR(got.second, double(best.distance) + access, 0.51);
        }
    EXPECT_GT(reached, 12);
}
