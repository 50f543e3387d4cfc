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

bool CContractionHierarchyRouterForProfile::TurnIsRestricted(const std::vector<int32_t>* from,
                                                             const std::vector<int32_t>* to) {
    if (!from || !to) return false;
    for (const int32_t arriving : *from) {
        if ((arriving & 4) || (arriving & 7) == 2) continue;
        for (const int32_t leaving : *to)
            if ((leaving & 7) != 0 && (uint32_t(leaving) >> 3) == (uint32_t(arriving) >> 3)) return true;
    }
    return false;
}

bool CContractionHierarchyRouterForProfile::TurnIsRestricted(const TArc& from, const TArc& to) {
    return TurnIsRestricted(from.restrictions, to.restrictions);
}

uint32_t CContractionHierarchyRouterForProfile::SearchNodeOf(int64_t reference) const {
    return iSearchTable.Find(reference);
}

bool CContractionHierarchyRouterForProfile::NodeExists(int64_t reference) const {
    if (reference >= 0 && reference < kTemporaryNodes) return iTemporaryNodes[size_t(reference)] != nullptr;
    return LocateReference(reference).has_value();
}

uint32_t CContractionHierarchyRouterForProfile::AddSearchNode(int64_t reference) {
    const uint32_t index = uint32_t(iSearchNodeCount++);
    if (index == iSearchNodes.size()) iSearchNodes.emplace_back();
    iSearchNodes[index] = {reference, nullptr, {}};
    iSearchTable.Insert(reference, index);
    for (TOpenSet& open : iOpenSets) open.Grow(iSearchNodeCount);
    return index;
}

const std::vector<CContractionHierarchyRouterForProfile::TNeighbour>& CContractionHierarchyRouterForProfile::Neighbours(
    TNode& node) {
    if (node.decoded) return node.neighbours;
    node.neighbours.clear();
    const int64_t here = node.reference;
    for (const int64_t reference : node.arcs) {
        const TArcPtr arc = GetArc(reference, true);
        if (!arc || arc->cost == kNoCost) continue;
        const int64_t other = arc->start == here ? arc->end : arc->start;
        uint8_t directions = 3;
        // A one-way road is passed from its tail: this node forwards, the other one backwards.
        if (arc->featureInfo.OneWay()) {
            const bool wrongWay = arc->featureInfo.WrongWay();
            directions = uint8_t((wrongWay == (here == arc->end) ? 1 : 0) | (wrongWay == (other == arc->end) ? 2 : 0));
        }
        if (directions) node.neighbours.push_back({reference, other, arc->restrictions, arc->cost, directions});
    }
    node.decoded = true;
    return node.neighbours;
}

void CContractionHierarchyRouterForProfile::ForgetSearch() {
    for (size_t i = 0; i < iSearchNodeCount; ++i) iSearchNodes[i].node.reset();
    iSearchTable.Clear();
    iSearchNodeCount = 0;
    for (int d : {kForward, kBackward}) {
        iEntries[d] = 0;
        iOpenSets[d].Clear();
        iOrigins[d] = kNoSearchNode;
    }
    iSequence = 0;
    iSettled = 0;
    iSearched = false;
    iMeeting = kNoSearchNode;
    iPath.clear();
    iPathFrom.clear();
    iPathGeometry = false;
}

void CContractionHierarchyRouterForProfile::SearchBetweenNodes(int64_t startNode, int64_t endNode, uint64_t* cost,
                                                               TRouterStatistics* statistics) {
    ForgetSearch();
    for (int d : {kForward, kBackward}) {
        const int64_t reference = d == kForward ? startNode : endNode;
        uint32_t origin = SearchNodeOf(reference);
        if (origin == kNoSearchNode) {
            TNodePtr node = GetNode(reference, false);
            origin = AddSearchNode(reference);
            iSearchNodes[origin].node = std::move(node);
        }
        iSearchNodes[origin].labels[d].flags |= 2;
        ++iEntries[d];
        iOrigins[d] = origin;
    }
    iSearched = true;
    const uint32_t meeting = BidirectionalSearch();
    if (cost) *cost = ~uint64_t(0);
    iNodesExpanded = 0;
    if (meeting == kNoSearchNode) throw Result(ErrorCode::NotConnected);
    iNodesExpanded = iEntries[kForward] + iEntries[kBackward];
    const TSearchNode& met = iSearchNodes[meeting];
    if (!met.labels[kForward].Reached() || !met.labels[kBackward].Reached()) throw Result(ErrorCode::NotConnected);
    iMeeting = meeting;
    if (cost) *cost = uint64_t(met.labels[kForward].cost) + met.labels[kBackward].cost;
    BuildPath();
    if (statistics) {
        *statistics = {};
        statistics->nodesRequested = int64_t(NodesFoundInCache()) + NodesRead();
        statistics->nodesRead = NodesRead();
        statistics->arcsRequested = int64_t(ArcsFoundInCache()) + ArcsRead();
        statistics->arcsRead = ArcsRead();
    }
}

