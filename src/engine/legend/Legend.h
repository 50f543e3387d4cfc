#pragma once
// A legend: a panel of rows drawn over the map as a notice. Sample rows show an object of a
// layer as the main style sheet draws it next to a text; text rows show text only; a scale
// bar row measures the map; a turn row shows the navigator's next turn with its arrow.
//
// The samples are drawn through a private framework of the legend's own (a map with an
// in-memory database into which one object per row is inserted), made from the
// application's framework. Dimensions are given as a value and a unit ("pt", "pc", "cm",
// "mm", "in"; anything else counts as pixels) and kept in pixels at the framework's
// resolution.
//
// Settings and rows are changed only before the legend is handed to a map; afterwards only
// the navigation state changes, under its own mutex (ThreadSafeNavigationState).

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Rect.h"
#include "base/String.h"
#include "engine/NoticeLegend.h"
#include "engine/legend/FrameworkObserver.h"
#include "engine/legend/LegendFramework.h"
#include "engine/legend/ThreadSafeNavigationState.h"
#include "graphics/Color.h"
#include "graphics/text/FontSpec.h"
#include "mapdata/FeatureInfo.h"

namespace OrvalisCore {

class CVerticalTextBox;
class GraphicsContext;
class MTextEngine;

// One row of a legend.
struct LegendLine {
    // -1 a row without sample (text, scale bar or turn instructions); 0 point, 1 line,
    // 2 polygon; a larger kind is laid out as a sample row but gets no sample.
    int32_t kind = -1;
    String layer;  // of the sample object
    uint32_t featureInfo = FeatureInfo::DefaultValue;
    String attributes;  // string attributes of the sample object
    String text;
    bool scaleBar = false;
    bool turnInstructions = false;
    int32_t minHeight = 0;  // pixels
    FontSpec font;
    TColor textColor;
    TColor diagramColor;  // scale bar and turn arrow
    int32_t alignment = 3;  // 0 centre, 1 standard, 2 reverse, 3 left, 4 right
    bool metric = true;  // units of the scale bar and of the instruction text
    bool abbreviate = true;  // of the instruction text
    bool visible = true;  // worked out again at each drawing

    // The row's text laid out in its font and alignment, wrapped at the width (0: no
    // limit), with a line gap of a sixth of the font size.
    std::unique_ptr<CVerticalTextBox> CreateTextBox(std::shared_ptr<MTextEngine> engine, int32_t maxWidth) const;
};

class Legend : public MFrameworkObserver, public MNoticeLegend {
public:
    // Makes the private framework from the application's framework (runtime_error
    // "Legend::Legend: CreateLegendFramework failed" when it cannot), switches off its map
    // background and sets the defaults for its resolution.
    explicit Legend(const MLegendFramework& framework);
    // A new private framework made from the other's, the other's rows and settings, and a
    // navigation state of its own holding a copy of the other's.
    Legend(const Legend& other);
    Legend& operator=(const Legend& other);
    ~Legend() override;

    // The navigator's reports, written into the navigation state.
    void OnRoute(const Route* route) override;
    void OnTurn(const TNavigatorTurn& first, const TNavigatorTurn* second, const TNavigatorTurn* third,
                double value1, double value2) override;
    void OnNavigationState(int32_t state) override;

    // A value in a unit in pixels, rounded half away from zero. Only a two-letter unit
    // counts; anything else is pixels. Result 15 when the pixels are not a number or do not
    // fit an int32.
    int32_t DimensionInPixels(double value, const char* unit) const override;

    // Settings. Rows take the font, colours and alignment when they are added.
    void SetBackgroundColor(TColor color) { iBackgroundColor = color; }
    void SetTextColor(TColor color) { iTextColor = color; }
    void SetDiagramColor(TColor color) { iDiagramColor = color; }
    // Border colour, width and corner radius; negative sizes become 0.
    void SetBorder(TColor color, double width, double radius, const char* unit);
    // Between the larger of 10 pixels and 4 points, and 72 points.
    void SetFontSize(double size, const char* unit);
    void SetFontFamily(const MString& family);
    // Text width (0: no wrapping), margin and minimum line height; negative sizes become 0.
    void SetWidth(double width, const char* unit);
    void SetMarginWidth(double width, const char* unit);
    void SetMinLineHeight(double height, const char* unit);
    void SetAlignment(int32_t alignment) { iAlignment = alignment; }
    void SetPolygonRotation(double degrees);
    // The private framework's main style sheet, and one extra sheet above it (replacing an
    // earlier extra one). Failures are not reported: rows that the style cannot draw are
    // left out of the panel.
    void SetMainStyleSheet(const char* text, size_t length);
    void SetExtraStyleSheet(const char* text, size_t length);

