// The A* router: search set-up, end zones, the A* search with turn costs, and the path
// handed on as geometry or as route segments.

#include "routing/routers/AStarRouter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Result.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/DynamicRoutingInfo.h"
#include "routing/route/ExtendedRoadType.h"
#include "routing/route/Junction.h"
#include "routing/route/Route.h"
#include "routing/route/RouteBuilding.h"
#include "routing/route/RouterWaypoint.h"

namespace OrvalisCore::AStar {

namespace {

constexpr uint32_t kNotAllowed = TCompiledRouteProfile::kNotAllowed;
// Times kEstimateScale this is about 6333490 m, just under the smallest radius named below, so the
// heuristic's distance stays short of the real one.
constexpr double kEarthRadius = 6378137.0;
// The sphere's distance times the least cost per metre must not exceed the cost along the
// ellipsoid, whose smallest radius of curvature is 6335439 m.
constexpr double kEstimateScale = 0.993;

// node must be one of the arc's ends. An arc that starts and ends at the same node gives that node
// back.
CNode* OtherNode(const CArc& arc, const CNode* node) { return arc.first == node ? arc.second : arc.first; }

// Every cache line of a node: its search fields and its arc list.
void PrefetchWhole(const CNode* node) {
    const char* bytes = reinterpret_cast<const char*>(node);
    for (size_t offset = 0; offset < sizeof(CNode); offset += 64) __builtin_prefetch(bytes + offset);
}

// The key is the arc's address, so it holds only while the graph keeps that arc in place;
// RoadIsInArea casts it back.
uint64_t ArcKey(const CArc& arc) { return uint64_t(reinterpret_cast<uintptr_t>(&arc)); }

}  // namespace

// Old entries are recognised here, not removed when a node gets cheaper: the upper half of the key
// still holds the estimate at insertion. A node inserted at 500 and again at 420 comes out at 420,
// and the caller must then set its Settled flag, after which the entry at 500 is dropped.
CNode* TOpenSet::TakeLeast(uint32_t serial) {
    while (!iHeap.Empty()) {
        const uint32_t estimate = uint32_t(iHeap.TopKey() >> 32);
        CNode* node = iHeap.Pop();
        if (node->searchSerial == serial && !(node->flags & NodeFlag::Settled) && node->estimate == estimate)
            return node;
    }
    return nullptr;
}

CRouter::CRouter(CMap* map, std::vector<CMapDataBase*> dataBases, bool useStoredGraph, const Rect* clip)
    : Router::CRouter(map) {
    if (!dataBases.empty() && !dataBases.front()) throw Result(ErrorCode::General);
    iGraph = std::make_unique<CRoadGraph>(map, dataBases, useStoredGraph, false, clip, nullptr);
    // Moved only after the graph has been built from the same vector; iMapDataBases is read just
    // below.
    SetMapDataBases(std::move(dataBases));
    iHasGradients = iGraph->HasGradients();
    iDrivingSideKnown = iMapDataBases.front()->DrivingSideKnown();
    SetProfile(iProfile, true);
}

CRouter::~CRouter() {
    // End attachments point into the graph's arcs; drop them while the graph is whole.
    if (iGraph) iGraph->RemoveEndAttachments(iCompiledProfile);
}

std::shared_ptr<std::vector<Router::TExtendedRoadType>> CRouter::GetExtendedRoadTypes() const {
    return iGraph ? iGraph->ExtendedRoadTypes() : nullptr;
}

Rect CRouter::GetExtent() const { return iGraph->Extent(); }

void CRouter::ResetSearch() {
    iStartNode = nullptr;
    iStartAttachedBehind = false;
    iEndNode = nullptr;
    iOpen.Clear();
    iPath.clear();
    iSearchFinished = false;
    // Until a cost for the end is known, this value keeps the bound in Push from dropping nodes.
    iEndCost = kNotAllowed;
    iSearchSteps = 0;
    iNodesExpanded = 0;
    iGraph->RemoveEndAttachments(iCompiledProfile);
    if (++iSearchSerial == 0) {
        // After 2^32 searches the serial comes round: the nodes forget every search once.
        for (CNode& node : iGraph->Nodes()) node.searchSerial = 0;
        // With every node at 0, counting restarts at 1 so that none of them seems touched by the
        // new search.
        iSearchSerial = 1;
    }
}

// arc.type is either a feature value, turned for the direction of travel, or an index into the
// extended types, where reverseIndex names the entry for travel from second to first. Any from
// other than arc.first is taken as travel backwards.
FeatureInfo CRouter::ArcFeatureInfoFrom(const CArc& arc, const CNode* from) const {
    const bool forward = arc.first == from;
    if (!iGraph->ArcsHoldExtendedTypes()) return FeatureInfo::FromValue(arc.type).ForDirection(forward);
    const auto& types = *iGraph->ExtendedRoadTypes();
    return types[forward ? arc.type : types[arc.type].reverseIndex].featureInfo;
}

bool CRouter::ArcRestrictedAwayFrom(const CArc& arc, const CNode* from) const {
    const bool forward = arc.first == from;
    if (!iGraph->ArcsHoldExtendedTypes())
        return iCompiledProfile.ArcIsRestricted(ArcKey(arc), ArcFeatureInfoFrom(arc, from), forward);
    FeatureInfo info = ArcFeatureInfoFrom(arc, from);
    const FeatureInfo before = info;
    // Dynamic information comes before the precomputed costs: it can close the arc outright, or
    // change its type, and a changed type has to be judged afresh because the table below was made
    // for the unchanged one.
    const auto& info0 = iCompiledProfile.dynamicRoutingInfo;
    if (info0 && info0->Apply(TArcRef{ArcKey(arc), uint8_t(forward)}, iCompiledProfile.vehicle.flags, info))
        return true;
    if (info != before) return iCompiledProfile.ArcIsRestricted(0, info, forward);
    const auto& costs = iCompiledProfile.extendedRoadCosts;
    // An index beyond the table counts as unrestricted.
    return arc.type < costs.size() && costs[arc.type].restricted;
}

// One unrestricted arc out of the end is enough to leave the zone unmarked. Needs the serial of
// the current search, so ResetSearch has to run before it.
void CRouter::MarkEndZone(CNode* end) {
    for (size_t i = 0; i < end->arcs.size(); ++i)
        if (!ArcRestrictedAwayFrom(*end->arcs[i], end)) return;
    // Every road out of the end is restricted: the end may be left and entered over the
    // restricted roads around it, which are marked depth-first.
    std::vector<CNode*> stack{end};
    // The serial makes the flag visible to this search. Clearing the predecessor matters as much:
    // SearchStep takes a node without one as not yet reached and so does not compare against a
    // cost left by an earlier search.
    auto mark = [this](CNode* node) {
        node->searchSerial = iSearchSerial;
        node->predecessor = nullptr;
        node->flags = uint8_t((node->flags & ~NodeFlag::Settled) | NodeFlag::EndZone);
    };
    mark(end);
    while (!stack.empty()) {
        CNode* node = stack.back();
        stack.pop_back();
        for (size_t i = 0; i < node->arcs.size(); ++i) {
            const CArc& arc = *node->arcs[i];
            CNode* other = OtherNode(arc, node);
            // Skipping marked nodes ends the walk on loops. It also stops where the zone of the
            // other end was already spread, since both zones share one flag.
            if (InEndZone(other)) continue;
            // A restriction in either direction carries the zone across the arc; an arc open both
            // ways bounds it.
            if (!ArcRestrictedAwayFrom(arc, arc.first) && !ArcRestrictedAwayFrom(arc, arc.second)) continue;
            mark(other);
            stack.push_back(other);
        }
    }
}

// The estimate is the cost so far plus a lower bound for the rest, and the end itself gets no
// heuristic. A node dropped for its estimate has none of its fields written, so it still counts as
// unreached if a cheaper way arrives later.
void CRouter::Push(CNode* node, CArc* predecessor, uint32_t cost) {
    uint32_t estimate = cost;
    if (node != iEndNode) {
        constexpr double toRadians = std::numbers::pi / 180.0;
        // Cosine of the angle between node and destination on the sphere, by the spherical law of
        // cosines; the latitude terms are stored, leaving one cosine to compute.
        const double c = std::cos((double(node->longitude) - iDestinationLongitude) * toRadians) *
                             node->latitudeCosine * iDestinationLatitudeCosine +
                         node->latitudeSine * iDestinationLatitudeSine;
        // Rounding can lift c above 1 for points that nearly coincide, and acos would then give
        // NaN.
        const double distance = c >= 1 ? 0.0 : std::acos(c) * kEarthRadius;
        // The cap of 16 can only lower the heuristic. With a minCostPerMetre of 20 and 1000 m to
        // go, the heuristic is 16 * 1000 * 0.993 = 15888.
        const uint32_t factor =
            iCompiledProfile.shortestMode ? 1u : std::min<uint32_t>(std::max<uint32_t>(iCompiledProfile.minCostPerMetre, 1), 16);
        const double h = double(factor) * distance * kEstimateScale;
        const uint32_t heuristic = h >= double(kNotAllowed) ? kNotAllowed : uint32_t(h);
        estimate = heuristic == kNotAllowed ? kNotAllowed : SaturatingCostSum(cost, heuristic);
        // Such a node cannot improve on the cost already found for the end; one with an equal
        // estimate is kept.
        if (estimate > iEndCost) return;
    }
    // The flag of an earlier search survives until a node is first touched, so it is cleared here,
    // before the serial is renewed. Nodes marked by MarkEndZone already carry the current serial
    // and keep theirs.
    if (node->searchSerial != iSearchSerial) node->flags &= uint8_t(~NodeFlag::EndZone);
    node->searchSerial = iSearchSerial;
    node->flags &= uint8_t(~NodeFlag::Settled);
    node->predecessor = predecessor;
    node->cost = cost;
    node->estimate = estimate;
    iOpen.Insert(node);
}

void CRouter::JunctionArms(const CNode* node, std::vector<TJunctionArm>& arms) const {
    arms.resize(node->arcs.size());
    for (size_t i = 0; i < arms.size(); ++i) {
        const CArc& arc = *node->arcs[i];
        const bool leavesFirst = arc.first == node;
        // Arms point away from the node. An arc that ends here has its heading turned by half a
        // circle, and the sum is not wrapped: 4.0 becomes about 7.14.
        arms[i].heading = leavesFirst ? double(arc.startHeading) : double(arc.endHeading) + std::numbers::pi;
        arms[i].featureInfo = ArcFeatureInfoFrom(arc, node);
        arms[i].restrictionList = int32_t(arc.restrictionList);
    }
}

uint32_t CRouter::TurnCost(const CNode* node, const std::vector<TJunctionArm>& arms, size_t in, size_t out) const {
    const bool signals = node->flags & NodeFlag::TrafficSignals;
    const TJunctionInfo junction(iCompiledProfile, &iGraph->RestrictionLists(), arms.data(), arms.size(), in, out,
                                 signals);
    // A negative turn cost marks a prohibited turn and must not reach the unsigned conversion.
    return junction.turnCost < 0 ? kNotAllowed : uint32_t(junction.turnCost);
}

bool CRouter::SearchStep() {
    if (iSearchFinished) return false;
    ++iSearchSteps;
    CNode* node = iOpen.TakeLeast(iSearchSerial);
    if (!node) throw Result(ErrorCode::NotConnected);
    node->flags |= NodeFlag::Settled;
    if (node == iEndNode) {
        iEndCost = std::min(iEndCost, node->cost);
        // Predecessor arcs lead back from the end to the start; after the reversal
        // iPath[i]->predecessor joins iPath[i - 1] to iPath[i], which GetPathGeometry and
        // AppendPathToRoute rely on.
        for (CNode* n = node; n; n = n->predecessor ? OtherNode(*n->predecessor, n) : nullptr) {
            iPath.push_back(n);
            if (n == iStartNode) break;
        }
        std::reverse(iPath.begin(), iPath.end());
        iSearchFinished = true;
        return false;
    }
    // The node likely to be settled next is fetched while this one is expanded, and the
    // arcs and their far nodes all together: the list names both, so no fetch waits for
    // another. An arc to a settled node is never read.
    if (const CNode* next = iOpen.Next()) PrefetchWhole(next);
    for (const TArcEnd& end : node->arcs) {
        __builtin_prefetch(end.other);
        __builtin_prefetch(end.arc);
    }
    // The junction's arms are made once for every turn out of the node, when the first
    // turn is costed.
    const bool turns = node->arcs.size() > 2 && node->predecessor;
    bool armsMade = false;
    size_t inIndex = 0;
    for (size_t i = 0; i < node->arcs.size(); ++i) {
        const TArcEnd& end = node->arcs.begin()[i];
        CArc* arc = end.arc;
        CNode* next = end.other;
        if (SettledInThisSearch(next)) continue;
        uint32_t cost = node->cost;
        // cost goes in as the node's cost and comes back as the total at next.
        iGraph->ArcCost(cost, iCompiledProfile, *arc, node, InEndZone(next));
        if (cost == kNotAllowed) continue;
        if (turns) {
            if (!armsMade) {
                JunctionArms(node, iArms);
                for (size_t k = 0; k < node->arcs.size(); ++k)
                    if (node->arcs[k] == node->predecessor) inIndex = k;
                armsMade = true;
            }
            const uint32_t turn = TurnCost(node, iArms, inIndex, i);
            if (turn == kNotAllowed) continue;
            // In shortestMode 1 a prohibited turn still blocks the way, but the cost of an allowed
            // one is left out.
            if (iCompiledProfile.shortestMode != 1) cost = SaturatingCostSum(cost, turn);
        }
        // Lowered as soon as the end is reached, before it is settled, so that Push can already
        // drop nodes with higher estimates.
        if (next == iEndNode && cost < iEndCost) iEndCost = cost;
        // End zone nodes carry the current serial before they are reached, so the missing
        // predecessor has to be tested as well.
        if (!InThisSearch(next) || !next->predecessor) {
            Push(next, arc, cost);
        } else if (cost < next->cost) {
            // The heuristic depends only on the node's position, so it is recovered instead of
            // computed again. With cost 300 and estimate 450 it is 150; a new cost of 260 gives an
            // estimate of 410.
            const uint32_t heuristic = next->estimate - next->cost;
            next->predecessor = arc;
            next->cost = cost;
            next->estimate = heuristic == kNotAllowed ? kNotAllowed : SaturatingCostSum(cost, heuristic);
            iOpen.Insert(next);
        }
    }
    return true;
}

// The order counts: the reset drops the attachments of the previous search before new ones are
// made, and the destination's values must be set before the first Push reads them. When no path
// exists, SearchStep throws and *cost keeps its 0.
void CRouter::CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes,
                            uint64_t* cost, Router::TRouterStatistics*) {
    if (cost) *cost = 0;
    ResetSearch();
    iDestination = end.point;
    iStartNode = iGraph->AttachEnd(start, iCompiledProfile, attachToNodes, true, &iStartAttachedBehind);
    iEndNode = iGraph->AttachEnd(end, iCompiledProfile, attachToNodes, false);
    // The heuristic aims at the attached node, where the search ends, not at the point asked for.
    iDestination = iEndNode->position;
    iDestinationLongitude = iEndNode->longitude;
    iDestinationLatitude = iEndNode->latitude;
    constexpr double toRadians = std::numbers::pi / 180.0;
    iDestinationLatitudeCosine = std::cos(iDestinationLatitude * toRadians);
    iDestinationLatitudeSine = std::sin(iDestinationLatitude * toRadians);
    // Both zones are marked before the first step because the cost of an arc depends on whether
    // its far node lies in one.
    MarkEndZone(iStartNode);
    MarkEndZone(iEndNode);
    Push(iStartNode, nullptr, 0);
    while (SearchStep()) {
    }
    if (cost) *cost = iEndCost;
    // One step settles one node, the end included.
    iNodesExpanded = uint64_t(iSearchSteps);
}