void CContractionHierarchyRouterForProfile::Open(int direction, uint32_t searchNode, uint32_t cost) {
    // Equal costs leave in the order they came: the running count breaks ties.
    const uint64_t key = uint64_t(cost) << 32 | iSequence++;
    TOpenSet& open = iOpenSets[direction];
    if (open.Contains(searchNode))
        open.Lower(searchNode, key);
    else
        open.Push(searchNode, key);
}

uint32_t CContractionHierarchyRouterForProfile::BidirectionalSearch() {
    for (int d : {kForward, kBackward}) {
        iOpenSets[d].Clear();
        TSearchLabel& origin = iSearchNodes[iOrigins[d]].labels[d];
        origin.cost = 0;
        origin.predecessor = -1;
        origin.predecessorRestrictions = nullptr;
        Open(d, iOrigins[d], 0);
    }
    bool active[2] = {true, true};
    uint64_t best = ~uint64_t(0);
    uint32_t meeting = kNoSearchNode;
    while (!iOpenSets[kForward].Empty() || !iOpenSets[kBackward].Empty()) {
        uint32_t candidate[2] = {kNoSearchNode, kNoSearchNode};
        uint32_t candidateCost[2] = {kNoCost, kNoCost};
        for (int d : {kForward, kBackward}) {
            if (!active[d]) continue;
            if (!iOpenSets[d].Empty()) {
                candidate[d] = iOpenSets[d].Top();
                candidateCost[d] = uint32_t(iOpenSets[d].TopKey() >> 32);
            }
            // A direction with nothing left to settle stops too, so that the other one
            // cannot wait on it for ever.
            if (candidateCost[d] >= best || candidate[d] == kNoSearchNode) active[d] = false;
        }
        if (!active[kForward] && !active[kBackward]) {
            for (int d : {kForward, kBackward})
                if (candidate[d] != kNoSearchNode && iOpenSets[d].Contains(candidate[d])) {
                    iOpenSets[d].Remove(candidate[d]);
                    iSearchNodes[candidate[d]].labels[d].flags |= 1;
                }
            break;
        }
        if (candidate[kForward] != kNoSearchNode && candidateCost[kForward] < candidateCost[kBackward])
            Settle(kForward, candidate[kForward]);
        else if (candidate[kBackward] != kNoSearchNode)
            Settle(kBackward, candidate[kBackward]);
        for (int d : {kForward, kBackward}) {
            if (candidate[d] == kNoSearchNode) continue;
            const uint32_t m = MeetingCost(candidate[d], d == kForward);
            const uint64_t sum = uint64_t(iSearchNodes[candidate[d]].labels[d].cost) + m;
            if (m != kNoCost && sum < best) {
                best = sum;
                meeting = candidate[d];
            }
        }
    }
    return meeting;
}

