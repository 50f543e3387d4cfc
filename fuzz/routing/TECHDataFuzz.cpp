// A TECH routing table (15, or 17 when tiled) of arbitrary bytes put into a small map
// file: building the router, reading the nodes named by the input with their arcs, roads
// and hub labels, a 2 x 2 cost matrix and a route give records or a Result code, never a crash, a
// hang or a huge allocation. Input: a settings byte (bit 0 tiled, bit 1 five-byte
// positions), a count n of at most 16, n big-endian u32 node references (tiled: the tile
// number is the settings byte's high nibble), then the table.
#include <cstdlib>
#include <memory>

#include "Ovm1TestMap.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "mapdata/MapObject.h"
#include "routing/route/Route.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/TECHRouter.h"

using namespace OrvalisCore;

namespace {

void CheckReadCode(const Result& r) {
    if (r.Code() != ErrorCode::Corrupt && r.Code() != ErrorCode::EndOfData && r.Code() != ErrorCode::NotConnected)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool tiled = data[0] & 1;
    const int width = data[0] & 2 ? 5 : 4;
    const size_t count = std::min<size_t>(data[1] & 15, (size - 2) / 4);
    std::vector<int64_t> references;
    for (size_t i = 0; i < count; i++) {
        const uint8_t* p = data + 2 + 4 * i;
        const uint64_t offset = uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
        references.push_back(int64_t(tiled ? uint64_t(data[0] >> 4) << (8 * width) | offset : offset));
    }
    const size_t skip = 2 + 4 * count;
    OrvalisTest::Ovm1TestMap map;
    map.header.positionWidth = uint8_t(width);
    map.extra = [&](OrvalisTest::Ovm1Builder& b) {
        b.AddTable(tiled ? 17 : 15, OrvalisTest::Bytes(data + skip, data + size));
    };
    const OrvalisTest::Bytes file = map.Build();
    MemoryInputStream stream(file.data(), file.size());
    std::unique_ptr<CType1MapDataBase> db;
    std::unique_ptr<Router::CTECHRouter> router;
    try {
        db = std::make_unique<CType1MapDataBase>(stream, 1);
        router = std::make_unique<Router::CTECHRouter>(nullptr, std::vector<CMapDataBase*>{db.get()}, tiled ? 17 : 15);
    } catch (const Result&) {
        return 0;  // a bad header, chain or profile
    }
    Router::CTECHRouterForProfile& network = router->ForProfile();
    for (int64_t reference : references) {
        try {
            const auto node = network.GetNode(reference, true);
            if (!node) continue;
            Router::THubLabels labels;
            network.ReadHubLabels(reference, labels);
            size_t arcs = 0;
            for (const auto* list : {&node->out, &node->in})
                for (int64_t a : *list) {
                    if (arcs++ == 64) break;
                    if (const auto arc = network.GetArc(a, true); arc && arc->first) network.GetArc(arc->first, true);
                }
        } catch (const Result& r) {
            CheckReadCode(r);
        }
        try {
            if (const auto node = network.GetNode(reference, true)) network.RoadObjectOfNode(node->road);
        } catch (const Result&) {
            // the map reader's answer for a record that is no object
        }
    }
    // A 2 x 2 matrix between points on the seeds' roads: roads found, references and hub
    // labels read, or a Result code.
    try {
        const std::vector<Point> points{{1500, 1000}, {2000, 2500}};
        router->GetCostMatrix(points, {points[1], points[0]}, TRoadMatchParams());
    } catch (const Result&) {
        // the map reader's or the table's answer
    }
    // One route between the same points: attachment, regions opened, search, shortcuts
    // unpacked and route segments, or a Result code.
    try {
        TRouterWaypoint start, end;
        start.point = {1500, 1000};
        end.point = {2000, 2500};
        router->CalculatePath(start, end, false, nullptr, nullptr);
        Route route(router->Profile());
        router->AppendPathToRoute(route);
    } catch (const Result&) {
        // the map reader's or the table's answer
    }
    return 0;
}
