// Object watches: adding them under fresh ids and finding their objects round a position.

#include "routing/route/ObjectWatch.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapObject.h"
#include "routing/route/VehicleRestrictions.h"

namespace OrvalisCore {

uint32_t ObjectWatchList::Add(uint32_t id, const TObjectWatch& watch) {
    // The counter only moves forward: a deleted watch's id is not given out again until
    // the counter wraps round.
    while (id == 0) {
        // Zero is skipped after a wrap because it stands for no id, and ids the caller chose are
        // skipped too: with a watch already under 1, a fresh list gives out 2.
        const uint32_t taken = iNextId++;
        if (taken != 0 && !iWatches.contains(taken)) id = taken;
    }
    iWatches[id] = watch;
    return id;
}

uint32_t ObjectWatchList::RestrictedRoadWatch() const {
    for (const auto& [id, watch] : iWatches)
        if (watch.restrictedRoads) return id;
    return 0;
}

// The pointer stays valid while other watches come and go, as map nodes do not move, and dies with
// its own watch. A change made through it takes effect at the next Refresh.
TObjectWatch* ObjectWatchList::Find(uint32_t id) {
    const auto it = iWatches.find(id);
    return it == iWatches.end() ? nullptr : &it->second;
}

// The result speaks of found objects, not of watches. Emptying in place reaches callers that hold
// the list, unlike Refresh, which leaves them the old one.
bool ObjectWatchList::Clear() {
    const bool hadObjects = !iFound->empty();
    iFound->clear();
    iWatches.clear();
    return hadObjects;
}

bool ObjectWatchList::Refresh(Point position, const TVehicle& vehicle) {
    const std::shared_ptr<TWatchedObjects> old = std::exchange(iFound, std::make_shared<TWatchedObjects>());
    TWatchedObjects& found = *iFound;
    for (const auto& [id, watch] : iWatches) FindObjects(watch, position, vehicle, found);

    // One object found by two watches in the same database stays once.
    const auto before = [](const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
        // User data holds the database index and the restricted flag, so equal ids from two
        // databases stay apart. So does a road found by both the restricted and an ordinary watch:
        // index 1 gives 4294967297 for the one and 1 for the other.
        return a->Id() != b->Id() ? a->Id() < b->Id() : a->UserData() < b->UserData();
    };
    const auto same = [](const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
        return a->Id() == b->Id() && a->UserData() == b->UserData();
    };
    // unique drops only neighbours, so the sort has to come first; being stable, it keeps the
    // object of the watch with the lowest id.
    std::stable_sort(found.begin(), found.end(), before);
    found.erase(std::unique(found.begin(), found.end(), same), found.end());

    return !std::equal(found.begin(), found.end(), old->begin(), old->end(), same);
}

void ObjectWatchList::FindObjects(const TObjectWatch& watch, Point position, const TVehicle& vehicle,
                                  TWatchedObjects& found) const {
    // Written so that NaN is refused along with negative distances; zero passes.
    if (!iMap || !(watch.distance >= 0)) return;
    // The square is formed in doubles and saturated at the int32 range, so a square near
    // the edge of the map searches the part of it that exists.
    const double h = double(Round64(std::min(watch.distance * 32, 1e12)));
    // For 1000 m, h is 32000 map units. Its cap of 1e12 lies far beyond the int32 range, so an
    // infinite distance searches the whole range.
    const Rect rect(RoundClamped(position.x - h), RoundClamped(position.y - h), RoundClamped(position.x + h),
                    RoundClamped(position.y + h));
    const TClipRegion clip(rect);
    // The limit holds per database: with 32 and two databases a watch can bring 64 objects.
    const size_t limit = watch.maxObjectCount == 0 ? 32 : size_t(std::min<uint64_t>(watch.maxObjectCount, SIZE_MAX));
    const int64_t flag = watch.restrictedRoads ? kRestrictedRoadBit : 0;
    const CMapDataBaseArray& dataSet = iMap->DataSet();
    const size_t first = found.size();

    for (size_t i = 0; i < dataSet.Count() && i <= UINT32_MAX; ++i) {
        CMapDataBase* const db = &dataSet[i];
        TWatchedObjects objects;
        CMapDataBaseArray::FindObjectsInLayers(
            std::span<CMapDataBase* const>(&db, 1), watch.layers, clip,
            [&](std::unique_ptr<MapObject> object) {
                // The nearest are later picked from these first 1024, so a larger limit has no
                // further effect.
                if (objects.size() >= kMaxObjectsPerQuery) return false;
                objects.push_back(std::move(object));
                return true;
            },
            &watch.condition);

        if (objects.size() > limit) {
            // Only then are distances worth computing: the nearest stay.
            const PointFP p(position.x, position.y);
            std::vector<std::pair<int64_t, size_t>> order(objects.size());
            for (size_t k = 0; k < objects.size(); ++k) {
                const double d = objects[k]->DistanceFromPoint(p);
                // Distances are cut to whole numbers, so 12.3 and 12.9 tie and keep the order
                // found. NaN and values too large for int64 go last, since casting them is
                // undefined.
                order[k] = {d < 9e18 ? int64_t(d) : INT64_MAX, k};
            }
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            TWatchedObjects nearest;
            for (size_t k = 0; k < limit; ++k) nearest.push_back(std::move(objects[order[k].second]));
            objects = std::move(nearest);
        }
        for (auto& object : objects) {
            // Refresh tells objects apart by this value. The index must fit the low 32 bits, hence
            // the bound on the loop.
            object->SetUserData(flag | int64_t(i));
            found.push_back(std::move(object));
        }
    }

    if (watch.restrictedRoads) {
        // Starts at first, so that objects of earlier watches are left alone. The limit has been
        // applied by now, so fewer roads than it allows may stay.
        const auto kept = std::remove_if(found.begin() + std::ptrdiff_t(first), found.end(), [&](const auto& road) {
            return !MapObjectRestrictsVehicle(*road, vehicle);
        });
        found.erase(kept, found.end());
    }
}

}  // namespace OrvalisCore
