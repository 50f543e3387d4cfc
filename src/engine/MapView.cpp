// The view of a map: size, panning, centring, fitting, rotation, zoom and scale.

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "base/CoordSet.h"
#include "base/Geodesic.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/GraphicsContext.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

namespace {

// Arguments of view operations must be finite: NaN cannot be clamped.
void RequireFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) throw Result(ErrorCode::InvalidArgument);
}

// NaN fails both comparisons and comes back unchanged, while an infinite value is brought to the
// nearer bound.
double Clamp(double v, double low, double high) { return v < low ? low : (v > high ? high : v); }

// The view after a change, taken only when all its numbers stay finite (a translation of
// 1e300 map units is finite but leaves nothing to show).
void Commit(TViewTransform& view, const TViewTransform& changed) {
    // Both directions are checked because a matrix with finite numbers can have an inverse that
    // overflows, as when the scale is nearly zero.
    for (const TAffineTransform* t : {&changed.MapToDisplayTransform(), &changed.DisplayToMapTransform()})
        RequireFinite({t->a, t->b, t->c, t->d, t->tx, t->ty});
    view = changed;
}

// Longitude and latitude within the earth's range, else Result 15.
void RequireOnEarth(double lon, double lat) {
    // The range is written as a negated test so that NaN, which fails every comparison, is
    // rejected as well.
    if (!(-180 <= lon && lon <= 180 && -90 <= lat && lat <= 90)) throw Result(ErrorCode::InvalidArgument);
}

void TranslateView(TViewTransform& view, double dx, double dy) {
    TViewTransform moved = view;
    moved.Translate(dx, dy);
    Commit(view, moved);
}

// The bounding box of the set's points; false when it has none. Result 15 for a point
// that is not finite.
bool PointBounds(const TContourSet& set, RectFP& box) {
    bool any = false;
    for (const auto& contour : set.contours)
        for (const auto& p : contour) {
            RequireFinite({p.x, p.y});
            // The box is written only once a point is found, so a false result leaves the caller's
            // box untouched.
            if (!any) box = RectFP(p.x, p.y, p.x, p.y);
            box.Combine(PointFP(p.x, p.y));
            any = true;
        }
    return any;
}

}  // namespace

void CMap::UpdateScaleDenominator() {
    const double pixels = iViewTransform.PixelLength();
    const double millimetres = iPixelSize * kMillimetersPerPoint;
    // A map unit counts as 1000 millimetres, and the result is rounded to a thousandth. With 0.1
    // pixels to a unit and pixels of 0.25 mm, 1000000 / 0.1 / 0.25 / 1000 gives 40000.
    const double scale = std::floor(1000000.0 / pixels / millimetres + 0.5) / 1000;
    // A style is built for one scale, so it is dropped when the rounded scale differs and kept
    // otherwise.
    if (scale != iScaleDenominator) DropBuiltStyle();
    iScaleDenominator = scale;
}

void CMap::SetViewDimensions(int32_t width, int32_t height, GraphicsContext* before, GraphicsContext* after) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == iWidth && height == iHeight) return;
    PointFP centre(iWidth / 2.0, iHeight / 2.0);
    // The old middle must be converted before the size changes, and through the perspective that
    // belonged to the old size; the new middle is converted below through the new one.
    ToMapUnits(centre, CoordinateType::DisplayPixels, before);
    iWidth = width;
    iHeight = height;
    centre.x = Clamp(centre.x, iViewLimits.minX, iViewLimits.maxX);
    centre.y = Clamp(centre.y, iViewLimits.minY, iViewLimits.maxY);
    PointFP target(iWidth / 2.0, iHeight / 2.0);
    ToMapUnits(target, CoordinateType::DisplayPixels, after);
    // Both points are measured in the view as it still stands, so moving by their difference
    // brings the old middle to the new one. Going from 800 to 1000 pixels wide at one unit a pixel
    // moves the map by 100 units.
    TranslateView(iViewTransform, target.x - centre.x, target.y - centre.y);
    MakeContexts();
    iBitmapContext->SetColor(0xFFFFFFFF);
}

