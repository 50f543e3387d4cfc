#pragma once
// A hachure: parallel lines of one colour, width pixels wide, their starts spacing pixels
// apart across the direction angle. One period of the pattern is a table of 256
// premultiplied colours, each the colour scaled by how much of a one-pixel window at that
// place the lines cover; a pixel takes the entry of its distance along the direction.

#include <array>
#include <memory>
#include <mutex>

#include "geometry/AffineTransform.h"
#include "graphics/PaintServer.h"

namespace OrvalisCore {

class CHachure final : public PaintServer {
public:
    // Result 15 for a width, spacing or angle that is not finite. A spacing of 0 or less,
    // or one not above the width, paints the full colour everywhere.
    CHachure(TColor color, double width, double spacing, double angle);

    TColor ColorAt(int32_t x, int32_t y) const override;
    // A 32-bit tile that repeats without a seam (its lines cross whole periods along both
    // sides, in a direction and spacing next to the hachure's), made on first request and
    // kept; none when it would be wider or higher than 32767 pixels or hold more than 2^26.
    std::shared_ptr<const Bitmap> TileBitmap() const override;
    // The colour and the table blended; the copy makes its own tile.
    std::shared_ptr<PaintServer> BlendedCopy(TColor blend) const override;
    const THachureParam* HachureParam() const override { return &iParam; }

    const TAffineTransform& Transform() const { return iTransform; }
    const std::array<TColor, 256>& Colors() const { return iColors; }

private:
    CHachure(const CHachure& other);

    TAffineTransform iTransform;  // x gives the table position of a pixel
    std::array<TColor, 256> iColors;
    THachureParam iParam;
    mutable std::once_flag iTileMade;
    mutable std::shared_ptr<const Bitmap> iTile;
};

}  // namespace OrvalisCore
