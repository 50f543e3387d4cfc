// Geometry operations on map objects: centres and measures through the object's
// projection, clipping to query regions, and replacements or in-place changes of the
// geometry that keep the object's identity.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/ClipRegion.h"
#include "geometry/ClipToRect.h"
#include "geometry/Projection.h"
#include "geometry/ViewTransform.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

// Runs a measure, turning whatever it throws into the error code.
template <class T, class F>
T Measured(int32_t& error, T fallback, F&& measure) {
    // Cleared first, so a caller that reuses one error variable does not see an earlier failure.
    // After a throw the caller gets the fallback, such as 0.0 for an area, and only error tells
    // that from a true zero.
    error = 0;
    try {
        return measure();
    } catch (...) {
        error = int32_t(CurrentExceptionCode());
        return fallback;
    }
}

const Projection& RequireProjection(const Projection* projection) {
    if (!projection) throw Result(ErrorCode::NoProjection);
    return *projection;
}

PointFP ToDegrees(const Projection& projection, double x, double y) {
    PointFP degrees;
    projection.MapUnitsToDegrees(PointFP(x, y), degrees);
    return degrees;
}

}  // namespace

// A line's centre lies on the line, halfway along it: with a length of 10 it is the point at
// distance 5, even where the line bends back on itself. For a point object distance 0 gives its
// position; polygons and rasters use the centroid.
PointFP MapObject::Center() const {
    switch (Type()) {
        case MapObjectType::Point:
            return PointAtDistance(0);
        case MapObjectType::Line:
            return PointAtDistance(Length() / 2);
        default:
            return Centroid();
    }
}

PointFP MapObject::CenterInDegrees(int32_t& error) const { return CenterInDegrees(Projection().get(), error); }

PointFP MapObject::CenterInDegrees(const OrvalisCore::Projection* projection, int32_t& error) const {
    return Measured(error, PointFP(), [&] {
        const PointFP centre = Center();
        return ToDegrees(RequireProjection(projection), centre.x, centre.y);
    });
}

RectFP MapObject::BoundsInDegrees(int32_t& error) const { return BoundsInDegrees(Projection().get(), error); }

// Each point is converted by itself, since the corners of a map-unit rectangle need not convert to
// the corners of the degree rectangle. Control points of curves count too, so the result can be
// larger than the drawn shape.
RectFP MapObject::BoundsInDegrees(const OrvalisCore::Projection* projection, int32_t& error) const {
    return Measured(error, RectFP(), [&] {
        const OrvalisCore::Projection& p = RequireProjection(projection);
        RectFP bounds;
        bool first = true;
        for (size_t i = 0; i < ContourCount(); ++i) {
            const ContourView contour = Contour(i);
            for (size_t j = 0; j < contour.PointCount(); ++j) {
                const OutlinePoint point = contour.Point(j);
                const PointFP d = ToDegrees(p, point.x, point.y);
                // The first point sets all four sides, so the default value of bounds never mixes
                // in: (10, 50) followed by (12, 49) gives 10, 49, 12, 50.
                if (first) {
                    bounds = RectFP(d.x, d.y, d.x, d.y);
                    first = false;
                } else {
                    bounds.Combine(d);
                }
            }
        }
        return bounds;
    });
}

double MapObject::AreaInSquareMeters(int32_t& error) const { return AreaInSquareMeters(Projection().get(), error); }

double MapObject::AreaInSquareMeters(const OrvalisCore::Projection* projection, int32_t& error) const {
    return Measured(error, 0.0, [&] {
        double area = 0;
        GetGeodesicAreaAndLength(RequireProjection(projection), &area, nullptr);
        return std::fabs(area);
    });
}

double MapObject::LengthInMeters(int32_t& error) const { return LengthInMeters(Projection().get(), error); }

double MapObject::LengthInMeters(const OrvalisCore::Projection* projection, int32_t& error) const {
    return Measured(error, 0.0, [&] {
        double length = 0;
        GetGeodesicAreaAndLength(RequireProjection(projection), nullptr, &length);
        return length;
    });
}

