#pragma once
// The context maps, labels, icons and notices are finally drawn into: a 32-bit colour
// bitmap of premultiplied pixels (bytes alpha, blue, green, red), which is also the label
// layer. Where no pixel has been drawn (alpha 0) the red byte may hold a label priority.
// Paths are filled through the engine's rasterizer into one of four sinks; the colour
// arithmetic of a paint is done once, when the paint changes.

#include <cstdint>
#include <memory>

#include "graphics/LabelGraphicsContext.h"
#include "graphics/WrittenCells.h"

namespace OrvalisCore {

class C32BitColorBitmapGraphicsContext : public CLabelGraphicsContext {
public:
    // Sizes below 1 become 1; Result 15 above 32767. The bitmap starts transparent.
    C32BitColorBitmapGraphicsContext(std::shared_ptr<MDrawingResources> engine, int32_t width, int32_t height);

    // Types 1, 8 (with the shadow), 88, 96 and 136; Result 7 for others, 10 for an index
    // past the palette (ColorBitmapDrawBitmap.cpp).
    int32_t DrawBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) override;
    // A type-96 bitmap with its luminance tinting the paint colour; others as DrawBitmap.
    int32_t DrawTintedBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) override;
    // The shadow under 8-bit masks drawn with an opaque paint; colour 0 for none. Result 15
    // for a non-finite radius or offset, or an offset outside int32.
    void SetShadow(TColor color, double radius, const Point2<double>& offset) override;
    void GetShadow(TColor& color, double& radius, Point2<double>& offset) const override;
    int32_t FillPath(const MPath& path) override;
    // An 8-bit mask, or indexed colours through the palette or the paint's gradient, under
    // the transform (ColorBitmapDrawTexture.cpp).
    int32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                        const TAffineTransform& transform) override;
    // Every byte 0: transparent, no priorities.
    int32_t Clear() override;
    // Whoever takes the bitmap may write into it at any time: from then on every part of it
    // counts as written, so that Clear zeroes it all and the layer is read whole.
    OrvalisCore::Bitmap* Bitmap() override;
    int32_t FillRect(const Rect& rect) override;

    int32_t TestBitmapOverlap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft, bool clip) override;
    int32_t TestTextureOverlap(const Texture& texture, const Point2<double>& position,
                               const TAffineTransform& transform, bool clip) override;
    int32_t TestRectOverlap(const Rect& rect, bool clip, uint8_t priority) override;
    int32_t TestPathOverlap(const MPath& path, int32_t priority) override;
    void WriteRectPriority(const Rect& rect, uint8_t priority) override;
    void WritePathPriority(const MPath& path, int32_t priority) override;
    // Only the cells written since the last Clear are read: each run of them is drawn
    // through the target's clip cut to the run.
    int32_t DrawLayerOnto(GraphicsContext& target) override;

protected:
    // The paint's colour, premultiplied and straight, as the sinks take it.
    struct TPaintCache {
        uint32_t alpha = 0;
        uint32_t red = 0, green = 0, blue = 0;                 // premultiplied
        uint32_t straightRed = 0, straightGreen = 0, straightBlue = 0;
        uint32_t opaquePixel = 0;                              // (255, blue, green, red)
    };
    // The shadow colour premultiplied by the paint's alpha.
    struct TShadowCache {
        uint32_t red = 0, green = 0, blue = 0;
        uint32_t straightRed = 0, straightGreen = 0, straightBlue = 0;
        uint32_t pixel = 0;  // (255, blue, green, red)
        bool white = false;
    };

    // Brings the caches up to date when any change flag is set, then clears the flags.
    void UpdateCache();
    // A mask value v (not 0) of the plain paint over the pixel: v = 255 is the paint at its
    // own alpha, others the straight paint at alpha v times the paint's.
    void BlendMaskValue(uint8_t* pixel, uint32_t v) const;
    // The blurred mask under an 8-bit bitmap at topLeft.
    void DrawShadow(const OrvalisCore::Bitmap& mask, const Point& topLeft);
    // The pixels and size of the target bitmap.
    uint8_t* Pixels();
    uint32_t RowBytes() const;
    int32_t Width() const;
    int32_t Height() const;

    TPaintCache iPaint;
    TShadowCache iShadow;
    uint32_t iBackgroundPixel = 0;
    TColor iShadowColor = 0;  // 0: no shadow
    double iShadowRadius = 1;
    Point2<double> iShadowOffset{0, 0};
    Point iShadowShift{-1, -1};  // where the blurred copy's corner lies from the mask's
    TWrittenCells iWritten;  // what was drawn or reserved since the last Clear
};

}  // namespace OrvalisCore
