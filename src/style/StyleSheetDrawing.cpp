// Drawing elements of a style sheet: shape, line, highlight, bridge, tunnel and the line
// symbols, each changing the reader's current style (the open layer's own or that of the
// innermost open condition).
//
// Widths given as percentages are percentages of the current style's line width as read so
// far (of the line a symbol goes on, for symbols); while that width is 0 percentages are
// refused. Dash arrays are written in units of the width they belong to.

#include <cstdint>
#include <memory>

#include "base/Result.h"
#include "base/Rounding.h"
#include "style/MapStyle.h"
#include "style/PathIcon.h"
#include "style/StyleSheetElements.h"
#include "style/StyleSheetHandler.h"
#include "style/svg/Values.h"

namespace OrvalisCore::StyleSheet {

namespace {

constexpr int32_t kNoMaxScale = 2147483647;
constexpr uint32_t kOpaqueBlack = 0xFF000000;
// Path units that make one line width of a bridge end or tunnel mouth.
constexpr double kEndPathUnits = 1024;

[[noreturn]] void Reject() { throw Result(StyleSheetError); }

// The style the drawing elements change; they have none outside a layer.
TObjectStyle& CurrentStyle(const TStyleSheetState& s) {
    if (!s.openLayer || !s.currentStyle) Reject();
    return *s.currentStyle;
}

// A dimension with a clamp list, limited to minimum..maximum, and, when percentOf is not 0,
// percentages of it.
double ReadDimension(const TStyleSheetState& s, const MString& text, double minimum, double maximum,
                     double percentOf = 0) {
    Svg::TDimensionParam param = s.baseParam;
    param.clampListAllowed = true;
    param.minimum = minimum;
    param.maximum = maximum;
    param.percentageAllowed = percentOf != 0;
    param.percentageBase = percentOf;
    return Svg::ParseDimension(param, text);
}

// An opacity attribute scales the colour's alpha rather than replacing it.
void ScaleAlpha(TPaint& paint, int32_t opacity) { paint.color.ScaleAlpha(opacity); }

// A dashArray attribute: "none" leaves the dashes as they are and answers false; any other
// text replaces them (an empty list removes them) and answers true.
bool ReadDashes(std::shared_ptr<const DashArray>& dashes, const MString& text) {
    if (text == "none") return false;
    auto read = std::make_shared<DashArray>();
    Svg::ParseNumberList(*read, text);
    if (read->empty())
        dashes = nullptr;
    else
        dashes = std::move(read);
    return true;
}

// Dashes read by this element, written in units of width, become pixels.
void ScaleDashes(std::shared_ptr<const DashArray>& dashes, bool read, double width) {
    if (!read || !dashes || !(width > 0)) return;
    auto scaled = std::make_shared<DashArray>(*dashes);
    for (double& length : *scaled) length *= width;
    dashes = std::move(scaled);
}

// A path attribute: the path data itself, or "#id" for the named text of that id when the
// style has one.
Text PathText(const TStyleSheetState& s, const Text& value) {
    if (value.Length() > 0 && value[0] == '#') {
        if (const String* named = s.style->FindNamedText(Text(value.Data() + 1, value.Length() - 1))) return *named;
    }
    return value;
}

// Bridge ends and tunnel mouths are paths of 1024 units per line width, stroked (never
// filled) with a pen of the given width in pixels. A line of no width has no such icon.
std::shared_ptr<CIcon> MakeEndIcon(const TStyleSheetState& s, const Text& value, double lineWidth, const TPaint& border,
                                   double borderPixels, bool mirror) {
    if (lineWidth == 0) return nullptr;
    const double scale = lineWidth / kEndPathUnits;
    return std::make_shared<CPathIcon>(PathText(s, value), scale, TPaint{0, nullptr}, border, borderPixels / scale,
                                       mirror);
}

// The pending icon takes a size from the sheet, rounded half away from zero (dimensions
// arrive clamped to the int32 range and below).
int32_t IconSize(double pixels) { return RoundClamped(pixels); }

void ReadLine(CStyleSheetHandler& reader, const Sax::MAttributes& attributes, bool highlight) {
    TStyleSheetState& s = reader.State();
    TObjectStyle& style = CurrentStyle(s);
    std::shared_ptr<TLineOverlay> overlay;
    if (highlight) {
        overlay = std::make_shared<TLineOverlay>();
        overlay->next = style.line.firstOverlay;
        style.line.firstOverlay = overlay;
    }
    TLineStyle& line = highlight ? overlay->line : style.line;

    // The width comes first, so that a line's own percentages refer to it.
    size_t widthIndex = attributes.Count();
    for (size_t i = 0; i < attributes.Count(); ++i) {
        if (attributes.QualifiedName(i) == "width") {
            widthIndex = i;
            break;
        }
    }
    if (widthIndex < attributes.Count()) {
        const Text value = attributes.Value(widthIndex);
        line.width =
            highlight ? ReadDimension(s, value, 0, 32767, style.line.width) : ReadDimension(s, value, 1, 32767);
    }

    std::shared_ptr<TLineOverlay> centre;
    auto centreLine = [&centre]() -> TLineStyle& {
        if (!centre) centre = std::make_shared<TLineOverlay>();
        return centre->line;
    };
    bool dashesRead = false;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        if (i == widthIndex) continue;
        const Text name = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        const double lineWidth = style.line.width;
        if (name == "fill") {
            line.fill = reader.ReadPaint(value);
        } else if (name == "border") {
            line.border = reader.ReadPaint(value);
        } else if (name == "borderWidth") {
            line.borderWidth = ReadDimension(s, value, 0, 32767, lineWidth);
        } else if (name == "opacity") {
            const int32_t opacity = Svg::ParseOpacity(value);
            ScaleAlpha(line.fill, opacity);
            ScaleAlpha(line.border, opacity);
        } else if (name == "dashArray") {
            dashesRead = ReadDashes(line.dashArray, value) || dashesRead;
        } else if (name == "distance") {
            if (highlight) overlay->offset = ReadDimension(s, value, -32768, 32767, lineWidth);
        } else if (name == "centerLine") {
            centreLine().fill = reader.ReadPaint(value);
        } else if (name == "centerLineWidth") {
            centreLine().width = ReadDimension(s, value, 0, 32767, lineWidth);
        } else if (name == "truncationAtStart") {
            line.truncateStart = ReadDimension(s, value, -32768, 32767, lineWidth);
        } else if (name == "truncationAtEnd") {
            line.truncateEnd = ReadDimension(s, value, -32768, 32767, lineWidth);
        } else if (name == "smooth") {
            if (value == "yes") style.flags |= ObjectStyleFlag::SmoothLines;
        }
    }
    ScaleDashes(line.dashArray, dashesRead, line.width);

