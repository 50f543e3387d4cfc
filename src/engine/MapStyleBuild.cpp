// The map's style: building it from the style sheets and variables, keeping it, and the
// operations that replace what it is built from.

#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "base/InputStream.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/StyleEntities.h"
#include "graphics/GraphicsContext.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"
#include "style/StyleSheetHandler.h"

namespace OrvalisCore {

namespace {

bool IsXmlCode(uint32_t code) { return code >= ErrorCode::XmlFirst && code <= ErrorCode::XmlLast; }

// An XML code carrying the place the report gives.
uint32_t PlacedXmlCode(uint32_t code, const XmlErrorPosition& place) {
    return (code & 0xFF000000) | PackedPlace(uint64_t(place.lineNumber), uint64_t(place.columnNumber));
}

TLayerStyle* FindLayer(CMapStyle& style, const char16_t* name) {
    for (const auto& layer : style.layers)
        if (layer->name == Text(name)) return layer.get();
    return nullptr;
}

// The smallest int32 not below v; Result 10 beyond the range (v comes from the sheets).
int32_t CeilChecked(double v) { return RoundChecked(std::ceil(v), ErrorCode::Corrupt); }

}  // namespace

std::shared_ptr<CMapStyle> CMap::BuildMapStyle(TStyleSheetErrorReport* report, bool check) {
    const double scale = iStyleScale != 0 ? iStyleScale : iScaleDenominator;
    iStyleVariables.SetVariable(String(Text(u"scale")), String(fmt::format("{}", Round64(scale)).c_str()));
    const double zoom = ZoomFromScaleDenominator(scale, 256);
    iStyleVariables.SetVariable(String(Text(u"zoom")), String(fmt::format("{}", Round64(zoom)).c_str()));
    iStyleVariables.SetVariable(String(Text(u"night")), NightMode() ? Text(u"1") : Text(u""));
    const std::string entities = StyleEntityText(iStyleVariables);

    auto style = std::make_shared<CMapStyle>();
    TExpressionValue gl;
    if (iStyleVariables.FindByName(Text(u"GL"), gl, nullptr, 0) && std::isfinite(gl.number) &&
        std::trunc(gl.number) != 0)
        style->gl = true;
    if (report) *report = TStyleSheetErrorReport();

    TStyleSheetOptions options;
    options.variables = &iStyleVariables;
    options.scaleDenominator = iStyleScale;
    options.applyTests = !check;
    options.entityText = entities.c_str();
    for (const StyleSheetData& sheet : iStyleSheets) {
        // A new map holds one empty sheet: no sheet yet, not a malformed one.
        if (sheet.text.empty()) continue;
        MemoryInputStream stream(sheet.text.data(), sheet.text.size());
        XmlErrorPosition place;
        try {
            ReadStyleSheet(*this, *style, stream, options, &place);
        } catch (const Result& result) {
            // The reader's own rejections come without their place; every XML code is
            // given the place the parse reports.
            if (report) *report = place;
            if (IsXmlCode(result.Code())) throw Result(PlacedXmlCode(result.Code(), place));
            throw;
        }
    }

    style->scale = RoundChecked(iScaleDenominator, ErrorCode::Overflow);
    style->metresPerPixel = RoundChecked(1 / iViewTransform.PixelLength(), ErrorCode::Overflow);
    double margin = 0;
    for (const auto& layer : style->layers) margin = std::max(margin, layer->largestExtent);
    style->largestExtent = CeilChecked(margin);
    PointFP a, b;
    iViewTransform.DisplayToMap(PointFP(iWidth / 2, iHeight), a, false);
    iViewTransform.DisplayToMap(PointFP(iWidth / 2 + 1, iHeight), b, false);
    style->largestExtentInMapUnits = CeilChecked(std::hypot(b.x - a.x, b.y - a.y) * margin);

    if (!style->landLayer) style->landLayer = FindLayer(*style, u"outline");
    if (!iOutlineHasUntypedObject && style->landLayer) {
        if (TLayerStyle* extent = FindLayer(*style, u"map-extent")) extent->style.fill = style->landLayer->style.fill;
    }
    style->DrawRouteVector(iEngine);
    style->Blend(iBlendStyle);
    return style;
}

void CMap::EnsureMapStyle(TStyleSheetErrorReport* report) {
    if (iMapStyle) return;
    iMapStyle = BuildMapStyle(report, false);
    if (const TLayerStyle* outline = FindLayer(*iMapStyle, u"outline")) iOutlineColor = outline->style.fill.color;
}

const CMapStyle& CMap::MapStyle() {
    EnsureMapStyle();
    return *iMapStyle;
}

std::shared_ptr<CMapStyle> CMap::SharedMapStyle() {
    EnsureMapStyle();
    return iMapStyle;
}

TColor CMap::OutlineLayerColor() {
    EnsureMapStyle();
    return iOutlineColor;
}

void CMap::SetStyleSheets(const std::vector<StyleSheetData>* sheets, const VariableDictionary* variables,
                          const TBlendStyleSet* blendStyle, TStyleSheetErrorReport* report) {
    if (!sheets && !variables && !blendStyle) return;
    std::lock_guard lock(iMutex);
    if (sheets && sheets != &iStyleSheets) iStyleSheets = *sheets;
    if (variables && variables != &iStyleVariables) iStyleVariables = *variables;
    if (blendStyle && blendStyle != &iBlendStyle) iBlendStyle = *blendStyle;
    // Every element of every sheet is read once, whatever its scale, to find errors.
    BuildMapStyle(report, true);
    DropBuiltStyle();
    EnsureMapStyle(report);
}

bool CMap::SetStyleVariable(const String& name, const MString& value) {
    const String* old = iStyleVariables.Find(name);
    // The same text, or an empty one (a removal) for a variable there is not, changes
    // nothing and keeps the built style.
    if (old ? *old == value : value.IsEmpty()) return false;
    iStyleVariables.SetVariable(name, value);
    DropBuiltStyle();
    return true;
}

bool CMap::SetStyleVariableInt(const String& name, int32_t value) {
    return SetStyleVariable(name, String(fmt::format("{}", value).c_str()));
}

void CMap::SetStyleScale(double scale) {
    // The scale is written into the sheets as an integer.
    if (!FitsInt32(scale)) throw Result(ErrorCode::InvalidArgument);
    if (scale == iStyleScale) return;
    iStyleScale = scale;
    DropBuiltStyle();
}

std::shared_ptr<CMapStyle> CMap::GetMapStyleForScale(GraphicsContext* context, double scaleDenominator,
                                                     double styleScale, TStyleSheetErrorReport* report) {
    std::lock_guard lock(iMutex);
    // The view is put back exactly as it was, not zoomed back, so that no rounding of a
    // zoom there and back moves it.
    const TViewTransform view = iViewTransform;
    const double scale = iScaleDenominator;
    const double oldStyleScale = iStyleScale;
    std::shared_ptr<CMapStyle> style;
    try {
        if (scaleDenominator != iScaleDenominator)
            RotateAndZoom(0, iScaleDenominator / scaleDenominator, iWidth / 2.0, iHeight / 2.0);
        SetStyleScale(styleScale);
        if (context && context->IsPerspective() && iWidth > 0)
            SetPerspectiveScaleDenominator(context, iScaleDenominator);
        style = BuildMapStyle(report, false);
    } catch (...) {
        iViewTransform = view;
        if (iScaleDenominator != scale) DropBuiltStyle();
        iScaleDenominator = scale;
        SetStyleScale(oldStyleScale);
        throw;
    }
    iViewTransform = view;
    if (iScaleDenominator != scale) DropBuiltStyle();
    iScaleDenominator = scale;
    SetStyleScale(oldStyleScale);
    return style;
}

const TObjectStyle* CMap::FindObjectStyle(const CMapDrawParam* param, uint64_t id, int32_t kind,
                                          const MString& layerName, uint32_t featureInfo,
                                          const MString& stringAttributes) {
    if (param && !param->drawObjects) return nullptr;
    EnsureMapStyle();
    return iMapStyle->FindObjectStyle(param, id, kind, layerName, featureInfo, stringAttributes);
}

}  // namespace OrvalisCore
