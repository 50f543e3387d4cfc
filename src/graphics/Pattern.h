#pragma once
// A paint server that repeats a bitmap endlessly, shifted by an offset.

#include <memory>

#include "graphics/Bitmap.h"
#include "graphics/PaintServer.h"

namespace OrvalisCore {

class Pattern final : public PaintServer {
public:
    // Pixel (x, y) of the paint shows pixel (x + xOffset, y + yOffset) of the repeated
    // tile; an absent or empty tile paints transparent.
    explicit Pattern(std::shared_ptr<const Bitmap> tile, int32_t xOffset = 0, int32_t yOffset = 0);

    TColor ColorAt(int32_t x, int32_t y) const override;
    std::shared_ptr<const Bitmap> TileBitmap() const override { return iTile; }
    // Patterns are not blended: the copy is unchanged.
    std::shared_ptr<PaintServer> BlendedCopy(TColor blend) const override;

private:
    std::shared_ptr<const Bitmap> iTile;
    PixelReader iReader;
    int32_t iXOffset;
    int32_t iYOffset;
};

}  // namespace OrvalisCore
