// Routes built from stored networks of arbitrary bytes: routing table 13 (the turn-expanded
// router reading its stored network), the contraction hierarchies of tables 11, 14 and 16,
// and the TECH tables 15 and 17, each put into a small map file. Each leg between fixed
// points on the seeds' roads is searched, its geometry asked for and its path made into
// route segments appended to one route of several legs; the route's geometry and positions
// along it are read back. Every step gives a result or a Result code, never a crash, an
// overrun, a huge allocation or a hang.
// Input: a byte whose low two bits pick the network (0 table 13; 1 table 11 or 16; 2 table
// 14; 3 tables 15 or 17) and whose high six bits are that network's settings (as the
// network's own fuzz target takes them: Ovm1ContractionHierarchyMap.h for tables 11, 14 and
// 16; for TECH bit 0 tiled, bit 1 five-byte file positions), then the table.
#include <iterator>
#include <memory>
#include <span>

#include "ContractionHierarchyFuzzReads.h"
#include "Ovm1ContractionHierarchyMap.h"
#include "Ovm1TechGrid.h"
#include "Ovm1TurnExpandedTable.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "geometry/Path.h"
#include "routing/route/Route.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContractionHierarchyRouter.h"
#include "routing/routers/TECHRouter.h"
#include "routing/routers/TurnExpandedRouter.h"

using namespace OrvalisCore;
using OrvalisFuzz::At;

namespace {

// Points on the two roads of table 13's map, there and back.
const TRouterWaypoint kTurnExpandedPoints[] = {At(1500, 1010), At(3010, 2500, {0, 1}), At(2500, 990)};
// On the contraction-hierarchy triangle (Ovm1ContractionHierarchyMap.h), and on the 3 x 3
// street grids of the table 14 and TECH seeds (crossings at 1000, 4200 and 7400).
const TRouterWaypoint kTrianglePoints[] = {At(2000, 1010), At(3000, 2000, {0, 1}), At(2000, 2000)};
const TRouterWaypoint kGridPoints[] = {At(1500, 1000), At(4200, 5800, {0, -1}), At(7400, 7000), At(2000, 2500)};

// The legs between consecutive points, appended to one route, then what is read of it.
void BuildRoute(Router::CRouter& router, std::span<const TRouterWaypoint> points) {
    Route route(router.Profile());
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        try {
            uint64_t cost = 0;
            router.CalculatePath(points[i], points[i + 1], false, &cost, nullptr);
        } catch (const Result&) {
            continue;  // ends not attached or not connected, or a record the reader refused
        }
        try {
            Contour geometry;
            std::vector<TArcRef> roads;
            router.GetPathGeometry(geometry, &roads);
        } catch (const Result&) {
            // not given by hierarchy routers; an unreadable road elsewhere
        }
        try {
            router.AppendPathToRoute(route);
        } catch (const Result&) {
            // a road object the table names but the map does not hold
        }
    }
    router.ResetSearch();
    if (route.Segments().empty()) return;
    route.CreateGeometry();
    route.PositionAtDistance(route.Distance() / 2);
    route.NearestPosition(points.front().point, 0, 0);
}

void RouteOnTurnExpanded(const uint8_t* table, size_t size) {
    static const OrvalisTest::TurnExpandedFuzzMap map = OrvalisTest::MakeTurnExpandedFuzzMap();
    OrvalisTest::Bytes file = map.prefix;
    file.insert(file.end(), table, table + size);
    MemoryInputStream stream(file.data(), file.size());
    try {
        CType1MapDataBase db(stream, 1);
        Router::CTurnExpandedRouter router(nullptr, {&db}, nullptr, true, {});
        BuildRoute(router, kTurnExpandedPoints);
    } catch (const Result&) {
        // the stored network refused
    }
}

void RouteOnHierarchy(uint8_t settings, const uint8_t* table, size_t size) {
    OrvalisFuzz::ChFuzzNetwork opened(OrvalisTest::ChFuzzFile(settings, table, size),
                                      OrvalisTest::ChFuzzTable(settings));
    if (!opened.router) return;
    BuildRoute(*opened.router, kTrianglePoints);
    BuildRoute(*opened.router, kGridPoints);
}

void RouteOnTech(uint8_t settings, const uint8_t* table, size_t size) {
    const bool tiled = settings & 1;
    const OrvalisTest::Bytes file = OrvalisTest::TechFuzzFile(tiled, settings & 2 ? 5 : 4, table, size);
    MemoryInputStream stream(file.data(), file.size());
    try {
        CType1MapDataBase db(stream, 1);
        Router::CTECHRouter router(nullptr, {&db}, tiled ? 17 : 15);
        BuildRoute(router, kGridPoints);
    } catch (const Result&) {
        // a bad header, chain or profile
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t settings = data[0] >> 2;
    switch (data[0] & 3) {
        case 0:
            RouteOnTurnExpanded(data + 1, size - 1);
            break;
        case 1:
            RouteOnHierarchy(settings & 7, data + 1, size - 1);
            break;
        case 2:
            RouteOnHierarchy(uint8_t((settings & 6) | 8), data + 1, size - 1);
            break;
        default:
            RouteOnTech(settings, data + 1, size - 1);
            break;
    }
    return 0;
}
