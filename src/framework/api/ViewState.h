#pragma once
// A view as an application stores it to show it again: display size, centre, scale,
// rotation and perspective, with its XML text form ("OrvalisViewState", the perspective
// parameters as its "OrvalisPerspectiveParam" child). Equality and the orderings below let
// views and perspective settings be compared and kept as keys of ordered containers.

#include <cstdint>
#include <string>
#include <tuple>

#include "framework/api/PerspectiveParam.h"

namespace rapidxml {
template <class Ch>
class xml_node;
}  // namespace rapidxml

namespace OrvalisCore {

struct ViewState {
    ViewState() = default;
    // Read from view-state XML (see ReadFromXml); the code is thrown as a Result.
    explicit ViewState(const char* xml);

    // The "OrvalisViewState" element with the perspective element as its content, numbers
    // written to 17 significant digits so that they read back exactly.
    std::string ToXml() const;
    // Reads a document whose first element is "OrvalisViewState"; fields it does not give
    // keep their defaults, unknown attributes and elements are passed over. 10 for
    // malformed or too deeply nested XML, another first element, a centre or position that
    // is not two numbers separated by a comma, a number beyond the double or (sizes) the
    // int32 range, or a size of more than 2^26 pixels; 15 for a null text. Values that are
    // not numbers read as 0, flags other than "true" as false. The record changes only on
    // success.
    uint32_t ReadFromXml(const char* xml);

    int32_t width = 256;
    int32_t height = 256;
    // The view centre in degrees.
    double centerLongitude = 0;
    double centerLatitude = 0;
    double scaleDenominator = 0;
    // Degrees.
    double rotation = 0;
    bool perspectiveOn = false;
    PerspectiveParam perspectiveParam;
};

// The fields in their order, as the comparisons take them.
inline auto PerspectiveParamFields(const PerspectiveParam& p) {
    return std::tie(p.positionLongitude, p.positionLatitude, p.autoPosition, p.height, p.azimuth, p.autoAzimuth,
                    p.declination, p.rotation, p.fieldOfView);
}

// Every field equal; doubles compare as numbers, so a NaN is equal to nothing.
inline bool operator==(const PerspectiveParam& a, const PerspectiveParam& b) {
    return PerspectiveParamFields(a) == PerspectiveParamFields(b);
}

// The first field that differs decides (false before true, less before greater); equal
// records are not ordered before each other.
inline bool operator<(const PerspectiveParam& a, const PerspectiveParam& b) {
    return PerspectiveParamFields(a) < PerspectiveParamFields(b);
}

inline auto ViewStateFields(const ViewState& v) {
    return std::tie(v.width, v.height, v.centerLongitude, v.centerLatitude, v.scaleDenominator, v.rotation,
                    v.perspectiveOn, v.perspectiveParam);
}

// Equality and ordering as for the perspective parameters, over the fields in order.
inline bool operator==(const ViewState& a, const ViewState& b) { return ViewStateFields(a) == ViewStateFields(b); }
inline bool operator<(const ViewState& a, const ViewState& b) { return ViewStateFields(a) < ViewStateFields(b); }

// Reads the attributes of a parsed "OrvalisPerspectiveParam" element into the record,
// fields it does not give left as they are, other attributes passed over. Throws 10 for a
// null element, an element of another name or a bad value (as ReadFromXml).
void ReadPerspectiveParamElement(PerspectiveParam& param, const rapidxml::xml_node<char>* element);

}  // namespace OrvalisCore
