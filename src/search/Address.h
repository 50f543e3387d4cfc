#pragma once
// The structured address: ten fields from the most specific (building) to the least
// (country), then the postcode. It is what an address search looks for and what the
// description of a place gives.

#include <cstdint>

#include "base/Point.h"
#include "base/String.h"

namespace OrvalisCore {

// The number of each field, which the search also uses to choose layers and conditions.
enum class AddressPart : int32_t {
    Building = 0,
    Feature = 1,
    Street = 2,
    SubLocality = 3,
    Locality = 4,
    Island = 5,
    SubAdminArea = 6,
    AdminArea = 7,
    Country = 8,
    PostCode = 9,
};
inline constexpr int32_t kAddressPartCount = 10;

class Address {
public:
    // An empty field is "not given" in a query, "not found" in a description.
    String Building;     // house name and/or number
    String Feature;      // a feature that is no building: a park, a lake, an amenity
    String Street;       // street or path
    String SubLocality;  // district, suburb
    String Locality;     // city, town or village
    String Island;
    String SubAdminArea;  // county and the like
    String AdminArea;     // state, province and the like
    String Country;       // name, or a two-letter code in queries
    String PostCode;

    // Empties every field; the fields keep their storage.
    void Clear();
    // The field of a part.
    String& Field(AddressPart part);
    const String& Field(AddressPart part) const;
    // The name of a part's field in texts: "building", "sub-locality", "postcode" ...
    static const char* FieldName(AddressPart part);

    // One line: the location in degrees when given ("(0.127000W,51.507000N)"), the
    // building (else the feature), the street, the locality (else the sub-locality), with
    // full the admin area and the country, and the postcode, the non-empty ones joined
    // by ", ".
    String ToString(bool full, const Point2<double>* location) const;
    // Every non-empty field as name=value, in field order, joined by ", ".
    String ToKeyValueString() const;
};

}  // namespace OrvalisCore
