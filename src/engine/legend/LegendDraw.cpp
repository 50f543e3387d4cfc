// Drawing a legend into one bitmap: the rows laid out from the top, the samples drawn by
// the private framework into a column on the right, the texts and the turn arrow on the
// left, over a plain or rounded background.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Engine.h"
#include "engine/legend/Legend.h"
#include "geometry/AffineTransform.h"
#include "geometry/ClipRegion.h"
#include "geometry/Path.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/GraphicsContext.h"
#include "graphics/text/TextBox.h"
#include "routing/route/Navigator.h"

namespace OrvalisCore {

namespace {

// The state code in which the navigator is heading for a turn: only then is the arrow shown.
constexpr int32_t kTurnState = 2;

// A row whose kind names a map object gets a sample; rows without one have kind -1.
bool IsSampleRow(const LegendLine& row) { return row.kind >= 0; }

int32_t RoundedFontSize(const FontSpec& font) { return RoundClamped(font.size.size); }

// What the first pass learns of each row, used again when the rows are drawn.
struct RowLayout {
    std::unique_ptr<CVerticalTextBox> textBox;
    int32_t height = 0;
};

// The sample of a row into the private framework's map, in display pixels of a column of
// width h, on the row's middle line c (p pixels per point, m the margin). Points, lines and
// polygons get one; failures leave the column empty there.
void InsertSample(MLegendFramework& framework, const LegendLine& row, int32_t h, int32_t m, double c, double p,
                  double rotation) {
    uint64_t id = 0;
    if (row.kind == 0) {
        framework.InsertPointMapObject(0, row.layer, double((h / 2) / 2 + m), c + RoundClamped(4 * p),
                                       CoordinateType::DisplayPixels, row.attributes, row.featureInfo, id, false);
        return;
    }
    if (row.kind != 1 && row.kind != 2) return;
    TContourSet geometry(CoordinateType::DisplayPixels, row.kind == 2);
    std::vector<OutlinePointFP>& points = geometry.contours.front();
    if (row.kind == 1) {
        // The ends lie outside the column, so that no cap shows.
        const double overhang = RoundClamped(24 * p);
        points = {{-overhang, c}, {h + overhang, c}};
    } else {
        // A rectangle two thirds of the column wide, or a square turned about its centre.
        const double e = row.minHeight * 0.5 - RoundClamped(p);
        // The column's width halved in whole pixels, as every halving of the layout.
        const PointFP centre(h / 2, c);
        double halfWidth = h / 3.0, halfHeight = e;
        TAffineTransform turn;
        if (rotation != 0) {
            halfWidth = halfHeight = e / (std::sin(rotation) + std::cos(rotation));
            turn.Rotate(rotation);
        }
        for (PointFP corner : {PointFP(-halfWidth, halfHeight), PointFP(halfWidth, halfHeight),
                               PointFP(halfWidth, -halfHeight), PointFP(-halfWidth, -halfHeight)}) {
            turn.Transform(corner);
            points.emplace_back(centre.x + corner.x, centre.y + corner.y);
        }
    }
    framework.InsertMapObject(0, row.layer, geometry, row.attributes, row.featureInfo, id, false);
}

}  // namespace

std::unique_ptr<CVerticalTextBox> LegendLine::CreateTextBox(std::shared_ptr<MTextEngine> engine,
                                                            int32_t maxWidth) const {
    TextBoxParam param;
    param.alignment = uint32_t(alignment);
    param.lineGap = RoundedFontSize(font) / 6;
    // A one-line box is placed by its middle like a box of several lines.
    param.anchorFromLines = 1;
    TBoxStyle box;
    box.width = maxWidth;
    return OrvalisCore::CreateTextBox(std::move(engine), font, param, box, text, LineBreakMode::LastFitting);
}

std::unique_ptr<Bitmap> Legend::CreateBitmap(double width, const char* unit, double scale, double scaleInView,
                                             const TBlendStyleSet* blendStyles) {
    try {
        return DrawLegend(width, unit, scale, scaleInView, blendStyles);
    } catch (...) {
        // The notice shows nothing; the code goes no further.
        (void)CurrentExceptionCode();
        return std::make_unique<Bitmap>();
    }
}

void Legend::DrawBackground(GraphicsContext& context, const Rect& rect, int32_t borderWidth, int32_t cornerRadius,
                            TColor borderColor, TColor backgroundColor) {
    // A thick horizontal line through the middle, its ends and sides pulled in by half the
    // border so that the stroke stays inside the rectangle.
    const double half = double(borderWidth) * 32;
    const double y = (double(rect.minY) + rect.maxY) * 64 / 2;
    Contour shape;
    shape.SetThickLine(double(rect.minX) * 64 + half, y, double(rect.maxX) * 64 - half, y,
                       (double(rect.maxY) - rect.minY - borderWidth) * 64, double(cornerRadius) * 64);
    TStroke pen;
    pen.width = borderWidth;
    pen.lineCap = TStroke::RoundCap;
    pen.lineJoin = TStroke::RoundJoin;
    pen.miterLimit = 2;
    context.SetStroke(pen);
    context.SetColor(backgroundColor);
    TPaint border;
    // A pen of no width draws nothing.
    border.color = borderWidth > 0 ? borderColor : TColor(0);
    if (const int32_t code = context.FillAndStroke(shape, border, nullptr)) throw Result(uint32_t(code));
}

std::unique_ptr<Bitmap> Legend::DrawLegend(double width, const char* unit, double scale, double scaleInView,
                                           const TBlendStyleSet* blendStyles) {
    if (iLines.empty() || !(width >= 0)) return std::make_unique<Bitmap>();

    // The "[legend]" blend entry colours this drawing only; the settings stay as they are.
    TColor background = iBackgroundColor;
    TColor border = iBorderColor;
    TColor textBlend = 0;
    bool blendText = false;
    if (blendStyles) {
        if (const TBlendStyle* entry = blendStyles->Find(Text(u"[legend]"))) {
            background.Blend(entry->fill);
            border.Blend(entry->border);
            textBlend = entry->text;
            blendText = true;
        }
    }

    MLegendFramework& framework = *iFramework;
    const std::shared_ptr<CEngine> engine = framework.Engine();
    framework.SetBlendStyle(blendStyles);
    // The samples of the previous drawing go.
    uint64_t deleted = 0;
    framework.DeleteObjects(0, 0, std::numeric_limits<uint64_t>::max(), deleted, String());
    Bitmap turnBitmap;
    int32_t turnIndent = 0;

    const int32_t h = DimensionInPixels(width, unit);
    framework.Resize(h, h);
    framework.SetScaleDenominator(scale);

    // First pass: which rows show, their texts laid out, and the height of the panel.
    const int32_t m = iMargin;
    std::vector<RowLayout> layout(iLines.size());
    int64_t total = 0;
    for (size_t i = 0; i < iLines.size(); ++i) {
        LegendLine& row = iLines[i];
        if (row.turnInstructions) {
            const ThreadSafeNavigationState::Contents state = iNavigationState->Copy();
            const TNavigationState& nav = state.navigation;
            if (!state.instructions.IsEmpty()) {
                row.text = state.instructions;
            } else {
                const std::string locale = framework.Locale();
                row.text = TNavigationState::GetInstructionText(nav.first, engine, nav.profile, locale.c_str(),
                                                                row.metric, row.abbreviate, nav.state,
                                                                nav.second ? &*nav.second : nullptr,
                                                                nav.distanceLeft, nav.timeLeft);
            }
            if (nav.state == kTurnState) {
                const int32_t size = std::max(RoundClamped(21 * iPixelsPerPoint), 3 * RoundedFontSize(row.font));
                turnBitmap = TNavigationState::CreateTurnBitmap(nav.first, engine, nav.profile, size, row.diagramColor);
                turnIndent = std::max(m, size / 12) + int32_t(turnBitmap.Width());
            }
        }
        if (row.turnInstructions) {
            row.visible = !row.text.IsEmpty() || turnIndent > 0;
        } else if (IsSampleRow(row)) {
            uint32_t code = 0;
            row.visible = framework.ObjectWouldBeDrawn(code, 0, row.kind, row.layer, row.featureInfo, row.attributes);
        } else {
            row.visible = true;
        }
        if (!row.visible) continue;

        int32_t maxWidth = 0;
        if (iTextWidth > 0) maxWidth = std::max(100, iTextWidth - (row.turnInstructions ? turnIndent : 0));
        RowLayout& r = layout[i];
        r.textBox = row.CreateTextBox(engine, maxWidth);
        r.height = std::max(r.textBox->height, row.minHeight);
        // The arrow stands in the turn row only.
        if (row.turnInstructions) r.height = std::max(r.height, int32_t(turnBitmap.Height()));
        total += r.height;
    }
    if (total == 0) return std::make_unique<Bitmap>();
    if (total > INT32_MAX) throw Result(ErrorCode::InvalidArgument);
    const int32_t u = int32_t(total);

    // Samples, one object per visible sample row, in the display coordinates of the column.
    framework.Resize(h, u);
    framework.SetScaleDenominator(scale);
    int32_t y0 = 0;
    for (size_t i = 0; i < iLines.size(); ++i) {
        const LegendLine& row = iLines[i];
        if (!row.visible) continue;
        const double c = double(y0) + row.minHeight / 2;
        y0 += layout[i].height;
        if (IsSampleRow(row)) InsertSample(framework, row, h, m, c, iPixelsPerPoint, iPolygonRotation);
    }

    // The panel: the sample column of width h on the right, the texts widening it on the left.
    int64_t extra = 0;
    for (size_t i = 0; i < iLines.size(); ++i) {
        const LegendLine& row = iLines[i];
        if (!row.visible) continue;
        int64_t wanted;
        if (row.scaleBar) {
            // A scale bar wants at least 2 cm.
            wanted = int64_t(RoundClamped(0.02 * iPixelsPerMeter)) - h;
        } else {
            wanted = layout[i].textBox->width;
            if (row.turnInstructions) wanted += turnIndent;
            wanted = IsSampleRow(row) ? wanted + m : wanted - h;
        }
        extra = std::max(extra, wanted);
    }
    const int64_t panelWidth = int64_t(h) + extra + 2 * int64_t(m);
    const int64_t panelHeight = int64_t(u) + 2 * int64_t(m);
    if (panelWidth > 32767 || panelHeight > 32767) throw Result(ErrorCode::InvalidArgument);
    const int32_t G = int32_t(extra), F = int32_t(panelWidth), M = int32_t(panelHeight);
    C32BitColorBitmapGraphicsContext context(engine, F, M);

    if (iBorderWidth == 0 && iCornerRadius == 0) {
        context.SetColor(background);
        context.FillRect(Rect(0, 0, F, M));
    } else {
        DrawBackground(context, Rect(0, 0, F, M), iBorderWidth, iCornerRadius, border, background);
    }
    uint32_t code = 0;
    const Bitmap* samples = framework.MapBitmap(code);
    if (!samples) return nullptr;
    context.SetAlpha(255);
    context.DrawBitmap(*samples, Point(G + m, m));

    // Second pass: scale bars, turn arrows and texts.
    y0 = m;
    for (size_t i = 0; i < iLines.size(); ++i) {
        const LegendLine& row = iLines[i];
        if (!row.visible) continue;
        const RowLayout& r = layout[i];
        if (row.scaleBar) {
            framework.SetScaleDenominator(scaleInView);
            DrawScaleBar(context, row, m, y0, F - 2 * m, textBlend, background);
            framework.SetScaleDenominator(scale);
        } else if (const int32_t tw = r.textBox->width; tw != 0) {
            const int32_t t = row.turnInstructions ? turnIndent : 0;
            int32_t k = 0;
            if (row.alignment == 0 || row.alignment == 4) {
                const int32_t right = IsSampleRow(row) ? G : F;
                const int32_t left = IsSampleRow(row) ? m : 2 * m;
                k = right - left - tw - t;
                if (row.alignment == 0) k /= 2;
            }
            if (t > 0)
                context.DrawBitmap(turnBitmap,
                                   Point(m + k, y0 + (r.height - int32_t(turnBitmap.Height())) / 2));
            TColor color = row.textColor;
            if (blendText) color.Blend(textBlend);
            context.SetColor(color);
            const PointFP at(m + k + t, y0 + r.height / 2 + RoundedFontSize(row.font) / 12);
            r.textBox->Draw(&context, TextDrawParam(), at, PointFP(0, 0), false, nullptr);
        }
        y0 += r.height;
    }
    return std::make_unique<Bitmap>(std::move(*context.Bitmap()));
}

}  // namespace OrvalisCore
