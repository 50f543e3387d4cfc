#pragma once
// The router over a turn-expanded contraction hierarchy ("TECH", routing tables 15 and
// 17): every direction of travel along a road is a node, every transition between two
// such nodes an arc with a cost of its own, stored contracted with shortcut arcs, once
// per built-in profile. CTECHRouter keeps the routing data sources and their profiles;
// CTECHRouterForProfile works on the network of the selected profile, reading nodes and
// arcs on demand through two fixed caches.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/String.h"
#include "geometry/Path.h"
#include "mapdata/MapObject.h"
#include "routing/route/RouteBuilding.h"
#include "routing/routers/BucketCache.h"
#include "routing/routers/ReferenceTable.h"
#include "routing/routers/Router.h"

namespace OrvalisCore {

class DataInputStream;

namespace Router {

// One built-in profile: the profile and the stream position P of its record, which the
// profile's node, arc, road and hub-label references count from.
struct TTECHProfileRecord {
    RouteProfile profile;
    int64_t position = 0;
};

// One map database holding the network (a tile of it in tiled data).
struct TTECHDataSource {
    CMapDataBase* dataBase = nullptr;
    DataInputStream* stream = nullptr;  // owned by the database and shared with its other readers
    int64_t tableEnd = 0;               // records are read only inside the table
    int32_t tileNumber = 0;             // 0 untiled
    int32_t extra1 = 1, extra2 = 1;     // the tile block's two further bytes, not used in routing
    bool hubLabels = false;
    std::vector<TTECHProfileRecord> profiles;  // in chain order
};

// A node's hub labels: (hub, cost, time in seconds, distance in metres), ascending by hub,
// as FindBestMeetingNode merges them.
using THubLabel = TMeetingLabel;  // node: the hub; value1: the time; value2: the distance
struct THubLabels {
    std::vector<THubLabel> forward, backward;
    // Reads the record at the stream's position, inside the table ending at end. Result
    // 10 for a count the table cannot hold or a value beyond 32 bits.
    void Read(DataInputStream& stream, uint64_t end);
    bool Empty() const { return forward.empty() && backward.empty(); }
};

class CTECHRouterForProfile : public CRouter {
public:
    // An arc of a node as the search walks it, decoded from the arc once: its reference,
    // the node at its other end (before splits are followed) and its cost.
    struct TStep {
        int64_t arc = 0;
        int64_t node = 0;
        uint32_t cost = 0;
    };
    struct TNode {
        std::vector<int64_t> in;   // incoming arc references (the backward search)
        std::vector<int64_t> out;  // outgoing arc references (the forward search)
        int64_t reference = 0;
        int64_t road = 0;  // road object reference, the tile number above it in tiled data
        uint32_t cost = 0;  // 0xFFFFFFFF: impassable
        uint8_t flags = 0;  // bit 0 closed, bit 1 against the road's points
        // The arcs of in and out that lie in a source, decoded the first time a search walks
        // them (stored nodes only: their lists never change), so that later searches fetch
        // no arc; bit 0 of `decoded` for out, bit 1 for in.
        std::vector<TStep> outSteps{}, inSteps{};
        uint8_t decoded = 0;
    };
    struct TArc {
        int64_t reference = 0;
        int64_t from = 0, to = 0;  // node references
        uint32_t cost = 0;
        int64_t first = 0, second = 0;  // sub-arcs of a shortcut; 0 for a plain arc
    };
    static constexpr uint32_t kImpassable = 0xFFFFFFFF;
    static constexpr uint8_t kClosed = 1, kReversed = 2;
    static constexpr size_t kNodeBuckets = 10000, kArcBuckets = 100000;

