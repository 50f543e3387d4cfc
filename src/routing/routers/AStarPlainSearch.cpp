// Searches of the A* router without a destination: the area reachable within a cost and
// the matrix of times and distances between points, both by plain Dijkstra searches over
// the A* graph (no estimate, no turn costs) with their own open sets.

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "routing/route/AreaOutline.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/RouteBuilding.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/AStarRouter.h"

namespace OrvalisCore::AStar {

namespace {

constexpr uint32_t kNotAllowed = TCompiledRouteProfile::kNotAllowed;

CNode* OtherNode(const CArc& arc, const CNode* node) { return arc.first == node ? arc.second : arc.first; }

}  // namespace

// The profile's cost of the arc's own type for the direction of travel; the costs of
// extended types (which hold vehicle dimension limits) are not used.
uint32_t CRouter::PlainArcCost(const CArc& arc, const CNode* from) const {
    const bool forward = arc.first == from;
    return iCompiledProfile.ArcCost(uint64_t(reinterpret_cast<uintptr_t>(&arc)), ArcFeatureInfoFrom(arc, from),
                                    arc.length, InEndZone(OtherNode(arc, from)), forward);
}

void CRouter::ExpandPlain(TOpenSet& open, CNode* node) {
    ++iNodesExpanded;
    // The arcs and their far nodes are fetched together, as in the A* step.
    for (const TArcEnd& end : node->arcs) {
        __builtin_prefetch(end.other);
        __builtin_prefetch(end.arc);
    }
    for (const TArcEnd& end : node->arcs) {
        CArc* arc = end.arc;
        CNode* next = end.other;
        if (SettledInThisSearch(next)) continue;
        const uint32_t cost = SaturatingCostSum(node->cost, PlainArcCost(*arc, node));
        if (cost == kNotAllowed) continue;
        if (!InThisSearch(next) || !next->predecessor) {
            if (!InThisSearch(next)) next->flags &= uint8_t(~NodeFlag::EndZone);
            next->searchSerial = iSearchSerial;
            next->flags &= uint8_t(~NodeFlag::Settled);
        } else if (cost >= next->cost) {
            continue;
        }
        next->predecessor = arc;
        next->cost = cost;
        next->estimate = cost;
        open.Insert(next);
    }
}

namespace {

// The arc drawn from node from: whole when it ends within the limit, else its first part.
void AppendArcWithin(std::vector<Contour>& lines, const Contour& arcFromStart, uint32_t fromCost, uint32_t arcCost,
                     uint32_t limit) {
    Contour& line = lines.emplace_back();
    if (uint64_t(fromCost) + arcCost <= limit) {
        line = arcFromStart;
        return;
    }
    Outline path;
    path.AppendContour() = arcFromStart;
    AppendPartOfPath(line, path, double(arcCost), double(limit) - double(fromCost));
}

}  // namespace

void CRouter::RecordReached(std::vector<Contour>& lines, CNode* node, uint32_t limit) const {
    // Every arc the search may take from the node is drawn from it as far as the limit
    // reaches: whole, or its first part. Whatever of the arc lies within the limit is
    // reached from one of its ends, so drawing it from each end settled below the limit
    // covers it, also where its far end lies beyond the limit or was reached another way.
    // Only an arc drawn whole from its other end already is not drawn again.
    for (const TArcEnd& end : node->arcs) {
        const CArc& arc = *end.arc;
        const CNode* other = end.other;
        const uint32_t cost = PlainArcCost(arc, node);
        if (cost == kNotAllowed) continue;
        if (other != node && SettledInThisSearch(other) && other->cost < limit) {
            const uint32_t back = PlainArcCost(arc, other);
            if (back != kNotAllowed && uint64_t(other->cost) + back <= limit) continue;
        }
        AppendArcWithin(lines, ArcContourFrom(arc, node), node->cost, cost, limit);
    }
}

std::vector<Contour> CRouter::ReachableRoads(Point start, uint32_t limit) {
    ResetSearch();
    TRouterWaypoint waypoint;
    waypoint.point = start;
    iStartNode = iGraph->AttachEnd(waypoint, iCompiledProfile, false, true);
    MarkEndZone(iStartNode);
    iStartNode->searchSerial = iSearchSerial;
    iStartNode->predecessor = nullptr;
    iStartNode->cost = 0;
    iStartNode->estimate = 0;
    iStartNode->flags &= uint8_t(~NodeFlag::Settled);
    iPlainOpen.Clear();
    iPlainOpen.Insert(iStartNode);
    std::vector<Contour> lines;
    while (CNode* node = iPlainOpen.TakeLeast(iSearchSerial)) {
        node->flags |= NodeFlag::Settled;
        if (node->cost >= limit) continue;
        ExpandPlain(iPlainOpen, node);
        RecordReached(lines, node, limit);
    }
    return lines;
}

void CRouter::GetReachableArea(Outline& area, Point start, uint32_t limit) {
    std::vector<Contour> lines = ReachableRoads(start, limit);
    Outline recorded;
    for (Contour& line : lines)
        if (line.PointCount() >= 2) recorded.AppendContour() = std::move(line);
    area = recorded.ContourCount() ? TraceAreaOutline(recorded) : Outline();
}

std::vector<std::pair<int32_t, int32_t>> CRouter::GetCostMatrix(const std::vector<Point>& starts,
                                                                const std::vector<Point>& ends,
                                                                const TRoadMatchParams& params) {
    std::vector<std::pair<int32_t, int32_t>> matrix(starts.size() * ends.size(), {-1, -1});
    ResetSearch();
    std::vector<CNode*> endNodes(ends.size(), nullptr);
    for (size_t j = 0; j < ends.size(); ++j) {
        TRouterWaypoint waypoint;
        waypoint.point = ends[j];
        waypoint.roadMatchParams = params;
        try {
            endNodes[j] = iGraph->AttachEnd(waypoint, iCompiledProfile, true, false);
        } catch (const Result& result) {
            if (result.Code() != ErrorCode::NoRoadsNearEnd) throw;
        }
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        ResetSearch();
        TRouterWaypoint waypoint;
        waypoint.point = starts[i];
        waypoint.roadMatchParams = params;
        try {
            iStartNode = iGraph->AttachEnd(waypoint, iCompiledProfile, true, true);
        } catch (const Result& result) {
            if (result.Code() != ErrorCode::NoRoadsNearStart) throw;
            continue;
        }
        size_t targets = 0;
        for (CNode* end : endNodes)
            if (end && end != iStartNode && !(end->flags & NodeFlag::MatrixTarget)) {
                end->flags |= NodeFlag::MatrixTarget;
                ++targets;
            }
        iStartNode->searchSerial = iSearchSerial;
        iStartNode->predecessor = nullptr;
        iStartNode->cost = 0;
        iStartNode->estimate = 0;
        iStartNode->flags &= uint8_t(~(NodeFlag::Settled | NodeFlag::EndZone));
        iPlainOpen.Clear();
        iPlainOpen.Insert(iStartNode);
        while (targets) {
            CNode* node = iPlainOpen.TakeLeast(iSearchSerial);
            if (!node) break;
            node->flags |= NodeFlag::Settled;
            if (node->flags & NodeFlag::MatrixTarget) {
                node->flags = uint8_t((node->flags & ~NodeFlag::MatrixTarget) | NodeFlag::MatrixTargetReached);
                if (--targets == 0) break;
            }
            ExpandPlain(iPlainOpen, node);
        }
        for (CNode* end : endNodes)
            if (end) end->flags &= uint8_t(~NodeFlag::MatrixTarget);
        for (size_t j = 0; j < ends.size(); ++j) {
            CNode* end = endNodes[j];
            auto& entry = matrix[i * ends.size() + j];
            if (end == iStartNode) {
                if (end) entry = {0, 0};
                continue;
            }
            if (!end || !(end->flags & NodeFlag::MatrixTargetReached) || !InThisSearch(end)) continue;
            double seconds = 0;
            int64_t metres = 0;
            for (const CNode* n = end; n != iStartNode && n->predecessor;) {
                const CNode* previous = OtherNode(*n->predecessor, n);
                seconds += ArcTravelTime(*n->predecessor, previous);
                metres += n->predecessor->length;
                n = previous;
            }
            entry = {seconds >= 2147483647.0 ? INT32_MAX : int32_t(seconds),
                     int32_t(std::min<int64_t>(metres, INT32_MAX))};
        }
        // The reached bits are cleared once every end of this start has read its own.
        for (CNode* end : endNodes)
            if (end) end->flags &= uint8_t(~NodeFlag::MatrixTargetReached);
    }
    return matrix;
}

}  // namespace OrvalisCore::AStar
