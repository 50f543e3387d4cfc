#pragma once
// An icon that is an outline in 1/64 pixel around its hot spot, filled and bordered with
// paints: path icons, bridge ends and tunnel mouths of style sheets.

#include <cstdint>

#include "geometry/Path.h"
#include "graphics/GraphicsContext.h"
#include "style/Icon.h"

namespace OrvalisCore {

class CPathIcon final : public CIcon {
public:
    // SVG path data in pixels times scale; the border width too is scaled. Mirror turns the
    // icon over left to right about its hot spot. Result 17 for a border of more than 32767
    // pixels either way (or not a number), 10 for malformed path data.
    CPathIcon(const MString& pathText, double scale, const TPaint& fill, const TPaint& border, double borderWidth,
              bool mirror);

    int32_t Draw(GraphicsContext& context, const Point& position, TColor color) override;
    int32_t TestOverlap(CLabelGraphicsContext& context, const Point& position, bool clip) override;
    Rect Bounds() override { return iBounds; }
    double MaxRadius() override;
    int32_t DrawTransformed(const TIconDrawParam& param, const TAffineTransform& transform) override;
    // The left edge, border included, in pixels: negative for an icon reaching left of its
    // hot spot.
    double PathStartOffset() override { return iLeftEdge; }

    const Outline& Path() const { return iOutline; }
    bool HasBorder() const { return iHasBorder; }
    // Half the border in 1/64 pixel, rounded up; 0 without border.
    int32_t HalfBorder() const { return iHalfBorder; }

private:
    // Fill, then border, with the plain colour in place of both when it is not transparent.
    int32_t Paint(GraphicsContext& context, const Outline& path, TColor color) const;
    // Whether every point lies inside the rectangle (pixels) shrunk by the half border.
    bool InsideArea(const MPath& path, const Rect& area) const;

    Outline iOutline;
    TPaint iFill;
    TPaint iBorder;
    double iBorderWidth = 0;  // pixels
    int32_t iHalfBorder = 0;
    bool iHasBorder = false;
    double iLeftEdge = 0;
    Rect iBounds;
};

}  // namespace OrvalisCore
