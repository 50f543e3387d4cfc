#include "mapdata/FeatureInfo.h"

#include <algorithm>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/Result.h"

namespace OrvalisCore {

uint32_t FeatureInfo::SetFeatureType(FeatureType t) {
    if (IsRoute()) {
        if (t >= 32) return 67;
        iValue = (iValue & ~RoadTypeMask) | (uint32_t(t) << 6);
    } else {
        if (t < 32) return 66;
        iValue = (iValue & ~FeatureTypeMask) | ((uint32_t(t) << 6) & FeatureTypeMask);
    }
    return ErrorCode::None;
}

void FeatureInfo::SetRouteFlags(uint32_t mask, bool on) {
    MakeRoute();
    iValue = on ? iValue | mask : iValue & ~mask;
}

void FeatureInfo::SetField(bool route, uint32_t mask, int shift, uint32_t value) {
    if (route)
        MakeRoute();
    else
        MakeNonRoute();
    iValue = (iValue & ~mask) | ((value << (shift & 31)) & mask);
}

void FeatureInfo::SetAttribute(FeatureInfoAttribute attribute, int32_t value) {
    const uint32_t v = uint32_t(value);
    auto flag = [&](uint32_t bit) { SetRouteFlags(bit, value != 0); };
    switch (attribute) {
        case FeatureInfoAttribute::RouteKind:
            // The route kind itself decides the layout: a kind of 0 makes a non-route.
            if ((v & 3) != 0)
                MakeRoute();
            else
                MakeNonRoute();
            iValue = (iValue & ~RouteKindMask) | (v & 3);
            break;
        case FeatureInfoAttribute::Level:
            iValue = (iValue & ~LevelMask) | ((uint32_t(std::clamp(value, -8, 7)) & 0xF) << 2);
            break;
        case FeatureInfoAttribute::FeatureType:
            if (value >= 32)
                SetField(false, FeatureTypeMask, 6, v);
            else
                SetField(true, RoadTypeMask, 6, v);
            break;
        case FeatureInfoAttribute::OneWay:
            SetRouteFlags(OneWayBit | WrongWayBit, false);
            if (value != 0) iValue |= OneWayBit;
            break;
        case FeatureInfoAttribute::OneWayBackward:
            SetRouteFlags(OneWayBit | WrongWayBit, value != 0);
            break;
        case FeatureInfoAttribute::DriveOnLeft:
            flag(DriveOnLeftBit);
            break;
        case FeatureInfoAttribute::Roundabout:
            flag(RoundaboutBit);
            break;
        case FeatureInfoAttribute::Toll:
            flag(TollBit);
            break;
        case FeatureInfoAttribute::SpeedLimit:
            SetField(true, SpeedLimitMask, 15, v & 255);
            break;
        case FeatureInfoAttribute::Gradient:
            SetField(true, GradientMask, 23, v & 7);
            break;
        case FeatureInfoAttribute::AccessGroup:
            SetField(true, 7u << 27, 0, v);
            break;
        case FeatureInfoAttribute::AccessGroupNoMotor:
            SetField(true, 7u << 28, 0, v);
            break;
        case FeatureInfoAttribute::NoPedestrians:
            flag(NoPedestriansBit);
            break;
        case FeatureInfoAttribute::NoCycles:
            flag(NoCyclesBit);
            break;
        case FeatureInfoAttribute::NoMotorVehicles:
            flag(NoMotorVehiclesBit);
            break;
        case FeatureInfoAttribute::NoEmergencyVehicles:
            flag(NoEmergencyVehiclesBit);
            break;
        case FeatureInfoAttribute::OtherAccessRules:
            flag(OtherAccessRulesBit);
            break;
        case FeatureInfoAttribute::SubType:
            SetField(false, SubTypeMask, 21, v);
            break;
        default:
            break;
    }
}

void FeatureInfo::Write(DataOutputStream& stream) const { stream.WriteVarUint(iValue); }

FeatureInfo FeatureInfo::Read(DataInputStream& stream) { return FromValue(stream.ReadVarUint32()); }

FeatureInfo FeatureInfo::FromRouteFlags(uint32_t f) {
    uint32_t v = 3;
    v |= (f & 31) << 6;
    v |= ((f >> 5) & 7) << 23;
    switch ((f >> 8) & 3) {
        case 1:
            v |= OneWayBit;
            break;
        case 2:
            v |= OneWayBit | WrongWayBit;
            break;
        case 3:
            v |= DriveOnLeftBit;
            break;
    }
    if (f & (1u << 10)) v |= RoundaboutBit;
    if (f & (1u << 11)) v |= TollBit;
    v |= ((f >> 12) & 255) << 15;
    if (f & (1u << 29)) v |= NoPedestriansBit;
    if (f & (1u << 21)) v |= NoCyclesBit;
    constexpr uint32_t motor = (0x7Fu << 22) | (1u << 30);
    if ((f & motor) == motor) v |= NoMotorVehiclesBit;
    if (f & (1u << 30)) v |= NoEmergencyVehiclesBit;
    if (f & (1u << 31)) v |= OtherAccessRulesBit;
    return FromValue(v);
}

int32_t GradientClass(int16_t startHeight, int16_t endHeight, int32_t distance) {
    if (startHeight == -32768 || endHeight == -32768 || distance == 0) return 0;
    double g = (double(endHeight) - double(startHeight)) / double(distance);
    if (g < -0.08) return 7;
    if (g < -0.04) return 6;
    if (g < -0.01) return 5;
    if (g < 0) return 4;
    if (g <= 0.01) return 0;
    if (g <= 0.04) return 1;
    if (g <= 0.08) return 2;
    return 3;
}

const char* GradientName(int32_t gradientClass) {
    static constexpr const char* kNames[] = {"up0", "up1", "up2", "up3", "down0", "down1", "down2", "down3"};
    return gradientClass >= 0 && gradientClass < 8 ? kNames[gradientClass] : "invalid gradient";
}

}  // namespace OrvalisCore
