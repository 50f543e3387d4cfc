#pragma once
// What several routing benchmarks share: the process's memory figures, a lattice of
// roads to route over and a long winding route.

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../ProcessMemory.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/Route.h"

namespace OrvalisBench {

// One-segment roads between neighbours of a square lattice of 10 m steps, about two
// thirds of the lattice's edges, so that each road is one piece; the lattice's side in
// corners is sqrt(0.75 pieces) + 2.
inline std::unique_ptr<OrvalisCore::CMemoryMapDataBase> RoadLattice(size_t pieces) {
    using namespace OrvalisCore;
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    auto db = std::make_unique<CMemoryMapDataBase>(param);
    std::mt19937 random(11);
    const int32_t side = int32_t(std::sqrt(double(pieces) * 0.75)) + 2;
    const uint32_t types[] = {1, 3, 6, 9, 10, 11};
    size_t made = 0;
    for (int32_t y = 0; y < side && made < pieces; ++y)
        for (int32_t x = 0; x < side && made < pieces; ++x)
            for (int dir = 0; dir < 2 && made < pieces; ++dir) {
                if (random() % 3 == 0) continue;
                const Point a(x * 320, y * 320), b = dir ? Point(a.x, a.y + 320) : Point(a.x + 320, a.y);
                Outline outline;
                Contour& contour = outline.AppendContour();
                contour.AppendPoint(OutlinePoint(a));
                contour.AppendPoint(OutlinePoint(b));
                uint64_t id = 0;
                db->InsertMapObject(1, String("road"), outline, String(""),
                                    FeatureInfo(FeatureType(types[random() % 6])), id, false);
                ++made;
            }
    return db;
}

// A winding route from the origin: steps of 5 to 50 m, turning a little at each point, in
// segments of pointsPerSegment points that share their end points, as the route builder
// joins them; 10 m/s on every segment.
inline std::unique_ptr<OrvalisCore::Route> WindingRoute(size_t pointCount, size_t pointsPerSegment = 16) {
    using namespace OrvalisCore;
    auto route = std::make_unique<Route>();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(160, 1600), turn(-0.6, 0.6);
    double x = 0, y = 0, angle = 0;
    std::vector<Point>& points = route->Points().Points();
    points.push_back({0, 0});
    while (points.size() < pointCount) {
        angle += turn(random);
        const double length = step(random);
        x += length * std::cos(angle);
        y += length * std::sin(angle);
        points.push_back({int32_t(x), int32_t(y)});
    }
    for (size_t first = 0; first + 1 < points.size(); first += pointsPerSegment - 1) {
        auto segment = std::make_unique<RouteSegment>();
        const size_t last = std::min(first + pointsPerSegment - 1, points.size() - 1);
        segment->path.Points().assign(points.begin() + ptrdiff_t(first), points.begin() + ptrdiff_t(last) + 1);
        segment->distance = segment->path.Length() / 32;
        segment->time = segment->distance / 10;
        route->SetDistance(route->Distance() + segment->distance);
        route->SetTime(route->Time() + segment->time);
        route->Segments().push_back(std::move(segment));
    }
    return route;
}

}  // namespace OrvalisBench