    TColor BackgroundColor() const { return iBackgroundColor; }
    TColor BorderColor() const { return iBorderColor; }
    int32_t BorderWidth() const { return iBorderWidth; }
    int32_t CornerRadius() const { return iCornerRadius; }
    int32_t Margin() const { return iMargin; }
    int32_t MinLineHeight() const { return iMinLineHeight; }
    int32_t TextWidth() const { return iTextWidth; }
    const FontSpec& Font() const { return iFont; }
    TColor TextColor() const { return iTextColor; }
    TColor DiagramColor() const { return iDiagramColor; }
    int32_t Alignment() const { return iAlignment; }
    double PolygonRotation() const { return iPolygonRotation; }  // radians
    double PixelsPerMeter() const { return iPixelsPerMeter; }
    double PixelsPerPoint() const { return iPixelsPerPoint; }
    double Dpi() const { return iDpi; }
    MLegendFramework& Framework() const { return *iFramework; }

    // Rows, drawn from the top.
    void AddMapObjectLine(int32_t kind, const MString& layer, uint32_t featureInfo, const MString& attributes,
                          const MString& text);
    void AddTextLine(const MString& text);
    void AddScaleLine(bool metric);
    void AddTurnLine(bool metric, bool abbreviate);
    void Clear() { iLines.clear(); }
    bool HasTurnLine() const;
    const std::vector<LegendLine>& Lines() const { return iLines; }

    // The navigation state: shared with a notice that replaces this legend's.
    std::shared_ptr<ThreadSafeNavigationState> NavigationState() const override { return iNavigationState; }
    void SetNavigationState(std::shared_ptr<ThreadSafeNavigationState> state) override;
    int32_t NavigationStateCount() const override { return iNavigationState->Count(); }
    void SetInstructions(const MString& text) { iNavigationState->SetInstructions(text); }
    String Instructions() const { return iNavigationState->Instructions(); }

    // The panel (LegendDraw.cpp): a sample column of the width in the unit, samples at the
    // scale, the scale bar measured at the scale in view, coloured through the blend styles.
    // Failures give an empty bitmap and are not reported further; null when the private
    // framework cannot draw its map.
    std::unique_ptr<Bitmap> CreateBitmap(double width, const char* unit, double scale, double scaleInView,
                                         const TBlendStyleSet* blendStyles) override;

    // The rounded panel: filled with the background colour, its border of the width inside
    // the rectangle.
    static void DrawBackground(GraphicsContext& context, const Rect& rect, int32_t borderWidth, int32_t cornerRadius,
                               TColor borderColor, TColor backgroundColor);

private:
    std::unique_ptr<Bitmap> DrawLegend(double width, const char* unit, double scale, double scaleInView,
                                       const TBlendStyleSet* blendStyles);
    // A scale-bar row at (x, y), the width available, its colours blended with the colour
    // (the bar less so when this drawing's background colour is dark).
    void DrawScaleBar(GraphicsContext& context, const LegendLine& row, int32_t x, int32_t y, int32_t width,
                      TColor blendColor, TColor background);
    // A new private framework from the given one, its map background off.
    static std::unique_ptr<MLegendFramework> MakeFramework(const MLegendFramework& from);
    LegendLine NewLine(int32_t kind, int32_t minHeight) const;
    // The font size rounded up, in pixels.
    int32_t FontSizeCeiling() const;

    std::unique_ptr<MLegendFramework> iFramework;
    std::vector<LegendLine> iLines;
    std::shared_ptr<ThreadSafeNavigationState> iNavigationState;
    TColor iBackgroundColor = 0xFFFFFFFF;
    TColor iBorderColor = 0xFFAAAAAA;
    int32_t iBorderWidth = 0;
    int32_t iCornerRadius = 0;
    int32_t iMargin = 0;
    int32_t iMinLineHeight = 0;
    int32_t iTextWidth = 0;
    FontSpec iFont;
    TColor iTextColor = 0xFFAAAAAA;
    TColor iDiagramColor = 0xFFAAAAAA;
    int32_t iAlignment = 3;
    double iPolygonRotation = 0;
    double iPixelsPerMeter = 0;
    double iPixelsPerPoint = 0;
    double iDpi = 0;
};

}  // namespace OrvalisCore
