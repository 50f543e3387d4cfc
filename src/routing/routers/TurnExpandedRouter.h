#pragma once
// CTurnExpandedRouter: the router of turn-expanded networks, whose nodes are road pieces in
// one direction of travel and whose arcs are the turns between them, so that every turn
// (plain, U-turn, across traffic, at traffic signals, restricted) has its own cost. The
// network is read from routing table 13 of the first map database or built from the road
// graph with a junction analysis at every junction.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "routing/routers/Router.h"
#include "routing/routers/TurnExpandedNetwork.h"

namespace OrvalisCore {

class DataOutputStream;

namespace AStar {
class CRoadGraph;
struct CNode;
struct CArc;
}  // namespace AStar

namespace Router {

// Receives the router's messages: two integers that name the sender (6 and 49), a format
// text with placeholders such as %d, and the integers for them.
using TRouterMessageCallback = std::function<void(int32_t, int32_t, const char*, const std::vector<int64_t>&)>;

class CTurnExpandedRouter : public CRouter {
public:
    // Reads the stored network when readStoredNetwork allows and the first database has
    // table 13, else builds it from the road graph of the databases (graphProfile, null for
    // none, goes to the road graph). Result 1 for an empty list or a null first database.
    CTurnExpandedRouter(CMap* map, std::vector<CMapDataBase*> dataBases, const TCompiledRouteProfile* graphProfile,
                        bool readStoredNetwork, TRouterMessageCallback message);
    // A worker clone: shares the nodes and road types, copies arcs, labels and saved nodes.
    CTurnExpandedRouter(const CTurnExpandedRouter& other);
    ~CTurnExpandedRouter() override;

    RouterType GetRouterType() const override { return RouterType::TurnExpanded; }
    void CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes, uint64_t* cost,
                       TRouterStatistics* statistics) override;
    void AppendPathToRoute(Route& route) override;
    void GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) override;
    // The nearest road's first node forwards and its second node (if any) backwards.
    std::vector<TArcRef> FindNearbyRoads(const TRouterWaypoint& point, double distance) override;
    void ResetSearch() override;
    bool CanSetProfile() const override { return true; }
    bool SupportsDynamicRouting() const override { return true; }
    bool DrivingSideKnown() const override;
    std::shared_ptr<std::vector<TExtendedRoadType>> GetExtendedRoadTypes() const override { return iRoadTypes; }
    // handle: a road node identifier; 0 gives false.
    bool RoadIsInArea(uint64_t handle, const TDynamicRoutingArea& area) const override;
    // The roads reached from start below the limit (the last ones cut where it is reached),
    // traced into an area.
    void GetReachableArea(Outline& area, Point start, uint32_t limit) override;
    // The lines GetReachableArea traces: each road node left below the limit whole, each
    // one where the limit is reached up to that point (in travel order).
    std::vector<Contour> ReachableRoads(Point start, uint32_t limit);
    // Each distinct point attached once, the rows computed on worker threads
    // (TurnExpandedMatrix.cpp).
    std::vector<std::pair<int32_t, int32_t>> GetCostMatrix(const std::vector<Point>& starts,
                                                           const std::vector<Point>& ends,
                                                           const TRoadMatchParams& params) override;
    // True when every point's road lies in one network group; groups, when given, receives
    // each point's group (left as it was for a point without a road).
    bool PointsAreConnected(const std::vector<TRouterWaypoint>& points, std::vector<int32_t>* groups) override;
    // Numbers the parts of the network reachable from one another under the compiled
    // profile, largest first from 1; kept in the labels until the profile changes.
    void ComputeGroups();
    // Fills rows [first, end) of a cost matrix on router (the router itself or a worker
    // clone) from the attached start and end nodes (0xFFFFFFFF for none).
    static void CostMatrixRows(CTurnExpandedRouter& router, std::vector<std::pair<int32_t, int32_t>>& matrix,
                               const std::vector<uint32_t>& startNodes, const std::vector<uint32_t>& endNodes,
                               size_t first, size_t end);
    // The threads a matrix of starts x ends runs on: one per 2500 result values at most, no
    // more than the hardware offers (at least one) nor than there are rows.
    static size_t CostMatrixThreadCount(size_t hardwareThreads, size_t starts, size_t ends);
    // The rows [first, end) worker k of threads takes: equal shares, the rest to the last.
    static std::pair<size_t, size_t> CostMatrixRowRange(size_t worker, size_t threads, size_t starts);
    // Caps the threads of later cost matrices (0: as many as the hardware offers), so that
    // the work can be measured on fewer threads.
    void SetCostMatrixThreadLimit(size_t limit) { iMatrixThreadLimit = limit; }
    // The threads the last cost matrix ran on (1: the calling thread alone).
    size_t LastCostMatrixThreads() const { return iLastMatrixThreads; }

