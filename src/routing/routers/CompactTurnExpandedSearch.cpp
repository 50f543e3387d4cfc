// The search over the compact turn-expanded network: waypoints matched to stretches, the
// connectors and junctions that join them, the restricted regions around a route's ends,
// and the A* search over node indexes with a 4-ary heap. A move along a turn costs the part
// of the stretch entered that the route travels plus the turn.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/ClipRegion.h"
#include "geometry/Line.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/RoadLine.h"
#include "routing/route/RoadMatch.h"
#include "routing/route/RouteBuilding.h"
#include "routing/routers/CompactTurnExpandedRouter.h"
#include "routing/routers/ContourLength.h"

namespace OrvalisCore {
namespace Router {

namespace {

constexpr uint32_t kNotAllowed = TCompiledRouteProfile::kNotAllowed;
constexpr double kUnitsPerMetre = 32;
// From this far off its road a waypoint joins it square on, whatever its heading.
constexpr double kOffRoadMetres = 10;
constexpr double kEarthRadius = 6378137.0;
// The sphere's distance times the least cost per metre must not exceed the cost along the
// ellipsoid, whose smallest radius of curvature is 6335439 m.
constexpr double kEstimateScale = 0.993;
constexpr double kRadiansPerDegree = std::numbers::pi / 180;

// Connectors between a waypoint and its road are off-road ways of road type 22.
constexpr FeatureInfo kConnectorInfo{FeatureType(22)};

// Whole metres of a distance, saturated (connector lengths).
uint32_t Metres(double metres) { return metres > 0 ? uint32_t(std::min(metres, 4294967295.0)) : 0; }

// An angle in degrees brought into -180 to 180.
double Wrapped180(double degrees) { return std::remainder(degrees, 360.0); }

// The road type of an extended road type: bits 6 to 10 of its feature information.
uint32_t RoadTypeBits(FeatureInfo info) { return (info.Value() >> 6) & 31; }

// Whether a waypoint may match the stretch: neither direction is of road type 14 or 15 or
// of a road type the profile cannot use.
bool Matchable(const TCompactGraph& graph, const TCompiledRouteProfile& profile, const TCompactStretch& stretch) {
    const auto& types = *graph.RoadTypes();
    const uint32_t forward = stretch.type;
    for (const uint32_t type : {forward, types[forward].reverseIndex}) {
        const FeatureInfo info = types[type].featureInfo;
        const uint32_t road = RoadTypeBits(info);
        if (road == 14 || road == 15 || profile.roadTypeCosts[info.RouteTypeIndex()].cost == -1) return false;
    }
    return true;
}

}  // namespace

TStretchMatch MatchStretch(const TCompactGraph& graph, const TCompiledRouteProfile& profile,
                           const TRouterWaypoint& waypoint, bool isStart) {
    const uint32_t none = isStart ? ErrorCode::NoRoadsNearStart : ErrorCode::NoRoadsNearEnd;
    TRoadMatchParams params = waypoint.roadMatchParams;
    params.Normalize();
    const double half = params.maxRoadDistance * kUnitsPerMetre;
    if (!(half >= 0)) throw Result(ErrorCode::InvalidArgument);
    const Point w = waypoint.point;
    const Rect square(RoundClamped(w.x - half), RoundClamped(w.y - half), RoundClamped(w.x + half),
                      RoundClamped(w.y + half));
    CMapDataBase& db = graph.DataBase();
    std::vector<std::unique_ptr<MapObject>> objects;
    db.FindObjectsInto(graph.LayerName(), TClipRegion(square), objects);

    // The stretches of the table, without the record behind the last one.
    const auto stretchesBegin = graph.Stretches().begin();
    const auto stretchesEnd = stretchesBegin + ptrdiff_t((graph.NodeCount() + 1) / 2);
    double best = DBL_MAX;
    const MapObject* bestObject = nullptr;
    uint32_t bestStretch = 0;
    TRoadMatchResult bestResult;
    for (const auto& object : objects) {
        const int64_t id = int64_t(object->Id());
        const auto found = std::lower_bound(stretchesBegin, stretchesEnd, id,
                                            [](const TCompactStretch& s, int64_t v) { return s.objectId < v; });
        if (found == stretchesEnd || found->objectId != id) throw Result(ErrorCode::Corrupt);
        if (!Matchable(graph, profile, *found) || !HasRoadLine(*object)) continue;
        TRoadMatchResult result;
        const double score = waypoint.MatchRoad(RoadLine(*object), nullptr, nullptr, &result);
        if (score <= best && score < DBL_MAX) {
            best = score;
            bestObject = object.get();
            bestStretch = uint32_t(found - stretchesBegin);
            bestResult = result;
        }
    }
    if (!bestObject) throw Result(none);
    // Both directions of a matched stretch are nodes of the table.
    if (uint64_t(bestStretch) * 2 + 1 >= graph.NodeCount()) throw Result(ErrorCode::Corrupt);

    TStretchMatch match;
    match.node = bestStretch * 2;
    match.nearest = bestResult.nearestPoint;
    match.onLeft = bestResult.onLeft;
    PointFP degrees[2];
    db.MapUnitsToDegrees(PointFP(w.x, w.y), degrees[0].x, degrees[0].y);
    db.MapUnitsToDegrees(match.nearest, degrees[1].x, degrees[1].y);
    match.distance = LineLengthInMetres(degrees);

    // The segment holding the nearest point (the first, where it is a shared point) and the
    // length of the road before the point.
    const ContourView road = RoadLine(*bestObject);
    const size_t count = road.PointCount();
    size_t segment = 0;
    double nearestSquared = DBL_MAX, along = 0, before = 0, total = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        const OutlinePoint a = road.Point(i), b = road.Point(i + 1);
        const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        const double d2 = SquaredDistanceToSegment(a.x, a.y, b.x, b.y, match.nearest.x, match.nearest.y);
        if (d2 < nearestSquared) {
            nearestSquared = d2;
            segment = i;
            along = std::hypot(match.nearest.x - a.x, match.nearest.y - a.y);
            before = total + along;
            match.position = length > 0 ? double(i) + std::min(along / length, 1.0) : double(i);
        }
        total += length;
    }
    match.endPosition = double(count - 1);
    // A match at the road's last point has all of the road before it.
    match.fraction = total > 0 ? std::min(before / total, 1.0) : 0;
    const OutlinePoint a = road.Point(segment), b = road.Point(segment + 1);
    match.roadAzimuth = GetAzimuth(db, a.x, a.y, b.x, b.y, 2);
    if (match.distance >= kOffRoadMetres) {
        match.connectionAzimuth = GetAzimuth(db, w.x, w.y, match.nearest.x, match.nearest.y, 2);
        match.headingDifference = 90;
    } else if (waypoint.HasHeading()) {
        match.connectionAzimuth =
            GetAzimuth(db, w.x, w.y, double(w.x) + waypoint.heading.x, double(w.y) + waypoint.heading.y, 2);
        match.headingDifference = std::abs(Wrapped180(match.roadAzimuth - match.connectionAzimuth));
    }
    return match;
}

TCompactSearch::TCompactSearch(const TCompactGraph& graph, const TCompiledRouteProfile& profile, bool reachable,
                               uint32_t limit)
    : iGraph(graph),
      iProfile(profile),
      iStartNode(graph.NodeCount() + 1),
      iEndNode(graph.NodeCount() + 2),
      iTurnRestrictions((profile.vehicle.flags & TVehicle::ObeysOneWay) != 0),
      iReachable(reachable),
      iLimit(limit) {
    const size_t size = size_t(graph.NodeCount()) + 3;
    iOpen.Reset(size);
    iPredecessor.assign(size, kNone);
    iCost.assign(size, kNone);
    iMarked.assign(size, 0);
}

void TCompactSearch::MarkRestrictedRegion(uint32_t node) {
    const uint32_t n = iGraph.NodeCount();
    std::vector<uint32_t> stack{node};
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        if (i >= n || iMarked[i] || !iGraph.NodeIsRestricted(iProfile, i)) continue;
        iMarked[i] = 1;
        for (const TCompactTurn& turn : iGraph.NodeTurns(i)) {
            stack.push_back(turn.target);
            stack.push_back(turn.target ^ 1);
        }
    }
}

