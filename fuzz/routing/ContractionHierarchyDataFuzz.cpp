// A contraction-hierarchy routing table (11 or 16) of arbitrary bytes, put into a small
// map file: building the router, reading nodes and arcs from it (with their road geometry
// and the sub-arcs of shortcuts) and attaching two waypoints give records or Result
// codes, never more; so does one route between the waypoints.
// Input: a settings byte (Ovm1ContractionHierarchyMap.h), then the table.
#include <cstdlib>
#include <memory>

#include "Ovm1ContractionHierarchyMap.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "routing/route/Route.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContractionHierarchyRouter.h"

using namespace OrvalisCore;
using Data = Router::CContractionHierarchyRouterForProfile;

namespace {

// Reads an arc, its geometry and (for a shortcut) a few levels of sub-arcs.
void Follow(Data& data, int64_t reference, int depth) {
    Data::TArcPtr arc;
    try {
        arc = data.GetArc(reference, true);
    } catch (const Result&) {
        return;
    }
    if (!arc) return;
    if (!arc->IsShortcut()) {
        try {
            data.ArcGeometry(*arc);
        } catch (const Result&) {
        }
        return;
    }
    if (depth == 0) return;
    Follow(data, arc->firstSubArc, depth - 1);
    Follow(data, arc->secondSubArc, depth - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t settings = data[0] & 7;
    const OrvalisTest::Bytes file = OrvalisTest::ChFuzzFile(settings, data + 1, size - 1);
    MemoryInputStream stream(file.data(), file.size());
    std::unique_ptr<CType1MapDataBase> db;
    std::unique_ptr<Router::CContractionHierarchyRouter> router;
    try {
        db = std::make_unique<CType1MapDataBase>(stream, 1);
        router = std::make_unique<Router::CContractionHierarchyRouter>(nullptr, std::vector<CMapDataBase*>{db.get()},
                                                                       settings & 1 ? 16 : 11);
    } catch (const Result&) {
        return 0;
    }
    if (router->GetBuiltInProfileCount() == 0) abort();
    try {
        router->SelectBuiltInProfile(router->GetBuiltInProfileCount() - 1);
    } catch (const Result&) {
        return 0;
    }
    // Nodes at the first offsets of the profile's record, and their arcs.
    Data& network = router->ForProfile();
    int nodes = 0;
    for (int64_t offset = 9; offset < 512 && nodes < 16; ++offset) {
        int64_t reference = offset;
        if (settings & 1) reference |= int64_t(router->Sources().front().tileNumber) << ((settings & 2) ? 40 : 32);
        Data::TNodePtr node;
        try {
            node = network.GetNode(reference, true);
        } catch (const Result&) {
            continue;
        }
        if (!node) continue;
        ++nodes;
        for (size_t i = 0; i < node->arcs.size() && i < 8; ++i) Follow(network, node->arcs[i], 4);
    }
    // A start on the first road and an end on the second, the end with a heading, and a
    // walk over the temporary arcs they make.
    TRouterWaypoint start, end;
    start.point = {2000, 1010};
    end.point = {3000, 2000};
    end.heading = {0, 1};
    try {
        network.AttachWaypoint(start, true);
        network.AttachWaypoint(end, false);
    } catch (const Result&) {
    }
    for (int64_t reference = 0; reference < Data::kTemporaryArcs; ++reference) Follow(network, reference, 1);
    // One route between the same waypoints: the search, the unpacked path and its segments.
    try {
        router->CalculatePath(start, end, false, nullptr, nullptr);
        Route route;
        router->AppendPathToRoute(route);
    } catch (const Result&) {
    }
    return 0;
}
