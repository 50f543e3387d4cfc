#pragma once
// Compact turn-expanded networks for the router tests: roads of one stretch each, written as
// table 18 with their "_route" layer, the stretches in the order of their roads' records
// (as the table requires), every node turning into every node that leaves the junction where
// it ends. Test node 2r travels road r along its points, 2r + 1 against them; the table
// numbers nodes by stretch, so the fixture maps one to the other.

#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include "MapOverDataBases.h"
#include "OpenedMap.h"
#include "Ovm1TestMap.h"
#include "Ovm1TurnExpandedTable.h"
#include "routing/routers/CompactTurnExpandedRouter.h"

namespace RoutingTest {

inline constexpr uint32_t kRoadType3 = 0xC3;  // a two-way route of road type 3
inline constexpr uint32_t kOneWay = 1u << 11;
inline constexpr uint32_t kWrongWay = 1u << 26;
inline constexpr uint32_t kPrivate = 7u << 27;  // no pedestrians, cycles or motor vehicles

// A route of the road type with extra bits.
constexpr uint32_t RouteInfo(uint32_t roadType, uint32_t bits = 0) { return (roadType << 6) | 3 | bits; }

struct TCompactRoad {
    TCompactRoad(std::vector<OrvalisTest::Ovm1Point> p, uint32_t f = kRoadType3, uint32_t b = kRoadType3,
                 std::optional<uint32_t> l = {})
        : points(std::move(p)), forward(f), backward(b), length(l) {}

    std::vector<OrvalisTest::Ovm1Point> points;
    uint32_t forward = kRoadType3;  // feature information along the points
    uint32_t backward = kRoadType3;  // and against them
    std::optional<uint32_t> length;  // metres; default: the points' length at 32 units to the metre
};

// A one-way road along its points.
inline TCompactRoad OneWayRoad(std::vector<OrvalisTest::Ovm1Point> points, uint32_t roadType = 3) {
    return {std::move(points), RouteInfo(roadType, kOneWay), RouteInfo(roadType, kOneWay | kWrongWay), {}};
}

// The turn from test node `from` into test node `to`: its flags and forbidden vehicles.
struct TTurnRule {
    uint8_t flags = 1;
    uint32_t forbidden = 0;
};
using TTurnRules = std::function<TTurnRule(uint32_t from, uint32_t to)>;

inline OrvalisTest::Ovm1Point NodeStart(const std::vector<TCompactRoad>& roads, uint32_t node) {
    const auto& p = roads[node / 2].points;
    return node % 2 == 0 ? p.front() : p.back();
}
inline OrvalisTest::Ovm1Point NodeEnd(const std::vector<TCompactRoad>& roads, uint32_t node) {
    return NodeStart(roads, node ^ 1);
}

inline uint32_t RoadLength(const TCompactRoad& road) {
    if (road.length) return *road.length;
    double units = 0;
    for (size_t i = 1; i < road.points.size(); ++i)
        units += std::hypot(double(road.points[i].x) - road.points[i - 1].x,
                            double(road.points[i].y) - road.points[i - 1].y);
    return uint32_t(std::lround(units / 32));
}

// The table of the roads, stretch k being road order[k]; tableNode receives the table's
// number of each test node.
inline OrvalisTest::CompactNetwork CompactRoadNetwork(const std::vector<TCompactRoad>& roads, const TTurnRules& rules,
                                                      const std::vector<size_t>& order,
                                                      std::vector<uint32_t>& tableNode) {
    using namespace OrvalisTest;
    CompactNetwork net;
    const uint32_t count = uint32_t(2 * roads.size());
    for (size_t r = 0; r < roads.size(); ++r) {
        net.roads.push_back(Ovm1Object::Line(roads[r].points).WithFeature(roads[r].forward));
        ExtendedRoadTypeRecord type;
        type.featureInfo = roads[r].forward;
        type.reverseIndex = uint32_t(2 * r + 1);
        net.types.push_back(type);
        type.featureInfo = roads[r].backward;
        type.reverseIndex = uint32_t(2 * r);
        net.types.push_back(type);
    }
    tableNode.assign(count, 0);
    for (size_t k = 0; k < order.size(); ++k)
        for (uint32_t d = 0; d < 2; ++d) tableNode[2 * order[k] + d] = uint32_t(2 * k + d);
    net.nodes.resize(count);
    for (uint32_t t = 0; t < count; ++t) {
        CompactNode& node = net.nodes[tableNode[t]];
        const Ovm1Point end = NodeEnd(roads, t);
        node.x = end.x;
        node.y = end.y;
        if (t % 2 == 0) {
            node.length = RoadLength(roads[t / 2]);
            node.type = t;
            node.road = t / 2;
        }
        for (uint32_t u = 0; u < count; ++u) {
            const Ovm1Point start = NodeStart(roads, u);
            if (start.x != end.x || start.y != end.y) continue;
            const TTurnRule rule = rules ? rules(t, u) : TTurnRule{uint8_t(u == (t ^ 1) ? 2 : 1), 0};
            node.turns.push_back({rule.forbidden, tableNode[u], rule.flags});
        }
    }
    return net;
}

// A map holding the roads as table 18 (and, with roadLayer, as the layer "roads" too), with
// its compact router. `edit`, when given, changes the table before it is written (a road
// object put in another's place, say).
struct TCompactFixture {
    TCompactFixture(const std::vector<TCompactRoad>& roads, const TTurnRules& rules = {}, bool roadLayer = false,
                    const std::function<void(OrvalisTest::CompactNetwork&)>& edit = {}) {
        using namespace OrvalisTest;
        std::vector<size_t> order(roads.size());
        std::iota(order.begin(), order.end(), size_t(0));
        auto build = [&] {
            CompactNetwork net = CompactRoadNetwork(roads, rules, order, tableNode);
            if (edit) edit(net);
            Ovm1TestMap map;
            Ovm1TestLayer layer{"roads", {Ovm1Object::Point(10, 10)}};
            if (roadLayer) layer.objects = net.roads;
            map.layers = {layer};
            map.extra = [&](Ovm1Builder& b) { b.AddTable(18, CompactTurnExpandedTable(net)); };
            Bytes bytes = map.Build();
            positions = *net.roadPositions;
            layerPositions.clear();
            for (size_t r = 0; roadLayer && r < roads.size(); ++r) layerPositions.push_back(map.Position(0, r));
            return bytes;
        };
        build();
        // Stretches ascend by their roads' records, which keep their places when the nodes
        // are renumbered.
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return positions[a] < positions[b]; });
        map = std::make_unique<TOpenedMap>(build());
        router = std::make_unique<OrvalisCore::Router::CTurnExpandedCompactRouter>(nullptr, map->db);
    }
    // Makes the router afresh routing on a map over the database, so that the junctions of
    // its routes are analysed.
    void RouteOnMap() {
        router.reset();
        mapView = std::make_unique<TMapOverFile>(*map);
        router = std::make_unique<OrvalisCore::Router::CTurnExpandedCompactRouter>(mapView->map.get(), map->db);
    }
    // The table's node of road r's direction (0 along its points).
    uint32_t Node(size_t road, uint32_t direction = 0) const { return tableNode[2 * road + direction]; }

    std::vector<uint32_t> tableNode;
    std::vector<uint64_t> positions;  // of each road's record
    std::vector<uint64_t> layerPositions;  // of each road's record in the layer "roads"
    std::unique_ptr<TOpenedMap> map;
    std::unique_ptr<TMapOverFile> mapView;  // what the router routes on, if anything
    std::unique_ptr<OrvalisCore::Router::CTurnExpandedCompactRouter> router;
};

}  // namespace RoutingTest
