#pragma once
// Pictures drawn by rsvg-convert (librsvg2-bin, with ImageMagick's convert to read its PNG)
// as references for our own drawing, and the pixel comparison that allows for the two
// anti-aliasing differently: a channel counts as different only when it lies more than 32
// from the reference and also outside the range of the reference's 3 x 3 neighbourhood
// widened by 32; none may differ, and the mean absolute difference of all channels must
// stay below the caller's bound. And the pixels of a bitmap, read as such pictures are.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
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

// rsvg-convert's renderings of many documents from one run: each document becomes an
// image of a sheet (an SVG data URL, drawn at its own size and whole-pixel position,
// which renders exactly as the document alone does), so the program starts once. Empty on
// failure.
struct RsvgDocument {
    std::string svg;
    int width, height;
};

inline std::string Base64(const std::string& bytes) {
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? uint8_t(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

inline std::vector<std::vector<Rgba>> RenderManyWithRsvg(const std::vector<RsvgDocument>& documents) {
    // Documents in rows of a sheet at most 1024 pixels wide, a pixel apart.
    int sheetWidth = 1, sheetHeight = 0, x = 0, y = 0, rowHeight = 0;
    std::vector<std::pair<int, int>> places;
    for (const RsvgDocument& d : documents) {
        if (x > 0 && x + d.width > 1024) {
            x = 0;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        places.emplace_back(x, y);
        x += d.width + 1;
        rowHeight = std::max(rowHeight, d.height);
        sheetWidth = std::max(sheetWidth, x);
        sheetHeight = std::max(sheetHeight, y + d.height);
    }
    std::string sheet = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='" +
                        std::to_string(sheetWidth) + "' height='" + std::to_string(std::max(sheetHeight, 1)) + "'>";
    for (size_t i = 0; i < documents.size(); ++i) {
        sheet += "<image preserveAspectRatio='none' x='" + std::to_string(places[i].first) + "' y='" +
                 std::to_string(places[i].second) + "' width='" + std::to_string(documents[i].width) + "' height='" +
                 std::to_string(documents[i].height) + "' xlink:href='data:image/svg+xml;base64," +
                 Base64(documents[i].svg) + "'/>";
    }
    sheet += "</svg>";
    const int height = std::max(sheetHeight, 1);
    const std::vector<Rgba> pixels = RenderWithRsvg(sheet, sheetWidth, height);
    if (pixels.empty()) return {};
    std::vector<std::vector<Rgba>> out;
    for (size_t i = 0; i < documents.size(); ++i) {
        std::vector<Rgba> cell;
        for (int row = 0; row < documents[i].height; ++row) {
            const Rgba* from = &pixels[size_t(places[i].second + row) * sheetWidth + places[i].first];
            cell.insert(cell.end(), from, from + documents[i].width);
        }
        out.push_back(std::move(cell));
    }
    return out;
}

// The looser comparison for drawings that may differ along edges: the mean absolute
// difference of all channels below meanTolerance, and fewer than share of the pixels with
// a channel more than 32 apart. Returns a description of a failure, empty when it holds.
inline std::string DifferenceBeyond(const std::vector<Rgba>& ours, const std::vector<Rgba>& reference,
                                    double meanTolerance, double share) {
    if (ours.size() != reference.size() || ours.empty()) return "sizes differ";
    double total = 0;
    size_t far = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        bool isFar = false;
        for (int k = 0; k < 4; ++k) {
            const int d = std::abs(ours[i].c[k] - reference[i].c[k]);
            total += d;
            isFar = isFar || d > 32;
        }
        far += isFar;
    }
    const double mean = total / (double(ours.size()) * 4);
    if (mean < meanTolerance && double(far) < share * double(ours.size())) return {};
    return "mean channel difference " + std::to_string(mean) + ", " + std::to_string(far) + " of " +
           std::to_string(ours.size()) + " pixels more than 32 apart";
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

// Pixels within the tolerance a channel of the colour (0xRRGGBB).
inline int PixelsOfColour(const std::vector<Rgba>& pixels, uint32_t rgb, int tolerance = 10) {
    const int want[3] = {int(rgb >> 16), int(rgb >> 8 & 255), int(rgb & 255)};
    return int(std::count_if(pixels.begin(), pixels.end(), [&](const Rgba& p) {
        return std::abs(p.c[0] - want[0]) <= tolerance && std::abs(p.c[1] - want[1]) <= tolerance &&
               std::abs(p.c[2] - want[2]) <= tolerance;
    }));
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
