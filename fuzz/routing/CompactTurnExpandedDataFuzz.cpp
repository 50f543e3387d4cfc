// Routing table 18 of arbitrary bytes, put at the end of a small map of two roads: the
// compact graph either loads with every turn joining its own nodes, every type index inside
// the stored types and the turns of each node in order, or gives Result 3, 10, 11 or 17
// (the database opening the map may refuse a broken "_route" layer with 3 or 10). A table
// that loads gets a compact router, which searches one route along the two roads, makes its
// geometry and segments, and the area reachable from its start; they succeed or give the
// codes of roads that do not match, are not connected or whose records are broken or unread.
// Input: table 18.
#include <cstdlib>
#include <memory>

#include "Ovm1TurnExpandedTable.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/Route.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/route/RouteProfile.h"
#include "routing/routers/CompactTurnExpandedData.h"
#include "routing/routers/CompactTurnExpandedRouter.h"

using namespace OrvalisCore;

namespace {

void Check(const Router::TCompactGraph& g) {
    const uint32_t n = g.NodeCount();
    const auto& nodes = g.Nodes();
    const auto& types = *g.RoadTypes();
    if (nodes.size() != size_t(n) + 2 || g.Stretches().size() != n / 2 + 1) abort();
    if (nodes[n].firstTurn != g.Turns().size() || nodes[n + 1].firstTurn != 0) abort();
    for (uint32_t i = 0; i < n; ++i)
        if (nodes[i].firstTurn > nodes[i + 1].firstTurn) abort();
    for (const Router::TCompactTurn& turn : g.Turns())
        if (turn.target >= n) abort();
    for (const Router::TExtendedRoadType& type : types)
        if (type.reverseIndex >= types.size()) abort();
    RouteProfile profile;
    profile.speed[3] = 60;
    const TCompiledRouteProfile compiled(profile, nullptr, false, g.RoadTypes());
    for (uint32_t i = 0; i < n && i < 64; ++i) {
        if (g.NodeRoadType(i) >= types.size()) abort();
        g.NodeFeatureInfo(i);
        g.NodeIsRestricted(compiled, i);
        for (const Router::TCompactTurn& turn : g.NodeTurns(i))
            if (turn.target >= n) abort();
    }
}

bool Expected(uint32_t code) {
    return code == ErrorCode::EndOfData || code == ErrorCode::Corrupt || code == ErrorCode::UnknownDataFormat ||
           code == ErrorCode::Overflow;
}

// Besides: the database's 7 for a "_route" record of an array kind it does not read, and its
// 6 for a stretch naming no road object.
bool SearchCode(uint32_t code) {
    return Expected(code) || code == ErrorCode::Unimplemented || code == ErrorCode::NotFound ||
           code == ErrorCode::NoRoadsNearStart ||
           code == ErrorCode::NoRoadsNearEnd || code == ErrorCode::NotConnected;
}

// One route from the first road to the second, and what is made of it.
void Search(CMapDataBase& db) {
    Router::CTurnExpandedCompactRouter router(nullptr, db);
    TRouterWaypoint start, end;
    start.point = Point(1500, 1000);
    end.point = Point(3000, 2000);
    uint64_t cost = 0;
    try {
        router.CalculatePath(start, end, false, &cost, nullptr);
        Contour line;
        router.GetPathGeometry(line, nullptr);
        Route route{RouteProfile()};
        router.AppendPathToRoute(route);
    } catch (const Result& r) {
        if (!SearchCode(r.Code())) abort();
    }
    try {
        Outline area;
        router.GetReachableArea(area, start.point, 100000);
    } catch (const Result& r) {
        if (!SearchCode(r.Code())) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const OrvalisTest::Bytes prefix = OrvalisTest::MakeCompactFuzzMapPrefix();
    OrvalisTest::Bytes file = prefix;
    file.insert(file.end(), data, data + size);
    MemoryInputStream stream(file.data(), file.size());
    std::unique_ptr<CType1MapDataBase> db;
    try {
        db = std::make_unique<CType1MapDataBase>(stream, 1);
    } catch (const Result& r) {
        if (!Expected(r.Code())) abort();
        return 0;
    }
    try {
        Router::TCompactGraph graph(*db, String(u"_route"));
        graph.LoadTable();
        Check(graph);
        Search(*db);
    } catch (const Result& r) {
        if (!Expected(r.Code())) abort();
    }
    return 0;
}
