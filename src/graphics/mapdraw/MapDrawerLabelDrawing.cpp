// Testing one place of a label (its text, the repeat cell, the band it covers, its icon
// and triangle) and drawing the label when the place is free: the glyphs the test
// rendered are replayed into the label context, not rendered again.

#include <cmath>

#include "base/Rounding.h"
#include "geometry/FastPath.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/LabelGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "graphics/text/RecordedGlyphs.h"
#include "graphics/text/TextEngine.h"
#include "graphics/text/TextRun.h"
#include "style/Icon.h"
#include "style/LabelStyle.h"
#include "style/MapView.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

namespace {

bool HasText(LabelDrawer& drawer) { return drawer.TextBox() || !drawer.DisplayText().IsEmpty(); }

// The font the drawer's text is drawn with: the condensed one while condensed.
const Font& TextFont(LabelDrawer& drawer) {
    return (drawer.LayoutFlags() & LabelFlag::Condense) ? drawer.LabelFont() : drawer.Fonts().front();
}

int32_t DrawText(LabelDrawer& drawer, GraphicsContext& context, const PointFP& position) {
    if (const CVerticalTextBox* box = drawer.TextBox())
        return box->Draw(&context, drawer.DrawParam(), position, PointFP(0, 0), false, nullptr);
    TextMetrics metrics;
    return TextFont(drawer).DrawText(&context, drawer.DisplayText(), position, drawer.DrawParam(), metrics);
}

// Whether the label runs along a path of its own rather than from its position.
TFlatPath* LabelPath(LabelDrawer& drawer) {
    TFlatPath* path = drawer.DrawParam().baselinePath;
    return path && path != &drawer.DefaultBaseline() && !path->Segments().empty() ? path : nullptr;
}

// Where along its path the label's text starts, and how long it is there.
void TextStretch(LabelDrawer& drawer, TFlatPath& path, double& start, double& length) {
    const TextBoxParam& param = drawer.DrawParam();
    const double total = path.TotalLength(), w = drawer.Width();
    length = w;
    if (param.flags & TextDrawParam::Justify) {
        // Fitted text spreads over the path, up to its stretch limit, centred.
        const double fitted = std::min(w * param.maximumStretch, total - 2.0 * TextFont(drawer).PixelSize());
        length = std::max(w, fitted);
        start = (total - length) / 2;
    } else if (param.flags & TextDrawParam::FromPathEnd) {
        start = total - param.startDistance - w;
    } else {
        start = param.startDistance;
    }
}

// The direction text runs in for the label up vector: (cos, sin) of atan2(up x, up y).
PointFP TextDirection(const Point2<double>& up) {
    if (up.x == 0 && up.y == 1) return PointFP(1, 0);
    const double angle = std::atan2(up.x, up.y);
    return PointFP(std::cos(angle), std::sin(angle));
}

// A context for a bitmap handed to an observer: Result 15 beyond the image limits.
bool ObserverBitmapFits(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= 32767 && h <= 32767 && w * h <= (int64_t(1) << 26);
}

}  // namespace

