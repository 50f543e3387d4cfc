/*
 * Turns rectangles, strokes and dashes into paths that end in FillPath, and keeps the drawing
 * state those paths are drawn with. A stroke becomes an outline in the scratch envelope, which is
 * then filled; a dashed stroke goes through a traverser that comes back to StrokePath for each
 * dash. The setters compare new paint, clip and background with the old and raise a change flag on
 * a difference, so that derived caches can be refreshed. The clip box depends on both clip and pen
 * width and is recomputed when either is set.
 */
#include "graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "geometry/FastPath.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/DashedStrokeTraverser.h"
#include "graphics/DrawingResources.h"
#include "graphics/PaintServer.h"
#include "graphics/ScanlineRasterizer.h"

namespace OrvalisCore {

namespace {

// The drawing resources of a context made without an engine.
class TOwnDrawingResources final : public MDrawingResources {
public:
    TOwnDrawingResources() : iCellPool(kCellPoolSize), iRasterizer(iCellPool.data(), kCellPoolSize) {}
    uint8_t* CellPool() override { return iCellPool.data(); }
    TScanlineRasterizer& Rasterizer() override { return iRasterizer; }
    CEnvelope& ScratchEnvelope() override { return iEnvelope; }

private:
    // Must stay declared before the rasterizer, which is constructed with a pointer into this
    // memory; members are initialised in declaration order.
    std::vector<uint8_t> iCellPool;
    TScanlineRasterizer iRasterizer;
    CEnvelope iEnvelope;
};

// A null transform counts as the identity, so callers can drop the transform step for both.
bool IsIdentity(const TAffineTransform* t) { return !t || *t == TAffineTransform(); }

// The transform of 26.6 points: its translation is in pixels.
TAffineTransform InSixtyFourths(const TAffineTransform& t) {
    TAffineTransform m = t;
    // A shift of 1.5 pixels becomes 96 units. The linear part has no unit and stays as it is.
    m.tx *= 64;
    m.ty *= 64;
    return m;
}

}  // namespace

GraphicsContext::GraphicsContext(std::shared_ptr<MDrawingResources> engine, const Rect& bounds,
                                 std::unique_ptr<OrvalisCore::Bitmap> bitmap)
    : iBitmap(std::move(bitmap)), iEngine(std::move(engine)), iBounds(bounds) {
    iParam.clip = bounds;
    UpdateClipBox();
}

GraphicsContext::~GraphicsContext() = default;

MDrawingResources& GraphicsContext::Resources() {
    if (iEngine) return *iEngine;
    if (!iOwnResources) iOwnResources = std::make_unique<TOwnDrawingResources>();
    return *iOwnResources;
}

// Corners are scaled in 64 bits and checked before narrowing: 33554431 still fits, while 33554432
// * 64 is 2^31 and throws Overflow. That failure is an exception, unlike the code returned by
// FillPath.
int32_t GraphicsContext::FillRect(const Rect& rect) {
    Contour square;
    square.SetClosed(true);
    const int64_t x0 = int64_t(rect.minX) * 64, y0 = int64_t(rect.minY) * 64;
    const int64_t x1 = int64_t(rect.maxX) * 64, y1 = int64_t(rect.maxY) * 64;
    for (int64_t v : {x0, y0, x1, y1})
        if (v < INT32_MIN || v > INT32_MAX) throw Result(ErrorCode::Overflow);
    square.AppendPoint(OutlinePoint(int32_t(x0), int32_t(y0)));
    square.AppendPoint(OutlinePoint(int32_t(x1), int32_t(y0)));
    square.AppendPoint(OutlinePoint(int32_t(x1), int32_t(y1)));
    square.AppendPoint(OutlinePoint(int32_t(x0), int32_t(y1)));
    return FillPath(square);
}

int32_t GraphicsContext::ProjectPoint3D(double&, double&, double&) { return 0; }

void GraphicsContext::GetShadow(TColor& color, double& radius, Point2<double>& offset) const {
    color = 0;
    radius = 0;
    offset = Point2<double>(0, 0);
}

void GraphicsContext::SetColor(TColor color) {
    // With a server set, an equal colour still counts as a change, because the server has to be
    // removed.
    if (color == iParam.paint.color && !iParam.paint.server) return;
    iParam.paint.color = color;
    iParam.paint.server.reset();
    iChangeFlags |= PaintChanged;
}

void GraphicsContext::SetPaint(const TPaint& paint) {
    if (paint == iParam.paint) return;
    iParam.paint = paint;
    iChangeFlags |= PaintChanged;
}

// Only the low eight bits count: 256 gives alpha 0 and -1 gives 255. A server stays in place,
// unlike in SetColor.
void GraphicsContext::SetAlpha(int32_t alpha) {
    const TColor color = (iParam.paint.color.Value() & 0x00FFFFFF) | (uint32_t(alpha & 0xFF) << 24);
    if (color == iParam.paint.color) return;
    iParam.paint.color = color;
    iChangeFlags |= PaintChanged;
}

void GraphicsContext::SetClip(const Rect& clip) {
    Rect r = clip;
    if (!IsPerspective()) r.Intersection(iBounds);
    // The comparison is made after the cut, so a larger clip that comes down to the same rectangle
    // raises no flag.
    if (!(r == iParam.clip)) {
        iParam.clip = r;
        iChangeFlags |= ClipChanged;
    }
    UpdateClipBox();
}

void GraphicsContext::SetStroke(const TStroke& stroke) {
    iParam.stroke = stroke;
    // The clip box includes the pen width, so a new pen makes the old box stale.
    UpdateClipBox();
}

void GraphicsContext::SetGraphicsParam(const TGraphicsParam& param) {
    SetPaint(param.paint);
    // Assigned before SetClip, whose UpdateClipBox call then already sees the new pen width.
    iParam.stroke = param.stroke;
    SetClip(param.clip);
}

void GraphicsContext::SetBackgroundColor(TColor color) {
    if (color == iBackgroundColor) return;
    iBackgroundColor = color;
    iChangeFlags |= BackgroundChanged;
}

void GraphicsContext::UpdateClipBox() {
    const Rect& c = iParam.clip;
    if (c == Rect::Everything()) {
        iClipBox = c;
        return;
    }
    // Formed in 64 bits and saturated: a perspective context's clip may be anything.
    const int64_t w = RoundClamped(iParam.stroke.width);
    // With a clip from 10 to 100 across and a pen 3 wide, the box runs from (10 - 3) * 64 = 448 to
    // (100 + 3) * 64 = 6592.
    iClipBox = Rect(SaturateInt32((c.minX - w) * 64), SaturateInt32((c.minY - w) * 64),
                    SaturateInt32((c.maxX + w) * 64), SaturateInt32((c.maxY + w) * 64));
}

int32_t GraphicsContext::ProjectIntPoint(Point& point, int32_t fractionalBits) {
    Point2<double> p(point.x, point.y);
    const int32_t code = ProjectPoint(p, fractionalBits);
    // Written back whatever the code is, so a caller must check the code before using the point.
    point = Point(RoundClamped(p.x), RoundClamped(p.y));
    return code;
}

int32_t GraphicsContext::StrokePath(const MPath& path, const TAffineTransform* transform, bool clip) {
    if (IsIdentity(transform)) transform = nullptr;
    if (iParam.stroke.dashArray) return StrokeDashed(path, transform, nullptr);
    CEnvelope& envelope = Resources().ScratchEnvelope();
    // The clip box is in target coordinates, but the outline is made before the transform, so it
    // can limit the outline only when there is no transform.
    envelope.Stroke(path, iParam.stroke, !transform && clip ? &iClipBox : nullptr);
    if (transform) return FillPath(envelope.TransformAffine(InSixtyFourths(*transform)));
    return FillPath(envelope);
}

// When used, starts must hold an entry for each contour of the path.
int32_t GraphicsContext::StrokePathFrom(const MPath& path, const double* starts, bool clip) {
    if (!starts || !iParam.stroke.dashArray) return StrokePath(path, nullptr, clip);
    return StrokeDashed(path, nullptr, starts);
}

int32_t GraphicsContext::StrokeDashed(const MPath& path, const TAffineTransform* transform, const double* starts) {
    // An empty pattern draws nothing and succeeds, whereas a null one means a solid line.
    if (iParam.stroke.dashArray->empty()) return 0;
    // Each dash is stroked solid by StrokePath, so the pattern leaves the pen meanwhile;
    // it is put back whatever happens.
    struct PatternAside {
        TStroke& stroke;
        std::shared_ptr<const DashArray> dashes;
        // Moving the pointer out leaves the pen's dashArray null, which is what sends the nested
        // StrokePath calls down the solid branch instead of back here. The array stays alive in
        // this object, declared before the dasher and so destroyed after it.
        explicit PatternAside(TStroke& s) : stroke(s), dashes(std::move(s.dashArray)) {}
        ~PatternAside() { stroke.dashArray = std::move(dashes); }
        PatternAside(const PatternAside&) = delete;
        PatternAside& operator=(const PatternAside&) = delete;
    } aside(iParam.stroke);
    // Every contour is walked whole, never cut to the clip first: a piece of a contour would
    // start the pattern again where the cut falls, so the dashes would move with the
    // picture. The dasher itself leaves out the dashes the clip cannot show.
    CDashedStrokeTraverser dasher(*this, transform, *aside.dashes);
    if (starts) {
        for (size_t i = 0; i < path.ContourCount() && dasher.Code() == 0; ++i) {
            // Set before each contour is walked; the loop ends at the first contour that leaves a
            // nonzero code.
            dasher.StartAt(starts[i]);
            path.Contour(i).Traverse(dasher, nullptr);
        }
    } else {
        path.Traverse(dasher, nullptr);
    }
    // Skipped after a failure, so the first error is the one returned; the code is read again
    // afterwards because finishing may still draw.
    if (dasher.Code() == 0) dasher.Finish();
    return dasher.Code();
}

int32_t GraphicsContext::FillAndStroke(const MPath& path, const TPaint& border, const TAffineTransform* transform) {
    if (IsIdentity(transform)) transform = nullptr;
    if (iParam.paint.IsVisible()) {
        const int32_t code =
            transform ? FillPath(path.TransformAffine(InSixtyFourths(*transform))) : FillPath(path);
        // A failed fill returns before the border is touched.
        if (code) return code;
    }
    if (!border.IsVisible()) return 0;
    struct PaintRestorer {
        GraphicsContext& context;
        TPaint saved;
        // Going through SetPaint raises PaintChanged again when the border differed, so caches
        // built for the border are not kept for the old paint. It runs after StrokePath has
        // returned or thrown.
        ~PaintRestorer() { context.SetPaint(saved); }
    } restorer{*this, iParam.paint};
    SetPaint(border);
    return StrokePath(path, transform, false);
}

}  // namespace OrvalisCore
