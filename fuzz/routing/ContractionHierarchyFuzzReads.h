#pragma once
// How the contraction-hierarchy fuzz targets open a network (a map file in memory and the
// router over it, on the last built-in profile) and what they read of it before routing: the
// nodes at the first offsets of the selected profile's record with a few levels of their
// arcs (road geometry, sub-arcs of shortcuts), two waypoints attached and the temporary
// arcs they make. Each read gives a record or a Result code.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "Ovm1Writer.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContractionHierarchyRouter.h"

namespace OrvalisFuzz {

// A waypoint at (x, y), wanting to set off (or arrive) along `heading` when it is not zero.
inline OrvalisCore::TRouterWaypoint At(int32_t x, int32_t y, OrvalisCore::Point heading = {}) {
    OrvalisCore::TRouterWaypoint w;
    w.point = {x, y};
    w.heading = heading;
    return w;
}

// The map file, its database and the router of routing table `kind` over it, or no router
// when either refuses the file or the last profile cannot be selected.
struct ChFuzzNetwork {
    ChFuzzNetwork(OrvalisTest::Bytes mapFile, int32_t kind)
        : file(std::move(mapFile)), stream(file.data(), file.size()) {
        using namespace OrvalisCore;
        try {
            db = std::make_unique<CType1MapDataBase>(stream, 1);
            router = std::make_unique<Router::CContractionHierarchyRouter>(
                nullptr, std::vector<CMapDataBase*>{db.get()}, kind);
        } catch (const Result&) {
            router.reset();
            return;
        }
        if (router->GetBuiltInProfileCount() == 0) abort();  // the router promised a profile
        try {
            router->SelectBuiltInProfile(router->GetBuiltInProfileCount() - 1);
        } catch (const Result&) {
            router.reset();
        }
    }

    OrvalisTest::Bytes file;
    OrvalisCore::MemoryInputStream stream;
    std::unique_ptr<OrvalisCore::CType1MapDataBase> db;
    std::unique_ptr<OrvalisCore::Router::CContractionHierarchyRouter> router;
};

// Reads an arc, its geometry and (for a shortcut) `depth` levels of sub-arcs.
inline void FollowChArc(OrvalisCore::Router::CContractionHierarchyRouterForProfile& data, int64_t reference,
                        int depth) {
    using namespace OrvalisCore;
    Router::CContractionHierarchyRouterForProfile::TArcPtr arc;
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
    FollowChArc(data, arc->firstSubArc, depth - 1);
    FollowChArc(data, arc->secondSubArc, depth - 1);
}

// Nodes at offsets 9 to 511 (at most 16 of them, the tile of the first source put above
// `tileShift` bits when tiled) and their arcs; then `start` and `end` attached (the end as
// a target) and the temporary arcs followed.
inline void ReadChNetwork(OrvalisCore::Router::CContractionHierarchyRouter& router, bool tiled, int tileShift,
                          const OrvalisCore::TRouterWaypoint& start, const OrvalisCore::TRouterWaypoint& end) {
    using namespace OrvalisCore;
    using Data = Router::CContractionHierarchyRouterForProfile;
    Data& network = router.ForProfile();
    int nodes = 0;
    for (int64_t offset = 9; offset < 512 && nodes < 16; ++offset) {
        int64_t reference = offset;
        if (tiled) reference |= int64_t(router.Sources().front().tileNumber) << tileShift;
        Data::TNodePtr node;
        try {
            node = network.GetNode(reference, true);
        } catch (const Result&) {
            continue;
        }
        if (!node) continue;
        ++nodes;
        for (size_t i = 0; i < node->arcs.size() && i < 8; ++i) FollowChArc(network, node->arcs[i], 4);
    }
    try {
        network.AttachWaypoint(start, true);
        network.AttachWaypoint(end, false);
    } catch (const Result&) {
    }
    for (int64_t reference = 0; reference < Data::kTemporaryArcs; ++reference) FollowChArc(network, reference, 1);
}

}  // namespace OrvalisFuzz
