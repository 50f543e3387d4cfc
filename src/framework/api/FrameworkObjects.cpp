// The application's own objects in writable databases: geometry in any coordinate type
// converted to map units, circles, envelopes, copies of objects, pushpins and deletions.
// Each successful change marks the map for drawing and tells of a dynamic-data change.

#include <cmath>

#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "geometry/Path.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

// Throws a data set operation's failure code on.
void Check(uint32_t code) {
    if (code != ErrorCode::None) throw Result(code);
}

}  // namespace

// ConvertPoint writes its result back into x and y, which are this method's own copies, so callers
// can pass the same values on afterwards. A coordinate that does not fit a map unit integer is
// refused with InvalidArgument instead of being cut off.
Point Framework::MapPointOf(double x, double y, int32_t type) const {
    iMap->ConvertPoint(x, y, type, CoordinateType::MapUnits, ActivePerspectiveContext());
    return Point(RoundChecked(x, ErrorCode::InvalidArgument), RoundChecked(y, ErrorCode::InvalidArgument));
}

// Measures the distance on the map itself: a second point is set off from the first along x, both
// are brought to map units, and the length between them is rounded. With both types in map units,
// the point (100, 200) and distance 50, the second point is (150, 200) and the result 50. For
// other types the result depends on where the point lies, so it holds near that point.
int32_t Framework::MapDistanceOf(double x, double y, int32_t pointType, double distance, int32_t distanceType) const {
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // distances.
    if (!(distance > 0)) throw Result(ErrorCode::InvalidArgument);
    CPerspectiveGraphicsContext* perspective = ActivePerspectiveContext();
    // The point has to be in the distance's type before the distance can be added to its x.
    if (pointType != distanceType) iMap->ConvertPoint(x, y, pointType, distanceType, perspective);
    double x2 = x + distance;
    double y2 = y;
    if (distanceType != CoordinateType::MapUnits) {
        iMap->ConvertPoint(x, y, distanceType, CoordinateType::MapUnits, perspective);
        iMap->ConvertPoint(x2, y2, distanceType, CoordinateType::MapUnits, perspective);
    }
    const int32_t units = RoundChecked(std::hypot(x2 - x, y2 - y), ErrorCode::InvalidArgument);
    // A positive distance can still round to nothing: 0.4 map units gives 0, which is refused here
    // because the callers need a real radius or width.
    if (units <= 0) throw Result(ErrorCode::InvalidArgument);
    return units;
}

Outline Framework::OutlineOf(const TContourSet& geometry) const {
    return iMap->ContourSetToOutline(geometry, ActivePerspectiveContext(), false);
}

// The code is checked first, so a failed insertion throws before the drawn state is reset or an
// observer is told. Callers therefore run this inside Guarded, or let the Result pass on to their
// own caller.
void Framework::InsertedObject(uint32_t code) {
    Check(code);
    Changed(&MFrameworkObserver::OnDynamicDataChange);
}

uint32_t Framework::InsertMapObject(uint32_t mapHandle, const MString& layer, const TContourSet& geometry,
                                    const MString& attributes, uint32_t featureInfo, uint64_t& id, bool replace) {
    return Guarded([&] {
        // The conversion comes before the call to the data set, so geometry that cannot be
        // converted leaves the database untouched.
        const Outline outline = OutlineOf(geometry);
        InsertedObject(iMapDataSet->InsertMapObject(mapHandle, layer, outline, attributes, featureInfo, id, replace));
    });
}

// Unlike its neighbours this has no Guarded around it: a failure leaves as a thrown Result, which
// the caller has to handle. The path is handed on unconverted and must already be in map units.
void Framework::InsertMapObjectInMapUnits(uint32_t mapHandle, const MString& layer, const MPath& path,
                                          const MString& attributes, uint32_t featureInfo, uint64_t& id, bool replace) {
    InsertedObject(iMapDataSet->InsertMapObject(mapHandle, layer, path, attributes, featureInfo, id, replace));
}

uint32_t Framework::InsertPointMapObject(uint32_t mapHandle, const MString& layer, double x, double y,
                                         int32_t coordinateType, const MString& attributes, uint32_t featureInfo,
                                         uint64_t& id, bool replace) {
    return Guarded([&] {
        const Point point = MapPointOf(x, y, coordinateType);
        InsertedObject(
            iMapDataSet->InsertPointMapObject(mapHandle, layer, point, attributes, featureInfo, id, replace));
    });
}

uint32_t Framework::InsertCircleMapObject(uint32_t mapHandle, const MString& layer, double x, double y,
                                          int32_t centreType, double radius, int32_t radiusType,
                                          const MString& attributes, uint32_t featureInfo, uint64_t& id, bool replace) {
    return Guarded([&] {
        if (!(radius > 0)) throw Result(ErrorCode::InvalidArgument);
        // The radius is measured at the centre, so the same radius in degrees can give different
        // map units at another place. The centre is passed by value and is still in its own type
        // for the next conversion.
        const int32_t units = MapDistanceOf(x, y, centreType, radius, radiusType);
        const Point centre = MapPointOf(x, y, centreType);
        InsertedObject(
            iMapDataSet->InsertCircleMapObject(mapHandle, layer, centre, units, attributes, featureInfo, id, replace));
    });
}

