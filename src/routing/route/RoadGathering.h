#pragma once
// Gathering the road objects of several map databases inside a rectangle, as the routers'
// road graphs, the junction analysis and the nearest-road search take them.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/Rect.h"

namespace OrvalisCore {

class CMapDataBase;
class MapObject;
struct TCompiledRouteProfile;

// Appends to roads every route line of one contour of at least two points found in the
// layers that each database accepts (CMapDataBase::LayerAccepted) inside the rectangle (an
// empty one: the whole database), and adds the number of their points to pointCount. A
// database that leaves out its excluded area is searched outside it only. Ferries (road
// types 14 and 15) are left out unless included; with a profile, so are the road types the
// profile cannot use and, unless restricted roads are included, the roads whose access
// bits forbid the profile's vehicle. Map files of format 7.0 and older set the
// no-pedestrians bit on some roads that allow them: it is cleared unless the motor-vehicle
// and cycle bits are set too. Each road's user data is the address of its database.
void GetRoadObjectsInRect(std::span<CMapDataBase* const> dataBases, std::vector<std::unique_ptr<MapObject>>& roads,
                          const Rect& rect, uint64_t& pointCount, const TCompiledRouteProfile* profile,
                          bool includeFerries, bool includeRestricted);

}  // namespace OrvalisCore