void CMap::RequireCentreInRange(const TViewTransform& view) const {
    PointFP centre;
    view.DisplayToMap(PointFP(iWidth / 2.0, iHeight / 2.0), centre, false);
    // The bounds reach half a unit past the int32 range on both sides, and the test is written so
    // that NaN fails it.
    constexpr double kLow = -2147483648.5, kHigh = 2147483647.5;
    if (!(kLow < centre.x && centre.x < kHigh && kLow < centre.y && centre.y < kHigh))
        throw Result(ErrorCode::InvalidArgument);
    // With a projection the centre must also have a place in degrees. Data may lie beyond
    // the earth's longitudes where the projection goes on (Mercator's x), so that is not
    // asked of it.
    if (iDataSet->Count() == 0 || !FirstDataBase().Projection()) return;
    double lon = 0, lat = 0;
    try {
        MapUnitsToDegrees(centre, lon, lat);
    } catch (const Result& result) {
        // A centre that the projection cannot place is reported as a bad argument of the move;
        // other failures pass through as they are.
        if (result.Code() == ErrorCode::ProjectionOverflow) throw Result(ErrorCode::InvalidArgument);
        throw;
    }
    if (!std::isfinite(lon) || !std::isfinite(lat)) throw Result(ErrorCode::InvalidArgument);
}

void CMap::MoveViewWithinRange(double dx, double dy) {
    TViewTransform moved = iViewTransform;
    moved.Translate(dx, dy);
    // The check runs on the moved copy, so a refused move leaves the view as it was.
    RequireCentreInRange(moved);
    Commit(iViewTransform, moved);
}

// Moves the map so that the place under the first point comes to where the second point is. Each
// point has its own coordinate type, and both are converted in the same, still unmoved view.
void CMap::Pan(double x1, double y1, int32_t type1, double x2, double y2, int32_t type2, GraphicsContext* context) {
    RequireFinite({x1, y1, x2, y2});
    if (type1 == CoordinateType::Degrees) RequireOnEarth(x1, y1);
    if (type2 == CoordinateType::Degrees) RequireOnEarth(x2, y2);
    PointFP p1(x1, y1);
    PointFP p2(x2, y2);
    ToMapUnits(p1, type1, context);
    ToMapUnits(p2, type2, context);
    // Finite input can still convert to something that is not finite, so the results are checked
    // again before they are subtracted.
    RequireFinite({p1.x, p1.y, p2.x, p2.y});
    MoveViewWithinRange(p2.x - p1.x, p2.y - p1.y);
}

void CMap::SetViewCenter(const Point2<double>& point, int32_t type, const Point2<double>& position, bool keepInside,
                         GraphicsContext* context) {
    RequireFinite({point.x, point.y, position.x, position.y});
    if (type == CoordinateType::Degrees) RequireOnEarth(point.x, point.y);
    PointFP p = point;
    ToMapUnits(p, type, context);
    if (keepInside) {
        // Only the point itself is kept within the limits; the edges of the view may still lie
        // beyond them.
        p.x = Clamp(p.x, iViewLimits.minX, iViewLimits.maxX);
        p.y = Clamp(p.y, iViewLimits.minY, iViewLimits.maxY);
    }
    // The position is a fraction of the view counted from its middle: (0, 0) is the middle, and x
    // = 0.25 in a view 800 pixels wide is pixel 600.
    PointFP target(iWidth * position.x + iWidth / 2.0, iHeight * position.y + iHeight / 2.0);
    ToMapUnits(target, CoordinateType::DisplayPixels, context);
    RequireFinite({p.x, p.y, target.x, target.y});
    MoveViewWithinRange(target.x - p.x, target.y - p.y);
}

void CMap::SetViewToContourSet(const TContourSet& set, double marginPixels, double minimumScaleDenominator,
                               bool keepInside, GraphicsContext* context) {
    RequireFinite({marginPixels, minimumScaleDenominator});
    // A failure part of the way leaves the view as it was.
    const TViewTransform view = iViewTransform;
    const double scale = iScaleDenominator;
    // The built style is held along with the scale it was built for. Zooming may drop it, and
    // restoring the scale alone would lose a style that still fits.
    const std::shared_ptr<CMapStyle> style = iMapStyle;
    try {
        FitView(set, marginPixels, minimumScaleDenominator, keepInside, context);
    } catch (...) {
        iViewTransform = view;
        iScaleDenominator = scale;
        iMapStyle = style;
        throw;
    }
}

