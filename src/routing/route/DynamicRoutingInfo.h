#pragma once
// The traffic information of a router: speed limits and closures for some vehicle types,
// on single arcs (road entries) or inside polygons (areas). Made with the router and
// shared with its compiled profile.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/Rect.h"
#include "geometry/Path.h"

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

struct TDynamicRoutingArea {
    int64_t id = 0;
    uint32_t vehicleTypes = 0;
    uint32_t speed = 0;  // 0 closed
    Outline outline;     // map units, every contour closed
    Rect bounds;
};

namespace Router {

class CRouter;

class CDynamicRoutingInfo {
public:
    explicit CDynamicRoutingInfo(CRouter* router) : iRouter(router) {}

    CRouter* Router() const { return iRouter; }
    bool Empty() const { return iAreas.empty() && iRoadEntries.empty(); }

private:
    CRouter* iRouter;  // decides whether an arc lies in an area; not owned
    std::vector<std::unique_ptr<TDynamicRoutingArea>> iAreas;  // in ascending order of speed
    std::multimap<TArcRef, TDynamicRoadEntry> iRoadEntries;
};

}  // namespace Router
}  // namespace OrvalisCore