    // The road of the routing layer that best matches a waypoint.
    struct TNearestRoad {
        PointFP nearest;  // the road's point nearest to the waypoint, map units
        Point direction;  // the road's direction there, in the order of its points (negatable)
        bool onLeft = false;  // the waypoint lies left of that direction
        int64_t forward = 0, backward = 0;  // nodes along and against the road's points; 0 none
        std::unique_ptr<MapObject> road;
    };
    // A node made for one search (reference -(index + 1)) and its geometry, in the order
    // of the road's points.
    struct TTemporaryNode {
        std::shared_ptr<TNode> node;
        Contour geometry;
    };
    // A node split at a waypoint: the first half runs from the start of its stretch (in its
    // direction of travel) to the split point, the second from there to the end.
    struct TSplitRecord {
        int64_t first = 0, second = 0, split = 0;
    };
    // One point of a cost matrix: the road it attaches to, the hub labels of the road's two
    // nodes, the times and distances along the road to and from the point, and the way
    // between the point and the road.
    struct TMatrixEndpoint {
        int64_t node = 0;  // the road's forward node, else its backward one
        THubLabels forwardLabels, backwardLabels;
        uint32_t timeTo = 0, timeFrom = 0;          // seconds
        uint32_t distanceTo = 0, distanceFrom = 0;  // metres
        uint32_t accessTime = 0, accessDistance = 0;
        // Travel along the road's points, and against them, is possible: the node has
        // forward labels, or the table stores none and the node exists and is passable.
        bool alongPoints = false, againstPoints = false;
    };

    // sources: owned by the outer router, which outlives this one. width: bits of a tiled
    // node or arc reference (48 or 56), 0 untiled.
    CTECHRouterForProfile(CMap* map, const std::vector<TTECHDataSource>* sources, int32_t version,
                          int64_t profileIndex, int32_t width);
    ~CTECHRouterForProfile() override;

    RouterType GetRouterType() const override { return RouterType::Tech; }
    void CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes, uint64_t* cost,
                       TRouterStatistics* statistics) override;
    void AppendPathToRoute(Route& route) override;
    void GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) override;
    void ResetSearch() override;
    bool CanSetProfile() const override { return false; }
    bool SupportsDynamicRouting() const override { return false; }
    bool DrivingSideKnown() const override;

    // Null when the reference lies in no source and missing ones are allowed; Result 61
    // when they are not, 10 for a record the table cannot hold.
    std::shared_ptr<TNode> GetNode(int64_t reference, bool allowMissing);
    std::shared_ptr<TArc> GetArc(int64_t reference, bool allowMissing);
    std::shared_ptr<TArc> CacheArc(std::shared_ptr<TArc> arc) { return iArcCache.Put(std::move(arc)); }
    // The source holding a reference and the record's stream position; (null, 0) for none.
    std::pair<const TTECHDataSource*, int64_t> LocateReference(int64_t reference) const;
    // The road object of a node with its feature info for the format version; Result 10
    // when the reference lies in no source.
    std::unique_ptr<MapObject> RoadObjectOfNode(int64_t road) const;
    // The node's hub labels; left empty without them.
    void ReadHubLabels(int64_t reference, THubLabels& labels);
    // Opens a closed node for the search: read again later, it stays open.
    void OpenNode(int64_t reference);

    // End attachment. The road nearest to a waypoint: Result 59 (start) or 60 (end) when
    // none lies within the maximum road distance, 10 for a bad "_p" text.
    TNearestRoad FindNearestRoad(const TRouterWaypoint& waypoint, bool isStart);
    // Attaches a waypoint for a search: splits the nodes of its road at the nearest point
    // and joins the halves (after the point for the start, before it for the end) to a new
    // access node by arcs costing a turn, a U-turn and crossing traffic as the heading and
    // side ask. Returns the access node, the origin of its search direction. Result 59,
    // 60, 10 or 61.
    std::shared_ptr<TNode> AttachWaypoint(const TRouterWaypoint& waypoint, bool isStart);
    // Splits a node at the point of its stretch nearest to point. Result 10 when the node
    // is already split in this search.
    TSplitRecord SplitNode(int64_t reference, const PointFP& point);
    // A temporary node: with a reference, the part of that node's stretch between the
    // points nearest to from and to (the stretch's ends for null), its cost the share of
    // the node's; with 0, a closed node of cost 0 along the line from one point to the other.
    std::shared_ptr<TNode> MakeTemporaryNode(int64_t reference, const PointFP* from, const PointFP* to);
    // A temporary arc from one node to another, registered with both.
    std::shared_ptr<TArc> AddTemporaryArc(TNode& from, TNode& to, uint32_t cost = 0);
    // A reference reached over an arc, with split nodes replaced by their halves (the first
    // half when entered, the second when left), followed through two levels of splits.
    int64_t RedirectSplit(int64_t reference, bool entered) const;
    // Forgets the temporary nodes, arcs and split records.
    void ClearAttachments();
    const std::vector<TTemporaryNode>& TemporaryNodes() const { return iTemporaryNodes; }
    const std::vector<std::shared_ptr<TArc>>& TemporaryArcs() const { return iTemporaryArcs; }
    const std::vector<TSplitRecord>& SplitRecords() const { return iSplits; }

