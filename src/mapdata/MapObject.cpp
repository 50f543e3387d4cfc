/*
 * Copies and edits map objects and builds the owning kinds. A copy first picks a storage kind that
 * can hold the source's geometry, passes layer, projection, id and user data to its constructor,
 * and then fills in feature info, attributes and contours through one shared helper. Edits work in
 * place on the object's own contours and attribute text. Those that drop short contours can leave
 * an object with none, so callers should not count on a first contour afterwards.
 */
#include "mapdata/MapObject.h"

#include <algorithm>
#include <functional>

#include "base/Rounding.h"

namespace OrvalisCore {

namespace {

// TObject must be a concrete owning kind, since CopyContours needs its Contours and AppendContour.
// Contours are appended, not replaced, so the target must start without any.
template <class TObject>
void CopyFields(const MapObject& source, TObject& object) {
    object.SetFeatureInfo(source.GetFeatureInfo());
    object.SetStringAttributes(source.StringAttributes());
    CopyContours(source, object);
}

// The product is formed in 64 bits because it can leave the int32 range: 67108863 gives
// 2147483616, which fits, while 67108864 gives 2147483648, one too many, and is held at
// 2147483647.
int32_t TimesThirtyTwo(int32_t v) {
    int64_t r = int64_t(v) * 32;
    return SaturateInt32(r);
}

// True when the units of text lie inside the storage of s.
bool LiesIn(const MString& text, const MString& s) {
    if (text.IsEmpty() || !s.Data()) return false;
    // The standard function objects give a total order even for pointers into different arrays,
    // where the built-in comparisons promise no result.
    return std::greater_equal<const uint16_t*>()(text.Data(), s.Data()) &&
           std::less<const uint16_t*>()(text.Data(), s.Data() + s.MaxLength());
}

}  // namespace

std::unique_ptr<MapObject> MapObject::Copy(Result& error) const {
    error = Result(ErrorCode::None);
    // Arrays are handled before the test for curves, since only this kind has room for the bitmap
    // and its transform.
    if (iType == MapObjectType::Array) {
        auto copy = std::make_unique<CBasicArrayMapObject>(iLayerName, Projection(), iId, iUserData);
        CopyFields(*this, *copy);
        if (const OrvalisCore::Bitmap* bitmap = Bitmap()) copy->SetBitmap(OrvalisCore::Bitmap(*bitmap));
        if (const TAffineTransform* transform = BitmapTransform()) copy->SetBitmapTransform(*transform);
        return copy;
    }
    // Plain points cannot mark a control point, so a source with curves needs OutlinePoint
    // storage.
    if (HasCurves()) {
        auto copy = std::make_unique<CBasicMapObject>(iLayerName, iType, Projection(), iId, iUserData);
        CopyFields(*this, *copy);
        return copy;
    }
    auto copy = std::make_unique<COnCurveMapObject>(iLayerName, iType, Projection(), iId, iUserData);
    CopyFields(*this, *copy);
    return copy;
}

Text MapObject::Label() const { return StringAttributes().Attribute(Text()); }

uint32_t MapObject::SetSubType(uint32_t subType) {
    if (iFeatureInfo.IsRoute()) return ErrorCode::Unimplemented;
    // A larger value would lose its top bits in the shift below.
    if (subType > FeatureInfo::MaxSubType) return ErrorCode::InvalidArgument;
    // Clears the old sub-type and puts the new one in its place, leaving the lower bits alone.
    // With a value of 2048 and sub-type 3 the result is 2048 + 3 * 2097152 = 6293504.
    iFeatureInfo = FeatureInfo::FromValue((iFeatureInfo.Value() & ~FeatureInfo::SubTypeMask) | (subType << 21));
    return ErrorCode::None;
}

void MapObject::MultiplyCoordinatesBy32() {
    for (size_t i = 0, n = ContourCount(); i < n; ++i) {
        WritableContourView contour = WritableContour(i);
        const size_t count = contour.PointCount();
        // A contour stores either plain points or outline points, and the pointer that is not null
        // tells which. For outline points only x and y are assigned, so whatever else the point
        // holds is kept.
        if (OrvalisCore::Point* p = contour.PointData()) {
            for (size_t j = 0; j < count; ++j) p[j] = {TimesThirtyTwo(p[j].x), TimesThirtyTwo(p[j].y)};
        } else if (OutlinePoint* q = contour.OutlinePointData()) {
            for (size_t j = 0; j < count; ++j) {
                q[j].x = TimesThirtyTwo(q[j].x);
                q[j].y = TimesThirtyTwo(q[j].y);
            }
        }
    }
}

size_t MinimumContourPoints(MapObjectType type) {
    switch (type) {
        case MapObjectType::Point:
            return 1;
        case MapObjectType::Line:
            return 2;
        case MapObjectType::Polygon:
            return 3;
        default:
            return 0;
    }
}

template <class TContour>
void TContourMapObject<TContour>::Normalize() {
    const size_t minimum = MinimumContourPoints(Type());
    std::erase_if(iContours, [minimum](const TContour& c) { return c.PointCount() < minimum; });
}

template <class TContour>
void TContourMapObject<TContour>::Simplify(int32_t resolution) {
    if (Type() == MapObjectType::Point || Type() == MapObjectType::Array) return;
    // Converted before multiplying, as the square of an int32 may not fit one: 50000 squared is
    // already 2500000000.
    const double threshold = double(resolution) * double(resolution);
    for (TContour& c : iContours) c.ReducePoints(threshold);
    // The closed flag decides here, not the object's type as in Normalize, so a closed contour of
    // a line object also needs 3 points.
    std::erase_if(iContours, [](const TContour& c) { return c.PointCount() < (c.Closed() ? 3u : 2u); });
}

template <class TContour>
void TContourMapObject<TContour>::SetStringAttribute(const MString& key, const MString& value) {
    // Views into the attributes themselves would move while they are edited.
    if (LiesIn(key, iStringAttributes) || LiesIn(value, iStringAttributes)) {
        // Both texts are copied before the edit starts, even if only one of them lies in the
        // attributes. Other callers are spared the copies.
        String k(key), v(value);
        iStringAttributes.SetAttribute(k, v);
    } else {
        iStringAttributes.SetAttribute(key, value);
    }
}

template <class TContour>
void TContourMapObject<TContour>::ReverseContours() {
    std::reverse(iContours.begin(), iContours.end());
}

// The member templates are defined in this source file and the header declares these instances
// extern, so another contour type needs its own line here.
template class TContourMapObject<Contour>;
template class TContourMapObject<OnCurveContour>;

CBasicMapObject::CBasicMapObject(const OrvalisCore::Point& point, std::shared_ptr<String> layerName,
                                 std::shared_ptr<OrvalisCore::Projection> projection, int32_t radius, uint64_t id)
    : TContourMapObject(std::move(layerName), radius > 0 ? MapObjectType::Polygon : MapObjectType::Point,
                        std::move(projection), id, 0) {
    // The test of the radius below must agree with the one that chose the type above, or a polygon
    // would hold a single point.
    OrvalisCore::Contour& contour = AppendContour();
    if (radius > 0)
        contour.SetCircle(point.x, point.y, radius);
    else
        contour.AppendPoint(OutlinePoint(point));
}

CBasicMapObject::CBasicMapObject(const MapObject& other, std::shared_ptr<String> layerName, int32_t radius, uint64_t id)
    : TContourMapObject(std::move(layerName), other.Type(), other.Projection(), id ? id : other.Id(), 0) {
    SetFeatureInfo(other.GetFeatureInfo());
    SetStringAttributes(other.StringAttributes());
    // A point object without contours has no centre to draw about, so it goes on to the plain copy
    // and stays a point object.
    if (other.Type() == MapObjectType::Point && radius > 0 && other.ContourCount() > 0) {
        SetType(MapObjectType::Polygon);
        ContourView first = other.Contour(0);
        // Only the first point of the first contour is used. Further points of the source are not
        // carried over into the circle.
        OutlinePoint centre = first.PointCount() > 0 ? first.Point(0) : OutlinePoint();
        AppendContour().SetCircle(centre.x, centre.y, radius);
        return;
    }
    CopyContours(other, *this);
}

void CBasicMapObject::TakeContours(Outline&& outline) {
    iContours = std::move(outline.Contours());
    // A moved-from vector is valid but its content is unspecified, so clearing it is what
    // guarantees an empty outline. The object's type is not adjusted to the new contours.
    outline.Contours().clear();
}

std::unique_ptr<CBasicMapObject> MakeBasicMapObject(std::shared_ptr<String> layerName, MapObjectType type,
                                                    std::shared_ptr<Projection> projection, uint64_t id,
                                                    int64_t userData) {
    return std::make_unique<CBasicMapObject>(std::move(layerName), type, std::move(projection), id, userData);
}

std::unique_ptr<COnCurveMapObject> MakeOnCurveMapObject(std::shared_ptr<String> layerName, MapObjectType type,
                                                        std::shared_ptr<Projection> projection, uint64_t id,
                                                        int64_t userData) {
    return std::make_unique<COnCurveMapObject>(std::move(layerName), type, std::move(projection), id, userData);
}

// Takes no type, because the constructor fixes it to Array. The bitmap and its transform are set
// afterwards by the caller.
std::unique_ptr<CBasicArrayMapObject> MakeBasicArrayMapObject(std::shared_ptr<String> layerName,
                                                              std::shared_ptr<Projection> projection, uint64_t id,
                                                              int64_t userData) {
    return std::make_unique<CBasicArrayMapObject>(std::move(layerName), std::move(projection), id, userData);
}

}  // namespace OrvalisCore
