/*
 * Reads and writes route profiles as XML. While parsing, the handler fills the target profile
 * directly: the root element resets it to the car's values, and the elements inside it then
 * replace or add to them. A set of flags records which elements are open, so that a known element
 * in the wrong place is refused as corrupt. The writer emits the same elements and relies on that
 * starting point, so it must write out whatever may differ from the car. A function at the end
 * hands the reader to the map database.
 */
#include "routing/route/RouteProfileXml.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <string>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "mapdata/FeatureType.h"
#include "routing/route/RouteProfile.h"

namespace OrvalisCore {

namespace {

struct TVehicleTypeName {
    const char* name;
    uint32_t bits;
};
// Several names may stand for the same bit. "all" covers pedestrian, bicycle and motor_vehicle,
// but neither emergency nor other.
constexpr TVehicleTypeName kVehicleTypes[] = {
    {"all", 0x38000000},       {"pedestrian", 0x08000000}, {"bicycle", 0x10000000},  {"motor_vehicle", 0x20000000},
    {"all_motor", 0x20000000}, {"car", 0x20000000},        {"emergency", 0x40000000}, {"other", 0x80000000},
};
// The names the writer uses for bits 27 to 30.
constexpr const char* kWrittenVehicleTypes[] = {"pedestrian", "bicycle", "motor_vehicle", "emergency"};

// The position in this list is the gradient class, for reading and writing alike, so reordering it
// would change the meaning of stored profiles.
constexpr const char* kGradientClassNames[] = {"up0", "up1", "up2", "up3", "down0", "down1", "down2", "down3"};

// An unknown name gives 0, so adding the result to a set of flags has no effect.
uint32_t VehicleTypeBits(const MString& name) {
    for (const TVehicleTypeName& type : kVehicleTypes)
        if (name == type.name) return type.bits;
    return 0;
}

bool IsTrue(const MString& value) { return value == "true" || value == "yes"; }

// A number of the document; one that is not finite (such as 1e400) is corrupt.
double Number(const MString& value) {
    const double v = value.ToDouble();
    if (!std::isfinite(v)) throw Result(ErrorCode::Corrupt);
    return v;
}

// A decimal integer at the start of the value (0 when there is none); one beyond int32
// is corrupt rather than wrapped.
int32_t TurnTime(const MString& value) {
    size_t used = 0;
    // Called only to learn how many characters the number takes up; its value is dropped. The
    // digits are parsed again by from_chars, which reports overflow as an error of its own.
    value.ToInt32(&used);
    const std::string digits = value.First(used).ToUtf8();
    int32_t v = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (error == std::errc::result_out_of_range) throw Result(ErrorCode::Corrupt);
    return error == std::errc() ? v : 0;
}

// The road type named (a road-type name or three letters), or 32 and above for none.
uint32_t RoadType(const MString& value) { return FeatureTypeFromName(value); }

void Write(MOutputStream& stream, std::string_view text) { stream.Write(text.data(), text.size()); }

const char* Bool(bool value) { return value ? "true" : "false"; }

}  // namespace

// An XML parser turns a literal tab or line break in an attribute value into a space, so these
// three are written as character references. The runs between them go through the ordinary text
// escaping.
void WriteXmlAttributeValue(MOutputStream& stream, const MString& value) {
    const uint16_t* data = value.Data();
    size_t start = 0;
    // The loop takes one extra turn at i == n to write out the last run. For "a", tab, "b" it
    // writes the a and the reference at i = 1, then the b at i = 3.
    for (size_t i = 0, n = value.Length(); i <= n; ++i) {
        const uint16_t c = i < n ? data[i] : 0;
        if (i < n && c != '\t' && c != '\n' && c != '\r') continue;
        if (i > start) stream.WriteXmlText(Text(data + start, i - start));
        if (i < n) Write(stream, c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;");
        start = i + 1;
    }
}

// Guards the elements that belong directly in the root: they may not appear outside it or inside
// one another.
void CRouteProfileHandler::RequireRootOnly() const {
    if (!iInRoot || iInVehicle || iInRoad || iInOverride || iInGradientsApplyTo || iInGradient)
        throw Result(ErrorCode::Corrupt);
}

// Elements with other names are ignored without an error, and they do not affect the open-element
// flags.
void CRouteProfileHandler::StartElement(const MString&, const MString&, const MString& qualifiedName,
                                        const Sax::MAttributes& attributes) {
    if (qualifiedName == "OrvalisRouteProfile")
        StartRoot(attributes);
    else if (qualifiedName == "vehicle")
        StartVehicle(attributes);
    else if (qualifiedName == "road")
        StartRoad(attributes);
    else if (qualifiedName == "override")
        StartOverride(attributes);
    else if (qualifiedName == "gradients_apply_to")
        StartGradientsApplyTo(attributes);
    else if (qualifiedName == "gradient")
        StartGradient(attributes);
}

// Plain flags are enough in place of counters, because the start methods refuse an element while
// one of the same name is open.
void CRouteProfileHandler::EndElement(const MString&, const MString&, const MString& qualifiedName) {
    if (qualifiedName == "OrvalisRouteProfile")
        iInRoot = false;
    else if (qualifiedName == "vehicle")
        iInVehicle = false;
    else if (qualifiedName == "road")
        iInRoad = false;
    else if (qualifiedName == "override")
        iInOverride = false;
    else if (qualifiedName == "gradients_apply_to")
        iInGradientsApplyTo = false;
    else if (qualifiedName == "gradient")
        iInGradient = false;
}

void CRouteProfileHandler::StartRoot(const Sax::MAttributes& attributes) {
    // The root may not be nested in itself, which would otherwise reset a profile that is already
    // partly read.
    if (iInRoot || iInVehicle || iInRoad || iInOverride || iInGradientsApplyTo || iInGradient)
        throw Result(ErrorCode::Corrupt);
    iInRoot = true;
    RouteProfile& p = *iTarget;
    // Attributes and elements missing from the document therefore keep the car's values, including
    // the speeds of road types that are not listed.
    p = RouteProfile(RouteProfileType::Car);
    // Cleared so that a document without a name can be recognized and named after its vehicle once
    // the parse is over.
    p.name.clear();
    // Vehicle types, and the gradient road types below, are only ever added while reading, so both
    // sets must start empty or the car's own would remain in them.
    p.vehicle.flags = 0;
    p.gradientsApplyTo = 0;
    for (size_t i = 0; i < attributes.Count(); i++) {
        const Text key = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (key == "name")
            p.name = value.ToUtf8();
        else if (key == "turn_time")
            p.turnTime = TurnTime(value);
        else if (key == "u_turn_time")
            p.uTurnTime = TurnTime(value);
        else if (key == "cross_traffic_turn_time")
            p.crossTrafficTurnTime = TurnTime(value);
        else if (key == "traffic_light_time")
            p.trafficLightTime = TurnTime(value);
        else if (key == "shortest")
            p.shortest |= IsTrue(value);
        else if (key == "shortest_by_time")
            p.shortestByTime |= IsTrue(value);
        else if (key == "obey_one_way") {
            // The flags were cleared above, so only a true value needs action. A missing attribute
            // leaves one-way rules off here, whereas a missing one on a road element counts as
            // obeyed.
            if (IsTrue(value)) p.vehicle.flags |= TVehicle::ObeysOneWay;
        } else if (key == "toll_penalty")
            p.tollPenalty = Number(value);
    }
}

void CRouteProfileHandler::StartVehicle(const Sax::MAttributes& attributes) {
    RequireRootOnly();
    iInVehicle = true;
    // Vehicle elements add up: each adds its type, and a limit keeps its value until a later
    // element gives that limit again.
    TVehicle& v = iTarget->vehicle;
    for (size_t i = 0; i < attributes.Count(); i++) {
        const Text key = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (key == "type")
            v.flags |= VehicleTypeBits(value);
        else if (key == "weight")
            v.weight = Number(value);
        else if (key == "axleload")
            v.axleload = Number(value);
        else if (key == "doubleaxleload")
            v.doubleaxleload = Number(value);
        else if (key == "tripleaxleload")
            v.tripleaxleload = Number(value);
        else if (key == "height")
            v.height = Number(value);
        else if (key == "width")
            v.width = Number(value);
        else if (key == "length")
            v.length = Number(value);
        else if (key == "hazmat") {
            if (IsTrue(value)) v.hazmat = true;
        }
    }
    // Run after each vehicle element, so Other follows from the limits and not from the type name.
    // An element with type other alone ends with the bit cleared; the following element with a
    // weight above 0 sets it again.
    v.Normalize();
}

void CRouteProfileHandler::StartRoad(const Sax::MAttributes& attributes) {
    RequireRootOnly();
    iInRoad = true;
    // Road type 31 stands in when the type is missing or unknown, so the values still have a valid
    // slot to go to.
    iRoadType = 31;
    double speed = 0, bonus = 0;
    // One-way rules count as obeyed unless the attribute is exactly "false" or "no".
    bool obey = true;
    for (size_t i = 0; i < attributes.Count(); i++) {
        const Text key = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (key == "type") {
            const uint32_t type = RoadType(value);
            if (type <= 31) iRoadType = uint16_t(type);
        } else if (key == "speed")
            speed = Number(value);
        else if (key == "bonus")
            bonus = Number(value);
        else if (key == "obey_one_way")
            obey = !(value == "false" || value == "no");
    }
    RouteProfile& p = *iTarget;
    // Both values are replaced together, so a road element without a speed sets it to 0 and so
    // takes the road type out of use.
    p.speed[iRoadType] = speed;
    p.bonus[iRoadType] = bonus;
    uint32_t& overrides = p.restrictionOverride[iRoadType];
    // Only the one-way bit changes here; the other bits come from override elements. A set bit
    // means that the restriction is ignored, hence the inverted sense of obey.
    overrides = obey ? overrides & ~TVehicle::ObeysOneWay : overrides | TVehicle::ObeysOneWay;
}

void CRouteProfileHandler::StartOverride(const Sax::MAttributes& attributes) {
    // Unlike the other elements, an override is valid only inside an open road element, whose type
    // it uses through iRoadType.
    if (!iInRoot || !iInRoad || iInVehicle || iInOverride || iInGradientsApplyTo || iInGradient)
        throw Result(ErrorCode::Corrupt);
    iInOverride = true;
    if (iRoadType == 31) return;  // a road of no known type takes no overrides
    for (size_t i = 0; i < attributes.Count(); i++)
        if (attributes.QualifiedName(i) == "type")
            iTarget->restrictionOverride[iRoadType] |= VehicleTypeBits(attributes.Value(i));
}

void CRouteProfileHandler::StartGradientsApplyTo(const Sax::MAttributes& attributes) {
    RequireRootOnly();
    iInGradientsApplyTo = true;
    for (size_t i = 0; i < attributes.Count(); i++) {
        if (!(attributes.QualifiedName(i) == "type")) continue;
        const Text value = attributes.Value(i);
        if (value == "all") {
            // Types named before or after "all" make no difference, since later ones only add bits
            // that are already set.
            iTarget->gradientsApplyTo = 0xFFFFFFFF;
        } else {
            const uint32_t type = RoadType(value);
            // The range check must come before the shift, as shifting a 32-bit value by 32 or more
            // is undefined.
            if (type < 32) iTarget->gradientsApplyTo |= 1u << type;
        }
    }
}

void CRouteProfileHandler::StartGradient(const Sax::MAttributes& attributes) {
    RequireRootOnly();
    iInGradient = true;
    int32_t gradient = -1;
    double speed = 0, bonus = 0;
    for (size_t i = 0; i < attributes.Count(); i++) {
        const Text key = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (key == "type") {
            // The search ends at the first match, because a gradient of 0 or more stops the loop.
            for (int32_t j = 0; j < RouteProfile::kGradientClasses && gradient < 0; j++)
                if (value.EqualsIgnoringCase(kGradientClassNames[j])) gradient = j;
        } else if (key == "speed")
            speed = Number(value);
        else if (key == "bonus")
            bonus = Number(value);
    }
    // A gradient without a known class is dropped whole, although its numbers have already been
    // checked for being finite.
    if (gradient < 0) return;
    // The car's value for this class is replaced even when the attribute is missing, in which case
    // it becomes 0.
    iTarget->gradientSpeed[gradient] = speed;
    iTarget->gradientBonus[gradient] = bonus;
}

void WriteVehicle(MOutputStream& stream, const TVehicle& vehicle, const char* elementName) {
    // The caller's vehicle stays as it is; a copy is normalized so that Other and the limits agree
    // before anything is written.
    TVehicle v = vehicle;
    v.Normalize();
    // Each type gets an element of its own. Bit 29, for example, has index 29 - 27 = 2 and is
    // written as motor_vehicle. The one-way bit 26 is left to the callers, which write it as an
    // attribute.
    for (int32_t bit = 27; bit <= 30; bit++)
        if (v.flags & (1u << bit))
            Write(stream, fmt::format("<{} type='{}'/>\n", elementName, kWrittenVehicleTypes[bit - 27]));
    if (!(v.flags & TVehicle::Other)) return;
    Write(stream, fmt::format("<{} type='other'/>\n", elementName));
    Write(stream, fmt::format("<vehicle weight='{}' axleload='{}' doubleaxleload='{}' tripleaxleload='{}' height='{}' "
                              "width='{}' length='{}' hazmat='{}'/>",
                              v.weight, v.axleload, v.doubleaxleload, v.tripleaxleload, v.height, v.width, v.length,
                              Bool(v.hazmat)));
}

void WriteRoadTypeSet(MOutputStream& stream, uint32_t mask, const char* elementName) {
    if (mask == 0) return;
    // The full set has a short form, which the reader turns back into all 32 bits.
    if (mask == 0xFFFFFFFF) {
        Write(stream, fmt::format("<{} type='all'/>\n", elementName));
        return;
    }
    for (uint32_t type = 0; type < 32; type++)
        if (mask & (1u << type))
            Write(stream, fmt::format("<{} type='{}'/>\n", elementName, FeatureTypeName(FeatureType(type))));
}

int32_t RouteProfile::WriteAsXml(MOutputStream& stream) const {
    try {
        Write(stream, "<OrvalisRouteProfile name='");
        // The name is free text and needs escaping; the other attributes are numbers and fixed
        // words.
        WriteXmlAttributeValue(stream, String(name.data(), name.size()));
        Write(stream, fmt::format("' turn_time='{}' u_turn_time='{}' cross_traffic_turn_time='{}' traffic_light_time='{}' "
                                  "shortest='{}' shortest_by_time='{}' obey_one_way='{}' toll_penalty='{}'>\n",
                                  turnTime, uTurnTime, crossTrafficTurnTime, trafficLightTime, Bool(shortest),
                                  Bool(shortestByTime), Bool(vehicle.flags & TVehicle::ObeysOneWay), tollPenalty));
        WriteVehicle(stream, vehicle, "vehicle");
        // All 32 road types are written, unused ones too, because the reader would otherwise give
        // them the car's speeds.
        for (int32_t i = 0; i < kRoadTypes; i++) {
            const std::string type = FeatureTypeName(FeatureType(i));
            // Without overrides the short element is enough: the reader takes a missing
            // obey_one_way as true and leaves the bit clear.
            if (restrictionOverride[i] == 0) {
                Write(stream, fmt::format("<road type='{}' speed='{}' bonus='{}'/>\n", type, speed[i], bonus[i]));
                continue;
            }
            Write(stream, fmt::format("<road type='{}' speed='{}' bonus='{}' obey_one_way='{}'>\n", type, speed[i],
                                      bonus[i], Bool(!(restrictionOverride[i] & TVehicle::ObeysOneWay))));
            // The override bits have the same positions as vehicle flags, so they are placed in a
            // vehicle to share WriteVehicle. Its default flags are replaced, not added to.
            TVehicle overrides;
            overrides.flags = restrictionOverride[i];
            WriteVehicle(stream, overrides, "override");
            Write(stream, "</road>\n");
        }
        WriteRoadTypeSet(stream, gradientsApplyTo, "gradients_apply_to");
        // Classes that are not zero, and those the car profile has changed: the reader
        // starts from the car, so a flat class must be written to come back flat.
        static const RouteProfile car;
        // The car has nonzero speeds for up1, up2 and up3, so these three are written for every
        // profile; the others appear only when they have a speed or bonus.
        for (int32_t j = 0; j < kGradientClasses; j++)
            if (gradientSpeed[j] != 0 || gradientBonus[j] != 0 || car.gradientSpeed[j] != 0 || car.gradientBonus[j] != 0)
                Write(stream, fmt::format("<gradient type='{}' speed='{}' bonus='{}'/>\n", kGradientClassNames[j],
                                          gradientSpeed[j], gradientBonus[j]));
        Write(stream, "</OrvalisRouteProfile>\n");
        return 0;
    } catch (...) {
        // Any exception becomes a code here, so none of them leaves this method.
        return int32_t(CurrentExceptionCode());
    }
}

// Must run before the database is asked to read a stored profile through this hook. The function
// parses the bytes into a new shared profile, and an exception from the parse passes on to its
// caller.
void InstallRouteProfileReader() {
    CType1MapDataBase::SetRouteProfileReader([](const std::string& bytes) {
        // The stream is used only within this call, during which the bytes it was given remain
        // alive.
        MemoryInputStream stream(bytes.data(), bytes.size());
        return std::make_shared<RouteProfile>(stream);
    });
}

}  // namespace OrvalisCore
