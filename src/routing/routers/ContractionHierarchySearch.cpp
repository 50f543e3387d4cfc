// The search of the contraction-hierarchy router: a bidirectional Dijkstra search that
// only climbs the hierarchy from either end, meeting at the node of the cheapest sum,
// then the path of predecessor arcs from both sides with its shortcuts unpacked into the
// road arcs they stand for.

#include <algorithm>

#include "base/Result.h"
#include "routing/routers/ContractionHierarchyRouter.h"
#include "routing/routers/RouterStatistics.h"

namespace OrvalisCore {
namespace Router {
namespace {

using Self = CContractionHierarchyRouterForProfile;
constexpr uint32_t kNoCost = 0xFFFFFFFF;
constexpr int kForward = 0;
constexpr int kBackward = 1;
// Shortcuts nest as deep as the hierarchy has levels; a real one has a few hundred at most.
// Deeper nesting, or more road arcs than any route holds, is a damaged (cyclic) network.
constexpr size_t kMaxShortcutDepth = 1 << 12;
constexpr size_t kMaxUnpackSteps = 1 << 20;

// The arc's node other than `node`; Result 10 when the arc does not touch it.
int64_t OtherNode(const Self::TArc& arc, int64_t node) {
    if (arc.start == node) return arc.end;
    if (arc.end == node) return arc.start;
    throw Result(ErrorCode::Corrupt);
}

}  // namespace

bool CContractionHierarchyRouterForProfile::TurnIsRestricted(const TArc& from, const TArc& to) {
    if (!from.restrictions || !to.restrictions) return false;
    for (const int32_t arriving : *from.restrictions) {
        if ((arriving & 4) || (arriving & 7) == 2) continue;
        for (const int32_t leaving : *to.restrictions)
            if ((leaving & 7) != 0 && (uint32_t(leaving) >> 3) == (uint32_t(arriving) >> 3)) return true;
    }
    return false;
}

CContractionHierarchyRouterForProfile::TSearchLabel* CContractionHierarchyRouterForProfile::Label(int direction,
                                                                                                  int64_t node) {
    const auto found = iNodeMaps[direction].find(node);
    return found == iNodeMaps[direction].end() ? nullptr : found->second.get();
}

void CContractionHierarchyRouterForProfile::ForgetSearch() {
    for (int d : {kForward, kBackward}) {
        iNodeMaps[d].clear();
        iOpenSets[d].clear();
        iMeeting[d] = nullptr;
    }
    iStartLabel = iEndLabel = nullptr;
    iPath.clear();
}

void CContractionHierarchyRouterForProfile::SearchBetweenNodes(int64_t startNode, int64_t endNode, uint64_t* cost,
                                                               TRouterStatistics* statistics) {
    ForgetSearch();
    for (int d : {kForward, kBackward}) {
        const int64_t reference = d == kForward ? startNode : endNode;
        auto label = std::make_unique<TSearchLabel>();
        label->node = GetNode(reference, false);
        (d == kForward ? iStartLabel : iEndLabel) = label.get();
        iNodeMaps[d].emplace(reference, std::move(label));
    }
    TSearchLabel* meeting = BidirectionalSearch(*iStartLabel, *iEndLabel);
    if (cost) *cost = ~uint64_t(0);
    iNodesExpanded = 0;
    if (!meeting) throw Result(ErrorCode::NotConnected);
    iNodesExpanded = iNodeMaps[kForward].size() + iNodeMaps[kBackward].size();
    iMeeting[kForward] = Label(kForward, meeting->node->reference);
    iMeeting[kBackward] = Label(kBackward, meeting->node->reference);
    if (!iMeeting[kForward] || !iMeeting[kBackward]) throw Result(ErrorCode::NotConnected);
    if (cost) *cost = uint64_t(iMeeting[kForward]->cost) + iMeeting[kBackward]->cost;
    BuildPath();
    if (statistics) {
        *statistics = {};
        statistics->nodesRequested = int64_t(NodesFoundInCache()) + NodesRead();
        statistics->nodesRead = NodesRead();
        statistics->arcsRequested = int64_t(ArcsFoundInCache()) + ArcsRead();
        statistics->arcsRead = ArcsRead();
    }
}

CContractionHierarchyRouterForProfile::TSearchLabel* CContractionHierarchyRouterForProfile::BidirectionalSearch(
    TSearchLabel& start, TSearchLabel& end) {
    TSearchLabel* origins[2] = {&start, &end};
    for (int d : {kForward, kBackward}) {
        iOpenSets[d].clear();
        origins[d]->cost = 0;
        origins[d]->predecessor = -1;
        origins[d]->place = iOpenSets[d].emplace(0, origins[d]);
        origins[d]->open = true;
    }
    bool active[2] = {true, true};
    uint64_t best = ~uint64_t(0);
    TSearchLabel* meeting = nullptr;
    while (!iOpenSets[kForward].empty() || !iOpenSets[kBackward].empty()) {
        TSearchLabel* candidate[2] = {nullptr, nullptr};
        uint32_t candidateCost[2] = {kNoCost, kNoCost};
        for (int d : {kForward, kBackward}) {
            if (!active[d]) continue;
            if (!iOpenSets[d].empty()) {
                candidate[d] = iOpenSets[d].begin()->second;
                candidateCost[d] = candidate[d]->cost;
            }
            // A direction with nothing left to settle stops too, so that the other one
            // cannot wait on it for ever.
            if (candidateCost[d] >= best || !candidate[d]) active[d] = false;
        }
        if (!active[kForward] && !active[kBackward]) {
            for (int d : {kForward, kBackward})
                if (candidate[d] && candidate[d]->open) {
                    iOpenSets[d].erase(candidate[d]->place);
                    candidate[d]->open = false;
                    candidate[d]->flags |= 1;
                }
            break;
        }
        if (candidate[kForward] && candidateCost[kForward] < candidateCost[kBackward])
            Settle(kForward, *candidate[kForward]);
        else if (candidate[kBackward])
            Settle(kBackward, *candidate[kBackward]);
        for (int d : {kForward, kBackward}) {
            if (!candidate[d]) continue;
            const uint32_t m = MeetingCost(*candidate[d], d == kForward);
            if (m != kNoCost && uint64_t(candidate[d]->cost) + m < best) {
                best = uint64_t(candidate[d]->cost) + m;
                meeting = candidate[d];
            }
        }
    }
    return meeting;
}

void CContractionHierarchyRouterForProfile::Settle(int direction, TSearchLabel& label) {
    TOpenSet& open = iOpenSets[direction];
    if (label.open) open.erase(label.place);
    label.open = false;
    label.flags |= 1;
    if (label.cost == kNoCost) return;
    const TArcPtr predecessor = label.predecessor >= 0 ? GetArc(label.predecessor, true) : nullptr;
    const int64_t here = label.node->reference;
    // The node's arc list is copied: loading other nodes may displace this one from its cache
    // slot, but the label keeps it alive.
    const TNodePtr node = label.node;
    for (const int64_t reference : node->arcs) {
        if (reference == iReplacedArcs[0] || reference == iReplacedArcs[1]) continue;
        const TArcPtr arc = GetArc(reference, true);
        if (!arc) continue;
        const int64_t other = arc->start == here ? arc->end : arc->start;
        if (arc->featureInfo.OneWay()) {
            const int64_t tail = direction == kForward ? here : other;
            if (arc->featureInfo.WrongWay() != (tail == arc->end)) continue;
        }
        if (arc->cost == kNoCost) continue;
        if (predecessor &&
            (direction == kForward ? TurnIsRestricted(*predecessor, *arc) : TurnIsRestricted(*arc, *predecessor)))
            continue;
        TSearchLabel* target = Label(direction, other);
        if (target && target->Settled()) continue;
        if (!target) {
            TNodePtr otherNode = GetNode(other, true);
            if (!otherNode) continue;
            auto fresh = std::make_unique<TSearchLabel>();
            fresh->node = std::move(otherNode);
            target = fresh.get();
            iNodeMaps[direction].emplace(other, std::move(fresh));
        }
        const uint64_t cost = uint64_t(label.cost) + arc->cost;
        if (cost >= kNoCost) continue;
        if (target->open) {
            if (target->cost <= cost) continue;
            open.erase(target->place);
        }
        target->cost = uint32_t(cost);
        target->predecessor = reference;
        target->place = open.emplace(target->cost, target);
        target->open = true;
    }
}

uint32_t CContractionHierarchyRouterForProfile::MeetingCost(const TSearchLabel& label, bool forward) {
    const TSearchLabel* other = Label(forward ? kBackward : kForward, label.node->reference);
    if (!other || !other->Settled()) return kNoCost;
    const TSearchLabel& arriving = forward ? label : *other;
    const TSearchLabel& leaving = forward ? *other : label;
    if (arriving.predecessor >= 0 && leaving.predecessor >= 0) {
        const TArcPtr in = GetArc(arriving.predecessor, true), out = GetArc(leaving.predecessor, true);
        if (in && out && TurnIsRestricted(*in, *out)) return kNoCost;
    }
    return other->cost;
}

void CContractionHierarchyRouterForProfile::BuildPath() {
    iPath.clear();
    if (!iMeeting[kForward] || !iMeeting[kBackward]) throw Result(ErrorCode::NotFound);
    // Predecessor arcs from the meeting node back to each origin; a walk longer than its map
    // has entries goes round a cycle.
    std::vector<TArcPtr> arcs;
    for (int d : {kForward, kBackward}) {
        std::vector<TArcPtr> side;
        const TSearchLabel* label = iMeeting[d];
        while (label->predecessor >= 0) {
            if (side.size() >= iNodeMaps[d].size()) throw Result(ErrorCode::Corrupt);
            TArcPtr arc = GetArc(label->predecessor, false);
            label = Label(d, OtherNode(*arc, label->node->reference));
            if (!label) throw Result(ErrorCode::Corrupt);
            side.push_back(std::move(arc));
        }
        if (d == kForward) std::reverse(side.begin(), side.end());
        arcs.insert(arcs.end(), side.begin(), side.end());
    }
    int64_t node = iStartLabel->node->reference;
    for (const TArcPtr& arc : arcs) {
        UnpackArc(node, arc);
        node = OtherNode(*arc, node);
    }
}

void CContractionHierarchyRouterForProfile::UnpackArc(int64_t fromNode, const TArcPtr& arc) {
    // Depth first on an explicit stack: the sub-arc leaving fromNode, then the other one from
    // where the first ends.
    struct TStep {
        int64_t from;
        TArcPtr arc;
        size_t depth;
    };
    std::vector<TStep> stack{{fromNode, arc, 0}};
    size_t steps = 0;
    while (!stack.empty()) {
        TStep step = std::move(stack.back());
        stack.pop_back();
        if (++steps > kMaxUnpackSteps || step.depth > kMaxShortcutDepth) throw Result(ErrorCode::Corrupt);
        if (!step.arc->IsShortcut()) {
            iPath.push_back(MakePathArc(step.arc, GetNode(step.from, false)));
            continue;
        }
        TArcPtr x = GetArc(step.arc->firstSubArc, false), y = GetArc(step.arc->secondSubArc, false);
        if (x->start != step.from && x->end != step.from) std::swap(x, y);
        if (x->start != step.from && x->end != step.from) continue;  // neither touches: nothing
        const int64_t middle = x->start == step.from ? x->end : x->start;
        stack.push_back({middle, std::move(y), step.depth + 1});
        stack.push_back({step.from, std::move(x), step.depth + 1});
    }
}

CContractionHierarchyRouterForProfile::TPathArc CContractionHierarchyRouterForProfile::MakePathArc(TArcPtr arc,
                                                                                                   TNodePtr from) {
    TPathArc pathArc{std::move(arc), std::move(from), {}};
    pathArc.geometry = ArcGeometry(*pathArc.arc);
    Contour& g = pathArc.geometry;
    if (g.PointCount()) {
        const OutlinePoint first = g.Point(0);
        if (!(first.x == pathArc.from->x && first.y == pathArc.from->y && first.type == 0))
            std::reverse(g.OutlinePointData(), g.OutlinePointData() + g.PointCount());
    }
    return pathArc;
}

CContractionHierarchyRouterForProfile::TJunction CContractionHierarchyRouterForProfile::JunctionArcs(
    const TNodePtr& node) {
    if (!node) throw Result(ErrorCode::InvalidArgument);
    TJunction junction{node, {}};
    for (const int64_t reference : node->arcs) {
        TArcPtr arc = GetArc(reference, true);
        if (arc && !arc->IsShortcut()) junction.arcs.push_back(MakePathArc(std::move(arc), node));
    }
    return junction;
}

}  // namespace Router
}  // namespace OrvalisCore
