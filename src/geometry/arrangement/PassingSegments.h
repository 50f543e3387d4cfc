#pragma once
// The segments that pass a row of the grid without an end, a crossing or a touch in it, as
// snap rounding needs them where they pass hot squares of the row: left to right along the
// row (their order does not change while they pass rows untouched), with the sums of their
// weights over any stretch of them, and the last hot square each passed. Neighbours that
// passed the same last square form runs, so a row gives each stretch of segments through a
// hot square the pieces from their last squares, one per run with the run's weight, and
// then their new last square for the whole stretch at once: what a row costs does not grow
// with how many segments pass it.
//
// A sequence is a treap (a binary search tree balanced by random priorities) over nodes
// numbered by segment, kept by TPassingNodes for all sequences: each operation takes
// O(log n) expected time for n segments, whatever the segments (the priorities are drawn
// for each rounding). Places in a sequence are counted from 0.
//
// Failures: none but std::bad_alloc (when the nodes are made).

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

namespace OrvalisCore {

class TPassingNodes {
public:
    static constexpr uint32_t kNil = UINT32_MAX;

    // Nodes for segments 0 to count - 1, none in a sequence.
    TPassingNodes(size_t count, std::pmr::memory_resource* memory);

    bool Contains(uint32_t segment) const { return iNodes[segment].size != 0; }

private:
    friend class TPassingSequence;
    struct TNode {
        uint32_t left = kNil, right = kNil, parent = kNil;
        uint32_t priority = 0;
        uint32_t size = 0;   // nodes in the subtree; 0 for a segment in no sequence
        uint32_t heads = 0;  // heads of runs in the subtree
        uint32_t tail = 0;   // for the head of a run, the run's last hot square
        bool head = false;
        int64_t weight = 0;
        int64_t sum = 0;  // of the weights in the subtree
    };
    std::pmr::vector<TNode> iNodes;
};

// One sequence of segments; the first is always the head of a run.
class TPassingSequence {
public:
    explicit TPassingSequence(TPassingNodes& nodes) : iNodes(nodes.iNodes) {}

    size_t Size() const { return Size(iRoot); }

    // How many segments from the first on satisfy `holds` (true for a first stretch of the
    // sequence and false after it).
    template <class THolds>
    size_t CountWhile(THolds&& holds) const {
        size_t count = 0;
        for (uint32_t t = iRoot; t != kNil;) {
            if (holds(t)) {
                count += Size(Node(t).left) + 1;
                t = Node(t).right;
            } else {
                t = Node(t).left;
            }
        }
        return count;
    }

    // Puts the segment, with its weight and last hot square, before the first segment it
    // comes before (before(a, b): segment a comes before segment b).
    template <class TBefore>
    void Insert(uint32_t segment, int64_t weight, uint32_t tail, TBefore&& before) {
        InsertAt(CountWhile([&](uint32_t t) { return before(t, segment); }), segment, weight, tail);
    }

    // Takes the segment out; returns its last hot square.
    uint32_t Remove(uint32_t segment);

    // The sum of the weights of the segments at places [from, to).
    int64_t Sum(size_t from, size_t to) const { return from < to ? Prefix(to) - Prefix(from) : 0; }

    // Calls visit(last hot square, sum of weights) for each run's part among places
    // [from, to), in order.
    template <class TVisit>
    void ForEachRun(size_t from, size_t to, TVisit&& visit) const {
        if (from >= to) return;
        size_t number = HeadsBefore(from + 1);  // the run of `from` is the number-th
        size_t at = from;
        uint32_t tail = Node(HeadNumbered(number - 1, nullptr)).tail;
        for (;;) {
            size_t next = Size();
            uint32_t head = kNil;
            if (number < Heads()) head = HeadNumbered(number, &next);
            const size_t end = next < to ? next : to;
            visit(tail, Sum(at, end));
            if (end == to) return;
            at = next;
            tail = Node(head).tail;
            ++number;
        }
    }

    // Gives the segments at places [from, to) the last hot square `tail`.
    void Assign(size_t from, size_t to, uint32_t tail);

private:
    static constexpr uint32_t kNil = TPassingNodes::kNil;
    using TNode = TPassingNodes::TNode;

    TNode& Node(uint32_t t) { return iNodes[t]; }
    const TNode& Node(uint32_t t) const { return iNodes[t]; }
    size_t Size(uint32_t t) const { return t == kNil ? 0 : iNodes[t].size; }
    size_t Heads() const { return iRoot == kNil ? 0 : iNodes[iRoot].heads; }

    void Pull(uint32_t t);
    void PullUp(uint32_t t);  // t and its ancestors
    void Split(uint32_t t, size_t count, uint32_t& first, uint32_t& rest);
    uint32_t Merge(uint32_t first, uint32_t rest);
    void InsertAt(size_t place, uint32_t segment, int64_t weight, uint32_t tail);
    size_t Place(uint32_t t) const;
    uint32_t At(size_t place) const;
    // What own(node) gives, summed over the segments at places [0, place) (subtree(node) of a
    // whole subtree).
    template <class TOwn, class TSubtree>
    auto Before(size_t place, TOwn own, TSubtree subtree) const;
    int64_t Prefix(size_t count) const;
    size_t HeadsBefore(size_t place) const;                     // heads at places [0, place)
    uint32_t HeadNumbered(size_t number, size_t* place) const;  // the number-th head (from 0), and its place
    uint32_t TailAt(size_t place) const;                        // the last hot square of the segment at the place
    void SetHead(uint32_t t, bool head, uint32_t tail);

    std::pmr::vector<TNode>& iNodes;
    uint32_t iRoot = kNil;
};

}  // namespace OrvalisCore