int32_t MapDrawer::DrawLabelAt(LabelDrawer& drawer, Point2<double> position, CIcon* icon) {
    const TLabelStyle* style = drawer.LabelStyle();
    const bool hasText = HasText(drawer);
    if ((!icon && !hasText) || !style) return 0;

    ++iLabelStats.places;
    int32_t glyphIndex = 0;
    if (hasText) {
        ++iLabelStats.renderings;
        glyphIndex = iMap.TextEngine().GlyphRing().Index();
        const int32_t code = DrawText(drawer, *iLabelTestContext, position);
        // A character no typeface has: the label is given up, not tried elsewhere.
        if (code == TextRunCode::NoGlyph) return 0;
        if (code) return code;
    }

    // Repeat test: one copy of a text in each cell of a grid of duplicate pixels centred
    // on the view, the cell found by the label's position.
    String key;
    if (style->duplicate > 0) {
        PointFP at = position;
        if (TFlatPath* path = LabelPath(drawer)) {
            const TextBoxParam& param = drawer.DrawParam();
            const double s = param.flags & TextDrawParam::FromPathEnd ? path->TotalLength() - param.startDistance
                                                                      : param.startDistance;
            at = at + path->PointAtDistance(s);
        }
        const int64_t d = style->duplicate;
        const int64_t x = RoundClamped(at.x), y = RoundClamped(at.y);
        const int64_t column = ((int64_t(iViewRect.maxX) - d - iViewRect.minX) / 2 + x) / d;
        const int64_t row = ((int64_t(iViewRect.maxY) - d - iViewRect.minY) / 2 + y) / d;
        key.Set(drawer.LabelText());
        key.Append(uint16_t(column & 0xFFFF));
        key.Append(uint16_t(row & 0xFFFF));
        if (iRepeatKeys.contains(key)) return 1;
    }

    // Band test: spaced or fitted text keeps the whole stretch of baseline it covers free.
    const TextBoxParam& param = drawer.DrawParam();
    std::unique_ptr<CEnvelope> band;
    if (hasText && ((param.flags & TextDrawParam::Justify) || param.letterSpacing > 0 || param.wordSpacing > 0)) {
        Outline line;
        if (TFlatPath* path = LabelPath(drawer)) {
            double start = 0, length = 0;
            TextStretch(drawer, *path, start, length);
            if (std::unique_ptr<Contour> section = path->Section(start, length)) {
                Contour& c = line.AppendContour();
                const int32_t dx = RoundClamped(position.x * 64), dy = RoundClamped(position.y * 64);
                for (size_t i = 0; i < section->PointCount(); ++i) {
                    const OutlinePoint p = section->Point(i);
                    c.AppendPoint(OutlinePoint(RoundClamped(double(p.x) + dx), RoundClamped(double(p.y) + dy)));
                }
            }
        } else {
            const PointFP direction = TextDirection(iMap.LabelUpVector());
            const double w = drawer.Width();
            Contour& c = line.AppendContour();
            c.AppendPoint(OutlinePoint(RoundClamped(position.x * 64), RoundClamped(position.y * 64)));
            c.AppendPoint(OutlinePoint(RoundClamped((position.x + w * direction.x) * 64),
                                       RoundClamped((position.y + w * direction.y) * 64)));
        }
        const int32_t lines = drawer.TextBox() ? std::max(1, drawer.TextBox()->LineCount()) : 1;
        TStroke stroke;
        stroke.width = double(TextFont(drawer).PixelSize() + 2) * lines;
        stroke.lineCap = TStroke::ButtCap;
        band = std::make_unique<CEnvelope>();
        band->Stroke(line, stroke, &iViewRect64);
        if (const int32_t code = iLabelTestContext->FillPath(*band)) return code;
    }

    if (icon && style->position == LabelPosition::Icon) {
        // The text was placed centred on the icon's label position; the icon goes back
        // to its own point.
        const PointFP direction = TextDirection(iMap.LabelUpVector());
        const Point lp = icon->LabelPosition();
        const double half = drawer.Width() / 2;
        const double ix = position.x + half * direction.x - (lp.x * direction.x - lp.y * direction.y);
        const double iy = position.y + half * direction.y - (lp.x * direction.y + lp.y * direction.x);
        const TObjectStyle* objectStyle = drawer.ObjectStyle();
        const int32_t mode = objectStyle && objectStyle->canOverlap ? 2 : 0;
        if (const int32_t code =
                DrawLabelIcon(*icon, Point(RoundClamped(ix), RoundClamped(iy)), drawer.IconColor(), mode))
            return code;
    }

    if (drawer.DrawsTriangle()) {
        iLabelContext->SetColor(style->triangleColor);
        if (const int32_t code = iLabelContext->TestPathOverlap(drawer.Triangle(), 1)) return code;
    }

    // The place is taken: its band is closed to later labels, and its text to this cell.
    if (band) iLabelContext->WritePathPriority(*band, 1);
    if (!key.IsEmpty()) iRepeatKeys.insert(std::move(key));
    ++iLabelStats.labels;
    if (!hasText && !drawer.DrawsTriangle()) return 0;
    const bool perspective = iTarget.EnablePerspective(true);
    int32_t code = 0;
    try {
        code = DrawAcceptedLabel(drawer, position, glyphIndex);
    } catch (...) {
        iTarget.EnablePerspective(perspective);
        throw;
    }
    iTarget.EnablePerspective(perspective);
    return code;
}

