#pragma once
// A street grid in an in-memory database (Web Mercator at the equator, 32 map units to the
// metre), for the navigator's tests.

#include <cstdint>

#include "AStarTestRoads.h"

namespace OrvalisTest {

// columns x rows crossings 100 m apart from the origin, each joined to its east and north
// neighbours by a road of type 3.
inline void InsertStreetGrid(OrvalisCore::CMemoryMapDataBase& db, int32_t columns, int32_t rows) {
    using OrvalisCore::Point;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const Point p(c * 100 * M, r * 100 * M);
            if (c + 1 < columns) InsertRoad(db, {p, Point(p.x + 100 * M, p.y)}, RoadInfo(3));
            if (r + 1 < rows) InsertRoad(db, {p, Point(p.x, p.y + 100 * M)}, RoadInfo(3));
        }
}

}  // namespace OrvalisTest
