#include "style/PathIcon.h"

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "graphics/GraphicsContextTransformer.h"
#include "graphics/LabelGraphicsContext.h"
#include "style/IconObserver.h"
#include "style/svg/PathData.h"

namespace OrvalisCore {

namespace {

int32_t Saturated(int64_t v) { return SaturateInt32(v); }

// The path moved by whole pixels; Result 17 when a point leaves int32.
Outline Moved(const MPath& path, const Point& position) {
    return path.TransformAffine(TAffineTransform(1, 0, 0, 1, 64.0 * position.x, 64.0 * position.y));
}

// The clip in 1/64 pixel, grown by margin (1/64 pixel) on every side.
Rect ClipBox(const GraphicsContext& context, int64_t margin) {
    const Rect& c = context.Clip();
    return {Saturated(int64_t(c.minX) * 64 - margin), Saturated(int64_t(c.minY) * 64 - margin),
            Saturated(int64_t(c.maxX) * 64 + margin), Saturated(int64_t(c.maxY) * 64 + margin)};
}

// An outline reaching far beyond the target would cost the rasterizer its whole length, so
// the fill and the border are made of the part of the outline within reach of the clip,
// which draws the same pixels. A perspective target clips after its projection and gets
// the whole outline.

// Fills the outline, each contour taken as closed, as the rasterizer takes it.
int32_t FillWithin(GraphicsContext& context, const Outline& path) {
    const Rect box = ClipBox(context, 64);
    if (context.IsPerspective() || !path.NeedsClipping(box)) return context.FillPath(path);
    Outline closed = path;
    for (Contour& contour : closed.Contours()) contour.SetClosed(true);
    return context.FillPath(closed.ClipToRect(box));
}

// Strokes the outline with the context's pen. Cut a pixel beyond the pen's reach outside
// the clip, the new ends, caps and edges along the cut stay unseen; a dashed pen keeps the
// whole outline, so that its dashes do not move.
int32_t StrokeWithin(GraphicsContext& context, const Outline& path) {
    const TStroke& pen = context.Stroke();
    const double reach = pen.width / 2 * std::max(pen.lineJoin == TStroke::MiterJoin ? pen.miterLimit : 1.0, 1.5);
    if (context.IsPerspective() || pen.dashArray || !(reach >= 0 && reach < 1e6))
        return context.StrokePath(path, nullptr, false);
    const Rect box = ClipBox(context, int64_t(std::ceil(reach * 64)) + 64);
    if (!path.NeedsClipping(box)) return context.StrokePath(path, nullptr, false);
    return context.StrokePath(path.ClipToRect(box), nullptr, false);
}

}  // namespace

CPathIcon::CPathIcon(const MString& pathText, double scale, const TPaint& fill, const TPaint& border,
                     double borderWidth, bool mirror)
    : iFill(fill), iBorder(border), iBorderWidth(borderWidth * scale) {
    if (!(iBorderWidth >= -32768 && iBorderWidth <= 32767)) throw Result(ErrorCode::Overflow);
    iHasBorder = iBorderWidth > 0 && iBorder.IsVisible();
    iHalfBorder = iHasBorder ? int32_t(std::ceil(iBorderWidth * 32)) : 0;
    Svg::ParsePathData(iOutline, pathText, scale * 64);
    if (mirror) {
        for (Contour& contour : iOutline.Contours()) {
            for (size_t i = 0; i < contour.PointCount(); ++i) {
                OutlinePoint p = contour.Point(i);
                if (p.x == INT32_MIN) throw Result(ErrorCode::Overflow);
                p.x = -p.x;
                contour.SetPoint(i, p);
            }
        }
    }
    const Rect b = iOutline.Bounds();
    const int64_t h = iHalfBorder;
    iLeftEdge = (double(b.minX) - h) / 64;
    iBounds = {Saturated((b.minX - h - 63) >> 6), Saturated((b.minY - h - 63) >> 6),
               Saturated((b.maxX + h + 63) >> 6), Saturated((b.maxY + h + 63) >> 6)};
}

double CPathIcon::MaxRadius() {
    // A border that is not drawn (negative width) reaches nowhere.
    return iOutline.MaxRadius() / 64.0 + std::max(iBorderWidth, 0.0);
}

bool CPathIcon::InsideArea(const MPath& path, const Rect& area) const {
    const Rect inner(Saturated(int64_t(area.minX) * 64 + iHalfBorder), Saturated(int64_t(area.minY) * 64 + iHalfBorder),
                     Saturated(int64_t(area.maxX) * 64 - iHalfBorder), Saturated(int64_t(area.maxY) * 64 - iHalfBorder));
    return path.IsInsideRect(inner);
}

int32_t CPathIcon::Paint(GraphicsContext& context, const Outline& path, TColor color) const {
    const bool plain = color.Alpha() != 0;
    int32_t code = 0;
    if (iFill.IsVisible()) {
        context.SetPaint(plain ? TPaint{color, nullptr} : iFill);
        code = FillWithin(context, path);
    }
    if (iHasBorder) {
        context.SetPaint(plain ? TPaint{color, nullptr} : iBorder);
        const int32_t stroked = StrokeWithin(context, path);
        if (code == 0) code = stroked;
    }
    return code;
}

int32_t CPathIcon::Draw(GraphicsContext& context, const Point& position, TColor color) {
    return Paint(context, Moved(iOutline, position), color);
}

int32_t CPathIcon::TestOverlap(CLabelGraphicsContext& context, const Point& position, bool clip) {
    const Outline moved = Moved(iOutline, position);
    if (!clip && !InsideArea(moved, context.Bounds())) return 2;
    return context.TestPathOverlap(moved, 1);
}

int32_t CPathIcon::DrawTransformed(const TIconDrawParam& param, const TAffineTransform& transform) {
    if (!param.target) return int32_t(ErrorCode::General);
    GraphicsContext& target = *param.target;
    target.SetPaint(iFill);
    if (iHasBorder) target.SetStroke(TStroke{iBorderWidth, TStroke::RoundCap, TStroke::RoundJoin, 2.0, nullptr});
    Outline placed;
    try {
        placed = iOutline.TransformAffine(transform);
    } catch (const Result& failure) {
        return int32_t(failure.Code());
    }
    if (!param.allowOutside && !InsideArea(placed, param.area)) return 2;

    if (param.testLabels) {
        if (!param.labelContext) return int32_t(ErrorCode::General);
        CLabelGraphicsContext& labels = *param.labelContext;
        MBitmapObserver* observer = labels.BitmapObserver();
        if (observer && target.IsPerspective()) {
            // The label layer lies on the display: the outline goes through the perspective.
            TGraphicsContextTransformer projection(target);
            int32_t error = 0;
            placed = placed.TransformPoints(error, projection, 6);
            if (error) return error;
        }
        if (const int32_t code = labels.TestPathOverlap(placed, 1)) return code;
        labels.WritePathPriority(placed, 1);
        if (observer) {
            // The observer takes the icon drawn into a bitmap of its own, in place of its
            // drawing.
            const Rect b = placed.Bounds();
            const int64_t h = iHalfBorder;
            const Rect rect(Saturated((b.minX - h - 63) >> 6), Saturated((b.minY - h - 63) >> 6),
                            Saturated((b.maxX + h + 63) >> 6), Saturated((b.maxY + h + 63) >> 6));
            return DrawForObserver(labels, *observer, rect, {rect.minX, rect.minY}, false, [&](GraphicsContext& copy) {
                const Outline moved = Moved(placed, {-rect.minX, -rect.minY});
                copy.SetStroke(target.Stroke());
                copy.SetPaint(iFill);
                return Paint(copy, moved, 0);
            });
        }
        // Reserved in the label layer; without an observer the icon is drawn below like any
        // other, so that a symbol tested against labels is seen.
    }
    if (iFill.IsVisible()) {
        if (const int32_t code = FillWithin(target, placed)) return code;
    }
    if (!iHasBorder) return 0;
    target.SetPaint(iBorder);
    const int32_t code = StrokeWithin(target, placed);
    target.SetPaint(iFill);
    return code;
}

}  // namespace OrvalisCore
