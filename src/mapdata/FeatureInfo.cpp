/*
 * Packs the kind, type and attributes of a map feature into one 32-bit word and converts older
 * encodings into it. The word has two layouts, route and non-route, which use the same bits above
 * the level for different things, so most setters switch to the layout they need before they
 * write. Older data arrives either as a word of route flags or as a type word whose layer name
 * tells, through a bit mask, which of its bits are meaningful. In the second case rule tables
 * choose the road type, and text attributes supply the surface and the speed limit. Small helpers
 * classify gradients and turn speed texts into km/h.
 */
#include "mapdata/FeatureInfo.h"

#include <algorithm>
#include <string_view>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "base/String.h"

namespace OrvalisCore {

// Keeps the present layout and refuses a type that belongs to the other one, returning a code and
// leaving the word unchanged. The FeatureType case of SetAttribute switches the layout instead.
uint32_t FeatureInfo::SetFeatureType(FeatureType t) {
    if (IsRoute()) {
        if (t >= 32) return 67;
        iValue = (iValue & ~RoadTypeMask) | (uint32_t(t) << 6);
    } else {
        if (t < 32) return 66;
        // Masked after the shift so that a large type cannot spill into the sub-type bits above.
        iValue = (iValue & ~FeatureTypeMask) | ((uint32_t(t) << 6) & FeatureTypeMask);
    }
    return ErrorCode::None;
}

// Turns the feature into a route even when the flag is being cleared, because the bit is a flag
// only in that layout.
void FeatureInfo::SetRouteFlags(uint32_t mask, bool on) {
    MakeRoute();
    iValue = on ? iValue | mask : iValue & ~mask;
}

// Value bits that do not fit the mask are dropped, not clamped, so callers limit the value when
// that matters.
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
            // Written after the layout switch, so that the exact kind replaces whatever the switch
            // left in these bits.
            iValue = (iValue & ~RouteKindMask) | (v & 3);
            break;
        case FeatureInfoAttribute::Level:
            // Both layouts have the level, so no switch is needed. It is stored as four bits in
            // two's complement: -1 becomes 0xF, and -20 is first clamped to -8 and stored as 8.
            iValue = (iValue & ~LevelMask) | ((uint32_t(std::clamp(value, -8, 7)) & 0xF) << 2);
            break;
        case FeatureInfoAttribute::FeatureType:
            // The type number decides the layout: values below 32 are road types and make a route,
            // all others make a non-route.
            if (value >= 32)
                SetField(false, FeatureTypeMask, 6, v);
            else
                SetField(true, RoadTypeMask, 6, v);
            break;
        case FeatureInfoAttribute::OneWay:
            // Both direction bits are cleared first, so that setting forward replaces an earlier
            // backward. The call has also made the feature a route, which lets the next line set
            // the bit directly.
            SetRouteFlags(OneWayBit | WrongWayBit, false);
            if (value != 0) iValue |= OneWayBit;
            break;
        case FeatureInfoAttribute::OneWayBackward:
            // Backward is the combination of both bits. A value of 0 clears both, and so removes a
            // forward one-way as well.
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
            // Keeps the low eight bits: 300 would be stored as 44.
            SetField(true, SpeedLimitMask, 15, v & 255);
            break;
        case FeatureInfoAttribute::Gradient:
            SetField(true, GradientMask, 23, v & 7);
            break;
        case FeatureInfoAttribute::AccessGroup:
            // The shift is 0 because the value comes with its bits already in place, at 27 to 29;
            // a small number such as 1 would be masked away.
            SetField(true, 7u << 27, 0, v);
            break;
        case FeatureInfoAttribute::AccessGroupNoMotor:
            // Takes bits 28 to 30, again in place. It shares bits 28 and 29 with the group above,
            // so setting one group changes part of the other.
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
            // Makes the feature a non-route, since the sub-type lies on bits that a route uses for
            // its own attributes.
            SetField(false, SubTypeMask, 21, v);
            break;
        default:
            break;
    }
}

void FeatureInfo::Write(DataOutputStream& stream) const { stream.WriteVarUint(iValue); }

