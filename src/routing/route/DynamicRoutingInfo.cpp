/*
 * Stores traffic closures and speed limits and lays them over an arc's feature info when the arc
 * is costed. Speeds and vehicle types are normalised on entry, so lookups compare plain integers
 * and bit masks. Areas are tried first, then the arc's own road entries; each one works on the
 * feature info the one before left, so the lowest limit wins, and the first closure ends the
 * search. Adding, deleting and clearing raise the generation, while copying or dropping the
 * entries of a single arc leaves it alone.
 */
#include "routing/route/DynamicRoutingInfo.h"

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "routing/routers/Router.h"

namespace OrvalisCore {

namespace {

// The feature info with its speed limit lowered to speed, when it is a route without a
// limit or with a higher one; else unchanged.
FeatureInfo LoweredToSpeed(FeatureInfo info, uint32_t speed) {
    if (info.IsRoute() && (info.SpeedLimit() == 0 || info.SpeedLimit() > speed))
        info.SetAttribute(FeatureInfoAttribute::SpeedLimit, int32_t(speed));
    return info;
}

}  // namespace

uint32_t NormalizedTrafficSpeed(double speed) {
    if (!std::isfinite(speed)) throw Result(ErrorCode::InvalidArgument);
    if (speed < 0) return 0;
    // Limiting before the half is added keeps the result within 255: 300 gives 255.5, cut to 255.
    // A speed below 0.5 becomes 0 and so is stored as a closure.
    return uint32_t(std::min(speed, 255.0) + 0.5);
}

uint32_t NormalizedTrafficVehicleTypes(uint32_t vehicleTypes) {
    return (vehicleTypes & 0xFC000000) ? vehicleTypes & 0xFC000000 : 0x78000000;
}

bool TDynamicRoutingArea::Apply(const Router::CRouter& router, uint64_t arc, uint32_t vehicleFlags,
                                FeatureInfo& featureInfo) const {
    if (!(vehicleFlags & vehicleTypes)) return false;
    FeatureInfo lowered = featureInfo;
    // A closure skips the comparison of limits, as it has to be tested against the geometry
    // whatever limit the arc has.
    if (speed != 0) {
        lowered = LoweredToSpeed(featureInfo, speed);
        if (lowered == featureInfo) return false;
    }
    if (!router.RoadIsInArea(arc, *this)) return false;
    // For a closure this writes back the unchanged info; only the return value reports it.
    featureInfo = lowered;
    return speed == 0;
}

namespace Router {

void CDynamicRoutingInfo::AddRoads(int64_t id, const std::vector<TArcRef>& arcs, double speed,
                                   uint32_t vehicleTypes) {
    const TDynamicRoadEntry entry{id, NormalizedTrafficVehicleTypes(vehicleTypes), NormalizedTrafficSpeed(speed)};
    for (const TArcRef& arc : arcs) iRoadEntries.emplace(arc, entry);  // after the arc's present entries
    ++iGeneration;
}

void CDynamicRoutingInfo::AddArea(int64_t id, const MPath& polygon, double speed, uint32_t vehicleTypes) {
    auto area = std::make_unique<TDynamicRoutingArea>();
    area->id = id;
    area->vehicleTypes = NormalizedTrafficVehicleTypes(vehicleTypes);
    area->speed = NormalizedTrafficSpeed(speed);
    area->outline.Assign(polygon);
    for (Contour& contour : area->outline.Contours()) contour.SetClosed(true);
    area->bounds = polygon.Bounds();
    // Ascending order puts closures first, and once an area has lowered the limit, the later ones
    // cannot lower it further and skip the geometry test. A 50 added to 0, 30, 50, 80 goes in at
    // index 2.
    auto place = std::find_if(iAreas.begin(), iAreas.end(), [&](const auto& a) { return a->speed >= area->speed; });
    iAreas.insert(place, std::move(area));
    ++iGeneration;
}

void CDynamicRoutingInfo::Delete(int64_t id) {
    // Raised before the search, so a call that finds nothing also makes cached costs count as out
    // of date. When an area and road entries share an id, one call removes the area and a further
    // one the entries.
    ++iGeneration;
    auto area = std::find_if(iAreas.begin(), iAreas.end(), [&](const auto& a) { return a->id == id; });
    if (area != iAreas.end()) {
        iAreas.erase(area);
        return;
    }
    std::erase_if(iRoadEntries, [&](const auto& entry) { return entry.second.id == id; });
}

void CDynamicRoutingInfo::DeleteRoadEntries(const TArcRef& key) { iRoadEntries.erase(key); }

void CDynamicRoutingInfo::DuplicateRoadEntries(const TArcRef& from, const TArcRef& to) {
    std::vector<TDynamicRoadEntry> copies;  // first, as from may be to
    auto [first, last] = iRoadEntries.equal_range(from);
    for (auto i = first; i != last; ++i) copies.push_back(i->second);
    // Entries added under the same key land before last, so adding while reading would never end
    // when from equals to.
    for (const TDynamicRoadEntry& entry : copies) iRoadEntries.emplace(to, entry);
}

void CDynamicRoutingInfo::Clear() {
    iAreas.clear();
    iRoadEntries.clear();
    ++iGeneration;
}

bool CDynamicRoutingInfo::Apply(const TArcRef& arc, uint32_t vehicleFlags, FeatureInfo& featureInfo) const {
    // Areas need the router for their geometry; without one only the road entries count.
    if (iRouter)
        for (const auto& area : iAreas)
            if (area->Apply(*iRouter, arc.arc, vehicleFlags, featureInfo)) return true;
    auto [first, last] = iRoadEntries.equal_range(arc);
    for (auto i = first; i != last; ++i) {
        const TDynamicRoadEntry& entry = i->second;
        if (!(entry.vehicleTypes & vehicleFlags)) continue;
        if (entry.speed == 0) return true;
        // Entries of one arc are not sorted by speed, but a limit can only go down here: 60 then
        // 40 ends at 40, and so does 40 then 60.
        featureInfo = LoweredToSpeed(featureInfo, entry.speed);
    }
    return false;
}

}  // namespace Router
}  // namespace OrvalisCore
