#pragma once
// AStar::CRoadGraph: the road network the A* router searches, made of nodes (junctions,
// road ends and, with terrain heights, height extremes) joined by arcs (stretches of one
// road between two nodes). Built once from the road objects of the map databases, or
// loaded from the routing tables of a map file; only end attachments change it later.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "geometry/OutlinePoint.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataBase.h"
#include "routing/routers/ArcList.h"
#include "routing/routers/EndAttachment.h"

namespace OrvalisCore {

class CMap;
class Contour;
struct TCompiledRouteProfile;
struct TRouterWaypoint;

namespace Router {
struct TExtendedRoadType;
}

namespace AStar {

namespace NodeFlag {
inline constexpr uint8_t Settled = 1;
inline constexpr uint8_t TrafficSignals = 2;
inline constexpr uint8_t EndZone = 4;
inline constexpr uint8_t MatrixTarget = 8;
inline constexpr uint8_t MatrixTargetReached = 16;
}  // namespace NodeFlag

// Two cache lines a node: what a search reads of every node it reaches comes first, and a
// node being expanded needs its arc list, which names each far node, and nothing more.
struct alignas(64) CNode {
    uint32_t searchSerial = 0;  // the costs below count when it is the router's current search
    uint8_t flags = 0;          // NodeFlag
    CArc* predecessor = nullptr;
    uint32_t cost = 0;  // from the start; after building, the node's index
    uint32_t estimate = 0;
    float longitude = 0;  // degrees, for the search's estimate
    float latitude = 0;
    // Of the latitude in radians, set with it (SetDegrees): the estimate needs them for
    // every node a search reaches.
    double latitudeCosine = 1;
    double latitudeSine = 0;
    Point position;
    TArcList arcs;

    // Longitude and latitude in degrees, kept as floats, and the latitude's cosine and sine
    // computed from the kept float.
    void SetDegrees(double lon, double lat);
};
static_assert(sizeof(CNode) == 128 && offsetof(CNode, arcs) < 64, "a node's search fields in its first line");

struct CArc {
    CNode* first = nullptr;  // forward: from first to second, along the road's points
    CNode* second = nullptr;
    uint32_t length = 0;  // metres
    // The FeatureInfo for forward travel, or an index into the graph's extended road types.
    uint32_t type = 0;
    CMapDataBase* database = nullptr;  // not owned
    uint64_t roadId = 0;
    uint32_t firstPoint = 0;  // in the road's contour; the two node points are counted
    uint32_t pointCount = 0;
    float startHeading = 0;  // leaving the first node, radians anticlockwise from map east
    float endHeading = 0;    // arriving at the second node
    uint32_t restrictionList = 0;  // 1-based; 0 none
    // Temporary arcs only (not owned): their points are geometry[firstPoint] onwards.
    const std::vector<OutlinePoint>* geometry = nullptr;

    // The arc's points from its first node to its second, appended to contour. The stretch
    // of the road runs forwards from firstPoint when it ends at the second node there,
    // else backwards (a loaded arc listed under its later node); Result 10 when it does
    // not lie inside the road's contour. An arc without a road (identifier 0) is the
    // line between its nodes.
    void GetContour(Contour& contour) const;
    void Link() {
        first->arcs.push_back(this, second);
        if (second != first) second->arcs.push_back(this, first);
    }
    void Unlink() {
        first->arcs.remove(this);
        if (second != first) second->arcs.remove(this);
    }
};

class CRoadGraph {
public:
    static constexpr double kHeadingMinSquared = 102400.0;

    // With useStoredGraph and without buildFromRoads, loaded from routing tables 10 and 12
    // of the first database when it has table 10 (Load). Otherwise built from the road
    // objects of the routing layers inside the union of the databases' extents
    // (intersected with clip when given), choosing the roads the profile can use (null:
    // all). Result 15 for an empty database list, 8 for a road with curves or without
    // points, 10 for turn restrictions at a node whose work grows far beyond the size of
    // the graph; a failed build or load leaves no graph.
    CRoadGraph(CMap* map, std::vector<CMapDataBase*> dataBases, bool useStoredGraph, bool buildFromRoads,
               const Rect* clip, const TCompiledRouteProfile* profile);
    ~CRoadGraph();
    CRoadGraph(const CRoadGraph&) = delete;
    CRoadGraph& operator=(const CRoadGraph&) = delete;