Contour CRouter::ArcContourFrom(const CArc& arc, const CNode* from) const {
    Contour contour;
    arc.GetContour(contour);
    // Only the copy is reversed; the arc's stored geometry keeps its direction.
    if (arc.first != from) std::reverse(contour.OutlinePointData(), contour.OutlinePointData() + contour.PointCount());
    return contour;
}

// Appends to contour without clearing it, and adds nothing for a path of fewer than two nodes. In
// roads, 1 stands for travel from the arc's first node and 0 for the opposite direction.
void CRouter::GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) {
    for (size_t i = 1; i < iPath.size(); ++i) {
        const CArc* arc = iPath[i]->predecessor;
        if (!arc) throw Result(ErrorCode::General);
        const Contour part = ArcContourFrom(*arc, iPath[i - 1]);
        for (size_t k = 0; k < part.PointCount(); ++k) contour.AppendPoint(part.Point(k));
        if (roads) roads->push_back(TArcRef{ArcKey(*arc), uint8_t(arc->first == iPath[i - 1])});
    }
}

std::vector<TArcRef> CRouter::FindNearbyRoads(const TRouterWaypoint& point, double) {
    const TNearestArc nearest = iGraph->FindNearestArc(point, iCompiledProfile, true, false);
    if (!nearest.arc) throw Result(ErrorCode::NoRoadsNearStart);
    // The one nearest arc is returned in both directions, forward first.
    return {TArcRef{ArcKey(*nearest.arc), 1}, TArcRef{ArcKey(*nearest.arc), 0}};
}

