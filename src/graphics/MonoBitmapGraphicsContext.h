#pragma once
// Drawing into an 8-bit bitmap of grey levels or coverage, one byte a pixel: colours
// become grey levels (77 red + 150 green + 29 blue, over 256). Shapes are turned into
// masks with it: interior label paths search polygons rasterised into it, and 8-bit
// bitmaps are clipped to paths through Bitmap::FillPath. No textures, shadows or labels.

#include <cstdint>
#include <memory>

#include "graphics/GraphicsContext.h"

namespace OrvalisCore {

class C8BitMonoBitmapGraphicsContext : public GraphicsContext {
public:
    // A zeroed bitmap of type 8, rows exactly the width apart. Sizes below 1 become 1;
    // Result 15 above 32767. A null engine: the context makes drawing resources of its own.
    C8BitMonoBitmapGraphicsContext(std::shared_ptr<MDrawingResources> engine, int32_t width, int32_t height);
    ~C8BitMonoBitmapGraphicsContext() override;

    // Bitmaps of type 1 and 8 (set bits and values as coverage); Result 7 for other types.
    int32_t DrawBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) override;
    int32_t FillPath(const MPath& path) override;
    // Result 7: textures are not drawn here.
    int32_t DrawTexture(const Texture&, const Point2<double>&, const TAffineTransform&) override;
    int32_t Clear() override;
    int32_t FillRect(const Rect& rect) override;

private:
    void UpdateGrey();

    uint8_t iGrey = 0;
    uint8_t iAlpha = 255;
};

// The grey level of a colour's red, green and blue.
constexpr uint8_t GreyLevel(uint32_t red, uint32_t green, uint32_t blue) {
    return uint8_t((77 * red + 150 * green + 29 * blue) >> 8);
}

// The scratch memory that Bitmap::FillPath gives its rasterizer for a bitmap of that size.
size_t MaskFillBufferBytes(uint32_t width, uint32_t height);

// Fills the path (26.6) white into a zeroed 8-bit mask of width x height bytes, rows width
// apart, through the monochrome context: 255 where the path covers a pixel wholly.
void FillMonoMask(std::shared_ptr<MDrawingResources> engine, const MPath& path, uint8_t* pixels, int32_t width,
                  int32_t height);

}  // namespace OrvalisCore
