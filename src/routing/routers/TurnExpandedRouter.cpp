// The turn-expanded router: construction (from routing table 13 or from the road graph),
// the turns at every junction, the geometry of a road node and whether it lies in an area.

#include "routing/routers/TurnExpandedRouter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/Path.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/route/RoadLine.h"
#include "routing/routers/RoadGraph.h"

namespace OrvalisCore {
namespace Router {

namespace {

// A heading turned round in single precision: pi subtracted when it is 0 or more, else added.
float TurnedRound(float heading) {
    constexpr float kPi = std::numbers::pi_v<float>;
    // An input from -pi to pi stays within that range: 3 becomes about -0.14 and -1 becomes about
    // 2.14.
    return heading >= 0 ? heading - kPi : heading + kPi;
}

}  // namespace

// The databases are set first because filling the nodes reads the first of them, and the profile
// is applied last, once the nodes and turns exist. An empty list or a null first database is
// refused here, since later code dereferences the first entry unchecked.
CTurnExpandedRouter::CTurnExpandedRouter(CMap* map, std::vector<CMapDataBase*> dataBases,
                                         const TCompiledRouteProfile* graphProfile, bool readStoredNetwork,
                                         TRouterMessageCallback message)
    : CRouter(map),
      iNodesShared(std::make_shared<std::vector<CRoadNode>>()),
      iNodes(iNodesShared.get()),
      iMessage(std::move(message)) {
    SetMapDataBases(std::move(dataBases));
    if (iMapDataBases.empty() || !iMapDataBases.front()) throw Result(ErrorCode::General);
    // The stored network is tried only when asked for; if it cannot be used, the network is built
    // from the road graph instead.
    if (!(readStoredNetwork && ReadNetwork())) BuildNetwork(graphProfile);
    if (const int32_t code = SetProfile(iProfile, true)) throw Result(uint32_t(code));
}

// The copy points at the same node vector as its source, kept alive by the shared pointer, while
// the labels and turns are its own. A change to a node record made through that vector is
// therefore seen by both routers.
CTurnExpandedRouter::CTurnExpandedRouter(const CTurnExpandedRouter& other)
    : CRouter(other.iMap),
      iNodesShared(other.iNodesShared),
      iNodes(iNodesShared.get()),
      iLabels(other.iLabels),
      iTemporaryNodes(other.iTemporaryNodes),
      iArcs(other.iArcs),
      iTemporaryArcs(other.iTemporaryArcs),
      iRoadTypes(other.iRoadTypes),
      iSavedNodes(other.iSavedNodes),
      // The copied labels carry the source's generation marks: the clone's searches start
      // from the source's generation, so that each lies above every mark.
      iGeneration(other.iGeneration),
      iCachedTraffic(other.iCachedTraffic),
      iCachedTrafficGeneration(other.iCachedTrafficGeneration),
      iMessage(other.iMessage) {
    iProfile = other.iProfile;
    iCompiledProfile = other.iCompiledProfile;
    iLocale = other.iLocale;
    iUseDynamicRoutingInfo = other.iUseDynamicRoutingInfo;
    iHasGradients = other.iHasGradients;
    SetMapDataBases(other.iMapDataBases);
}

CTurnExpandedRouter::~CTurnExpandedRouter() = default;

bool CTurnExpandedRouter::DrivingSideKnown() const { return iMapDataBases.front()->DrivingSideKnown(); }

void CTurnExpandedRouter::Message(const char* format, std::vector<int64_t> arguments) const {
    if (iMessage) iMessage(6, 49, format, arguments);
}

// The first database converts the positions of all nodes, whichever database holds their road. The
// cosine and sine are taken from the latitude already rounded to float, so they match the value
// kept in the node.
void CTurnExpandedRouter::FillNode(CRoadNode& node, uint32_t index, Point start) const {
    node.id = index + 1;
    node.start = start;
    double longitude = 0, latitude = 0;
    iMapDataBases.front()->MapUnitsToDegrees(PointFP(start.x, start.y), longitude, latitude);
    node.longitude = float(longitude);
    node.latitude = float(latitude);
    const double radians = double(node.latitude) * (std::numbers::pi / 180);
    node.latitudeCosine = std::cos(radians);
    node.latitudeSine = std::sin(radians);
}

// Graph arc k becomes node 2k for travel from its first to its second junction and node 2k + 1 for
// the way back, so arc 3 gives nodes 6 and 7, with ids 7 and 8. AddTurnArcs relies on this
// numbering to name target nodes that have not been filled yet.
void CTurnExpandedRouter::BuildNetwork(const TCompiledRouteProfile* graphProfile) {
    const AStar::CRoadGraph graph(iMap, iMapDataBases, false, true, nullptr, graphProfile);
    iHasGradients = graph.HasGradients();
    const std::vector<AStar::CArc>& graphArcs = graph.Arcs();
    const size_t n = graphArcs.size();
    if (2 * n + 1 >= 0xFFFFFFFF) throw Result(ErrorCode::Corrupt);  // node indexes are 32-bit
    // The margin lets waypoint attachment append nodes without moving the vectors.
    iNodes->reserve(2 * n + 10000);
    iLabels.reserve(2 * n + 10000);
    // All nodes exist before the loop, so the references taken in it stay valid and a turn may
    // lead to a node filled later.
    iNodes->resize(2 * n);
    iLabels.resize(2 * n);
    iRoadTypes = graph.ExtendedRoadTypes();
    // Every road arriving at a junction turns into each other road there.
    size_t turns = 0;
    // Four roads give 4 * 3 = 12 turns and a dead end 1 * 0 = 0; the max keeps the subtraction
    // from wrapping at a junction without roads.
    for (const AStar::CNode& node : graph.Nodes()) turns += node.arcs.size() * (std::max<size_t>(node.arcs.size(), 1) - 1);
    iArcs.reserve(turns);
    for (size_t k = 0; k < n; ++k) {
        const AStar::CArc& arc = graphArcs[k];
        const uint32_t forward = uint32_t(2 * k), backward = forward + 1;
        CRoadNode& there = (*iNodes)[forward];
        FillNode(there, forward, arc.first->position);
        there.length = int32_t(std::min<uint32_t>(arc.length, INT32_MAX));
        there.type = arc.type;
        there.database = arc.database;
        there.objectId = arc.roadId;
        there.firstPosition = float(arc.firstPoint);
        // The sum is made in 64 bits so that it cannot wrap. An arc of 4 points starting at point
        // 5 ends at position 8.
        there.lastPosition = float(uint64_t(arc.firstPoint) + arc.pointCount - 1);
        // The turns of a node are made at the junction where it ends: the second one for the
        // forward node, the first one for the backward node.
        AddTurnArcs(forward, *arc.second, arc, graph);

        CRoadNode& back = (*iNodes)[backward];
        FillNode(back, backward, arc.second->position);
        back.length = there.length;
        back.type = (*iRoadTypes)[arc.type].reverseIndex;
        back.database = there.database;
        back.objectId = there.objectId;
        // Both directions keep first <= last; the way of travel shows only in the node's start, by
        // which NodeGeometryInTravelOrder decides whether to reverse the points.
        back.firstPosition = there.firstPosition;
        back.lastPosition = there.lastPosition;
        AddTurnArcs(backward, *arc.first, arc, graph);

        if ((k + 1) % 10000 == 0)
            Message("creating the turn-expanded router: %d arcs processed out of %d", {int64_t(k + 1), int64_t(n)});
    }
}

// Works in two passes, because the analysis of one turn looks at all roads of the junction: the
// first pass records every road as seen leaving the junction, the second adds a turn to each road
// but the arrival. The junction must be the one where node i ends.
void CTurnExpandedRouter::AddTurnArcs(uint32_t i, const AStar::CNode& junction, const AStar::CArc& arrival,
                                      const AStar::CRoadGraph& graph) {
    const std::vector<TExtendedRoadType>& types = *iRoadTypes;
    const AStar::CArc* arcs = graph.Arcs().data();
    // The FeatureInfo of a graph arc travelled forwards (from its first node) or backwards.
    auto featureInfo = [&](const AStar::CArc& t, bool forwards) {
        const TExtendedRoadType& type = types[t.type];
        return forwards ? type.featureInfo : types[type.reverseIndex].featureInfo;
    };
    const FeatureInfo in = featureInfo(arrival, arrival.second == &junction);
    const uint32_t wrongWayIn = in.IsRoute() && in.WrongWay() ? RoadNodeArcFlag::WrongWay : 0;

    constexpr size_t kInPlace = 8;
    std::array<TJunctionRoad, kInPlace> inPlace;
    std::vector<TJunctionRoad> onHeap;
    const size_t count = junction.arcs.size();
    TJunctionRoad* roads = inPlace.data();
    if (count > kInPlace) {
        onHeap.resize(count);
        roads = onHeap.data();
    }
    size_t inRecord = count;
    for (size_t r = 0; r < count; ++r) {
        const AStar::CArc& t = *junction.arcs[r];
        const bool leavesForwards = t.first == &junction;
        TJunctionRoad& road = roads[r];
        // The heading must point away from the junction, so a road that ends here has its end
        // heading turned round.
        road.arm.heading = leavesForwards ? t.startHeading : TurnedRound(t.endHeading);
        road.arm.featureInfo = featureInfo(t, leavesForwards);
        road.arm.restrictionList = int32_t(t.restrictionList);
        road.arc = &t;
        // The arc's index comes from its address within the graph's array: arc 5 is node 10 if it
        // starts at this junction and node 11 if it ends here.
        road.node = uint32_t(2 * size_t(&t - arcs) + (leavesForwards ? 0 : 1));
        // The arrival road is recognised by address, so the caller must pass the graph's own arc
        // and not a copy.
        if (&t == &arrival) inRecord = r;
    }
    const bool signals = junction.flags & AStar::NodeFlag::TrafficSignals;
    // Going back along the arrival road itself is never a turn: a U-turn needs another road.
    for (size_t r = 0; r < count; ++r) {
        if (r == inRecord) continue;
        // Taken before the turn is appended, so it is the position the new turn will have.
        const uint32_t index = uint32_t(iArcs.size());
        (*iNodes)[i].AddArc(index);
        CRoadNodeArc& turn = iArcs.emplace_back();
        turn.from = i;
        turn.to = roads[r].node;
        const TJunctionInfo info =
            AnalyseTurn(iCompiledProfile, &graph.RestrictionLists(), roads, count, inRecord, r, signals);
        turn.turnFlags = uint8_t(info.GetTurnFlags());
        // A wrong-way arrival is recorded only on turns that are also restricted. A wrong-way exit
        // is recorded below with or without a restriction, but only when the arrival itself is not
        // wrong-way.
        if (turn.turnFlags & TurnFlag::Restricted) turn.flags = wrongWayIn | RoadNodeArcFlag::Restricted;
        const FeatureInfo out = roads[r].arm.featureInfo;
        if (!wrongWayIn && out.IsRoute() && out.WrongWay()) turn.flags |= RoadNodeArcFlag::WrongWay;
    }
}

// The points come in the order of the road object, which may be against the travel. A node without
// a database is a straight line from its start to the start of the node its first turn leads to.
Contour CTurnExpandedRouter::NodeGeometry(const CRoadNode& node) const {
    Contour contour;
    if (!node.database) {
        if (node.arcs.empty() || node.arcs[0] >= iArcs.size() || iArcs[node.arcs[0]].to >= iNodes->size())
            throw Result(ErrorCode::Corrupt);
        contour.AppendPoint(ToOutlinePoint(node.start));
        contour.AppendPoint(ToOutlinePoint((*iNodes)[iArcs[node.arcs[0]].to].start));
        return contour;
    }
    const std::unique_ptr<MapObject> road = Reader(node.database)->LoadObject(node.objectId);
    const ContourView line = RoadLine(road.get());
    // Positions come from stored networks too: they must lie inside the road.
    const double first = node.firstPosition, last = node.lastPosition;
    // The negated form also rejects NaN, and subtracting in double makes an empty road give -1,
    // which fails the test, where an unsigned count would wrap.
    if (!(first >= 0 && first <= last && last <= double(line.PointCount()) - 1)) throw Result(ErrorCode::Corrupt);
    contour.AppendPoint(line.PointAtPosition(first));
    // Positions 1.5 to 4 give points at 1.5, 2, 3 and 4: starting above the floor and stopping
    // short of the last position keeps either end from being added twice.
    for (double p = std::floor(first) + 1; p < last; p += 1) contour.AppendPoint(line.PointAtPosition(p));
    contour.AppendPoint(line.PointAtPosition(last));
    return contour;
}

// Prefers this router's copy of the database and falls back to the given one when it has no copy.
// The copy stays owned by the list.
CMapDataBase* CTurnExpandedRouter::Reader(CMapDataBase* database) const {
    for (const auto& [original, copy] : iDataBaseCopies)
        if (original == database) return copy.get();
    return database;
}

// A cheap box test comes first, so that the road is loaded and measured only when its box meets
// the bounds of the area. The far end is taken from the first turn, whose target starts where this
// node ends.
bool CTurnExpandedRouter::NodeIsInArea(uint32_t index, const TDynamicRoutingArea& area) const {
    const CRoadNode& node = (*iNodes)[index];
    int64_t minX = node.start.x, maxX = minX, minY = node.start.y, maxY = minY;
    if (!node.arcs.empty() && node.arcs[0] < iArcs.size() && iArcs[node.arcs[0]].to < iNodes->size()) {
        const Point end = (*iNodes)[iArcs[node.arcs[0]].to].start;
        minX = std::min<int64_t>(minX, end.x), maxX = std::max<int64_t>(maxX, end.x);
        minY = std::min<int64_t>(minY, end.y), maxY = std::max<int64_t>(maxY, end.y);
    }
    if (node.database && node.database->Projection()) {
        // The node's length in map units bounds how far its road can stray from the line.
        const int shift = std::clamp<int>(node.database->Projection()->Units().mapUnitShift, 0, 31);
        // Widened before the shift: even the greatest length shifted by 31 stays below 2^62.
        const int64_t reach = int64_t(std::max(node.length, 0)) << shift;
        // No point of a road is farther from either end than the road is long. Ends at x 100 and
        // 160 with a reach of 80 give the range 80 to 180. The pair is built from the old values
        // before either is overwritten.
        if (maxX - minX < reach) std::tie(minX, maxX) = std::pair(maxX - reach, minX + reach);
        if (maxY - minY < reach) std::tie(minY, maxY) = std::pair(maxY - reach, minY + reach);
    }
    // Saturating keeps a box that passes the 32-bit map range from wrapping to the other side.
    if (!Rect(SaturateInt32(minX), SaturateInt32(minY), SaturateInt32(maxX), SaturateInt32(maxY))
             .Intersects(area.bounds))
        return false;
    return area.outline.DistanceTo(NodeGeometry(node)) <= 0;
}

bool CTurnExpandedRouter::RoadIsInArea(uint64_t handle, const TDynamicRoutingArea& area) const {
    // A handle is a node index plus one, like a node's id, so 0 names no road. The range is
    // checked in 64 bits, before the index is narrowed.
    if (handle == 0 || handle - 1 >= iNodes->size()) return false;
    return NodeIsInArea(uint32_t(handle - 1), area);
}

}  // namespace Router
}  // namespace OrvalisCore
