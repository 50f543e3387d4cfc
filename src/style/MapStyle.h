#pragma once
// The built style of a map for one scale: its layers in document order, the map's border
// and background paints, named icons, paint servers and texts, and the route-vector
// symbol drawn once. Style sheets fill it, the map finishes it, and from then on it is
// only read, shared with the drawing.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/Rect.h"
#include "base/String.h"
#include "graphics/Bitmap.h"
#include "graphics/GraphicsContext.h"
#include "style/LayerStyle.h"

namespace OrvalisCore {

class CIcon;
class CMapDrawParam;
class MDrawingResources;
class PaintServer;
class TBlendStyleSet;

class CMapStyle {
public:
    CMapStyle() = default;
    virtual ~CMapStyle() = default;
    CMapStyle(const CMapStyle&) = delete;
    CMapStyle& operator=(const CMapStyle&) = delete;

    // The style an object is drawn with, or null. Null too when the draw parameters switch
    // objects off. Layers of the object's layer name are tried in order, those the draw
    // parameters disable passed over; a layer whose conditions all fail hands on to the
    // next of that name.
    const TObjectStyle* FindObjectStyle(const CMapDrawParam* param, uint64_t id, int32_t kind,
                                        const MString& layerName, uint32_t featureInfo,
                                        const MString& stringAttributes) const;

    // Keeps the first text given for an id.
    void AddNamedText(const MString& id, const MString& text);
    const String* FindNamedText(const MString& id) const;

    // Blends the border paint by the "map-border" entry, the background by "map-extent",
    // then every layer; each label style shared by several styles once. An empty set
    // changes nothing.
    void Blend(const TBlendStyleSet& set);

    // Draws the icon of the first "route-vector" line style into the route-vector bitmap,
    // as large as the icon's bounds. Without such a style or icon the bitmap stays empty.
    // Result 10 when the bounds exceed 32767 pixels a side or 2^26 pixels.
    void DrawRouteVector(const std::shared_ptr<MDrawingResources>& engine);
    const OrvalisCore::Bitmap& RouteVectorBitmap() const { return iRouteVectorBitmap; }
    const Rect& RouteVectorBounds() const { return iRouteVectorBounds; }

    int32_t scale = 0;
    int32_t metresPerPixel = 1;
    // The largest layer extent, in whole pixels rounded up and in map units.
    int32_t largestExtent = 0;
    int32_t largestExtentInMapUnits = 0;
    TPaint border{0xFFD3D3D3, nullptr};
    TPaint background{0xFFE6D8AD, nullptr};
    // One of the layers, or null.
    TLayerStyle* landLayer = nullptr;
    String defaultLabelFormat;
    std::vector<std::unique_ptr<TLayerStyle>> layers;
    std::vector<std::shared_ptr<CIcon>> icons;
    std::vector<std::shared_ptr<PaintServer>> paintServers;
    // Index of the first road layer, -1 for none.
    int32_t firstRoadLayer = -1;
    bool gl = false;

private:
    // Compared code unit by code unit.
    std::map<String, String, std::less<>> iNamedTexts;
    OrvalisCore::Bitmap iRouteVectorBitmap;
    Rect iRouteVectorBounds;
};

}  // namespace OrvalisCore
