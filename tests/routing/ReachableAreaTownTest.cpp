// Reachable areas of every router that answers them, checked against a plain Dijkstra
// written here over the roads of a small grid town: from corners, edges, dead-end spurs and
// one-way streets, for limits in time and in distance, what is reached well within the
// limit lies inside the area, what lies far beyond it lies outside, the start is always
// inside, and the area of a larger limit holds that of a smaller one.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "AStarTestRoads.h"
#include "CompactTurnExpandedNetwork.h"
#include "TurnExpandedTestNetwork.h"
#include "routing/route/AreaOutline.h"
#include "routing/route/Navigator.h"

using namespace OrvalisCore;
using OrvalisTest::M;

namespace {

// The town lies this far (map units) from the origin, inside the extent of a map file.
constexpr int32_t kBase = 100000;
// The tracing cell of areas as small as the town's (32 m).
constexpr double kCell = TAreaGrid::kMinCellSize;

struct TTownRoad {
    Point a, b;         // metres from the town's corner; a one-way road is driven from a to b
    uint32_t type = 7;  // residential, 50 km/h; 3 is an arterial road, 70 km/h
    bool oneWay = false;
};

Point MapUnits(Point metres) { return Point(kBase + metres.x * M, kBase + metres.y * M); }

// Six by five crossings 100 m apart. Row 2 is an arterial road; row 3 is one-way
// eastwards and column 1 one-way southwards. Spur A runs from (300, 200) to a dead end at
// (350, 250), spur B from (500, 100) east to (620, 100); spur C is one-way from a dead
// end at (-80, 300) into the town, so that nothing else reaches it. The road at x = 750
// joins nothing.
std::vector<TTownRoad> Town() {
    std::vector<TTownRoad> roads;
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 6; ++c) {
            const Point p(100 * c, 100 * r);
            if (c < 5) roads.push_back({p, Point(p.x + 100, p.y), r == 2 ? 3u : 7u, r == 3});
            if (r < 4) {
                if (c == 1)
                    roads.push_back({Point(p.x, p.y + 100), p, 7, true});
                else
                    roads.push_back({p, Point(p.x, p.y + 100)});
            }
        }
    roads.push_back({{300, 200}, {350, 250}});
    roads.push_back({{500, 100}, {620, 100}});
    roads.push_back({{-80, 300}, {0, 300}, 7, true});
    roads.push_back({{750, 250}, {750, 400}});
    return roads;
}

// Car speeds without turn costs, which a plain Dijkstra does not have.
RouteProfile CarWithoutTurnCosts() {
    RouteProfile car(RouteProfileType::Car);
    car.turnTime = car.uTurnTime = car.crossTrafficTurnTime = car.trafficLightTime = 0;
    return car;
}

// A point on a road, with its cost from the start: the cheaper way of reaching it from
// either end of its road, or along the road from a start that lies on it. Infinite when
// unreachable.
struct TRoadPoint {
    PointFP at;  // map units
    double cost = INFINITY;
    bool probe = false;  // a road's end or middle, checked for lying outside
};

