#pragma once
// The drawing surface everything is drawn into as paths, bitmaps and textures: the
// drawing state (clip, paint, pen), the bounds, the target bitmap it owns and the drawing
// resources of its engine. Kinds draw pixels through FillPath; strokes, dashes, rectangles
// and fill-and-stroke are built on it here. Paths are in 26.6 fixed point (1/64 pixel),
// rectangles and bitmap positions in whole pixels.

#include <cstdint>
#include <memory>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/PointProjector.h"
#include "geometry/Stroke.h"
#include "graphics/Color.h"

namespace OrvalisCore {

class Bitmap;
class CEnvelope;
class MDrawingResources;
class MPath;
class PaintServer;
class Texture;
struct TAffineTransform;

// What shapes are filled or stroked with: a straight colour, or a server that colours
// each pixel.
struct TPaint {
    TColor color;  // opaque black
    std::shared_ptr<const PaintServer> server;

    bool IsVisible() const { return server || color.Value() >= 0x01000000; }
    bool operator==(const TPaint& other) const { return color == other.color && server == other.server; }
};

// The whole drawing state, copied between contexts.
struct TGraphicsParam {
    Rect clip;
    TPaint paint;
    TStroke stroke;
};

class GraphicsContext : public MPointProjector {
public:
    // Bits of ChangeFlags(): which parts of the state changed since a kind last cached
    // what it derives from them.
    enum : int32_t { ClipChanged = 1, PaintChanged = 2, ShadowChanged = 4, BackgroundChanged = 8 };

    ~GraphicsContext() override;
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // Drawing operations return a Result code, 0 on success.
    virtual int32_t DrawBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) = 0;
    virtual int32_t FillPath(const MPath& path) = 0;
    virtual int32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                                const TAffineTransform& transform) = 0;
    virtual int32_t Clear() = 0;
    // The target bitmap; null for a context without one.
    virtual OrvalisCore::Bitmap* Bitmap() { return iBitmap.get(); }
    // The closed rectangle (min, min), (max, min), (max, max), (min, max) filled by
    // FillPath.
    virtual int32_t FillRect(const Rect& rect);
    // Three doubles through the perspective; 0, unchanged, without one.
    virtual int32_t ProjectPoint3D(double& x, double& y, double& z);
    virtual Rect Bounds() const { return iBounds; }
    // Outlines the path with the pen and fills the outline; with a dash array the path is
    // cut into dashes first. The transform (null or identity for none) applies to the
    // outline, its translation in pixels. With clip the outline is only made where it can
    // reach the clip.
    virtual int32_t StrokePath(const MPath& path, const TAffineTransform* transform, bool clip);
    // StrokePath without a transform, for pieces of longer lines: the dash pattern of contour i
    // begins as it runs on at starts[i] pixels along its line (starts null: at the start).
    int32_t StrokePathFrom(const MPath& path, const double* starts, bool clip);
    virtual void SetShadow(TColor, double, const Point2<double>&) {}
    virtual void GetShadow(TColor& color, double& radius, Point2<double>& offset) const;
    virtual int32_t DrawTintedBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) {
        return DrawBitmap(bitmap, topLeft);
    }

    // Plain colour without a server; nothing changes when it is the colour already.
    void SetColor(TColor color);
    void SetPaint(const TPaint& paint);
    // Replaces the alpha byte of the paint colour.
    void SetAlpha(int32_t alpha);
    // Cut to the bounds unless the context is perspective.
    void SetClip(const Rect& clip);
    void SetStroke(const TStroke& stroke);
    void SetGraphicsParam(const TGraphicsParam& param);
    void SetBackgroundColor(TColor color);

    TColor Color() const { return iParam.paint.color; }
    const TPaint& Paint() const { return iParam.paint; }
    const Rect& Clip() const { return iParam.clip; }
    const TStroke& Stroke() const { return iParam.stroke; }
    const TGraphicsParam& GraphicsParam() const { return iParam; }
    TColor BackgroundColor() const { return iBackgroundColor; }
    // The clip widened by the rounded pen width on every side, in 26.6; unbounded when
    // the clip is.
    const Rect& ClipBox() const { return iClipBox; }
    int32_t ChangeFlags() const { return iChangeFlags; }
    const std::shared_ptr<MDrawingResources>& Engine() const { return iEngine; }

    // ProjectPoint of an integer point, rounded half away from zero; ProjectPoint's code.
    int32_t ProjectIntPoint(Point& point, int32_t fractionalBits);
    // Fills the path with the paint when it is visible, then strokes it with the border
    // paint when that is visible (clip off), the paint restored afterwards. The transform
    // (null or identity for none) applies to both.
    int32_t FillAndStroke(const MPath& path, const TPaint& border, const TAffineTransform* transform);

protected:
    // The engine's drawing resources, null for a context that makes its own; the clip
    // starts as the bounds.
    GraphicsContext(std::shared_ptr<MDrawingResources> engine, const Rect& bounds,
                    std::unique_ptr<OrvalisCore::Bitmap> bitmap);

    // The engine's rasterizer memory and stroking envelope, or the context's own made at
    // its first use when it has no engine.
    MDrawingResources& Resources();
    // A kind that has brought its caches up to date.
    void ClearChangeFlags() { iChangeFlags = 0; }
    void SetChangeFlags(int32_t flags) { iChangeFlags |= flags; }

    std::unique_ptr<OrvalisCore::Bitmap> iBitmap;

private:
    void UpdateClipBox();
    int32_t StrokeDashed(const MPath& path, const TAffineTransform* transform, const double* starts);

    std::shared_ptr<MDrawingResources> iEngine;
    std::unique_ptr<MDrawingResources> iOwnResources;
    TGraphicsParam iParam;
    TColor iBackgroundColor = 0;
    Rect iBounds;
    int32_t iChangeFlags = -1;
    Rect iClipBox;
};

}  // namespace OrvalisCore
