#pragma once
// Router::CContractionHierarchyRouter: routing over networks that the map builder has
// contracted into a contraction hierarchy, once for each of a few built-in profiles
// (routing tables 11, 14 and 16 of map files). The outer router reads the chain of
// profile records of every database used; Router::CContractionHierarchyRouterForProfile
// works on the network of the selected profile, loading nodes and arcs on demand through
// two fixed caches.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/String.h"
#include "geometry/Path.h"
#include "mapdata/FeatureInfo.h"
#include "routing/routers/BucketCache.h"
#include "routing/routers/QuaternaryHeap.h"
#include "routing/routers/ReferenceTable.h"
#include "routing/routers/Router.h"

namespace OrvalisCore {

class DataInputStream;

namespace Router {

// One built-in profile of a routing-data source: the profile, the stream position P of
// its record (references count from there) and its turn-restriction code lists.
struct TBuiltInProfileRecord {
    RouteProfile profile;
    int64_t position = 0;
    std::vector<std::vector<int32_t>> restrictionLists;
};

// One map database whose routing table is used.
struct TRoutingDataSource {
    CMapDataBase* dataBase = nullptr;  // not owned
    DataInputStream* stream = nullptr;  // the database's, shared with its other readers
    uint64_t tableEnd = 0;             // where the routing table ends in the stream
    int32_t tileNumber = 0;            // 0 when untiled
    int32_t extra1 = 1;                // the two further bytes of a tiled header (1 untiled)
    int32_t extra2 = 1;
    std::vector<TBuiltInProfileRecord> profiles;
};

class CContractionHierarchyRouterForProfile;

class CContractionHierarchyRouter : public CRouter {
public:
    // kind: routing table 11, 14 or 16. Result 15 for no databases, 7 for a database
    // without that table or with coordinates in whole metres, 11 for a record of an
    // unknown version, 10 for a damaged table, 6 when the first database has no profile.
    CContractionHierarchyRouter(CMap* map, const std::vector<CMapDataBase*>& dataBases, int32_t kind);
    ~CContractionHierarchyRouter() override;

    RouterType GetRouterType() const override { return RouterType::ContractionHierarchy; }
    void CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes, uint64_t* cost,
                       TRouterStatistics* statistics) override;
    void AppendPathToRoute(Route& route) override;
    void GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) override;
    void ResetSearch() override;
    bool CanSetProfile() const override { return false; }
    size_t GetBuiltInProfileCount() const override;
    const RouteProfile* GetBuiltInProfile(size_t index) const override;
    // Nothing for the selected profile; another one replaces the for-profile router (and
    // any path found). Result 6 for an index not below the count.
    void SelectBuiltInProfile(size_t index) override;
    size_t GetBuiltInProfileIndex() const override { return iProfileIndex; }
    bool SupportsDynamicRouting() const override { return false; }
    bool DrivingSideKnown() const override;

    int32_t Kind() const { return iKind; }
    int32_t NetworkId() const { return iNetworkId; }
    const std::vector<TRoutingDataSource>& Sources() const { return iSources; }
    CContractionHierarchyRouterForProfile& ForProfile() const { return *iForProfile; }

private:
    void MakeForProfile(size_t index);

    std::vector<TRoutingDataSource> iSources;
    std::unique_ptr<CContractionHierarchyRouterForProfile> iForProfile;
    size_t iProfileIndex = 0;
    int32_t iKind = 0;
    int32_t iNetworkId = 0;
};

class CContractionHierarchyRouterForProfile : public CRouter {
public:
    // An arc at a node as the search walks it, decoded from the arc once: the node at its
    // other end, its cost and code list, and the directions it may be searched in from
    // the node (bit 0 forwards, bit 1 backwards).
    struct TNode;
    struct TNeighbour {
        int64_t arc = 0;
        int64_t node = 0;
        const std::vector<int32_t>* restrictions = nullptr;
        uint32_t cost = 0;
        uint8_t directions = 0;
        // The node at the other end where the node cache kept it when a search last reached
        // or settled it from here, so that a search reaching it again loads it without a
        // look-up: valid while the cache's displacement count is one less than `farKept`
        // (0: none kept).
        TNode* far = nullptr;
        uint64_t farKept = 0;
    };
    struct TNode {
        TNode() = default;
        TNode(const TNode&) = delete;  // `neighbours` may point into the node's own block
        TNode& operator=(const TNode&) = delete;

