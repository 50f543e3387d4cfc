// Joining waypoints to the turn-expanded network: the road nearest to a waypoint, the road
// nodes split at its nearest point (saved first, so that a reset restores them) and a
// temporary node for the waypoint with four temporary arcs into and out of its road.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "base/Result.h"
#include "base/Rounding.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/route/Junction.h"
#include "routing/route/RoadGathering.h"
#include "routing/route/RoadLine.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/ContourLength.h"
#include "routing/routers/TurnExpandedRouter.h"
#include "search/AddressOfPoint.h"

namespace OrvalisCore {
namespace Router {

namespace {

constexpr double kUnitsPerMetre = 32;
// Closer than this to its road, a waypoint is attached on the road itself.
constexpr double kOnRoadMetres = 10;
// A heading stub starts this many map units (5 m) behind the attach point.
constexpr double kStubUnits = 160;
constexpr uint32_t kNoNode = TRoadNodeMatch::kNoNode;

uint32_t NoRoad(bool isStart) { return isStart ? ErrorCode::NoRoadsNearStart : ErrorCode::NoRoadsNearEnd; }

double Atan2OrZero(double y, double x) { return x == 0 && y == 0 ? 0 : std::atan2(y, x); }

double SquaredDistance(Point a, Point b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The line of a road object loaded again from its database (Result 10 without one).
Contour LoadRoadLine(CMapDataBase& database, uint64_t objectId) {
    return Contour(RoadLine(database.LoadObject(objectId).get()));
}

}  // namespace

uint32_t CTurnExpandedRouter::NewTemporaryNode() {
    // Indexes and identifiers of nodes are 32-bit, 0xFFFFFFFF meaning none.
    if (iNodes->size() >= 0xFFFFFFFE) throw Result(ErrorCode::Corrupt);
    iNodes->emplace_back();
    iLabels.emplace_back();
    ++iTemporaryNodes;
    return uint32_t(iNodes->size() - 1);
}

uint32_t CTurnExpandedRouter::NewTemporaryArc() {
    if (iArcs.size() >= 0xFFFFFFFE) throw Result(ErrorCode::Corrupt);
    iArcs.emplace_back();
    ++iTemporaryArcs;
    return uint32_t(iArcs.size() - 1);
}

TRoadNodeMatch CTurnExpandedRouter::FindNearestRoad(const TRouterWaypoint& waypoint, bool isStart, bool streetLookup) {
    TRoadMatchParams params = waypoint.roadMatchParams;
    params.Normalize();
    if (!(params.maxRoadDistance > 0)) throw Result(ErrorCode::InvalidArgument);
    const int64_t e = int64_t(params.maxRoadDistance * kUnitsPerMetre);
    const Point w = waypoint.point;
    const Rect box(SaturateInt32(int64_t(w.x) - e), SaturateInt32(int64_t(w.y) - e), SaturateInt32(int64_t(w.x) + e),
                   SaturateInt32(int64_t(w.y) + e));

    std::vector<std::unique_ptr<MapObject>> roads;
    uint64_t pointCount = 0;
    GetRoadObjectsInRect(iMapDataBases, roads, box, pointCount, &iCompiledProfile, true, true);
    if (roads.empty()) throw Result(NoRoad(isStart));

    // The street of the waypoint's address favours roads of that name; an address that
    // cannot be found leaves the match to distance and heading.
    String street;
    if (streetLookup && iMap) {
        try {
            street = GetAddressOfPoint(*iMap, w.x, w.y, 2, nullptr, nullptr, false).Street;
        } catch (const Result&) {
        }
    }
    const MapObject* best = nullptr;
    double bestScore = DBL_MAX;
    for (const auto& road : roads) {
        const double score =
            waypoint.MatchRoad(RoadLine(*road), road.get(), street.IsEmpty() ? nullptr : &street, nullptr);
        if (score < DBL_MAX && score <= bestScore) {
            bestScore = score;
            best = road.get();
        }
    }
    if (!best) throw Result(NoRoad(isStart));

    CMapDataBase* database = reinterpret_cast<CMapDataBase*>(intptr_t(best->UserData()));
    const uint64_t objectId = best->Id();
    TRoadNodeMatch match;
    match.geometry = LoadRoadLine(*database, objectId);
    match.distance = match.geometry.DistanceFromPoint(PointFP(w.x, w.y), nullptr, nullptr, nullptr, &match.segment,
                                                      &match.position) *
                     (1 / kUnitsPerMetre);
    const double o = match.position;

    size_t found = 0;
    auto consider = [&](uint32_t i) {
        const CRoadNode& node = (*iNodes)[i];
        if (node.objectId == objectId && node.database == database && node.firstPosition <= o && o <= node.lastPosition)
            match.nodes[found++] = i;
    };
    // The stored nodes are in order of road object, so the road's nodes are one run.
    const auto stored = iNodes->begin() + ptrdiff_t(iNodes->size() - iTemporaryNodes);
    const auto runStart = std::lower_bound(iNodes->begin(), stored, objectId,
                                           [](const CRoadNode& a, uint64_t id) { return a.objectId < id; });
    const auto runEnd =
        std::upper_bound(runStart, stored, objectId, [](uint64_t id, const CRoadNode& a) { return id < a.objectId; });
    for (auto it = runStart; it != runEnd && found < 2; ++it) consider(uint32_t(it - iNodes->begin()));
    for (size_t i = size_t(stored - iNodes->begin()); i < iNodes->size() && found < 2; ++i) consider(uint32_t(i));
    if (found == 0) throw Result(NoRoad(isStart));
    return match;
}

uint32_t CTurnExpandedRouter::SplitNode(uint32_t k, Point p) {
    CRoadNode* node = &(*iNodes)[k];
    if (!node->database) throw Result(ErrorCode::Corrupt);
    const Contour g = LoadRoadLine(*node->database, node->objectId);
    const PointFP target(p.x, p.y);
    double d = 0;
    g.DistanceFromPoint(target, nullptr, nullptr, nullptr, nullptr, &d);
    d = std::clamp(d, double(node->firstPosition), double(node->lastPosition));
    const float first = node->firstPosition, last = node->lastPosition;
    const OutlinePoint startOnRoad = g.PointAtPosition(first);
    bool forwards = startOnRoad.ToPoint() == node->start;
    // A closed loop starts both directions at one point: the pairing decides, node 2k
    // running in the road's own direction.
    if (g.PointAtPosition(last).ToPoint() == startOnRoad.ToPoint() && node->id != 0) forwards = (node->id - 1) % 2 == 0;

    iSavedNodes.push_back(TSavedRoadNode{*node, k});

    // The point where the road is cut, within the node's own stretch of the road.
    const Contour own = NodeGeometry(*node);
    size_t segment = 0;
    own.DistanceFromPoint(target, nullptr, nullptr, nullptr, &segment);
    if (segment == SIZE_MAX) segment = 0;
    const OutlinePoint at = g.PointAtPosition(d);
    iSplitPoints.push_back(
        TRoadSplitPoint{own.Point(segment), at, own.Point(std::min(segment + 1, own.PointCount() - 1))});

    const Contour firstPart = forwards ? g.Section(first, d) : g.Section(d, last);
    const int32_t o = firstPart.PointCount() < 2
                          ? 0
                          : int32_t(std::min(ContourLengthInMetres(*node->database, firstPart), double(INT32_MAX)));

    const uint32_t n = NewTemporaryNode();
    node = &(*iNodes)[k];  // the vector may have grown
    CRoadNode& rest = (*iNodes)[n];
    FillNode(rest, n, at.ToPoint());
    rest.id = node->id;
    rest.length = std::max(node->length - o, 0);
    rest.type = node->type;
    rest.database = node->database;
    rest.objectId = node->objectId;
    rest.firstPosition = forwards ? float(d) : first;
    rest.lastPosition = forwards ? last : float(d);
    for (size_t i = 0; i < node->arcs.size(); ++i) {
        const uint32_t source = node->arcs[i];
        const uint32_t a = NewTemporaryArc();
        iArcs[a] = iArcs[source];
        iArcs[a].from = n;
        rest.AddArc(a);
    }

    node->arcs.clear();
    node->length = o;
    node->firstPosition = forwards ? first : float(d);
    node->lastPosition = forwards ? float(d) : last;
    node->costSerial = node->cost = node->timeSerial = 0;
    node->time = 0;

    const uint32_t a = NewTemporaryArc();
    CRoadNodeArc& on = iArcs[a];
    on.from = k;
    on.to = n;
    const FeatureInfo info =
        node->type < iRoadTypes->size() ? (*iRoadTypes)[node->type].featureInfo : FeatureInfo::FromValue(0);
    on.flags = info.IsRoute() ? info.Value() & RoadNodeArcFlag::WrongWay : 0;
    node->AddArc(a);
    return n;
}

void CTurnExpandedRouter::SetTemporaryTurnFlags(uint32_t index) {
    // The heading in which travel along a node begins (start) or finishes (end).
    auto headings = [&](uint32_t i, float& start, float& end) {
        const CRoadNode& node = (*iNodes)[i];
        const Contour g = NodeGeometry(node);
        const OutlinePoint p = g.Point(0);
        const bool forward = p.ToPoint() == node.start && p.type == PointType::OnCurve;
        GetEndHeadings(g, forward, iHeadingDistanceSquared, start, end);
    };
    CRoadNodeArc& arc = iArcs[index];
    float fromStart = 0, fromEnd = 0, toStart = 0, toEnd = 0;
    headings(arc.from, fromStart, fromEnd);
    headings(arc.to, toStart, toEnd);
    constexpr double pi = std::numbers::pi;
    double a = double(toStart) - double(fromEnd);
    while (a > pi) a -= 2 * pi;
    while (a < -pi) a += 2 * pi;
    a = std::abs(a);
    arc.turnFlags = a >= 2.945243112740431 ? TurnFlag::UTurn : a < 1.1780972450961724 ? TurnFlag::NearlyStraight : 0;
    arc.serial = 0;
}

uint32_t CTurnExpandedRouter::AttachWaypoint(const TRouterWaypoint& waypoint, bool nearestNodeOnly, bool isStart,
                                             bool streetLookup) {
    const TRoadNodeMatch m = FindNearestRoad(waypoint, isStart, nearestNodeOnly ? false : streetLookup);
    const uint32_t r0 = m.nodes[0], r1 = m.nodes[1];

    Point p = waypoint.point;
    if (nearestNodeOnly) {
        const Point a = (*iNodes)[r0].start;
        p = a;
        if (r1 != kNoNode) {
            const Point b = (*iNodes)[r1].start;
            if (SquaredDistance(b, waypoint.point) <= SquaredDistance(a, waypoint.point)) p = b;
        }
    }
    const uint32_t s0 = SplitNode(r0, p);
    // A stored network may lack a direction; the waypoint then joins only the one there is.
    const uint32_t s1 = r1 != kNoNode ? SplitNode(r1, p) : kNoNode;

    Point q = p;
    double d = m.distance;
    if (!nearestNodeOnly && d < kOnRoadMetres) {
        const Point attach = (*iNodes)[s0].start;
        if (!waypoint.HasHeading()) {
            q = attach;
        } else {
            // Start a stub behind the attach point, along the road when the heading runs
            // nearly with or against it, else along the heading itself.
            const size_t j = std::min(m.segment, m.geometry.PointCount() - 2);
            const OutlinePoint g0 = m.geometry.Point(j), g1 = m.geometry.Point(j + 1);
            const double dx = double(g1.x) - g0.x, dy = double(g1.y) - g0.y;
            const double hx = waypoint.heading.x, hy = waypoint.heading.y;
            constexpr double pi = std::numbers::pi;
            double b = std::abs(Atan2OrZero(dy, dx) - Atan2OrZero(hy, hx));
            if (b > pi) b = 2 * pi - b;
            double vx = hx, vy = hy;
            if (b <= pi / 4) {
                vx = dx, vy = dy;
            } else if (b >= 3 * pi / 4) {
                vx = -dx, vy = -dy;
            }
            double length = std::hypot(vx, vy);
            if (!(length > 0)) length = 1;
            const double f = kStubUnits / length;
            q = Point(RoundClamped(attach.x - f * vx), RoundClamped(attach.y - f * vy));
            d = 5;
            (isStart ? iStartStub : iEndStub) = true;
        }
    }

    const uint32_t w = NewTemporaryNode();
    CRoadNode& node = (*iNodes)[w];
    FillNode(node, w, q);
    node.id = 0;
    node.length = int32_t(std::clamp<int64_t>(Round64(d), 1, INT32_MAX));
    node.Cost(iCompiledProfile);
    node.restrictedAccess = true;  // a waypoint's own node is the route's end: access is allowed

    auto addArc = [&](uint32_t from, uint32_t to) {
        if (from == kNoNode || to == kNoNode) return;
        const uint32_t a = NewTemporaryArc();
        iArcs[a].from = from;
        iArcs[a].to = to;
        (*iNodes)[from].AddArc(a);
        SetTemporaryTurnFlags(a);
    };
    addArc(w, s0);
    addArc(w, s1);
    addArc(r0, w);
    addArc(r1, w);
    return w;
}

void CTurnExpandedRouter::ResetSearch() {
    iStartNode = iTargetNode = 0xFFFFFFFF;
    iStartStub = iEndStub = false;
    iOpen.Clear();
    iPath.clear();
    ++iGeneration;
    iSteps = 0;
    iNodesExpanded = 0;
    iFound = false;
    // Last saved first, so that a node split twice ends with its contents from before both.
    while (!iSavedNodes.empty()) {
        TSavedRoadNode& saved = iSavedNodes.back();
        (*iNodes)[saved.index] = std::move(saved.node);
        iSavedNodes.pop_back();
    }
    iNodes->resize(iNodes->size() - iTemporaryNodes);
    iLabels.resize(iLabels.size() - iTemporaryNodes);
    iArcs.resize(iArcs.size() - iTemporaryArcs);
    iTemporaryNodes = iTemporaryArcs = 0;
    iSplitPoints.clear();
    RefreshTrafficCaches();
}

void CTurnExpandedRouter::RefreshTrafficCaches() {
    const CDynamicRoutingInfo* traffic = iCompiledProfile.dynamicRoutingInfo.get();
    const uint64_t generation = traffic ? traffic->Generation() : 0;
    if (traffic == iCachedTraffic && generation == iCachedTrafficGeneration) return;
    iCachedTraffic = traffic;
    iCachedTrafficGeneration = generation;
    for (CRoadNode& node : *iNodes) node.costSerial = node.timeSerial = 0;
    iGroupSerial = 0;
}

}  // namespace Router
}  // namespace OrvalisCore
