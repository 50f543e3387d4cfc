#pragma once
// What several routing benchmarks share: the process's memory figures and a lattice of
// roads to route over.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

namespace OrvalisBench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when missing.
inline long MemoryKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// Starts the peak resident size (VmHWM) again from the current size.
inline void ResetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// One-segment roads between neighbours of a square lattice of 10 m steps, about two
// thirds of the lattice's edges, so that each road is one piece; the lattice's side in
// corners is sqrt(0.75 pieces) + 2.
inline std::unique_ptr<OrvalisCore::CMemoryMapDataBase> RoadLattice(size_t pieces) {
    using namespace OrvalisCore;
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    auto db = std::make_unique<CMemoryMapDataBase>(param);
    std::mt19937 random(11);
    const int32_t side = int32_t(std::sqrt(double(pieces) * 0.75)) + 2;
    const uint32_t types[] = {1, 3, 6, 9, 10, 11};
    size_t made = 0;
    for (int32_t y = 0; y < side && made < pieces; ++y)
        for (int32_t x = 0; x < side && made < pieces; ++x)
            for (int dir = 0; dir < 2 && made < pieces; ++dir) {
                if (random() % 3 == 0) continue;
                const Point a(x * 320, y * 320), b = dir ? Point(a.x, a.y + 320) : Point(a.x + 320, a.y);
                Outline outline;
                Contour& contour = outline.AppendContour();
                contour.AppendPoint(OutlinePoint(a));
                contour.AppendPoint(OutlinePoint(b));
                uint64_t id = 0;
                db->InsertMapObject(1, String("road"), outline, String(""),
                                    FeatureInfo(FeatureType(types[random() % 6])), id, false);
                ++made;
            }
    return db;
}

}  // namespace OrvalisBench