    // Travel time in seconds of metres on a road of this feature info at the profile's
    // speed (below the road's speed limit when it has one); 2147483647 when the profile
    // cannot use it. road, when given with traffic information, may close it or lower its
    // limit in its direction of travel.
    static double RoadTime(const TCompiledRouteProfile& profile, const MapObject* road, FeatureInfo info,
                           double metres, bool forward);

    // Cost matrix from the stored hub labels. Result 59 when no road is near the point.
    TMatrixEndpoint MakeMatrixEndpoint(const TRouterWaypoint& waypoint);
    std::vector<std::pair<int32_t, int32_t>> GetCostMatrix(const std::vector<Point>& starts,
                                                           const std::vector<Point>& ends,
                                                           const TRoadMatchParams& params) override;

    const String& RoutingLayerName() const { return iLayerName; }
    int32_t ReferenceWidth() const { return iWidth; }
    // Node lookups, nodes read, arc lookups, arcs read since the last reset.
    std::array<int32_t, 4> Counters() const { return {iNodeLookups, iNodeReads, iArcLookups, iArcReads}; }

    // The search. One node's state in one direction: its cost from that direction's
    // origin, the arc it was last reached by (0 while never reached) and whether it is settled.
    struct TSearchLabel {
        std::shared_ptr<TNode> node;
        uint32_t cost = 0;
        int64_t arc = 0;
        bool settled = false;
    };
    // Clears the closed flag of the node and of every closed node connected to it through
    // closed nodes, so that a route may start or end inside a closed region and leave it.
    void OpenRegion(int64_t reference);
    // The search between two origin nodes (access nodes, or stored nodes in tests): opens
    // their regions, meets in the middle and builds the path. Result 61 when they are not
    // connected, 10 for a damaged network.
    void SearchBetweenNodes(std::shared_ptr<TNode> start, std::shared_ptr<TNode> end, uint64_t* cost,
                            TRouterStatistics* statistics);
    // The label at which the cheapest path meets, or null: both directions settle the
    // cheaper of their next labels (the backward one on equal costs), each stopping for
    // good when its next cost reaches the best meeting so far.
    TSearchLabel* Search(TSearchLabel& start, TSearchLabel& end);
    // A node's label in one direction of the last search; null when it has none.
    const TSearchLabel* SearchLabel(bool forward, int64_t reference) const;
    // Labels settled by the forward and the backward direction of the last search.
    std::array<size_t, 2> SettledCounts() const { return {iSettled[0], iSettled[1]}; }
    // The directions of travel of the last path, from the start's access node to the end's.
    const std::vector<std::shared_ptr<TNode>>& Path() const { return iPath; }

private:
    // An open set: a binary heap of (cost, order of insertion) entries, so that the least
    // cost comes first and, of equal ones, the label inserted first. A label moved to a
    // lower cost is inserted again; its older entry is passed over when it comes up.
    class TOpenSet {
    public:
        void Insert(TSearchLabel* label);
        // The label of least cost, left in the set; null when none.
        TSearchLabel* Next();
        bool Empty() const { return iHeap.empty(); }
        void Clear();

    private:
        struct TEntry {
            uint32_t cost;
            uint32_t order;
            TSearchLabel* label;
        };
        static bool Later(const TEntry& a, const TEntry& b) {
            return a.cost != b.cost ? a.cost > b.cost : a.order > b.order;
        }
        std::vector<TEntry> iHeap;
        uint32_t iOrder = 0;
    };
    TSearchLabel* Label(int direction, int64_t reference);
    void Settle(int direction, TSearchLabel& label);
    // The arcs a search leaves a node by in one direction: decoded once for a stored node,
    // read each time for a temporary one (into `scratch`).
    const std::vector<TStep>& Steps(TNode& node, bool forward, std::vector<TStep>& scratch);
    // The path from the meeting labels: the arcs back to both origins, each unpacked.
    void BuildPath();
    void UnpackArc(int64_t reference);
    void ForgetSearch();

