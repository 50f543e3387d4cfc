// Route reading by a navigator on arbitrary documents: GPX routes and tracks followed along
// an in-memory street grid (with the refinement where the route strays from a track), and
// the route-document reading after the GPX attempt. Every document gives a route or a code.
// Only documents are given (text starting with '<'); other text would name a file.
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "base/String.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/Navigator.h"
#include "routing/routers/AStarRouter.h"

#include "FuzzStreetGrid.h"

using namespace OrvalisCore;

namespace {

// The street grid and a navigator with an A* router over it.
CNavigator& GridNavigator() {
    static std::unique_ptr<CMemoryMapDataBase> db = OrvalisFuzz::MakeStreetGrid();
    static std::unique_ptr<CNavigator> navigator = [] {
        auto router = std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{db.get()}, false);
        return std::make_unique<CNavigator>(nullptr, std::move(router));
    }();
    return *navigator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || data[0] != '<') return 0;
    CNavigator& navigator = GridNavigator();
    const String text(reinterpret_cast<const char*>(data), size);
    try {
        std::unique_ptr<Route> route = navigator.ReadRoute(RouteProfile(), text);
        navigator.InstallRoute(std::move(route), true);
    } catch (const Result&) {
    }
    return 0;
}
