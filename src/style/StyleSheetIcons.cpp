// Icons and paint servers of a style sheet: icon elements with their svg text (recorded
// by byte range and drawn later by the bitmap icon) or a text, icons found by name, and
// the hachures, patterns and gradients that paints name by id.
#include <algorithm>
#include <memory>
#include <numbers>

#include "base/Result.h"
#include "base/Rounding.h"
#include "graphics/Gradient.h"
#include "graphics/Hachure.h"
#include "graphics/Pattern.h"
#include "graphics/text/Font.h"
#include "style/BitmapIcon.h"
#include "style/MapStyle.h"
#include "style/MapView.h"
#include "style/StyleSheetElements.h"
#include "style/StyleSheetHandler.h"
#include "style/TextIcon.h"
#include "style/ThreadSafeIconList.h"
#include "style/svg/FontAttributes.h"

namespace OrvalisCore::StyleSheet {

namespace {

// Icons drawn from a sheet are limited like every picture a document sizes.
constexpr int32_t kMaxIconSide = 32767;
constexpr int64_t kMaxIconPixels = int64_t(1) << 26;

bool IsTrue(const MString& text) { return text == "true" || text == "yes"; }

int32_t WholePixels(const TStyleSheetState& state, const MString& text) {
    return Round(Svg::ParseDimension(state.baseParam, text));
}

// Whether the bytes [start, end) of the stream are one empty-element tag ("<svg .../>"):
// the XML reader places the end of such an element after its tag, not at its start. The
// stream's position is kept.
bool IsEmptyElementTag(MInputStream& stream, int64_t start, int64_t end) {
    const int64_t saved = stream.Position();
    stream.Seek(start);
    int64_t position = start;
    uint8_t quote = 0, last = 0;
    bool empty = false;
    while (position < end && !stream.EndOfData()) {
        const uint8_t* data = nullptr;
        size_t length = 0;
        stream.Read(data, length);
        if (length == 0) break;
        size_t i = 0;
        for (; i < length && position < end; ++i, ++position) {
            const uint8_t c = data[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                empty = last == '/' && position == end - 1;
                break;
            }
            last = c;
        }
        if (i < length) break;
    }
    stream.Seek(saved);
    return empty;
}

// Appends the server, by which later paints name it; outside defs it also becomes the
// current style's fill (the fill colour stays). With no layer open it fills nothing.
void AddPaintServer(TStyleSheetState& state, std::shared_ptr<PaintServer> server) {
    state.style->paintServers.push_back(server);
    if (state.defsDepth < 1 && state.currentStyle) state.currentStyle->fill.server = std::move(server);
}

// The finished icon goes to the pending icon's slot, else to the current style; with no
// layer open it is only listed, for later references by name.
void PlaceIcon(TStyleSheetState& state, std::shared_ptr<CIcon> icon, std::shared_ptr<CIcon>* slot) {
    if (slot)
        *slot = icon;
    else if (state.currentStyle)
        state.currentStyle->icon = icon;
    state.style->icons.push_back(std::move(icon));
}

}  // namespace

std::shared_ptr<CIcon> FindIcon(const CStyleSheetHandler& reader, const MString& name) {
    const TStyleSheetState& state = reader.State();
    if (state.sharedIcons) {
        if (std::shared_ptr<CIcon> icon = state.sharedIcons->Find(name)) return icon;
    }
    for (const std::shared_ptr<CIcon>& icon : state.style->icons) {
        if (icon->Id() == name) return icon;
    }
    return nullptr;
}

void StartIcon(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    TStyleSheetState& state = reader.State();
    if (!state.pendingIcon) state.pendingIcon = std::make_unique<TPendingIcon>();
    state.iconWidth = 0;
    state.iconHeight = 0;
    state.hotSpotX = Text(u"50%");
    state.hotSpotY = Text(u"50%");
    state.labelX = Text(u"0");
    state.labelY = Text(u"0");
    state.iconId.Clear();
    state.iconText.Clear();
    state.iconFont = FontSpec();
    Svg::TDimensionParam fontParam = state.baseParam;
    fontParam.clampListAllowed = true;
    fontParam.minimum = 5;
    fontParam.maximum = 512;
    Svg::SetSvgAttributes(state.iconFont, attributes, fontParam);

    TObjectStyle* style = state.currentStyle;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (name == "width")
            state.iconWidth = WholePixels(state, value);
        else if (name == "height")
            state.iconHeight = WholePixels(state, value);
        else if (name == "hotSpotX")
            state.hotSpotX = value;  // cut to 8 units
        else if (name == "hotSpotY")
            state.hotSpotY = value;
        else if (name == "labelX")
            state.labelX = value;
        else if (name == "labelY")
            state.labelY = value;
        else if (name == "id")
            state.iconId = value;
        else if (name == "text") {
            state.iconText = value;
            if (style) style->iconText = value;
        } else if (!style)
            continue;  // the rest change the current style
        else if (name == "canOverlap")
            style->canOverlap = style->canOverlap || IsTrue(value);
        else if (name == "canCombine")
            style->canCombine = style->canCombine || IsTrue(value);
        else if (name == "ref")
            style->icon = FindIcon(reader, value);
        else if (name == "refAttrib")
            style->iconNameAttribute = value;
        else if (name == "color")
            style->iconColor = TColor(value);
        else if (name == "colorAttrib")
            style->iconColorAttribute = value;
        else if (name == "textAttrib")
            style->iconTextAttribute = value;
        else if (name == "priority")
            style->priority = value.ToInt32();
    }
    state.pendingIcon->width = state.iconWidth;
    state.pendingIcon->height = state.iconHeight;
}