namespace {

// The road object of an arc; none for an arc without a road or a database.
std::unique_ptr<MapObject> LoadRoad(const CArc& arc) {
    if (!arc.roadId || !arc.database) return nullptr;
    return arc.database->LoadObject(arc.roadId);
}

}  // namespace

// Follows the road while exactly one arc leads on. A dead end or a junction stops the walk and
// keeps what was gathered, which is nothing if node itself is one.
void CRouter::FillContinuation(CNode* node, const CNode* neighbour, TRouteEndRoad& road) const {
    road = TRouteEndRoad();
    const CNode* from = neighbour;
    CNode* current = node;
    // A walk never takes more arcs than the graph holds, whatever loops it meets.
    for (size_t steps = 0; steps <= iGraph->Arcs().size() + 2; ++steps) {
        const CArc* next = nullptr;
        size_t count = 0;
        // Comparing nodes instead of arcs also leaves out a second arc back to the node just left.
        for (size_t i = 0; i < current->arcs.size(); ++i)
            if (OtherNode(*current->arcs[i], current) != from) {
                next = current->arcs[i];
                ++count;
            }
        if (count != 1) return;
        road.length += next->length;
        const std::unique_ptr<MapObject> object = LoadRoad(*next);
        const FeatureInfo info = object ? object->GetFeatureInfo() : FeatureInfo::FromValue(2048);
        if (steps == 0) road.firstFeatureInfo = info;
        road.lastFeatureInfo = info;
        const Contour part = ArcContourFrom(*next, current);
        // The first point of each later arc repeats the last point before it: arcs of 3 and 4
        // points give 6.
        for (size_t k = steps == 0 ? 0 : 1; k < part.PointCount(); ++k) road.path.AppendPoint(part.Point(k));
        from = current;
        current = OtherNode(*next, current);
        // A road that circles back to its beginning has no continuation, so everything gathered is
        // discarded.
        if (current == node) {
            road = TRouteEndRoad();
            return;
        }
    }
}

