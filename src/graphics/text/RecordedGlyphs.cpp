// Replaying recorded glyphs into a context, and into one bitmap for a bitmap observer.

#include "graphics/text/RecordedGlyphs.h"

#include <cmath>

#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/LabelGraphicsContext.h"
#include "graphics/text/TextEngine.h"

namespace OrvalisCore {

namespace {

// The ring's entries from..present in recording order.
template <typename F>
int32_t ForEachEntry(const TGlyphRing& ring, int32_t from, F&& f) {
    // A start index outside the ring counts as nothing recorded: the result is 0 and f is not
    // called.
    if (from < 0 || from >= TGlyphRing::kSize) return 0;
    // The ring's present index ends the walk, so a start equal to it visits nothing. The first
    // non-zero code from f stops the loop and is handed on.
    for (int32_t i = from; i != ring.Index(); i = i + 1 == TGlyphRing::kSize ? 0 : i + 1)
        if (int32_t code = f(ring.Entry(i))) return code;
    return 0;
}

int32_t DrawEntries(GraphicsContext& context, const TGlyphRing& ring, int32_t from, bool useColors,
                    const Point& shift) {
    const TPaint paint = context.Paint();
    TColor last = paint.color;
    bool own = true;  // whether the context's own paint is set
    const int32_t code = ForEachEntry(ring, from, [&](const TQueuedGlyph& entry) -> int32_t {
        if (!entry.bitmap) return 0;
        // The paint is changed only when an entry needs another one than is set: entries coloured
        // red, red, none, none cost one SetColor and one SetPaint.
        if (useColors && (own ? entry.color.Alpha() != 0 : entry.color.Value() != last.Value())) {
            if (entry.color.Alpha()) {
                context.SetColor(entry.color);
                own = false;
            } else {
                context.SetPaint(paint);
                own = true;
            }
            last = entry.color;
        }
        return context.DrawBitmap(*entry.bitmap, Point(entry.position.x - shift.x, entry.position.y - shift.y));
    });
    // Reached after a failed drawing too, because ForEachEntry returns the code instead of leaving
    // this function, so the caller's paint is back in either case.
    if (useColors) context.SetPaint(paint);
    return code;
}

// Hands the entries to the observer as one bitmap: their union grown by the shadow.
int32_t ObserveEntries(CLabelGraphicsContext& context, MBitmapObserver& observer, const TGlyphRing& ring, int32_t from,
                       bool useColors) {
    Rect bounds;
    bool any = false;
    ForEachEntry(ring, from, [&](const TQueuedGlyph& entry) -> int32_t {
        if (!entry.bitmap) return 0;
        // The far edges are summed in 64 bits and capped, as a position near INT32_MAX plus the
        // bitmap's size would overflow 32 bits.
        const Rect r(entry.position.x, entry.position.y,
                     int32_t(std::min<int64_t>(int64_t(entry.position.x) + entry.bitmap->Width(), INT32_MAX)),
                     int32_t(std::min<int64_t>(int64_t(entry.position.y) + entry.bitmap->Height(), INT32_MAX)));
        // The first rectangle is copied rather than combined, otherwise the empty starting
        // rectangle would pull the point 0, 0 into the union.
        if (any)
            bounds.Combine(r);
        else
            bounds = r;
        any = true;
        return 0;
    });
    if (!any) return 0;
    TColor shadow;
    double radius = 0;
    Point2<double> offset;
    context.GetShadow(shadow, radius, offset);
    int64_t grow = 0;
    // The margin is the same on all four sides: a radius of 2.5 with offset (3, -4.2) gives 3 +
    // max(3, 5) = 8 pixels. The caps at 65536 keep the conversion to integers in range.
    if (shadow.Value() != 0 && std::isfinite(radius) && std::isfinite(offset.x) && std::isfinite(offset.y))
        grow = int64_t(std::ceil(std::min(radius, 65536.0))) +
               int64_t(std::max(std::ceil(std::min(std::fabs(offset.x), 65536.0)),
                                std::ceil(std::min(std::fabs(offset.y), 65536.0))));
    const int64_t x0 = bounds.minX - grow, y0 = bounds.minY - grow;
    const int64_t w = bounds.Width() + 2 * grow, h = bounds.Height() + 2 * grow;
    // Label bitmaps are bounded as every image is.
    if (w > 32767 || h > 32767 || w * h > (int64_t(1) << 26) || x0 < INT32_MIN || y0 < INT32_MIN ||
        x0 + w > INT32_MAX || y0 + h > INT32_MAX)
        return 15;
    C32BitColorBitmapGraphicsContext image(context.Engine(), int32_t(w), int32_t(h));
    image.SetPaint(context.Paint());
    image.SetShadow(shadow, radius, offset);
    // DrawEntries subtracts this corner from each position, which puts the grown union's top left
    // at pixel 0, 0 of the new bitmap.
    const Point corner{int32_t(x0), int32_t(y0)};
    if (int32_t code = DrawEntries(image, ring, from, useColors, corner)) return code;
    observer.BitmapDrawn(*image.Bitmap(), Rect(corner.x, corner.y, int32_t(x0 + w), int32_t(y0 + h)),
                         context.ObjectPosition());
    return 0;
}

}  // namespace

int32_t DrawRecordedGlyphs(GraphicsContext& context, const TGlyphRing& ring, int32_t from, bool useColors) {
    if (auto* labels = dynamic_cast<CLabelGraphicsContext*>(&context)) {
        // An observer's failure returns before the glyphs reach the context itself.
        if (MBitmapObserver* observer = labels->BitmapObserver())
            if (int32_t code = ObserveEntries(*labels, *observer, ring, from, useColors)) return code;
    }
    // The label layer keeps the glyphs even when an observer shows them, so that later
    // labels are kept off them.
    return DrawEntries(context, ring, from, useColors, Point(0, 0));
}

}  // namespace OrvalisCore
