#pragma once
// The least of the drawing library that geometry works with: the pen record, the
// graphics-context interface that label placement calls (perspective, projection of
// points) and an 8-bit mask context with a plain even-odd coverage fill, which the
// interior label path rasterises polygons into and bitmaps are clipped with. The drawing
// library's full contexts and rasterizer take the place of these classes. Geometry lies
// below the drawing library, so the mask is a plain byte grid rather than a bitmap.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Point.h"

namespace OrvalisCore {

class Bitmap;
class CEngine;
class MPath;

// The pen of a graphics context.
struct TStroke {
    enum : int32_t { ButtCap = 0, RoundCap = 1, SquareCap = 2 };
    enum : int32_t { RoundJoin = 0, BevelJoin = 1, MiterJoin = 2 };

    double width = 1;  // pixels
    int32_t lineCap = ButtCap;
    int32_t lineJoin = RoundJoin;
    double miterLimit = 4;
    std::shared_ptr<const std::vector<double>> dashArray;  // none for a plain pen
};

class GraphicsContext {
public:
    virtual ~GraphicsContext() = default;

    // Fills the path (points in 64ths of a pixel) with the current colour; 0 on success.
    virtual int32_t FillPath(const MPath& path) = 0;
    // Draws a glyph or icon image with its top-left corner at a pixel; 0 on success, 7
    // where the context cannot draw images.
    virtual int32_t DrawBitmap(const Bitmap&, const Point&) { return 7; }

    // A plain context draws without perspective: these leave points as they are.
    virtual bool IsPerspective() const { return false; }
    // Returns the previous setting.
    virtual bool EnablePerspective(bool) { return false; }
    // Display point to flat drawing plane, in units with that many fractional bits.
    virtual void UnprojectPoint(Point2<double>&, int32_t) {}
    // Flat drawing plane to display point; a non-zero result is an error code.
    virtual int32_t ProjectPoint(Point2<double>&, int32_t) { return 0; }

    // A 32-bit colour: red in the low byte, alpha in the high byte.
    void SetColor(uint32_t color) { iColor = color; }
    uint32_t Color() const { return iColor; }

protected:
    GraphicsContext() = default;
    explicit GraphicsContext(std::shared_ptr<CEngine> engine) : iEngine(std::move(engine)) {}
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    std::shared_ptr<CEngine> iEngine;
    uint32_t iColor = 0xFF000000;  // opaque black
};

// One byte a pixel, rows RowBytes() apart.
class TCoverageMask {
public:
    TCoverageMask() = default;
    TCoverageMask(uint32_t width, uint32_t height) : iWidth(width), iHeight(height), iPixels(size_t(width) * height) {}

    uint8_t* Data() { return iPixels.data(); }
    const uint8_t* Data() const { return iPixels.data(); }
    uint32_t Width() const { return iWidth; }
    uint32_t Height() const { return iHeight; }
    uint32_t RowBytes() const { return iWidth; }

private:
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
    std::vector<uint8_t> iPixels;
};

// Draws into an 8-bit mask it owns (one byte a pixel, rows exactly the width apart,
// zero-filled). A fill adds the coverage of each pixel by the path, even-odd, weighted by
// the colour's alpha: a pixel wholly inside an opaque fill becomes 255.
class C8BitMonoBitmapGraphicsContext : public GraphicsContext {
public:
    // Sizes of 0 or less become 1; Result 15 for a width or height above 32767.
    C8BitMonoBitmapGraphicsContext(std::shared_ptr<CEngine> engine, int32_t width, int32_t height);

    int32_t FillPath(const MPath& path) override;
    TCoverageMask& Mask() { return iMask; }

private:
    TCoverageMask iMask;
};

}  // namespace OrvalisCore
