// The label pass over label groups and store entries, and the layout variants a label is
// tried in.

#include <charconv>

#include "base/Rounding.h"
#include "geometry/ViewTransform.h"
#include "graphics/GraphicsContext.h"
#include "graphics/LabelGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "style/LayerStyle.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"
#include "style/MapView.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

void MapDrawer::DrawLabels(uint64_t first, uint64_t end) {
    if (!iDrawLabels || !iStore || !iStyle || !iLabelContext || !iLabelTestContext) return;
    iLabelContext->Clear();
    const auto& layers = iStyle->layers;
    end = std::min<uint64_t>(end, layers.size());
    std::vector<TMapStoreLabelEntry> order;
    for (uint64_t j = first; j < end;) {
        // A group ends with the first label layer or stratum, or with the range.
        uint64_t last = j;
        while (last + 1 < end && layers[last]->kind != LayerKind::Label && layers[last]->kind != LayerKind::Stratum)
            ++last;
        iStore->GetLabelOrder(order, j, last, *iStyle);
        for (const TMapStoreLabelEntry& entry : order) DrawLabelEntry(entry);
        // An observer has had every label already; otherwise the group's labels go onto
        // the map, flat even in perspective, since they were placed on the display.
        if (!iLabelContext->BitmapObserver()) {
            iTarget.SetAlpha(255);
            const bool perspective = iTarget.EnablePerspective(false);
            const int32_t code = iLabelContext->DrawLayerOnto(iTarget);
            iTarget.EnablePerspective(perspective);
            if (code) throw Result(uint32_t(code));
        }
        iLabelContext->Clear();
        j = last + 1;
    }
}

// The object's "_c" attribute, "x<separator>y" in map units, as a display point (1/64
// pixel); false when it is missing, malformed, or does not fit int32 either way.
static bool ReferencePoint(const MapObject& object, const TViewTransform& view, Point& point) {
    static const String key(u"_c");
    const Text value = object.LocalizedStringAttribute(key, nullptr);
    if (value.IsEmpty()) return false;
    // The value is UTF-16; the digits and signs are ASCII.
    char ascii[64];
    const size_t n = std::min<size_t>(value.Length(), sizeof ascii);
    for (size_t i = 0; i < n; ++i) ascii[i] = value[i] < 0x80 ? char(value[i]) : '?';
    int32_t x = 0, y = 0;
    const char* end = ascii + n;
    auto r = std::from_chars(ascii, end, x);
    if (r.ec != std::errc() || r.ptr == end) return false;
    r = std::from_chars(r.ptr + 1, end, y);
    if (r.ec != std::errc()) return false;
    PointFP display;
    view.MapToDisplay(PointFP(x, y), display, true);
    if (!FitsInt32(display.x) || !FitsInt32(display.y)) return false;
    point = Point(Round(display.x), Round(display.y));
    return true;
}

// The style number s of the layer: its own, then its conditions'.
static const TObjectStyle& EntryStyle(const TLayerStyle& layer, uint64_t s) {
    return s == 0 ? layer.style : layer.Conditions()[s - 1]->style;
}