TJunctionInfo TCompactSearch::EndJunction(const TStretchMatch& match, bool isStart, bool forwards) const {
    TJunctionInfo junction;
    const FeatureInfo road = iGraph.NodeFeatureInfo(match.node);
    const FeatureInfo travelled = iGraph.NodeFeatureInfo(forwards ? match.node : match.node + 1);
    junction.inFeatureInfo = isStart ? kConnectorInfo : travelled;
    junction.outFeatureInfo = isStart ? travelled : kConnectorInfo;
    junction.choices = road.OneWay() ? 1 : 2;
    // Joining or leaving across the traffic of the far side of the road.
    junction.crossCount = RoadTypeBits(road) > 8 && road.DriveOnLeft() == (forwards == match.onLeft) ? 1 : 0;
    double angle = 0;
    if (match.distance >= kOffRoadMetres)
        angle = 90;
    else if (match.headingDifference >= 0)
        angle = forwards ? match.headingDifference : 180 - match.headingDifference;
    junction.turnAngle = angle * kRadiansPerDegree;
    junction.SetCost(iProfile);
    return junction;
}

void TCompactSearch::AttachEnds(const TRouterWaypoint& start, const TRouterWaypoint& end, bool nearestNodeOnly) {
    iStart = MatchStretch(iGraph, iProfile, start, true);
    iEnd = MatchStretch(iGraph, iProfile, end, false);
    iStartPoint = start.point;
    iEndPoint = end.point;
    if (nearestNodeOnly) {
        // Each end moves to the nearer end of its stretch: the odd node ends at the road's
        // first point, the even node at its last.
        auto snap = [this](TStretchMatch& match, Point& point) {
            const bool first = match.fraction < 0.5;
            const TCompactNode& node = iGraph.Nodes()[first ? match.node + 1 : match.node];
            point = Point(node.x, node.y);
            match.nearest = PointFP(node.x, node.y);
            match.fraction = first ? 0 : 1;
            match.position = first ? 0 : match.endPosition;
            match.distance = 0;
            match.headingDifference = -1;
        };
        snap(iStart, iStartPoint);
        snap(iEnd, iEndPoint);
    }
    // The estimate measures to where the end joins its road, not to the waypoint beside it:
    // the nodes running onto the end's stretch are charged only up to there, and what is
    // left after them (the connector) may be shorter than the way to the waypoint.
    iGraph.DataBase().MapUnitsToDegrees(iEnd.nearest, iEndLongitude, iEndLatitude);
    MarkRestrictedRegion(iStart.node);
    MarkRestrictedRegion(iEnd.node);
    iMarked[iStartNode] = iMarked[iEndNode] = 1;
    iEndConnectorCost = iProfile.ArcCost(0, kConnectorInfo, Metres(iEnd.distance), true, true);
    OpenStart();
}