// On failure the caller gets the geometry in map units with error set, so it must look at error or
// at coordinateType before it reads the numbers as degrees.
TContourSet MapObject::GeometryInDegrees(int32_t& error) const {
    const bool closed = Type() == MapObjectType::Polygon || Type() == MapObjectType::Array;
    TContourSet set(*this, CoordinateType::MapUnits, closed);
    error = 0;
    try {
        // Converted into a copy, so that a failure leaves the set whole in map units.
        TContourSet degrees = set;
        const OrvalisCore::Projection& projection = RequireProjection(Projection().get());
        for (std::vector<OutlinePointFP>& contour : degrees.contours) {
            for (OutlinePointFP& p : contour) {
                const PointFP d = ToDegrees(projection, p.x, p.y);
                p.x = d.x;
                p.y = d.y;
            }
        }
        degrees.coordinateType = CoordinateType::Degrees;
        return degrees;
    } catch (...) {
        error = int32_t(CurrentExceptionCode());
    }
    return set;
}

// Clipping

std::unique_ptr<CBasicMapObject> MapObject::NewReplacement(MapObjectType type) const {
    // Carries over layer, identifier, user data, feature info and attributes but no contours; the
    // caller adds those. The shared identifier lets the result stand in for this object.
    auto object = MakeBasicMapObject(LayerName(), type, Projection(), Id(), UserData());
    object->SetFeatureInfo(GetFeatureInfo());
    object->SetStringAttributes(StringAttributes());
    return object;
}

// The result follows the rule of all the clipping methods here: false means the object is to be
// used unchanged, true means that out takes its place, and true with an empty out that nothing is
// left. A single-contour line that the clip broke apart is the special case: with extra, the
// pieces become objects under the same identifier; without it, keepSplitLines leaves the line
// whole, and otherwise the pieces become contours of one replacement.
bool MapObject::TakeClipped(Outline&& pieces, std::unique_ptr<MapObject>& out,
                            std::vector<std::unique_ptr<MapObject>>* extra, bool keepSplitLines) const {
    if (Type() == MapObjectType::Line && ContourCount() == 1 && pieces.ContourCount() > 1) {
        if (extra) {
            std::vector<OrvalisCore::Contour>& contours = pieces.Contours();
            for (size_t i = 0; i < contours.size(); ++i) {
                if (contours[i].PointCount() == 0) continue;
                std::unique_ptr<CBasicMapObject> piece = NewReplacement(Type());
                piece->AppendContour(std::move(contours[i]));
                if (i == 0) {
                    out = std::move(piece);
                } else {
                    extra->push_back(std::move(piece));
                }
            }
            return true;
        }
        if (keepSplitLines) return false;
    }
    if (pieces.IsEmpty()) return true;
    std::unique_ptr<CBasicMapObject> replacement = NewReplacement(Type());
    replacement->TakeContours(std::move(pieces));
    out = std::move(replacement);
    return true;
}

// Relies on out being empty on entry, which both Clip overloads ensure, because an object outside
// returns true without touching it.
bool MapObject::ClipToRectangle(const Rect& rect, std::unique_ptr<MapObject>& out,
                                std::vector<std::unique_ptr<MapObject>>* extra, bool keepSplitLines,
                                CurvesAtEdges lines) const {
    if (Type() == MapObjectType::Point) {
        const Rect b = Bounds();
        // Lower edges belong to the rectangle and upper ones do not, so a point on the border of
        // two adjoining rectangles falls in just one: with x from 0 to 100, 0 is inside and 100
        // belongs to the next.
        const bool inside = rect.minX <= b.minX && b.minX < rect.maxX && rect.minY <= b.minY && b.minY < rect.maxY;
        return !inside;
    }
    if (!NeedsClipping(rect)) return false;
    const CurvesAtEdges curves = Type() == MapObjectType::Line ? lines : CurvesAtEdges::Cut;
    return TakeClipped(ClipToRect(rect, curves), out, extra, keepSplitLines);
}

bool MapObject::Clip(const TClipRegion& region, std::unique_ptr<MapObject>& out,
                     std::vector<std::unique_ptr<MapObject>>* extra, bool keepSplitLines, CurvesAtEdges lines) const {
    out.reset();
    if (Type() == MapObjectType::Array) return ClipArray(region, out);
    // Lines are clipped to the bounding rectangle even of a region that is not one.
    if (region.exact || Type() == MapObjectType::Line)
        return ClipToRectangle(region.bounds, out, extra, keepSplitLines, lines);
    if (Type() == MapObjectType::Point) {
        const Rect b = Bounds();
        return !region.outline.Contains(b.minX, b.minY);
    }
    // A polygon that does not reach into the region's rectangle keeps nothing.
    if (!Bounds().Intersects(region.bounds)) return true;
    return TakeClipped(Intersection(region.outline), out, extra, keepSplitLines);
}

