#pragma once
// The records of the turn-expanded network: a road node is one piece of road between two
// junctions in one direction of travel, a road-node arc one permitted turn from a node
// arriving at a junction to a node leaving it. Costs and times are computed on demand and
// cached per compiled profile (by its serial number).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Point.h"
#include "geometry/OutlinePoint.h"
#include "geometry/Path.h"
#include "routing/route/Junction.h"
#include "routing/routers/QuaternaryHeap.h"

namespace OrvalisCore {

class CMapDataBase;
struct TCompiledRouteProfile;

namespace AStar {
struct CArc;
}

namespace Router {

// The out-arc indexes of a road node: up to four in place (most junctions have no more
// exits), then on the heap.
class TNodeArcList {
public:
    TNodeArcList() = default;
    TNodeArcList(const TNodeArcList& other) { *this = other; }
    TNodeArcList& operator=(const TNodeArcList& other);
    TNodeArcList(TNodeArcList&&) noexcept = default;
    TNodeArcList& operator=(TNodeArcList&&) noexcept = default;

    size_t size() const { return iHeap ? iHeap->size() : iCount; }
    bool empty() const { return size() == 0; }
    uint32_t operator[](size_t i) const { return iHeap ? (*iHeap)[i] : iInPlace[i]; }
    void push_back(uint32_t arc);
    void clear() {
        iHeap.reset();
        iCount = 0;
    }

private:
    std::array<uint32_t, 4> iInPlace{};
    uint32_t iCount = 0;
    std::unique_ptr<std::vector<uint32_t>> iHeap;
};

// Nodes start on a cache line, and what a search reads of every node it reaches (the
// distance estimate, the cached cost, the turns) fills exactly the first line.
struct alignas(64) CRoadNode {
    // Cosine and sine of the latitude in radians, set with it: a search's distance estimate
    // needs them for every node it reaches.
    double latitudeCosine = 1;
    double latitudeSine = 0;
    float longitude = 0;  // of the start, degrees
    uint32_t costSerial = 0;  // the compiled profile the cached cost belongs to
    uint32_t cost = 0;
    bool restrictedAccess = false;  // the cached cost needs restricted access allowed
    TNodeArcList arcs;  // indexes of the turns leaving the node, in the order added
    float latitude = 0;
    uint32_t id = 0;    // index + 1; 0 for a temporary node
    Point start;        // where travel along the node begins, in map units
    int32_t length = 0;     // metres
    uint32_t type = 0;      // extended road type, already for this direction of travel
    CMapDataBase* database = nullptr;  // holding the road object; not owned
    uint64_t objectId = 0;
    float firstPosition = 0;  // fractional point indexes in the road's first contour, first <= last
    float lastPosition = 0;
    uint32_t timeSerial = 0;
    int32_t time = 0;

