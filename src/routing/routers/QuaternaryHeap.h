#pragma once
// A 4-ary min-heap of items keyed by costs: the open set of the searches. Four children per
// item keep the heap shallow and a sift-down reads one cache line of items. Where the heap
// keeps each item's position, so that an item can be lowered or removed without a search,
// is a policy:
// - TPositionArray: a dense array indexed by node number (searches over flat node arrays);
// - TPositionInLabel: a field of the label the item points at (labels already in cache);
// - TNoPosition: nowhere, for searches that insert a lowered node again and pass over its
//   older item when it comes up.
// Equal keys leave in whichever order the heap puts them; a search that must take equal
// costs in the order they came keys by a 64-bit cost above a running count.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvalisCore {
namespace Router {

inline constexpr uint32_t kHeapAbsent = 0xFFFFFFFF;

// Positions of nodes 0 to n - 1 in a dense array, kHeapAbsent for a node not in the heap.
class TPositionArray {
public:
    using THandle = uint32_t;
    void Reset(size_t nodeCount) { iPosition.assign(nodeCount, kHeapAbsent); }
    void Grow(size_t nodeCount) {
        if (iPosition.size() < nodeCount) iPosition.resize(nodeCount, kHeapAbsent);
    }
    bool Contains(uint32_t node) const { return iPosition[node] != kHeapAbsent; }
    uint32_t Get(uint32_t node) const { return iPosition[node]; }
    void Set(uint32_t node, uint32_t position) { iPosition[node] = position; }
    void Forget(uint32_t node) { iPosition[node] = kHeapAbsent; }

private:
    std::vector<uint32_t> iPosition;
};

// Positions written into a field of the labels; a label's field is stale once it has left
// the heap.
template <class TLabel, uint32_t TLabel::*Field>
struct TPositionInLabel {
    using THandle = TLabel*;
    static uint32_t Get(const TLabel* label) { return label->*Field; }
    static void Set(TLabel* label, uint32_t position) { label->*Field = position; }
    static void Forget(TLabel*) {}
};

// No positions: items are only pushed and popped.
template <class THandleType>
struct TNoPosition {
    using THandle = THandleType;
    static void Set(THandle, uint32_t) {}
    static void Forget(THandle) {}
};

template <class TKey, class TPositions = TPositionArray>
class TQuaternaryHeapOf {
public:
    using THandle = typename TPositions::THandle;
    static constexpr uint32_t kAbsent = kHeapAbsent;

    bool Empty() const { return iItems.empty(); }
    size_t Size() const { return iItems.size(); }
    // The item of the least key, and that key; the heap must not be empty.
    THandle Top() const { return iItems.front().node; }
    TKey TopKey() const { return iItems.front().key; }
    // The least of the top's children, which leaves next unless an item of a lower key comes
    // in: a hint of what to fetch ahead. The heap must hold two items.
    THandle Second() const { return iItems[LeastChild(0)].node; }

    // Adds a node that is not in the heap.
    void Push(THandle node, TKey key) {
        iItems.push_back({key, node});
        SiftUp(iItems.size() - 1, {key, node});
    }
    // Takes out an item of the least key.
    THandle Pop() {
        const THandle node = iItems.front().node;
        RemoveAt(0);
        return node;
    }
    // Empties the heap, touching only the items in it; the storage is kept.
    void Clear() {
        for (const TItem& item : iItems) iPositions.Forget(item.node);
        iItems.clear();
    }

    // With positions kept: takes a node in the heap out.
    void Remove(THandle node) { RemoveAt(iPositions.Get(node)); }
    // With positions kept: lowers the key of a node in the heap (a key that is not lower
    // changes nothing).
    void Lower(THandle node, TKey key) {
        const size_t i = iPositions.Get(node);
        if (key >= iItems[i].key) return;
        SiftUp(i, {key, node});
    }
    // With positions kept: the key of a node in the heap.
    TKey Key(THandle node) const { return iItems[iPositions.Get(node)].key; }

    // With a position array: empties the heap for nodes 0 to nodeCount - 1.
    void Reset(size_t nodeCount) {
        iPositions.Reset(nodeCount);
        iItems.clear();
    }
    // With a position array: keeps room for nodeCount nodes, for searches that number their
    // nodes as they reach them.
    void Grow(size_t nodeCount) { iPositions.Grow(nodeCount); }
    bool Contains(uint32_t node) const { return iPositions.Contains(node); }

    // Visits every item's key in the heap's storage order; f may change a key as long as the
    // order of all keys stays the same (renumbering a running count).
    template <class F>
    void ForEachKey(F f) {
        for (TItem& item : iItems) f(item.node, item.key);
    }

private:
    struct TItem {
        TKey key;
        THandle node;
    };

    void RemoveAt(size_t i) {
        iPositions.Forget(iItems[i].node);
        const TItem last = iItems.back();
        iItems.pop_back();
        if (i == iItems.size()) return;
        if (i > 0 && last.key < iItems[(i - 1) / 4].key)
            SiftUp(i, last);
        else
            SiftDown(i, last);
    }
    void Place(size_t i, const TItem& item) {
        iItems[i] = item;
        iPositions.Set(item.node, uint32_t(i));
    }
    // Puts item at i or above, moving down the parents of a greater key.
    void SiftUp(size_t i, TItem item) {
        while (i > 0) {
            const size_t parent = (i - 1) / 4;
            if (item.key >= iItems[parent].key) break;
            Place(i, iItems[parent]);
            i = parent;
        }
        Place(i, item);
    }
    // The first of the children of i with the least key; i must have a child.
    size_t LeastChild(size_t i) const {
        const size_t first = 4 * i + 1;
        const size_t end = first + 4 < iItems.size() ? first + 4 : iItems.size();
        size_t least = first;
        for (size_t c = first + 1; c < end; ++c)
            if (iItems[c].key < iItems[least].key) least = c;
        return least;
    }
    // Puts item at i or below, moving up the first of the least children while it is less.
    void SiftDown(size_t i, TItem item) {
        for (;;) {
            if (4 * i + 1 >= iItems.size()) break;
            const size_t least = LeastChild(i);
            if (iItems[least].key >= item.key) break;
            Place(i, iItems[least]);
            i = least;
        }
        Place(i, item);
    }

    [[no_unique_address]] TPositions iPositions;
    std::vector<TItem> iItems;
};

using TQuaternaryHeap = TQuaternaryHeapOf<uint32_t>;

}  // namespace Router
}  // namespace OrvalisCore