    // A centre line needs room: a line of at least 2 pixels, three times as wide as it.
    if (centre && line.width >= 2 && centre->line.width >= 0.25 && line.width >= 3 * centre->line.width) {
        centre->centreLine = true;
        centre->next = line.firstOverlay;
        line.firstOverlay = centre;
    }
    if (highlight) ++s.highlightDepth;
}

// The four line symbols: the first two fill the repeated-symbol slot of the line they go on.
enum class Symbol { OneWayArrow, Repeated, Start, End };

void ReadSymbol(CStyleSheetHandler& reader, const Sax::MAttributes& attributes, Symbol kind) {
    TStyleSheetState& s = reader.State();
    TObjectStyle& style = CurrentStyle(s);
    // Inside a highlight the symbol goes on the newest highlight.
    TLineStyle& line = s.highlightDepth > 0 && style.line.firstOverlay ? style.line.firstOverlay->line : style.line;
    std::shared_ptr<CIcon>& slot = kind == Symbol::Start ? line.startIcon
                                   : kind == Symbol::End ? line.endIcon
                                                         : line.symbol;
    if (s.pendingIcon) Reject();
    s.pendingIcon = std::make_unique<TPendingIcon>();
    s.pendingIcon->slot = &slot;
    s.iconId = String();

    TPaint fill{kOpaqueBlack, nullptr};
    TPaint border{kOpaqueBlack, nullptr};
    int32_t borderWidth = 0;
    int32_t opacity = 255;
    bool hasPath = false;
    Text path;
    int32_t gap = 1024;
    int32_t maxScale = 10000;
    int32_t unitsPerLineWidth = 1024;
    double width = line.width;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (name == "fill") {
            fill = reader.ReadPaint(value);
        } else if (name == "border") {
            border = reader.ReadPaint(value);
        } else if (name == "borderWidth") {
            borderWidth = value.ToInt32();
        } else if (name == "opacity") {
            opacity = Svg::ParseOpacity(value);
        } else if (name == "path") {
            hasPath = true;
            path = value;
        } else if (name == "ref") {
            slot = FindIcon(reader, value);
        } else if (name == "gap") {
            gap = value.ToInt32();
        } else if (name == "maxScale") {
            maxScale = value.ToInt32();
        } else if (name == "unitsPerLineWidth") {
            unitsPerLineWidth = value.ToInt32();
        } else if (name == "isLabel") {
            if (value == "yes")
                line.symbolFlags |= LineSymbol::CountsAsLabel;
            else if (value == "no")
                line.symbolFlags &= ~LineSymbol::CountsAsLabel;
        } else if (name == "width") {
            width = ReadDimension(s, value, 0, 32767, line.width);
        } else if (name == "height") {
            s.pendingIcon->height = IconSize(ReadDimension(s, value, 0, 32767, line.width));
        } else if (name == "id") {
            s.iconId = String(value);
        }
    }

