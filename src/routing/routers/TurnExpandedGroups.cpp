// The connected parts of a turn-expanded network and the area reachable within a limit,
// both by target-free expansions over the router's labels.

#include <algorithm>

#include "base/Result.h"
#include "routing/route/AreaOutline.h"
#include "routing/route/RouteBuilding.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/TurnExpandedRouter.h"

namespace OrvalisCore {
namespace Router {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
// The highest cost a label may reach in a flood, one below kNone.
constexpr uint32_t kMaxCost = 0xFFFFFFFE;

// Takes a label out of a search's open set without expanding it.
void Close(CRoadNodeOpenSet& open, CRoadNodeLabel& label, int32_t generation) {
    // The label leaves the set unexpanded, so the search does not go on past it. The generation
    // stamp ties the closed state to the current search.
    open.Remove(&label);
    label.flags |= LabelFlag::Closed;
    label.generation = generation;
}

}  // namespace

// Spreads from one or two seed labels at cost 0, marking each label it expands with group g, and
// returns how many nodes that took. A label that already has a group is closed, so a flood never
// takes nodes from an earlier one.
uint64_t CRoadNodeSearch::Flood(CRoadNodeLabel& a, CRoadNodeLabel* b, uint32_t g) {
    iOpen.Clear();
    Insert(a, 0, kNone);
    if (b) Insert(*b, 0, kNone);
    const uint64_t before = iExpanded;
    std::vector<CRoadNode>& nodes = *iRouter.iNodes;
    while (!iOpen.Empty()) {
        CRoadNodeLabel& s = *iOpen.First();
        const uint32_t cost = nodes[iRouter.LabelIndex(s)].Cost(iRouter.iCompiledProfile);
        // The sum is made in 64 bits because in 32 it could wrap: 0xFFFFFFF0 + 0x20 would come out
        // as 0x10 and look cheap.
        if (s.group == 0 && uint64_t(s.cost) + cost <= kMaxCost) {
            s.group = g;
            Expand(s);
        } else {
            Close(iOpen, s, iRouter.iGeneration);
        }
    }
    return iExpanded - before;
}

void CTurnExpandedRouter::ComputeGroups() {
    // This must come before the serial test, as changed traffic sets iGroupSerial to 0 and so
    // forces new groups.
    RefreshTrafficCaches();
    if (iGroupSerial == int32_t(iCompiledProfile.serialNumber)) return;
    for (CRoadNodeLabel& label : iLabels) label.group = 0;
    std::vector<std::pair<uint32_t, uint64_t>> sizes;  // (group, nodes)
    uint32_t g = 1;
    // The label count may shrink at the first reset (temporary nodes go), so it is read
    // again every time; an odd count has no partner for the last label.
    for (size_t i = 0; i < iLabels.size(); i += 2) {
        const bool pair = i + 1 < iLabels.size();
        if (iLabels[i].group || (pair && iLabels[i + 1].group)) continue;
        ResetSearch();
        if (i >= iLabels.size()) break;
        CRoadNodeSearch search(*this);
        const uint64_t size = search.Flood(iLabels[i], i + 1 < iLabels.size() ? &iLabels[i + 1] : nullptr, g);
        sizes.emplace_back(g, size);
        ++g;
    }
    // Group 1 is the largest part.
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // Slot 0 stays 0, so labels without a group keep none. With sizes 40, 900 and 40 for groups 1,
    // 2 and 3, group 2 becomes 1, group 1 becomes 2 and group 3 stays 3, ties keeping their order.
    std::vector<uint32_t> renumber(sizes.size() + 1, 0);
    for (size_t k = 0; k < sizes.size(); ++k) renumber[sizes[k].first] = uint32_t(k + 1);
    for (CRoadNodeLabel& label : iLabels) label.group = renumber[label.group];
    iGroupSerial = int32_t(iCompiledProfile.serialNumber);
}

bool CTurnExpandedRouter::PointsAreConnected(const std::vector<TRouterWaypoint>& points,
                                             std::vector<int32_t>* groups) {
    std::vector<int32_t> own;
    std::vector<int32_t>& v = groups ? *groups : own;
    v.resize(points.size(), 0);
    // The all_of below would be true for an empty list.
    if (points.empty()) return false;
    ComputeGroups();
    for (size_t i = 0; i < points.size(); ++i) {
        TRoadNodeMatch match;
        try {
            match = FindNearestRoad(points[i], true, false);
        } catch (const Result& result) {
            // Every point is looked up as a start, so this is the one code that means no road is
            // near; other errors go to the caller.
            if (result.Code() != ErrorCode::NoRoadsNearStart) throw;
            continue;
        }
        uint32_t group = iLabels[match.nodes[0]].group;
        // The road's two nodes can differ in group, so the second is asked when the first has
        // none.
        if (group == 0 && match.nodes[1] != TRoadNodeMatch::kNoNode) group = iLabels[match.nodes[1]].group;
        v[i] = int32_t(group);
    }
    return std::all_of(v.begin(), v.end(), [&](int32_t g) { return g != 0 && g == v[0]; });
}

// A label's cost is that before its node is travelled, so each node is judged by its end. The
// temporary nodes made here stay until the next ResetSearch.
std::vector<Contour> CTurnExpandedRouter::ReachableRoads(Point start, uint32_t limit) {
    ResetSearch();
    TRouterWaypoint waypoint;
    waypoint.point = start;
    const uint32_t w = AttachWaypoint(waypoint, false, true, true);
    CRoadNodeSearch search(*this);
    search.Insert(iLabels[w], 0, kNone);
    std::vector<Contour> reached;
    while (!search.Open().Empty()) {
        CRoadNodeLabel& p = *search.Open().First();
        const uint32_t index = LabelIndex(p);
        const uint32_t c = (*iNodes)[index].Cost(iCompiledProfile);
        // With label cost 100, node cost 50 and limit 120 the end is 150, so the node is not
        // expanded and 20 of its 50 are kept.
        const uint64_t end = std::min<uint64_t>(uint64_t(p.cost) + c, kNone);
        if (end < limit) {
            search.Expand(p);
            reached.push_back(NodeGeometry((*iNodes)[index]));
            continue;
        }
        // The node where the limit is reached: the part of it travelled until then.
        if (p.cost < limit) {
            Outline path;
            // Travel order matters here, since the part kept is measured from where the node is
            // entered.
            path.AppendContour() = NodeGeometryInTravelOrder(index);
            AppendPartOfPath(reached.emplace_back(), path, double(c), double(limit) - double(p.cost));
        }
        Close(search.Open(), p, iGeneration);
    }
    return reached;
}

void CTurnExpandedRouter::GetReachableArea(Outline& area, Point start, uint32_t limit) {
    Outline lines;
    // Lines of fewer than two points have no extent and are dropped; if none remain, the area is
    // empty.
    for (Contour& line : ReachableRoads(start, limit))
        if (line.PointCount() >= 2) lines.AppendContour() = std::move(line);
    area = lines.ContourCount() ? TraceAreaOutline(lines) : Outline();
}

}  // namespace Router
}  // namespace OrvalisCore
