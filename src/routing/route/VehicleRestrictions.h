#pragma once
// Whether a road object forbids a vehicle by its weight, axle loads, dimensions or
// hazardous goods, read from the road's vehicle-limit attributes.

#include <cstdint>

#include "routing/route/RouteProfile.h"

namespace OrvalisCore {

class CMapDataBase;
class MapObject;

// True when one of the road's limits is below the vehicle's value (a limit equal to it
// does not restrict), or the road bans the hazardous goods the vehicle carries. Only
// routes with the other-access-rules bit have limits. limits, when given, is reset to a
// default vehicle and receives each restricting limit (of two, the smaller).
bool MapObjectRestrictsVehicle(const MapObject& road, const TVehicle& vehicle, TVehicle* limits = nullptr);
// The same for the object of that id in the database; false for no database or id 0,
// and for an object that cannot be loaded. A Result of the database passes on.
bool RoadObjectRestrictsVehicle(CMapDataBase* database, uint64_t id, const TVehicle& vehicle);

}  // namespace OrvalisCore