// Plain Dijkstra from the start (a crossing, a dead end or a point on a road) over the
// town's roads, costing a road its length in metres or its time at the profile's speed;
// the costs of points every 8 m along every road.
std::vector<TRoadPoint> Reached(const std::vector<TTownRoad>& town, Point start, bool isTime) {
    const RouteProfile car = CarWithoutTurnCosts();
    // The start splits the road it lies on.
    std::vector<TTownRoad> roads;
    for (const TTownRoad& road : town) {
        const int64_t ax = start.x - road.a.x, ay = start.y - road.a.y;
        const int64_t bx = start.x - road.b.x, by = start.y - road.b.y;
        if (ax * by - ay * bx == 0 && ax * bx + ay * by < 0) {
            roads.push_back({road.a, start, road.type, road.oneWay});
            roads.push_back({start, road.b, road.type, road.oneWay});
        } else {
            roads.push_back(road);
        }
    }
    auto length = [](const TTownRoad& r) { return std::hypot(double(r.b.x - r.a.x), double(r.b.y - r.a.y)); };
    auto cost = [&](const TTownRoad& r) { return isTime ? length(r) / (car.speed[r.type] / 3.6) : length(r); };
    std::map<std::pair<int32_t, int32_t>, double> best;
    for (const TTownRoad& r : roads) best[{r.a.x, r.a.y}] = best[{r.b.x, r.b.y}] = INFINITY;
    using TEntry = std::pair<double, std::pair<int32_t, int32_t>>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> open;
    best.at({start.x, start.y}) = 0;
    open.push({0, {start.x, start.y}});
    while (!open.empty()) {
        const auto [c, at] = open.top();
        open.pop();
        if (c > best.at(at)) continue;
        for (const TTownRoad& r : roads)
            for (const bool forward : {true, false}) {
                const Point from = forward ? r.a : r.b, to = forward ? r.b : r.a;
                if (std::pair(from.x, from.y) != at || (!forward && r.oneWay)) continue;
                double& there = best.at({to.x, to.y});
                if (c + cost(r) < there) {
                    there = c + cost(r);
                    open.push({there, {to.x, to.y}});
                }
            }
    }
    std::vector<TRoadPoint> points;
    for (const TTownRoad& r : roads) {
        const double a = best.at({r.a.x, r.a.y}), b = best.at({r.b.x, r.b.y});
        const int steps = int(std::ceil(length(r) / 8));
        for (int i = 0; i <= steps; ++i) {
            const double f = double(i) / steps;
            TRoadPoint& p = points.emplace_back();
            p.at = PointFP(kBase + M * (r.a.x + f * (r.b.x - r.a.x)), kBase + M * (r.a.y + f * (r.b.y - r.a.y)));
            p.cost = std::min(a + f * cost(r), r.oneWay ? INFINITY : b + (1 - f) * cost(r));
            p.probe = i == 0 || i == steps || 2 * i == steps;
        }
    }
    return points;
}

// A router of each kind over the town, in a navigator, which takes limits in seconds or
// metres as the framework passes them.
struct TRouterKind {
    const char* name;
    std::function<std::unique_ptr<Router::CRouter>()> make;
};

}  // namespace

