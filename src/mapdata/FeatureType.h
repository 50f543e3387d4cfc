#pragma once
// Feature types: the 16-bit code naming the kind of a map object. Codes 0-31 are the
// road types of routes, 32 is the unknown non-route type, and every other valid code
// spells three lower-case letters, five bits each, the first letter highest.

#include <cstdint>
#include <string>

namespace OrvalisCore {

class MString;

using FeatureType = uint16_t;

inline constexpr FeatureType UnknownRouteType = 31;
inline constexpr FeatureType UnknownNonRouteType = 32;
// What a failed name lookup gives; it spells no letters.
inline constexpr FeatureType NoFeatureType = 32767;

// The road types of routes (the feature type of a route's FeatureInfo).
namespace RoadTypes {
inline constexpr FeatureType Motorway = 0;
inline constexpr FeatureType MotorwayLink = 1;
inline constexpr FeatureType TrunkRoad = 2;
inline constexpr FeatureType TrunkRoadLink = 3;
inline constexpr FeatureType PrimaryRoad = 4;
inline constexpr FeatureType PrimaryRoadLink = 5;
inline constexpr FeatureType SecondaryRoad = 6;
inline constexpr FeatureType SecondaryRoadLink = 7;
inline constexpr FeatureType TertiaryRoad = 8;
inline constexpr FeatureType UnclassifiedRoad = 9;
inline constexpr FeatureType ResidentialRoad = 10;
inline constexpr FeatureType Track = 11;
inline constexpr FeatureType ServiceRoad = 12;
inline constexpr FeatureType PedestrianRoad = 13;
inline constexpr FeatureType VehicularFerry = 14;
inline constexpr FeatureType PassengerFerry = 15;
inline constexpr FeatureType LivingStreet = 16;
inline constexpr FeatureType Cycleway = 17;
inline constexpr FeatureType Path = 18;
inline constexpr FeatureType Footway = 19;
inline constexpr FeatureType Bridleway = 20;
inline constexpr FeatureType Steps = 21;
inline constexpr FeatureType Road = 22;
inline constexpr FeatureType UnpavedRoad = 23;
inline constexpr FeatureType Railway = 24;
inline constexpr FeatureType LightRailway = 25;
inline constexpr FeatureType Subway = 26;
inline constexpr FeatureType AerialWay = 27;
inline constexpr FeatureType SkiDownhill = 28;
inline constexpr FeatureType SkiNordic = 29;
inline constexpr FeatureType Waterway = 30;
}  // namespace RoadTypes

// The code of three letters 'a'..'z' (not range-checked).
constexpr FeatureType FeatureTypeFromLetters(char l1, char l2, char l3) {
    return FeatureType(((l1 - 96) << 10) | ((l2 - 96) << 5) | (l3 - 96));
}

// True when the code spells three letters: each 5-bit group in 1..26.
constexpr bool IsThreeLetterFeatureType(uint32_t code) {
    if (code < 1057 || code > 27482) return false;
    uint32_t a = code >> 10, b = (code >> 5) & 31, c = code & 31;
    return a >= 1 && a <= 26 && b >= 1 && b <= 26 && c >= 1 && c <= 26;
}

// Three lower-case letters give their code (route kinds such as "tra" map to their road
// types); any other text is looked up by its exact English name or alias. NoFeatureType
// when nothing matches.
FeatureType FeatureTypeFromName(const MString& name);

// The English name of a code; else its three letters; else the code in decimal.
std::string FeatureTypeName(FeatureType code);

bool FeatureTypeIsRoad(FeatureType code);
bool FeatureTypeIsLinkRoad(FeatureType code);
bool FeatureTypeIsPath(FeatureType code);
bool FeatureTypeIsPlace(FeatureType code);
bool FeatureTypeIsPointOfInterest(FeatureType code);

// The class of a road type for route building, which treats two roads of one class as
// the same kind of road; 31 for codes that are no road type of a class.
FeatureType FeatureTypeRoadClass(FeatureType roadType);

}  // namespace OrvalisCore