    // Adds the cost of leaving from over arc to cost, saturating; kNotAllowed when the arc
    // cannot be used.
    void ArcCost(uint32_t& cost, const TCompiledRouteProfile& profile, const CArc& arc, const CNode* from,
                 bool allowRestricted) const;
    // The arc's type as a FeatureInfo for forward travel.
    FeatureInfo ArcFeatureInfo(const CArc& arc) const;

    CMap* Map() const { return iMap; }
    const std::vector<CMapDataBase*>& DataBases() const { return iDataBases; }
    const Rect& Extent() const { return iExtent; }
    std::vector<CNode>& Nodes() { return iNodes; }
    const std::vector<CNode>& Nodes() const { return iNodes; }
    std::vector<CArc>& Arcs() { return iArcs; }
    const std::vector<CArc>& Arcs() const { return iArcs; }
    const std::shared_ptr<std::vector<Router::TExtendedRoadType>>& ExtendedRoadTypes() const {
        return iExtendedRoadTypes;
    }
    const std::vector<std::vector<uint32_t>>& RestrictionLists() const { return iRestrictionLists; }
    const std::vector<OutlinePoint>& SplitPoints() const { return iSplitPoints; }
    uint32_t NextRestrictionId() const { return iNextRestrictionId; }
    bool HasGradients() const { return iHasGradients; }
    bool ArcsHoldExtendedTypes() const { return iArcsHoldExtendedTypes; }

    // Route ends (EndAttachment.cpp). The arc whose road best matches the waypoint
    // (TRouterWaypoint::MatchRoad, preferring the street of the waypoint's address with
    // useAddress and a map) among the roads the profile can use within the waypoint's
    // maximum road distance; roads split by end attachments are matched on their copies
    // there. Result 59 for a start, 60 for an end when there is none.
    TNearestArc FindNearestArc(const TRouterWaypoint& waypoint, const TCompiledRouteProfile& profile, bool isStart,
                               bool useAddress);
    // The node a route leaves from (isStart) or arrives at for the waypoint: a node of the
    // nearest arc, a new node splitting it, or a new node at the end of an access arc from
    // the waypoint, or from 1 m behind its road point for a start with a heading (then
    // attachedBehind, when given, is set). Failures as for FindNearestArc.
    CNode* AttachEnd(const TRouterWaypoint& waypoint, TCompiledRouteProfile& profile, bool nearestNodeOnly,
                     bool isStart, bool* attachedBehind = nullptr);
    // Splits the arc at point (map units, on the arc) with a new node joined to both of its
    // nodes; the new arcs take a copy of the arc's traffic entries. Result 15 when the arc
    // has fewer than two points.
    CNode* SplitArc(CArc& arc, Point point, TCompiledRouteProfile& profile);
    // Removes the end attachments, newest first, restoring the arcs they split and dropping
    // the traffic entries of their arcs.
    void RemoveEndAttachments(TCompiledRouteProfile& profile);
    const std::vector<std::unique_ptr<TEndAttachment>>& EndAttachments() const { return iEndAttachments; }

private:
    void BuildFromRoads(const TCompiledRouteProfile* profile);
    // Fills the graph from tables 10 and 12 of the first database. Result 10 for bad
    // indexes, counts or coordinates and for overlong varints, 3 for a table cut short.
    void Load();
    // Reads a road's "_R" codes into a new list; its 1-based index, 0 for none.
    uint32_t ReadRestrictionList(const MapObject& road);
    void MarkTrafficSignals();
    void PrepareTurnRestrictions();
    void AppendRestriction(CArc& arc, uint32_t code);
    // A temporary node at p, its degrees from the first database.
    std::unique_ptr<CNode> MakeNode(Point p) const;
    bool IsSplit(const CArc& arc) const;

    CMap* iMap;  // not owned
    std::vector<CMapDataBase*> iDataBases;
    Rect iExtent{0, 0, 0, 0};
    std::vector<CNode> iNodes;
    std::vector<CArc> iArcs;  // by road identifier
    std::shared_ptr<std::vector<Router::TExtendedRoadType>> iExtendedRoadTypes;
    std::vector<std::unique_ptr<TEndAttachment>> iEndAttachments;  // in the order made
    std::vector<OutlinePoint> iSplitPoints;  // triples around each point split into an arc
    std::vector<std::vector<uint32_t>> iRestrictionLists;
    uint32_t iNextRestrictionId = 1;
    bool iHasGradients = false;
    bool iArcsHoldExtendedTypes = false;
};

// Whether the databases hold terrain heights (a layer under "terrain-height-metres/"): a
// graph built from their roads then has gradients.
bool HasTerrainHeights(const std::vector<CMapDataBase*>& dataBases);

}  // namespace AStar
}  // namespace OrvalisCore
