/*
 * Recognises the keys that carry vehicle limits and turns their text values into numbers, with the
 * limit found from the key choosing how the value is parsed.
 */
#include "routing/route/VehicleLimits.h"

#include "base/Numbers.h"
#include "base/String.h"

namespace OrvalisCore {

namespace {

struct TLimitKey {
    const char* key;
    VehicleLimit limit;
};
// Several keys may share a limit, as both height keys do; the comparison is exact, so their order
// does not matter.
constexpr TLimitKey kLimitKeys[] = {
    {"_maxweight", VehicleLimit::Weight},
    {"_maxaxleload", VehicleLimit::Axleload},
    {"_maxdoubleaxleload", VehicleLimit::DoubleAxleload},
    {"_maxtripleaxleload", VehicleLimit::TripleAxleload},
    {"_maxheight", VehicleLimit::Height},
    {"_maxheight:physical", VehicleLimit::Height},
    {"_w", VehicleLimit::Width},
    {"_maxwidth", VehicleLimit::Width},
    {"_maxlength", VehicleLimit::Length},
    {"_hazmat", VehicleLimit::Hazmat},
};

}  // namespace

// The empty test must precede key[0]; the underscore test then spares other keys the table search.
VehicleLimit VehicleLimitOfKey(const MString& key) {
    if (key.IsEmpty() || key[0] != '_') return VehicleLimit::None;
    for (const TLimitKey& k : kLimitKeys)
        if (key == k.key) return k.limit;
    return VehicleLimit::None;
}

double VehicleLimitValue(VehicleLimit limit, const MString& value) {
    switch (limit) {
        case VehicleLimit::None:
            return 0;
        case VehicleLimit::Weight:
        case VehicleLimit::Axleload:
        case VehicleLimit::DoubleAxleload:
        case VehicleLimit::TripleAxleload:
            return value.ToDouble();
        case VehicleLimit::Height:
        case VehicleLimit::Width:
        case VehicleLimit::Length:
            return ParseLength(value);
        case VehicleLimit::Hazmat:
            // Hazmat is a flag rather than a measure: "no" gives 1, meaning the limit applies, and
            // other text gives 0.
            return value == "no" ? 1 : 0;
    }
    return 0;
}

}  // namespace OrvalisCore