    // The node's points in the road object's own direction; a temporary node is the line
    // to the start of its first turn's target (Result 10 without turns).
    Contour NodeGeometry(const CRoadNode& node) const;
    bool NodeIsInArea(uint32_t index, const TDynamicRoutingArea& area) const;

    // Waypoint attachment (TurnExpandedAttachment.cpp). Joins the waypoint to the network
    // through a new temporary node with arcs onto the rest of its road in both directions
    // (for leaving it) and from the first part of its road in both directions (for
    // arriving), splitting the road nodes at the attach point; returns the new node.
    // Result 59 (isStart) or 60 when no road is near.
    uint32_t AttachWaypoint(const TRouterWaypoint& waypoint, bool nearestNodeOnly, bool isStart, bool streetLookup);
    // The road best matching the waypoint within its maximum road distance, with the nodes
    // covering the nearest point: stored nodes first, then temporary ones.
    TRoadNodeMatch FindNearestRoad(const TRouterWaypoint& waypoint, bool isStart, bool streetLookup);
    // Shortens node k to end at the road point nearest to p (saving it first) and returns
    // the new temporary node that continues the road from there with k's turns.
    uint32_t SplitNode(uint32_t k, Point p);
    uint32_t NewTemporaryNode();
    uint32_t NewTemporaryArc();
    // Turn flags of a temporary arc from its nodes' headings: 2 a U-turn, 1 nearly straight.
    void SetTemporaryTurnFlags(uint32_t arc);
    // The search (TurnExpandedSearch.cpp). One step of the router's own search; true while
    // it goes on.
    bool Step();
    // Starts fetching the labels and node records that the turns of a node reach.
    void PrefetchTurnEnds(const CRoadNode& node) const;
    // Opens a label reached through arc (0xFFFFFFFF for the start) at a cost: left alone
    // when its key would reach 0xFFFFFFFF.
    void InsertLabel(CRoadNodeLabel& label, uint32_t arc, uint32_t cost);
    // Gives an open label a lower cost, keeping its estimate.
    void LowerLabel(CRoadNodeLabel& label, uint32_t arc, uint32_t cost);
    // Sets a label as opened at the cost, with key = cost, outside any open set.
    void StartLabel(CRoadNodeLabel& label, uint32_t cost, uint32_t arc);
    // The node indexes of the path found, start to target.
    const std::vector<uint32_t>& Path() const { return iPath; }
    uint32_t StartNode() const { return iStartNode; }
    uint32_t TargetNode() const { return iTargetNode; }
    const std::vector<TSavedRoadNode>& SavedNodes() const { return iSavedNodes; }
    const std::vector<TRoadSplitPoint>& SplitPoints() const { return iSplitPoints; }
    uint64_t TemporaryNodeCount() const { return iTemporaryNodes; }
    uint64_t TemporaryArcCount() const { return iTemporaryArcs; }
    bool StartStub() const { return iStartStub; }
    bool EndStub() const { return iEndStub; }
    // The node's geometry in travel order; the target waypoint's node runs from its road to
    // the waypoint.
    Contour NodeGeometryInTravelOrder(uint32_t index) const;
    // Writes the network in the layout of routing table 13.
    void WriteNetwork(DataOutputStream& stream) const;
    // Writes it as routing table `kind`: 13, or 18, the compact form, whose header carries
    // routeRoot (the offset of the "_route" layer's root tile from the table's start) and
    // whose roads are named by their offset from tableStart, the table's position in its
    // file. Result 15 for another kind or for nodes that are not pairs of one road piece.
    void WriteNetwork(DataOutputStream& stream, int32_t kind, uint32_t routeRoot = 0, uint64_t tableStart = 0) const;

