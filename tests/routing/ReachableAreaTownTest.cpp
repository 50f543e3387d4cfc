// Reachable areas of every router, checked against a plain Dijkstra written here over the
// roads of a small grid town, for the car, walking and cycling profiles: from corners,
// edges, dead-end spurs and one-way streets, for limits in time and in distance, what is
// reached well within the limit lies inside the area, what lies far beyond it lies
// outside, the start is always inside, and the area of a larger limit holds that of a
// smaller one; at the equator and at 50 and 65 degrees north, where a metre on the ground
// is more map units. Routers with built-in profiles (contraction hierarchy, TECH) measure
// areas under the area's profile too, and keep their own for routes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <queue>
#include <string>
#include <vector>

#include "AStarTestRoads.h"
#include "CompactTurnExpandedNetwork.h"
#include "ContractedGrid.h"
#include "OpenedMap.h"
#include "Ovm1ContractionHierarchy.h"
#include "Ovm1TechGrid.h"
#include "Ovm1TestMap.h"
#include "RouteProfileTestSupport.h"
#include "TurnExpandedTestNetwork.h"
#include "formats/ovm1/Layer.h"
#include "routing/route/AreaOutline.h"
#include "routing/route/Navigator.h"
#include "routing/routers/ContractionHierarchyRouter.h"
#include "routing/routers/TECHRouter.h"

using namespace OrvalisCore;
using OrvalisTest::M;

namespace {

// The tracing cell of areas as small as the town's (map units: 32 m at the equator).
constexpr double kCell = TAreaGrid::kMinCellSize;

// Where the town lies on the Web Mercator map: its corner 100000 map units east of the
// origin and as far north of the given latitude, its metres on the ground 32 / cos(latitude)
// map units, the scale of the sphere the map is drawn on (within 0.3 % of the WGS84
// ellipsoid's, on which the routers measure their roads).
struct TTownSite {
    explicit TTownSite(double degrees) : latitude(degrees) {
        const double radians = degrees * std::numbers::pi / 180;
        corner = PointFP(100000, 100000 + M * 6378137 * std::log(std::tan(std::numbers::pi / 4 + radians / 2)));
        unitsPerMetre = M / std::cos(radians);
    }
    PointFP At(PointFP metres) const {
        return PointFP(corner.x + metres.x * unitsPerMetre, corner.y + metres.y * unitsPerMetre);
    }
    Point MapUnits(Point metres) const {
        const PointFP p = At(PointFP(metres.x, metres.y));
        return Point(int32_t(std::lround(p.x)), int32_t(std::lround(p.y)));
    }
    // A map file's extent: that of the test maps, (0, 0) to (3200000, 3200000), moved with
    // the town.
    OrvalisTest::Ovm1Box Extent() const {
        const Point c = MapUnits({0, 0});
        return {c.x - 100000, c.y - 100000, c.x + 3100000, c.y + 3100000};
    }