    if (kind == Symbol::OneWayArrow)
        line.symbolFlags |= LineSymbol::OneWayArrow;
    else if (kind == Symbol::Repeated)
        line.symbolFlags &= ~LineSymbol::OneWayArrow;
    // Drawn through GL, bitmaps along lines are placed like labels.
    if (s.style->gl && slot && slot->BitmapIcon()) line.symbolFlags |= LineSymbol::CountsAsLabel;

    ScaleAlpha(fill, opacity);
    ScaleAlpha(border, opacity);
    s.pendingIcon->width = IconSize(width);

    if (unitsPerLineWidth < 1) throw Result(ErrorCode::Overflow);
    // Path units per pixel: the symbol's width spans unitsPerLineWidth units.
    const double scale = width / unitsPerLineWidth;
    line.symbolGap = gap * scale;

    const bool shown = maxScale > s.scaleDenominator;
    if (hasPath && shown) {
        auto icon = std::make_shared<CPathIcon>(PathText(s, path), scale, fill, border, borderWidth, false);
        slot = icon;
        if (!s.iconId.IsEmpty()) {
            icon->SetId(s.iconId);
            s.style->icons.push_back(std::move(icon));
        }
    }
    // Not drawn at this scale: an svg child makes nothing.
    if (!shown) s.pendingIcon.reset();
}

}  // namespace

void StartShape(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    TStyleSheetState& s = reader.State();
    TObjectStyle& style = CurrentStyle(s);
    bool dashesRead = false;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (name == "fill") {
            style.fill = reader.ReadPaint(value);
        } else if (name == "border") {
            style.border = reader.ReadPaint(value);
        } else if (name == "borderWidth") {
            style.borderWidth = ReadDimension(s, value, 1, 32767);
        } else if (name == "opacity") {
            const int32_t opacity = Svg::ParseOpacity(value);
            ScaleAlpha(style.fill, opacity);
            ScaleAlpha(style.border, opacity);
        } else if (name == "dashArray") {
            dashesRead = ReadDashes(style.borderDashArray, value) || dashesRead;
        } else if (name == "smooth") {
            if (value == "yes") style.flags |= ObjectStyleFlag::SmoothShapes;
        } else if (name == "height") {
            if (value == "yes") style.height = true;
        }
    }
    // A visible border is at least one pixel wide.
    if (style.border.IsVisible() && style.borderWidth <= 0) style.borderWidth = 1;
    ScaleDashes(style.borderDashArray, dashesRead, style.borderWidth);
}

void StartLine(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) { ReadLine(reader, attributes, false); }

void StartHighlight(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    ReadLine(reader, attributes, true);
}

