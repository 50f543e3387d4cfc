/*
 * Creates route profiles, either from a table of built-in ones or by parsing XML. The XML
 * constructor lets a handler fill the profile during the parse and afterwards derives a name from
 * the vehicle if none was given. ReadFromXml wraps that constructor and turns its exceptions into
 * codes.
 */
#include "routing/route/RouteProfile.h"

#include <new>

#include "base/InputStream.h"
#include "base/Result.h"
#include "base/XmlReader.h"
#include "routing/route/RouteProfileXml.h"

namespace OrvalisCore {

namespace {

// The built-in tables: speed and bonus in km/h of road types 0 to 31.
struct TBuiltInProfile {
    const char* name;
    uint32_t flags;
    int32_t turnTime, uTurnTime, crossTrafficTurnTime, trafficLightTime;
    double speed[32];
    double bonus[32];
    double gradientThreshold;  // gradients apply on road types at least this fast
    double gradientSpeed[8];
};

// The rows stand in the order of RouteProfileType, whose value is the index. A speed list shorter
// than 32 is filled up with zeros, which leaves the remaining road types unused.
constexpr TBuiltInProfile kBuiltIn[] = {
    {"car", 0x24000000, 4, 300, 12, 10,
     {100, 80, 80, 70, 80, 60, 70, 50, 50, 50, 40, 30, 30, 20, 30, 0, 10, 0, 0, 0, 0, 0, 40, 30},
     {30, 0, 20, 0, 10, 0, 0, 0, -10, -20, -20, -30, -20, -20, 0, 0, 0, 0, 0, 0, 0, 0, 0, -30},
     50,
     {0, -4, -8, -12, 0, 0, 0, 0}},
    {"walk", 0x08000000, 2, 0, 4, 5,
     {0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 30, 30, 5, 5, 5, 5, 5, 2, 5, 5},
     {0, 0, -2, -2, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, -29, -29, 0, -4, 0, 0, 0, 0, 0, 0},
     5,
     {0, -0.5, -1, -1.5, 0, 0.5, 1, 1}},
    {"cycle", 0x14000000, 4, 2, 12, 10,
     {0, 0, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 30, 30, 15, 15, 15, 15, 15, 1, 15, 10},
     {0, 0, -6, -6, -5, -5, 0, 0, 0, 2, 2, -2, 2, 0, -25, -25, 2, 4, 0, -10, -4, 0, 0, 0},
     15,
     {0, -3, -6, -9, 0, 2, 4, 6}},
    {"hike", 0x08000000, 2, 0, 4, 5,
     {0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 30, 30, 5, 5, 5, 5, 5, 2, 5, 5},
     {0, 0, -2, -2, -1, -1, 0, 0, 0, 1, 1, 1, 1, 2, -29, -29, 2, -4, 3, 3, 3, 1, 0, 0},
     5,
     {0, -0.5, -1, -1.5, 0, 0.5, 1, 1}},
    {"ski", 0x0C000000, 0, 0, 12, 10,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 30, 30, 2, 2, 2, 2, 2, 2, 2, 2, 0, 20, 0, 20, 30, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -29, -29, -1, -1, -1, -1, -1, -1, -1, -1, 0, -10, 0, -10, 15, 0,
      0, 0},
     50,
     {0, -4, -8, -12, 0, 0, 0, 0}},
};

// Ferries and steps never have gradients.
constexpr uint32_t kGradientRoadTypes = 0xFFDF3FFF;

}  // namespace

// Negative limits do not count as limits, and Other is cleared as well as set, so a second call
// changes nothing.
void TVehicle::Normalize() {
    double* limits[] = {&weight, &axleload, &doubleaxleload, &tripleaxleload, &height, &width, &length};
    bool limited = hazmat;
    for (double* limit : limits) limited |= *limit > 0;
    flags = limited ? flags | Other : flags & ~Other;
    for (double* limit : limits)
        if (*limit < 0) *limit = 0;
}

RouteProfile::RouteProfile(RouteProfileType type) {
    const int32_t index = int32_t(type);
    const TBuiltInProfile& p = kBuiltIn[index >= 0 && index < 5 ? index : 0];
    name = p.name;
    vehicle.flags = p.flags;
    turnTime = p.turnTime;
    uTurnTime = p.uTurnTime;
    crossTrafficTurnTime = p.crossTrafficTurnTime;
    trafficLightTime = p.trafficLightTime;
    for (int32_t i = 0; i < kRoadTypes; i++) {
        speed[i] = p.speed[i];
        bonus[i] = p.bonus[i];
        // For the car the threshold is 50, so type 9 at speed 50 is included and type 10 at 40 is
        // not.
        if (speed[i] >= p.gradientThreshold) gradientsApplyTo |= 1u << i;
    }
    // Speed alone is not enough: walking has types 14 and 15 at speed 30, above its threshold of
    // 5, and this mask takes them out again.
    gradientsApplyTo &= kGradientRoadTypes;
    for (int32_t j = 0; j < kGradientClasses; j++) gradientSpeed[j] = p.gradientSpeed[j];
}

RouteProfile::RouteProfile(MemoryInputStream& stream) {
    // The handler resets this to 0 at the root element, so the value lasts only if the document
    // has no such element.
    gradientsApplyTo = kGradientRoadTypes;
    CRouteProfileHandler handler(*this);
    Sax::CXmlReader reader(&handler);
    reader.Parse(stream);
    // Must follow the parse, because the name depends on vehicle flags and speeds that the
    // elements supply.
    if (name.empty()) NameFromVehicle();
}

// The first matching flag decides. For a pedestrian the built-in hike values give 5 + 3 = 8
// against 5 + 1 = 6, hence "hike"; the walk values tie at 5 and give "walk".
void RouteProfile::NameFromVehicle() {
    const uint32_t flags = vehicle.flags;
    if (flags & TVehicle::Bicycle)
        name = "cycle";
    else if (flags & TVehicle::MotorVehicle)
        name = "car";
    else if (flags & TVehicle::Pedestrian)
        name = speed[18] + bonus[18] > speed[9] + bonus[9] ? "hike" : "walk";  // path against unclassified road
    else if (flags & TVehicle::Emergency)
        name = "emergency";
    else
        name = "other";
}

int32_t RouteProfile::ReadFromXml(MemoryInputStream& stream) {
    try {
        // Parsing goes into a separate profile that is moved over only once complete, so an
        // exception midway cannot leave this one half changed.
        RouteProfile read(stream);
        *this = std::move(read);
        return 0;
    } catch (...) {
        return int32_t(CurrentExceptionCode());
    }
}

}  // namespace OrvalisCore