FeatureInfo FeatureInfo::Read(DataInputStream& stream) { return FromValue(stream.ReadVarUint32()); }

// Moves each field from its place in f to its place in the word: the road type from bits 0-4 to
// 6-10, the gradient from 5-7 to 23-25, the speed from 12-19 to 15-22. The level is not filled in
// and stays 0.
FeatureInfo FeatureInfo::FromRouteFlags(uint32_t f) {
    // Starts with route kind 3, which selects the route layout for everything added below.
    uint32_t v = 3;
    v |= (f & 31) << 6;
    v |= ((f >> 5) & 7) << 23;
    // The two bits are one code and not two flags: 1 is one-way, 2 is one-way backward, and 3 is
    // driving on the left without any one-way.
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
    // The flag is set only when all eight of these bits are present. Bit 30 takes part here and
    // also sets the emergency flag by itself.
    constexpr uint32_t motor = (0x7Fu << 22) | (1u << 30);
    if ((f & motor) == motor) v |= NoMotorVehiclesBit;
    if (f & (1u << 30)) v |= NoEmergencyVehiclesBit;
    if (f & (1u << 31)) v |= OtherAccessRulesBit;
    return FromValue(v);
}

namespace {

struct TImplicitSpeed {
    std::u16string_view name;
    double kmh;
};

// In km/h, with the same factor of 1.609344 that SpeedFromText uses: 70 * 1.609344 = 112.65408.
constexpr double kSeventyMph = 112.65408;
constexpr double kSixtyMph = 96.56064;

// Implicit speed limits by country and zone, sorted by name.
constexpr TImplicitSpeed kImplicitSpeeds[] = {
    {u"AT:motorway", 130},
    {u"AT:rural", 100},
    {u"AT:urban", 50},
    {u"BG:rural", 90},
    {u"BG:urban", 50},
    {u"BY:rural", 90},
    {u"BY:urban", 60},
    {u"CZ:rural", 90},
    {u"CZ:urban", 50},
    {u"DE:rural", 100},
    {u"DE:urban", 50},
    {u"ES:rural", 90},
    {u"FR:rural", 80},
    {u"FR:urban", 50},
    {u"GB:motorway", kSeventyMph},
    {u"GB:nsl_dual", kSeventyMph},
    {u"GB:nsl_single", kSixtyMph},
    {u"GR:rural", 90},
    {u"GR:urban", 50},
    {u"IT:motorway", 130},
    {u"IT:rural", 90},
    {u"IT:urban", 50},
    {u"RO:motorway", 130},
    {u"RO:rural", 90},
    {u"RO:trunk", 100},
    {u"RO:urban", 50},
    {u"RU:living street", 20},
    {u"RU:motorway", 110},
    {u"RU:rural", 90},
    {u"RU:urban", 60},
    {u"UA:living street", 20},
    {u"UA:motorway", 130},
    {u"UA:rural", 90},
    {u"UA:trunk", 110},
    {u"UA:urban", 50},
    {u"UK:motorway", kSeventyMph},
    {u"UK:nsl_dual", kSeventyMph},
    {u"UK:nsl_single", kSixtyMph},
};
static_assert(std::size(kImplicitSpeeds) == 38);
// SpeedFromText finds entries by binary search, which would miss some in an unsorted table; an
// entry in the wrong place stops the build.
static_assert(std::is_sorted(std::begin(kImplicitSpeeds), std::end(kImplicitSpeeds),
                             [](const TImplicitSpeed& a, const TImplicitSpeed& b) { return a.name < b.name; }));

// A road type from an older type word, with the access bits it implies and whether the
// surface attribute may turn it into an unpaved road.
struct TRoadRule {
    // The access bits are already in the positions of the FeatureInfo word, so FromTypeCode can
    // use them as they are.
    FeatureType roadType;
    uint32_t access;
    bool surface;
};

constexpr uint32_t kNoMotor = FeatureInfo::NoMotorVehiclesBit;
constexpr uint32_t kRailAccess =
    FeatureInfo::NoCyclesBit | FeatureInfo::NoMotorVehiclesBit | FeatureInfo::NoEmergencyVehiclesBit;

// By the road-class bits of the type word.
bool RoadRuleByClass(uint32_t k, TRoadRule& rule) {
    using namespace RoadTypes;
    // k is a six-bit code matched exactly. For values that are not listed, rule is left alone and
    // the caller goes on to RoadRuleByKind.
    switch (k) {
        case 4:
            rule = {Motorway, 0, true};
            return true;
        case 5:
        case 24:
            rule = {MotorwayLink, 0, true};
            return true;
        case 8:
            rule = {TrunkRoad, 0, true};
            return true;
        case 9:
            rule = {TrunkRoadLink, 0, true};
            return true;
        case 10:
            rule = {PrimaryRoad, 0, true};
            return true;
        case 11:
            rule = {PrimaryRoadLink, 0, true};
            return true;
        case 12:
            rule = {SecondaryRoad, 0, true};
            return true;
        case 13:
            rule = {SecondaryRoadLink, 0, true};
            return true;
        case 14:
        case 15:
            rule = {TertiaryRoad, 0, true};
            return true;
        case 16:
            rule = {UnclassifiedRoad, 0, true};
            return true;
        case 18:
            rule = {ResidentialRoad, 0, true};
            return true;
        case 20:
            rule = {Track, 0, false};
            return true;
        case 28:
            rule = {ServiceRoad, 0, false};
            return true;
        case 32:
            rule = {VehicularFerry, 0, false};
            return true;
        case 36:
            rule = {PassengerFerry, kNoMotor, false};
            return true;
        case 40:
            rule = {PedestrianRoad, kNoMotor, false};
            return true;
        case 44:
            rule = {Steps, kNoMotor, false};
            return true;
        case 48:
            rule = {Cycleway, kNoMotor, false};
            return true;
        case 52:
            rule = {Footway, kNoMotor, false};
            return true;
        default:
            return false;
    }
}

// By bits 8-11 of the type word.
bool RoadRuleByKind(uint32_t kind, TRoadRule& rule) {
    using namespace RoadTypes;
    static constexpr TRoadRule kRules[14] = {
        {PrimaryRoad, 0, true},      {Motorway, 0, true},        {TrunkRoad, 0, true},       {SecondaryRoad, 0, true},
        {TertiaryRoad, 0, true},     {Track, 0, false},          {MotorwayLink, 0, true},    {ServiceRoad, 0, false},
        {VehicularFerry, 0, false},  {PassengerFerry, 0, false}, {Footway, kNoMotor, false}, {Steps, kNoMotor, false},
        {Cycleway, kNoMotor, false}, {Footway, kNoMotor, false}};
    // The four bits reach 15 but the table ends at 13; kinds 14 and 15 are left to the type
    // letters.
    if (kind >= std::size(kRules)) return false;
    rule = kRules[kind];
    return true;
}

// By the feature-type code of the type word.
TRoadRule RoadRuleByType(FeatureType c) {
    using namespace RoadTypes;
    // The last resort of FromTypeCode, so it always gives a rule: letters without a case become an
    // unknown route type with no access bits.
    switch (c) {
        case FeatureTypeFromLetters('b', 'r', 'i'):
            return {Bridleway, kNoMotor, false};
        case FeatureTypeFromLetters('c', 'y', 'c'):
            return {Cycleway, kNoMotor, false};
        case FeatureTypeFromLetters('f', 'o', 'o'):
            return {Path, kRailAccess, false};
        case FeatureTypeFromLetters('l', 'i', 'r'):
        case FeatureTypeFromLetters('m', 'o', 'n'):
        case FeatureTypeFromLetters('n', 'a', 'r'):
        case FeatureTypeFromLetters('t', 'r', 'a'):
            return {LightRailway, kRailAccess, false};
        case FeatureTypeFromLetters('p', 'r', 'y'):
        case FeatureTypeFromLetters('r', 'l', 'y'):
            return {Railway, kRailAccess, false};
        case FeatureTypeFromLetters('s', 't', 'e'):
            return {Steps, kRailAccess, false};
        case FeatureTypeFromLetters('s', 'w', 'y'):
            return {Subway, kRailAccess, false};
        default:
            return {UnknownRouteType, 0, false};
    }
}

bool IsUnpavedSurface(std::u16string_view surface) {
    // Exact, case-sensitive comparison; a surface that is missing or not listed leaves the road
    // type as it was.
    return surface == u"unpaved" || surface == u"gravel" || surface == u"ground" || surface == u"dirt" ||
           surface == u"grass";
}

}  // namespace

