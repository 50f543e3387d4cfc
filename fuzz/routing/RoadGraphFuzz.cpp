// The A* road graph built from a serialised store of arbitrary bytes: loading stores
// objects or throws a Result; building a graph from what was stored either gives a graph
// whose arcs join its own nodes or throws a Result, never more.
#include <cstddef>
#include <cstdint>

#include "base/InputStream.h"
#include "base/Result.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/routers/RoadGraph.h"

using namespace OrvalisCore;

namespace {

struct CNodeRange {
    const AStar::CNode* begin;
    const AStar::CNode* end;
    bool Holds(const AStar::CNode* node) const { return node >= begin && node < end; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    CMemoryMapDataBase db(param);
    MemoryInputStream in(data, size);
    try {
        db.ReadSerialized(in);
    } catch (const Result&) {
    }
    try {
        AStar::CRoadGraph graph(nullptr, {&db}, false, true, nullptr, nullptr);
        const CNodeRange nodes{graph.Nodes().data(), graph.Nodes().data() + graph.Nodes().size()};
        for (const AStar::CArc& arc : graph.Arcs()) {
            if (!nodes.Holds(arc.first) || !nodes.Holds(arc.second) || arc.pointCount < 2) __builtin_trap();
            if (arc.restrictionList > graph.RestrictionLists().size()) __builtin_trap();
            if (arc.type >= graph.ExtendedRoadTypes()->size()) __builtin_trap();
        }
    } catch (const Result&) {
    }
    if (db.Arena()) __builtin_trap();
    return 0;
}