// A closed arc or one without a usable speed yields 2147483647 seconds instead of an error;
// GetCostMatrix caps its sums at the same value.
double CRouter::ArcTravelTime(const CArc& arc, const CNode* from) const {
    if (arc.length == 0) return 0;
    FeatureInfo info = ArcFeatureInfoFrom(arc, from);
    const auto& dynamic = iCompiledProfile.dynamicRoutingInfo;
    if (dynamic && dynamic->Apply(TArcRef{ArcKey(arc), uint8_t(arc.first == from)}, iCompiledProfile.vehicle.flags,
                                  info))
        return 2147483647.0;
    double speed = iCompiledProfile.roadTypeCosts[info.RouteTypeIndex()].speed;
    if (!(speed > 0)) return 2147483647.0;
    const uint32_t limit = info.SpeedLimit();
    if (limit != 0 && double(limit) < speed) speed = limit;
    // The factor turns km/h into m/s: 1000 m at 50 take 72 seconds, and 120 when a speed limit of
    // 30 applies.
    return double(arc.length) / (speed * 0.2777777777777778);
}

void CRouter::AppendPathToRoute(Route& route) {
    if (iPath.size() < 2) return;
    if (route.Segments().empty()) {
        // Only the first leg sets the start road, whereas the end road is replaced by every leg,
        // so the last one stands.
        TRouteEndRoad& start = route.StartRoad();
        FillContinuation(iPath.front(), iPath[1], start);
        // The continuation was walked outwards from the start. Reversed, it runs towards the
        // route, and its first and last types swap to match.
        std::reverse(start.path.OutlinePointData(), start.path.OutlinePointData() + start.path.PointCount());
        std::swap(start.firstFeatureInfo, start.lastFeatureInfo);
    }
    FillContinuation(iPath.back(), iPath[iPath.size() - 2], route.EndRoad());
    Contour previous;
    const int32_t section = NextRouteSection(route, previous);
    std::vector<Point> splits;
    splits.reserve(iGraph->SplitPoints().size());
    for (const OutlinePoint& p : iGraph->SplitPoints()) splits.push_back(p.ToPoint());
    // A start attached 1 m behind its road point leaves that stub out whenever a road follows
    // it: kept, it would make a via point's next leg step back 1 m and come forward again.
    const size_t first = iPath.size() >= 3 && iStartAttachedBehind ? 2 : 1;
    // Entry i stands for the arc arriving at iPath[i]. A path of 5 nodes gives 4 segments, or 3
    // when the stub is left out.
    for (size_t i = first; i < iPath.size(); ++i) {
        const CArc& arc = *iPath[i]->predecessor;
        const CNode* from = iPath[i - 1];
        Contour contour = ArcContourFrom(arc, from);
        Turn turn;
        TJunctionInfo junction;
        const MapObject* road = nullptr;
        // An arc without points falls back to the position of the node it leaves.
        const OutlinePoint p = contour.PointCount() ? contour.Point(0) : OutlinePoint(from->position);
        AnalyseJunction(p.ToPoint(), previous.PointCount() ? &previous : nullptr, contour, turn, junction, &road,
                        &splits);
        // Loaded only when the junction analysis has not supplied the road. road is a bare
        // pointer, so loaded has to live until the texts have been read.
        std::unique_ptr<MapObject> loaded;
        if (!road) {
            loaded = LoadRoad(arc);
            road = loaded.get();
        }
        String name, ref;
        FeatureInfo info;
        SegmentRoadTexts(road, name, ref, info);
        route.AddSegment(junction, turn.junctionName, turn.junctionRef, contour, name, ref, info, arc.length,
                         ArcTravelTime(arc, from), section);
        // Moved only after AddSegment has used it; the next junction is analysed with this contour
        // as the road leading in.
        previous = std::move(contour);
    }
}

