#pragma once
// AStar::CRouter: the router over an A* road graph (loaded from a map's routing tables or
// built from its roads). Single paths come from an A* search with turn costs and end
// zones; reachable areas and cost matrices from plain Dijkstra searches over the same
// nodes (AStarPlainSearch.cpp). The open sets are threaded through the graph's nodes, and
// a search serial makes the node fields of earlier searches invisible, so a search
// neither allocates nor clears.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "routing/routers/QuaternaryHeap.h"
#include "routing/routers/RoadGraph.h"
#include "routing/routers/Router.h"

namespace OrvalisCore {

class CMap;
class CMapDataBase;
struct TJunctionArm;
struct TRouteEndRoad;

namespace AStar {

// An open set: a 4-ary heap of (estimate, order of insertion) entries over the graph's
// nodes, so that the least estimate comes first and, among equal ones, the node inserted
// first. A node moved to a lower estimate is inserted again; its older entry is passed
// over when it comes up, as is any entry of a settled node. The heap's storage is kept from
// search to search.
class TOpenSet {
public:
    void Clear() {
        iHeap.Clear();
        iOrder = 0;
    }
    void Insert(CNode* node) { iHeap.Push(node, uint64_t(node->estimate) << 32 | iOrder++); }
    // The unsettled node of this search with the least estimate, taken out; null when none.
    CNode* TakeLeast(uint32_t serial);
    // The node of the least entry (settled or not), null when none: a hint of what comes next.
    const CNode* Next() const { return iHeap.Empty() ? nullptr : iHeap.Top(); }

private:
    Router::TQuaternaryHeapOf<uint64_t, Router::TNoPosition<CNode*>> iHeap;  // estimate above order
    uint32_t iOrder = 0;
};

class CRouter : public Router::CRouter {
public:
    // The graph is loaded from the first database's routing tables (useStoredGraph) or
    // built from the roads inside clip. Result 1 when dataBases has no first database.
    CRouter(CMap* map, std::vector<CMapDataBase*> dataBases, bool useStoredGraph, const Rect* clip = nullptr);
    ~CRouter() override;

    RouterType GetRouterType() const override { return RouterType::AStar; }
    void CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes, uint64_t* cost,
                       Router::TRouterStatistics* statistics) override;
    void AppendPathToRoute(Route& route) override;
    void GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) override;
    std::vector<TArcRef> FindNearbyRoads(const TRouterWaypoint& point, double distance) override;
    void ResetSearch() override;
    bool CanSetProfile() const override { return true; }
    bool SupportsDynamicRouting() const override { return true; }
    bool DrivingSideKnown() const override { return iDrivingSideKnown; }
    std::shared_ptr<std::vector<Router::TExtendedRoadType>> GetExtendedRoadTypes() const override;
    bool RoadIsInArea(uint64_t arc, const TDynamicRoutingArea& area) const override;
    void GetReachableArea(Outline& area, Point start, uint32_t limit) override;
    std::vector<std::pair<int32_t, int32_t>> GetCostMatrix(const std::vector<Point>& starts,
                                                           const std::vector<Point>& ends,
                                                           const TRoadMatchParams& params) override;
    Rect GetExtent() const override;

    // The roads reached from start within limit: the arcs of every node reached below the
    // limit, each drawn from that node whole or cut where the limit runs out (an arc drawn
    // whole from its other end once); the area is traced around them.
    std::vector<Contour> ReachableRoads(Point start, uint32_t limit);

    CRoadGraph& Graph() { return *iGraph; }
    const std::vector<CNode*>& Path() const { return iPath; }
    uint32_t SearchSerial() const { return iSearchSerial; }
    // The arc's type for travel away from node from.
    FeatureInfo ArcFeatureInfoFrom(const CArc& arc, const CNode* from) const;
    // The travel time in seconds of an arc travelled away from node from, without turns.
    double ArcTravelTime(const CArc& arc, const CNode* from) const;

private:
    // Marks the nodes from which an end whose own arcs are all restricted can be left
    // and entered over restricted roads.
    void MarkEndZone(CNode* end);
    bool ArcRestrictedAwayFrom(const CArc& arc, const CNode* from) const;
    // Pushes node into the open set with its predecessor arc and cost unless its estimate
    // exceeds the best cost found for the end.
    void Push(CNode* node, CArc* predecessor, uint32_t cost);
    // One A* step; false when the search is over. Result 61 when the open set runs empty.
    bool SearchStep();
    // The junction at node as the turn costs see it: one arm per arc, in list order.
    void JunctionArms(const CNode* node, std::vector<TJunctionArm>& arms) const;
    // The cost of turning from arm in into arm out at node; kNotAllowed when prohibited.
    uint32_t TurnCost(const CNode* node, const std::vector<TJunctionArm>& arms, size_t in, size_t out) const;
    // The arc's points oriented to start at node from.
    Contour ArcContourFrom(const CArc& arc, const CNode* from) const;
    // The road beyond a route's end, walked from node away from the neighbouring path node.
    void FillContinuation(CNode* node, const CNode* neighbour, TRouteEndRoad& road) const;
    bool InThisSearch(const CNode* node) const { return node->searchSerial == iSearchSerial; }
    bool SettledInThisSearch(const CNode* node) const {
        return InThisSearch(node) && (node->flags & NodeFlag::Settled);
    }
    bool InEndZone(const CNode* node) const { return InThisSearch(node) && (node->flags & NodeFlag::EndZone); }

    // Plain Dijkstra searches (AStarPlainSearch.cpp): no estimate, no turn costs, and the
    // arcs' own types rather than the profile's costs of extended types.
    uint32_t PlainArcCost(const CArc& arc, const CNode* from) const;
    void ExpandPlain(TOpenSet& open, CNode* node);
    void RecordReached(std::vector<Contour>& lines, CNode* node, uint32_t limit) const;

    std::unique_ptr<CRoadGraph> iGraph;
    Point iDestination;
    double iDestinationLongitude = 0;  // degrees
    double iDestinationLatitude = 0;
    // Of the destination's latitude, computed once a search rather than for every estimate.
    double iDestinationLatitudeCosine = 1;
    double iDestinationLatitudeSine = 0;
    CNode* iStartNode = nullptr;
    bool iStartAttachedBehind = false;
    CNode* iEndNode = nullptr;
    TOpenSet iOpen;
    TOpenSet iPlainOpen;
    std::vector<CNode*> iPath;
    std::vector<TJunctionArm> iArms;  // of the node being expanded, kept from step to step
    bool iSearchFinished = false;
    uint32_t iEndCost = 0xFFFFFFFFu;
    int32_t iSearchSteps = 0;
    bool iDrivingSideKnown = false;
    uint32_t iSearchSerial = 0;
};

}  // namespace AStar
}  // namespace OrvalisCore