uint32_t Framework::InsertEnvelopeMapObject(uint32_t mapHandle, const MString& layer, const TContourSet& geometry,
                                            double distance, int32_t distanceType, const MString& attributes,
                                            uint32_t featureInfo, uint64_t& id, bool replace) {
    return Guarded([&] {
        // The order of these tests matters: the first contour is looked at only once it is known
        // to exist, and its first point is read below only once it is known to have one.
        if (!(distance > 0) || geometry.contours.empty() || geometry.contours[0].empty())
            throw Result(ErrorCode::InvalidArgument);
        const OutlinePointFP& first = geometry.contours[0][0];
        const int32_t units = MapDistanceOf(first.x, first.y, geometry.coordinateType, distance, distanceType);
        const Outline outline = OutlineOf(geometry);
        InsertedObject(iMapDataSet->InsertEnvelopeMapObject(mapHandle, layer, outline, units, attributes, featureInfo,
                                                            id, replace));
    });
}

// Without a positive distance this stores a plain copy; with one it stores an envelope around the
// object. Null attributes or feature information mean that the object's own are taken over.
uint32_t Framework::InsertCopyOfMapObject(uint32_t mapHandle, const MString& layer, const MapObject& object,
                                          double distance, int32_t distanceType, uint64_t& id, bool replace,
                                          const MString* attributes, const uint32_t* featureInfo) {
    return Guarded([&] {
        // Kept in a local because the reference below may refer to it until the insertion is done.
        const String ownAttributes(object.StringAttributes());
        const MString& copied = attributes ? *attributes : ownAttributes;
        const uint32_t info = featureInfo ? *featureInfo : object.GetFeatureInfo().Value();
        // Zero, a negative value and NaN all select the plain copy here, whereas
        // InsertEnvelopeMapObject refuses them.
        if (!(distance > 0)) {
            InsertedObject(iMapDataSet->InsertMapObject(mapHandle, layer, object, copied, info, id, replace));
            return;
        }
        // The distance is measured from the object's first point.
        size_t withPoints = 0;
        while (withPoints < object.ContourCount() && object.Contour(withPoints).PointCount() == 0) withPoints++;
        // Contours without points are skipped: with point counts 0, 0 and 5 the third contour is
        // used. If the search runs off the end, which includes an object without contours, there
        // is nothing to measure from.
        if (withPoints == object.ContourCount()) throw Result(ErrorCode::InvalidArgument);
        const OutlinePoint first = object.Contour(withPoints).Point(0);
        const int32_t units = MapDistanceOf(first.x, first.y, CoordinateType::MapUnits, distance, distanceType);
        InsertedObject(
            iMapDataSet->InsertEnvelopeMapObject(mapHandle, layer, object, units, copied, info, id, replace));
    });
}

uint32_t Framework::InsertPushPin(double x, double y, int32_t coordinateType, const MString& attributes,
                                  const MString& color, uint32_t iconCharacter, uint64_t& id) {
    return Guarded([&] {
        // The attributes are copied because the colour and the icon text are added to them. An
        // empty colour or an icon character of 0 adds nothing, so a value the caller put into the
        // attributes stays.
        String pin(attributes);
        if (color.Length() != 0) pin.SetAttribute(Text(u"_color"), color);
        if (iconCharacter != 0) {
            const char16_t unit[1] = {char16_t(iconCharacter & 0xFFFF)};
            pin.SetAttribute(Text(u"_iconText"), Text(unit, 1));
        }
        const Point point = MapPointOf(x, y, coordinateType);
        InsertedObject(
            iMapDataSet->InsertPointMapObject(0, Text(u"pushpin"), point, pin, FeatureInfo::DefaultValue, id, true));
    });
}

uint32_t Framework::DeleteObjects(uint32_t mapHandle, uint64_t first, uint64_t last, uint64_t& count,
                                  const MString& condition) {
    return Guarded([&] {
        // A failure throws here, before the count is read. A deletion that matched nothing
        // succeeds without a redraw or a notice, since the map looks the same.
        Check(iMapDataSet->DeleteObjects(mapHandle, first, last, count, condition));
        if (count != 0) Changed(&MFrameworkObserver::OnDynamicDataChange);
    });
}

uint32_t Framework::LoadGpx(uint32_t mapHandle, const MString& fileName) {
    // The whole file is treated as one insertion: observers get a single notice after it has
    // loaded, not one for each object.
    return Guarded([&] { InsertedObject(iMapDataSet->LoadGpx(mapHandle, fileName)); });
}

// Tells the observers but leaves iDrawnState as it is, which Changed would reset.
void Framework::NotifyDynamicDataChange() {
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnDynamicDataChange(); });
}

}  // namespace OrvalisCore
