#pragma once
// What the scanline rasterizer draws into: runs of pixels of one scanline, each with an
// 8-bit coverage, handed over a scanline at a time to a sink that writes or tests pixels.

#include <cstdint>

#include "base/Rect.h"

namespace OrvalisCore {

// A run of pixels of equal coverage. x fits a signed 16-bit value and length an unsigned
// one: rasters are at most 32767 pixels wide.
struct TRasterSpan {
    int32_t x = 0;
    int32_t length = 0;
    int32_t coverage = 0;  // 0..255
};

// The sink of the rasterizer's spans. It is never deleted through this interface, so it
// has no virtual destructor.
class MRaster {
public:
    // Up to 32 spans of scanline y, sorted by x, none of them outside the clip.
    virtual void DrawSpans(int32_t y, int32_t count, const TRasterSpan* spans) = 0;
    // The clip in pixels; nothing outside it is ever drawn.
    virtual const Rect* ClipRect() = 0;

protected:
    MRaster() = default;
    MRaster(const MRaster&) = default;
    MRaster& operator=(const MRaster&) = default;
    ~MRaster() = default;
};

}  // namespace OrvalisCore
