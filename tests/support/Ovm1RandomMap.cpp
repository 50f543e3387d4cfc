/*
 * Makes a one-layer test map from a single seeded generator. Kind, start point, further points and
 * feature word are drawn from it in turn, so adding or moving a draw in the loop changes all that
 * follows.
 */
#include "Ovm1RandomMap.h"

#include <algorithm>
#include <random>
#include <string>

namespace OrvalisTest {

Ovm1TestMap RandomObjectMap(size_t count, uint32_t seed) {
    constexpr int32_t kX0 = kRandomMapX0, kY0 = kRandomMapY0, kSize = kRandomMapSize;
    std::mt19937 random(seed);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    Ovm1TestMap map;
    map.info.extent = {kX0, kY0, kX0 + kSize, kY0 + kSize};
    map.tree.leafCapacity = 64;
    Ovm1TestLayer layer{"objects", {}};
    layer.objects.reserve(count);
    for (size_t i = 0; i < count; i++) {
        // The second draw is made only when the first gives no point, so its 6 in 10 applies to
        // the remaining 60%: 36% lines and 24% polygons.
        const int kind = pick(0, 9) < 4 ? 0 : pick(0, 9) < 6 ? 1 : 2;
        Ovm1Point p{kX0 + pick(1000, kSize - 1000), kY0 + pick(1000, kSize - 1000)};
        Ovm1Object o = Ovm1Object::Point(p.x, p.y);
        if (kind) {
            std::vector<Ovm1Point> points{p};
            const int n = kind == 1 ? pick(2, 10) : pick(4, 8);
            for (int k = 1; k < n; k++) {
                p = {std::clamp(p.x + pick(-900, 900), kX0, kX0 + kSize),
                     std::clamp(p.y + pick(-900, 900), kY0, kY0 + kSize)};
                points.push_back(p);
            }
            o = kind == 1 ? Ovm1Object::Line(points) : Ovm1Object::Polygon(points);
            // Steps of at most 900 units fit 16-bit differences, and clamping only shortens them.
            o.delta = true;
        }
        std::u16string label = u"Object ";
        for (char c : std::to_string(i)) label += char16_t(c);
        o.WithLabel(label).WithFeature(uint32_t(pick(0, 1 << 20)) << 6);
        layer.objects.push_back(std::move(o));
    }
    map.layers.push_back(std::move(layer));
    return map;
}

}  // namespace OrvalisTest
