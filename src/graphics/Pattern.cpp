#include "graphics/Pattern.h"

namespace OrvalisCore {

namespace {

// (value + offset) modulo size, in 0..size-1 for every value of either sign, so that the
// tile repeats to the left of and above the origin too.
uint32_t Wrap(int32_t value, int32_t offset, uint32_t size) {
    const int64_t r = (int64_t(value) + offset) % int64_t(size);
    return uint32_t(r < 0 ? r + size : r);
}

}  // namespace

Pattern::Pattern(std::shared_ptr<const Bitmap> tile, int32_t xOffset, int32_t yOffset)
    : iTile(std::move(tile)), iReader(nullptr), iXOffset(xOffset), iYOffset(yOffset) {
    if (iTile && !iTile->IsEmpty()) iReader = iTile->TiledPixelReader();
}

TColor Pattern::ColorAt(int32_t x, int32_t y) const {
    if (!iReader) return 0;
    return iReader(*iTile, Wrap(x, iXOffset, iTile->Width()), Wrap(y, iYOffset, iTile->Height()));
}

std::shared_ptr<PaintServer> Pattern::BlendedCopy(TColor) const { return std::make_shared<Pattern>(*this); }

}  // namespace OrvalisCore
