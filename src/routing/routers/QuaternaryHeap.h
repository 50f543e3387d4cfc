#pragma once
// An indexed 4-ary min-heap of node indexes keyed by costs, with decrease-key: the open
// set of searches over flat node arrays. Four children per item keep the heap shallow and
// a sift-down reads one cache line of items; a position per node finds an item to lower or
// remove without a search. TQuaternaryHeap keys by 32-bit costs (equal costs in whichever
// order the heap puts them); a search that must take equal costs in the order they came
// keys by a 64-bit cost and sequence number.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvalisCore {
namespace Router {

template <class TKey>
class TQuaternaryHeapOf {
public:
    static constexpr uint32_t kAbsent = 0xFFFFFFFF;

    // Empties the heap for nodes 0 to nodeCount - 1.
    void Reset(size_t nodeCount) {
        iPosition.assign(nodeCount, kAbsent);
        iItems.clear();
    }
    // Empties the heap, touching only the nodes in it, and keeps room for nodeCount nodes:
    // for searches that number their nodes as they reach them.
    void Clear() {
        for (const TItem& item : iItems) iPosition[item.node] = kAbsent;
        iItems.clear();
    }
    void Grow(size_t nodeCount) {
        if (iPosition.size() < nodeCount) iPosition.resize(nodeCount, kAbsent);
    }
    bool Empty() const { return iItems.empty(); }
    size_t Size() const { return iItems.size(); }
    bool Contains(uint32_t node) const { return iPosition[node] != kAbsent; }
    // The key of a node in the heap.
    TKey Key(uint32_t node) const { return iItems[iPosition[node]].key; }
    // The node of the least key, and that key; the heap must not be empty.
    uint32_t Top() const { return iItems.front().node; }
    TKey TopKey() const { return iItems.front().key; }

    // Adds a node that is not in the heap.
    void Push(uint32_t node, TKey key) {
        iItems.push_back({key, node});
        iPosition[node] = uint32_t(iItems.size() - 1);
        SiftUp(iItems.size() - 1);
    }
    // Lowers the key of a node in the heap (a key that is not lower changes nothing).
    void Lower(uint32_t node, TKey key) {
        const size_t i = iPosition[node];
        if (key >= iItems[i].key) return;
        iItems[i].key = key;
        SiftUp(i);
    }
    // Takes out a node of the least key (of equal keys, whichever the heap's order puts first).
    uint32_t Pop() {
        const uint32_t node = iItems.front().node;
        RemoveAt(0);
        return node;
    }
    // Takes a node in the heap out.
    void Remove(uint32_t node) { RemoveAt(iPosition[node]); }

private:
    struct TItem {
        TKey key;
        uint32_t node;
    };

    void RemoveAt(size_t i) {
        iPosition[iItems[i].node] = kAbsent;
        const TItem last = iItems.back();
        iItems.pop_back();
        if (i == iItems.size()) return;
        iItems[i] = last;
        iPosition[last.node] = uint32_t(i);
        if (i > 0 && last.key < iItems[(i - 1) / 4].key)
            SiftUp(i);
        else
            SiftDown(i);
    }
    void Place(size_t i, const TItem& item) {
        iItems[i] = item;
        iPosition[item.node] = uint32_t(i);
    }
    void SiftUp(size_t i) {
        const TItem item = iItems[i];
        while (i > 0) {
            const size_t parent = (i - 1) / 4;
            if (item.key >= iItems[parent].key) break;
            Place(i, iItems[parent]);
            i = parent;
        }
        Place(i, item);
    }
    void SiftDown(size_t i) {
        const TItem item = iItems[i];
        const size_t count = iItems.size();
        for (;;) {
            const size_t first = 4 * i + 1;
            if (first >= count) break;
            // The first of the smallest children.
            size_t least = first;
            const size_t end = first + 4 < count ? first + 4 : count;
            for (size_t c = first + 1; c < end; ++c)
                if (iItems[c].key < iItems[least].key) least = c;
            if (iItems[least].key >= item.key) break;
            Place(i, iItems[least]);
            i = least;
        }
        Place(i, item);
    }

    std::vector<uint32_t> iPosition;  // per node: its item's index, or kAbsent
    std::vector<TItem> iItems;
};

using TQuaternaryHeap = TQuaternaryHeapOf<uint32_t>;

}  // namespace Router
}  // namespace OrvalisCore
