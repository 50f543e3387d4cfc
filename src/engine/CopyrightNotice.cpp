// The copyright notice: the text measured at 5 points, abbreviated or made smaller down to
// 4 points until it fits the display width, then drawn twice for a light edge.

#include "engine/CopyrightNotice.h"

#include <cmath>
#include <memory>

#include "base/Rounding.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/NoticeCanvas.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextRun.h"

namespace OrvalisCore {

namespace {

// The default typeface at a size in points on the map.
Font NoticeFont(const CMap& map, double points) {
    FontSpec spec;
    spec.size.Set(RoundClamped(points / map.PixelSize()));
    return Font(map.Engine(), spec);
}

// The run's metrics on a straight baseline from the origin.
TextMetrics Measure(const Font& font, const MString& text) {
    TextMetrics metrics;
    font.DrawText(nullptr, text, Point2<double>(0, 0), TextDrawParam(), metrics);
    return metrics;
}

}  // namespace

const CNotice::TBitmapAndPosition& CCopyrightNotice::GetBitmap(const CMap& map) {
    const int32_t width = map.Width();
    const int32_t height = map.Height();
    if (iBitmap.first && width == iLastWidth && height == iLastHeight) return iBitmap;
    iLastWidth = width;
    iLastHeight = height;

    // Smaller sizes first try the abbreviated text, which stays when it fits; at the
    // smallest size the full text is drawn even when it does not fit.
    double points = kLargestPoints;
    String text(iText);
    Font font = NoticeFont(map, points);
    TextMetrics metrics = Measure(font, text);
    const auto fits = [&] { return std::ceil(metrics.endX) + 2 <= double(width); };
    while (points > kSmallestPoints && !fits()) {
        text.Abbreviate(map.Engine()->NoticeAbbreviationDictionary(), false);
        metrics = Measure(font, text);
        if (fits()) break;
        text = iText;
        points -= 1;
        font = NoticeFont(map, points);
        metrics = Measure(font, text);
    }

    // The grey copy lies one pixel right of and below the white one, so the bitmap is one
    // pixel larger than the glyphs' box to keep its last column and row.
    const Rect box = metrics.bounds;
    std::unique_ptr<Bitmap> bitmap;
    if (box.IsEmpty()) {
        bitmap = std::make_unique<Bitmap>(Bitmap::kArgb, 0, 0, 0);
    } else {
        TNoticeCanvas canvas(map.Engine(), int32_t(std::min<int64_t>(box.Width() + 1, INT32_MAX)),
                             int32_t(std::min<int64_t>(box.Height() + 1, INT32_MAX)));
        const Point2<double> origin(-double(box.minX), -double(box.minY));
        TextMetrics drawn;
        canvas.SetColor(0xFFFFFFFF);
        font.DrawText(&canvas, text, origin, TextDrawParam(), drawn);
        canvas.SetColor(kTextColor);
        font.DrawText(&canvas, text, origin + Point2<double>(1, 1), TextDrawParam(), drawn);
        bitmap = canvas.TakeBitmap();
    }
    PlaceNotice(NoticeAnchor::BottomRight, width, height, bitmap->Width(), bitmap->Height(), 2, 2, iBitmap.second);
    iBitmap.first = std::move(bitmap);
    return iBitmap;
}

}  // namespace OrvalisCore