bool MapObject::Clip(const Rect& rect, std::unique_ptr<MapObject>& out, std::vector<std::unique_ptr<MapObject>>* extra,
                     bool keepSplitLines) const {
    out.reset();
    if (Type() == MapObjectType::Array) return ClipArray(TClipRegion(rect), out);
    return ClipToRectangle(rect, out, extra, keepSplitLines, CurvesAtEdges::KeptWhole);
}

bool MapObject::ClipArray(const TClipRegion& region, std::unique_ptr<MapObject>& out) const {
    out.reset();
    const Rect objectBounds = Bounds();
    Rect r = region.bounds;
    r.Intersection(objectBounds);
    if (r.IsEmpty()) return true;
    const OrvalisCore::Bitmap* bitmap = Bitmap();
    const TAffineTransform* transform = BitmapTransform();
    // Without a raster or a transform there is nothing to cut, so false keeps the object whole,
    // while the empty overlap above returns true because none of it lies in the region.
    if (!bitmap || bitmap->IsEmpty() || !transform) return false;

    // Map units to 64ths of a pixel.
    TAffineTransform toPixels = *transform;
    // The transform takes pixels to map units, so its inverse leads back, and the scaling then
    // refines pixels to 64ths: where a pixel is 10 map units wide and the raster starts at 0, map
    // x 25 becomes 2.5 and then 160.
    toPixels.Invert();
    toPixels.Scale(64, 64);
    // The region matters only where the raster lies: cut to the object's bounds first, so
    // that a region far larger than a fine raster stays within the range of pixel units.
    const Outline within = region.exact ? Outline(r) : region.outline.ClipToRect(objectBounds);
    Rect pixels;
    OrvalisCore::Bitmap clipped = bitmap->ClipToPath(within.TransformAffine(toPixels), pixels);
    if (pixels.IsEmpty()) return true;

    auto replacement = MakeBasicArrayMapObject(LayerName(), Projection(), Id(), UserData());
    replacement->SetFeatureInfo(GetFeatureInfo());
    replacement->SetStringAttributes(StringAttributes());
    RectFP m(pixels.minX, pixels.minY, pixels.maxX, pixels.maxY);
    transform->TransformRect(m);
    // Pixel (x, y) of the cut raster is pixel (x + left, y + top) of the source, so the new
    // transform is the old one after that shift: turned or flipped rasters stay as they
    // were drawn.
    TAffineTransform shifted(1, 0, 0, 1, pixels.minX, pixels.minY);
    // With a transform that takes x to 10x + 100 and a cut whose left is 3, new pixel 0 is first
    // shifted to 3 and then placed at 130, where it lay before.
    shifted.Concat(*transform);
    replacement->SetBitmapTransform(shifted);
    replacement->SetBitmap(std::move(clipped));
    replacement->TakeContours(TContourSet(m, CoordinateType::MapUnits).ToOutline());
    out = std::move(replacement);
    return true;
}

// Replacements and in-place changes

std::unique_ptr<MapObject> MapObject::FlattenedCopy(double tolerance) const {
    // Null tells the caller that there is nothing to flatten and that this object serves as it is.
    if (Type() == MapObjectType::Point || Type() == MapObjectType::Array || ContourCount() == 0 || !HasCurves())
        return nullptr;
    std::unique_ptr<CBasicMapObject> copy = NewReplacement(Type());
    copy->TakeContours(Flatten(tolerance));
    return copy;
}

