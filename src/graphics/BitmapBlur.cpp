// Blurring 8-bit masks: the soft shadows of the 32-bit colour context.

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/Bitmap.h"

namespace OrvalisCore {

namespace {

constexpr int32_t kMaxBoxReach = 32;
constexpr int32_t kMaxGaussianReach = 4;
constexpr size_t kStackBuffer = 256;

// Gaussian kernels by reach, each summing to 255.
constexpr uint8_t kGaussian1[] = {3, 249, 3};
constexpr uint8_t kGaussian2[] = {2, 50, 151, 50, 2};
constexpr uint8_t kGaussian3[] = {1, 14, 62, 101, 62, 14, 1};
constexpr uint8_t kGaussian4[] = {1, 6, 25, 58, 75, 58, 25, 6, 1};
constexpr const uint8_t* kGaussian[] = {kGaussian1, kGaussian2, kGaussian3, kGaussian4};

// The taps (2 * reach + 1 of them) and the reach.
int32_t MakeKernel(bool gaussian, double radius, int32_t* taps) {
    if (!gaussian && radius == 1.0) {
        taps[0] = taps[1] = taps[2] = 85;
        return 1;
    }
    const int32_t r = Bitmap::BlurReach(gaussian, radius);
    const int32_t n = 2 * r + 1;
    if (gaussian) {
        std::copy_n(kGaussian[r - 1], n, taps);
        return r;
    }
    const double s = radius >= 0.5 ? radius : 0.5;  // NaN too
    if (s == std::floor(s)) {
        std::fill_n(taps, n, 255 / n);
    } else {
        const int32_t v = int32_t(std::floor(255 / (2 * s + 1)));
        std::fill_n(taps, n, v);
        taps[0] = taps[n - 1] = ((2 - n) * v + 255) / 2;
    }
    return r;
}

// One pass along a line of count bytes step apart, through the buffer.
void BlurLine(uint8_t* line, ptrdiff_t step, int32_t count, const int32_t* taps, int32_t reach, uint8_t* buffer) {
    for (int32_t x = 0; x < count; ++x) {
        uint32_t sum = 0;
        const int32_t from = std::max(0, x - reach), to = std::min(count - 1, x + reach);
        for (int32_t i = from; i <= to; ++i) sum += uint32_t(line[i * step]) * uint32_t(taps[i - x + reach]);
        buffer[x] = sum >= 65281 ? 255 : uint8_t(sum >> 8);
    }
    for (int32_t x = 0; x < count; ++x) line[x * step] = buffer[x];
}

}  // namespace

int32_t Bitmap::BlurReach(bool gaussian, double radius) {
    // NaN and negative radii fall to the smallest reach.
    const double up = std::ceil(radius);
    const int32_t most = gaussian ? kMaxGaussianReach : kMaxBoxReach;
    return up >= most ? most : up >= 1 ? int32_t(up) : 1;
}

Bitmap Bitmap::Blur(bool gaussian, double radius) const {
    if (iType != kAlpha8 || iPalette) return *this;
    int32_t taps[2 * kMaxBoxReach + 1];
    const int32_t reach = MakeKernel(gaussian, radius, taps);
    Bitmap out = CopyWithMargin(reach);
    if (out.iWidth > INT32_MAX || out.iHeight > INT32_MAX) return out;
    const int32_t width = int32_t(out.iWidth), height = int32_t(out.iHeight);

    uint8_t small[kStackBuffer];
    std::vector<uint8_t> large;
    uint8_t* buffer = small;
    const size_t longest = size_t(std::max(width, height));
    if (longest > kStackBuffer) {
        large.resize(longest);
        buffer = large.data();
    }
    // Rows that hold source pixels, then every column.
    for (int32_t y = reach; y < height - reach; ++y) BlurLine(out.Row(uint32_t(y)), 1, width, taps, reach, buffer);
    for (int32_t x = 0; x < width; ++x) BlurLine(out.iData + x, ptrdiff_t(out.iRowBytes), height, taps, reach, buffer);
    // Stretches the faint edge of the blur.
    for (uint32_t y = 0; y < out.iHeight; ++y) {
        uint8_t* row = out.Row(y);
        for (uint32_t x = 0; x < out.iWidth; ++x)
            if (row[x] && row[x] < 255) row[x] = row[x] < 43 ? uint8_t(row[x] * 6) : 255;
    }
    return out;
}

}  // namespace OrvalisCore
