#pragma once
// FeatureInfo: the packed 32-bit kind of a map object. Bits 0-1 are the route kind and
// bits 2-5 a signed level in both layouts. A route (kind 1 bridge, 2 tunnel, 3 other)
// holds its road type and the attributes routers read on every arc; a non-route (kind
// 0) holds a 15-bit feature type and an 11-bit sub-type.

#include <cstdint>
#include <functional>

#include "mapdata/FeatureType.h"

namespace OrvalisCore {

class MString;
class DataInputStream;
class DataOutputStream;

// The numbers of FeatureInfo::SetAttribute.
enum class FeatureInfoAttribute : int32_t {
    RouteKind = 1,
    Level = 2,
    FeatureType = 3,
    OneWay = 4,
    OneWayBackward = 5,
    DriveOnLeft = 6,
    Roundabout = 7,
    Toll = 8,
    SpeedLimit = 9,
    Gradient = 10,
    AccessGroup = 11,         // bits 27-29
    AccessGroupNoMotor = 12,  // bits 28-30
    NoPedestrians = 13,
    NoCycles = 14,
    NoMotorVehicles = 15,
    NoEmergencyVehicles = 16,
    OtherAccessRules = 17,
    SubType = 18,
    None = 19
};

class FeatureInfo {
public:
    // Bits of the route layout.
    static constexpr uint32_t RouteKindMask = 3;
    static constexpr uint32_t LevelMask = 0xF << 2;
    static constexpr uint32_t RoadTypeMask = 31 << 6;
    static constexpr uint32_t OneWayBit = 1u << 11;
    static constexpr uint32_t DriveOnLeftBit = 1u << 12;
    static constexpr uint32_t RoundaboutBit = 1u << 13;
    static constexpr uint32_t TollBit = 1u << 14;
    static constexpr uint32_t SpeedLimitMask = 255u << 15;
    static constexpr uint32_t GradientMask = 7u << 23;
    static constexpr uint32_t DownhillBit = 1u << 25;
    static constexpr uint32_t WrongWayBit = 1u << 26;
    static constexpr uint32_t NoPedestriansBit = 1u << 27;
    static constexpr uint32_t NoCyclesBit = 1u << 28;
    static constexpr uint32_t NoMotorVehiclesBit = 1u << 29;
    static constexpr uint32_t NoEmergencyVehiclesBit = 1u << 30;
    static constexpr uint32_t OtherAccessRulesBit = 1u << 31;
    // Bits of the non-route layout.
    static constexpr uint32_t FeatureTypeMask = 0x7FFFu << 6;
    static constexpr uint32_t SubTypeMask = 0x7FFu << 21;
    static constexpr uint32_t MaxSubType = 2047;

    // The unknown non-route, level 0, sub-type 0.
    static constexpr uint32_t DefaultValue = 2048;
    // The unknown route of kind 3 with all other bits clear.
    static constexpr uint32_t DefaultRouteValue = 1987;

    constexpr FeatureInfo() = default;
    // A plain route of road type t (t < 32), otherwise a non-route of type t, sub-type 0.
    constexpr explicit FeatureInfo(FeatureType t) : iValue(t < 32 ? (uint32_t(t) << 6) | 3 : Pack(t, 0)) {}
    // As above; the sub-type (at most 2047) applies to non-routes only.
    constexpr FeatureInfo(FeatureType t, uint32_t subType)
        : iValue(t < 32 ? (uint32_t(t) << 6) | 3 : Pack(t, subType)) {}
    static constexpr FeatureInfo FromValue(uint32_t value) {
        FeatureInfo info;
        info.iValue = value;
        return info;
    }
    // The unknown non-route with the given sub-type (at most 2047).
    static constexpr FeatureInfo ForSubType(uint32_t subType) { return FromValue(Pack(UnknownNonRouteType, subType)); }

    constexpr uint32_t Value() const { return iValue; }
    constexpr bool operator==(const FeatureInfo&) const = default;

    // Common fields.
    constexpr int32_t RouteKind() const { return int32_t(iValue & RouteKindMask); }
    constexpr bool IsRoute() const { return (iValue & RouteKindMask) != 0; }
    constexpr bool IsBridge() const { return RouteKind() == 1; }
    constexpr bool IsTunnel() const { return RouteKind() == 2; }
    // The level, -8 to 7.
    constexpr int32_t Level() const { return int32_t((iValue >> 2) & 0xF) - (iValue & 0x20 ? 16 : 0); }
    // The feature type: the road type of a route, the 15-bit type of a non-route.
    constexpr FeatureType Type() const { return FeatureType(IsRoute() ? (iValue >> 6) & 31 : (iValue >> 6) & 0x7FFF); }
    // The sub-type of a non-route; 0 for a route.
    constexpr uint32_t SubType() const { return IsRoute() ? 0 : iValue >> 21; }

