// A* routing tables 10 and 12 of arbitrary bytes, put into a small map file: loading the
// road graph gives a graph whose arcs join its own nodes and whose indexes stay inside
// their tables, or a Result 3 or 10, never more. The arcs' points are read back from the
// roads. Input: a settings byte (Ovm1AStarFuzzMap.h), the length of table 10 as a
// big-endian u16, table 10, then table 12.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

#include "Ovm1AStarFuzzMap.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "geometry/Path.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/routers/RoadGraph.h"

using namespace OrvalisCore;

namespace {

void Check(const AStar::CRoadGraph& graph) {
    const AStar::CNode* nodes = graph.Nodes().data();
    const size_t nodeCount = graph.Nodes().size();
    auto holds = [&](const AStar::CNode* n) { return n >= nodes && n < nodes + nodeCount; };
    size_t contours = 0;
    for (const AStar::CArc& arc : graph.Arcs()) {
        if (!holds(arc.first) || !holds(arc.second) || arc.pointCount < 2) abort();
        if (arc.restrictionList > graph.RestrictionLists().size()) abort();
        if (graph.ArcsHoldExtendedTypes() && arc.type >= graph.ExtendedRoadTypes()->size()) abort();
        if (contours++ < 8) {
            Contour contour;
            try {
                arc.GetContour(contour);
                // A contour drops repeated points, so that a loop of two points keeps one.
                if (contour.PointCount() > (arc.pointCount == 2 || arc.roadId == 0 ? 2 : arc.pointCount)) abort();
            } catch (const Result&) {
                // a road identifier that names no record: the map reader's answer
            }
        }
    }
    if (graph.ArcsHoldExtendedTypes())
        for (const Router::TExtendedRoadType& t : *graph.ExtendedRoadTypes())
            if (t.reverseIndex >= graph.ExtendedRoadTypes()->size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t settings = data[0] & 7;
    static std::array<std::optional<OrvalisTest::AStarFuzzMap>, 8> maps;
    if (!maps[settings]) maps[settings] = OrvalisTest::MakeAStarFuzzMap(settings);
    const size_t size10 = std::min<size_t>(size_t(data[1]) << 8 | data[2], size - 3);
    const OrvalisTest::Bytes file =
        OrvalisTest::AStarFuzzFile(*maps[settings], data + 3, size10, data + 3 + size10, size - 3 - size10);
    MemoryInputStream stream(file.data(), file.size());
    std::unique_ptr<CType1MapDataBase> db;
    try {
        db = std::make_unique<CType1MapDataBase>(stream, 1);
    } catch (const Result&) {
        return 0;  // a table 10 of no bytes at the end of the file is no table
    }
    try {
        AStar::CRoadGraph graph(nullptr, {db.get()}, true, false, nullptr, nullptr);
        Check(graph);
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::Corrupt && r.Code() != ErrorCode::EndOfData) abort();
    }
    return 0;
}
