// The search of the contraction-hierarchy router: a bidirectional Dijkstra search that
// only climbs the hierarchy from either end, meeting at the node of the cheapest sum,
// then the path of predecessor arcs from both sides with its shortcuts unpacked into the
// road arcs they stand for.

#include <algorithm>
#include <memory>
#include <span>

#include "base/Result.h"
#include "routing/routers/ContractionHierarchyRouter.h"
#include "routing/routers/RouterStatistics.h"

namespace OrvalisCore {
namespace Router {
namespace {

constexpr uint32_t kNoCost = 0xFFFFFFFF;
constexpr int kForward = 0;
constexpr int kBackward = 1;
// Shortcuts nest as deep as the hierarchy has levels; a real one has a few hundred at most.
// Deeper nesting, or more road arcs than any route holds, is a damaged (cyclic) network.
constexpr size_t kMaxShortcutDepth = 1 << 12;
constexpr size_t kMaxUnpackSteps = 1 << 20;

// Starts loading the fields of an arc that unpacking reads (all of them but its geometry's).
void PrefetchArc(const CContractionHierarchyRouterForProfile::TArc* arc) {
    for (size_t line = 0; line < sizeof(*arc); line += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(arc) + line);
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

uint32_t CContractionHierarchyRouterForProfile::AddSearchNode(int64_t reference, size_t slot) {
    const uint32_t index = uint32_t(iSearchNodeCount++);
    if (index == iSearchNodes.size()) iSearchNodes.emplace_back();
    iSearchNodes[index] = {reference, {}};
    iSearchTable.InsertAt(slot, reference, index);
    for (TOpenSet& open : iOpenSets) open.Grow(iSearchNodeCount);
    return index;
}

const CContractionHierarchyRouterForProfile::TNode& CContractionHierarchyRouterForProfile::Decoded(TNode& node) {
    if (node.decoded) return node;
    // Into the node's room when the arcs fit (a node read from the map has room for all).
    TNeighbour* into = node.arcs.size() <= node.room ? reinterpret_cast<TNeighbour*>(&node + 1) : nullptr;
    if (!into) node.spilled.clear();
    uint32_t count = 0;
    const int64_t here = node.reference;
    // The look-ups overlap: the arcs' buckets are all loaded first.
    for (const int64_t reference : node.arcs)
        if (reference >= kTemporaryArcs) iArcCache.PrefetchBucket(reference);
    for (const int64_t reference : node.arcs) {
        // Copied from at once: reading the next arc may take this one out of the cache.
        const TArc* arc = KeptArc(reference, true)->get();
        if (!arc || arc->cost == kNoCost) continue;
        const int64_t other = arc->start == here ? arc->end : arc->start;
        uint8_t directions = 3;
        // A one-way road is passed from its tail: this node forwards, the other one backwards.
        if (arc->featureInfo.OneWay()) {
            const bool wrongWay = arc->featureInfo.WrongWay();
            directions = uint8_t((wrongWay == (here == arc->end) ? 1 : 0) | (wrongWay == (other == arc->end) ? 2 : 0));
        }
        if (!directions) continue;
        const TNeighbour n{reference, other, arc->restrictions, arc->cost, directions};
        if (into)
            std::construct_at(into + count, n);
        else
            node.spilled.push_back(n);
        ++count;
    }
    node.neighbours = into ? into : node.spilled.data();
    node.neighbourCount = count;
    node.decoded = true;
    return node;
}

namespace {

// Starts loading a cached node and the neighbours of a node of average degree after it.
void PrefetchNodeBlock(const CContractionHierarchyRouterForProfile::TNode* node) {
    using Self = CContractionHierarchyRouterForProfile;
    const char* block = reinterpret_cast<const char*>(node);
    for (size_t line = 0; line < sizeof(Self::TNode) + 6 * sizeof(Self::TNeighbour); line += 64)
        __builtin_prefetch(block + line);
}

}  // namespace

// KnownNode, PrefetchNode and Open are marked inline: called from the search's inner loops,
// GCC otherwise kept them as calls.
inline CContractionHierarchyRouterForProfile::TNode* CContractionHierarchyRouterForProfile::KnownNode(
    uint32_t searchNode) const {
    const TSearchNode& s = iSearchNodes[searchNode];
    return s.nodeKept == iNodeCache.Displaced() + 1 ? s.node : nullptr;
}

CContractionHierarchyRouterForProfile::TNode& CContractionHierarchyRouterForProfile::NodeOf(uint32_t searchNode) {
    if (TNode* known = KnownNode(searchNode)) {
        ++iNodeHits;
        return *known;
    }
    const int64_t reference = iSearchNodes[searchNode].reference;
    TNode* node = KeptNode(reference, false)->get();
    // Temporary nodes are replaced by the next attachment without leaving the cache.
    if (reference >= kTemporaryNodes) {
        iSearchNodes[searchNode].node = node;
        iSearchNodes[searchNode].nodeKept = iNodeCache.Displaced() + 1;
    }
    return *node;
}

inline void CContractionHierarchyRouterForProfile::PrefetchNode(uint32_t searchNode) const {
    if (const TNode* known = KnownNode(searchNode)) return PrefetchNodeBlock(known);
    const int64_t reference = iSearchNodes[searchNode].reference;
    if (const TNodePtr* kept = reference >= kTemporaryNodes ? iNodeCache.FindSlot(reference) : nullptr)
        PrefetchNodeBlock(kept->get());
}

void CContractionHierarchyRouterForProfile::ForgetSearch() {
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
    iPathArcs.clear();
    iPathFrom.clear();
    iPathTemporaries.clear();
    iPathGeometry = false;
}

void CContractionHierarchyRouterForProfile::SearchBetweenNodes(int64_t startNode, int64_t endNode, uint64_t* cost,
                                                               TRouterStatistics* statistics) {
    ForgetSearch();
    for (int d : {kForward, kBackward}) {
        const int64_t reference = d == kForward ? startNode : endNode;
        uint32_t origin = kNoSearchNode;
        const size_t slot = iSearchTable.Probe(reference, origin);
        if (origin == kNoSearchNode) {
            KeptNode(reference, false);  // Result 61 for an origin that names no node
            origin = AddSearchNode(reference, slot);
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

inline void CContractionHierarchyRouterForProfile::Open(int direction, uint32_t searchNode, uint32_t cost) {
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
        const int settling =
            candidate[kForward] != kNoSearchNode && candidateCost[kForward] < candidateCost[kBackward] ? kForward
                                                                                                     : kBackward;
        // The other direction's next node is most likely settled soon: it is loaded meanwhile.
        if (candidate[1 - settling] != kNoSearchNode) PrefetchNode(candidate[1 - settling]);
        if (candidate[settling] != kNoSearchNode) Settle(settling, candidate[settling]);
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
    // Walked where the cache keeps it: decoding its arcs reads arcs, never a node, so
    // nothing displaces it meanwhile.
    TNode& node = NodeOf(searchNode);
    // The direction's next node is most likely settled next: it is loaded while this node
    // is walked (and the one on top once the walk is done).
    if (!open.Empty()) PrefetchNode(open.Top());
    // What a remembered node position is stamped with: the walk reads no node, so the count
    // stays as it is until the walk ends.
    const uint64_t nodesKept = iNodeCache.Displaced() + 1;
    // The arc this node was reached by remembers where the node is, for the next search.
    if (label.predecessor >= 0 && node.reference >= kTemporaryNodes && label.from < iSearchNodeCount)
        if (TNode* before = KnownNode(label.from); before && label.via < before->neighbourCount) {
            TNeighbour& reaching = before->neighbours[label.via];
            if (reaching.node == node.reference) {
                reaching.far = &node;
                reaching.farKept = nodesKept;
            }
        }
    const uint8_t usable = uint8_t(1 << direction);
    const TNode& walked = Decoded(node);
    for (uint32_t i = 0; i < walked.neighbourCount; ++i) {
        TNeighbour& n = walked.neighbours[i];
        if (!(n.directions & usable) || n.arc == iReplacedArcs[0] || n.arc == iReplacedArcs[1]) continue;
        if (label.predecessor >= 0 &&
            (direction == kForward ? TurnIsRestricted(label.predecessorRestrictions, n.restrictions)
                                   : TurnIsRestricted(n.restrictions, label.predecessorRestrictions)))
            continue;
        uint32_t target = kNoSearchNode;
        const size_t slot = iSearchTable.Probe(n.node, target);
        if (target != kNoSearchNode && iSearchNodes[target].labels[direction].Settled()) continue;
        if (target == kNoSearchNode) {
            // Loaded when settled: most nodes reached never are.
            if (!NodeExists(n.node)) continue;
            target = AddSearchNode(n.node, slot);
        }
        TSearchNode& reached = iSearchNodes[target];
        TSearchLabel& t = reached.labels[direction];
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
        t.from = searchNode;
        t.via = i;
        // Loaded for when it is settled, from where this arc remembers it. An arc that does not
        // remember it yet learns it now when the cache holds the node, so that later searches
        // reaching it this way go to it without a look-up; else its bucket is loaded.
        if (n.farKept != nodesKept && n.node >= kTemporaryNodes)
            if (const TNodePtr* kept = iNodeCache.FindSlot(n.node)) {
                n.far = kept->get();
                n.farKept = nodesKept;
            }
        if (n.farKept == nodesKept) {
            reached.node = n.far;
            reached.nodeKept = n.farKept;
            PrefetchNodeBlock(n.far);
        } else {
            iNodeCache.PrefetchBucket(n.node);
        }
        Open(direction, target, t.cost);
    }
    if (!open.Empty()) PrefetchNode(open.Top());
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
    iPathArcs.clear();
    iPathFrom.clear();
    iPathTemporaries.clear();
    iPathGeometry = false;
    if (iMeeting == kNoSearchNode) throw Result(ErrorCode::NotFound);
    // Predecessor arcs from the meeting node back to each origin, each with the node it is
    // travelled from, through the search nodes that reached the next; a walk longer than its
    // map has entries goes round a cycle.
    std::vector<TSearchArc>& arcs = iUnpacking.arcs;
    std::vector<TSearchArc>& side = iUnpacking.side;
    arcs.clear();
    for (int d : {kForward, kBackward}) {
        side.clear();
        uint32_t at = iMeeting;
        while (iSearchNodes[at].labels[d].predecessor >= 0) {
            if (side.size() >= iEntries[d]) throw Result(ErrorCode::Corrupt);
            const TSearchLabel& label = iSearchNodes[at].labels[d];
            const uint32_t next = label.from;
            if (next >= iSearchNodeCount || !iSearchNodes[next].labels[d].Reached()) throw Result(ErrorCode::Corrupt);
            // Forwards the arc leads from the node that reached `at`, backwards from `at`.
            const int64_t here = iSearchNodes[at].reference, there = iSearchNodes[next].reference;
            side.push_back(d == kForward ? TSearchArc{there, label.predecessor, here}
                                         : TSearchArc{here, label.predecessor, there});
            at = next;
        }
        if (d == kForward) std::reverse(side.begin(), side.end());
        arcs.insert(arcs.end(), side.begin(), side.end());
    }
    UnpackArcs(arcs);
}

void CContractionHierarchyRouterForProfile::UnpackArcs(const std::vector<TSearchArc>& arcs) {
    // Level by level: the arcs of a level are looked up together, their cache reads started
    // before any is used so that they overlap, then each shortcut is replaced by its halves,
    // the one leaving the node it is travelled from first. Nesting deeper than any
    // hierarchy, or more arcs than any route, is a damaged (cyclic) network. Only what the
    // unpacking needs is copied out of the cache: taking a count of each road arc's pointer
    // would make every copy wait for the look-ups before it.
    TUnpacking& u = iUnpacking;
    std::vector<TPathPiece>& pieces = u.pieces;
    std::vector<size_t>&level = u.level, &next = u.next;
    pieces.clear();
    level.clear();
    u.steps.clear();
    for (const TSearchArc& a : arcs) {
        level.push_back(pieces.size());
        pieces.push_back({a.from, a.arc, -1, a.to});
    }
    size_t steps = 0;
    // Pointers into the arc cache stay valid while this count is unchanged.
    const uint64_t unchanged = iArcCache.Displaced();
    for (size_t depth = 0; !level.empty(); ++depth) {
        std::vector<int64_t>& wanted = u.wanted;
        wanted.clear();
        for (const size_t i : level) {
            wanted.push_back(pieces[i].first);
            if (pieces[i].second >= 0) wanted.push_back(pieces[i].second);
        }
        steps += wanted.size();
        if (steps > kMaxUnpackSteps || depth > kMaxShortcutDepth) throw Result(ErrorCode::Corrupt);
        // Look-ups in stages: the buckets (for the arcs below the first level started when
        // their shortcut was read), the arcs, then the reading. The halves of a shortcut
        // unpacked before, with nothing displaced from the cache since, are where the
        // shortcut remembers them.
        const bool nothingDisplaced = iArcCache.Displaced() == unchanged;
        if (depth == 0)
            for (const int64_t r : wanted) iArcCache.PrefetchBucket(r);
        u.found.clear();
        for (const size_t i : level) {
            const TArc* shortcut = pieces[i].second >= 0 ? pieces[i].shortcut : nullptr;
            if (nothingDisplaced && shortcut && shortcut->subArcsKept == unchanged + 1) {
                u.found.insert(u.found.end(), {shortcut->subArcs[0], shortcut->subArcs[1]});
                continue;
            }
            for (int half = 0; half < (pieces[i].second >= 0 ? 2 : 1); ++half) {
                const int64_t r = half ? pieces[i].second : pieces[i].first;
                const TArcPtr* slot = r >= kTemporaryArcs ? iArcCache.FindSlot(r) : nullptr;
                if (slot) PrefetchArc(slot->get());
                u.found.push_back(slot ? slot->get() : nullptr);
            }
        }
        // A read may displace what was found: after one, each arc is looked up again.
        u.read.clear();
        for (size_t i = 0; i < wanted.size(); ++i) {
            TArc* arc = u.found[i];
            if (arc && iArcCache.Displaced() == unchanged)
                ++iArcHits;
            else
                arc = KeptArc(wanted[i], false)->get();
            const bool shortcut = arc->IsShortcut();
            if (shortcut && arc->roadSteps.Empty()) {
                if (arc->subArcsKept == unchanged + 1) {
                    PrefetchArc(arc->subArcs[0]);
                    PrefetchArc(arc->subArcs[1]);
                } else {
                    iArcCache.PrefetchBucket(arc->firstSubArc);
                    iArcCache.PrefetchBucket(arc->secondSubArc);
                }
            }
            u.read.push_back({wanted[i], arc->start, arc->end, arc->firstSubArc, arc->secondSubArc, arc, shortcut});
        }
        // Each shortcut of the level above remembers its halves, read with nothing displaced
        // since it was (temporary arcs, which go without being displaced, excepted).
        if (iArcCache.Displaced() == unchanged) {
            size_t half = 0;
            for (const size_t i : level) {
                TArc* shortcut = pieces[i].second >= 0 ? pieces[i].shortcut : nullptr;
                if (shortcut && pieces[i].first >= kTemporaryArcs && pieces[i].second >= kTemporaryArcs) {
                    shortcut->subArcs[0] = u.read[half].kept;
                    shortcut->subArcs[1] = u.read[half + 1].kept;
                    shortcut->subArcsKept = unchanged + 1;
                }
                half += pieces[i].second >= 0 ? 2 : 1;
            }
        }
        next.clear();
        size_t at = 0;
        // A piece of the next level, a road arc, or the road arcs a shortcut kept.
        auto fill = [&](TPathPiece& piece, const TUnpackedArc& arc) {
            if (!arc.shortcut) {
                piece.first = arc.reference;
                return;
            }
            // The shortcut's entry is still where it was found while nothing has been displaced.
            const std::vector<TRoadStep>* kept =
                arc.reference >= kTemporaryArcs && iArcCache.Displaced() == unchanged ? &arc.kept->roadSteps.Steps()
                                                                                     : nullptr;
            if (kept && !kept->empty() && kept->front().from == piece.from) {
                piece.stepsFirst = u.steps.size();
                piece.stepCount = kept->size();
                u.steps.insert(u.steps.end(), kept->begin(), kept->end());
                return;
            }
            piece.first = arc.first;
            piece.second = arc.second;
            piece.shortcut = arc.kept;
            next.push_back(size_t(&piece - pieces.data()));
        };
        for (const size_t i : level) {
            if (pieces[i].second < 0) {
                // An arc of the search: it joins the nodes it was found between.
                const TUnpackedArc& arc = u.read[at++];
                const int64_t from = pieces[i].from, to = pieces[i].to;
                if (!(arc.start == from && arc.end == to) && !(arc.end == from && arc.start == to))
                    throw Result(ErrorCode::Corrupt);
                fill(pieces[i], arc);
                continue;
            }
            const TUnpackedArc* x = &u.read[at++];
            const TUnpackedArc* y = &u.read[at++];
            const int64_t from = pieces[i].from;
            pieces[i].unpacked = true;
            if (x->start != from && x->end != from) std::swap(x, y);
            if (x->start != from && x->end != from) continue;  // neither touches: nothing
            const int64_t middle = x->start == from ? x->end : x->start;
            pieces[i].halves = pieces.size();
            pieces.push_back({from, 0, -1});
            pieces.push_back({middle, 0, -1});
            fill(pieces[pieces.size() - 2], *x);
            fill(pieces.back(), *y);
        }
        std::swap(level, next);
    }
    // The road arcs in order: the pieces of the search's arcs, each unpacked depth first.
    auto appendRoadArc = [&](int64_t arc, int64_t from) {
        // A temporary arc is kept now: the next attachment replaces it.
        if (arc < kTemporaryArcs) iPathTemporaries.emplace_back(iPathArcs.size(), iTemporaryArcs[size_t(arc)]);
        iPathArcs.push_back(arc);
        iPathFrom.push_back(from);
    };
    std::vector<size_t>& stack = u.stack;
    stack.clear();
    u.firstOfArc.assign(arcs.size() + 1, 0);
    for (size_t top = arcs.size(); top-- > 0;) stack.push_back(top);
    while (!stack.empty()) {
        const size_t at = stack.back();
        const TPathPiece& p = pieces[at];
        stack.pop_back();
        if (at < arcs.size()) u.firstOfArc[at] = iPathArcs.size();
        if (p.stepCount) {
            for (size_t i = p.stepsFirst; i < p.stepsFirst + p.stepCount; ++i)
                appendRoadArc(u.steps[i].arc, u.steps[i].from);
            continue;
        }
        if (p.unpacked) {
            if (p.halves) {
                stack.push_back(p.halves + 1);
                stack.push_back(p.halves);
            }
            continue;
        }
        appendRoadArc(p.first, p.from);
    }
    u.firstOfArc[arcs.size()] = iPathArcs.size();
    KeepRoadSteps(arcs);
}

void CContractionHierarchyRouterForProfile::KeepRoadSteps(const std::vector<TSearchArc>& arcs) {
    // Each shortcut of the search's path unpacked just now keeps its road arcs, when it is
    // still cached (a look-up without a read), they hold no temporary arc, which the next
    // attachment replaces, and the router's budget has room for them.
    const TUnpacking& u = iUnpacking;
    for (size_t t = 0; t < arcs.size(); ++t) {
        const size_t first = u.firstOfArc[t], count = u.firstOfArc[t + 1] - first;
        if (!u.pieces[t].unpacked || arcs[t].arc < kTemporaryArcs || !count || count > kMaxRoadSteps) continue;
        const std::span<const int64_t> roadArcs(iPathArcs.data() + first, count);
        if (std::any_of(roadArcs.begin(), roadArcs.end(), [](int64_t r) { return r < kTemporaryArcs; })) continue;
        if (RoadStepsKept() + count > iRoadStepBudget) continue;
        const TArcPtr* slot = iArcCache.FindSlot(arcs[t].arc);
        if (!slot || !(*slot)->roadSteps.Empty()) continue;
        (*slot)->roadSteps.Keep(iRoadStepsKept, count, [&](std::vector<TRoadStep>& steps) {
            for (size_t i = first; i < first + count; ++i) steps.push_back({iPathArcs[i], iPathFrom[i]});
        });
    }
}

const std::vector<CContractionHierarchyRouterForProfile::TPathArc>& CContractionHierarchyRouterForProfile::Path() {
    if (!iPathGeometry) {
        // Into a new list: a road that cannot be read leaves the path as it was.
        std::vector<TPathArc> path;
        path.reserve(iPathArcs.size());
        auto temporary = iPathTemporaries.begin();
        for (size_t i = 0; i < iPathArcs.size(); ++i) {
            TArcPtr arc;
            if (temporary != iPathTemporaries.end() && temporary->first == i) arc = (temporary++)->second;
            if (!arc) arc = GetArc(iPathArcs[i], false);
            path.push_back(MakePathArc(std::move(arc), GetNode(iPathFrom[i], false)));
        }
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
