#pragma once
// The transform between a map's integer coordinates and the display. Display coordinates
// are in units of 1/64 pixel (display units) or in pixels; each conversion takes a flag
// that says which. Map coordinates have f fractional bits (2^f units per map unit).

#include <cstdint>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/AffineTransform.h"

namespace OrvalisCore {

class MWritableContour;

// How contours are brought to whole display units: as drawn (truncated toward zero, or rounded
// half away from zero), or steadily (rounded down, or to nearest with halves up): one rule on
// either side of the picture's edge lines (see ForEachDisplayPoint).
enum class DisplayRounding { Drawn, Steady };

class TViewTransform {
public:
    explicit TViewTransform(int32_t fractionalBits = 0, const TAffineTransform* initial = nullptr);

    // Throws Result 12 when the transform has no inverse, leaving this unchanged.
    void Set(int32_t fractionalBits, const TAffineTransform* transform);
    // Recomputes the inverse, the point step and the pixel length; returns the pixel length.
    double Update();

    void MapToDisplay(const PointFP& map, PointFP& display, bool displayUnits) const;
    // Rounded half away from zero; Result 17 when a result lies outside int32.
    void MapPointToDisplay(const Point& map, Point& display, bool displayUnits) const;
    void DisplayToMap(const PointFP& display, PointFP& map, bool displayUnits) const;
    void DisplayPointToMap(const Point& display, Point& map, bool displayUnits) const;
    // The bounds of the four converted corners.
    void DisplayRectToMap(const Rect& display, Rect& map, bool displayUnits) const;
    void DisplayRectToMapFP(const RectFP& display, RectFP& map, bool displayUnits) const;
    void MapRectToDisplay(const Rect& map, Rect& display, bool displayUnits) const;
    void MapRectToDisplayFP(const RectFP& map, RectFP& display, bool displayUnits) const;
    // Converts a contour in place from map coordinates to display units. When a map unit
    // is smaller than a pixel, points closer than the point step to the last kept point
    // are dropped (never the last point, a control point or the point after one) and the
    // kept ones are truncated toward zero (rounded down when steady).
    void TransformContour(MWritableContour& contour, DisplayRounding rounding = DisplayRounding::Drawn) const;

    // View changes; centres are in pixels. Each throws Result 12 and changes nothing when
    // the result would have no inverse.
    void RotateAndScaleAbout(double angle, double scale, double x, double y);
    // The direction of the map's x axis on the display, in radians.
    double Rotation() const;
    void SetRotation(double angle, double x, double y);
    void Scale(double factor);
    void TranslateDisplay(double dx, double dy, bool displayUnits);
    // Moves the map by (dx, dy) map coordinates before the map-to-display transform.
    void Translate(double dx, double dy);

    const TAffineTransform& MapToDisplayTransform() const { return iMapToDisplay; }
    const TAffineTransform& DisplayToMapTransform() const { return iDisplayToMap; }
    int32_t PointStep() const { return iPointStep; }
    // The length in pixels of one map unit (2^f map coordinate units).
    double PixelLength() const { return iPixelLength; }
    int32_t FractionalBits() const { return iFractionalBits; }

private:
    // Makes the transform current together with everything derived from it.
    void Commit(const TAffineTransform& mapToDisplay);

    TAffineTransform iMapToDisplay;
    TAffineTransform iDisplayToMap;
    int32_t iPointStep = 1;
    double iPixelLength = 1.0 / 64;
    int32_t iFractionalBits = 0;
};

}  // namespace OrvalisCore
