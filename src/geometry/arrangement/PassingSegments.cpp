/*
 * Keeps segments in left-to-right order in trees whose nodes sit in one array indexed by segment.
 * Queries descend from the root by subtree counts, or climb the parent links from a segment to its
 * place. Insertion cuts the tree in two and merges the parts round the new node, while removal
 * merges the node's subtrees into its place; totals are rebuilt from the children upwards. A last
 * square is stored at the head of its run alone, so each change first makes the segment after it a
 * head with the square it had.
 */
#include "geometry/arrangement/PassingSegments.h"

#include <atomic>

#include "base/RandomSeed.h"

namespace OrvalisCore {

namespace {

// A new seed for each set of nodes: the trees' shapes depend on no input.
uint64_t NextSeed() {
    static std::atomic<uint64_t> count{0};
    // Relaxed order is enough: fetch_add alone gives concurrent callers different counts, and no
    // other memory depends on the counter.
    return MixBits(ProcessRandomSeed() + 0x9e3779b97f4a7c15u * count.fetch_add(1, std::memory_order_relaxed));
}

}  // namespace

TPassingNodes::TPassingNodes(size_t count, std::pmr::memory_resource* memory) : iNodes(count, TNode{}, memory) {
    const uint64_t seed = NextSeed();
    for (size_t i = 0; i < count; ++i) iNodes[i].priority = uint32_t(MixBits(seed + 0x9e3779b97f4a7c15u * i) >> 32);
}

// The children's totals must be right already. It links the children to t but leaves t's own
// parent to the caller.
void TPassingSequence::Pull(uint32_t t) {
    TNode& n = Node(t);
    n.size = 1;
    n.heads = n.head ? 1 : 0;
    n.sum = n.weight;
    for (const uint32_t child : {n.left, n.right}) {
        if (child == kNil) continue;
        const TNode& c = Node(child);
        n.size += c.size;
        n.heads += c.heads;
        n.sum += c.sum;
        Node(child).parent = t;
    }
}

void TPassingSequence::PullUp(uint32_t t) {
    for (; t != kNil; t = Node(t).parent) Pull(t);
}

// Cuts the subtree so that `first` holds its first `count` nodes and `rest` the others. With 3
// nodes on the left and a count of 5, t is the fourth and goes to `first`, and 5 - 3 - 1 = 1 more
// comes from its right.
void TPassingSequence::Split(uint32_t t, size_t count, uint32_t& first, uint32_t& rest) {
    if (t == kNil) {
        first = rest = kNil;
        return;
    }
    TNode& n = Node(t);
    const size_t left = Size(n.left);
    if (count <= left) {
        uint32_t leftRest;
        Split(n.left, count, first, leftRest);
        Node(t).left = leftRest;
        Pull(t);
        rest = t;
    } else {
        uint32_t rightFirst;
        Split(n.right, count - left - 1, rightFirst, rest);
        Node(t).right = rightFirst;
        Pull(t);
        first = t;
    }
    if (first != kNil) Node(first).parent = kNil;
    if (rest != kNil) Node(rest).parent = kNil;
}

// Every node of `first` must come before those of `rest`. The root with the higher priority stays
// on top, which keeps the expected depth logarithmic.
uint32_t TPassingSequence::Merge(uint32_t first, uint32_t rest) {
    if (first == kNil) return rest;
    if (rest == kNil) return first;
    if (Node(first).priority > Node(rest).priority) {
        Node(first).right = Merge(Node(first).right, rest);
        Pull(first);
        Node(first).parent = kNil;
        return first;
    }
    Node(rest).left = Merge(first, Node(rest).left);
    Pull(rest);
    Node(rest).parent = kNil;
    return rest;
}

size_t TPassingSequence::Place(uint32_t t) const {
    size_t place = Size(Node(t).left);
    // Only a step up from a right child passes nodes that lie before t: the parent and its left
    // subtree.
    for (uint32_t parent = Node(t).parent; parent != kNil; t = parent, parent = Node(t).parent)
        if (Node(parent).right == t) place += Size(Node(parent).left) + 1;
    return place;
}

// Needs place < Size(), as the descent has no check for a missing child.
uint32_t TPassingSequence::At(size_t place) const {
    uint32_t t = iRoot;
    for (;;) {
        const size_t left = Size(Node(t).left);
        if (place == left) return t;
        if (place < left) {
            t = Node(t).left;
        } else {
            place -= left + 1;
            t = Node(t).right;
        }
    }
}

template <class TOwn, class TSubtree>
auto TPassingSequence::Before(size_t place, TOwn own, TSubtree subtree) const {
    decltype(own(TNode{})) total{};
    for (uint32_t t = iRoot; t != kNil && place > 0;) {
        const TNode& n = Node(t);
        const size_t left = Size(n.left);
        if (place <= left) {
            t = n.left;
            continue;
        }
        // Going right leaves this node and its whole left subtree before the place, so both count
        // in one step.
        total += own(n) + (n.left == kNil ? 0 : subtree(Node(n.left)));
        place -= left + 1;
        t = n.right;
    }
    return total;
}

int64_t TPassingSequence::Prefix(size_t count) const {
    return Before(
        count, [](const TNode& n) { return n.weight; }, [](const TNode& n) { return n.sum; });
}

size_t TPassingSequence::HeadsBefore(size_t place) const {
    return Before(
        place, [](const TNode& n) { return size_t(n.head ? 1 : 0); }, [](const TNode& n) { return size_t(n.heads); });
}

// Needs number < Heads(); `before` counts the nodes left of the subtree being searched.
uint32_t TPassingSequence::HeadNumbered(size_t number, size_t* place) const {
    size_t before = 0;
    for (uint32_t t = iRoot;;) {
        const TNode& n = Node(t);
        const size_t leftHeads = n.left == kNil ? 0 : Node(n.left).heads;
        if (number < leftHeads) {
            t = n.left;
            continue;
        }
        if (n.head && number == leftHeads) {
            if (place) *place = before + Size(n.left);
            return t;
        }
        number -= leftHeads + (n.head ? 1 : 0);
        before += Size(n.left) + 1;
        t = n.right;
    }
}

// The last head at or before the place holds the square. With heads at 0 and 3, place 4 has two
// heads up to it, so head number 1, at place 3, answers.
uint32_t TPassingSequence::TailAt(size_t place) const {
    return Node(HeadNumbered(HeadsBefore(place + 1) - 1, nullptr)).tail;
}

void TPassingSequence::SetHead(uint32_t t, bool head, uint32_t tail) {
    TNode& n = Node(t);
    n.tail = tail;
    if (n.head == head) return;
    n.head = head;
    // Adding uint32_t(-1) wraps round and so subtracts one.
    for (; t != kNil; t = Node(t).parent) Node(t).heads += head ? 1 : uint32_t(-1);
}

void TPassingSequence::InsertAt(size_t place, uint32_t segment, int64_t weight, uint32_t tail) {
    // The segment that will follow it keeps its run's last square: where it headed no run,
    // it heads one now.
    if (place < Size()) {
        const uint32_t next = At(place);
        // This must precede the insertion, after which TailAt would find the new segment's square.
        if (!Node(next).head) SetHead(next, true, TailAt(place));
    }
    TNode& n = Node(segment);
    n.left = n.right = n.parent = kNil;
    n.head = true;
    n.tail = tail;
    n.weight = weight;
    Pull(segment);
    uint32_t first, rest;
    Split(iRoot, place, first, rest);
    iRoot = Merge(Merge(first, segment), rest);
}

uint32_t TPassingSequence::Remove(uint32_t segment) {
    const size_t place = Place(segment);
    const uint32_t tail = TailAt(place);
    // The next segment in its run heads the rest of the run.
    if (Node(segment).head && place + 1 < Size()) {
        const uint32_t next = At(place + 1);
        if (!Node(next).head) SetHead(next, true, tail);
    }
    // Its subtrees merged take its place.
    const TNode& n = Node(segment);
    const uint32_t parent = n.parent;
    const uint32_t merged = Merge(n.left, n.right);
    // Merge returns a lone subtree untouched, its parent still the removed segment.
    if (merged != kNil) Node(merged).parent = parent;
    if (parent == kNil) {
        iRoot = merged;
    } else {
        (Node(parent).left == segment ? Node(parent).left : Node(parent).right) = merged;
        PullUp(parent);
    }
    // Size 0 marks the segment as in no sequence; its priority stays for a later insertion.
    Node(segment) = TNode{.priority = Node(segment).priority};
    return tail;
}

// With heads at 0, 4 and 6 of 8 segments, assigning [2, 5) makes 5 a head with the square of 4,
// clears 4 and makes 2 a head, leaving heads at 0, 2, 5 and 6.
void TPassingSequence::Assign(size_t from, size_t to, uint32_t tail) {
    if (from >= to) return;
    // The segment after the stretch keeps its run's last square.
    if (to < Size()) {
        const uint32_t next = At(to);
        if (!Node(next).head) SetHead(next, true, TailAt(to));
    }
    // The runs that start inside the stretch end, and one run covers it.
    const size_t before = HeadsBefore(from + 1);
    while (before < Heads()) {
        size_t place;
        // The number stays the same, since clearing a head moves the next one down to it.
        const uint32_t head = HeadNumbered(before, &place);
        if (place >= to) break;
        SetHead(head, false, 0);
    }
    SetHead(At(from), true, tail);
}

}  // namespace OrvalisCore
