// Writes a map of many objects for the dump benchmark, and the same objects as GeoJSON
// text sequences for GDAL:
//   ovm1_bench_map OBJECTS MAP_FILE [GEOJSONSEQ_FILE]
// Objects lie in a square of 100 km on Web Mercator near Plymouth: 40% points, 40% lines
// of 2 to 10 points, 20% polygons of 4 to 8 points, each labelled and with a feature word.

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "Ovm1TestMap.h"

using namespace OrvalisTest;

namespace {

constexpr int32_t kX0 = -14800000, kY0 = 206200000, kSize = 3200000;  // map units, 1/32 m

void ToDegrees(int32_t x, int32_t y, double& lon, double& lat) {
    constexpr double R = 6378137, kDegrees = 180 / 3.14159265358979323846;
    lon = x / 32.0 / R * kDegrees;
    lat = (2 * std::atan(std::exp(y / 32.0 / R)) - 3.14159265358979323846 / 2) * kDegrees;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OBJECTS MAP_FILE [GEOJSONSEQ_FILE]\n", argv[0]);
        return 2;
    }
    const size_t count = std::strtoull(argv[1], nullptr, 10);
    std::unique_ptr<FILE, int (*)(FILE*)> json(argc > 3 ? std::fopen(argv[3], "w") : nullptr, std::fclose);
    std::mt19937 random(11);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    Ovm1TestMap map;
    map.info.extent = {kX0, kY0, kX0 + kSize, kY0 + kSize};
    map.tree.leafCapacity = 64;
    Ovm1TestLayer layer{"objects", {}};
    layer.objects.reserve(count);
    for (size_t i = 0; i < count; i++) {
        const int kind = pick(0, 9) < 4 ? 0 : pick(0, 9) < 6 ? 1 : 2;
        Ovm1Point p{kX0 + pick(1000, kSize - 1000), kY0 + pick(1000, kSize - 1000)};
        Ovm1Object o = Ovm1Object::Point(p.x, p.y);
        if (kind) {
            std::vector<Ovm1Point> points{p};
            const int n = kind == 1 ? pick(2, 10) : pick(4, 8);
            for (int k = 1; k < n; k++) {
                p = {std::clamp(p.x + pick(-900, 900), kX0, kX0 + kSize), std::clamp(p.y + pick(-900, 900), kY0, kY0 + kSize)};
                points.push_back(p);
            }
            o = kind == 1 ? Ovm1Object::Line(points) : Ovm1Object::Polygon(points);
            o.delta = true;
        }
        std::u16string label = u"Object ";
        for (char c : std::to_string(i)) label += char16_t(c);
        o.WithLabel(label).WithFeature(uint32_t(pick(0, 1 << 20)) << 6);
        if (json) {
            std::string coordinates;
            const auto& c = o.contours[0];
            for (size_t k = 0; k < c.size(); k++) {
                double lon, lat;
                ToDegrees(c[k].x, c[k].y, lon, lat);
                coordinates += fmt::format("{}[{:.9f},{:.9f}]", k ? "," : "", lon, lat);
            }
            if (kind == 2) {
                double lon, lat;
                ToDegrees(c[0].x, c[0].y, lon, lat);
                coordinates += fmt::format(",[{:.9f},{:.9f}]", lon, lat);
            }
            const char* type = kind == 0 ? "Point" : kind == 1 ? "LineString" : "Polygon";
            const std::string geometry = kind == 0 ? coordinates
                                         : kind == 1 ? "[" + coordinates + "]"
                                                     : "[[" + coordinates + "]]";
            fmt::print(json.get(), "{{\"type\":\"Feature\",\"properties\":{{\"name\":\"Object {}\"}},\"geometry\":{{\"type\":\"{}\",\"coordinates\":{}}}}}\n",
                       i, type, geometry);
        }
        layer.objects.push_back(std::move(o));
    }
    map.layers.push_back(std::move(layer));
    try {
        WriteFile(argv[2], map.Build());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
