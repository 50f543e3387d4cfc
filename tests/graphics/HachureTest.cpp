// Hachures: the table of one period against the covered length summed line by line, the
// transform, and the tile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "base/Rounding.h"
#include "graphics/Bitmap.h"
#include "graphics/Hachure.h"
#include "ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

constexpr double kPi = 3.141592653589793;

// The coverage v (0..255) of entry i, summing the part of [p, p + 1) that each line
// [k s, k s + w) covers, one line at a time.
int32_t CoverageByLines(double w, double s, int32_t i) {
    const double p = i * s / 256;
    if (w >= p + 1) return 255;
    double f = 0;
    for (int64_t k = 0; k * s < p + 1; ++k) {
        const double start = k * s, end = start + w;
        if (end < p) continue;
        f += std::max(0.0, std::min(end, p + 1) - std::max(start, p));
    }
    return Round(std::min(f, 1.0) * 255);
}

// The colour of coverage v.
uint32_t Scaled(uint32_t full, int32_t v) {
    if (v == 0) return 0;
    if (v == 255) return full;
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) r |= ((((full >> shift) & 0xFF) * uint32_t(v) + 255) >> 8) << shift;
    return r;
}

TColor TilePixel(const Bitmap& tile, uint32_t x, uint32_t y) { return tile.TiledPixelReader()(tile, x, y); }

}  // namespace

TEST(Hachure, TableAgainstLineByLineCoverage) {
    const TColor colour = 0xC03060FF;  // translucent: the table holds it premultiplied
    TColor full = colour;
    full.Premultiply();
    struct Case {
        double width, spacing;
    } cases[] = {{1, 4}, {2.5, 7}, {0.3, 1.1}, {0.5, 0.8}, {0.1, 0.25}, {1.5, 300}, {0, 4}, {3, 3}, {5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width << " spacing " << c.spacing);
        const CHachure hachure(colour, c.width, c.spacing, 0);
        for (int32_t i = 0; i < 256; ++i) {
            const int32_t v = c.width >= c.spacing ? 255 : CoverageByLines(c.width, c.spacing, i);
            ASSERT_EQ(uint32_t(hachure.Colors()[size_t(i)]), Scaled(full, v)) << "entry " << i;
        }
    }
    // Width 1, spacing 4: a full line, then its edge, nothing, and the next line's edge.
    const CHachure h(0xFFFFFFFF, 1, 4, 0);
    EXPECT_EQ(uint32_t(h.Colors()[0]), 0xFFFFFFFFu);
    EXPECT_EQ(uint32_t(h.Colors()[1]), 0xFBFBFBFBu);  // v = 251
    for (int32_t i = 64; i <= 192; ++i) ASSERT_EQ(uint32_t(h.Colors()[size_t(i)]), 0u) << i;
    EXPECT_EQ(uint32_t(h.Colors()[193]), 0x04040404u);  // v = 4
}

TEST(Hachure, ColorsAcrossTheDirection) {
    const CHachure vertical(0xFF0000FF, 1, 4, 0);
    for (int32_t x = -8; x < 8; ++x) EXPECT_EQ(uint32_t(vertical.ColorAt(x, 99)), (x & 3) == 0 ? 0xFF0000FFu : 0u) << x;
    const CHachure horizontal(0xFF0000FF, 1, 4, kPi / 2);
    for (int32_t y = -8; y < 8; ++y) EXPECT_EQ(uint32_t(horizontal.ColorAt(-5, y)), (y & 3) == 0 ? 0xFF0000FFu : 0u) << y;
    // Spacing 0 and widths beyond the spacing give the full colour; nothing is divided by 0.
    for (const CHachure& full :
         {CHachure(0xFF00FF00, 1, 0, 0.3), CHachure(0xFF00FF00, 5, 4, 1), CHachure(0xFF00FF00, 1, -2, 0)}) {
        for (int32_t x : {INT32_MIN, -3, 0, 7, INT32_MAX}) EXPECT_EQ(uint32_t(full.ColorAt(x, x)), 0xFF00FF00u);
    }
    // A spacing far below a pixel and far coordinates stay defined.
    const CHachure fine(0xFF00FF00, 0.5, 1e-300, 0.7);
    for (int32_t x : {INT32_MIN, 0, INT32_MAX}) fine.ColorAt(x, INT32_MIN);
    const CHachure steep(0xFF00FF00, 1, 3, 0.7);
    for (int32_t x : {INT32_MIN, 0, INT32_MAX}) steep.ColorAt(x, INT32_MAX);
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        EXPECT_EQ(CodeOf([&] { CHachure(0xFF000000, bad, 4, 0); }), 15u);
        EXPECT_EQ(CodeOf([&] { CHachure(0xFF000000, 1, bad, 0); }), 15u);
        EXPECT_EQ(CodeOf([&] { CHachure(0xFF000000, 1, 4, bad); }), 15u);
    }
}

