#pragma once
// RouteProfile: the rules a route is planned under (the vehicle, speed and preference of
// each of the 32 road types, access restrictions ignored per road type, turn times,
// shortest or fastest, toll avoidance and gradients), with the five built-in profiles and
// the route-profile XML form ("OrvalisRouteProfile"). A plain value, copied freely.

#include <cstdint>
#include <string>

namespace OrvalisCore {

class MemoryInputStream;
class MOutputStream;

enum class RouteProfileType : int32_t { Car = 0, Walk = 1, Cycle = 2, Hike = 3, Ski = 4 };

// The vehicle of a profile. Its flags use the positions of the access bits of a route's
// FeatureInfo; bits 0 to 25 are zero.
struct TVehicle {
    static constexpr uint32_t ObeysOneWay = 0x04000000;
    static constexpr uint32_t Pedestrian = 0x08000000;
    static constexpr uint32_t Bicycle = 0x10000000;
    static constexpr uint32_t MotorVehicle = 0x20000000;
    static constexpr uint32_t Emergency = 0x40000000;
    // The vehicle has a weight, axle-load, dimension or hazardous-goods limit.
    static constexpr uint32_t Other = 0x80000000;

    uint32_t flags = MotorVehicle | ObeysOneWay;
    double weight = 0;  // in the unit of the map's weight attributes; 0 not given
    double axleload = 0;
    double doubleaxleload = 0;
    double tripleaxleload = 0;
    double height = 0;  // metres
    double width = 0;
    double length = 0;
    bool hazmat = false;

    // Sets Other exactly when some limit is above 0 or hazmat is set, then raises
    // negative limits to 0.
    void Normalize();
    // Doubles compare as numbers: a NaN makes two vehicles unequal.
    bool operator==(const TVehicle&) const = default;
};

class RouteProfile {
public:
    static constexpr int32_t kRoadTypes = 32;
    static constexpr int32_t kGradientClasses = 8;

    // The built-in profile of the type; any other value gives the car.
    explicit RouteProfile(RouteProfileType type = RouteProfileType::Car);
    // Reads route-profile XML from the stream; a profile left without a name is named
    // after its vehicle. Throws the XML reader's codes: a malformed document, and (as the
    // reader's code of kind 0, its form of Result 10) misplaced elements and numbers that
    // are not finite or turn times beyond int32.
    explicit RouteProfile(MemoryInputStream& stream);

    // Reads as the stream constructor does and takes the result; 0, or the failure's
    // code (2 for an allocation failure, 1 for anything else), the profile unchanged.
    int32_t ReadFromXml(MemoryInputStream& stream);
    // Writes the "OrvalisRouteProfile" element; 0, or the code of what failed (output
    // written before the failure stays in the stream).
    int32_t WriteAsXml(MOutputStream& stream) const;

    // Every field equal; the name byte for byte, doubles as numbers.
    bool operator==(const RouteProfile&) const = default;

    std::string name;  // UTF-8
    TVehicle vehicle;
    double speed[kRoadTypes] = {};  // km/h; 0 or less: the road type is not used
    double bonus[kRoadTypes] = {};  // km/h added to the speed to give the preference speed
    // The access restrictions ignored per road type, as vehicle-flag bits 26 to 31.
    uint32_t restrictionOverride[kRoadTypes] = {};
    int32_t turnTime = 4;  // seconds
    int32_t uTurnTime = 300;
    int32_t crossTrafficTurnTime = 12;
    int32_t trafficLightTime = 10;
    bool shortest = false;
    bool shortestByTime = false;  // with shortest: by time, ignoring bonuses
    double tollPenalty = 0;       // 0 to 1
    double gradientSpeed[kGradientClasses] = {};
    double gradientBonus[kGradientClasses] = {};
    uint32_t gradientsApplyTo = 0;  // bit N: gradients apply on road type N

private:
    // The name of an unnamed profile, from its vehicle.
    void NameFromVehicle();
};

// Writes the vehicle's types (and, with limits, its "other" type and the limits element)
// as elements of the given name; also used for the overrides of a road type.
void WriteVehicle(MOutputStream& stream, const TVehicle& vehicle, const char* elementName);
// Writes a set of road types: nothing for 0, "all" for every bit, else one element per bit.
void WriteRoadTypeSet(MOutputStream& stream, uint32_t mask, const char* elementName);

}  // namespace OrvalisCore
