// Route reading by a navigator on arbitrary documents: GPX routes and tracks followed along
// an in-memory street grid (with the refinement where the route strays from a track), and
// the route-document reading after the GPX attempt. Every document gives a route or a code.
// Only documents are given (text starting with '<'); other text would name a file.
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "base/String.h"
#include "geometry/Path.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/Navigator.h"
#include "routing/routers/AStarRouter.h"

using namespace OrvalisCore;

namespace {

void InsertStreet(CMemoryMapDataBase& db, Point a, Point b) {
    Outline outline;
    Contour& contour = outline.AppendContour();
    contour.AppendPoint(ToOutlinePoint(a));
    contour.AppendPoint(ToOutlinePoint(b));
    uint64_t id = 0;
    db.InsertMapObject(1, String("road"), outline, String(""), FeatureInfo(FeatureType(3)), id, false);
}

// Crossings 100 m apart, 6 x 6, Web Mercator at the equator (32 map units a metre).
CNavigator& GridNavigator() {
    static std::unique_ptr<CMemoryMapDataBase> db;
    static std::unique_ptr<CNavigator> navigator = [] {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        db = std::make_unique<CMemoryMapDataBase>(param);
        constexpr int32_t step = 100 * 32;
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t c = 0; c < 6; ++c) {
                const Point p(c * step, r * step);
                if (c < 5) InsertStreet(*db, p, Point(p.x + step, p.y));
                if (r < 5) InsertStreet(*db, p, Point(p.x, p.y + step));
            }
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
