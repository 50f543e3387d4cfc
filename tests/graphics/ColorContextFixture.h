#pragma once
// A 32-bit colour context without an engine whose pixels tests read and set directly.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"

namespace OrvalisTest {

using Bytes = std::array<uint8_t, 4>;  // alpha, blue, green, red

class ColorContext : public OrvalisCore::C32BitColorBitmapGraphicsContext {
public:
    ColorContext(int32_t width, int32_t height) : C32BitColorBitmapGraphicsContext(nullptr, width, height) {}
    Bytes At(int32_t x, int32_t y) {
        const uint8_t* p = Bitmap()->Row(uint32_t(y)) + size_t(x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // The pixels, read without counting them as written (Bitmap() does).
    const uint8_t* PixelData() { return Pixels(); }
    void Set(int32_t x, int32_t y, const Bytes& b) { std::memcpy(Bitmap()->Row(uint32_t(y)) + size_t(x) * 4, &b, 4); }
    bool AllZero() {
        const OrvalisCore::Bitmap& b = *Bitmap();
        for (uint32_t i = 0; i < b.RowBytes() * b.Height(); ++i)
            if (b.Data()[i]) return false;
        return true;
    }
    // The box of the pixels that are not all 0; empty when there are none.
    OrvalisCore::Rect Drawn() {
        OrvalisCore::Rect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        for (int32_t y = 0; y < int32_t(Bitmap()->Height()); ++y)
            for (int32_t x = 0; x < int32_t(Bitmap()->Width()); ++x)
                if (At(x, y) != Bytes{0, 0, 0, 0})
                    r = OrvalisCore::Rect(std::min(r.minX, x), std::min(r.minY, y), std::max(r.maxX, x + 1),
                                          std::max(r.maxY, y + 1));
        return r;
    }
};

}  // namespace OrvalisTest