void CContractionHierarchyRouterForProfile::Settle(int direction, uint32_t searchNode) {
    TOpenSet& open = iOpenSets[direction];
    if (open.Contains(searchNode)) open.Remove(searchNode);
    ++iSettled;
    // Copies: reaching new nodes may move the search nodes, and may displace this node from
    // its cache slot.
    TSearchLabel& settled = iSearchNodes[searchNode].labels[direction];
    settled.flags |= 1;
    if (settled.cost == kNoCost) return;
    const TSearchLabel label = settled;
    if (!iSearchNodes[searchNode].node)
        iSearchNodes[searchNode].node = GetNode(iSearchNodes[searchNode].reference, false);
    const TNodePtr node = iSearchNodes[searchNode].node;
    const uint8_t usable = uint8_t(1 << direction);
    for (const TNeighbour& n : Neighbours(*node)) {
        if (!(n.directions & usable) || n.arc == iReplacedArcs[0] || n.arc == iReplacedArcs[1]) continue;
        if (label.predecessor >= 0 &&
            (direction == kForward ? TurnIsRestricted(label.predecessorRestrictions, n.restrictions)
                                   : TurnIsRestricted(n.restrictions, label.predecessorRestrictions)))
            continue;
        uint32_t target = SearchNodeOf(n.node);
        if (target != kNoSearchNode && iSearchNodes[target].labels[direction].Settled()) continue;
        if (target == kNoSearchNode) {
            // Loaded when settled: most nodes reached never are.
            if (!NodeExists(n.node)) continue;
            target = AddSearchNode(n.node);
        }
        TSearchLabel& t = iSearchNodes[target].labels[direction];
        if (!t.Reached()) {
            t.flags |= 2;
            ++iEntries[direction];
        }
        const uint64_t cost = uint64_t(label.cost) + n.cost;
        if (cost >= kNoCost) continue;
        if (open.Contains(target) && t.cost <= cost) continue;
        t.cost = uint32_t(cost);
        t.predecessor = n.arc;
        t.predecessorRestrictions = n.restrictions;
        Open(direction, target, t.cost);
    }
}

uint32_t CContractionHierarchyRouterForProfile::MeetingCost(uint32_t searchNode, bool forward) const {
    const TSearchNode& node = iSearchNodes[searchNode];
    const TSearchLabel& other = node.labels[forward ? kBackward : kForward];
    if (!other.Reached() || !other.Settled()) return kNoCost;
    const TSearchLabel &arriving = node.labels[kForward], &leaving = node.labels[kBackward];
    if (arriving.predecessor >= 0 && leaving.predecessor >= 0 &&
        TurnIsRestricted(arriving.predecessorRestrictions, leaving.predecessorRestrictions))
        return kNoCost;
    return other.cost;
}

void CContractionHierarchyRouterForProfile::BuildPath() {
    iPath.clear();
    iPathFrom.clear();
    iPathGeometry = false;
    if (iMeeting == kNoSearchNode) throw Result(ErrorCode::NotFound);
    // Predecessor arcs from the meeting node back to each origin; a walk longer than its map
    // has entries goes round a cycle.
    std::vector<TArcPtr> arcs;
    for (int d : {kForward, kBackward}) {
        std::vector<TArcPtr> side;
        uint32_t at = iMeeting;
        while (iSearchNodes[at].labels[d].predecessor >= 0) {
            if (side.size() >= iEntries[d]) throw Result(ErrorCode::Corrupt);
            TArcPtr arc = GetArc(iSearchNodes[at].labels[d].predecessor, false);
            at = SearchNodeOf(OtherNode(*arc, iSearchNodes[at].reference));
            if (at == kNoSearchNode || !iSearchNodes[at].labels[d].Reached()) throw Result(ErrorCode::Corrupt);
            side.push_back(std::move(arc));
        }
        if (d == kForward) std::reverse(side.begin(), side.end());
        arcs.insert(arcs.end(), side.begin(), side.end());
    }
    int64_t node = iSearchNodes[iOrigins[kForward]].reference;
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
            iPath.push_back({step.arc, nullptr, {}});  // its node and geometry when asked for
            iPathFrom.push_back(step.from);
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

const std::vector<CContractionHierarchyRouterForProfile::TPathArc>& CContractionHierarchyRouterForProfile::Path() {
    if (!iPathGeometry) {
        // Into a new list: a road that cannot be read leaves the path as it was.
        std::vector<TPathArc> path;
        path.reserve(iPath.size());
        for (size_t i = 0; i < iPath.size(); ++i)
            path.push_back(MakePathArc(iPath[i].arc, GetNode(iPathFrom[i], false)));
        iPath = std::move(path);
        iPathGeometry = true;
    }
    return iPath;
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
