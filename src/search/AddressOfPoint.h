#pragma once
// Describing where a point or a map object lies as an Address: the building, feature or
// road nearest to it, and with the regional steps the areas, places and postcode around
// it. Free functions taking the map first, since the map itself knows nothing of the
// address search.

#include <cstdint>

#include "search/Address.h"

namespace OrvalisCore {

class CMap;
class GraphicsContext;
class MapObject;

// The address of a point given in a coordinate type (0 degrees, 1 display pixels, 2 map
// units, 3 map metres; a perspective context, when given, unprojects display points). The
// objects within 250 m describe the point; with full the containing areas, places and the
// postcode complete it. Conversion failures and a polygon area that cannot be measured
// throw their Result; a find that times out gives a thinner address.
Address GetAddressOfPoint(const CMap& map, double x, double y, int32_t coordinateType, GraphicsContext* context,
                          const char* locale, bool full);

// The full address of a map object.
Address GetAddressOfObject(const CMap& map, const MapObject& object, const char* locale);

// The address that the object's own attributes give; specific receives whether it is
// specific enough to be useful: for roads and smaller a street and a locality, for places
// up to cities a locality, and always an island, a county, a state or a country.
Address GetAddressFromAttributes(const CMap& map, const MapObject& object, const char* locale, bool& specific);

}  // namespace OrvalisCore
