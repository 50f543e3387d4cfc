// Cost matrices of the turn-expanded router, whose rows run on worker threads inside the
// engine (so this file also runs under ThreadSanitizer): thread counts and row shares,
// entries against Boost.Graph's Dijkstra on the line graph and against CalculatePath,
// points without roads, equal points, and traffic areas read from a map file, whose
// database each worker reads through its own copy.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"
#include "ResultCode.h"
#include "TurnExpandedTestNetwork.h"
#include "base/FileInputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "routing/routers/TurnExpandedRouter.h"
#include "routing/routers/WorkerThreads.h"

using namespace OrvalisCore;
using namespace OrvalisCore::Router;
using OrvalisTest::InsertRoad;
using RoutingTest::BuildTurnExpanded;
using RoutingTest::WaypointAt;

namespace {

using Matrix = std::vector<std::pair<int32_t, int32_t>>;

constexpr int kSide = 8;           // grid corners
constexpr int32_t kSpan = 7 * 3200;  // the grid's extent in map units

std::vector<Point> RandomPoints(std::mt19937& random, size_t count) {
    std::vector<Point> points;
    for (size_t i = 0; i < count; ++i) points.push_back(Point{int32_t(random() % kSpan), int32_t(random() % kSpan)});
    return points;
}

// The waypoint node a point was attached to: the temporary node without a road that starts
// at the point, or (for a point within 10 m of its road) one that starts within 10 m of it,
// where the road is cut, and is as long as the point is far from there (in whole metres, at
// least 1). The length tells two such nodes apart when points lie close to one another.
uint32_t WaypointNode(const CTurnExpandedRouter& router, Point p) {
    const auto& nodes = router.Nodes();
    uint32_t best = UINT32_MAX;
    double bestDistance = 321 * 321;
    for (size_t i = nodes.size() - router.TemporaryNodeCount(); i < nodes.size(); ++i) {
        if (nodes[i].database) continue;
        if (nodes[i].start == p) return uint32_t(i);
        const double dx = double(nodes[i].start.x) - p.x, dy = double(nodes[i].start.y) - p.y;
        const double squared = dx * dx + dy * dy;
        // The router rounds its own distance to the road, which the cut point's rounding to
        // whole map units may put on the other side of a half metre.
        const double metres = std::max(std::sqrt(squared) / 32, 0.5);
        if (squared < bestDistance && std::abs(metres - nodes[i].length) <= 0.6) bestDistance = squared, best = uint32_t(i);
    }
    return best;
}

// Checks every entry against Dijkstra on the line graph of the router's network as the
// matrix left it (all points attached), from each start's waypoint node, passing no other
// waypoint's node as the access phases allow; points without roads are given as such.
void ExpectLineGraphEntries(const CTurnExpandedRouter& router, const Matrix& matrix, const std::vector<Point>& starts,
                            const std::vector<Point>& ends, const std::vector<bool>& startOffRoad,
                            const std::vector<bool>& endOffRoad) {
    ASSERT_EQ(matrix.size(), starts.size() * ends.size());
    size_t routes = 0, unreachable = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        const uint32_t s = startOffRoad[k] ? UINT32_MAX : WaypointNode(router, starts[k]);
        ASSERT_EQ(s == UINT32_MAX, startOffRoad[k]) << k;
        const RoutingTest::TLineGraphTree tree =
            s == UINT32_MAX ? RoutingTest::TLineGraphTree{} : RoutingTest::LineGraphTree(router, s, false);
        for (size_t l = 0; l < ends.size(); ++l) {
            SCOPED_TRACE(testing::Message() << "start " << k << " end " << l);
            const auto entry = matrix[k * ends.size() + l];
            const uint32_t e = endOffRoad[l] ? UINT32_MAX : WaypointNode(router, ends[l]);
            if (s == UINT32_MAX || e == UINT32_MAX) {
                EXPECT_EQ(entry, std::make_pair(-1, -1));
            } else if (s == e) {
                EXPECT_EQ(entry, std::make_pair(0, 0));
            } else if (tree.cost[e] == UINT64_MAX) {
                EXPECT_EQ(entry, std::make_pair(-1, -1));
                ++unreachable;
            } else {
                EXPECT_EQ(entry, RoutingTest::WayTimeAndDistance(router, RoutingTest::TreeWay(router, tree, e)));
                ++routes;
            }
        }
    }
    // One-way roads leave some pairs unconnected, most are not.
    EXPECT_GT(routes, matrix.size() / 2);
    EXPECT_GT(unreachable, 0u);
}

size_t Hardware() { return std::max<size_t>(std::thread::hardware_concurrency(), 1); }

}  // namespace