void TCompactSearch::FinishWithEmptyPath() {
    iPath.clear();
    iPathCost = 0;
    iDone = true;
}

void TCompactSearch::OpenStart() {
    Insert(iStartNode, kNone, 0);
    iOpen.Pop();
    const uint32_t connector = iProfile.ArcCost(0, kConnectorInfo, Metres(iStart.distance), true, true);
    if (iReachable) AddReachedRoad(iStartNode, false, 0, connector);
    if (connector == kNotAllowed) return;
    for (const bool forwards : {true, false}) {
        const TJunctionInfo junction = EndJunction(iStart, true, forwards);
        if (junction.turnCost < 0) continue;
        const uint64_t cost = uint64_t(connector) + uint32_t(junction.turnCost);
        if (cost >= kNotAllowed) continue;
        Relax(iStartNode, TCompactTurn{forwards ? iStart.node : iStart.node + 1, 0, 0}, uint32_t(cost));
    }
}

uint32_t TCompactSearch::CostShare(uint32_t node, bool fromStart) const {
    const bool odd = node & 1;
    // d: the part of the stretch behind the route's start; f: where the route ends on it.
    double d = 0, f = 1;
    if (fromStart && OnStretch(node, iStart)) d = odd ? 1 - iStart.fraction : iStart.fraction;
    if (OnStretch(node, iEnd)) f = odd ? 1 - iEnd.fraction : iEnd.fraction;
    // An end behind the start is reached only after leaving the stretch: all the rest of
    // it is travelled.
    const double share = (d > f ? 1 : f) - d;
    return uint32_t(double(iGraph.NodeStretch(node).length) * share);
}

uint32_t TCompactSearch::NodeCost(uint32_t node, uint32_t metres, bool allowRestricted) const {
    const uint32_t type = iGraph.NodeRoadType(node);
    // The profile takes arc handle 0 for none: node 0's traffic information is applied here.
    const auto& types = iProfile.extendedRoadTypes;
    if (node == 0 && iProfile.dynamicRoutingInfo && types && type < types->size()) {
        FeatureInfo info = (*types)[type].featureInfo;
        const FeatureInfo before = info;
        if (iProfile.dynamicRoutingInfo->Apply(TArcRef{0, 1}, iProfile.vehicle.flags, info)) return kNotAllowed;
        if (info != before) return iProfile.ArcCost(0, info, metres, allowRestricted, true);
    }
    return iProfile.ExtendedRoadTypeCost(node, type, metres, allowRestricted, true);
}