        int64_t reference = 0;
        int32_t x = 0;
        int32_t y = 0;
        std::vector<int64_t> arcs;
        // The passable arcs that lie in a source, in stored order, decoded the first time a
        // search walks the node, so that later searches fetch no arc that leads the wrong way.
        // A node read from the map keeps them in the room allocated right after it (see
        // MakeNode), so that the node's look-up brings its arcs in with it; others in `spilled`.
        TNeighbour* neighbours = nullptr;
        uint32_t neighbourCount = 0;
        uint32_t room = 0;
        bool decoded = false;
        std::vector<TNeighbour> spilled{};
    };
    // A road (or temporary) arc of a path and the node it is travelled from.
    struct TRoadStep {
        int64_t arc = 0;
        int64_t from = 0;
    };
    // The road arcs of the shortcuts of one router, counted. An arc can outlive its router
    // in a route, so the count is shared with the arcs that keep road arcs.
    using TRoadStepCount = std::shared_ptr<std::atomic<size_t>>;
    // The road arcs a shortcut keeps, counted while it keeps them: an arc leaving the
    // caches gives its share of the count back. A copy of an arc keeps none.
    class TKeptRoadSteps {
    public:
        TKeptRoadSteps() = default;
        TKeptRoadSteps(const TKeptRoadSteps&) {}
        TKeptRoadSteps& operator=(const TKeptRoadSteps&) = delete;
        ~TKeptRoadSteps() {
            if (iCount) iCount->fetch_sub(iSteps.size(), std::memory_order_relaxed);
        }
        bool Empty() const { return iSteps.empty(); }
        const std::vector<TRoadStep>& Steps() const { return iSteps; }
        // Keeps the steps and adds them to the count.
        template <class TFill>
        void Keep(const TRoadStepCount& count, size_t size, TFill fill) {
            iSteps.reserve(size);
            fill(iSteps);
            iCount = count;
            iCount->fetch_add(iSteps.size(), std::memory_order_relaxed);
        }

    private:
        std::vector<TRoadStep> iSteps;
        TRoadStepCount iCount;
    };
    struct TArc {
        int64_t reference = 0;
        int64_t start = 0;
        int64_t end = 0;
        int32_t length = 0;  // metres
        const std::vector<int32_t>* restrictions = nullptr;  // inside the profile record; null for none
        FeatureInfo featureInfo = FeatureInfo::FromValue(2048);
        int64_t road = 0;  // 0 for shortcuts and temporary arcs without a road
        uint32_t cost = 0xFFFFFFFF;
        int32_t firstPoint = 0;  // road arcs of table 11
        int32_t pointCount = 0;
        int64_t firstSubArc = 0;  // shortcuts
        int64_t secondSubArc = 0;
        int32_t stored = 0;
        // A shortcut's two sub-arcs where the arc cache kept them when the shortcut was last
        // unpacked, so that unpacking it again looks neither up: valid while the cache's
        // displacement count is one less than `subArcsKept` (0: none kept).
        TArc* subArcs[2] = {nullptr, nullptr};
        uint64_t subArcsKept = 0;
        // The road arcs a shortcut stands for, in order from the end it was first unpacked
        // from (the first step's `from`), kept the first time it is an arc of a search's
        // path: unpacking it again from that end then looks up none of its parts. These are
        // references, valid whatever leaves the caches.
        TKeptRoadSteps roadSteps;

        bool IsShortcut() const { return road == 0 && reference > 8; }
    };
    using TNodePtr = std::shared_ptr<TNode>;
    using TArcPtr = std::shared_ptr<TArc>;
    // A node in one block with room after it for the neighbours of `room` arcs.
    static TNodePtr MakeNode(size_t room);

    // Buckets of the two caches (a prime) and slots per bucket.
    static constexpr uint64_t kCacheBuckets = 50021;
    static constexpr size_t kCacheSlots = TBucketCache<TArc>::kSlots;
    // References up to these name the temporary arcs and nodes of a route's ends.
    static constexpr int64_t kTemporaryArcs = 9;
    static constexpr int64_t kTemporaryNodes = 7;

    // sources: the outer router's, which outlives this one. referenceWidth: 0 untiled,
    // else 48 or 56 bits. Result 11 for a record of an unknown version.
    CContractionHierarchyRouterForProfile(CMap* map, const std::vector<TRoutingDataSource>* sources,
                                          size_t profileIndex, int32_t kind, int32_t referenceWidth);
    ~CContractionHierarchyRouterForProfile() override;