void MapObject::SmoothCornersInPlace() {
    if (Type() != MapObjectType::Line && Type() != MapObjectType::Polygon) return;
    if (!CanSmoothCorners()) return;
    // Worked out completely into its own outline before any contour is written, since the
    // smoothing reads the points that the loop below overwrites.
    const Outline smooth = SmoothCorners();
    const size_t n = ContourCount();
    for (size_t i = 0; i < n; ++i) {
        WritableContourView target = WritableContour(i);
        // Surplus contours are emptied and not removed, so the contour count and the indices of
        // the others stay as they were.
        if (i >= smooth.ContourCount()) {
            target.ReduceSize(0);
            continue;
        }
        const ContourView source = smooth.Contour(i);
        const size_t count = source.PointCount();
        // Sized before the pointer is taken, since resizing can move the points. Where the contour
        // offers no outline points to write to directly, the pointer is null and SetPoint stores
        // them one at a time.
        target.SetSize(count);
        if (OutlinePoint* points = target.OutlinePointData()) {
            for (size_t j = 0; j < count; ++j) points[j] = source.Point(j);
        } else {
            for (size_t j = 0; j < count; ++j) target.SetPoint(j, source.Point(j));
        }
    }
}

// Overwrites the object's own points. Whatever needs map units, such as the measures in degrees or
// metres, has to run before this.
void MapObject::Transform(const TViewTransform& transform, DisplayRounding rounding) {
    for (size_t i = 0; i < ContourCount(); ++i) {
        WritableContourView contour = WritableContour(i);
        transform.TransformContour(contour, rounding);
    }
}

// Null means that the object is not a line or lies wholly in the rectangle, so the original still
// has to be transformed. A returned copy is already converted, and it has no contours when none of
// them yields a run.
std::unique_ptr<MapObject> MapObject::CutToRectInDisplayUnits(const Rect& rect, const TViewTransform& transform) const {
    if (Type() != MapObjectType::Line || rect.Contains(Bounds())) return nullptr;
    std::unique_ptr<CBasicMapObject> copy = NewReplacement(Type());
    const RectFP within(rect);
    for (size_t i = 0; i < ContourCount(); ++i) {
        const ContourView contour = Contour(i);
        // Closed contours are kept whole even where they leave the rectangle; they and the
        // contours entirely inside need only the conversion.
        if (contour.Closed() || rect.Contains(contour.Bounds())) {
            OrvalisCore::Contour& converted = copy->AppendContour(OrvalisCore::Contour(contour));
            transform.TransformContour(converted);
            continue;
        }
        Outline runs;
        // The runs come out already converted, so they are moved into the copy as they are;
        // transforming them again would misplace them.
        AppendRunsInDisplayUnits(runs, contour, within, transform);
        for (OrvalisCore::Contour& run : runs.Contours()) copy->AppendContour(std::move(run));
    }
    return copy;
}

void MapObject::IntDegreesToMapUnits(const OrvalisCore::Projection& projection) {
    for (size_t i = 0; i < ContourCount(); ++i) {
        WritableContourView contour = WritableContour(i);
        projection.IntDegreesToMapContour(contour);
    }
}

void MapObject::Offset(int32_t dx, int32_t dy) {
    // The sum is formed in 64 bits, where two 32-bit values cannot overflow, and then limited to
    // the 32-bit range: 2147483647 moved by 10 stays 2147483647.
    auto moved = [](int32_t v, int32_t d) { return SaturateInt32(int64_t(v) + d); };
    for (size_t i = 0; i < ContourCount(); ++i) {
        WritableContourView contour = WritableContour(i);
        for (size_t j = 0; j < contour.PointCount(); ++j) {
            const OutlinePoint p = contour.Point(j);
            contour.SetPoint(j, OutlinePoint(moved(p.x, dx), moved(p.y, dy), p.type));
        }
    }
}