// The starts and limits, for each router that answers reachable areas: the A* router,
// the base router answering through an auxiliary A* router over the map's roads (as the
// contraction-hierarchy and TECH routers do), and the two turn-expanded routers.
//
// Tolerances: a road point that the Dijkstra reaches within 0.9 of the limit must lie
// inside the area, with no distance allowed: the outline holds the cell of every point of
// a recorded road with its neighbours, and straightening only adds to them. The margin of
// 0.1 covers how the routers cost roads (whole metres, costs per metre in whole units:
// about 1 % at these speeds). Outside
// must lie every road point farther than three tracing cells (96 m), across or along,
// from each point reached within 1.15 of the limit: the area reaches that far beyond a
// road it records (the cell the road touches, its neighbour, and the corners the
// straightening cuts across). A larger limit's area holds every checked point that a
// smaller limit's area holds, or passes within a cell of it, since straightening may
// cut across a corner of the smaller area's cells that the larger one follows.
TEST(ReachableAreaTown, RoutersAgreeWithPlainDijkstra) {
    const std::vector<TTownRoad> town = Town();
    auto db = RoutingTest::MercatorRoads();
    std::vector<RoutingTest::TCompactRoad> compactRoads;
    for (const TTownRoad& r : town) {
        OrvalisTest::InsertRoad(*db, {MapUnits(r.a), MapUnits(r.b)},
                                OrvalisTest::RoadInfo(r.type, r.oneWay ? FeatureInfo::OneWayBit : 0));
        const std::vector<OrvalisTest::Ovm1Point> points = {{MapUnits(r.a).x, MapUnits(r.a).y},
                                                            {MapUnits(r.b).x, MapUnits(r.b).y}};
        if (r.oneWay)
            compactRoads.push_back(RoutingTest::OneWayRoad(points, r.type));
        else
            compactRoads.emplace_back(points, RoutingTest::RouteInfo(r.type), RoutingTest::RouteInfo(r.type));
    }
    RoutingTest::TCompactFixture compact(compactRoads);
    const std::vector<TRouterKind> kinds = {
        {"A*", [&] { return std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{db.get()}, false); }},
        {"base",
         [&] {
             auto router = std::make_unique<OrvalisTest::TTestRouter>();
             router->SetMapDataBases({db.get()});
             return router;
         }},
        {"turn-expanded", [&] { return RoutingTest::BuildTurnExpanded(*db); }},
        {"compact turn-expanded", [&] { return std::move(compact.router); }},
    };

    struct TStart {
        const char* name;
        Point at;  // metres
    };
    const std::vector<TStart> starts = {
        {"corner", {0, 0}},
        {"inner crossing", {200, 200}},
        {"west edge", {0, 200}},
        {"south edge", {300, 0}},
        {"end of spur A", {350, 250}},
        {"end of spur B", {620, 100}},
        {"one-way street", {250, 300}},
        {"end of one-way spur C", {-80, 300}},
    };
    struct TLimits {
        bool isTime;
        std::vector<double> limits;  // ascending
    };
    const std::vector<TLimits> limitSets = {{true, {10, 25, 40, 60}}, {false, {150, 250, 500}}};
    const RouteProfile car = CarWithoutTurnCosts();

    // The Dijkstra's costs from each start, by time and by distance, and for each limit the
    // probes that must lie outside.
    struct TReference {
        std::vector<TRoadPoint> points;
        std::vector<std::vector<size_t>> outside;  // for each limit
    };
    std::vector<std::vector<TReference>> references(starts.size());
    for (size_t i = 0; i < starts.size(); ++i)
        for (const TLimits& set : limitSets) {
            const TStart& start = starts[i];
            TReference& reference = references[i].emplace_back();
            reference.points = Reached(town, start.at, set.isTime);
            const std::vector<TRoadPoint>& points = reference.points;
            for (const double limit : set.limits) {
                std::vector<size_t>& outside = reference.outside.emplace_back();
                for (size_t k = 0; k < points.size(); ++k) {
                    const TRoadPoint& p = points[k];
                    if (!p.probe || p.cost <= 1.15 * limit) continue;
                    bool far = true;
                    for (const TRoadPoint& q : points)
                        if (q.cost <= 1.15 * limit &&
                            std::max(std::abs(q.at.x - p.at.x), std::abs(q.at.y - p.at.y)) <= 3 * kCell) {
                            far = false;
                            break;
                        }
                    if (far) outside.push_back(k);
                }
                EXPECT_FALSE(outside.empty()) << start.name << " " << limit;
            }
        }

    for (const TRouterKind& kind : kinds) {
        CNavigator navigator(nullptr, kind.make());
        for (size_t i = 0; i < starts.size(); ++i)
            for (size_t j = 0; j < limitSets.size(); ++j) {
                const TStart& start = starts[i];
                const TReference& reference = references[i][j];
                const bool isTime = limitSets[j].isTime;
                Outline smaller;
                for (size_t k = 0; k < limitSets[j].limits.size(); ++k) {
                    const double limit = limitSets[j].limits[k];
                    SCOPED_TRACE(testing::Message() << kind.name << ", " << start.name << ", " << limit
                                                    << (isTime ? " s" : " m"));
                    Outline area;
                    navigator.GetReachableArea(area, &car, MapUnits(start.at), limit, isTime);
                    const Point s = MapUnits(start.at);
                    EXPECT_TRUE(area.Contains(s.x, s.y)) << "the start lies outside";
                    std::vector<std::string> faults;
                    auto fault = [&](const char* what, const TRoadPoint& p) {
                        if (faults.size() < 4)
                            faults.push_back(std::string(what) + " at (" + std::to_string((p.at.x - kBase) / M) +
                                             ", " + std::to_string((p.at.y - kBase) / M) + ") m, cost " +
                                             std::to_string(p.cost));
                    };
                    for (const TRoadPoint& p : reference.points) {
                        const bool inside = area.Contains(p.at.x, p.at.y);
                        if (p.cost <= 0.9 * limit && !inside) fault("reached, outside", p);
                        if (smaller.ContourCount() && smaller.Contains(p.at.x, p.at.y) && !inside &&
                            area.DistanceFromPoint(p.at) > kCell)
                            fault("in the smaller limit's area, not in this one", p);
                    }
                    for (const size_t o : reference.outside[k]) {
                        const TRoadPoint& p = reference.points[o];
                        if (area.Contains(p.at.x, p.at.y)) fault("far beyond the limit, inside", p);
                    }
                    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
                    smaller = std::move(area);
                }
            }
    }
}
