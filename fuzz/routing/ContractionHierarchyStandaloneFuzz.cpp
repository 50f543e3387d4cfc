// Routing table 14 (a stand-alone contraction hierarchy, whose arcs name objects of the
// table's own routing layer by offset) of arbitrary bytes, put into a small map file:
// opening the map (which finds the routing layers in the table), building the router,
// reading nodes and arcs with their road geometry and attaching waypoints give records or
// Result codes, never more; so do a few routes between fixed points on the seeds' roads,
// each searched, unpacked and made into route segments.
// Input: a settings byte (bit 1 five-byte file positions, bit 2 a file of version 7.0),
// then the table.
#include <iterator>

#include "ContractionHierarchyFuzzReads.h"
#include "Ovm1ContractionHierarchyMap.h"
#include "base/Result.h"
#include "routing/route/Route.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContractionHierarchyRouter.h"
#include "routing/routers/RouterStatistics.h"

using namespace OrvalisCore;
using OrvalisFuzz::At;

namespace {

// Points on the triangle's three roads (Ovm1ContractionHierarchyMap.h), the second wanting
// to arrive northwards, then on the 3 x 3 street grid's roads (crossings at 1000, 4200 and
// 7400 on each axis). Consecutive points make the routes.
const TRouterWaypoint kPoints[] = {At(2000, 1010), At(3000, 2000, {0, 1}), At(2000, 2000), At(2000, 1010),
                                   At(2600, 1000), At(4200, 5800), At(7400, 7000, {0, -1}), At(2600, 1000)};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t settings = uint8_t((data[0] & 6) | 8);
    OrvalisFuzz::ChFuzzNetwork opened(OrvalisTest::ChFuzzFile(settings, data + 1, size - 1), 14);
    if (!opened.router) return 0;
    Router::CContractionHierarchyRouter& router = *opened.router;
    OrvalisFuzz::ReadChNetwork(router, false, 0, kPoints[0], kPoints[1]);
    for (size_t i = 0; i + 1 < std::size(kPoints); ++i) {
        try {
            uint64_t cost = 0;
            Router::TRouterStatistics statistics;
            router.CalculatePath(kPoints[i], kPoints[i + 1], false, &cost, &statistics);
            Route route;
            router.AppendPathToRoute(route);
        } catch (const Result&) {
            // a road, node or arc the table does not give: its reader's answer
        }
    }
    router.ResetSearch();
    return 0;
}
