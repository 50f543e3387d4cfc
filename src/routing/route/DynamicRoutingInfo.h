#pragma once
// The traffic information of a router: speed limits and closures for some vehicle types,
// on single arcs (road entries) or inside polygons (areas). Made with the router and
// shared with its compiled profile. The store has no lock: it is changed through the
// router on one thread, and clones of the router that search on other threads only read it.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/Rect.h"
#include "geometry/Path.h"
#include "mapdata/FeatureInfo.h"

namespace OrvalisCore {

// One arc of a router's network in one direction; the arc's identity is the router's.
struct TArcRef {
    uint64_t arc = 0;
    uint8_t forward = 1;  // 1 travelled in its own direction, 0 against it
    auto operator<=>(const TArcRef&) const = default;
};

struct TDynamicRoadEntry {
    int64_t id = 0;              // the caller's identifier of the traffic information
    uint32_t vehicleTypes = 0;   // vehicle-flag bits 26 to 31
    uint32_t speed = 0;          // km/h, 0 to 255; 0 closed
};

namespace Router {
class CRouter;
}

struct TDynamicRoutingArea {
    int64_t id = 0;
    uint32_t vehicleTypes = 0;
    uint32_t speed = 0;  // 0 closed
    Outline outline;     // map units, every contour closed
    Rect bounds;

    // Applies the area to an arc costed for a vehicle: an area for none of the vehicle's
    // types changes nothing; an area that would not lower the speed limit is skipped
    // without asking the router about the geometry. Otherwise, when the router finds the
    // arc inside, the feature info takes the area's limit; true when the area closes the arc.
    bool Apply(const Router::CRouter& router, uint64_t arc, uint32_t vehicleFlags, FeatureInfo& featureInfo) const;
};

// The stored speed of a request: below 0 is 0 (closed), else limited to 255 and rounded
// half up. Result 15 for a speed that is not finite.
uint32_t NormalizedTrafficSpeed(double speed);
// The stored vehicle types: bits 26 to 31 of the request, or pedestrians, bicycles, motor
// and emergency vehicles (0x78000000) when it names none.
uint32_t NormalizedTrafficVehicleTypes(uint32_t vehicleTypes);

namespace Router {

class CDynamicRoutingInfo {
public:
    explicit CDynamicRoutingInfo(CRouter* router) : iRouter(router) {}

    CRouter* Router() const { return iRouter; }
    bool Empty() const { return iAreas.empty() && iRoadEntries.empty(); }
    // Counts the changes made by adding, deleting and clearing, so that a router that caches
    // costs under the compiled profile's serial number (which traffic does not change) can
    // tell that its cached costs are out of date.
    uint64_t Generation() const { return iGeneration; }

    // One road entry per arc, with the normalised speed and vehicle types; Result 15 (and
    // nothing added) for a speed that is not finite.
    void AddRoads(int64_t id, const std::vector<TArcRef>& arcs, double speed, uint32_t vehicleTypes);
    // An area of the polygon with every contour closed, before the first area whose speed
    // is not below its own.
    void AddArea(int64_t id, const MPath& polygon, double speed, uint32_t vehicleTypes);
    // Removes the first area of the id if there is one; else every road entry of the id.
    void Delete(int64_t id);
    void DeleteRoadEntries(const TArcRef& key);
    // Gives the arc `to` a copy of every road entry of `from`, after its own.
    void DuplicateRoadEntries(const TArcRef& from, const TArcRef& to);
    // Removes every area and road entry.
    void Clear();

    // Applies every area in ascending order of speed, then the road entries of the arc
    // for the vehicle's types, to the feature info of an arc; true when one of them closes
    // the arc. A lowered limit is left in featureInfo.
    bool Apply(const TArcRef& arc, uint32_t vehicleFlags, FeatureInfo& featureInfo) const;

    const std::vector<std::unique_ptr<TDynamicRoutingArea>>& Areas() const { return iAreas; }
    const std::multimap<TArcRef, TDynamicRoadEntry>& RoadEntries() const { return iRoadEntries; }

private:
    CRouter* iRouter;  // decides whether an arc lies in an area; not owned
    std::vector<std::unique_ptr<TDynamicRoutingArea>> iAreas;  // in ascending order of speed
    std::multimap<TArcRef, TDynamicRoadEntry> iRoadEntries;
    uint64_t iGeneration = 0;
};

}  // namespace Router
}  // namespace OrvalisCore
