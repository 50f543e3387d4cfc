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
#include "routing/routers/RoadGraph.h"
#include "routing/routers/Router.h"

namespace OrvalisCore {

class CMap;
class CMapDataBase;

namespace AStar {

// An open set: an unbalanced search tree threaded through the nodes' left, right and
// parent links, ordered by estimate; among equal estimates the node inserted first
// comes first. It owns no nodes.
struct TOpenSet {
    CNode* root = nullptr;
    size_t count = 0;

    void Insert(CNode* node);
    void Remove(CNode* node);
    // The node with the least estimate; null when empty.
    CNode* Least() const;
    bool Empty() const { return root == nullptr; }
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

    CRoadGraph& Graph() { return *iGraph; }
    const std::vector<CNode*>& Path() const { return iPath; }
    uint32_t SearchSerial() const { return iSearchSerial; }
    // The travel time in seconds of an arc travelled away from node from, without turns.
    double ArcTravelTime(const CArc& arc, const CNode* from) const;

private:
    // Marks the nodes from which an end whose own arcs are all restricted can be left
    // and entered over restricted roads.
    void MarkEndZone(CNode* end);
    // Pushes node into the open set with its predecessor arc and cost unless its estimate
    // exceeds the best cost found for the end.
    void Push(CNode* node, CArc* predecessor, uint32_t cost);
    // One A* step; false when the search is over. Result 61 when the open set runs empty.
    bool SearchStep();
    // The cost of turning from arc in into arc out at node; kNotAllowed when prohibited.
    uint32_t TurnCost(const CNode* node, const CArc* in, const CArc* out) const;
    // The route end beyond node, walked away from the neighbouring path node.
    void FillContinuation(const CNode* node, const CNode* neighbour, Contour& contour, uint32_t& firstType,
                          uint32_t& lastType, double& length) const;
    bool InThisSearch(const CNode* node) const { return node->searchSerial == iSearchSerial; }
    bool SettledInThisSearch(const CNode* node) const {
        return InThisSearch(node) && (node->flags & NodeFlag::Settled);
    }
    // Plain Dijkstra from the start node: pop, hand to visit (which expands or stops), until
    // visit returns false or the set runs empty.
    template <class Visit>
    void PlainSearch(CNode* start, Visit&& visit);
    void ExpandPlain(TOpenSet& open, CNode* node);
    uint32_t PlainArcCost(const CArc& arc, const CNode* from, bool allowRestricted) const;

    std::unique_ptr<CRoadGraph> iGraph;
    Point iDestination;
    double iDestinationLongitude = 0;  // degrees
    double iDestinationLatitude = 0;
    CNode* iStartNode = nullptr;
    bool iStartAttachedBehind = false;
    CNode* iEndNode = nullptr;
    TOpenSet iOpen;
    std::vector<CNode*> iPath;
    bool iSearchFinished = false;
    uint32_t iEndCost = 0xFFFFFFFFu;
    int32_t iSearchSteps = 0;
    bool iDrivingSideKnown = false;
    uint32_t iSearchSerial = 0;
};

}  // namespace AStar
}  // namespace OrvalisCore
