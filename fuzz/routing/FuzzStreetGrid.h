#pragma once
// The navigator fuzz targets' map: 6 x 6 crossings 100 m apart from the origin, each joined
// to its east and north neighbours by a road of type 3, in an in-memory database (Web
// Mercator at the equator, 32 map units a metre).

#include <cstdint>
#include <memory>

#include "base/String.h"
#include "geometry/Path.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

namespace OrvalisFuzz {

constexpr int32_t kGridSide = 6;
constexpr int32_t kGridStep = 100 * 32;  // map units between crossings

inline std::unique_ptr<OrvalisCore::CMemoryMapDataBase> MakeStreetGrid() {
    using namespace OrvalisCore;
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    auto db = std::make_unique<CMemoryMapDataBase>(param);
    const auto insert = [&](Point a, Point b) {
        Outline outline;
        Contour& contour = outline.AppendContour();
        contour.AppendPoint(ToOutlinePoint(a));
        contour.AppendPoint(ToOutlinePoint(b));
        uint64_t id = 0;
        db->InsertMapObject(1, String("road"), outline, String(""), FeatureInfo(FeatureType(3)), id, false);
    };
    for (int32_t r = 0; r < kGridSide; ++r)
        for (int32_t c = 0; c < kGridSide; ++c) {
            const Point p(c * kGridStep, r * kGridStep);
            if (c + 1 < kGridSide) insert(p, Point(p.x + kGridStep, p.y));
            if (r + 1 < kGridSide) insert(p, Point(p.x, p.y + kGridStep));
        }
    return db;
}

}  // namespace OrvalisFuzz
