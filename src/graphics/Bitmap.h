#pragma once
// The engine's raster image: rows of pixels rowBytes apart, the pixel format given by
// the type code (8: one byte a pixel, 16: two bytes a pixel), and an optional palette.
// Array map objects carry one. Header-only for now: the drawing operations join it with
// the graphics library.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace OrvalisCore {

using Palette = std::vector<uint32_t>;

class Bitmap {
public:
    // The empty bitmap: type 8, no pixels, no palette.
    Bitmap() = default;
    // Zero-filled pixels; rowBytes is raised to what the width needs. The caller bounds
    // the sizes.
    Bitmap(uint32_t type, uint32_t width, uint32_t height, uint32_t rowBytes,
           std::shared_ptr<const Palette> palette = nullptr)
        : iPalette(std::move(palette)), iWidth(width), iHeight(height), iType(type) {
        const uint64_t needed = (uint64_t(width) * (type & 63) + 7) / 8;
        iRowBytes = uint32_t(rowBytes > needed ? rowBytes : needed);
        iPixels.assign(size_t(iRowBytes) * height, 0);
        iData = iPixels.data();
    }
    // Copies share the palette and copy the pixels.
    Bitmap(const Bitmap& other)
        : iPalette(other.iPalette),
          iWidth(other.iWidth),
          iHeight(other.iHeight),
          iRowBytes(other.iRowBytes),
          iType(other.iType),
          iPixels(other.iPixels) {
        iData = iPixels.data();
    }
    Bitmap& operator=(const Bitmap& other) {
        if (this != &other) *this = Bitmap(other);
        return *this;
    }
    // Moves take the pixels; the source keeps its type and palette, with no pixels left.
    Bitmap(Bitmap&& other) noexcept
        : iPalette(other.iPalette),
          iWidth(other.iWidth),
          iHeight(other.iHeight),
          iRowBytes(other.iRowBytes),
          iType(other.iType),
          iPixels(std::move(other.iPixels)) {
        iData = iPixels.data();
        other.Release();
    }
    Bitmap& operator=(Bitmap&& other) noexcept {
        if (this != &other) {
            iPalette = other.iPalette;
            iWidth = other.iWidth;
            iHeight = other.iHeight;
            iRowBytes = other.iRowBytes;
            iType = other.iType;
            iPixels = std::move(other.iPixels);
            iData = iPixels.data();
            other.Release();
        }
        return *this;
    }

    // The first byte of row 0; rows start RowBytes() apart.
    uint8_t* Data() { return iData; }
    const uint8_t* Data() const { return iData; }
    uint32_t Width() const { return iWidth; }
    uint32_t Height() const { return iHeight; }
    uint32_t RowBytes() const { return iRowBytes; }
    uint32_t Type() const { return iType; }
    const std::shared_ptr<const Palette>& GetPalette() const { return iPalette; }
    bool IsEmpty() const { return iWidth == 0 || iHeight == 0; }

private:
    void Release() noexcept {
        iPixels.clear();
        iData = nullptr;
        iWidth = iHeight = iRowBytes = 0;
    }

    uint8_t* iData = nullptr;
    std::shared_ptr<const Palette> iPalette;
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
    uint32_t iRowBytes = 0;
    uint32_t iType = 8;
    std::vector<uint8_t> iPixels;
};

}  // namespace OrvalisCore
