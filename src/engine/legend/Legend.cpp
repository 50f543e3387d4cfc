/*
 * Holds the settings and rows of a legend panel and turns dimensions given in units into whole
 * pixels. The constructor obtains a private framework and reads its resolution, from which the
 * defaults and later unit conversions are worked out. Setters change the current settings, and the
 * Add methods copy font, colours and alignment from them into a new row, so a setting must be made
 * before the rows it is meant for. The navigator's reports bypass the rows and go into a
 * navigation state held by shared pointer, which can be exchanged for another one.
 */
#include "engine/legend/Legend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/Result.h"
#include "base/Rounding.h"

namespace OrvalisCore {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

// Runs in the constructors' initialiser lists, before any other member exists, so it is static and
// works on its argument alone. A null framework ends the construction with an exception; the error
// code itself is not passed on.
std::unique_ptr<MLegendFramework> Legend::MakeFramework(const MLegendFramework& from) {
    uint32_t code = 0;
    std::unique_ptr<MLegendFramework> framework = from.CreateLegendFramework(code);
    if (!framework) throw std::runtime_error("Legend::Legend: CreateLegendFramework failed");
    // The samples stand on the legend's own background.
    framework->SetDrawBackground(false);
    return framework;
}

Legend::Legend(const MLegendFramework& framework)
    : iFramework(MakeFramework(framework)), iNavigationState(std::make_shared<ThreadSafeNavigationState>()) {
    // The resolution is read once, and the defaults follow from it in points. At 144 dpi a point
    // is 2 pixels, which gives a corner radius of 8, a margin of 16, a minimum line height of 28
    // and a font size of 14 pixels.
    iDpi = iFramework->ResolutionDpi();
    iPixelsPerMeter = iDpi / 2.54 * 100;
    iPixelsPerPoint = iDpi / 72;
    iCornerRadius = RoundChecked(4 * iPixelsPerPoint, ErrorCode::InvalidArgument);
    iMargin = RoundChecked(8 * iPixelsPerPoint, ErrorCode::InvalidArgument);
    iMinLineHeight = RoundChecked(14 * iPixelsPerPoint, ErrorCode::InvalidArgument);
    iFont.size.Set(RoundChecked(7 * iPixelsPerPoint, ErrorCode::InvalidArgument));
}

// The pixel sizes are copied together with the resolution they were worked out for, not derived
// again from the new framework. The navigation state is a new object, so reports to one legend do
// not show in the other. A field added to the class has to be added here and in the assignment
// operator too, or copies silently miss it.
Legend::Legend(const Legend& other)
    : MFrameworkObserver(other),
      MNoticeLegend(other),
      iFramework(MakeFramework(*other.iFramework)),
      iLines(other.iLines),
      iNavigationState(std::make_shared<ThreadSafeNavigationState>(other.iNavigationState->Copy())),
      iBackgroundColor(other.iBackgroundColor),
      iBorderColor(other.iBorderColor),
      iBorderWidth(other.iBorderWidth),
      iCornerRadius(other.iCornerRadius),
      iMargin(other.iMargin),
      iMinLineHeight(other.iMinLineHeight),
      iTextWidth(other.iTextWidth),
      iFont(other.iFont),
      iTextColor(other.iTextColor),
      iDiagramColor(other.iDiagramColor),
      iAlignment(other.iAlignment),
      iPolygonRotation(other.iPolygonRotation),
      iPixelsPerMeter(other.iPixelsPerMeter),
      iPixelsPerPoint(other.iPixelsPerPoint),
      iDpi(other.iDpi) {}

Legend& Legend::operator=(const Legend& other) {
    if (this == &other) return *this;
    // Everything that can fail first, so that a failure leaves this legend as it was.
    Legend copy(other);
    // After the swaps the local copy owns the previous framework and rows and destroys them on
    // return. The previous navigation state lives on if someone else still shares it.
    std::swap(iFramework, copy.iFramework);
    std::swap(iLines, copy.iLines);
    std::swap(iNavigationState, copy.iNavigationState);
    iBackgroundColor = other.iBackgroundColor;
    iBorderColor = other.iBorderColor;
    iBorderWidth = other.iBorderWidth;
    iCornerRadius = other.iCornerRadius;
    iMargin = other.iMargin;
    iMinLineHeight = other.iMinLineHeight;
    iTextWidth = other.iTextWidth;
    iFont = other.iFont;
    iTextColor = other.iTextColor;
    iDiagramColor = other.iDiagramColor;
    iAlignment = other.iAlignment;
    iPolygonRotation = other.iPolygonRotation;
    iPixelsPerMeter = other.iPixelsPerMeter;
    iPixelsPerPoint = other.iPixelsPerPoint;
    iDpi = other.iDpi;
    return *this;
}

Legend::~Legend() = default;

void Legend::OnRoute(const Route* route) { iNavigationState->SetRoute(route); }

void Legend::OnTurn(const TNavigatorTurn& first, const TNavigatorTurn* second, const TNavigatorTurn* third,
                    double value1, double value2) {
    iNavigationState->SetTurns(first, second, third, value1, value2);
}

void Legend::OnNavigationState(int32_t state) { iNavigationState->SetNavigationState(state); }

// At 144 dpi, 1 \"in\" gives 144 pixels, 1 \"pc\" gives 12 points or 24 pixels, and 10 \"mm\"
// gives 56.69, rounded to 57. A null unit leaves the factor at 1.
int32_t Legend::DimensionInPixels(double value, const char* unit) const {
    double factor = 1;
    if (unit && std::strlen(unit) == 2) {
        if (std::strcmp(unit, "pt") == 0)
            factor = iPixelsPerPoint;
        else if (std::strcmp(unit, "pc") == 0)
            factor = 12 * iPixelsPerPoint;
        else if (std::strcmp(unit, "cm") == 0)
            factor = iPixelsPerMeter / 100;
        else if (std::strcmp(unit, "mm") == 0)
            factor = iPixelsPerMeter / 1000;
        else if (std::strcmp(unit, "in") == 0)
            factor = iDpi;
    }
    return RoundChecked(value * factor, ErrorCode::InvalidArgument);
}

void Legend::SetBorder(TColor color, double width, double radius, const char* unit) {
    // Both sizes are converted before any field is set, so when a conversion throws the border
    // keeps its old colour, width and radius.
    const int32_t borderWidth = std::max(DimensionInPixels(width, unit), 0);
    const int32_t cornerRadius = std::max(DimensionInPixels(radius, unit), 0);
    iBorderColor = color;
    iBorderWidth = borderWidth;
    iCornerRadius = cornerRadius;
}

void Legend::SetFontSize(double size, const char* unit) {
    const int32_t pixels = DimensionInPixels(size, unit);
    // At 144 dpi the limits are 10 and 144 pixels, so 3 points (6 pixels) become 10 and 100 points
    // (200 pixels) become 144.
    const int32_t lower = std::max(10, Round(4 * iPixelsPerPoint));
    const int32_t upper = Round(72 * iPixelsPerPoint);
    // At very low resolutions the lower limit exceeds the upper: a small request gets the
    // lower limit, a large one the upper.
    iFont.size.Set(pixels < lower ? lower : std::min(pixels, upper));
}

void Legend::SetFontFamily(const MString& family) { iFont.familyName = String(family); }

void Legend::SetWidth(double width, const char* unit) { iTextWidth = std::max(DimensionInPixels(width, unit), 0); }

void Legend::SetMarginWidth(double width, const char* unit) { iMargin = std::max(DimensionInPixels(width, unit), 0); }

void Legend::SetMinLineHeight(double height, const char* unit) {
    iMinLineHeight = std::max(DimensionInPixels(height, unit), 0);
}

void Legend::SetPolygonRotation(double degrees) { iPolygonRotation = degrees * kRadiansPerDegree; }

void Legend::SetMainStyleSheet(const char* text, size_t length) { iFramework->SetStyleSheet(text, length, 0); }

// The extra sheet sits at index 1, above the main sheet at 0. Deleting before appending keeps
// repeated calls from stacking sheets; if the append then fails, the earlier extra sheet is
// already gone.
void Legend::SetExtraStyleSheet(const char* text, size_t length) {
    // Fails harmlessly (15) when there is no extra sheet yet.
    iFramework->DeleteStyleSheet(1);
    iFramework->AppendStyleSheet(text, length);
}

int32_t Legend::FontSizeCeiling() const { return int32_t(std::ceil(iFont.size.size)); }

// The row gets its own copy of the current font, colours and alignment, so later setter calls
// leave it unchanged. Margin, text width and border are not stored in rows and stay settings of
// the whole legend.
LegendLine Legend::NewLine(int32_t kind, int32_t minHeight) const {
    LegendLine line;
    line.kind = kind;
    line.minHeight = minHeight;
    line.font = iFont;
    line.textColor = iTextColor;
    line.diagramColor = iDiagramColor;
    line.alignment = iAlignment;
    return line;
}

void Legend::AddMapObjectLine(int32_t kind, const MString& layer, uint32_t featureInfo, const MString& attributes,
                              const MString& text) {
    LegendLine line = NewLine(kind, iMinLineHeight);
    line.layer = String(layer);
    line.featureInfo = featureInfo;
    line.attributes = String(attributes);
    line.text = String(text);
    iLines.push_back(std::move(line));
}

void Legend::AddTextLine(const MString& text) {
    LegendLine line = NewLine(-1, iMinLineHeight);
    line.text = String(text);
    iLines.push_back(std::move(line));
}

void Legend::AddScaleLine(bool metric) {
    // The bar row is at least three font sizes high: with a 14 pixel font and a minimum line
    // height of 28 it gets 42. The height is fixed now, so a font size set later does not change
    // it.
    LegendLine line = NewLine(-1, std::max(3 * FontSizeCeiling(), iMinLineHeight));
    line.scaleBar = true;
    line.metric = metric;
    iLines.push_back(std::move(line));
}

void Legend::AddTurnLine(bool metric, bool abbreviate) {
    // One font size is enough here, so the minimum line height often decides: a 14 pixel font with
    // a minimum of 28 gives 28, a 40 pixel font gives 40.
    LegendLine line = NewLine(-1, std::max(FontSizeCeiling(), iMinLineHeight));
    line.turnInstructions = true;
    line.metric = metric;
    line.abbreviate = abbreviate;
    iLines.push_back(std::move(line));
}

bool Legend::HasTurnLine() const {
    return std::any_of(iLines.begin(), iLines.end(), [](const LegendLine& line) { return line.turnInstructions; });
}

// From here on the navigator's reports go into the given state, and NavigationStateCount returns
// that state's count instead of the previous one's.
void Legend::SetNavigationState(std::shared_ptr<ThreadSafeNavigationState> state) {
    // A legend always has a state: null keeps the one it has.
    if (state) iNavigationState = std::move(state);
}

}  // namespace OrvalisCore