    double latitude;
    PointFP corner;
    double unitsPerMetre;
};

struct TTownRoad {
    Point a, b;         // metres from the town's corner; a one-way road is driven from a to b
    uint32_t type = 7;  // residential: 50 km/h by car, 5 on foot, 15 by bicycle
    bool oneWay = false;
};

// Six by five crossings 100 m apart. Rows 0 and 1 are minor streets (type 10: 40 km/h by
// car, which the car profile's preference would halve), row 2 an arterial road (type 3,
// 70 km/h); row 3 is one-way eastwards and column 1 one-way southwards (for cars and
// bicycles). Spur A runs from (300, 200) to a dead end at (350, 250), spur B from
// (500, 100) east to (620, 100); spur C is one-way from a dead end at (-80, 300) into the
// town, so that only walkers reach it. A motorway (type 0, not for walkers or cyclists)
// runs east from (500, 0) to (1100, 0), a footway (type 19, not for cars) north from
// (200, 400) to (200, 650). The road at x = 750 joins nothing.
std::vector<TTownRoad> Town() {
    std::vector<TTownRoad> roads;
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 6; ++c) {
            const Point p(100 * c, 100 * r);
            if (c < 5) roads.push_back({p, Point(p.x + 100, p.y), r < 2 ? 10u : r == 2 ? 3u : 7u, r == 3});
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
    roads.push_back({{500, 0}, {1100, 0}, 0});
    roads.push_back({{200, 400}, {200, 650}, 19});
    return roads;
}

// The profiles without turn costs, which a plain Dijkstra does not have.
RouteProfile WithoutTurnCosts(RouteProfileType type) {
    RouteProfile profile(type);
    profile.turnTime = profile.uTurnTime = profile.crossTrafficTurnTime = profile.trafficLightTime = 0;
    return profile;
}

double Metres(const TTownRoad& r) { return std::hypot(double(r.b.x - r.a.x), double(r.b.y - r.a.y)); }

// What travelling a road costs under the profile, by the profile's own numbers: its length,
// or for a time its length at the road type's speed (the bonuses do not count); infinite
// on a road type the profile does not use (no speed, or for a distance none left with the
// bonus) and against a one-way road for a vehicle that obeys one-way rules.
double RoadCost(const TTownRoad& r, bool forward, const RouteProfile& profile, bool isTime) {
    const double speed = profile.speed[r.type];
    if (speed <= 0 || (!isTime && speed + profile.bonus[r.type] <= 0)) return INFINITY;
    if (!forward && r.oneWay && (profile.vehicle.flags & TVehicle::ObeysOneWay)) return INFINITY;
    return isTime ? Metres(r) / (speed / 3.6) : Metres(r);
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
// town's roads, costed by RoadCost; the costs of points every 8 m along every road.
std::vector<TRoadPoint> Reached(const std::vector<TTownRoad>& town, const TTownSite& site, Point start,
                                const RouteProfile& profile, bool isTime) {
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
    auto cost = [&](const TTownRoad& r, bool forward) { return RoadCost(r, forward, profile, isTime); };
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
                if (std::pair(from.x, from.y) != at) continue;
                double& there = best.at({to.x, to.y});
                if (c + cost(r, forward) < there) {
                    there = c + cost(r, forward);
                    open.push({there, {to.x, to.y}});
                }
            }
    }
    std::vector<TRoadPoint> points;
    for (const TTownRoad& r : roads) {
        const double a = best.at({r.a.x, r.a.y}), b = best.at({r.b.x, r.b.y});
        const int steps = int(std::ceil(Metres(r) / 8));
        for (int i = 0; i <= steps; ++i) {
            const double f = double(i) / steps;
            TRoadPoint& p = points.emplace_back();
            p.at = site.At(PointFP(r.a.x + f * (r.b.x - r.a.x), r.a.y + f * (r.b.y - r.a.y)));
            p.cost = std::min(a + f * cost(r, true), b + (1 - f) * cost(r, false));
            p.probe = i == 0 || i == steps || 2 * i == steps;
        }
    }
    return points;
}

// The feature word of a road.
uint32_t Word(const TTownRoad& r) { return OrvalisTest::RoadInfo(r.type, r.oneWay ? FeatureInfo::OneWayBit : 0); }

// A map file of the town: its roads as a road layer, which the auxiliary A* router of the
// routers without a road graph of their own reads, and one routing table.
OrvalisTest::Bytes TownMapFile(const std::vector<TTownRoad>& town, const TTownSite& site, uint16_t tableId,
                               const OrvalisTest::Ovm1TableWriter& table) {
    using namespace OrvalisTest;
    Ovm1TestMap map;
    map.info.extent = site.Extent();
    Ovm1TestLayer layer{"roads", {}};
    for (const TTownRoad& r : town)
        layer.objects.push_back(Ovm1Object::Line({{site.MapUnits(r.a).x, site.MapUnits(r.a).y},
                                                  {site.MapUnits(r.b).x, site.MapUnits(r.b).y}})
                                    .WithFeature(Word(r)));
    map.layers = {layer};
    map.extra = [&](Ovm1Builder& b) {
        Ovm1LowResolutionTable low;
        low.fullResolution = {{0, CType1Layer::kRoadFlag}};
        b.AddLowResolutionTable(low);
        b.AddTable(tableId, table);
    };
    return map.Build();
}

