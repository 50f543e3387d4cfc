#pragma once
// A context that is also a label layer: besides drawing it answers whether a shape would
// cover pixels already drawn or reserved at a priority, and reserves pixels for labels.
// Tests answer 0 (free), 1 (overlap) or 2 (outside the bitmap when clipping was not
// asked for); with clip the tested shape is first cut to the bitmap.

#include <cstdint>

#include "graphics/GraphicsContext.h"

namespace OrvalisCore {

// Receives, in place of their drawing into the label layer, the bitmaps of labels and
// icons as map drawing makes them: the bitmap (valid during the call), its rectangle on
// the display and the point it belongs to (such as an icon's top left).
class MBitmapObserver {
public:
    virtual ~MBitmapObserver() = default;
    virtual void BitmapDrawn(const OrvalisCore::Bitmap& bitmap, const Rect& rect, const Point& position) = 0;
};

class CLabelGraphicsContext : public GraphicsContext {
public:
    virtual int32_t TestBitmapOverlap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft, bool clip) = 0;
    virtual int32_t TestTextureOverlap(const Texture& texture, const Point2<double>& position,
                                       const TAffineTransform& transform, bool clip) = 0;
    virtual int32_t TestRectOverlap(const Rect& rect, bool clip, uint8_t priority) = 0;
    virtual int32_t TestPathOverlap(const MPath& path, int32_t priority) = 0;
    virtual void WriteRectPriority(const Rect& rect, uint8_t priority) = 0;
    virtual void WritePathPriority(const MPath& path, int32_t priority) = 0;
    // Draws the layer onto the target at (0, 0), as drawing its bitmap there would; a layer
    // that knows which parts it wrote since it was cleared reads only those.
    virtual int32_t DrawLayerOnto(GraphicsContext& target) {
        const OrvalisCore::Bitmap* bitmap = Bitmap();
        return bitmap ? target.DrawBitmap(*bitmap, Point(0, 0)) : 0;
    }

    // Map drawing hands the observer the bitmaps of labels and icons as they are drawn;
    // none at first.
    MBitmapObserver* BitmapObserver() const { return iBitmapObserver; }
    void SetBitmapObserver(MBitmapObserver* observer) { iBitmapObserver = observer; }
    // The display position (pixels) of the object whose labels are being drawn, handed to
    // the observer with the glyph bitmaps of its text.
    const Point& ObjectPosition() const { return iObjectPosition; }
    void SetObjectPosition(const Point& position) { iObjectPosition = position; }

protected:
    using GraphicsContext::GraphicsContext;

private:
    MBitmapObserver* iBitmapObserver = nullptr;
    Point iObjectPosition;
};

}  // namespace OrvalisCore