void MapDrawer::DrawLabelEntry(const TMapStoreLabelEntry& entry) {
    const TObjectStyle& style = EntryStyle(*iStyle->layers[entry.layer->styleLayerIndex], entry.style);
    const TLineStyle& line = style.line;
    const bool symbolsAsLabels =
        style.icon || !style.iconNameAttribute.IsEmpty() ||
        ((line.symbol || line.startIcon || line.endIcon) && (line.symbolFlags & LineSymbol::CountsAsLabel));
    if (!style.hasLabel && !style.label.enabled && !symbolsAsLabels) return;

    const MapObjectType kinds[] = {MapObjectType::Point, MapObjectType::Line, MapObjectType::Polygon};
    for (const MapObjectType kind : kinds) {
        for (const auto& object : entry.layer->List(entry.style, kind)) {
            if (!symbolsAsLabels && object->StringAttributes().IsEmpty()) continue;
            const TLabelStyle* label = &style.label;
            const TLineStyle* objectLine = &line;
            const FeatureInfo info = object->GetFeatureInfo();
            if (kind == MapObjectType::Line && info.IsBridge()) {
                if (style.bridge.label) label = style.bridge.label.get();
                objectLine = &style.bridge.line;
            } else if (kind == MapObjectType::Line && info.IsTunnel()) {
                if (style.tunnel.label) label = style.tunnel.label.get();
                objectLine = &style.tunnel.line;
            }

            iMainLabel.Prepare(iMap, style, label, *objectLine, *object);
            iExtraLabel.Prepare(iMap, style, label->extra.get(), *objectLine, *object);
            LabelDrawer* drawers[2];
            int32_t count = 0;
            if (!iMainLabel.NothingToDraw() || symbolsAsLabels) drawers[count++] = &iMainLabel;
            if (label->extra && !iExtraLabel.NothingToDraw()) drawers[count++] = &iExtraLabel;
            if (count == 2) {
                // The first of two labels goes at a path's start and the second at its end;
                // only the second may close the object to later labels.
                if (!iMainLabel.AllowOtherLabels()) {
                    iMainLabel.SetAllowOtherLabels(true);
                    iExtraLabel.SetAllowOtherLabels(false);
                }
                iMainLabel.SetLabelPart(1);
                iExtraLabel.SetLabelPart(2);
            } else if (count == 1) {
                drawers[0]->SetLabelPart(0);
            }

            for (int32_t d = 0; d < count; ++d) {
                LabelDrawer& drawer = *drawers[d];
                switch (kind) {
                    case MapObjectType::Point: {
                        const uint8_t mode = iParam ? iParam->pointIconMode : 1;
                        for (size_t c = 0; c < object->ContourCount(); ++c) {
                            const ContourView contour = object->Contour(c);
                            for (size_t i = 0; i < contour.PointCount(); ++i)
                                DrawPointLabel(drawer, contour.Point(i).ToPoint(), mode);
                        }
                        break;
                    }
                    case MapObjectType::Line:
                        DrawLineLabel(drawer, *object, info);
                        break;
                    default: {
                        const TLabelStyle* used = drawer.LabelStyle();
                        Point reference;
                        const bool hasReference =
                            used && used->once >= 1 && ReferencePoint(*object, iMap.ViewTransform(), reference);
                        DrawAreaLabel(drawer, *object, hasReference ? &reference : nullptr);
                        break;
                    }
                }
            }
        }
    }
}

void MapDrawer::UseLayout(LabelDrawer& drawer, int32_t flags) {
    // The engine outlives every drawing of its maps: a non-owning pointer to it.
    drawer.Layout(std::shared_ptr<MTextEngine>(std::shared_ptr<MTextEngine>(), &iMap.TextEngine()), flags);
}

int32_t MapDrawer::LayoutVariants(LabelDrawer& drawer, std::array<int32_t, 7>& variants) {
    using namespace LabelFlag;
    const TLabelStyle* style = drawer.LabelStyle();
    int32_t allowed = style ? style->flags & (Abbreviate | Condense | Wrap) : 0;
    if (style && style->position == LabelPosition::Icon) allowed &= ~Wrap;
    int32_t present = drawer.LayoutFlags();
    // A text wider than its wrap width is wrapped before anything is tried, and stays so.
    if (!(present & Wrap) && (allowed & Wrap) && style->wrapWidth > 0 && style->wrapWidth < drawer.Width()) {
        UseLayout(drawer, present | Wrap);
        present = drawer.LayoutFlags();
        allowed &= ~Wrap;
    }
    const int32_t kept = present & Wrap;
    static constexpr int32_t kOrder[] = {
        Abbreviate, Wrap, Wrap | Abbreviate, Condense | Abbreviate, Condense | Wrap, Condense | Wrap | Abbreviate};
    int32_t count = 0;
    variants[size_t(count++)] = present;
    for (const int32_t v : kOrder) {
        if (v & ~(allowed | kept)) continue;
        const int32_t flags = v | kept;
        bool seen = false;
        for (int32_t i = 0; i < count; ++i) seen = seen || variants[size_t(i)] == flags;
        if (!seen) variants[size_t(count++)] = flags;
    }
    return count;
}

}  // namespace OrvalisCore
