#pragma once
// An 8-bit coverage mask with a plain even-odd fill, which the interior label path
// rasterises polygons into and bitmaps are clipped with. Geometry lies below the drawing
// library, so the mask is a plain byte grid rather than a bitmap.

#include <cstdint>
#include <vector>

namespace OrvalisCore {

class MPath;

// One byte a pixel, rows exactly the width apart, zero-filled.
class TCoverageMask {
public:
    TCoverageMask() = default;
    // Sizes of 0 or less become 1; Result 15 for a width or height above 32767.
    TCoverageMask(int32_t width, int32_t height);

    uint8_t* Data() { return iPixels.data(); }
    const uint8_t* Data() const { return iPixels.data(); }
    uint32_t Width() const { return iWidth; }
    uint32_t Height() const { return iHeight; }
    uint32_t RowBytes() const { return iWidth; }

    // Adds the coverage of each pixel by the path (points in 64ths of a pixel), even-odd,
    // weighted by alpha: a pixel wholly inside a fill of alpha 255 becomes 255.
    void FillPath(const MPath& path, uint32_t alpha = 255);

private:
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
    std::vector<uint8_t> iPixels;
};

}  // namespace OrvalisCore
