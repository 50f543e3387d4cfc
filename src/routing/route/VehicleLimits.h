#pragma once
// The vehicle-limit attributes of road objects ("_maxweight", "_maxheight", "_w",
// "_hazmat", ...), read the same way by the extended road types and by the restriction
// test of single roads.

#include <cstdint>

namespace OrvalisCore {

class MString;

enum class VehicleLimit : int32_t { None, Weight, Axleload, DoubleAxleload, TripleAxleload, Height, Width, Length, Hazmat };

// The limit an attribute key sets, or None.
VehicleLimit VehicleLimitOfKey(const MString& key);
// The limit's value: weights as plain numbers, lengths with units in metres, hazardous
// goods 1 for exactly "no" (else 0). 0 or less, or a text that does not parse, means no
// limit.
double VehicleLimitValue(VehicleLimit limit, const MString& value);

}  // namespace OrvalisCore