    // Search side, until the next reset: a node map per direction (labels in a deque, so
    // that they stay where they are as the maps grow, found by reference through a flat
    // table), the open sets, the origins, the meeting labels and the path.
    struct TNodeMap {
        std::deque<TSearchLabel> labels;
        TReferenceTable index;
        // The label of a reference, made when missing.
        TSearchLabel& operator[](int64_t reference);
        TSearchLabel* Find(int64_t reference);
        const TSearchLabel* Find(int64_t reference) const;
        size_t size() const { return labels.size(); }
        void clear();
    };
    TNodeMap iNodeMaps[2];
    TOpenSet iOpenSets[2];
    size_t iSettled[2] = {0, 0};
    TSearchLabel* iStartLabel = nullptr;
    TSearchLabel* iEndLabel = nullptr;
    TSearchLabel* iMeeting[2] = {nullptr, nullptr};
    std::vector<std::shared_ptr<TNode>> iPath;

    int64_t ReadReference(DataInputStream& s) const;
    // Gives a road object of the routing layer its feature info for the format version.
    void SetFeatureInfoForVersion(MapObject& road) const;

    CMapDataBase* iDataBase;
    const std::vector<TTECHDataSource>* iSources;
    int32_t iVersion;
    TBucketCache<TArc> iArcCache{kArcBuckets};
    TBucketCache<TNode> iNodeCache{kNodeBuckets};
    String iLayerName;
    int64_t iProfileIndex;
    int32_t iWidth;
    int32_t iShift;
    int64_t iMask;
    int32_t iNodeLookups = 0, iNodeReads = 0, iArcLookups = 0, iArcReads = 0;
    // Search side: the temporary nodes and arcs of attached waypoints (references -1, -2,
    // ...), the nodes split for them, and the nodes opened for the current search.
    std::vector<TTemporaryNode> iTemporaryNodes;
    std::vector<std::shared_ptr<TArc>> iTemporaryArcs;
    std::vector<TSplitRecord> iSplits;
    std::unordered_set<int64_t> iOpened;
};

class CTECHRouter : public CRouter {
public:
    // kind: 15, or 17 for tiled data. Result 15 without databases, 7 for a database
    // without the table (or with coordinates in whole metres), 16 for a format version
    // above 4, 10 for a bad header or profile chain, 6 without profiles.
    CTECHRouter(CMap* map, const std::vector<CMapDataBase*>& dataBases, int32_t kind);
    ~CTECHRouter() override;

    RouterType GetRouterType() const override { return RouterType::Tech; }
    void CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes, uint64_t* cost,
                       TRouterStatistics* statistics) override;
    void AppendPathToRoute(Route& route) override;
    void GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) override;
    void ResetSearch() override;
    bool CanSetProfile() const override { return false; }
    size_t GetBuiltInProfileCount() const override;
    const RouteProfile* GetBuiltInProfile(size_t index) const override;
    void SelectBuiltInProfile(size_t index) override;
    size_t GetBuiltInProfileIndex() const override { return iSelected; }
    bool SupportsDynamicRouting() const override { return false; }
    bool DrivingSideKnown() const override;
    std::vector<std::pair<int32_t, int32_t>> GetCostMatrix(const std::vector<Point>& starts,
                                                           const std::vector<Point>& ends,
                                                           const TRoadMatchParams& params) override;

    const std::vector<TTECHDataSource>& Sources() const { return iSources; }
    CTECHRouterForProfile& ForProfile() const { return *iForProfile; }
    int32_t Version() const { return iVersion; }
    int32_t NetworkId() const { return iNetworkId; }

private:
    void ReadSource(CMapDataBase& dataBase, bool first, bool& used);

    std::vector<TTECHDataSource> iSources;
    std::unique_ptr<CTECHRouterForProfile> iForProfile;
    size_t iSelected = 0;
    int32_t iKind;
    int32_t iVersion = 0;
    int32_t iNetworkId = 0;
};

}  // namespace Router
}  // namespace OrvalisCore