    void AddArc(uint32_t index) { arcs.push_back(index); }
    // The cost of travelling the whole node (kNotAllowed impassable); sets the
    // restricted-access flag when the cost needs restricted access.
    uint32_t Cost(const TCompiledRouteProfile& profile);
    // Whole seconds, saturated at INT32_MAX, the time of a blocked road or one without speed.
    int32_t Time(const TCompiledRouteProfile& profile);
};

// Flags of a turn kept with the network and stored with it.
namespace RoadNodeArcFlag {
inline constexpr uint32_t Restricted = 0x20000000;
inline constexpr uint32_t WrongWay = 0x4000000;  // a one-way road travelled against its direction
}  // namespace RoadNodeArcFlag

struct CRoadNodeArc {
    uint32_t flags = 0;  // RoadNodeArcFlag
    uint32_t from = 0;   // node indexes
    uint32_t to = 0;
    uint8_t turnFlags = 0;  // TurnFlag
    uint32_t cost = 0;      // cached under serial; kNotAllowed forbidden
    uint32_t time = 0;      // seconds
    int32_t serial = 0;     // 0: never computed
};

// The search state of one road node, parallel to the nodes.
struct CRoadNodeLabel {
    int32_t generation = 0;  // the label belongs to the search of this generation
    uint32_t arc = 0xFFFFFFFF;  // through which the node was reached
    uint32_t cost = 0;          // of reaching the start of the node
    uint32_t key = 0;           // cost plus the estimate to the target
    uint32_t group = 0;
    uint32_t slot = 0;  // the label's place in the open set holding it
    // The node's own cost, kept when the label is opened (with LabelFlag::RestrictedNode) so
    // that a search reads the node record only the first time it reaches the node.
    uint32_t nodeCost = 0;
    uint8_t flags = 0;
    uint8_t phase = 0;  // access phase, low two bits
};

// Label flags.
namespace LabelFlag {
inline constexpr uint8_t Closed = 1;
inline constexpr uint8_t Target = 2;
inline constexpr uint8_t Opened = 4;
inline constexpr uint8_t RestrictedNode = 8;  // the node's cost needs restricted access
}  // namespace LabelFlag

// The open set: a 4-ary min-heap of labels keyed by key (or by cost) and then by the order
// they came in, so that equal keys leave first in first out. A label keeps its place in the
// heap, so it is taken out without a search. The heap's storage is kept from search to search.
class CRoadNodeOpenSet {
public:
    explicit CRoadNodeOpenSet(bool byCost = false) : iByCost(byCost) {}
    bool Empty() const { return iHeap.Empty(); }
    size_t Count() const { return iHeap.Size(); }
    // Adds a label that is not in the set, after those of equal key.
    void Insert(CRoadNodeLabel* label) {
        if (iHeap.Empty()) iOrder = 0;
        if (iOrder == UINT32_MAX) Renumber();
        iHeap.Push(label, uint64_t(iByCost ? label->cost : label->key) << 32 | iOrder++);
    }
    // Takes out a label that is in the set.
    void Remove(CRoadNodeLabel* label) { iHeap.Remove(label); }
    // The label of the least key that came first; null when the set is empty.
    CRoadNodeLabel* First() const { return iHeap.Empty() ? nullptr : iHeap.Top(); }
    // The label likely to come after the first; null when there is none.
    CRoadNodeLabel* Second() const { return iHeap.Size() > 1 ? iHeap.Second() : nullptr; }
    // Takes out the label First gives; null when the set is empty.
    CRoadNodeLabel* TakeFirst() {
        CRoadNodeLabel* label = First();
        if (label) iHeap.Pop();
        return label;
    }
    // Forgets the labels in the set; their places are stale until they are inserted again.
    void Clear() {
        iHeap.Clear();
        iOrder = 0;
    }

private:
    // Numbers the items' order afresh from 0, keeping it, when the counter runs out.
    void Renumber();

    TQuaternaryHeapOf<uint64_t, TPositionInLabel<CRoadNodeLabel, &CRoadNodeLabel::slot>> iHeap;
    uint32_t iOrder = 0;
    bool iByCost;
};

// A node as it was before a waypoint split changed it.
struct TSavedRoadNode {
    CRoadNode node;
    uint32_t index = 0;
};

// The points inserted into a split road's geometry: before, at and after the split.
struct TRoadSplitPoint {
    OutlinePoint before;
    OutlinePoint at;
    OutlinePoint after;
};

// The road nearest to a waypoint and the two road nodes (one per direction of travel) that
// cover its nearest point; kNoNode where missing.
struct TRoadNodeMatch {
    static constexpr uint32_t kNoNode = 0xFFFFFFFF;
    uint32_t nodes[2] = {kNoNode, kNoNode};
    Contour geometry;      // the road object's first contour, map units
    double distance = 0;   // from the waypoint to the road, metres
    size_t segment = 0;    // nearest segment: from geometry point segment to segment + 1
    double position = 0;   // fractional point index of the nearest point
};

// A road leaving a junction, while the turns there are built.
struct TJunctionRoad {
    // Heading leaving the junction, the road's FeatureInfo in that direction and its
    // turn-restriction list (1-based, 0 none). A fresh arm holds FeatureInfo 2048.
    TJunctionArm arm{0, FeatureInfo::FromValue(2048), 0};
    const AStar::CArc* arc = nullptr;
    uint32_t node = 0xFFFFFFFF;  // the road node leaving the junction along the road
};

// The junction analysis of the turn from roads[in] to roads[out].
TJunctionInfo AnalyseTurn(const TCompiledRouteProfile& profile, const std::vector<std::vector<uint32_t>>* restrictions,
                          const TJunctionRoad* roads, size_t count, size_t in, size_t out, bool trafficSignals);

}  // namespace Router
}  // namespace OrvalisCore