    RouterType GetRouterType() const override { return RouterType::ContractionHierarchy; }
    // Attaches both waypoints and searches between them. Result 7 for attachToNodes.
    void CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes, uint64_t* cost,
                       TRouterStatistics* statistics) override;
    void AppendPathToRoute(Route& route) override;
    void GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) override;
    void ResetSearch() override;
    bool CanSetProfile() const override { return false; }
    bool SupportsDynamicRouting() const override { return false; }
    bool DrivingSideKnown() const override;

    // The state of one node in one search direction.
    struct TSearchLabel {
        uint32_t cost = 0xFFFFFFFF;
        int64_t predecessor = -1;  // the arc the node was reached by; -1 none (0 is a temporary arc)
        const std::vector<int32_t>* predecessorRestrictions = nullptr;  // that arc's code list
        uint32_t from = 0xFFFFFFFF;  // the search node at the predecessor's other end
        uint32_t via = 0;            // the predecessor's place among the neighbours of `from`
        int32_t flags = 0;           // bit 0 settled, bit 1 in the direction's node map

        bool Settled() const { return flags & 1; }
        bool Reached() const { return flags & 2; }
    };
    // A node reached by the search, in either direction: numbered from 0 as reached. The
    // node itself is loaded when the search settles it; where the node cache keeps it is
    // remembered once known (valid while the cache's displacement count is one less than
    // `nodeKept`).
    struct TSearchNode {
        int64_t reference = 0;
        TSearchLabel labels[2];  // forward, backward
        TNode* node = nullptr;
        uint64_t nodeKept = 0;
    };
    static constexpr uint32_t kNoSearchNode = 0xFFFFFFFF;
    // A road or temporary arc of the path, travelled from `from`, its geometry beginning there.
    struct TPathArc {
        TArcPtr arc;
        TNodePtr from;
        Contour geometry;
    };
    // The road and temporary arcs at a node, each oriented away from it.
    struct TJunction {
        TNodePtr node;
        std::vector<TPathArc> arcs;
    };

    // The search and path between two nodes once the route's ends are attached: the cheapest
    // path through the hierarchy, its shortcuts unpacked into road arcs. Result 61 when the
    // nodes are not connected (or a stored reference lies in no source), 10 for a damaged
    // network (cyclic shortcuts or predecessors).
    void SearchBetweenNodes(int64_t startNode, int64_t endNode, uint64_t* cost, TRouterStatistics* statistics);
    // The search node where the best path between the two origins (search nodes 0 and 1)
    // meets, or kNoSearchNode.
    uint32_t BidirectionalSearch();
    // The cost of the search node settled in the other direction than `forward`;
    // 0xFFFFFFFF when it is not settled there or the turn between the two sides' arcs is barred.
    uint32_t MeetingCost(uint32_t searchNode, bool forward) const;
    void BuildPath();
    // An arc of the search's path, travelled from node `from` to node `to`.
    struct TSearchArc {
        int64_t from, arc, to;
    };
    // Appends to the path the road arcs that the arcs stand for, shortcuts unpacked.
    void UnpackArcs(const std::vector<TSearchArc>& arcs);
    // Has the shortcuts among the search's arcs keep the road arcs just unpacked for them.
    void KeepRoadSteps(const std::vector<TSearchArc>& arcs);
    // What unpacking needs of an arc, copied out of the cache.
    struct TUnpackedArc {
        int64_t reference = 0, start = 0, end = 0, first = 0, second = 0;
        TArc* kept = nullptr;  // the arc where the cache (or the temporary arcs) keep it
        bool shortcut = false;
    };
    // A piece of the path while it is unpacked, travelled from `from`: an arc of the search
    // found between `from` and `to` (second -1), the two halves of a shortcut (which of them
    // leaves `from` is not known yet), a road arc (its reference in `first`), or once
    // unpacked its two halves (pieces `halves` and `halves + 1`; none when neither half
    // touches `from`).
    struct TPathPiece {
        int64_t from;
        int64_t first;
        int64_t second;
        int64_t to = 0;
        size_t halves = 0;
        TArc* shortcut = nullptr;  // for the two halves of a shortcut: the shortcut in the cache
        bool unpacked = false;
        // An arc of the search whose road arcs its shortcut kept: steps `stepsFirst` on of
        // TUnpacking::steps, `stepCount` of them.
        size_t stepsFirst = 0;
        size_t stepCount = 0;
    };
    // Road arcs kept by one shortcut at most; longer ones are unpacked each time.
    static constexpr size_t kMaxRoadSteps = 1024;
    // Road arcs kept by the shortcuts of a router at most (16 MB): the arc cache holds up to
    // 400,000 arcs, and kept without a bound the road arcs of the shortcuts of many long
    // routes would take gigabytes. Past it a shortcut is unpacked each time until cached
    // shortcuts give theirs up.
    static constexpr size_t kRoadStepBudget = size_t(1) << 20;
    TPathArc MakePathArc(TArcPtr arc, TNodePtr from);
    TJunction JunctionArcs(const TNodePtr& node);
    // The path of the last search; the from-node and geometry of its arcs are read here,
    // the first time it is asked for (a search that is not made into a route reads no road
    // object). Result as GetNode and ArcGeometry.
    const std::vector<TPathArc>& Path();
    // The turn from one arc into the next is barred by a restriction both carry.
    static bool TurnIsRestricted(const TArc& from, const TArc& to);
    static bool TurnIsRestricted(const std::vector<int32_t>* from, const std::vector<int32_t>* to);
    // Nodes settled by the last search, both directions.
    size_t NodesSettled() const { return iSettled; }

    // The arc or node of that reference, from the cache or read now. A reference in no
    // source (or a temporary one not in use) gives nothing when allowMissing, else Result
    // 61; a damaged record gives 10 (3 at the end of the data).
    TArcPtr GetArc(int64_t reference, bool allowMissing);
    TNodePtr GetNode(int64_t reference, bool allowMissing);
    // The same without taking a count of the pointer (the searches look up hundreds of
    // nodes and arcs a query): the pointer kept, valid until the next object is read.
    const TArcPtr* KeptArc(int64_t reference, bool allowMissing);
    const TNodePtr* KeptNode(int64_t reference, bool allowMissing);
    // The source holding a reference and the record's stream position.
    std::optional<std::pair<const TRoutingDataSource*, int64_t>> LocateReference(int64_t reference) const;
    // Keeps a loaded object in its bucket: the first empty slot, else the slot of the
    // smallest reference. Returns the pointer kept.
    TArcPtr CacheArc(TArcPtr arc);
    TNodePtr CacheNode(TNodePtr node);
    // The road geometry of a road or temporary arc; Result 15 for a shortcut, 10 for a
    // point range outside its road.
    Contour ArcGeometry(const TArc& arc);
    // The road object of a road reference (an object id for table 11).
    std::unique_ptr<MapObject> RoadObjectOfArc(int64_t road);

    // Waypoint attachment. The arc of the routing layer's road that matches the waypoint
    // best, and that road's geometry (or a temporary arc's, when one matches strictly
    // better); arcs replaced by an earlier attachment are passed over. Result 59 (start)
    // or 60 (end) when no road lies near, 61 for a road naming an arc in no source, 10 for
    // a "_p" that is not a decimal number.
    TArcPtr FindNearestArc(const TRouterWaypoint& waypoint, Contour& geometry, bool isStart);
    // The node a search leaves from (start) or arrives at (end): an end node of the nearest
    // arc within 5 m of a waypoint without a heading, else the waypoint's temporary node,
    // joined by two connectors to the arc split in two at the point nearest the waypoint.
    // Result 10 for a chosen arc of fewer than two points.
    int64_t AttachWaypoint(const TRouterWaypoint& waypoint, bool isStart);
    // True when the node lies within 5 m of the waypoint.
    bool LabelForNearbyNode(const TNode& node, const TRouterWaypoint& waypoint) const;
    // Forgets the temporary nodes and arcs, the replaced arcs and the split points.
    void ClearAttachments();
    // The arc replaced at the start or end; -1 for none.
    int64_t ReplacedArc(bool isStart) const { return iReplacedArcs[isStart ? 0 : 1]; }
    // Triples (A, S, B) of a split point S put between road points A and B.
    const std::vector<Point>& SplitPoints() const { return iSplitPoints; }

    const String& RoutingLayerName() const { return iLayerName; }
    int32_t ArcsFoundInCache() const { return iArcHits; }
    int32_t ArcsRead() const { return iArcReads; }
    int32_t NodesFoundInCache() const { return iNodeHits; }
    int32_t NodesRead() const { return iNodeReads; }
    // Road arcs the router's shortcuts keep now, and the most they may keep (for tests).
    size_t RoadStepsKept() const { return iRoadStepsKept->load(std::memory_order_relaxed); }
    void SetRoadStepBudget(size_t steps) { iRoadStepBudget = steps; }

