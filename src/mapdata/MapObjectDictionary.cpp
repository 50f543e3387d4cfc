/*
 * Answers lookups about one map object, by numeric id or by name, for use as expression values.
 * The constructor takes what is needed from the object, and the lookups read only those members.
 * Names starting with '@' go through a property table and yield text or a number; other names are
 * tried as fixed aliases first and as string attributes last. A failed lookup returns false and
 * leaves value as it was.
 */
#include "mapdata/MapObjectDictionary.h"

#include <string_view>

#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

// Layer and FeatureTypeName are text and are answered in FindByName; the other properties get
// their value from Number.
enum class Property {
    Type,
    FeatureType,
    SubType,
    Layer,
    Id,
    FeatureTypeName,
    Level,
    Bridge,
    Tunnel,
    SpeedLimit,
    OneWay,
    OneWayForward,
    OneWayBackward,
    DriveOnLeft,
    DriveOnRight,
    Roundabout,
    Toll,
    Gradient,
    Private,
    PedestrianAccess,
    CycleAccess,
    MotorVehicleAccess,
    EmergencyVehicleAccess,
    OtherAccess,
    WrongWay,
};

struct PropertyName {
    std::u16string_view name;  // after the '@'
    Property property;
};

// Searched from the top for an exact, case-sensitive match. The empty name makes a bare "@" mean
// the same as "@type".
constexpr PropertyName kProperties[] = {
    {u"", Property::Type},
    {u"type", Property::Type},
    {u"feature_type", Property::FeatureType},
    {u"sub_type", Property::SubType},
    {u"layer", Property::Layer},
    {u"id", Property::Id},
    {u"feature_type_name", Property::FeatureTypeName},
    {u"level", Property::Level},
    {u"bridge", Property::Bridge},
    {u"tunnel", Property::Tunnel},
    {u"speed_limit", Property::SpeedLimit},
    {u"one_way", Property::OneWay},
    {u"one_way_forward", Property::OneWayForward},
    {u"one_way_backward", Property::OneWayBackward},
    {u"drive_on_left", Property::DriveOnLeft},
    {u"drive_on_right", Property::DriveOnRight},
    {u"roundabout", Property::Roundabout},
    {u"toll", Property::Toll},
    {u"gradient", Property::Gradient},
    {u"private", Property::Private},
    {u"pedestrian_access", Property::PedestrianAccess},
    {u"cycle_access", Property::CycleAccess},
    {u"motor_vehicle_access", Property::MotorVehicleAccess},
    {u"emergency_vehicle_access", Property::EmergencyVehicleAccess},
    {u"other_access", Property::OtherAccess},
    {u"wrong_way", Property::WrongWay},
};

// The number of a property that is not text.
double Number(Property property, int32_t type, uint64_t id, FeatureInfo fi) {
    // Flags come out as 1 or 0 through the conversion to double.
    switch (property) {
        case Property::Type:
            return type;
        case Property::FeatureType:
            return fi.Type();
        case Property::SubType:
            return fi.SubType();
        case Property::Id:
            // A double holds every integer only up to 2^53, so larger ids may be rounded.
            return double(id);
        case Property::Level:
            return fi.Level();
        case Property::Bridge:
            return fi.RouteKind() == 1;
        case Property::Tunnel:
            return fi.RouteKind() == 2;
        case Property::SpeedLimit:
            return fi.SpeedLimit();
        case Property::OneWay:
            return fi.OneWay();
        case Property::OneWayForward:
            return fi.OneWayForward();
        case Property::OneWayBackward:
            return fi.OneWayBackward();
        case Property::DriveOnLeft:
            return fi.DriveOnLeft();
        case Property::DriveOnRight:
            // The exact complement of DriveOnLeft, so one of the two is 1 whatever the feature
            // type.
            return !fi.DriveOnLeft();
        case Property::Roundabout:
            return fi.Roundabout();
        case Property::Toll:
            return fi.Toll();
        case Property::Gradient:
            return fi.Gradient();
        case Property::Private:
            return fi.Private();
        case Property::PedestrianAccess:
            // This and the next three flags are stored as prohibitions and inverted here, so 1
            // means access is allowed. OtherAccess is not inverted: its 1 means that other rules
            // exist.
            return !fi.NoPedestrians();
        case Property::CycleAccess:
            return !fi.NoCycles();
        case Property::MotorVehicleAccess:
            return !fi.NoMotorVehicles();
        case Property::EmergencyVehicleAccess:
            return !fi.NoEmergencyVehicles();
        case Property::OtherAccess:
            return fi.OtherAccessRules();
        case Property::WrongWay:
            return fi.WrongWay();
        // A property added to the table without a case here silently reads as 0.
        default:
            return 0;
    }
}

}  // namespace

// The feature info is kept as its raw value, which both lookups turn back into a FeatureInfo.
CMapObjectDictionary::CMapObjectDictionary(const MapObject& object)
    : iId(object.Id()),
      iType(int32_t(object.Type())),
      iLayerName(object.LayerNameText()),
      iFeatureInfo(object.GetFeatureInfo().Value()),
      iStringAttributes(object.StringAttributes()) {}

bool CMapObjectDictionary::FindById(int32_t id, TExpressionValue& value, const int64_t*, size_t) const {
    const FeatureInfo fi = FeatureInfo::FromValue(iFeatureInfo);
    if (id == FeatureTypeId) {
        value = TExpressionValue(double(fi.Type()));
        return true;
    }
    if (id == SubTypeId) {
        value = TExpressionValue(double(fi.SubType()));
        return true;
    }
    return false;
}

bool CMapObjectDictionary::FindByName(const MString& name, TExpressionValue& value, const int64_t*, size_t) const {
    // The test of n[0] below needs at least one character.
    if (name.IsEmpty()) return false;
    const FeatureInfo fi = FeatureInfo::FromValue(iFeatureInfo);
    std::u16string_view n = name.View();
    if (n[0] == u'@') {
        n.remove_prefix(1);
        for (const PropertyName& p : kProperties) {
            if (p.name != n) continue;
            if (p.property == Property::Layer)
                value = TExpressionValue(iLayerName, false);
            else if (p.property == Property::FeatureTypeName)
                value = TExpressionValue(String(FeatureTypeName(fi.Type())), false);
            else
                value = TExpressionValue(Number(p.property, iType, iId, fi));
            return true;
        }
        // Unknown '@' names stop here and are not tried as attributes.
        return false;
    }
    // The '$' is optional and only one is removed, so "$ref" and "ref" read the same attribute.
    if (n[0] == u'$') n.remove_prefix(1);
    // The fixed names come before the attributes and hide any attribute with the same key.
    if (n == u"OsmType" || n == u"FeatureType" || n == u"RoadType") {
        value = TExpressionValue(double(fi.Type()));
        return true;
    }
    // Plain "Type" is the sub-type, whereas "@type" is the object type.
    if (n == u"Type") {
        value = TExpressionValue(double(fi.SubType()));
        return true;
    }
    Text attribute = iStringAttributes.Attribute(Text(n));
    // An attribute with an empty value counts as not found.
    if (attribute.IsEmpty()) return false;
    value = TExpressionValue(attribute, false);
    return true;
}

}  // namespace OrvalisCore