uint64_t TCompactSearch::Estimate(uint32_t node) const {
    // A node of the end's stretch ends where its travel ends, beyond the end's place on the
    // road; its cost already runs up to that place.
    if (iReachable || IsPseudoNode(node) || OnStretch(node, iEnd)) return 0;
    const TCompactNode& n = iGraph.Nodes()[node];
    const double lat1 = double(n.latitude) * kRadiansPerDegree, lat2 = iEndLatitude * kRadiansPerDegree;
    const double c = std::cos((double(n.longitude) - iEndLongitude) * kRadiansPerDegree) * std::cos(lat1) *
                         std::cos(lat2) +
                     std::sin(lat1) * std::sin(lat2);
    const double distance = c >= 1 ? 0.0 : std::acos(std::max(c, -1.0)) * kEarthRadius;
    const double h = double(iProfile.minCostPerMetre) * distance * kEstimateScale;
    return h >= 1.8e19 ? UINT64_MAX : h > 0 ? uint64_t(h) : 0;
}

void TCompactSearch::Insert(uint32_t node, uint32_t predecessor, uint32_t cost) {
    const uint64_t key = std::min<uint64_t>(uint64_t(cost) + std::min<uint64_t>(Estimate(node), kNone), kNone);
    iPredecessor[node] = predecessor;
    iCost[node] = cost;
    iOpen.Push(node, uint32_t(key));
}

void TCompactSearch::Relax(uint32_t from, const TCompactTurn& turn, uint32_t costSoFar) {
    const uint32_t target = turn.target;
    // Settled: reached and no longer open.
    if (iPredecessor[target] != kNone && !iOpen.Contains(target)) return;
    if (iTurnRestrictions && (turn.forbidden & iProfile.vehicle.flags)) return;
    const bool fromStart = from == iStartNode;
    const uint32_t c = target == iEndNode ? iEndConnectorCost
                                          : NodeCost(target, CostShare(target, fromStart), iMarked[target] != 0);
    const uint32_t turnCost = GetTurnCost(turn.flags, iProfile);
    if (iReachable && c != kNotAllowed && turnCost != kNotAllowed)
        AddReachedRoad(target, fromStart, uint32_t(std::min<uint64_t>(uint64_t(costSoFar) + turnCost, kNotAllowed)),
                       c);
    const uint64_t cost = uint64_t(costSoFar) + c + turnCost;
    if (cost >= kNotAllowed) return;
    if (iPredecessor[target] == kNone) {
        Insert(target, from, uint32_t(cost));
    } else if (cost < iCost[target]) {
        // The estimate part of the key stays; a saturated key is formed again.
        const uint32_t key = iOpen.Key(target);
        const uint64_t lowered = key == kNone ? std::min<uint64_t>(cost + std::min<uint64_t>(Estimate(target), kNone), kNone)
                                              : key - (iCost[target] - cost);
        iCost[target] = uint32_t(cost);
        iPredecessor[target] = from;
        iOpen.Lower(target, uint32_t(lowered));
    }
}

bool TCompactSearch::Step() {
    if (iDone) return false;
    if (iOpen.Empty()) throw Result(ErrorCode::NotConnected);
    ++iSteps;
    const uint32_t n = iOpen.Pop();
    if (n == iEndNode) {
        iPathCost = iCost[n];
        // Back along the predecessors; a path visits a node at most once.
        std::vector<uint32_t> path;
        for (uint32_t i = n;; i = iPredecessor[i]) {
            if (i == kNone || path.size() >= iPredecessor.size()) throw Result(ErrorCode::Corrupt);
            path.push_back(i);
            if (i == iStartNode) break;
        }
        std::reverse(path.begin(), path.end());
        iPath = std::move(path);
        iDone = true;
        return false;
    }
    const uint32_t cost = iCost[n];
    if (cost == kNone) return true;
    if (OnStretch(n, iEnd)) {
        // A node of the end stretch finishes there unless the end lies behind where the
        // route entered it (CostShare then charged the rest of the stretch).
        const bool fromStart = iPredecessor[n] == iStartNode;
        const bool odd = n & 1;
        const double d = fromStart && OnStretch(n, iStart) ? (odd ? 1 - iStart.fraction : iStart.fraction) : 0;
        const double f = odd ? 1 - iEnd.fraction : iEnd.fraction;
        if (!(d > f)) {
            const TJunctionInfo junction = EndJunction(iEnd, false, !odd);
            Relax(n, TCompactTurn{iEndNode, 0, uint8_t(junction.GetTurnFlags())}, cost);
            return true;
        }
    }
    for (const TCompactTurn& turn : iGraph.NodeTurns(n)) Relax(n, turn, cost);
    return true;
}