void StartSvg(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    TStyleSheetState& state = reader.State();
    TPendingIcon* pending = state.pendingIcon.get();
    if (!pending) return;
    // An icon given no size takes the first of the svg's own width and height only.
    for (size_t i = 0; i < attributes.Count(); ++i) {
        if (pending->width >= 1 || pending->height >= 1) break;
        const Text name = attributes.QualifiedName(i);
        if (name == "width")
            pending->width = WholePixels(state, attributes.Value(i));
        else if (name == "height")
            pending->height = WholePixels(state, attributes.Value(i));
    }
    pending->svgStart = state.locator->ByteIndex();
    pending->svgDepth = 1;
}

void EndSvg(CStyleSheetHandler& reader) {
    TStyleSheetState& state = reader.State();
    const TPendingIcon* pending = state.pendingIcon.get();
    if (!pending) return;
    const int64_t end = state.locator->ByteIndex();
    // An empty svg element makes no icon.
    if (!(end > pending->svgStart) || IsEmptyElementTag(*state.stream, pending->svgStart, end)) return;
    if (pending->width > kMaxIconSide || pending->height > kMaxIconSide ||
        int64_t(std::max(pending->width, 1)) * std::max(pending->height, 1) > kMaxIconPixels)
        throw Result(ErrorCode::Corrupt);
    auto icon = std::make_shared<CBitmapIcon>(state.map->DrawingResources(), *state.stream, pending->svgStart, end,
                                              pending->width, pending->height, state.hotSpotX, state.hotSpotY,
                                              state.labelX, state.labelY);
    icon->SetId(state.iconId);
    PlaceIcon(state, std::move(icon), pending->slot);
}

void EndIcon(CStyleSheetHandler& reader) {
    TStyleSheetState& state = reader.State();
    TObjectStyle* style = state.currentStyle;
    if (state.iconText.IsEmpty() && (!style || style->iconTextAttribute.IsEmpty())) return;
    FontSpec font = state.iconFont;
    if (font.textColor.Alpha() == 0) {
        const TColor iconColor = style ? style->iconColor : TColor(0);
        font.textColor = iconColor.Alpha() != 0 ? iconColor : TColor(0xFF000000);
    }
    // The engine is both the text engine and the drawing resources; holding the latter
    // keeps the font's engine alive with the icon.
    const MMapView& map = *state.map;
    std::shared_ptr<MTextEngine> engine(map.DrawingResources(), &map.TextEngine());
    auto icon = std::make_shared<CTextIcon>(state.iconText, Font(std::move(engine), font));
    icon->SetId(state.iconId);
    PlaceIcon(state, std::move(icon), nullptr);
}

void StartHachure(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    TStyleSheetState& state = reader.State();
    Svg::TDimensionParam param = state.baseParam;
    param.clampListAllowed = true;
    param.minimum = 0;
    param.maximum = 32767;
    TColor color = 0xFF000000;
    int32_t opacity = 255;
    double width = 1;
    double interval = 4;
    double degrees = 45;
    String id;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (name == "color")
            color = TColor(value);
        else if (name == "opacity")
            opacity = Svg::ParseOpacity(value);
        else if (name == "width")
            width = Svg::ParseDimension(param, value);
        else if (name == "interval")
            interval = Svg::ParseDimension(param, value);
        else if (name == "angle") {
            Svg::TDimensionParam angle = param;
            angle.maximum = 360;
            degrees = Svg::ParseDimension(angle, value);
        } else if (name == "id")
            id = value;
    }
    color.ScaleAlpha(opacity);
    auto hachure = std::make_shared<CHachure>(color, width, interval, degrees * (std::numbers::pi / 180));
    hachure->SetName(std::move(id));
    AddPaintServer(state, std::move(hachure));
}

void StartPattern(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    std::shared_ptr<CIcon> icon;
    String id;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        if (name == "icon")
            icon = FindIcon(reader, attributes.Value(i));
        else if (name == "id")
            id = attributes.Value(i);
    }
    // Only bitmap icons have a picture to repeat.
    if (!icon || !icon->BitmapIcon()) return;
    auto pattern = std::make_shared<Pattern>(icon->Bitmap(), 0, 0);
    pattern->SetName(std::move(id));
    AddPaintServer(reader.State(), std::move(pattern));
}

void StartGradient(CStyleSheetHandler& reader, const Sax::MAttributes& attributes, int32_t kind) {
    TStyleSheetState& state = reader.State();
    if (state.gradient) throw Result(StyleSheetError);
    state.gradient = std::make_unique<Svg::TGradientDef>(attributes, kind);
}

void StartStop(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    TStyleSheetState& state = reader.State();
    if (state.gradient) state.gradient->AddStop(attributes, state.baseParam);
}

void StartRange(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    TStyleSheetState& state = reader.State();
    if (state.gradient) state.gradient->AddRange(attributes);
}

// Gradients of a sheet have no element box of their own: they span a 256-pixel square
// from the origin.
void EndGradient(CStyleSheetHandler& reader) {
    TStyleSheetState& state = reader.State();
    if (!state.gradient) return;
    const std::unique_ptr<Svg::TGradientDef> gradient = std::move(state.gradient);
    std::shared_ptr<PaintServer> server =
        gradient->CreatePaintServer(state.baseParam, 128, 128, 128, 128, 256, 256, nullptr, nullptr);
    server->SetName(gradient->id);
    AddPaintServer(state, std::move(server));
}

}  // namespace OrvalisCore::StyleSheet
