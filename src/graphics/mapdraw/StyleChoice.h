#pragma once
// Which style a stored object is drawn with: the one of its number in its layer (the
// layer's own, then its conditions'), and of that style the line of its form.

#include <cstdint>

#include "mapdata/FeatureInfo.h"
#include "style/LayerStyle.h"
#include "style/LineStyle.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

inline const TObjectStyle& StyleOf(const TLayerStyle& layer, uint64_t s) {
    return s == 0 ? layer.style : layer.Conditions()[s - 1]->style;
}

// The line a route of that kind (a bridge, a tunnel or neither) is drawn with.
inline const TLineStyle& LineFor(const TObjectStyle& style, FeatureInfo info) {
    if (info.IsBridge()) return style.bridge.line;
    if (info.IsTunnel()) return style.tunnel.line;
    return style.line;
}

}  // namespace OrvalisCore