// The town as crossings and the roads between them, for the writers of contraction
// hierarchies and TECH networks; each road type a road class.
OrvalisTest::ChRoads TownGraph(const std::vector<TTownRoad>& town, const TTownSite& site,
                               OrvalisTest::ChRoadStyle& style) {
    using namespace OrvalisTest;
    ChRoads g;
    std::map<std::pair<int32_t, int32_t>, size_t> nodes;
    auto node = [&](Point p) {
        const auto [at, added] = nodes.try_emplace({p.x, p.y}, g.nodes.size());
        if (added) g.nodes.push_back({site.MapUnits(p).x, site.MapUnits(p).y});
        return at->second;
    };
    std::vector<uint32_t> words;
    for (const TTownRoad& r : town) {
        const uint32_t word = OrvalisTest::RoadInfo(r.type);
        const size_t c = size_t(std::find(words.begin(), words.end(), word) - words.begin());
        if (c == words.size()) words.push_back(word);
        g.roads.push_back({node(r.a), node(r.b), uint32_t(std::lround(Metres(r))), r.oneWay, uint8_t(c)});
    }
    style.road = words.front();
    style.classRoads.assign(words.begin() + 1, words.end());
    style.oneWayBit = FeatureInfo::OneWayBit;
    return g;
}

// The town written for every router under test: in an in-memory database (the A* and
// turn-expanded routers build their graphs from its roads), as table 18 (the compact
// turn-expanded router), and beside a road layer as a contraction hierarchy (table 14)
// and as a TECH network (table 15), both of the built-in car profile, with its turn
// costs and bonuses. Table 18 is written at the equator only: its fixture takes a metre
// as 32 map units and maps of the equator's extent, and the compact router measures
// areas on its own stretches, whatever the latitude.
struct TTownMaps {
    TTownMaps(const std::vector<TTownRoad>& town, const TTownSite& site)
        : db(RoutingTest::MercatorRoads()),
          compact(site.latitude == 0 ? std::make_unique<RoutingTest::TCompactFixture>(CompactRoads(town, site))
                                     : nullptr),
          contracted(ContractionHierarchyFile(town, site)),
          tech(TechFile(town, site)) {
        for (const TTownRoad& r : town) OrvalisTest::InsertRoad(*db, {site.MapUnits(r.a), site.MapUnits(r.b)}, Word(r));
    }

    // A router of each kind over the town (the compact one can be taken once), or the A*
    // router alone.
    std::vector<std::pair<const char*, std::unique_ptr<Router::CRouter>>> Routers(bool everyKind = true) {
        std::vector<std::pair<const char*, std::unique_ptr<Router::CRouter>>> routers;
        routers.emplace_back("A*",
                             std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{db.get()}, false));
        if (!everyKind) return routers;
        // The base router, answering through an auxiliary A* router over the map's roads.
        auto base = std::make_unique<OrvalisTest::TTestRouter>();
        base->SetMapDataBases({db.get()});
        routers.emplace_back("base", std::move(base));
        routers.emplace_back("turn-expanded", RoutingTest::BuildTurnExpanded(*db));
        if (compact) routers.emplace_back("compact turn-expanded", std::move(compact->router));
        for (const auto& [name, make] : BuiltInProfileRouters()) routers.emplace_back(name, make());
        return routers;
    }

    // The routers with built-in profiles, made afresh at each call.
    std::vector<std::pair<const char*, std::function<std::unique_ptr<Router::CRouter>()>>> BuiltInProfileRouters() {
        return {{"contraction hierarchy",
                 [this] {
                     return std::make_unique<Router::CContractionHierarchyRouter>(
                         nullptr, std::vector<CMapDataBase*>{&contracted.db}, 14);
                 }},
                {"TECH", [this] {
                     return std::make_unique<Router::CTECHRouter>(nullptr, std::vector<CMapDataBase*>{&tech.db}, 15);
                 }}};
    }

    std::unique_ptr<CMemoryMapDataBase> db;
    std::unique_ptr<RoutingTest::TCompactFixture> compact;
    RoutingTest::TOpenedMap contracted;
    RoutingTest::TOpenedMap tech;

