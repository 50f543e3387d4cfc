#pragma once
// Pictures drawn by rsvg-convert (librsvg2-bin, with ImageMagick's convert to read its PNG)
// as references for our own drawing, and the pixel comparison that allows for the two
// anti-aliasing differently: a channel counts as different only when it lies more than 32
// from the reference and also outside the range of the reference's 3 x 3 neighbourhood
// widened by 32; none may differ, and the mean absolute difference of all channels must
// stay below the caller's bound.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/Bitmap.h"

namespace OrvalisTest {

struct Rgba {
    int c[4];  // premultiplied red, green, blue, alpha
};

// rsvg-convert's rendering of the document at that size as premultiplied pixels; empty on
// failure.
inline std::vector<Rgba> RenderWithRsvg(const std::string& svg, int width, int height) {
    const std::string base = testing::TempDir() + "orvalis-svg-" + std::to_string(getpid());
    FILE* f = std::fopen((base + ".svg").c_str(), "w");
    if (!f) return {};
    std::fputs(svg.c_str(), f);
    std::fclose(f);
    const std::string command = "rsvg-convert -w " + std::to_string(width) + " -h " + std::to_string(height) + " '" +
                                base + ".svg' -o '" + base + ".png' && convert '" + base + ".png' -depth 8 RGBA:'" +
                                base + ".rgba'";
    if (std::system(command.c_str()) != 0) return {};
    f = std::fopen((base + ".rgba").c_str(), "rb");
    if (!f) return {};
    std::vector<unsigned char> bytes(size_t(width) * height * 4);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (n != bytes.size()) return {};
    std::vector<Rgba> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const unsigned char* p = &bytes[i * 4];
        const int a = p[3];
        pixels[i] = {{(p[0] * a + 127) / 255, (p[1] * a + 127) / 255, (p[2] * a + 127) / 255, a}};
    }
    return pixels;
}

// The bitmap's pixels, premultiplied, cut or repeated to the size.
inline std::vector<Rgba> PixelsOf(const OrvalisCore::Bitmap& bitmap, int width, int height) {
    std::vector<Rgba> pixels(size_t(width) * height);
    const OrvalisCore::PixelReader read = bitmap.TiledPixelReader();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const OrvalisCore::TColor c = read(bitmap, uint32_t(x), uint32_t(y));
            pixels[size_t(y) * width + x] = {{int(c.Red()), int(c.Green()), int(c.Blue()), int(c.Alpha())}};
        }
    }
    return pixels;
}

inline void ComparePixels(const std::vector<Rgba>& ours, const std::vector<Rgba>& reference, int width, int height,
                          double meanTolerance) {
    ASSERT_EQ(ours.size(), size_t(width) * height);
    ASSERT_EQ(reference.size(), size_t(width) * height);
    constexpr int kTolerance = 32;
    double total = 0;
    int different = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba& o = ours[size_t(y) * width + x];
            const Rgba& r = reference[size_t(y) * width + x];
            for (int k = 0; k < 4; ++k) {
                total += std::abs(o.c[k] - r.c[k]);
                if (std::abs(o.c[k] - r.c[k]) <= kTolerance) continue;
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = std::clamp(x + dx, 0, width - 1), ny = std::clamp(y + dy, 0, height - 1);
                        lo = std::min(lo, reference[size_t(ny) * width + nx].c[k]);
                        hi = std::max(hi, reference[size_t(ny) * width + nx].c[k]);
                    }
                }
                if (o.c[k] < lo - kTolerance || o.c[k] > hi + kTolerance) {
                    if (++different <= 5)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << k << ": " << o.c[k] << " against "
                                      << r.c[k];
                }
            }
        }
    }
    EXPECT_EQ(different, 0);
    EXPECT_LT(total / (double(width) * height * 4), meanTolerance);
}

// The alpha-weighted centre of the pixels (pixel centres at +0.5), to compare where two
// drawings lie more finely than the neighbourhood tolerance can.
inline std::pair<double, double> AlphaCentroid(const std::vector<Rgba>& pixels, int width, int height) {
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int a = pixels[size_t(y) * width + x].c[3];
            sum += a;
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
        }
    }
    return sum > 0 ? std::pair{sx / sum, sy / sum} : std::pair{0.0, 0.0};
}

// The bitmap against rsvg-convert's drawing of the document, pixel by pixel and by where
// the ink lies (its alpha centroid within placement pixels).
inline void CompareWithRsvg(const OrvalisCore::Bitmap& bitmap, const std::string& svg, int width, int height,
                            double meanTolerance, double placement) {
    const std::vector<Rgba> expected = RenderWithRsvg(svg, width, height);
    ASSERT_FALSE(expected.empty()) << "rsvg-convert and convert (scripts/install-deps.sh installs them)";
    const std::vector<Rgba> ours = PixelsOf(bitmap, width, height);
    ComparePixels(ours, expected, width, height, meanTolerance);
    const auto [ox, oy] = AlphaCentroid(ours, width, height);
    const auto [ex, ey] = AlphaCentroid(expected, width, height);
    EXPECT_NEAR(ox, ex, placement);
    EXPECT_NEAR(oy, ey, placement);
}

}  // namespace OrvalisTest