private:
    int64_t ReadReference(DataInputStream& in) const;
    TArcPtr ReadArc(int64_t reference, const TRoutingDataSource& source, int64_t position);
    TNodePtr ReadNode(int64_t reference, const TRoutingDataSource& source, int64_t position);

    CMapDataBase* iDataBase;                         // the first source's; not owned
    const std::vector<TRoutingDataSource>* iSources;  // not owned
    TBucketCache<TArc> iArcCache{kCacheBuckets};
    TBucketCache<TNode> iNodeCache{kCacheBuckets};
    std::vector<TArcPtr> iTemporaryArcs;  // references 0 to 8; filled while a route's ends are attached
    std::vector<TNodePtr> iTemporaryNodes;  // references 0 to 6
    std::vector<Contour> iTemporaryGeometry;  // of the temporary arcs
    int64_t iReplacedArcs[2] = {-1, -1};      // at the start and at the end
    std::vector<Point> iSplitPoints;
    String iLayerName;
    int32_t iKind;
    int32_t iMajorVersion;
    size_t iProfileIndex;
    int32_t iReferenceWidth;
    int32_t iShift;
    int64_t iOffsetMask;
    TRoadStepCount iRoadStepsKept = std::make_shared<std::atomic<size_t>>(0);
    size_t iRoadStepBudget = kRoadStepBudget;
    int32_t iArcHits = 0;
    int32_t iArcReads = 0;
    int32_t iNodeHits = 0;
    int32_t iNodeReads = 0;

    // Search state: the nodes reached, numbered as reached, each with a label per direction
    // (0 forward, 1 backward); a table from node reference to that number; an open set per
    // direction keyed by cost and then by a running count, so that equal costs leave in the
    // order they came; the meeting node and the path. The arrays are kept from search to
    // search and cleared through the nodes reached, so a search costs what it touches.
    using TOpenSet = TQuaternaryHeapOf<uint64_t>;
    uint32_t SearchNodeOf(int64_t reference) const;
    // A new search node for a reference the table has not, at the slot its probe gave.
    uint32_t AddSearchNode(int64_t reference, size_t slot);
    // A reference that GetNode with missing ones allowed would give a node for (or fail on).
    bool NodeExists(int64_t reference) const;
    // The node's neighbours, decoded now when the node has not been walked before.
    const TNode& Decoded(TNode& node);
    // Starts loading a search node's node and its neighbours, for a node about to be settled.
    void PrefetchNode(uint32_t searchNode) const;
    // The search node's node where the cache keeps it, when known and still there; else null.
    TNode* KnownNode(uint32_t searchNode) const;
    // The search node's node, from the cache or read now, remembered for the search.
    TNode& NodeOf(uint32_t searchNode);
    void Open(int direction, uint32_t searchNode, uint32_t cost);
    void Settle(int direction, uint32_t searchNode);
    void ForgetSearch();
    std::vector<TSearchNode> iSearchNodes;
    size_t iSearchNodeCount = 0;
    TReferenceTable iSearchTable;  // node reference to search node
    size_t iEntries[2] = {0, 0};         // labels in each direction's node map
    TOpenSet iOpenSets[2];
    uint32_t iSequence = 0;
    size_t iSettled = 0;
    bool iSearched = false;  // the search nodes hold a search with its two origins
    uint32_t iOrigins[2] = {kNoSearchNode, kNoSearchNode};
    uint32_t iMeeting = kNoSearchNode;
    // The arcs of the path, made when the path is first asked for: a road arc is looked up
    // again then (only temporary arcs, which a later attachment replaces, are kept from the
    // search, with their places in the path).
    std::vector<TPathArc> iPath;
    std::vector<int64_t> iPathArcs;  // the reference of each path arc
    std::vector<int64_t> iPathFrom;  // the node each path arc is travelled from
    std::vector<std::pair<size_t, TArcPtr>> iPathTemporaries;
    // Kept from search to search, so that unpacking allocates nothing once they have grown.
    struct TUnpacking {
        std::vector<TPathPiece> pieces;
        std::vector<size_t> level, next, stack;
        std::vector<int64_t> wanted;
        std::vector<TArc*> found;
        std::vector<TUnpackedArc> read;
        std::vector<TSearchArc> arcs, side;
        std::vector<TRoadStep> steps;  // copied from the shortcuts that kept them
        std::vector<size_t> firstOfArc;  // the first path arc of each arc of the search
    } iUnpacking;
    bool iPathGeometry = false;      // the path arcs have their from-node and geometry
};

}  // namespace Router
}  // namespace OrvalisCore