private:
    static std::vector<RoutingTest::TCompactRoad> CompactRoads(const std::vector<TTownRoad>& town,
                                                               const TTownSite& site) {
        std::vector<RoutingTest::TCompactRoad> roads;
        for (const TTownRoad& r : town) {
            const std::vector<OrvalisTest::Ovm1Point> points = {{site.MapUnits(r.a).x, site.MapUnits(r.a).y},
                                                                {site.MapUnits(r.b).x, site.MapUnits(r.b).y}};
            const uint32_t oneWay = r.oneWay ? RoutingTest::kOneWay : 0;
            const uint32_t wrongWay = r.oneWay ? RoutingTest::kWrongWay : 0;
            roads.emplace_back(points, RoutingTest::RouteInfo(r.type, oneWay),
                               RoutingTest::RouteInfo(r.type, oneWay | wrongWay));
        }
        return roads;
    }
    static OrvalisTest::Bytes ContractionHierarchyFile(const std::vector<TTownRoad>& town, const TTownSite& site) {
        OrvalisTest::ChRoadStyle style;
        style.profile = RoutingTest::ProfileXml(RouteProfile(RouteProfileType::Car));
        const OrvalisTest::ChRoads g = TownGraph(town, site, style);
        return TownMapFile(town, site, 14,
                           OrvalisTest::ContractionHierarchyNetworkTable(OrvalisTest::ChFlatNetwork(g, style)));
    }
    static OrvalisTest::Bytes TechFile(const std::vector<TTownRoad>& town, const TTownSite& site) {
        OrvalisTest::ChRoadStyle style;
        const OrvalisTest::ChRoads g = TownGraph(town, site, style);
        OrvalisTest::Ovm1TechTable table;
        table.hubLabelFlag = 1;
        OrvalisTest::Ovm1TechNetwork network = OrvalisTest::TechStreetNetwork(g, OrvalisTest::RoadInfo(7), 5);
        network.extent = site.Extent();
        table.networks = {std::make_shared<const OrvalisTest::Ovm1TechNetwork>(std::move(network))};
        const std::vector<OrvalisTest::Ovm1RouteSection> sections{
            {nullptr, RoutingTest::ProfileXml(RouteProfile(RouteProfileType::Car)), 0, {}, {}}};
        return TownMapFile(town, site, 15, OrvalisTest::TurnExpandedTable(sections, 4, false, table));
    }
};

// A profile and the times it is measured for, about as far as the distances.
struct TProfileCase {
    const char* name;
    RouteProfile profile;
    std::vector<double> seconds;  // ascending
};

std::vector<TProfileCase> ProfileCases() {
    return {{"car", WithoutTurnCosts(RouteProfileType::Car), {10, 25, 40, 60}},
            {"walk", WithoutTurnCosts(RouteProfileType::Walk), {90, 220, 360}},
            {"cycle", WithoutTurnCosts(RouteProfileType::Cycle), {30, 75, 120}}};
}

}  // namespace