// Centres the set's box, goes to 1:100000, measures the box in pixels there and zooms by the ratio
// to the view. The steps depend on this order, since each pixel measurement holds only for the
// view in which it is taken.
void CMap::FitView(const TContourSet& set, double marginPixels, double minimumScaleDenominator, bool keepInside,
                   GraphicsContext* context) {
    TContourSet display = set;
    ConvertGeometryCoords(display, CoordinateType::MapUnits, context);
    RectFP box;
    // A set without points leaves the view alone and is no error.
    if (!PointBounds(display, box)) return;
    // The map unit copy is kept because the other set is turned into pixels below, and those are
    // out of date after the next zoom.
    const TContourSet mapUnits = display;

    PointFP target((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2);
    if (keepInside) {
        target.x = Clamp(target.x, iViewLimits.minX, iViewLimits.maxX);
        target.y = Clamp(target.y, iViewLimits.minY, iViewLimits.maxY);
    }
    PointFP centre(iWidth / 2.0, iHeight / 2.0);
    ToMapUnits(centre, CoordinateType::DisplayPixels, context);
    TranslateView(iViewTransform, centre.x - target.x, centre.y - target.y);

    const double s0 = iScaleDenominator;
    const std::shared_ptr<CMapStyle> heldStyle = iMapStyle;
    if (iScaleDenominator != 100000) RotateAndZoom(0, iScaleDenominator / 100000, iWidth / 2.0, iHeight / 2.0);

    ConvertGeometryCoords(display, CoordinateType::DisplayPixels, context);
    RectFP pixels;
    PointBounds(display, pixels);
    // A single point, or a line straight along one axis, has no extent in some direction. One
    // pixel is added both ways so that the divisions below have no zero divisor.
    if (pixels.Width() <= 0 || pixels.Height() <= 0) {
        pixels.maxX += 1;
        pixels.maxY += 1;
    }
    // The margin is held to a quarter of the smaller side, so at least half of each side stays
    // usable: 500 asked for in an 800 by 600 view becomes 150 and leaves 500 by 300.
    const double margin = std::min({std::max(marginPixels, 0.0), iWidth / 4.0, iHeight / 4.0});
    const double fx = (iWidth - 2 * margin) / pixels.Width();
    const double fy = (iHeight - 2 * margin) / pixels.Height();
    // The smaller factor is the one at which both the width and the height fit.
    RotateAndZoom(0, std::min(fx, fy), iWidth / 2.0, iHeight / 2.0);
    // A very small box would zoom in too far, so the view goes back out to the denominator asked
    // for.
    if (minimumScaleDenominator > iScaleDenominator)
        RotateAndZoom(0, iScaleDenominator / minimumScaleDenominator, iWidth / 2.0, iHeight / 2.0);
    // Zooming away and back drops the style even if the scale ends where it began. The held style
    // then still fits and a rebuild is spared.
    if (iScaleDenominator == s0) iMapStyle = heldStyle;

    TContourSet centred = mapUnits;
    ConvertGeometryCoords(centred, CoordinateType::DisplayPixels, context);
    RectFP last;
    PointBounds(centred, last);
    // Under perspective the middle of the box in map units need not be the middle of its image, so
    // the view is centred once more on the box as displayed.
    SetViewCenter(PointFP((last.minX + last.maxX) / 2, (last.minY + last.maxY) / 2), CoordinateType::DisplayPixels,
                  PointFP(0, 0), keepInside, context);
}

void CMap::SetViewToLimits(GraphicsContext* context) {
    if (iWidth <= 0 || iHeight <= 0) return;
    SetViewToContourSet(TContourSet(iViewLimits, CoordinateType::MapUnits), 0, 500, true, context);
}

void CMap::RotateAndZoom(double angle, double factor, double x, double y) {
    RequireFinite({angle, factor, x, y});
    // Factors up to 1e-7, zero and negative ones included, mean no zoom; the rotation is still
    // applied.
    if (factor <= 1e-7) {
        factor = 1;
    } else if (factor != 1) {
        const double s = iScaleDenominator;
        // A factor above 1 lowers the denominator. At 10000 with a minimum of 5000, a factor of 4
        // would give 2500, so it is cut to 10000 / 5000 = 2.
        if (s / factor < iMinScaleDenominator)
            factor = s / iMinScaleDenominator;
        else if (s / factor > iMaxScaleDenominator)
            factor = s / iMaxScaleDenominator;
    }
    if (angle == 0 && factor == 1) return;
    TViewTransform changed = iViewTransform;
    changed.RotateAndScaleAbout(angle, factor, x, y);
    Commit(iViewTransform, changed);
    // Rotation alone does not touch the scale, so the built style survives it.
    if (factor != 1) UpdateScaleDenominator();
}

void CMap::SetRotation(double angle) { SetRotationAbout(angle, iWidth / 2.0, iHeight / 2.0); }

void CMap::SetRotationAbout(double angle, double x, double y) {
    RequireFinite({angle, x, y});
    TViewTransform changed = iViewTransform;
    changed.SetRotation(angle, x, y);
    Commit(iViewTransform, changed);
}

double CMap::RotationRadians() const { return iViewTransform.Rotation(); }

double CMap::RotationDegrees() const { return iViewTransform.Rotation() * 57.29577951308232; }

void CMap::SetScaleDenominator(double scale) {
    RequireFinite({scale});
    // A scale of zero gives a factor that is not finite, which RotateAndZoom rejects; a negative
    // scale gives a negative factor, which it treats as no zoom.
    if (scale != iScaleDenominator) RotateAndZoom(0, iScaleDenominator / scale, iWidth / 2.0, iHeight / 2.0);
}

void CMap::SetScaleDenominatorInView(double scale, GraphicsContext* context) {
    RequireFinite({scale});
    const double measured = GetScaleDenominatorInView(context);
    RequireFinite({measured});
    // The scale measured at the centre can differ from the nominal one, so the nominal one is
    // corrected by their ratio. With 50000 nominal, 40000 measured and 20000 wanted, the target is
    // 25000. The lower bound keeps the divisor above zero.
    const double target = iScaleDenominator * scale / std::max(measured, 1e-6);
    if (target != iScaleDenominator) RotateAndZoom(0, iScaleDenominator / target, iWidth / 2.0, iHeight / 2.0);
}

void CMap::SetPerspectiveScaleDenominator(GraphicsContext* context, double scale) {
    RequireFinite({scale});
    if (context && context->IsPerspective() && iWidth > 0) {
        Point left(0, iHeight / 2);
        Point right(iWidth, iHeight / 2);
        if (context->ProjectIntPoint(left, 0) != 0 || context->ProjectIntPoint(right, 0) != 0)
            throw Result(35);
        // The ratio compares the projected length of the middle row with its length on the
        // display: 1000 for a row of 800 gives 1.25, and a scale of 10000 becomes 12500. A ratio
        // that is not positive leaves the scale as given.
        const double e = double(int64_t(right.x) - left.x) / iWidth;
        if (e > 0) scale *= e;
    }
    SetScaleDenominator(scale);
}

void CMap::SetScaleLimits(double minimum, double maximum) {
    RequireFinite({minimum, maximum});
    // A maximum of zero or less stands for the highest limit. The current scale is not moved into
    // new limits here; they take effect at the next zoom.
    if (maximum <= 0) maximum = 1e9;
    minimum = std::min(std::max(minimum, 100.0), 1e9);
    maximum = std::min(std::max(maximum, minimum), 1e9);
    iMinScaleDenominator = minimum;
    iMaxScaleDenominator = maximum;
}

double CMap::ScaleDenominatorFromZoom(double zoom, int32_t tileSizePixels) const {
    const double w = tileSizePixels * iPixelSize / kPointsPerMeter;
    // At zoom z the equator spans 2^z tiles, so each level halves the denominator. A negative zoom
    // counts as 0.
    return kEquatorMeters / std::pow(2.0, std::max(zoom, 0.0)) / w;
}

double CMap::ZoomFromScaleDenominator(double scale, int32_t tileSizePixels) const {
    const double w = tileSizePixels * iPixelSize / kPointsPerMeter;
    // Inverts ScaleDenominatorFromZoom: dividing by the natural logarithm of 2 makes the logarithm
    // one to base 2. The result is fractional and can be negative for very large denominators.
    return std::log(kEquatorMeters / (w * std::max(1.0, scale))) / 0.69314718;
}

void CMap::SetScaleToZoomLevel(int32_t tileSizePixels) {
    const double zoom = ZoomFromScaleDenominator(iScaleDenominator, tileSizePixels);
    RequireFinite({zoom});
    // Rounds to the nearest whole level, halves away from zero, before limiting it: 13.5 becomes
    // 14, and 23.2 becomes 21.
    const double z = Clamp(zoom >= 0 ? std::floor(zoom + 0.5) : std::ceil(zoom - 0.5), 0, 21);
    const double target = ScaleDenominatorFromZoom(z, tileSizePixels);
    if (target != iScaleDenominator) SetScaleDenominator(target);
}

// Measures the scale at the middle of the view by comparing a short north-south segment's length
// on the earth with its length on the display, perspective included.
double CMap::GetScaleDenominatorInView(GraphicsContext* context) const {
    CMapDataBase& first = FirstDataBase();
    auto toDegrees = [&](double x, double y) {
        PointFP p(x, y);
        ToMapUnits(p, CoordinateType::DisplayPixels, context);
        PointFP d;
        first.MapUnitsToDegrees(p, d.x, d.y);
        return d;
    };
    const PointFP centre = toDegrees(iWidth / 2.0, iHeight / 2.0);
    double low = 0;
    double high = 0;
    bool firstCorner = true;
    for (const PointFP corner : {PointFP(0, 0), PointFP(iWidth, 0), PointFP(0, iHeight), PointFP(iWidth, iHeight)}) {
        const PointFP d = toDegrees(corner.x, corner.y);
        low = firstCorner ? d.y : std::min(low, d.y);
        high = firstCorner ? d.y : std::max(high, d.y);
        firstCorner = false;
    }
    // The segment reaches 0.005 degrees either way but stays within the latitudes of the view's
    // corners. The clamp keeps it from passing a pole: a centre at 90 gives at most 89.99 to 90.
    const double lat = Clamp(centre.y, -89.995, 89.995);
    const double top = std::min(high, lat + 0.005);
    const double bottom = std::max(low, lat - 0.005);
    auto toPixels = [&](double lon, double latitude) {
        PointFP map;
        first.DegreesToMapUnits(lon, latitude, map);
        PointFP display;
        if (context) {
            iViewTransform.MapToDisplay(map, display, false);
            if (context->ProjectPoint(display, 0) != 0) throw Result(ErrorCode::ProjectionOverflow);
        } else {
            iViewTransform.MapToDisplay(map, display, false);
        }
        return display;
    };
    const PointFP a = toPixels(centre.x, top);
    const PointFP b = toPixels(centre.x, bottom);
    // Pixels times the pixel size gives points, 72 to the inch: 144 pixels of one point each are 2
    // inches, which are then turned into metres.
    const double onDisplay = std::hypot(a.x - b.x, a.y - b.y) * iPixelSize / 72 / kInchesPerMeter;
    const double xs[2] = {centre.x, centre.x};
    const double ys[2] = {top, bottom};
    CoordSet segment;
    segment.x = xs;
    segment.y = ys;
    segment.stride = sizeof(double);
    segment.count = 2;
    double length = 0;
    GeodesicAreaAndLengthOfCoords(segment, true, nullptr, &length);
    // If the segment has no length on the display the quotient is not finite, which
    // SetScaleDenominatorInView checks before using it.
    return length / onDisplay;
}

void CMap::SetPixelSize(double points) {
    RequireFinite({points});
    iPixelSize = Clamp(points, 1.0 / 256, 256);
    // The view transform stays as it is, so the same map fills the same pixels; only the
    // denominator changes, with larger pixels giving a smaller one.
    UpdateScaleDenominator();
}

void CMap::SetLabelUpVector(const Point2<double>& vector) {
    if (vector.x == 0 && vector.y == 0) {
        iLabelUpVector = {0, 1};
        return;
    }
    const double length = std::hypot(vector.x, vector.y);
    // The vector is stored with length 1, so (3, 4) becomes (0.6, 0.8). A NaN length fails this
    // test and takes the (1, 0) branch, while an infinite length is rejected.
    if (length > 0 && std::isfinite(length))
        iLabelUpVector = {vector.x / length, vector.y / length};
    else if (!(length > 0))
        iLabelUpVector = {1, 0};
    else
        throw Result(ErrorCode::InvalidArgument);
}

}  // namespace OrvalisCore
