// Writes a map of many objects for the dump benchmark, and the same objects as GeoJSON
// text sequences for GDAL:
//   ovm1_bench_map OBJECTS MAP_FILE [GEOJSONSEQ_FILE]
// The objects are those of the test support's RandomObjectMap: points, lines and polygons
// in a square of 100 km near Plymouth, each labelled and with a feature word.

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Ovm1RandomMap.h"

using namespace OrvalisTest;

namespace {

// Web Mercator map units (1/32 m) to longitude and latitude.
void ToDegrees(const Ovm1Point& p, double& lon, double& lat) {
    constexpr double R = 6378137, kPi = 3.14159265358979323846, kDegrees = 180 / kPi;
    lon = p.x / 32.0 / R * kDegrees;
    lat = (2 * std::atan(std::exp(p.y / 32.0 / R)) - kPi / 2) * kDegrees;
}

std::string GeoJsonFeature(const Ovm1Object& o, size_t i) {
    const auto& c = o.contours[0];
    std::string coordinates;
    for (size_t k = 0; k <= c.size(); k++) {
        if (k == c.size() && o.kind != 2) break;  // rings repeat their first point
        double lon, lat;
        ToDegrees(c[k % c.size()], lon, lat);
        coordinates += fmt::format("{}[{:.9f},{:.9f}]", k ? "," : "", lon, lat);
    }
    const char* type = o.kind == 0 ? "Point" : o.kind == 1 ? "LineString" : "Polygon";
    const std::string geometry = o.kind == 0   ? coordinates
                                 : o.kind == 1 ? "[" + coordinates + "]"
                                               : "[[" + coordinates + "]]";
    return fmt::format(
        "{{\"type\":\"Feature\",\"properties\":{{\"name\":\"Object {}\"}},\"geometry\":{{\"type\":\"{}\","
        "\"coordinates\":{}}}}}\n",
        i, type, geometry);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OBJECTS MAP_FILE [GEOJSONSEQ_FILE]\n", argv[0]);
        return 2;
    }
    const size_t count = std::strtoull(argv[1], nullptr, 10);
    Ovm1TestMap map = RandomObjectMap(count);
    if (argc > 3) {
        std::unique_ptr<FILE, int (*)(FILE*)> json(std::fopen(argv[3], "w"), std::fclose);
        if (!json) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        const auto& objects = map.layers[0].objects;
        for (size_t i = 0; i < objects.size(); i++) fmt::print(json.get(), "{}", GeoJsonFeature(objects[i], i));
    }
    try {
        WriteFile(argv[2], map.Build());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
