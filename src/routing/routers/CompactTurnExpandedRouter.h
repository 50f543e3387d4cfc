#pragma once
// CTurnExpandedCompactRouter: the router over the compact turn-expanded network of routing
// table 18. Its nodes are stretches of road in one direction of travel and its arcs the
// permitted turns, so the search is a plain A* over node indexes: moving along a turn costs
// the stretch entered plus the turn. Waypoints join the network through two pseudo-nodes
// (N + 1 the start, N + 2 the end) whose connectors run from the waypoint to the nearest
// point of its stretch; the stretches holding a route's ends are charged only in part.

#include <cstdint>
#include <memory>
#include <vector>

#include "routing/route/Junction.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/CompactTurnExpandedData.h"
#include "routing/routers/QuaternaryHeap.h"
#include "routing/routers/Router.h"

namespace OrvalisCore {
namespace Router {

// A waypoint matched to a stretch.
struct TStretchMatch {
    uint32_t node = 0xFFFFFFFF;  // the stretch's even node
    PointFP nearest;             // the road's point nearest to the waypoint, map units
    double distance = 0;         // from the waypoint to the nearest point, metres
    double headingDifference = -1;  // between the road and the waypoint's heading, degrees; -1 none
    double connectionAzimuth = 0;   // degrees
    double roadAzimuth = 0;         // of the nearest segment at the point, degrees
    double fraction = 0;  // of the road's length before the nearest point, 0 to 1
    double position = 0;     // of the nearest point: point index and fraction of the next line
    double endPosition = 0;  // of the road's last point
    bool onLeft = false;  // the waypoint lies left of the nearest segment in point order
};

// The road best matching the waypoint among the objects of the graph's routing layer within
// the waypoint's maximum road distance; road types 14 and 15 and road types the profile
// cannot use never match. Result 59 (isStart) or 60 when none does, 10 for a routing-layer
// object without a stretch.
TStretchMatch MatchStretch(const TCompactGraph& graph, const TCompiledRouteProfile& profile,
                           const TRouterWaypoint& waypoint, bool isStart);

// The state of one search over a compact graph: the matched ends, the open set, the
// predecessor and cost of every node reached and, once found, the path.
class TCompactSearch {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    // A search under the profile (both must outlive it); reachable mode searches every
    // node within the cost limit from a start alone.
    TCompactSearch(const TCompactGraph& graph, const TCompiledRouteProfile& profile, bool reachable = false,
                   uint32_t limit = 0);

    // Matches both waypoints, marks the restricted regions around them and opens the start.
    void AttachEnds(const TRouterWaypoint& start, const TRouterWaypoint& end, bool nearestNodeOnly);
    // One step of the search; false once the path is found. Result 61 when the open set
    // runs empty first, 10 for a broken predecessor chain.
    bool Step();
    // Ends the search with the path of no length, for a start and end at one point: cost 0
    // and no nodes, so nothing is driven (no way round a block back to the point).
    void FinishWithEmptyPath();
    // Reachable mode: the roads reached within the limit from the point, as lines (the
    // start stretch and roads reached last cut where the limit runs out).
    Outline ReachableRoads(Point start);

    // The restricted nodes (private roads and the like) around the node, which the search
    // may then use: a walk along turns (and their opposite directions) while they are
    // restricted.
    void MarkRestrictedRegion(uint32_t node);
    // The junction between a connector and the match's stretch travelled forwards (even
    // node) or backwards: the connector arrives at a start and leaves from an end.
    TJunctionInfo EndJunction(const TStretchMatch& match, bool isStart, bool forwards) const;
    // The points of a node travelled from a path's start pseudo-node (when entered from it)
    // or to its end (when leaving to it): the road cut at the waypoints. Split records
    // (point before, cut point, point after) of cuts between two road points are appended
    // to splits when given. Result 10 for a road object without a line.
    Contour NodeGeometry(uint32_t node, bool fromStart, bool toEnd, std::vector<Point>* splits) const;
    // The metres of the node's stretch charged for travelling it: a part at a route's ends.
    uint32_t CostShare(uint32_t node, bool fromStart) const;

