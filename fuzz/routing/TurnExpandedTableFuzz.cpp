// Routing table 13 of arbitrary bytes, put at the end of a small map of two roads: the
// turn-expanded router either reads a network whose turns join its own nodes and whose
// types lie inside the stored table, or gives Result 3, 10 or 16. Costs, times and the
// geometry of a few nodes are then asked for, and one path between points beside the two
// roads is searched: found along arcs from its start to its target, or Result 10, 59, 60
// or 61. Input: table 13.
#include <cstdlib>
#include <memory>

#include "Ovm1TurnExpandedTable.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "geometry/Path.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/TurnExpandedRouter.h"

using namespace OrvalisCore;

namespace {

void Check(Router::CTurnExpandedRouter& router) {
    const auto& nodes = router.Nodes();
    const auto types = router.GetExtendedRoadTypes();
    if (!types || router.Labels().size() != nodes.size()) abort();
    if (router.NodeCapacity() < nodes.size() + 10000) abort();
    for (const Router::CRoadNodeArc& arc : router.Arcs())
        if (arc.from >= nodes.size() || arc.to >= nodes.size()) abort();
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].type >= types->size() || nodes[i].id != i + 1) abort();
        if (i >= 8) continue;
        Router::CRoadNode node = nodes[i];
        node.Cost(router.CompiledProfile());
        node.Time(router.CompiledProfile());
        try {
            const Contour contour = router.NodeGeometry(node);
            if (contour.PointCount() == 0) abort();
        } catch (const Result&) {
            // an object identifier or positions that name no road: the reader's answer
        }
    }
}

void Search(Router::CTurnExpandedRouter& router) {
    TRouterWaypoint start, end;
    start.point = Point(1500, 1010);
    end.point = Point(3010, 2500);
    uint64_t cost = 0;
    try {
        router.CalculatePath(start, end, false, &cost, nullptr);
        const std::vector<uint32_t>& path = router.Path();
        if (path.size() < 2 || path.front() != router.StartNode() || path.back() != router.TargetNode()) abort();
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::Corrupt && r.Code() != ErrorCode::NoRoadsNearStart &&
            r.Code() != ErrorCode::NoRoadsNearEnd && r.Code() != ErrorCode::NotConnected)
            abort();
    }
    const size_t nodes = router.Nodes().size(), arcs = router.Arcs().size();
    router.ResetSearch();
    if (router.Nodes().size() > nodes || router.Arcs().size() > arcs || !router.SavedNodes().empty()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const OrvalisTest::TurnExpandedFuzzMap map = OrvalisTest::MakeTurnExpandedFuzzMap();
    OrvalisTest::Bytes file = map.prefix;
    file.insert(file.end(), data, data + size);
    MemoryInputStream stream(file.data(), file.size());
    std::unique_ptr<CType1MapDataBase> db;
    try {
        db = std::make_unique<CType1MapDataBase>(stream, 1);
    } catch (const Result&) {
        abort();  // the map around the table is sound
    }
    try {
        Router::CTurnExpandedRouter router(nullptr, {db.get()}, nullptr, true, {});
        Check(router);
        Search(router);
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::Corrupt && r.Code() != ErrorCode::EndOfData &&
            r.Code() != ErrorCode::UnsupportedVersion)
            abort();
    }
    return 0;
}