// Classes 0 to 3 climb and 4 to 7 descend, steeper with a higher number. From 100 to 130 over a
// distance of 500 the slope is 0.06, class 2; the opposite way it is -0.06, class 6. Heights and
// distance must be in the same unit.
int32_t GradientClass(int16_t startHeight, int16_t endHeight, int32_t distance) {
    // A height of -32768 on either side gives class 0, and so does a zero distance, which could
    // not be divided by.
    if (startHeight == -32768 || endHeight == -32768 || distance == 0) return 0;
    double g = (double(endHeight) - double(startHeight)) / double(distance);
    if (g < -0.08) return 7;
    if (g < -0.04) return 6;
    if (g < -0.01) return 5;
    // The downward tests run from the steepest to the gentlest, so each one can rely on those
    // before it having failed. A level stretch is not below 0 and falls into class 0 with the
    // gentlest climbs.
    if (g < 0) return 4;
    if (g <= 0.01) return 0;
    if (g <= 0.04) return 1;
    if (g <= 0.08) return 2;
    return 3;
}

const char* GradientName(int32_t gradientClass) {
    // The order must follow the numbers returned by GradientClass.
    static constexpr const char* kNames[] = {"up0", "up1", "up2", "up3", "down0", "down1", "down2", "down3"};
    return gradientClass >= 0 && gradientClass < 8 ? kNames[gradientClass] : "invalid gradient";
}