TEST(Hachure, Tiles) {
    const CHachure h(0xFF0000FF, 1, 4, 0);
    const auto tile = h.TileBitmap();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->Type(), Bitmap::kArgb);
    EXPECT_EQ(tile->Width(), 64u);
    EXPECT_EQ(tile->Height(), 16u);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(uint32_t(TilePixel(*tile, x, y)), uint32_t(h.ColorAt(int32_t(x), int32_t(y)))) << x << "," << y;
    }
    EXPECT_EQ(h.TileBitmap(), tile);  // made once

    // The tile keeps the slope ColorAt gives in every quadrant: near the origin, where its
    // adjusted angle and spacing (up to a tenth off, for whole periods along its sides) have
    // drifted little, it covers most pixels ColorAt covers (lines half as wide as the
    // spacing, so a wrong slope matches half of them).
    for (const double angle : {-kPi / 4, kPi / 4, 3 * kPi / 4, -2.0, 0.5}) {
        SCOPED_TRACE(angle);
        const CHachure slanted(0xFF0000FF, 4, 8, angle);
        const auto t = slanted.TileBitmap();
        ASSERT_NE(t, nullptr);
        int32_t same = 0;
        for (uint32_t y = 0; y < 12; ++y) {
            for (uint32_t x = 0; x < 12; ++x)
                same += (TilePixel(*t, x, y).Alpha() > 127) == (slanted.ColorAt(int32_t(x), int32_t(y)).Alpha() > 127);
        }
        EXPECT_GE(same, 115) << t->Width() << " x " << t->Height();
    }
    // At 180 degrees the tile is what ColorAt draws.
    const CHachure reversed(0xFF0000FF, 1.5, 5, kPi);
    const auto r = reversed.TileBitmap();
    ASSERT_NE(r, nullptr);
    for (uint32_t x = 0; x < r->Width(); ++x) ASSERT_EQ(TilePixel(*r, x, 3), reversed.ColorAt(int32_t(x), 3)) << x;

    // Spacing 0: a 16 x 16 tile of the full colour. Too large a tile: none.
    const auto solid = CHachure(0x80FFFFFF, 1, 0, 0).TileBitmap();
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->Width(), 16u);
    EXPECT_EQ(uint32_t(TilePixel(*solid, 5, 5)), 0x80808080u);
    EXPECT_EQ(CHachure(0xFF000000, 1, 40000, 0).TileBitmap(), nullptr);
    EXPECT_EQ(CHachure(0xFF000000, 1, 20000, kPi / 4).TileBitmap(), nullptr);  // 14142 x 14142 pixels
    ASSERT_NE(CHachure(0xFF000000, 0.5, 1e-300, 0.3).TileBitmap(), nullptr);
    // Lines a tenth of a spacing far below a pixel cover a tenth of every pixel, in the tile
    // too (whose periods across its sides run to 10^300).
    const CHachure fine(0xFF000000, 1e-301, 1e-300, 0.3);
    const auto fineTile = fine.TileBitmap();
    ASSERT_NE(fineTile, nullptr);
    EXPECT_NEAR(double(TilePixel(*fineTile, 3, 5).Alpha()), 25.5, 2);
    EXPECT_NEAR(double(fine.ColorAt(3, 5).Alpha()), 25.5, 2);
}

TEST(Hachure, TilesRepeatWithoutASeam) {
    // Laid side by side, tiles show one hachure: over two tiles each way the tiled pixels are
    // those of the hachure whose lines cross p = round(W cos a / s) periods along the width
    // and q = round(H sin a / s) down the height, so column W continues column 0 and row H
    // row 0. Angles all round the circle, spacings that fit the tile's sides unevenly.
    for (const double spacing : {4.0, 7.3, 11.9}) {
        for (int32_t k = 0; k < 24; ++k) {
            const double angle = -kPi + k * (2 * kPi / 24) + 0.1;
            SCOPED_TRACE(testing::Message() << "spacing " << spacing << " angle " << angle);
            const CHachure h(0xFF0000FF, spacing / 3, spacing, angle);
            const auto tile = h.TileBitmap();
            ASSERT_NE(tile, nullptr);
            const double w = tile->Width(), hh = tile->Height();
            const double p = std::round(w * std::cos(angle) / spacing), q = std::round(hh * std::sin(angle) / spacing);
            ASSERT_TRUE(p != 0 || q != 0);
            const double u = p / w, v = q / hh;
            const CHachure seamless(0xFF0000FF, spacing / 3, 1 / std::sqrt(u * u + v * v), std::atan2(v, u));
            int32_t differ = 0;
            for (uint32_t y = 0; y < 2 * tile->Height(); ++y) {
                for (uint32_t x = 0; x < 2 * tile->Width(); ++x)
                    differ += TilePixel(*tile, x % tile->Width(), y % tile->Height()) !=
                              seamless.ColorAt(int32_t(x), int32_t(y));
            }
            // Rounding at exact half positions may pick the neighbouring table entry.
            EXPECT_LE(differ, int32_t(4 * w * hh / 1000)) << w << " x " << hh;
        }
    }
}

TEST(Hachure, BlendedCopies) {
    CHachure h(0xFF0000FF, 1, 4, 0);
    h.SetName("hatch");
    ASSERT_NE(h.TileBitmap(), nullptr);
    const auto copy = h.BlendedCopy(0xFFFF0000);  // blue, fully
    EXPECT_TRUE(copy->Name() == "hatch");
    ASSERT_NE(copy->HachureParam(), nullptr);
    EXPECT_EQ(uint32_t(copy->HachureParam()->color), 0xFFFF0000u);
    EXPECT_EQ(copy->HachureParam()->spacing, 4);
    EXPECT_EQ(uint32_t(h.HachureParam()->color), 0xFF0000FFu);
    EXPECT_EQ(uint32_t(copy->ColorAt(0, 0)), 0xFFFF0000u);
    EXPECT_EQ(uint32_t(copy->ColorAt(1, 0)), 0u);
    // Its own tile, in the blended colour.
    const auto tile = copy->TileBitmap();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(uint32_t(TilePixel(*tile, 0, 0)), 0xFFFF0000u);
    EXPECT_EQ(copy->GradientColors(), nullptr);
}
