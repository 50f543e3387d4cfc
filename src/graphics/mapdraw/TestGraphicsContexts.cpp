/*
 * Turns drawing calls into questions to a label context, so code that normally paints learns
 * whether its output would fit. The first context tests bitmaps, textures, paths and rectangles;
 * the second takes only paths and rectangles, which it tests or writes according to the mode and
 * priority set beforehand. The label context's code goes straight back to the caller.
 */
#include "graphics/mapdraw/TestGraphicsContexts.h"

#include <algorithm>

#include "base/Result.h"
#include "graphics/Bitmap.h"
#include "graphics/LabelGraphicsContext.h"

namespace OrvalisCore {

CLabelLayerTestContext::CLabelLayerTestContext(std::shared_ptr<MDrawingResources> engine, int32_t width,
                                               int32_t height, CLabelGraphicsContext* labels)
    : GraphicsContext(std::move(engine), Rect(0, 0, width, height), nullptr), iLabels(labels) {
    // As large as a label layer can be.
    if (width > 32767 || height > 32767) throw Result(ErrorCode::InvalidArgument);
}

int32_t TTestLabelGraphicsContext::DrawBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) {
    return iLabels->TestBitmapOverlap(bitmap, topLeft, false);
}

int32_t TTestLabelGraphicsContext::FillPath(const MPath& path) { return iLabels->TestPathOverlap(path, 1); }

int32_t TTestLabelGraphicsContext::DrawTexture(const Texture& texture, const Point2<double>& position,
                                               const TAffineTransform& transform) {
    return iLabels->TestTextureOverlap(texture, position, transform, false);
}

int32_t TTestLabelGraphicsContext::FillRect(const Rect& rect) { return iLabels->TestRectOverlap(rect, false, 1); }

int32_t TTestZGraphicsContext::DrawBitmap(const OrvalisCore::Bitmap&, const Point&) {
    throw Result(ErrorCode::Unimplemented);
}

int32_t TTestZGraphicsContext::DrawTexture(const Texture&, const Point2<double>&, const TAffineTransform&) {
    throw Result(ErrorCode::Unimplemented);
}

int32_t TTestZGraphicsContext::FillPath(const MPath& path) {
    // A write gives no verdict: it reports 0, the same code as a shape that fits, so a caller must
    // know which mode is set.
    if (!iWriteMode) return iLabels->TestPathOverlap(path, iPriority);
    iLabels->WritePathPriority(path, iPriority);
    return 0;
}

int32_t TTestZGraphicsContext::FillRect(const Rect& rect) {
    // The layer's priorities are bytes: a priority beyond them writes and tests as 255.
    const uint8_t p = uint8_t(std::clamp(iPriority, 0, 255));
    // The clamp also lifts negative priorities: -3 tests as 0, 300 as 255. Clipping is asked for
    // here, unlike in the other context's rectangle test.
    if (!iWriteMode) return iLabels->TestRectOverlap(rect, true, p);
    iLabels->WriteRectPriority(rect, p);
    return 0;
}

}  // namespace OrvalisCore