// Accepts a number with an optional unit, or one of the zone names of the table. The result is in
// km/h, and 0 stands for empty or unrecognised text.
double SpeedFromText(const MString& text) {
    if (text.IsEmpty()) return 0;
    size_t used = 0;
    const double number = text.ToDouble(&used);
    // Some leading number was read, so the rest must be a unit: 50 mph gives 80.4672, while an
    // unknown unit gives 0 and never reaches the table.
    if (used > 0) {
        std::u16string_view unit = text.View().substr(used);
        while (!unit.empty() && (unit.front() == u' ' || unit.front() == u'_')) unit.remove_prefix(1);
        if (unit.empty() || unit == u"kph" || unit == u"km/h") return number;
        if (unit == u"mph") return number * 1.609344;
        if (unit == u"knots") return number * 1.852;
        return 0;
    }
    // The table's names are ASCII, so code units order them as their UTF-8 bytes do.
    auto it = std::lower_bound(std::begin(kImplicitSpeeds), std::end(kImplicitSpeeds), text.View(),
                               [](const TImplicitSpeed& entry, std::u16string_view key) { return entry.name < key; });
    // The search returns the first name that is not smaller, which need not be equal: DE:motorway
    // lands on DE:rural and must give 0.
    return it != std::end(kImplicitSpeeds) && it->name == text.View() ? it->kmh : 0;
}

uint32_t LayerTypeCode(const MString& layerName) {
    // FromTypeCode tests the mask by groups of bits. Bit 16 makes a route, a full 0xF000 means the
    // word has a level, a full 0xF00 allows the road tables, and bits above 16 mean the word has
    // no type letters. Low bits that the mask leaves out become the sub-type of a non-route.
    static constexpr struct {
        const char* pattern;
        uint32_t mask;
    } kClasses[] = {{"road/", 0xFFFFFFFF},   {"ferry/", 0xFFFFFFFF}, {"path/", 0x1F03F},
                    {"aerialway/", 0x1F03F}, {"railway/", 0x1F001},  {"nearby/", 0xF000},
                    {"route/", 0xF000},      {"track/", 0xF000},     {"gpx/", 0xF000}};
    // The first matching pattern wins. A layer that matches none gets the mask 0 and so becomes a
    // non-route.
    for (auto& c : kClasses)
        if (layerName.WildMatchPath(c.pattern)) return c.mask;
    return 0;
}