    uint32_t StartNode() const { return iStartNode; }
    uint32_t EndNode() const { return iEndNode; }
    const TStretchMatch& StartMatch() const { return iStart; }
    const TStretchMatch& EndMatch() const { return iEnd; }
    Point StartPoint() const { return iStartPoint; }
    Point EndPoint() const { return iEndPoint; }
    // The path's node indexes from the start pseudo-node to the end pseudo-node.
    const std::vector<uint32_t>& Path() const { return iPath; }
    uint32_t PathCost() const { return iPathCost; }
    bool Done() const { return iDone; }
    uint64_t Steps() const { return iSteps; }
    const TCompactGraph& Graph() const { return iGraph; }
    bool IsPseudoNode(uint32_t node) const { return node == iStartNode || node == iEndNode; }
    // The cost at which a reached node was left, and from where it was entered.
    uint32_t Cost(uint32_t node) const { return iCost[node]; }
    uint32_t Predecessor(uint32_t node) const { return iPredecessor[node]; }
    bool Marked(uint32_t node) const { return iMarked[node] != 0; }

private:
    // Opens the start pseudo-node and its connector's moves onto the start stretch.
    void OpenStart();
    // The move from a node left at a cost along a turn.
    void Relax(uint32_t from, const TCompactTurn& turn, uint32_t costSoFar);
    void Insert(uint32_t node, uint32_t predecessor, uint32_t cost);
    // What the metres of the node's stretch cost, traffic information applied.
    uint32_t NodeCost(uint32_t node, uint32_t metres, bool allowRestricted) const;
    // The estimated cost from the node's end to the end point.
    uint64_t Estimate(uint32_t node) const;
    // In reachable mode: the part of the node's road reached from entryCost on, where
    // travelling all of it costs cost.
    void AddReachedRoad(uint32_t node, bool fromStart, uint32_t entryCost, uint32_t cost);
    // The connector of a match: waypoint to road (start) or road to waypoint (end).
    Contour ConnectorGeometry(bool isStart) const;
    // Whether the node is a direction of the stretch the match lies on.
    bool OnStretch(uint32_t node, const TStretchMatch& match) const { return (node & ~1u) == match.node; }

    const TCompactGraph& iGraph;
    const TCompiledRouteProfile& iProfile;
    TStretchMatch iStart;
    TStretchMatch iEnd;
    uint32_t iStartNode;
    uint32_t iEndNode;
    uint32_t iEndConnectorCost = 0;
    Point iStartPoint;
    Point iEndPoint;
    double iEndLongitude = 0;
    double iEndLatitude = 0;
    uint32_t iPathCost = kNone;
    bool iDone = false;
    TQuaternaryHeap iOpen;
    std::vector<uint32_t> iPredecessor;  // kNone: not reached
    std::vector<uint32_t> iCost;         // of reaching the node's end
    std::vector<uint8_t> iMarked;        // restricted nodes the search may use
    std::vector<uint32_t> iPath;
    bool iTurnRestrictions;  // forbidden-vehicle masks of turns apply
    bool iReachable;
    uint32_t iLimit;
    Outline iReached;
    uint64_t iSteps = 0;
};

class CTurnExpandedCompactRouter : public CRouter {
public:
    // Loads table 18 of the database (not owned). Result 7 when the database has none or
    // stores coordinates in metres; the loader's codes for a broken table.
    CTurnExpandedCompactRouter(CMap* map, CMapDataBase& database);
    ~CTurnExpandedCompactRouter() override;

    RouterType GetRouterType() const override { return RouterType::TurnExpanded; }
    // Result 59, 60 when no road matches a waypoint, 61 when they are not connected.
    void CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes, uint64_t* cost,
                       TRouterStatistics* statistics) override;
    // Both Result 28 without a path.
    void AppendPathToRoute(Route& route) override;
    void GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) override;
    // The stretch best matching the point, in both directions.
    std::vector<TArcRef> FindNearbyRoads(const TRouterWaypoint& point, double distance) override;
    void ResetSearch() override { iSearch.reset(); }
    bool CanSetProfile() const override { return true; }
    bool SupportsDynamicRouting() const override { return true; }
    bool DrivingSideKnown() const override { return iDrivingSideKnown; }
    std::shared_ptr<std::vector<TExtendedRoadType>> GetExtendedRoadTypes() const override {
        return iGraph.RoadTypes();
    }
    // handle: a node index.
    bool RoadIsInArea(uint64_t handle, const TDynamicRoutingArea& area) const override;
    void GetReachableArea(Outline& area, Point start, uint32_t limit) override;

    const TCompactGraph& Graph() const { return iGraph; }
    // The state of the last path calculation; null before one and after a reset.
    const TCompactSearch* Search() const { return iSearch.get(); }

private:
    // The search with a path; Result 28 without one.
    const TCompactSearch& PathSearch() const;
    // Seconds for the metres of road described by info, the traffic information of the node
    // (kNone for a connector) applied.
    double TravelTime(uint32_t node, FeatureInfo info, double metres) const;

    TCompactGraph iGraph;
    std::unique_ptr<TCompactSearch> iSearch;
    bool iDrivingSideKnown = false;
};

}  // namespace Router
}  // namespace OrvalisCore