// For each router, each profile, and each start and limit in time and in distance, the
// area is checked against the plain Dijkstra: the routers that build their graphs from the
// roads or read them from their own tables, the base router answering through an auxiliary
// A* router over the map's roads, and the contraction-hierarchy and TECH routers, which
// answer the same way under the area's profile although their own is built in.
//
// Tolerances: a road point that the Dijkstra reaches within 0.9 of the limit must lie
// inside the area, with no distance allowed: the outline holds the cell of every point of
// a recorded road with its neighbours, and straightening only adds to them. The margin of
// 0.1 covers how the routers cost roads (whole metres, costs per metre in whole units:
// about 1 % at these speeds; the town's metres are the sphere's, within 0.3 % of the
// ground the routers measure). Outside must lie every road point farther than three
// tracing cells (96 m at the equator, 41 m at 65 degrees north), across or along,
// from each point reached within 1.15 of the limit: the area reaches that far beyond a
// road it records (the cell the road touches, its neighbour, and the corners the
// straightening cuts across). A larger limit's area holds every checked point that a
// smaller limit's area holds, or passes within a cell of it, since straightening may
// cut across a corner of the smaller area's cells that the larger one follows.
TEST(ReachableAreaTown, RoutersAgreeWithPlainDijkstra) {
    const std::vector<TTownRoad> town = Town();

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
    const std::vector<double> metres = {150, 250, 500};
    const std::vector<TProfileCase> profiles = ProfileCases();

    // The Dijkstra's costs from each start under each profile, by time and by distance,
    // and for each limit the probes that must lie outside.
    struct TReference {
        bool isTime;
        std::vector<double> limits;
        std::vector<TRoadPoint> points;
        std::vector<std::vector<size_t>> outside;  // for each limit
    };
    auto referencesAt = [&](const TTownSite& site) {
        std::vector<std::vector<std::vector<TReference>>> references(profiles.size());
        for (size_t p = 0; p < profiles.size(); ++p)
            for (const TStart& start : starts) {
                std::vector<TReference>& byLimit = references[p].emplace_back();
                for (const bool isTime : {true, false}) {
                    TReference& reference =
                        byLimit.emplace_back(TReference{isTime, isTime ? profiles[p].seconds : metres, {}, {}});
                    reference.points = Reached(town, site, start.at, profiles[p].profile, isTime);
                    const std::vector<TRoadPoint>& points = reference.points;
                    for (const double limit : reference.limits) {
                        std::vector<size_t>& outside = reference.outside.emplace_back();
                        for (size_t k = 0; k < points.size(); ++k) {
                            const TRoadPoint& q = points[k];
                            if (!q.probe || q.cost <= 1.15 * limit) continue;
                            bool far = true;
                            for (const TRoadPoint& r : points)
                                if (r.cost <= 1.15 * limit &&
                                    std::max(std::abs(r.at.x - q.at.x), std::abs(r.at.y - q.at.y)) <= 3 * kCell) {
                                    far = false;
                                    break;
                                }
                            if (far) outside.push_back(k);
                        }
                        EXPECT_FALSE(outside.empty()) << profiles[p].name << " " << start.name << " " << limit;
                    }
                }
            }
        return references;
    };

    // The areas of each limit of one reference, in ascending order, through the navigator.
    auto check = [&](const char* name, CNavigator& navigator, const TTownSite& site, size_t p, size_t i,
                     const TReference& reference) {
        const TStart& start = starts[i];
        // Which points lie inside the area of this limit and of the smaller one.
        std::vector<char> inside(reference.points.size()), insideSmaller(inside.size());
        for (size_t k = 0; k < reference.limits.size(); ++k) {
            const double limit = reference.limits[k];
            SCOPED_TRACE(testing::Message() << name << " at " << site.latitude << " degrees, " << profiles[p].name
                                            << ", " << start.name << ", " << limit << (reference.isTime ? " s" : " m"));
            Outline area;
            const Point s = site.MapUnits(start.at);
            navigator.GetReachableArea(area, &profiles[p].profile, s, limit, reference.isTime);
            EXPECT_TRUE(area.Contains(s.x, s.y)) << "the start lies outside";
            std::vector<std::string> faults;
            auto fault = [&](const char* what, const TRoadPoint& q) {
                if (faults.size() < 4)
                    faults.push_back(std::string(what) + " at (" +
                                     std::to_string((q.at.x - site.corner.x) / site.unitsPerMetre) + ", " +
                                     std::to_string((q.at.y - site.corner.y) / site.unitsPerMetre) + ") m, cost " +
                                     std::to_string(q.cost));
            };
            for (size_t j = 0; j < reference.points.size(); ++j) {
                const TRoadPoint& q = reference.points[j];
                inside[j] = area.Contains(q.at.x, q.at.y);
                if (q.cost <= 0.9 * limit && !inside[j]) fault("reached, outside", q);
                if (k > 0 && insideSmaller[j] && !inside[j] && area.DistanceFromPoint(q.at) > kCell)
                    fault("in the smaller limit's area, not in this one", q);
            }
            for (const size_t o : reference.outside[k])
                if (inside[o]) fault("far beyond the limit, inside", reference.points[o]);
            EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
            insideSmaller.swap(inside);
        }
    };

    // The town at the equator, and where a metre on the ground is 1.56 and 2.37 times as
    // many map units. There the A* router measures its own graph, as the routers left out
    // do, and the routers with built-in profiles (whose areas come from the auxiliary A*
    // router, as the base router's do) are made afresh for each start, profile and kind of
    // limit: an auxiliary router made for another start or a larger reach, which would
    // answer while the square of the call lies inside its extent, cannot hide a square
    // that falls short.
    for (const double latitude : {0.0, 50.0, 65.0}) {
        const TTownSite site(latitude);
        TTownMaps maps(town, site);
        const auto references = referencesAt(site);
        for (auto& [name, router] : maps.Routers(latitude == 0)) {
            CNavigator navigator(nullptr, std::move(router));
            const RouteProfile own = navigator.GetRouter().Profile();
            for (size_t p = 0; p < profiles.size(); ++p)
                for (size_t i = 0; i < starts.size(); ++i)
                    for (const TReference& reference : references[p][i]) check(name, navigator, site, p, i, reference);
            // The area's profile was the router's for the call at most.
            EXPECT_EQ(navigator.GetRouter().Profile(), own) << name;
        }
        if (latitude == 0) continue;
        for (const auto& [name, make] : maps.BuiltInProfileRouters())
            for (size_t p = 0; p < profiles.size(); ++p)
                for (size_t i = 0; i < starts.size(); ++i)
                    for (const TReference& reference : references[p][i]) {
                        CNavigator navigator(nullptr, make());
                        check(name, navigator, site, p, i, reference);
                    }
    }
}

