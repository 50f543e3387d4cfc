#pragma once
// Object watches: layers, a condition and a distance naming the map objects a navigator
// looks for round its position, and the list of them with the objects found at the last
// refresh, shared with the caller.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/Point.h"
#include "base/String.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

class CMap;
struct TVehicle;

struct TObjectWatch {
    String layers;     // a layer pattern (CMapDataBaseArray::FindObjectsInLayers)
    String condition;  // empty for none
    bool restrictedRoads = false;  // keep only roads whose restrictions affect the vehicle
    double distance = 0;           // metres: half the side of the square searched
    uint64_t maxObjectCount = 32;  // the nearest this many stay; 0 means 32
};

using TWatchedObjects = std::vector<std::unique_ptr<MapObject>>;

class ObjectWatchList {
public:
    // At most this many objects are collected per watch and database.
    static constexpr size_t kMaxObjectsPerQuery = 1024;
    // The user-data bit of objects found by the restricted-road watch; the low 32 bits
    // hold the index of the database the object came from.
    static constexpr int64_t kRestrictedRoadBit = int64_t(1) << 32;

    explicit ObjectWatchList(std::shared_ptr<CMap> map) : iMap(std::move(map)) {}

    // Adds the watch (id 0: under a new id) or replaces the one with the id; returns the id.
    uint32_t Add(uint32_t id, const TObjectWatch& watch);
    bool Delete(uint32_t id) { return iWatches.erase(id) != 0; }
    // The id of the first restricted-road watch, 0 when there is none.
    uint32_t RestrictedRoadWatch() const;
    TObjectWatch* Find(uint32_t id);
    const std::map<uint32_t, TObjectWatch>& Watches() const { return iWatches; }
    // Deletes every watch and empties the found objects in place; true when there were any.
    bool Clear();
    // Empties the found objects in place, so that every holder sees them gone.
    void ClearFound() { iFound->clear(); }
    // Finds the objects of every watch round the position (map units) for the vehicle into
    // a new shared list; true when they differ from the last ones (ids and user data, in
    // order).
    bool Refresh(Point position, const TVehicle& vehicle);
    const std::shared_ptr<TWatchedObjects>& Found() const { return iFound; }

private:
    void FindObjects(const TObjectWatch& watch, Point position, const TVehicle& vehicle, TWatchedObjects& found) const;

    std::shared_ptr<CMap> iMap;
    uint32_t iNextId = 1;
    std::map<uint32_t, TObjectWatch> iWatches;
    std::shared_ptr<TWatchedObjects> iFound = std::make_shared<TWatchedObjects>();
};

}  // namespace OrvalisCore
