#pragma once
// In-memory road maps for the A* router's tests, near the equator (32 map units to the
// metre): a fixture making the router over one database, and a perturbed street grid.

#include <memory>
#include <random>
#include <vector>

#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/AStarRouter.h"
#include "MapOverDataBases.h"
#include "TestRouter.h"

namespace OrvalisTest {

inline constexpr int32_t M = 32;  // map units per metre

inline OrvalisCore::TRouterWaypoint Waypoint(OrvalisCore::Point p, OrvalisCore::Point heading = {0, 0}) {
    OrvalisCore::TRouterWaypoint w;
    w.point = p;
    w.heading = heading;
    return w;
}

struct AStarRoads {
    AStarRoads() {
        OrvalisCore::TDataBaseCreateParam param;
        param.projection = OrvalisCore::Text(OrvalisCore::kWebMercatorDefinition);
        db = std::make_unique<OrvalisCore::CMemoryMapDataBase>(param);
    }
    // The router over the roads inserted so far, built from them; routing on a map over the
    // database when asked, so that its routes' junctions are analysed.
    void Make(bool onMap = false) {
        router.reset();
        map = onMap ? RoutingTest::MapOver(*db) : nullptr;
        router = std::make_unique<OrvalisCore::AStar::CRouter>(map.get(), std::vector<OrvalisCore::CMapDataBase*>{db.get()},
                                                               false);
    }

    std::unique_ptr<OrvalisCore::CMemoryMapDataBase> db;
    std::shared_ptr<OrvalisCore::CMap> map;
    std::unique_ptr<OrvalisCore::AStar::CRouter> router;
};

struct GridRoads {
    std::vector<OrvalisCore::Point> points;  // the crossings, row by row
};

// columns x rows crossings 100 m apart, each moved up to 30 m; a road of one of five types
// joins each crossing to its east and north neighbours, one in ten of them one-way.
inline GridRoads InsertPerturbedGrid(OrvalisCore::CMemoryMapDataBase& db, int columns, int rows, unsigned seed) {
    using namespace OrvalisCore;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> jitter(-30 * M, 30 * M);
    std::uniform_int_distribution<int> type(1, 5), oneWay(0, 9);
    GridRoads grid;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) grid.points.push_back(Point{c * 100 * M + jitter(random), r * 100 * M + jitter(random)});
    auto road = [&](const Point& a, const Point& b) {
        const uint32_t roadType = uint32_t(type(random));
        InsertRoad(db, {a, b}, RoadInfo(roadType, oneWay(random) == 0 ? FeatureInfo::OneWayBit : 0));
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const Point& p = grid.points[size_t(r * columns + c)];
            if (c + 1 < columns) road(p, grid.points[size_t(r * columns + c + 1)]);
            if (r + 1 < rows) road(p, grid.points[size_t((r + 1) * columns + c)]);
        }
    return grid;
}

}  // namespace OrvalisTest
