#pragma once
// The least of the drawing library that geometry works with: the pen record, the
// graphics-context interface that label placement calls (perspective, projection of
// points) and an 8-bit mask context with a plain even-odd coverage fill, which the
// interior label path rasterises polygons into. The drawing library's full contexts and
// rasterizer take the place of these classes.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Point.h"
#include "graphics/Bitmap.h"

namespace OrvalisCore {

class CEngine;
class MPath;

// A 32-bit colour: red in the low byte, alpha in the high byte.
using TColor = uint32_t;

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
    virtual OrvalisCore::Bitmap& Bitmap() = 0;

    // A plain context draws without perspective: these leave points as they are.
    virtual bool IsPerspective() const { return false; }
    // Returns the previous setting.
    virtual bool EnablePerspective(bool) { return false; }
    // Display point to flat drawing plane, in units with that many fractional bits.
    virtual void UnprojectPoint(Point2<double>&, int32_t) {}
    // Flat drawing plane to display point; a non-zero result is an error code.
    virtual int32_t ProjectPoint(Point2<double>&, int32_t) { return 0; }

    void SetColor(TColor color) { iColor = color; }
    TColor Color() const { return iColor; }

protected:
    GraphicsContext() = default;
    explicit GraphicsContext(std::shared_ptr<CEngine> engine) : iEngine(std::move(engine)) {}
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    std::shared_ptr<CEngine> iEngine;
    TColor iColor = 0xFF000000;  // opaque black
};

// Draws into an 8-bit bitmap it owns (one byte a pixel, rows exactly the width apart,
// zero-filled). A fill adds the coverage of each pixel by the path, even-odd, weighted by
// the colour's alpha: a pixel wholly inside an opaque fill becomes 255.
class C8BitMonoBitmapGraphicsContext : public GraphicsContext {
public:
    // Sizes of 0 or less become 1; Result 15 for a width or height above 32767.
    C8BitMonoBitmapGraphicsContext(std::shared_ptr<CEngine> engine, int32_t width, int32_t height);

    int32_t FillPath(const MPath& path) override;
    OrvalisCore::Bitmap& Bitmap() override { return iBitmap; }

private:
    OrvalisCore::Bitmap iBitmap;
};

}  // namespace OrvalisCore