// key must come from ArcKey for an arc this graph still holds. Cheap box tests reject most distant
// arcs before the outline is compared.
bool CRouter::RoadIsInArea(uint64_t key, const TDynamicRoutingArea& area) const {
    const CArc& arc = *reinterpret_cast<const CArc*>(uintptr_t(key));
    if (arc.geometry) {
        Contour contour;
        arc.GetContour(contour);
        if (!contour.IntersectsRect(area.bounds)) return false;
    }
    const Point a = arc.first->position, b = arc.second->position;
    // 64 bits leave room for adding the arc's length to coordinates.
    int64_t minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x), minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    const CMapDataBase* db = arc.database;
    if (db && db->Projection()) {
        // Every point of the arc lies within its length of both ends.
        const int64_t length = int64_t(arc.length) << std::clamp<int>(db->Projection()->Units().mapUnitShift, 0, 30);
        // A curved arc can bulge beyond the box of its ends. For ends at x 100 and 160 and a
        // length of 100, the range widens to 60 to 200; the pair is built from the old values
        // before either is replaced.
        if (maxX - minX < length) std::tie(minX, maxX) = std::pair(maxX - length, minX + length);
        if (maxY - minY < length) std::tie(minY, maxY) = std::pair(maxY - length, minY + length);
    }
    const Rect& r = area.bounds;
    if (maxX < r.minX || minX > r.maxX || maxY < r.minY || minY > r.maxY) return false;
    Contour contour;
    arc.GetContour(contour);
    // Overlapping boxes prove nothing yet, so the outline itself decides; an arc at any positive
    // distance from it is outside.
    return area.outline.DistanceTo(contour) <= 0;
}

}  // namespace OrvalisCore::AStar
