// A contraction-hierarchy routing table (11 or 16) of arbitrary bytes, put into a small
// map file: building the router, reading nodes and arcs from it (with their road geometry
// and the sub-arcs of shortcuts) and attaching two waypoints give records or Result
// codes, never more; so does one route between the waypoints.
// Input: a settings byte (Ovm1ContractionHierarchyMap.h), then the table.
#include "ContractionHierarchyFuzzReads.h"
#include "Ovm1ContractionHierarchyMap.h"
#include "base/Result.h"
#include "routing/route/Route.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContractionHierarchyRouter.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t settings = data[0] & 7;
    OrvalisFuzz::ChFuzzNetwork opened(OrvalisTest::ChFuzzFile(settings, data + 1, size - 1), settings & 1 ? 16 : 11);
    if (!opened.router) return 0;
    Router::CContractionHierarchyRouter* router = opened.router.get();
    // Nodes at the first offsets of the profile's record and their arcs; a start on the
    // first road and an end on the second, the end with a heading, and the temporary arcs
    // they make.
    TRouterWaypoint start, end;
    start.point = {2000, 1010};
    end.point = {3000, 2000};
    end.heading = {0, 1};
    OrvalisFuzz::ReadChNetwork(*router, settings & 1, (settings & 2) ? 40 : 32, start, end);
    // One route between the same waypoints: the search, the unpacked path and its segments.
    try {
        router->CalculatePath(start, end, false, nullptr, nullptr);
        Route route;
        router->AppendPathToRoute(route);
    } catch (const Result&) {
    }
    return 0;
}