void StartBridge(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    TStyleSheetState& s = reader.State();
    TObjectStyle& style = CurrentStyle(s);
    if (s.bridgeState != BridgeState::None || s.pendingIcon) Reject();
    s.bridgeState = BridgeState::Bridge;
    TBridgeStyle& bridge = style.bridge;
    s.pendingIcon = std::make_unique<TPendingIcon>();
    s.pendingIcon->slot = &bridge.endIcon;

    int32_t maxScale = kNoMaxScale;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        const double lineWidth = style.line.width;
        if (name == "border") {
            bridge.border = reader.ReadPaint(value);
        } else if (name == "shadow") {
            bridge.shadow = reader.ReadPaint(value);
        } else if (name == "width" || name == "endWidth") {
            bridge.width = ReadDimension(s, value, 1, 32767, lineWidth);
        } else if (name == "borderWidth") {
            bridge.borderWidth = ReadDimension(s, value, 0, 32767, lineWidth);
        } else if (name == "shadowWidth") {
            bridge.shadowWidth = ReadDimension(s, value, 0, 32767, lineWidth);
        } else if (name == "shadowOffsetX") {
            bridge.shadowOffsetX = ReadDimension(s, value, 0, 32767, lineWidth);
        } else if (name == "shadowOffsetY") {
            bridge.shadowOffsetY = ReadDimension(s, value, 0, 32767, lineWidth);
        } else if (name == "maxScale") {
            maxScale = value.ToInt32();
        } else if (name == "endPath") {
            // Stroked with the border as read so far, turned to face the other end.
            if (auto icon = MakeEndIcon(s, value, lineWidth, bridge.border, bridge.borderWidth, true))
                bridge.endIcon = std::move(icon);
        } else if (name == "fill") {
            bridge.line.fill = reader.ReadPaint(value);
        } else if (name == "lineBorder") {
            bridge.line.border = reader.ReadPaint(value);
        } else if (name == "lineWidth") {
            bridge.line.width = ReadDimension(s, value, 1, 32767);
        } else if (name == "lineBorderWidth") {
            bridge.line.borderWidth = ReadDimension(s, value, 0, 32767, lineWidth);
        } else if (name == "endOpacity") {
            ScaleAlpha(bridge.border, Svg::ParseOpacity(value));
        }
        // unitsPerLineWidth is accepted and has no effect: ends are always 1024 units wide.
    }
    s.pendingIcon->width = IconSize(style.line.width);
    // From this scale on bridges are drawn as plain lines.
    if (maxScale <= s.scaleDenominator) {
        bridge = TBridgeStyle();
        s.pendingIcon.reset();
    }
}

void StartTunnel(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    TStyleSheetState& s = reader.State();
    TObjectStyle& style = CurrentStyle(s);
    if (s.bridgeState != BridgeState::None) Reject();
    s.bridgeState = BridgeState::Tunnel;
    if (s.pendingIcon) Reject();
    TTunnelStyle& tunnel = style.tunnel;
    s.pendingIcon = std::make_unique<TPendingIcon>();
    s.pendingIcon->slot = &tunnel.line.startIcon;

    TPaint mouth{kOpaqueBlack, nullptr};
    int32_t mouthOpacity = 255;
    double mouthWidth = style.line.width;
    int32_t maxScale = kNoMaxScale;
    bool dashesRead = false;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        const double lineWidth = style.line.width;
        if (name == "fade") {
            tunnel.fade = uint8_t(Svg::ParseOpacity(value));
        } else if (name == "fill") {
            tunnel.line.fill = reader.ReadPaint(value);
        } else if (name == "border") {
            tunnel.line.border = reader.ReadPaint(value);
        } else if (name == "mouthOpacity") {
            mouthOpacity = Svg::ParseOpacity(value);
        } else if (name == "dashArray") {
            dashesRead = ReadDashes(tunnel.line.dashArray, value) || dashesRead;
        } else if (name == "maxScale") {
            maxScale = value.ToInt32();
        } else if (name == "mouthWidth") {
            mouthWidth = ReadDimension(s, value, 1, 32767, lineWidth);
        } else if (name == "mouth") {
            mouth = reader.ReadPaint(value);
        } else if (name == "mouthPath") {
            ScaleAlpha(mouth, mouthOpacity);
            // One mouth serves both ends.
            if (auto icon = MakeEndIcon(s, value, lineWidth, mouth, mouthWidth, false)) {
                tunnel.line.startIcon = icon;
                tunnel.line.endIcon = std::move(icon);
            }
        }
        // unitsPerLineWidth is accepted and has no effect: mouths are always 1024 units wide.
    }
    ScaleDashes(tunnel.line.dashArray, dashesRead, style.line.width);
    s.pendingIcon->width = IconSize(mouthWidth);
    if (maxScale <= s.scaleDenominator) {
        tunnel = TTunnelStyle();
        s.pendingIcon.reset();
    }
}

void EndBridge(CStyleSheetHandler& reader) { reader.State().bridgeState = BridgeState::None; }

void EndTunnel(CStyleSheetHandler& reader) {
    TStyleSheetState& s = reader.State();
    s.bridgeState = BridgeState::None;
    // An svg mouth went to the start; it serves the end too.
    if (s.currentStyle) s.currentStyle->tunnel.line.endIcon = s.currentStyle->tunnel.line.startIcon;
}

void StartOneWayArrow(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    ReadSymbol(reader, attributes, Symbol::OneWayArrow);
}
void StartRepeatedSymbol(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    ReadSymbol(reader, attributes, Symbol::Repeated);
}
void StartStartSymbol(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    ReadSymbol(reader, attributes, Symbol::Start);
}
void StartEndSymbol(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    ReadSymbol(reader, attributes, Symbol::End);
}

}  // namespace OrvalisCore::StyleSheet
