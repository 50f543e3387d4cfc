// What a map view answers when the map has nothing better.

#include "style/MapView.h"

#include "style/ObjectStyle.h"

namespace OrvalisCore {

std::shared_ptr<CIcon> MMapView::IconForObject(const MapObject&, const TObjectStyle& style, TColor& color) const {
    color = style.iconColor;
    return style.icon;
}

RectFP MMapView::ViewBoundsInMapUnits(GraphicsContext*) const { return RectFP(); }

}  // namespace OrvalisCore
