#pragma once
// What the style sheets and the map drawing read of a map view. The map itself lives in
// the engine, above these libraries; it implements this interface so that they can take
// it without knowing the engine.

#include <cstdint>
#include <functional>
#include <memory>

#include "base/Point.h"
#include "base/Rect.h"
#include "graphics/Color.h"

namespace OrvalisCore {

class Bitmap;
class C32BitColorBitmapGraphicsContext;
class CMapDataBaseArray;
class CMapStyle;
class CIcon;
class MapObject;
struct TObjectStyle;
class CThreadSafeIconList;
class GraphicsContext;
class MDrawingResources;
class MTextEngine;
class TViewTransform;

// A direction in three dimensions.
struct TVector3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

class MMapView {
public:
    virtual ~MMapView() = default;

    // The shared engine, as drawing resources and as the engine of fonts and text.
    virtual std::shared_ptr<MDrawingResources> DrawingResources() const = 0;
    virtual MTextEngine& TextEngine() const = 0;
    // The map databases shown; the first one gives the projection.
    virtual CMapDataBaseArray& DataSet() const = 0;
    // Map units to display units of 1/64 pixel.
    virtual const TViewTransform& ViewTransform() const = 0;
    // The display size in pixels.
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // The drawing target of the view's size, and the contexts that test label overlaps and
    // drawing order against it (null while the map has none).
    virtual C32BitColorBitmapGraphicsContext& BitmapContext() const = 0;
    virtual GraphicsContext* LabelTestContext() const = 0;
    virtual GraphicsContext* ZTestContext() const = 0;
    // The size of one display pixel in points.
    virtual double PixelSize() const = 0;
    // The scale denominator of the view.
    virtual double ScaleDenominator() const = 0;
    // Display pixels per metre on the ground at that scale.
    virtual double PixelsPerMeter() const = 0;
    // The up direction of labels not laid along a path (unit length).
    virtual Point2<double> LabelUpVector() const = 0;
    // The light that shades drawn features, and the direction features raised above the
    // ground are offset in (its x and y scaled by the view).
    virtual const TVector3& LightVector() const = 0;
    virtual const TVector3& HeightVector() const = 0;
    // The icons the map's styles share.
    virtual const std::shared_ptr<CThreadSafeIconList>& IconList() const = 0;
    // The style the map is drawn with, built for the view; null while the map has none.
    virtual std::shared_ptr<CMapStyle> MapStyle() const { return nullptr; }
    // The icon an object shows under its style, and the colour to draw it in. Here the
    // style's own icon and colour; a map looks up the icons that attributes name.
    virtual std::shared_ptr<CIcon> IconForObject(const MapObject& object, const TObjectStyle& style,
                                                 TColor& color) const;
    // Whether the first database has a "map-extent" layer: the background outside the
    // map's extent is then painted in the border paint.
    virtual bool HasMapExtentLayer() const { return false; }
    // The rectangle in map units the view is kept inside (empty: none).
    virtual RectFP ViewLimits() const { return RectFP(); }
    // The map units the view's corners cover, each corner first taken back through the
    // perspective context when one is given; empty for a view that does not know them.
    virtual RectFP ViewBoundsInMapUnits(GraphicsContext* perspective) const;
    // Hands the bitmap and top-left point of every enabled notice drawn with the map, in
    // key order, to the function; the bitmap may be null. Nothing without notices.
    virtual void ForEachNoticeDrawnWithMap(const std::function<void(const Bitmap*, const Point&)>&) const {}
};

}  // namespace OrvalisCore