void MapObject::SplitLongLines(size_t maxPoints, std::vector<std::unique_ptr<MapObject>>& extra) {
    if (Type() != MapObjectType::Line || maxPoints < 2) return;
    for (size_t i = 0; i < ContourCount(); ++i) {
        const ContourView contour = Contour(i);
        const size_t c = contour.PointCount();
        if (c <= maxPoints) continue;
        // Rounded up, then the points are shared out: 10 points with maxPoints 4 give d = 3 and e
        // = 3. The source keeps points 0 to 2, piece 1 takes 2 to 5, and piece 2, the last, takes
        // the remaining 5 to 9.
        const size_t d = (c + maxPoints - 1) / maxPoints;
        const size_t e = c / d;
        // Piece j runs from point j e - 1 to the first point of the next piece; the source
        // keeps its first e points, so that consecutive pieces share one point.
        for (size_t j = 1; j < d; ++j) {
            const size_t start = j * e - 1;
            const size_t count = j + 1 < d ? e + 1 : c - j * e + 1;
            const ContourView part = contour.HasOutlinePoints()
                                         ? ContourView(contour.OutlinePoints() + start, count, contour.Closed())
                                         : ContourView(contour.Points() + start, count, contour.Closed());
            auto piece = MakeOnCurveMapObject(LayerName(), MapObjectType::Line, Projection(), 0, -1);
            piece->SetStringAttributes(StringAttributes());
            piece->SetFeatureInfo(GetFeatureInfo());
            piece->AppendContour().Assign(part);
            extra.push_back(std::move(piece));
        }
        // Shortened last, because the views above point into the source's own storage and each
        // piece must have copied its points before the tail is cut off.
        WritableContour(i).ReduceSize(e);
    }
}

namespace {

// Floor and ceiling of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Integer division drops the fraction towards zero, so negative values need a formula of their
// own: with b = 5, FloorDiv gives -2 for -7 and CeilDiv gives -1, while for 7 they give 1 and 2.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -(-a / b); }

// Appends the multiples of the spacing from p (inclusive when p is one) towards q
// (exclusive) along the longer axis, when it is longer than the spacing, then q.
void AppendWithGrid(std::vector<Point>& points, const Point& p, const Point& q, int64_t spacing) {
    const int64_t dx = int64_t(q.x) - p.x, dy = int64_t(q.y) - p.y;
    const bool alongX = std::llabs(dx) > std::llabs(dy);
    const int64_t along = alongX ? dx : dy;
    // Passing this test also means that along is not zero, so the interpolation can divide by it.
    // From (2, 0) to (22, 10) with spacing 10, x is the longer axis and m takes 10 and 20; y
    // follows as 4 and 9, so (10, 4) and (20, 9) are added before q.
    if (std::llabs(along) > spacing) {
        const int64_t from = alongX ? p.x : p.y, to = alongX ? q.x : q.y;
        const int64_t otherFrom = alongX ? p.y : p.x, otherDelta = alongX ? dy : dx;
        auto add = [&](int64_t m) {
            const double other = double(otherFrom) + double(m - from) * double(otherDelta) / double(along);
            const int32_t o = Round(other);
            points.push_back(alongX ? Point(int32_t(m), o) : Point(o, int32_t(m)));
        };
        if (to > from) {
            for (int64_t m = CeilDiv(from, spacing) * spacing; m < to; m += spacing) add(m);
        } else {
            for (int64_t m = FloorDiv(from, spacing) * spacing; m > to; m -= spacing) add(m);
        }
    }
    points.push_back(q);
}

}  // namespace

std::unique_ptr<MapObject> MapObject::AddGridPoints(int32_t spacing) const {
    // AppendWithGrid divides by the spacing and steps by it, so it needs a positive one.
    if (spacing <= 0) throw Result(ErrorCode::InvalidArgument);
    const bool polygon = Type() == MapObjectType::Polygon;
    auto result = MakeOnCurveMapObject(LayerName(), Type(), Projection(), 0, -1);
    result->SetStringAttributes(StringAttributes());
    result->SetFeatureInfo(GetFeatureInfo());
    std::vector<Point> points;
    for (size_t i = 0; i < ContourCount(); ++i) {
        const ContourView contour = Contour(i);
        const size_t n = contour.PointCount();
        if (n < 2) continue;
        points.clear();
        // A ring starts from its last point, so that its closing side comes first.
        Point p = contour.Point(polygon ? n - 1 : 0).ToPoint();
        // An open line must add its own start, since AppendWithGrid ends each side with q and does
        // not promise p. In a ring the last point arrives as the q of the final side.
        if (!polygon) points.push_back(p);
        for (size_t j = polygon ? 0 : 1; j < n; ++j) {
            const Point q = contour.Point(j).ToPoint();
            AppendWithGrid(points, p, q, spacing);
            p = q;
        }
        OnCurveContour& target = result->AppendContour();
        target.SetClosed(polygon);
        target.SetSize(points.size());
        std::copy(points.begin(), points.end(), target.PointData());
    }
    return result;
}

}  // namespace OrvalisCore