TEST(TurnExpandedMatrix, ThreadsAndRows) {
    const struct {
        size_t hardware, starts, ends, threads;
    } cases[] = {
        {8, 100, 100, 8},  // 20000 values: 20000 / 2500 + 1 = 9 threads wanted
        {8, 1, 1, 1},
        {0, 100, 100, 1},  // no hardware count known
        {4, 100, 100, 4},
        {8, 25, 49, 1},   // 2450 values
        {8, 25, 50, 2},   // 2500
        {8, 1, 10000, 1},  // a single row is not shared
        {8, 3, 10000, 3},
        {8, 0, 100, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTurnExpandedRouter::CostMatrixThreadCount(c.hardware, c.starts, c.ends), c.threads)
            << c.hardware << " " << c.starts << " " << c.ends;
    // 100 rows on 8 workers: 12 each, the last 16.
    for (size_t k = 0; k < 7; ++k)
        EXPECT_EQ(CTurnExpandedRouter::CostMatrixRowRange(k, 8, 100), std::make_pair(12 * k, 12 * k + 12));
    EXPECT_EQ(CTurnExpandedRouter::CostMatrixRowRange(7, 8, 100), std::make_pair(size_t(84), size_t(100)));
    EXPECT_EQ(CTurnExpandedRouter::CostMatrixRowRange(0, 1, 5), std::make_pair(size_t(0), size_t(5)));
}

// Every worker runs and is joined; the first failure in worker order reaches the caller.
TEST(TurnExpandedMatrix, WorkerFailuresReachTheCallerAfterEveryJoin) {
    for (size_t count : {size_t(1), size_t(4)}) {
        std::atomic<size_t> ran{0};
        const uint32_t code = OrvalisTest::CodeOf([&] {
            RunOnWorkerThreads(count, [&](size_t k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(k == 0 ? 20 : 0));
                ++ran;
                if (k == 0 || k == 2) throw Result(uint32_t(40 + k));
            });
        });
        EXPECT_EQ(ran, count);
        EXPECT_EQ(code, 40u);
    }
    std::atomic<size_t> ran{0};
    EXPECT_THROW(RunOnWorkerThreads(3, [&](size_t) { ++ran, throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_EQ(ran, 3u);
    RunOnWorkerThreads(0, [](size_t) { ADD_FAILURE(); });
}

// A jittered grid with one-way roads; starts and ends repeat each other, and one of each
// lies far from every road. 42 x 42 points give 3528 values: two workers where the
// hardware has two threads.
TEST(TurnExpandedMatrix, EntriesEqualDijkstraOnTheLineGraph) {
    auto db = RoutingTest::MercatorRoads();
    for (const auto& road : RoutingTest::JitteredGrid(kSide, 142)) InsertRoad(*db, road.points, road.featureInfo);
    const auto router = BuildTurnExpanded(*db);
    std::mt19937 random(1420);
    std::vector<Point> starts = RandomPoints(random, 40), ends = RandomPoints(random, 38);
    starts.push_back(starts[3]);           // a start twice
    ends.push_back(starts[5]);             // an end at a start
    ends.push_back(ends[0]);               // an end twice
    starts.push_back({kSpan * 10, 0});     // no road near
    ends.push_back({0, kSpan * 10});
    ends.push_back(starts.back());         // the start without a road again
    std::vector<bool> startOffRoad(starts.size()), endOffRoad(ends.size());
    startOffRoad.back() = endOffRoad[ends.size() - 2] = endOffRoad.back() = true;

    const Matrix matrix = router->GetCostMatrix(starts, ends, TRoadMatchParams());
    EXPECT_EQ(router->LastCostMatrixThreads(), CTurnExpandedRouter::CostMatrixThreadCount(Hardware(), 42, 42));
    if (Hardware() > 1) {
        EXPECT_EQ(router->LastCostMatrixThreads(), 2u);
    }
    ExpectLineGraphEntries(*router, matrix, starts, ends, startOffRoad, endOffRoad);
    EXPECT_EQ(matrix[5 * ends.size() + 38], std::make_pair(0, 0));
    // Equal points share one waypoint node: 40 + 38 distinct points with roads.
    size_t waypoints = 0;
    for (size_t i = router->Nodes().size() - router->TemporaryNodeCount(); i < router->Nodes().size(); ++i)
        waypoints += router->Nodes()[i].database == nullptr;
    EXPECT_EQ(waypoints, 78u);

    // The same matrix again, from a router whose labels carry the first call's marks.
    EXPECT_EQ(router->GetCostMatrix(starts, ends, TRoadMatchParams()), matrix);
    router->ResetSearch();
    EXPECT_EQ(router->TemporaryNodeCount(), 0u);
}

// A one-by-one matrix runs on the calling thread and gives the time and distance along the
// path CalculatePath finds, both waypoint nodes included.
TEST(TurnExpandedMatrix, OneByOneEqualsCalculatePath) {
    auto db = RoutingTest::MercatorRoads();
    for (const auto& road : RoutingTest::JitteredGrid(kSide, 1421)) InsertRoad(*db, road.points, road.featureInfo);
    const auto router = BuildTurnExpanded(*db);
    std::mt19937 random(14210);
    size_t found = 0;
    for (int trip = 0; trip < 12; ++trip) {
        SCOPED_TRACE(trip);
        const Point a = RandomPoints(random, 1)[0], b = RandomPoints(random, 1)[0];
        const Matrix matrix = router->GetCostMatrix({a}, {b}, TRoadMatchParams());
        EXPECT_EQ(router->LastCostMatrixThreads(), 1u);
        ASSERT_EQ(matrix.size(), 1u);
        try {
            router->CalculatePath(WaypointAt(a), WaypointAt(b), false, nullptr, nullptr);
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), 61u);
            EXPECT_EQ(matrix[0], std::make_pair(-1, -1));
            continue;
        }
        ++found;
        EXPECT_EQ(matrix[0], RoutingTest::WayTimeAndDistance(*router, router->Path()));
        EXPECT_GT(matrix[0].second, 0);
    }
    EXPECT_GT(found, 6u);
    // No points, or none with a road.
    EXPECT_TRUE(router->GetCostMatrix({}, {Point(0, 0)}, TRoadMatchParams()).empty());
    EXPECT_EQ(router->GetCostMatrix({Point(kSpan * 10, 0)}, {Point(0, 0), Point(0, kSpan * 10)}, TRoadMatchParams()),
              (Matrix{{-1, -1}, {-1, -1}}));
}

// Traffic closes the roads in one square and slows those in another, on a map read from a
// file: the workers' clones read the map through copies of its database. 40 x 40 points
// give 3200 values, two workers where the hardware has two threads.
TEST(TurnExpandedMatrix, TrafficAreasOnAMapFile) {
    OrvalisTest::Ovm1TestMap map;
    OrvalisTest::Ovm1TestLayer roads{"roads", {}};
    for (const auto& road : RoutingTest::JitteredGrid(kSide, 14200)) {
        std::vector<OrvalisTest::Ovm1Point> points;
        for (const Point& p : road.points) points.push_back({p.x, p.y});
        roads.objects.push_back(OrvalisTest::Ovm1Object::Line(points).WithFeature(road.featureInfo));
    }
    map.layers = {roads};
    const OrvalisTest::TempFile file(map.Build());
    auto stream = std::make_unique<FileInputStream>(file.Path(), 65536, 32);
    CType1MapDataBase db(*stream, 1);
    db.SetOwnedStream(std::move(stream));
    std::mt19937 random(142000);
    const std::vector<Point> starts = RandomPoints(random, 40), ends = RandomPoints(random, 40);
    CTurnExpandedRouter earlier(nullptr, {&db}, nullptr, true, TRouterMessageCallback{});
    const Matrix open = earlier.GetCostMatrix(starts, ends, TRoadMatchParams());
    // Traffic given before the router's first search.
    CTurnExpandedRouter router(nullptr, {&db}, nullptr, true, TRouterMessageCallback{});
    router.AddTrafficInfoForPolygon(1, Outline(Rect(2 * 3200, 2 * 3200, 4 * 3200, 4 * 3200)), 0, 0);
    router.AddTrafficInfoForPolygon(2, Outline(Rect(4 * 3200, 0, 7 * 3200, 2 * 3200)), 5, 0);
    const Matrix matrix = router.GetCostMatrix(starts, ends, TRoadMatchParams());
    if (Hardware() > 1) {
        EXPECT_EQ(router.LastCostMatrixThreads(), 2u);
    }
    const std::vector<bool> onRoads(40, false);
    ExpectLineGraphEntries(router, matrix, starts, ends, onRoads, onRoads);
    // The traffic made some routes slower and closed others.
    size_t slower = 0, closed = 0;
    for (size_t i = 0; i < matrix.size(); ++i) {
        slower += matrix[i].first > open[i].first;
        closed += matrix[i].first == -1 && open[i].first != -1;
    }
    EXPECT_GT(slower, matrix.size() / 10);
    EXPECT_GT(closed, 0u);

    // The same traffic given to a router that has searched, then taken away again: node
    // costs are cached under the compiled profile's serial number, which traffic does not
    // change, so the router must see that its cached costs are out of date.
    earlier.AddTrafficInfoForPolygon(1, Outline(Rect(2 * 3200, 2 * 3200, 4 * 3200, 4 * 3200)), 0, 0);
    earlier.AddTrafficInfoForPolygon(2, Outline(Rect(4 * 3200, 0, 7 * 3200, 2 * 3200)), 5, 0);
    EXPECT_EQ(earlier.GetCostMatrix(starts, ends, TRoadMatchParams()), matrix);
    earlier.DeleteTrafficInfo(1);
    earlier.DeleteTrafficInfo(2);
    EXPECT_EQ(earlier.GetCostMatrix(starts, ends, TRoadMatchParams()), open);
}
