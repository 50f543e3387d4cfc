#pragma once
// Contexts that draw nothing but ask the label layer whether a shape would fit: whatever
// draws into them (text runs, icons, strokes) becomes a test against the label context's
// layer, or for the Z context a write of a priority into it. Both answer with the label
// context's codes: 0 the shape fits, 1 it overlaps a label or a priority at least the one
// asked for, 2 it reaches outside the layer where clipping was not asked for.

#include <cstdint>
#include <memory>

#include "graphics/GraphicsContext.h"

namespace OrvalisCore {

class CLabelGraphicsContext;

// What both share: bounds (0, 0, width, height) (Result 15 above 32767 a side), no
// bitmap, nothing to clear, and the label context, which must outlive them.
class CLabelLayerTestContext : public GraphicsContext {
public:
    int32_t Clear() override { return 0; }

protected:
    CLabelLayerTestContext(std::shared_ptr<MDrawingResources> engine, int32_t width, int32_t height,
                           CLabelGraphicsContext* labels);

    CLabelGraphicsContext* iLabels;
};

// Every drawing operation becomes the matching overlap test at priority 1, unclipped.
class TTestLabelGraphicsContext : public CLabelLayerTestContext {
public:
    TTestLabelGraphicsContext(std::shared_ptr<MDrawingResources> engine, int32_t width, int32_t height,
                              CLabelGraphicsContext* labels)
        : CLabelLayerTestContext(std::move(engine), width, height, labels) {}

    int32_t DrawBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) override;
    int32_t FillPath(const MPath& path) override;
    int32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                        const TAffineTransform& transform) override;
    int32_t FillRect(const Rect& rect) override;
    OrvalisCore::Bitmap* Bitmap() override { return nullptr; }
};

// Fills test against, or write into, the layer at a chosen priority: a shape of level n
// tested at n + 1 is stopped by what level n or higher reserved, not by lower levels.
class TTestZGraphicsContext : public CLabelLayerTestContext {
public:
    TTestZGraphicsContext(std::shared_ptr<MDrawingResources> engine, int32_t width, int32_t height,
                          CLabelGraphicsContext* labels)
        : CLabelLayerTestContext(std::move(engine), width, height, labels) {}

    // Writes the path, or tests it.
    int32_t FillPath(const MPath& path) override;
    // Writes the rectangle, or tests the part of it inside the layer.
    int32_t FillRect(const Rect& rect) override;
    // Result 7: only shapes are tested or written.
    int32_t DrawBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) override;
    int32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                        const TAffineTransform& transform) override;

    // Set by the drawing code before it draws into the context: off and 0 at first.
    void SetWriteMode(bool write) { iWriteMode = write; }
    void SetPriority(int32_t priority) { iPriority = priority; }
    bool WriteMode() const { return iWriteMode; }
    int32_t Priority() const { return iPriority; }

private:
    bool iWriteMode = false;
    int32_t iPriority = 0;
};

}  // namespace OrvalisCore
