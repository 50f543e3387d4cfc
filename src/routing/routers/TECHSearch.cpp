// The search of the TECH router: the closed regions around both ends opened, a
// bidirectional Dijkstra search over the stored hierarchy meeting in the middle, and the
// chain of arcs read back from both node maps with every shortcut unpacked into the
// directions of travel it passes, in travel order.

#include <algorithm>
#include <new>

#include "base/Result.h"
#include "routing/routers/RouterStatistics.h"
#include "routing/routers/TECHRouter.h"

namespace OrvalisCore {
namespace Router {
namespace {

using Self = CTECHRouterForProfile;
constexpr uint32_t kNoCost = Self::kImpassable;
constexpr int kForward = 0;
constexpr int kBackward = 1;
// Shortcuts nest as deep as the hierarchy has levels; a real one has a few hundred at most.
// Deeper nesting, or more nodes than any route passes, is a damaged (cyclic) network.
constexpr size_t kMaxShortcutDepth = 1 << 12;
constexpr size_t kMaxPathNodes = 1 << 20;

}  // namespace

void CTECHRouterForProfile::TOpenSet::Insert(TSearchLabel* label) {
    iHeap.push_back({label->cost, iOrder++, label});
    std::push_heap(iHeap.begin(), iHeap.end(), Later);
}

CTECHRouterForProfile::TSearchLabel* CTECHRouterForProfile::TOpenSet::Next() {
    // Entries of labels settled since, or moved to a lower cost, are passed over.
    while (!iHeap.empty()) {
        const TEntry& top = iHeap.front();
        if (!top.label->settled && top.label->cost == top.cost) return top.label;
        std::pop_heap(iHeap.begin(), iHeap.end(), Later);
        iHeap.pop_back();
    }
    return nullptr;
}

void CTECHRouterForProfile::TOpenSet::Clear() {
    iHeap.clear();
    iOrder = 0;
}

CTECHRouterForProfile::TSearchLabel& CTECHRouterForProfile::TNodeMap::operator[](int64_t reference) {
    if (TSearchLabel* label = Find(reference)) return *label;
    if (labels.size() >= TReferenceTable::kNone) throw std::bad_alloc();
    labels.emplace_back();
    index.Insert(reference, uint32_t(labels.size() - 1));
    return labels.back();
}

CTECHRouterForProfile::TSearchLabel* CTECHRouterForProfile::TNodeMap::Find(int64_t reference) {
    const uint32_t i = index.Find(reference);
    return i == TReferenceTable::kNone ? nullptr : &labels[i];
}

const CTECHRouterForProfile::TSearchLabel* CTECHRouterForProfile::TNodeMap::Find(int64_t reference) const {
    const uint32_t i = index.Find(reference);
    return i == TReferenceTable::kNone ? nullptr : &labels[i];
}

void CTECHRouterForProfile::TNodeMap::clear() {
    labels.clear();
    index.Clear();
}

CTECHRouterForProfile::TSearchLabel* CTECHRouterForProfile::Label(int direction, int64_t reference) {
    return iNodeMaps[direction].Find(reference);
}

const CTECHRouterForProfile::TSearchLabel* CTECHRouterForProfile::SearchLabel(bool forward, int64_t reference) const {
    return iNodeMaps[forward ? kForward : kBackward].Find(reference);
}

void CTECHRouterForProfile::ForgetSearch() {
    for (int d : {kForward, kBackward}) {
        iNodeMaps[d].clear();
        iOpenSets[d].Clear();
        iMeeting[d] = nullptr;
        iSettled[d] = 0;
    }
    iStartLabel = iEndLabel = nullptr;
    iPath.clear();
}

void CTECHRouterForProfile::OpenRegion(int64_t reference) {
    // Every closed node is opened once (its flag cleared), so the walk ends; it pushes the
    // neighbours of opened nodes only.
    std::vector<int64_t> stack{reference};
    while (!stack.empty()) {
        const int64_t r = stack.back();
        stack.pop_back();
        const std::shared_ptr<TNode> node = GetNode(r, false);
        if (!(node->flags & kClosed)) continue;
        node->flags &= uint8_t(~kClosed);
        iOpened.insert(r);
        for (const int64_t a : node->in) stack.push_back(GetArc(a, false)->from);
        for (const int64_t a : node->out) stack.push_back(GetArc(a, false)->to);
        for (const std::shared_ptr<TArc>& arc : iTemporaryArcs) {
            if (arc->from == r)
                stack.push_back(arc->to);
            else if (arc->to == r)
                stack.push_back(arc->from);
        }
    }
}

void CTECHRouterForProfile::SearchBetweenNodes(std::shared_ptr<TNode> start, std::shared_ptr<TNode> end, uint64_t* cost,
                                               TRouterStatistics* statistics) {
    if (statistics) *statistics = {};
    ForgetSearch();
    OpenRegion(start->reference);
    OpenRegion(end->reference);
    for (int d : {kForward, kBackward}) {
        std::shared_ptr<TNode>& node = d == kForward ? start : end;
        const int64_t reference = node->reference;
        TSearchLabel& label = iNodeMaps[d][reference];
        label.node = std::move(node);
        (d == kForward ? iStartLabel : iEndLabel) = &label;
    }
    const TSearchLabel* meeting = Search(*iStartLabel, *iEndLabel);
    if (cost) *cost = ~uint64_t(0);
    iNodesExpanded = 0;
    if (!meeting) throw Result(ErrorCode::NotConnected);
    iNodesExpanded = iNodeMaps[kForward].size() + iNodeMaps[kBackward].size();
    const int64_t at = meeting->node->reference;
    iMeeting[kForward] = Label(kForward, at);
    iMeeting[kBackward] = Label(kBackward, at);
    if (!iMeeting[kForward] || !iMeeting[kBackward]) throw Result(ErrorCode::NotConnected);
    if (cost) *cost = uint64_t(iMeeting[kForward]->cost) + iMeeting[kBackward]->cost;
    BuildPath();
    if (statistics) {
        statistics->nodesRequested = iNodeLookups;
        statistics->nodesRead = iNodeReads;
        statistics->arcsRequested = iArcLookups;
        statistics->arcsRead = iArcReads;
    }
}

CTECHRouterForProfile::TSearchLabel* CTECHRouterForProfile::Search(TSearchLabel& start, TSearchLabel& end) {
    TSearchLabel* origins[2] = {&start, &end};
    for (int d : {kForward, kBackward}) {
        iOpenSets[d].Clear();
        origins[d]->cost = 0;
        origins[d]->arc = 0;
        origins[d]->settled = false;
        iOpenSets[d].Insert(origins[d]);
    }
    bool active[2] = {true, true};
    uint64_t best = ~uint64_t(0);
    TSearchLabel* meeting = nullptr;
    while (!iOpenSets[kForward].Empty() || !iOpenSets[kBackward].Empty()) {
        TSearchLabel* next[2] = {nullptr, nullptr};
        uint32_t cost[2] = {kNoCost, kNoCost};
        for (int d : {kForward, kBackward}) {
            if (!active[d]) continue;
            next[d] = iOpenSets[d].Next();
            if (next[d]) cost[d] = next[d]->cost;
            if (cost[d] >= best) {
                active[d] = false;
                next[d] = nullptr;
                cost[d] = kNoCost;
            }
        }
        if (!active[kForward] && !active[kBackward]) break;
        // On equal costs the backward direction goes first.
        if (next[kForward] && cost[kForward] < cost[kBackward])
            Settle(kForward, *next[kForward]);
        else if (next[kBackward])
            Settle(kBackward, *next[kBackward]);
        else if (!next[kForward])
            break;  // both open sets hold only passed-over entries
        for (int d : {kForward, kBackward}) {
            if (!next[d]) continue;
            const TSearchLabel* other = Label(1 - d, next[d]->node->reference);
            if (!other || !other->settled) continue;
            const uint64_t total = uint64_t(other->cost) + cost[d];
            if (total < best) {
                best = total;
                meeting = next[d];
            }
        }
    }
    return meeting;
}

const std::vector<CTECHRouterForProfile::TStep>& CTECHRouterForProfile::Steps(TNode& node, bool forward,
                                                                              std::vector<TStep>& scratch) {
    const uint8_t bit = forward ? 1 : 2;
    std::vector<TStep>& steps = node.reference >= 0 ? (forward ? node.outSteps : node.inSteps) : scratch;
    if (node.reference >= 0 && (node.decoded & bit)) return steps;
    steps.clear();
    for (const int64_t reference : forward ? node.out : node.in) {
        const std::shared_ptr<TArc> arc = GetArc(reference, true);
        if (arc) steps.push_back({reference, forward ? arc->to : arc->from, arc->cost});
    }
    if (node.reference >= 0) node.decoded |= bit;
    return steps;
}

void CTECHRouterForProfile::Settle(int direction, TSearchLabel& label) {
    iSettled[direction]++;
    label.settled = true;
    // The label keeps its node alive while other nodes displace it from its cache slot.
    const std::shared_ptr<TNode> node = label.node;
    if (node->cost == kNoCost) return;
    const bool forward = direction == kForward;
    std::vector<TStep> scratch;
    for (const TStep& arc : Steps(*node, forward, scratch)) {
        const int64_t reference = arc.arc;
        const int64_t other = RedirectSplit(arc.node, forward);
        TSearchLabel* target = Label(direction, other);
        if (target && target->settled) continue;
        if (!target) {
            std::shared_ptr<TNode> otherNode = GetNode(other, true);
            if (!otherNode || (otherNode->flags & kClosed)) continue;
            target = &iNodeMaps[direction][other];
            target->node = std::move(otherNode);
        }
        // A node's cost is counted once on a path: going forward when it is entered, going
        // backward when it is left.
        const uint64_t step =
            std::min<uint64_t>(uint64_t(arc.cost) + (forward ? target->node->cost : node->cost), kNoCost);
        const uint64_t cost = uint64_t(label.cost) + step;
        if (cost >= kNoCost) continue;
        if (target->arc != 0 && target->cost <= cost) continue;
        target->cost = uint32_t(cost);
        target->arc = reference;
        iOpenSets[direction].Insert(target);
    }
}

void CTECHRouterForProfile::BuildPath() {
    iPath.clear();
    if (!iMeeting[kForward] || !iMeeting[kBackward]) return;
    // Arcs from the meeting node back to each origin. A walk longer than its map has
    // entries goes round a cycle; an arc that does not end (or start) at the label's node
    // does not belong to it.
    std::vector<int64_t> arcs;
    for (int d : {kForward, kBackward}) {
        const bool forward = d == kForward;
        const size_t first = arcs.size();
        const TSearchLabel* label = iMeeting[d];
        while (label->arc != 0) {
            if (arcs.size() - first >= iNodeMaps[d].size()) throw Result(ErrorCode::Corrupt);
            const std::shared_ptr<TArc> arc = GetArc(label->arc, false);
            if (RedirectSplit(forward ? arc->to : arc->from, forward) != label->node->reference)
                throw Result(ErrorCode::Corrupt);
            arcs.push_back(label->arc);
            label = Label(d, RedirectSplit(forward ? arc->from : arc->to, !forward));
            if (!label) throw Result(ErrorCode::Corrupt);
        }
        if (forward) std::reverse(arcs.begin(), arcs.end());
    }
    for (const int64_t arc : arcs) UnpackArc(arc);
}

void CTECHRouterForProfile::UnpackArc(int64_t reference) {
    // Depth first on an explicit stack: the first sub-arc, then the second.
    struct TStep {
        int64_t arc;
        size_t depth;
    };
    std::vector<TStep> stack{{reference, 0}};
    while (!stack.empty()) {
        const TStep step = stack.back();
        stack.pop_back();
        if (step.depth > kMaxShortcutDepth || iPath.size() >= kMaxPathNodes) throw Result(ErrorCode::Corrupt);
        const std::shared_ptr<TArc> arc = GetArc(step.arc, false);
        if (arc->first != 0) {
            stack.push_back({arc->second, step.depth + 1});
            stack.push_back({arc->first, step.depth + 1});
            continue;
        }
        if (iPath.empty()) iPath.push_back(GetNode(RedirectSplit(arc->from, false), false));
        iPath.push_back(GetNode(RedirectSplit(arc->to, true), false));
    }
}

void CTECHRouterForProfile::CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool,
                                          uint64_t* cost, TRouterStatistics* statistics) {
    if (statistics) *statistics = {};
    ResetSearch();
    // The end is attached second, so that it may lie on a stretch the start has split.
    std::shared_ptr<TNode> from = AttachWaypoint(start, true);
    std::shared_ptr<TNode> to = AttachWaypoint(end, false);
    SearchBetweenNodes(std::move(from), std::move(to), cost, statistics);
}

void CTECHRouterForProfile::ResetSearch() {
    ForgetSearch();
    ClearAttachments();
    // Cached nodes opened for the search are closed again; one read again later comes
    // from the file, closed.
    for (const int64_t reference : iOpened)
        if (reference >= 0)
            if (auto node = iNodeCache.Find(reference)) node->flags |= kClosed;
    iOpened.clear();
    iNodeLookups = iNodeReads = iArcLookups = iArcReads = 0;
}

}  // namespace Router
}  // namespace OrvalisCore
