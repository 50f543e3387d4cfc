#pragma once
// Gradients: paint servers that look the colour of a pixel up in a table of 256
// premultiplied colours. Linear gradients run along a line from a start to an end point,
// radial ones outwards from a centre, and ramp gradients (colour ramps of raster map
// objects) index the table by x directly. Positions beyond the table follow the spread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/Point.h"
#include "geometry/AffineTransform.h"
#include "graphics/PaintServer.h"

namespace OrvalisCore {

// A colour at an offset along the gradient, 0 at its start and 1 at its end; the colour
// is straight.
struct TGradientStop {
    double offset = 0;
    TColor color;
};

// A colour written over the table entries from start up to, not including, end.
struct TGradientRange {
    int32_t start = 0;
    int32_t end = 0;
    TColor color;
};

class CLinearOrRadialGradient : public PaintServer {
public:
    // How positions outside the table are coloured.
    enum : int32_t {
        Pad = 0,      // the first or last entry
        Reflect = 1,  // the table forwards, then backwards, and so on
        Repeat = 2,   // the table again and again
    };

    std::shared_ptr<const Bitmap> TileBitmap() const override { return nullptr; }
    const TColor* GradientColors() const override { return iColors.data(); }

    // Result 15 for a value other than Pad, Reflect or Repeat.
    void SetSpread(int32_t spread);
    int32_t Spread() const { return iSpread; }
    // Fills the table by interpolating between the stops, in order of the array; entries
    // before the first stop take its colour, those after the last stop the last one's.
    // Nothing happens without stops.
    void SetStops(const TGradientStop* stops, size_t count);
    // Writes each range's colour, premultiplied, over the entries it covers.
    void SetRanges(const TGradientRange* ranges, size_t count);
    // Every entry passes through TColor::Blend with the colour.
    void BlendColors(TColor blend);
    // The entry at table position v under the spread: 0 is the first entry, 255 the last.
    TColor ColorAtPosition(double v) const;

protected:
    CLinearOrRadialGradient() { iColors.fill(0); }

    std::array<TColor, 256> iColors;
    int32_t iSpread = Pad;
};

class CLinearGradient final : public CLinearOrRadialGradient {
public:
    // Position 0 at the start, 255 at the end, constant across the line between them. When
    // they coincide everything left of the start takes position 0 or below and everything
    // right of it 255 or above.
    CLinearGradient(Point start, Point end);
    // The x of the transformed pixel is its table position: any affine ramp, such as one
    // drawn in a gradient space of its own or sampled at pixel centres.
    explicit CLinearGradient(const TAffineTransform& positions);

    TColor ColorAt(int32_t x, int32_t y) const override;
    std::shared_ptr<PaintServer> BlendedCopy(TColor blend) const override;
    const TAffineTransform& Transform() const { return iTransform; }

private:
    TAffineTransform iTransform;  // x gives the table position of a pixel
};

class CRadialGradient final : public CLinearOrRadialGradient {
public:
    // Position 0 at the centre, 255 at the radius; a radius of 0 or less counts as 1.
    CRadialGradient(Point centre, int32_t radius);
    // The distance of the transformed pixel from the origin is its table position: circles
    // of the gradient space may become ellipses in pixels.
    explicit CRadialGradient(const TAffineTransform& positions);

    TColor ColorAt(int32_t x, int32_t y) const override;
    std::shared_ptr<PaintServer> BlendedCopy(TColor blend) const override;

private:
    Point iCentre;
    double iScale = 1;  // table positions per pixel
    bool iMapped = false;  // made with a transform, which then alone counts
    TAffineTransform iPositions;
};

// A colour ramp: pixel x takes entry x modulo 256 whatever y is.
class CRampGradient final : public CLinearOrRadialGradient {
public:
    CRampGradient() = default;

    TColor ColorAt(int32_t x, int32_t) const override { return iColors[uint32_t(x) & 0xFF]; }
    std::shared_ptr<PaintServer> BlendedCopy(TColor blend) const override;
};

}  // namespace OrvalisCore
