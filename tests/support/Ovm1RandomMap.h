#pragma once
// A map of many random objects in one layer, for benchmarks and for tests that need more
// objects than a hand-made map holds.

#include <cstddef>
#include <cstdint>

#include "Ovm1TestMap.h"

namespace OrvalisTest {

// `count` objects in the layer "objects", in a square of 100 km on Web Mercator near
// Plymouth (map units of 1/32 m from (kRandomMapX0, kRandomMapY0), kRandomMapSize a side):
// 40% points, 40% lines of 2 to 10 points, 20% polygons of 4 to 8 points, each labelled
// "Object <n>" and with a feature word. The same seed gives the same objects.
constexpr int32_t kRandomMapX0 = -14800000, kRandomMapY0 = 206200000, kRandomMapSize = 3200000;
Ovm1TestMap RandomObjectMap(size_t count, uint32_t seed = 11);

}  // namespace OrvalisTest
