#pragma once
// The compact turn-expanded network of routing table 18, held in flat vectors: node i is
// stretch i / 2 travelled along the road object's points (even i) or against them (odd i);
// the turns of node i are turns[nodes[i].firstTurn .. nodes[i + 1].firstTurn).

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/String.h"
#include "mapdata/FeatureInfo.h"
#include "routing/route/ExtendedRoadType.h"

namespace OrvalisCore {

class CMapDataBase;
class DataInputStream;
struct TCompiledRouteProfile;

namespace Router {

// One node: where travel through it ends, and its first turn.
struct TCompactNode {
    int32_t x = 0;  // map units
    int32_t y = 0;
    float longitude = 0;  // of (x, y), degrees
    float latitude = 0;
    uint32_t firstTurn = 0;  // index into the turns
};

// One stretch of road between junctions, shared by its two nodes.
struct TCompactStretch {
    int64_t objectId = 0;  // the road object in the map database
    uint32_t length = 0;   // metres
    uint32_t type = 0;     // extended road type in the road object's direction
};

// One permitted turn.
struct TCompactTurn {
    uint32_t target = 0;     // node index
    uint32_t forbidden = 0;  // vehicle-type mask of the vehicles that may not take it
    uint8_t flags = 0;       // TurnFlag
};

class TCompactGraph {
public:
    // The graph of a database (not owned) whose stretches are the roads of the layer.
    TCompactGraph(CMapDataBase& database, String layerName);

    // Reads table 18 of the database: Result 7 for a database whose coordinates are in
    // metres or that has no table 18; then as Load.
    void LoadTable();
    // Reads table 18 from the stream, which holds it from location.first to location.second
    // (both file positions). Result 11 for a header shorter than 8 bytes or a version other
    // than 0, 17 for a turn target above 0xFFFFFFFF, 10 for a target at or above the node
    // count, a type index outside the types and other broken data, 3 for a table that ends
    // early. The graph is left unchanged when it fails.
    void Load(DataInputStream& stream, std::pair<int64_t, int64_t> location);

    CMapDataBase& DataBase() const { return *iDataBase; }
    const String& LayerName() const { return iLayerName; }
    // N, the number of nodes (two per stretch).
    uint32_t NodeCount() const { return iNodeCount; }
    // N + 2 entries: entry N holds the number of turns, entry N + 1 stays zero.
    const std::vector<TCompactNode>& Nodes() const { return iNodes; }
    // N / 2 + 1 entries, in ascending order of object identifier.
    const std::vector<TCompactStretch>& Stretches() const { return iStretches; }
    const std::vector<TCompactTurn>& Turns() const { return iTurns; }
    const std::shared_ptr<std::vector<TExtendedRoadType>>& RoadTypes() const { return iRoadTypes; }

    // node < NodeCount().
    const TCompactStretch& NodeStretch(uint32_t node) const { return iStretches[node / 2]; }
    std::span<const TCompactTurn> NodeTurns(uint32_t node) const {
        return {iTurns.data() + iNodes[node].firstTurn, iTurns.data() + iNodes[node + 1].firstTurn};
    }
    // The extended road type of the node's direction of travel: the stretch's for an even
    // node, the reverse index of the stretch's type for an odd one.
    uint32_t NodeRoadType(uint32_t node) const;
    FeatureInfo NodeFeatureInfo(uint32_t node) const;
    // Whether the compiled profile may use the node only as a restricted road: traffic
    // information closing it or turning it into a road the profile cannot use freely, else
    // the profile's restricted flag of the node's extended road type.
    bool NodeIsRestricted(const TCompiledRouteProfile& profile, uint32_t node) const;

private:
    CMapDataBase* iDataBase;
    String iLayerName;
    uint32_t iNodeCount = 0;
    std::vector<TCompactNode> iNodes;
    std::vector<TCompactStretch> iStretches;
    std::vector<TCompactTurn> iTurns;
    std::shared_ptr<std::vector<TExtendedRoadType>> iRoadTypes;
};

}  // namespace Router
}  // namespace OrvalisCore
