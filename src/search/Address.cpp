/*
 * Gives access to the address fields by part number and builds the two text forms from them.
 * Clearing and the name=value text walk the part numbers through Field, while the one-line text
 * picks its fields by hand and falls back where the preferred one is empty. Both texts pass a
 * running count from one append to the next.
 */
#include "search/Address.h"

#include <fmt/format.h>

#include <cmath>

#include "base/Attributes.h"

namespace OrvalisCore {

namespace {

constexpr size_t kNoLimit = size_t(-1);

// Indexed by the AddressPart value, so the order must follow the enum: entry 3 is "sub-locality"
// for SubLocality.
constexpr const char* kFieldNames[kAddressPartCount] = {"building", "feature", "street",         "sub-locality",
                                                        "locality", "island",  "sub-admin-area", "admin-area",
                                                        "country",  "postcode"};

void Append(String& text, size_t& count, const MString& value) { AppendKeyValue(text, Text(), value, count, kNoLimit); }

}  // namespace

void Address::Clear() {
    for (int32_t i = 0; i < kAddressPartCount; ++i) Field(AddressPart(i)).Clear();
}

// The cast is valid because this overload runs only on a non-const address, whose fields are not
// const either.
String& Address::Field(AddressPart part) { return const_cast<String&>(static_cast<const Address&>(*this).Field(part)); }

const String& Address::Field(AddressPart part) const {
    switch (part) {
        case AddressPart::Building:
            return Building;
        case AddressPart::Feature:
            return Feature;
        case AddressPart::Street:
            return Street;
        case AddressPart::SubLocality:
            return SubLocality;
        case AddressPart::Locality:
            return Locality;
        case AddressPart::Island:
            return Island;
        case AddressPart::SubAdminArea:
            return SubAdminArea;
        case AddressPart::AdminArea:
            return AdminArea;
        case AddressPart::Country:
            return Country;
        // The postcode, like a number outside the enum, falls out of the switch, so some field is
        // returned for every input.
        case AddressPart::PostCode:
            break;
    }
    return PostCode;
}

const char* Address::FieldName(AddressPart part) {
    const int32_t i = int32_t(part);
    return i >= 0 && i < kAddressPartCount ? kFieldNames[i] : "";
}

String Address::ToString(bool full, const Point2<double>* location) const {
    String text;
    size_t count = 0;
    if (location) {
        const double x = location->x, y = location->y;
        text.Set(fmt::format("({:.6f}{},{:.6f}{})", std::fabs(x), x < 0 ? "W" : "E", std::fabs(y), y < 0 ? "S" : "N"));
        // The location counts as the first entry, so the next field is set off from it by a
        // separator.
        count = 1;
    }
    Append(text, count, Building.IsEmpty() ? Feature : Building);
    Append(text, count, Street);
    Append(text, count, Locality.IsEmpty() ? SubLocality : Locality);
    if (full) {
        Append(text, count, AdminArea);
        Append(text, count, Country);
    }
    Append(text, count, PostCode);
    return text;
}

String Address::ToKeyValueString() const {
    String text;
    size_t count = 0;
    for (int32_t i = 0; i < kAddressPartCount; ++i)
        AppendKeyValue(text, String(kFieldNames[i]), Field(AddressPart(i)), count, kNoLimit);
    return text;
}

}  // namespace OrvalisCore
