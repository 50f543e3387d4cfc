// The turn-expanded search: a label-setting search from the start waypoint's node to the
// target's over the turn arcs, ordered by cost plus a great-circle estimate, under a
// generation mark so that a new search never has to clear the labels of the last one.
// Access phases keep restricted-access roads to the two ends of a route.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Result.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/TurnExpandedRouter.h"

namespace OrvalisCore {
namespace Router {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kMaxCost = 0xFFFFFFFE;
constexpr double kEarthRadius = 6378137.0;
// The sphere's distance times the least cost per metre must not exceed the cost along the
// ellipsoid, whose smallest radius of curvature is 6335439 m.
constexpr double kEstimateScale = 0.993;

// The access phase after moving from phase v onto a node: odd phases are on ordinary
// roads, even ones on restricted-access roads; a change of kind moves to the next phase.
int32_t NextPhase(int32_t v, bool restricted) {
    const bool ordinaryPhase = v & 1;
    return ordinaryPhase == restricted ? (v + 1) & 3 : v & 3;
}

}  // namespace

void CRoadNodeOpenSet::Renumber() {
    // Keys are unique, so ranking the items by key keeps every comparison, and with it the
    // heap's order.
    std::vector<uint64_t> sorted;
    sorted.reserve(iHeap.Size());
    iHeap.ForEachKey([&](const CRoadNodeLabel*, uint64_t key) { sorted.push_back(key); });
    std::sort(sorted.begin(), sorted.end());
    iHeap.ForEachKey([&](const CRoadNodeLabel*, uint64_t& key) {
        const uint64_t rank = uint64_t(std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
        key = (key & ~uint64_t(UINT32_MAX)) | rank;
    });
    iOrder = uint32_t(sorted.size());
}

uint64_t CTurnExpandedRouter::Estimate(const CRoadNode& node) const {
    constexpr double toRadians = std::numbers::pi / 180;
    const double c = std::cos((double(node.longitude) - iTargetLongitude) * toRadians) * node.latitudeCosine *
                         iTargetLatitudeCosine +
                     node.latitudeSine * iTargetLatitudeSine;
    const double distance = c >= 1 ? 0.0 : std::acos(c) * kEarthRadius;
    const double h = double(iCompiledProfile.minCostPerMetre) * distance * kEstimateScale;
    return h >= 1.8e19 ? UINT64_MAX : h > 0 ? uint64_t(h) : 0;
}

void CTurnExpandedRouter::OpenLabel(CRoadNodeLabel& label, uint32_t arc, uint32_t cost) {
    CRoadNode& node = (*iNodes)[LabelIndex(label)];
    label.nodeCost = node.Cost(iCompiledProfile);  // settles whether the node needs restricted access
    label.phase = uint8_t(arc == kNone ? (node.restrictedAccess ? 0 : 1)
                                       : NextPhase(iLabels[iArcs[arc].from].phase, node.restrictedAccess));
    label.generation = iGeneration;
    label.arc = arc;
    const uint8_t restricted = node.restrictedAccess ? LabelFlag::RestrictedNode : 0;
    label.flags = uint8_t(((label.flags | LabelFlag::Opened) & ~(LabelFlag::Closed | LabelFlag::RestrictedNode)) |
                          restricted);
    label.cost = cost;
}

void CTurnExpandedRouter::InsertLabel(CRoadNodeLabel& label, uint32_t arc, uint32_t cost) {
    const CRoadNode& node = (*iNodes)[LabelIndex(label)];
    const uint64_t key = uint64_t(cost) + std::min<uint64_t>(Estimate(node), UINT32_MAX);
    if (key >= kNone) return;
    // The node's record has come for the estimate: its turns are fetched now, well before the
    // node is expanded.
    for (size_t i = 0; i < node.arcs.size(); ++i) __builtin_prefetch(&iArcs[node.arcs[i]]);
    OpenLabel(label, arc, cost);
    label.key = uint32_t(key);
    iOpen.Insert(&label);
}

void CTurnExpandedRouter::LowerLabel(CRoadNodeLabel& label, uint32_t arc, uint32_t cost) {
    // The label was opened in this search, so it holds the node's cost and access.
    label.phase = uint8_t(NextPhase(iLabels[iArcs[arc].from].phase, label.flags & LabelFlag::RestrictedNode));
    label.key = label.key + cost - label.cost;  // the estimate part stays
    label.arc = arc;
    label.cost = cost;
    iOpen.Remove(&label);
    iOpen.Insert(&label);
}

void CTurnExpandedRouter::StartLabel(CRoadNodeLabel& label, uint32_t cost, uint32_t arc) {
    OpenLabel(label, arc, cost);
    label.key = cost;
}

bool CTurnExpandedRouter::ReachedNodeRestricted(const CRoadNodeLabel& label, bool current, uint32_t index) {
    if (current) return label.flags & LabelFlag::RestrictedNode;
    CRoadNode& node = (*iNodes)[index];
    node.Cost(iCompiledProfile);
    return node.restrictedAccess;
}

void CTurnExpandedRouter::RefreshTurnCost(CRoadNodeArc& arc) const {
    if (arc.serial == int32_t(iCompiledProfile.serialNumber)) return;
    const auto [turnCost, turnTime] = GetTurnCostAndTime(arc.turnFlags, iCompiledProfile);
    arc.cost = uint32_t(turnCost);
    arc.time = uint32_t(turnTime);
    arc.serial = int32_t(iCompiledProfile.serialNumber);
}

bool CTurnExpandedRouter::Step() {
    if (iFound) return false;
    ++iSteps;
    CRoadNodeLabel* first = iOpen.First();
    if (!first) return false;
    CRoadNodeLabel& p = *first;
    const uint32_t index = LabelIndex(p);
    const CRoadNode& node = (*iNodes)[index];
    // Unless the last step fetched them, the labels and nodes the turns reach are fetched
    // while the heap takes the label out.
    PrefetchTurnEnds(node);
    iOpen.TakeFirst();
    p.flags |= LabelFlag::Closed;
    p.generation = iGeneration;
    if (index == iTargetNode) {
        iFound = true;
        return false;
    }
    // The label and node likely to be expanded next are fetched while this one is expanded.
    if (const CRoadNodeLabel* next = iOpen.First()) {
        __builtin_prefetch(next);
        __builtin_prefetch(&(*iNodes)[LabelIndex(*next)]);
    }
    const bool restrictedOnly = p.phase == 2;
    // Labels opened in this search hold their node's cost and access: the node records of
    // the neighbours are read only when a neighbour is reached for the first time.
    const uint64_t base = std::min<uint64_t>(uint64_t(p.cost) + p.nodeCost, kNone);
    for (size_t i = 0; i < node.arcs.size(); ++i) {
        const uint32_t x = node.arcs[i];
        CRoadNodeArc& arc = iArcs[x];
        CRoadNodeLabel& s = iLabels[arc.to];
        const bool current = s.generation == iGeneration;
        if (current && (s.flags & LabelFlag::Closed)) continue;
        if (restrictedOnly && !ReachedNodeRestricted(s, current, arc.to)) continue;
        RefreshTurnCost(arc);
        if (arc.cost == kNone || arc.cost + base > kMaxCost) continue;
        const uint32_t a = uint32_t(arc.cost + base);
        if (!current)
            InsertLabel(s, x, a);
        else if (a < s.cost)
            LowerLabel(s, x, a);
    }
    // The labels and nodes that the turns of the next node, and of the one likely after it,
    // reach are fetched before those nodes are expanded (their records and turns were fetched
    // when they were opened).
    if (const CRoadNodeLabel* next = iOpen.First()) PrefetchTurnEnds((*iNodes)[LabelIndex(*next)]);
    if (const CRoadNodeLabel* after = iOpen.Second()) PrefetchTurnEnds((*iNodes)[LabelIndex(*after)]);
    return true;
}

void CTurnExpandedRouter::PrefetchTurnEnds(const CRoadNode& node) const {
    for (size_t i = 0; i < node.arcs.size(); ++i) {
        const uint32_t to = iArcs[node.arcs[i]].to;
        __builtin_prefetch(&iLabels[to]);
        __builtin_prefetch(&(*iNodes)[to]);
    }
}

void CTurnExpandedRouter::CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes,
                                        uint64_t* cost, TRouterStatistics*) {
    if (cost) *cost = 0;
    ResetSearch();
    iStartNode = AttachWaypoint(start, attachToNodes, true, !attachToNodes);
    iTargetNode = AttachWaypoint(end, attachToNodes, false, !attachToNodes);
    // The estimate measures to where the target's road is cut, not to the target node's own
    // start: a search reaches that start at the end of a cut road part, and the waypoint
    // node may begin off the road (a waypoint beside it, a heading stub). Measured to a
    // point off the road, the estimate of a road part ending at the cut could exceed its
    // whole cost, and the target could be taken out of the open set on a dearer way before
    // the cheaper one was opened. The target's turns lead onto the road parts beyond the cut,
    // which begin there.
    const CRoadNode& target = (*iNodes)[iTargetNode];
    const CRoadNode& cut = target.arcs.empty() ? target : (*iNodes)[iArcs[target.arcs[0]].to];
    iTargetLongitude = cut.longitude;
    iTargetLatitude = cut.latitude;
    constexpr double toRadians = std::numbers::pi / 180;
    iTargetLatitudeCosine = std::cos(iTargetLatitude * toRadians);
    iTargetLatitudeSine = std::sin(iTargetLatitude * toRadians);
    // Both ends at one point: the route of no length, as the other routers give, not a way
    // round the block back to it (or none from a one-way spur). The path stays empty.
    if (start.point == end.point) {
        iFound = true;
        iNodesExpanded = 0;
        return;
    }
    InsertLabel(iLabels[iStartNode], kNone, 0);
    iFound = false;
    while (Step()) {
    }
    iNodesExpanded = uint64_t(iSteps);
    if (!iFound) throw Result(ErrorCode::NotConnected);
    // Back from the target along the recorded arcs; a path visits each node at most once.
    for (uint32_t i = iTargetNode;;) {
        iPath.push_back(i);
        if (i == iStartNode) break;
        const uint32_t arc = iLabels[i].arc;
        if (arc >= iArcs.size() || iPath.size() > iNodes->size()) throw Result(ErrorCode::Corrupt);
        i = iArcs[arc].from;
    }
    std::reverse(iPath.begin(), iPath.end());
    if (cost) *cost = iLabels[iTargetNode].cost;
}

void CRoadNodeSearch::Insert(CRoadNodeLabel& label, uint32_t cost, uint32_t arc) {
    iRouter.StartLabel(label, cost, arc);
    iOpen.Insert(&label);
}

void CRoadNodeSearch::Expand(CRoadNodeLabel& p) {
    ++iExpanded;
    iOpen.Remove(&p);
    p.flags |= LabelFlag::Closed;
    const int32_t generation = iRouter.iGeneration;
    p.generation = generation;
    const CRoadNode& node = (*iRouter.iNodes)[iRouter.LabelIndex(p)];
    const uint64_t base = uint64_t(p.cost) + p.nodeCost;
    if (base > kMaxCost) return;
    const bool restrictedOnly = p.phase == 2;
    for (size_t i = 0; i < node.arcs.size(); ++i) {
        const uint32_t x = node.arcs[i];
        CRoadNodeArc& arc = iRouter.iArcs[x];
        CRoadNodeLabel& e = iRouter.iLabels[arc.to];
        const bool current = e.generation == generation;
        if (current && (e.flags & LabelFlag::Closed)) continue;
        if (restrictedOnly && !iRouter.ReachedNodeRestricted(e, current, arc.to)) continue;
        iRouter.RefreshTurnCost(arc);
        if (arc.cost == kNone || base + arc.cost >= kNone) continue;
        const uint32_t c = uint32_t(base + arc.cost);
        if (current) {
            if (c >= e.cost) continue;
            iOpen.Remove(&e);
        }
        iRouter.StartLabel(e, c, x);
        iOpen.Insert(&e);
    }
}

}  // namespace Router
}  // namespace OrvalisCore