    const std::vector<CRoadNode>& Nodes() const { return *iNodes; }
    const std::vector<CRoadNodeArc>& Arcs() const { return iArcs; }
    const std::vector<CRoadNodeLabel>& Labels() const { return iLabels; }
    CRoadNodeLabel& Label(uint32_t node) { return iLabels[node]; }
    // The node and label vectors' capacity left for temporary nodes.
    size_t NodeCapacity() const { return iNodes->capacity(); }
    size_t LabelCapacity() const { return iLabels.capacity(); }

private:
    // Forgets cached node costs, times and groups when the traffic information has changed
    // since they were computed: they are keyed by the compiled profile's serial number, which
    // adding or removing traffic does not change.
    void RefreshTrafficCaches();
    // The turns of a node that belong to the network, leaving out temporary ones.
    std::vector<const CRoadNodeArc*> StoredArcs(const CRoadNode& node) const;
    // Reads routing table 13 of the first database; false when there is none.
    bool ReadNetwork();
    void BuildNetwork(const TCompiledRouteProfile* graphProfile);
    // The turns from node i, which arrives at junction along arc.
    void AddTurnArcs(uint32_t i, const AStar::CNode& junction, const AStar::CArc& arc, const AStar::CRoadGraph& graph);
    void Message(const char* format, std::vector<int64_t> arguments) const;
    void FillNode(CRoadNode& node, uint32_t index, Point start) const;
    friend class CRoadNodeSearch;
    // Whether a node reached by a search needs restricted access: from its label when the
    // label was opened in this search (current), else from the node itself.
    bool ReachedNodeRestricted(const CRoadNodeLabel& label, bool current, uint32_t index);
    // Refreshes the arc's cached turn cost and time for the compiled profile.
    void RefreshTurnCost(CRoadNodeArc& arc) const;
    uint32_t LabelIndex(const CRoadNodeLabel& label) const { return uint32_t(&label - iLabels.data()); }
    // The estimated cost from the node's start to the target.
    uint64_t Estimate(const CRoadNode& node) const;
    // Sets the generation mark, arc, access phase and flags of a label being opened at cost.
    void OpenLabel(CRoadNodeLabel& label, uint32_t arc, uint32_t cost);
    // The range of path nodes results use: heading stubs left out.
    std::pair<size_t, size_t> PathRange() const;
    // The database to read a node's road from: the node's own, or this worker's copy of it.
    CMapDataBase* Reader(CMapDataBase* database) const;
    // Fills the node cost and time caches and the turn caches for the compiled profile, so
    // that workers sharing the nodes only read them.
    void FillCaches();

    std::shared_ptr<std::vector<CRoadNode>> iNodesShared;
    std::vector<CRoadNode>* iNodes;  // the shared nodes; clones see the same vector
    std::vector<CRoadNodeLabel> iLabels;
    uint64_t iTemporaryNodes = 0;
    std::vector<CRoadNodeArc> iArcs;
    uint64_t iTemporaryArcs = 0;
    std::shared_ptr<std::vector<TExtendedRoadType>> iRoadTypes;
    std::vector<TSavedRoadNode> iSavedNodes;
    std::vector<TRoadSplitPoint> iSplitPoints;
    double iHeadingDistanceSquared = 102400.0;  // 10 m at 32 map units to the metre
    double iTargetLongitude = 0;
    double iTargetLatitude = 0;
    // Of the target's latitude, computed once a search rather than for every estimate.
    double iTargetLatitudeCosine = 1;
    double iTargetLatitudeSine = 0;
    uint32_t iStartNode = 0xFFFFFFFF;
    uint32_t iTargetNode = 0xFFFFFFFF;
    bool iStartStub = false;
    bool iEndStub = false;
    CRoadNodeOpenSet iOpen;
    std::vector<uint32_t> iPath;
    bool iFound = false;
    int32_t iSteps = 0;
    int32_t iGeneration = 0;
    int32_t iGroupSerial = 0;
    // The traffic information the cached node costs, times and groups were computed with.
    const CDynamicRoutingInfo* iCachedTraffic = nullptr;
    uint64_t iCachedTrafficGeneration = 0;
    TRouterMessageCallback iMessage;
    // A worker clone's own copies of the databases, by the database they copy.
    std::vector<std::pair<CMapDataBase*, std::unique_ptr<CMapDataBase>>> iDataBaseCopies;
    size_t iLastMatrixThreads = 0;
    size_t iMatrixThreadLimit = 0;
};

// A search without target over a router's labels, in order of the cost of reaching each
// node's start: its user takes labels from Open() and decides which to expand. It shares
// the router's labels and generation, so only one search runs on a router at a time.
class CRoadNodeSearch {
public:
    explicit CRoadNodeSearch(CTurnExpandedRouter& router) : iRouter(router), iOpen(true) {}
    // Opens the label at a cost, reached through arc (0xFFFFFFFF for a start).
    void Insert(CRoadNodeLabel& label, uint32_t cost, uint32_t arc);
    // Closes the label and opens or lowers the labels its turns reach.
    void Expand(CRoadNodeLabel& label);
    // Gives group g to every node reachable from the two labels (the two directions of one
    // road piece) that has no group yet; the number of nodes expanded.
    uint64_t Flood(CRoadNodeLabel& a, CRoadNodeLabel* b, uint32_t g);
    CRoadNodeOpenSet& Open() { return iOpen; }
    uint64_t Expanded() const { return iExpanded; }

private:
    CTurnExpandedRouter& iRouter;
    CRoadNodeOpenSet iOpen;
    uint64_t iExpanded = 0;
};

}  // namespace Router
}  // namespace OrvalisCore