FeatureInfo FeatureInfo::FromLayerAndType(const MString& layerName, const MString& stringAttributes,
                                          uint32_t typeWord) {
    return FromTypeCode(LayerTypeCode(layerName), stringAttributes, typeWord);
}

// m is the mask from LayerTypeCode and w the type word. The letters are stored from 0 but packed
// from 1: c, i, t are 2, 8, 19 in the word and give 3 * 1024 + 9 * 32 + 20 = 3380. Without bit 16
// in the mask the result is a non-route built from the type and sub-type, where a sub-type that is
// too large is capped at MaxSubType and not cut to its low bits.
FeatureInfo FeatureInfo::FromTypeCode(uint32_t m, const MString& stringAttributes, uint32_t w) {
    // The feature type: three letters 0-based in bits 27-31, 22-26 and 17-21.
    const uint32_t c = m > 0x1FFFF
                           ? UnknownNonRouteType
                           : ((((w >> 27) & 31) + 1) << 10) | ((((w >> 22) & 31) + 1) << 5) | (((w >> 17) & 31) + 1);
    TRoadRule rule;
    // The tables are asked from the most specific to the least: the road class, then the coarser
    // kind, then the letters. The first two are skipped unless the mask covers bits 8 to 11, since
    // otherwise those bits are not a road code.
    if ((m & 0xF00) != 0xF00 ||
        (!RoadRuleByClass((m >> 6) & 0x3F & (w >> 6), rule) && !RoadRuleByKind((w >> 8) & 0xF, rule)))
        rule = RoadRuleByType(FeatureType(c));
    uint32_t roadType = rule.roadType;
    // The attribute is looked up only when the rule lets the surface change the type; tracks and
    // footways, for example, keep theirs.
    if (rule.surface && IsUnpavedSurface(stringAttributes.Attribute(Text(u"_su")).View()))
        roadType = RoadTypes::UnpavedRoad;
    uint32_t v = rule.access;
    // Moves the level from bits 12-15 to bits 2-5 without changing its four-bit form, so 0xF000
    // becomes 0x3C, level -1.
    if ((m & 0xF000) == 0xF000) v |= (w >> 10) & LevelMask;

    // A non-route: the type word's low 17 bits that the mask leaves free are the sub-type.
    if (!(m & 0x10000)) return FromValue((c | (std::min(w & ~m & 0x1FFFF, MaxSubType) << 15)) << 6);

    // Gives 1, 2 or 3 and never 0, so the word is certain to have the route layout. Bit 16 takes
    // precedence over bit 0.
    v |= w & 0x10000 ? 1 : w & 1 ? 2 : 3;
    const double speed = SpeedFromText(stringAttributes.Attribute(Text(u"_s")));
    // Clamped to what eight bits can hold, so a speed above 255 is stored as 255 and does not
    // wrap. A missing or unreadable limit is 0.
    v |= uint32_t(std::clamp(RoundClamped(speed), 0, 255)) << 15;
    // The same two-bit direction code as in FromRouteFlags, here in bits 4 and 5.
    switch ((w >> 4) & 3) {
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
    if (w & (1u << 1)) v |= TollBit;
    if (w & (1u << 2)) v |= RoundaboutBit;
    if (w & (1u << 25)) v |= NoPedestriansBit;
    if (w & (1u << 17)) v |= NoCyclesBit;
    if (w & (1u << 28)) v |= NoEmergencyVehiclesBit;
    // Twelve bits are tested together: all of them set NoMotorVehiclesBit, and only some of them
    // set OtherAccessRulesBit instead, so this step never adds both.
    constexpr uint32_t access = (0x7Fu << 18) | (0xFu << 26) | (1u << 31);
    if ((w & access) == access)
        v |= NoMotorVehiclesBit;
    else if (w & access)
        v |= OtherAccessRulesBit;
    return FromValue((v & ~RoadTypeMask) | (roadType << 6));
}

}  // namespace OrvalisCore