// A router with a built-in profile measures an area under the area's profile and routes
// under its own before and after it: the same route, with the built-in profile.
TEST(ReachableAreaTown, RoutersWithBuiltInProfilesRouteUnderThemAfterAnArea) {
    const std::vector<TTownRoad> town = Town();
    const TTownSite site(0);
    TTownMaps maps(town, site);
    const RouteProfile walk = WithoutTurnCosts(RouteProfileType::Walk);
    const std::vector<TRouterWaypoint> ends = {OrvalisTest::Waypoint(site.MapUnits({0, 0})),
                                               OrvalisTest::Waypoint(site.MapUnits({500, 400}))};
    for (auto& [name, make] : maps.BuiltInProfileRouters()) {
        SCOPED_TRACE(name);
        CNavigator navigator(nullptr, make());
        const RouteProfile builtIn = navigator.GetRouter().Profile();
        const std::unique_ptr<Route> before = navigator.CreateRoute(walk, ends, false, nullptr);
        for (const bool isTime : {true, false}) {
            Outline area;
            navigator.GetReachableArea(area, &walk, site.MapUnits({0, 0}), 300, isTime);
            EXPECT_GT(area.ContourCount(), 0u);
        }
        const std::unique_ptr<Route> after = navigator.CreateRoute(walk, ends, false, nullptr);
        EXPECT_EQ(navigator.GetRouter().Profile(), builtIn);
        EXPECT_EQ(after->Profile(), builtIn);
        EXPECT_EQ(before->Profile(), builtIn);
        EXPECT_EQ(after->Distance(), before->Distance());
        EXPECT_EQ(after->Time(), before->Time());
        EXPECT_EQ(after->Segments().size(), before->Segments().size());
    }
}
