/*
 * Resolves an object to its style across the map's layers, keeps texts by id and blends the
 * colours of the whole map. Layer order decides the lookup: the first enabled layer of the right
 * name that yields a style wins.
 */
#include "style/MapStyle.h"

#include "graphics/BlendStyle.h"
#include "style/MapDrawParam.h"

namespace OrvalisCore {

const TObjectStyle* CMapStyle::FindObjectStyle(const CMapDrawParam* param, uint64_t id, int32_t kind,
                                               const MString& layerName, uint32_t featureInfo,
                                               const MString& stringAttributes) const {
    if (param && !param->drawObjects) return nullptr;
    for (const auto& layer : layers) {
        if (!(layer->name == layerName)) continue;
        if (param && !param->LayerIsEnabled(layer->name)) continue;
        if (const TObjectStyle* style = layer->FindObjectStyle(id, kind, layerName, featureInfo, stringAttributes))
            return style;
    }
    return nullptr;
}

void CMapStyle::AddNamedText(const MString& id, const MString& text) {
    // emplace alone would also keep the first text; searching beforehand spares building two
    // Strings for a known id.
    if (iNamedTexts.find(id) == iNamedTexts.end()) iNamedTexts.emplace(String(id), String(text));
}

const String* CMapStyle::FindNamedText(const MString& id) const {
    auto i = iNamedTexts.find(id);
    return i == iNamedTexts.end() ? nullptr : &i->second;
}

void CMapStyle::Blend(const TBlendStyleSet& set) {
    if (set.empty()) return;
    if (const TBlendStyle* entry = set.Find(Text(u"map-border"))) BlendPaint(border, entry->fill);
    if (const TBlendStyle* entry = set.Find(Text(u"map-extent"))) BlendPaint(background, entry->fill);
    // One set serves all layers, since a label shared between layers would otherwise be blended
    // again in each.
    TBlendedLabels done;
    for (auto& layer : layers) layer->Blend(set, done);
}

}  // namespace OrvalisCore
