// The navigator's object watches: changes that refresh the found objects at once when a
// position is known.

#include <cmath>

#include "base/Result.h"
#include "routing/route/Navigator.h"

namespace OrvalisCore {

namespace {

// The restricted-road watch looks at the roads that carry access rules of their own; which
// of them affect the vehicle is decided per road after the search.
constexpr char16_t kRoadLayers[] = u"road/";
constexpr char16_t kRestrictedCondition[] = u"@other_access";

void CheckDistance(double distance) {
    if (!std::isfinite(distance)) throw Result(ErrorCode::InvalidArgument);
}

}  // namespace

bool CNavigator::RefreshObjectWatches() { return iWatches.Refresh(iPosition, iCurrentRoute->Profile().vehicle); }

uint32_t CNavigator::AddObjectWatch(uint32_t id, const MString& layers, const MString& condition, double distance,
                                    size_t maxObjectCount, bool& foundObjectsChanged) {
    foundObjectsChanged = false;
    if (layers.IsEmpty()) return 0;
    CheckDistance(distance);
    TObjectWatch watch;
    watch.layers = String(layers);
    watch.condition = String(condition);
    watch.distance = distance;
    watch.maxObjectCount = maxObjectCount;
    id = iWatches.Add(id, watch);
    if (iPositionKnown) foundObjectsChanged = RefreshObjectWatches();
    return id;
}

uint32_t CNavigator::SetFlaggedRoadWatch(double distance, size_t maxObjectCount, bool& foundObjectsChanged) {
    foundObjectsChanged = false;
    CheckDistance(distance);
    if (distance <= 0) distance = 1000;
    uint32_t id = iWatches.RestrictedRoadWatch();
    if (id != 0) {
        iWatches.Find(id)->distance = distance;
    } else {
        TObjectWatch watch;
        watch.layers = String(kRoadLayers);
        watch.condition = String(kRestrictedCondition);
        watch.restrictedRoads = true;
        watch.distance = distance;
        watch.maxObjectCount = maxObjectCount;
        id = iWatches.Add(0, watch);
    }
    if (iPositionKnown) foundObjectsChanged = RefreshObjectWatches();
    return id;
}

bool CNavigator::DeleteObjectWatch(uint32_t id, bool& foundObjectsChanged) {
    foundObjectsChanged = false;
    if (!iWatches.Delete(id)) return false;
    if (iPositionKnown) foundObjectsChanged = RefreshObjectWatches();
    return true;
}

bool CNavigator::ClearObjectWatches() { return iWatches.Clear(); }

}  // namespace OrvalisCore