int32_t MapDrawer::DrawAcceptedLabel(LabelDrawer& drawer, Point2<double> position, int32_t glyphIndex) {
    const TLabelStyle& style = *drawer.LabelStyle();
    CLabelGraphicsContext& labels = *iLabelContext;
    labels.SetColor(drawer.TextColor());
    labels.SetShadow(style.glow, style.glowWidth, Point2<double>(style.glowOffsetX, style.glowOffsetY));
    const CVerticalTextBox* box = drawer.TextBox();
    const bool triangle = drawer.DrawsTriangle();
    const TextBoxParam& param = drawer.DrawParam();

    if ((box || triangle) && labels.BitmapObserver()) {
        // The box and the triangle go to the observer as one bitmap covering both.
        Rect rect;
        bool any = false;
        Point centre(RoundClamped(position.x), RoundClamped(position.y));
        if (box) {
            const double left = position.x, top = position.y - box->baseline;
            rect =
                Rect(int32_t(std::floor(std::clamp(left, -1e9, 1e9))), int32_t(std::floor(std::clamp(top, -1e9, 1e9))),
                     int32_t(std::ceil(std::clamp(left + box->width, -1e9, 1e9))),
                     int32_t(std::ceil(std::clamp(top + box->height, -1e9, 1e9))));
            centre = Point(int32_t(rect.minX + rect.Width() / 2), int32_t(rect.minY + rect.Height() / 2));
            if (style.glowWidth > 0) {
                const double grow = std::ceil(std::min(style.glowWidth, 65536.0)) +
                                    std::max(std::ceil(std::min(std::fabs(style.glowOffsetX), 65536.0)),
                                             std::ceil(std::min(std::fabs(style.glowOffsetY), 65536.0)));
                const int32_t g = int32_t(grow);
                rect = Rect(rect.minX - g, rect.minY - g, rect.maxX + g, rect.maxY + g);
            }
            any = true;
        }
        if (triangle) {
            const Rect t = drawer.Triangle().Bounds();
            const Rect pixels(t.minX >> 6, t.minY >> 6, (t.maxX + 63) >> 6, (t.maxY + 63) >> 6);
            if (any)
                rect.Combine(pixels);
            else
                rect = pixels;
        }
        if (!ObserverBitmapFits(rect.Width(), rect.Height())) return 15;
        C32BitColorBitmapGraphicsContext image(labels.Engine(), int32_t(rect.Width()), int32_t(rect.Height()));
        image.SetPaint(labels.Paint());
        image.SetShadow(style.glow, style.glowWidth, Point2<double>(style.glowOffsetX, style.glowOffsetY));
        if (box) {
            TextBoxParam shifted = param;
            if (const int32_t code =
                    box->Draw(&image, shifted, position - PointFP(rect.minX, rect.minY), PointFP(0, 0), true, nullptr))
                return code;
        }
        if (triangle) {
            Outline moved(drawer.Triangle());
            for (Contour& c : moved.Contours())
                for (size_t i = 0; i < c.PointCount(); ++i) {
                    const OutlinePoint p = c.Point(i);
                    c.SetPoint(i, OutlinePoint(p.x - rect.minX * 64, p.y - rect.minY * 64));
                }
            image.SetColor(style.triangleColor);
            image.FillPath(moved);
        }
        labels.BitmapObserver()->BitmapDrawn(*image.Bitmap(), rect, centre);
    }
    if (box) {
        if (const int32_t code = box->Draw(&labels, param, position, PointFP(0, 0), true, nullptr)) return code;
    }
    if (HasText(drawer)) {
        const int32_t end = iMap.TextEngine().GlyphRing().Index();
        iLabelStats.glyphs += uint64_t(end >= glyphIndex ? end - glyphIndex : end + TGlyphRing::kSize - glyphIndex);
        const int32_t code =
            DrawRecordedGlyphs(labels, iMap.TextEngine().GlyphRing(), glyphIndex, drawer.UsesFontColors());
        if (code) return code;
    }
    if (triangle) {
        labels.SetColor(style.triangleColor);
        return labels.FillPath(drawer.Triangle());
    }
    return 0;
}

void MapDrawer::DrawIcon(CIcon& icon, const Point& p, TColor color) {
    if (MBitmapObserver* observer = iLabelContext->BitmapObserver()) {
        // The observer gets the icon alone, in a bitmap of its bounds.
        const Rect b = icon.Bounds();
        if (ObserverBitmapFits(b.Width(), b.Height())) {
            C32BitColorBitmapGraphicsContext image(iLabelContext->Engine(), int32_t(b.Width()), int32_t(b.Height()));
            icon.Draw(image, Point(-b.minX, -b.minY), color);
            const Rect at(RoundClamped(double(b.minX) + p.x), RoundClamped(double(b.minY) + p.y),
                          RoundClamped(double(b.maxX) + p.x), RoundClamped(double(b.maxY) + p.y));
            observer->BitmapDrawn(*image.Bitmap(), at, p);
        }
    }
    icon.Draw(*iLabelContext, p, color);
}

int32_t MapDrawer::DrawLabelIcon(CIcon& icon, const Point& p, TColor color, int32_t mode) {
    if (const int32_t code = TestLabelIcon(icon, p, mode)) return code;
    DrawIcon(icon, p, color);
    return 0;
}

int32_t MapDrawer::TestLabelIcon(CIcon& icon, const Point& p, int32_t mode) {
    return mode == 2 ? 0 : icon.TestOverlap(*iLabelContext, p, mode == 1);
}

}  // namespace OrvalisCore
