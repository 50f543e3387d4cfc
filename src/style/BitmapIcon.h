#pragma once
// An icon that is a bitmap: either given (an image the application loaded) or drawn on
// demand from SVG text that a style sheet recorded. An SVG icon is drawn again whenever it
// is asked for under another transform, so that it can be turned along a line; only the
// last drawing is kept. The hot spot and the label position of an SVG icon are dimension
// texts read against the drawn bitmap ("50%" is its middle).
//
// An SVG icon replaces its bitmap without a lock: one such icon must not be drawn by two
// threads at once.

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/AffineTransform.h"
#include "style/Icon.h"

namespace OrvalisCore {

class MDrawingResources;
class MInputStream;

class CBitmapIcon final : public CIcon {
public:
    // The SVG is the bytes [start, end) of the stream, which end just before the end tag of
    // the svg element; the stream's position is kept. Result 15 when start >= end, 3 when
    // the stream ends first. Width and height below 1 are taken from the document. The
    // engine gives the drawing its fonts.
    CBitmapIcon(std::shared_ptr<MDrawingResources> engine, MInputStream& stream, int64_t start, int64_t end,
                int32_t width, int32_t height, const MString& hotSpotX, const MString& hotSpotY,
                const MString& labelX, const MString& labelY);
    // A given bitmap, never turned.
    CBitmapIcon(std::unique_ptr<OrvalisCore::Bitmap> bitmap, const Point& hotSpot, const Point& labelPosition);

    int32_t Draw(GraphicsContext& context, const Point& position, TColor color) override;
    int32_t TestOverlap(CLabelGraphicsContext& context, const Point& position, bool clip) override;
    Rect Bounds() override;
    Point LabelPosition() override;
    std::shared_ptr<OrvalisCore::Bitmap> Bitmap() override;
    CBitmapIcon* BitmapIcon() override { return this; }
    int32_t DrawTransformed(const TIconDrawParam& param, const TAffineTransform& transform) override;
    // The hot spot x as it stands: 0 for an SVG icon never drawn.
    double PathStartOffset() override { return iHotSpot.x; }

    // Makes sure the bitmap is drawn under the transform (translation in pixels). Result 1
    // for an icon with neither SVG nor bitmap, 10 when the SVG gives no bitmap.
    void MakeBitmap(const TAffineTransform& transform);

    // What the last drawing left, without drawing: null before the first.
    const std::shared_ptr<OrvalisCore::Bitmap>& DrawnBitmap() const { return iBitmap; }
    const Point& HotSpot() const { return iHotSpot; }
    bool IsSvg() const { return !iSvg.empty(); }

private:
    // The top left for a hot spot at the position; Result 17 outside int32.
    Point TopLeft(int64_t x, int64_t y) const;

    std::shared_ptr<MDrawingResources> iEngine;
    std::vector<uint8_t> iSvg;  // UTF-8, "</svg>" appended; empty for a given bitmap
    int32_t iWidth = 0;
    int32_t iHeight = 0;
    std::shared_ptr<OrvalisCore::Bitmap> iBitmap;
    TAffineTransform iTransform;  // the one iBitmap was drawn under
    TextBuffer<8> iHotSpotX, iHotSpotY, iLabelX, iLabelY;
    Point iHotSpot{0, 0};
    Point iLabelPosition{0, 0};
};

}  // namespace OrvalisCore