Outline TCompactSearch::ReachableRoads(Point start) {
    TRouterWaypoint waypoint;
    waypoint.point = start;
    iStart = MatchStretch(iGraph, iProfile, waypoint, true);
    iStartPoint = start;
    MarkRestrictedRegion(iStart.node);
    iMarked[iStartNode] = 1;
    OpenStart();
    while (!iOpen.Empty()) {
        const uint32_t n = iOpen.Pop();
        ++iSteps;
        // Keys are costs here and leave in order: the rest lies beyond the limit too.
        if (iCost[n] >= iLimit) break;
        for (const TCompactTurn& turn : iGraph.NodeTurns(n)) Relax(n, turn, iCost[n]);
    }
    return std::move(iReached);
}

void TCompactSearch::AddReachedRoad(uint32_t node, bool fromStart, uint32_t entryCost, uint32_t cost) {
    if (entryCost >= iLimit) return;
    const Contour geometry = NodeGeometry(node, fromStart, false, nullptr);
    Contour& reached = iReached.AppendContour();
    if (uint64_t(entryCost) + cost <= iLimit) {
        reached = geometry;
        reached.SetClosed(false);
    } else {
        AppendPartOfPath(reached, geometry, double(cost), double(iLimit - entryCost));
    }
}

Contour TCompactSearch::ConnectorGeometry(bool isStart) const {
    const TStretchMatch& match = isStart ? iStart : iEnd;
    const Point road(RoundClamped(match.nearest.x), RoundClamped(match.nearest.y));
    Contour contour;
    contour.AppendPoint(ToOutlinePoint(isStart ? iStartPoint : road));
    contour.AppendPoint(ToOutlinePoint(isStart ? road : iEndPoint));
    return contour;
}

Contour TCompactSearch::NodeGeometry(uint32_t node, bool fromStart, bool toEnd, std::vector<Point>* splits) const {
    if (node == iStartNode) return ConnectorGeometry(true);
    if (node == iEndNode) return ConnectorGeometry(false);
    const std::unique_ptr<MapObject> object = iGraph.DataBase().LoadObject(uint64_t(iGraph.NodeStretch(node).objectId));
    const ContourView road = RoadLine(object.get());
    const size_t count = road.PointCount();
    const double last = double(count - 1);

    // The part travelled, as positions in point order: the start cuts off what lies behind
    // it, the end what lies beyond it.
    const bool odd = node & 1;
    double from = 0, to = last;
    const TStretchMatch* fromMatch = nullptr;
    const TStretchMatch* toMatch = nullptr;
    auto cut = [&](const TStretchMatch& match, bool keepAfter) {
        const double position = std::clamp(match.position, 0.0, last);
        if (keepAfter) {
            from = position;
            fromMatch = &match;
        } else {
            to = position;
            toMatch = &match;
        }
    };
    if (fromStart && OnStretch(node, iStart)) cut(iStart, !odd);
    if (toEnd && OnStretch(node, iEnd)) cut(iEnd, odd);
    if (to < from) to = from;

    Contour contour;
    auto append = [&](OutlinePoint p) {
        const size_t n = contour.PointCount();
        if (n == 0 || contour.Point(n - 1).ToPoint() != p.ToPoint()) contour.AppendPoint(p);
    };
    // The point at a cut: a road point, or the match's nearest point between two of them.
    auto cutPoint = [&](double position, const TStretchMatch* match) {
        const size_t i = size_t(position);
        if (!match || double(i) == position) return road.Point(i);
        const Point p(RoundClamped(match->nearest.x), RoundClamped(match->nearest.y));
        const Point before = road.Point(i).ToPoint(), after = road.Point(i + 1).ToPoint();
        if (splits && p != before && p != after) splits->insert(splits->end(), {before, p, after});
        return ToOutlinePoint(p);
    };
    append(cutPoint(from, fromMatch));
    for (size_t i = size_t(std::floor(from)) + 1; double(i) < to; ++i) append(road.Point(i));
    const OutlinePoint end = cutPoint(to, toMatch);
    if (contour.PointCount() == 1 && contour.Point(0).ToPoint() == end.ToPoint())
        contour.AppendPoint(end);  // two equal points: a cut of no length
    else
        append(end);
    if (odd) std::reverse(contour.OutlinePointData(), contour.OutlinePointData() + contour.PointCount());
    if (!fromMatch && !toMatch) contour.SetClosed(road.Closed());
    return contour;
}

}  // namespace Router
}  // namespace OrvalisCore
