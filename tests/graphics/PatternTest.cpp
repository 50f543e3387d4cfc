// Patterns: a bitmap repeated in both directions from an offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "graphics/Bitmap.h"
#include "graphics/Pattern.h"

using namespace OrvalisCore;

TEST(Pattern, RepeatsItsTileEverywhere) {
    // A 3 x 2 tile of 8-bit alpha whose pixel (x, y) has alpha 10 (y * 3 + x) + 10.
    auto tile = std::make_shared<Bitmap>(Bitmap::kAlpha8, 3, 2, 3);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) tile->Row(y)[x] = uint8_t(10 * (y * 3 + x) + 10);
    const auto alphaAt = [](int64_t x, int64_t y) {
        const int64_t tx = ((x % 3) + 3) % 3, ty = ((y % 2) + 2) % 2;
        return uint32_t(10 * (ty * 3 + tx) + 10) << 24;
    };
    const Pattern pattern(tile, 1, -5);
    for (int32_t x : {INT32_MIN, -7, -1, 0, 1, 2, 3, 100, INT32_MAX}) {
        for (int32_t y : {INT32_MIN, -3, -1, 0, 1, 7, INT32_MAX})
            EXPECT_EQ(uint32_t(pattern.ColorAt(x, y)), alphaAt(int64_t(x) + 1, int64_t(y) - 5)) << x << "," << y;
    }
    EXPECT_EQ(pattern.TileBitmap(), tile);
    const auto copy = pattern.BlendedCopy(0xFF0000FF);  // patterns are not blended
    EXPECT_EQ(uint32_t(copy->ColorAt(-7, 3)), uint32_t(pattern.ColorAt(-7, 3)));
    EXPECT_EQ(copy->GradientColors(), nullptr);
    EXPECT_EQ(copy->HachureParam(), nullptr);

    EXPECT_EQ(uint32_t(Pattern(nullptr).ColorAt(4, 4)), 0u);
    EXPECT_EQ(uint32_t(Pattern(std::make_shared<Bitmap>()).ColorAt(4, 4)), 0u);
}