    // Route fields; each reads 0 (false) on a non-route.
    constexpr FeatureType RoadType() const { return IsRoute() ? FeatureType((iValue >> 6) & 31) : 0; }
    constexpr bool OneWay() const { return RouteBit(OneWayBit); }
    constexpr bool DriveOnLeft() const { return RouteBit(DriveOnLeftBit); }
    constexpr bool Roundabout() const { return RouteBit(RoundaboutBit); }
    constexpr bool Toll() const { return RouteBit(TollBit); }
    // km/h, 0 when none is known.
    constexpr uint32_t SpeedLimit() const { return IsRoute() ? (iValue >> 15) & 255 : 0; }
    // The gradient class 0-7: 0-3 uphill along the line, 4-7 downhill.
    constexpr uint32_t Gradient() const { return IsRoute() ? (iValue >> 23) & 7 : 0; }
    constexpr bool WrongWay() const { return RouteBit(WrongWayBit); }
    constexpr bool NoPedestrians() const { return RouteBit(NoPedestriansBit); }
    constexpr bool NoCycles() const { return RouteBit(NoCyclesBit); }
    constexpr bool NoMotorVehicles() const { return RouteBit(NoMotorVehiclesBit); }
    constexpr bool NoEmergencyVehicles() const { return RouteBit(NoEmergencyVehiclesBit); }
    constexpr bool OtherAccessRules() const { return RouteBit(OtherAccessRulesBit); }
    // Derived: the permitted direction of a one-way route, and the private access group.
    constexpr bool OneWayForward() const { return OneWay() && !WrongWay(); }
    constexpr bool OneWayBackward() const { return OneWay() && WrongWay(); }
    constexpr bool Private() const {
        return IsRoute() && (iValue & (NoPedestriansBit | NoCyclesBit | NoMotorVehiclesBit)) ==
                                (NoPedestriansBit | NoCyclesBit | NoMotorVehiclesBit);
    }

    // Replaces the feature type, keeping the route-ness: a route takes only a road type
    // (else 67), a non-route only a code of 32 or more (else 66). Returns the code, 0 on
    // success; the value is unchanged on failure.
    uint32_t SetFeatureType(FeatureType t);
    // Sets one field; see FeatureInfoAttribute. Unknown numbers change nothing.
    void SetAttribute(FeatureInfoAttribute attribute, int32_t value);
    void SetAttribute(int32_t attribute, int32_t value) { SetAttribute(FeatureInfoAttribute(attribute), value); }
    // Makes a route (when it is not one), then sets or clears the bits of mask.
    void SetRouteFlags(uint32_t mask, bool on);
    // Makes the value a route or a non-route as asked, then sets the bits of mask to
    // (value << shift).
    void SetField(bool route, uint32_t mask, int shift, uint32_t value);

    // The same way seen in the other direction: backwards, a route's gradient turns from
    // uphill to downhill and back, and a one-way route's permitted direction turns.
    constexpr FeatureInfo ForDirection(bool forwards) const {
        if (forwards || !IsRoute()) return *this;
        return FromValue(iValue ^ DownhillBit ^ (iValue & OneWayBit ? WrongWayBit : 0));
    }
    // 0-511: road type + 32 x gradient class + 256 x toll, 0 for a non-route; the index
    // of per-type cost tables.
    constexpr uint32_t RouteTypeIndex() const {
        return IsRoute() ? ((iValue >> 6) & 31) + 32 * ((iValue >> 23) & 7) + ((iValue & TollBit) ? 256 : 0) : 0;
    }
    // Sort key of objects: bridges above tunnels above other routes, with the direction
    // bits; a non-route sorts by its whole value.
    constexpr uint32_t SortKey() const {
        return IsRoute() ? ((3u - RouteKind()) << 27) | (iValue & 0x4001800) : iValue;
    }

    // Stored as an unsigned varint.
    void Write(DataOutputStream& stream) const;
    static FeatureInfo Read(DataInputStream& stream);

    // From the older 32-bit object-type word of a layer of the given class mask
    // (LayerTypeCode), reading "_s" (speed) and "_su" (surface) of the object's
    // label-and-attributes text.
    static FeatureInfo FromTypeCode(uint32_t layerClass, const MString& stringAttributes, uint32_t typeWord);
    static FeatureInfo FromLayerAndType(const MString& layerName, const MString& stringAttributes, uint32_t typeWord);
    // From the older route-flags word of route data and route profiles; always a route
    // of kind 3.
    static FeatureInfo FromRouteFlags(uint32_t routeFlags);

private:
    static constexpr uint32_t Pack(FeatureType t, uint32_t subType) {
        return ((uint32_t(t) & 0x7FFF) << 6) | ((subType < MaxSubType ? subType : MaxSubType) << 21);
    }
    constexpr bool RouteBit(uint32_t bit) const { return IsRoute() && (iValue & bit) != 0; }
    void MakeRoute() {
        if (!IsRoute()) iValue = (iValue & LevelMask) | DefaultRouteValue;
    }
    void MakeNonRoute() {
        if (IsRoute()) iValue = (iValue & LevelMask) | DefaultValue;
    }

    uint32_t iValue = DefaultValue;
};

// The gradient class of a stretch rising from startHeight to endHeight (metres) over
// distance metres; 0 when a height is unknown (-32768) or the distance is 0.
int32_t GradientClass(int16_t startHeight, int16_t endHeight, int32_t distance);
// "up0" to "up3", "down0" to "down3", else "invalid gradient".
const char* GradientName(int32_t gradientClass);

// A speed in km/h from a number with an optional unit (mph, knots, kph, km/h) or an
// implicit limit such as "DE:urban"; 0 when the text is none of these.
double SpeedFromText(const MString& text);

// The class mask of a layer name for FeatureInfo::FromTypeCode: bit 16 routes, bits
// 12-15 a level in the type word, bits 6-11 the road-class bits of the type word.
uint32_t LayerTypeCode(const MString& layerName);

}  // namespace OrvalisCore

template <>
struct std::hash<OrvalisCore::FeatureInfo> {
    size_t operator()(OrvalisCore::FeatureInfo info) const noexcept { return std::hash<uint32_t>()(info.Value()); }
};
