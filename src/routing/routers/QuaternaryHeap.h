#pragma once
// An indexed 4-ary min-heap of node indexes keyed by 32-bit costs, with decrease-key: the
// open set of searches over flat node arrays. Four children per item keep the heap shallow
// and a sift-down reads one cache line of items; a position per node (sized once per
// search) finds an item to lower without a search.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvalisCore {
namespace Router {

class TQuaternaryHeap {
public:
    static constexpr uint32_t kAbsent = 0xFFFFFFFF;

    // Empties the heap for nodes 0 to nodeCount - 1.
    void Reset(size_t nodeCount) {
        iPosition.assign(nodeCount, kAbsent);
        iItems.clear();
    }
    bool Empty() const { return iItems.empty(); }
    size_t Size() const { return iItems.size(); }
    bool Contains(uint32_t node) const { return iPosition[node] != kAbsent; }
    // The key of a node in the heap.
    uint32_t Key(uint32_t node) const { return KeyOf(iItems[iPosition[node]]); }

    // Adds a node that is not in the heap.
    void Push(uint32_t node, uint32_t key) {
        iItems.push_back(Item(node, key));
        iPosition[node] = uint32_t(iItems.size() - 1);
        SiftUp(iItems.size() - 1);
    }
    // Lowers the key of a node in the heap (a key that is not lower changes nothing).
    void Lower(uint32_t node, uint32_t key) {
        const size_t i = iPosition[node];
        if (key >= KeyOf(iItems[i])) return;
        iItems[i] = Item(node, key);
        SiftUp(i);
    }
    // Takes out a node of the least key (of equal keys, whichever the heap's order puts first).
    uint32_t Pop() {
        const uint32_t node = NodeOf(iItems.front());
        iPosition[node] = kAbsent;
        const uint64_t last = iItems.back();
        iItems.pop_back();
        if (!iItems.empty()) {
            iItems.front() = last;
            iPosition[NodeOf(last)] = 0;
            SiftDown(0);
        }
        return node;
    }

private:
    // The node in the low 32 bits, the key in the high ones.
    static uint64_t Item(uint32_t node, uint32_t key) { return uint64_t(key) << 32 | node; }
    static uint32_t NodeOf(uint64_t item) { return uint32_t(item); }
    static uint32_t KeyOf(uint64_t item) { return uint32_t(item >> 32); }

    void Place(size_t i, uint64_t item) {
        iItems[i] = item;
        iPosition[NodeOf(item)] = uint32_t(i);
    }
    void SiftUp(size_t i) {
        const uint64_t item = iItems[i];
        while (i > 0) {
            const size_t parent = (i - 1) / 4;
            if (KeyOf(item) >= KeyOf(iItems[parent])) break;
            Place(i, iItems[parent]);
            i = parent;
        }
        Place(i, item);
    }
    void SiftDown(size_t i) {
        const uint64_t item = iItems[i];
        const size_t count = iItems.size();
        for (;;) {
            const size_t first = 4 * i + 1;
            if (first >= count) break;
            // The first of the smallest children.
            size_t least = first;
            const size_t end = first + 4 < count ? first + 4 : count;
            for (size_t c = first + 1; c < end; ++c)
                if (KeyOf(iItems[c]) < KeyOf(iItems[least])) least = c;
            if (KeyOf(iItems[least]) >= KeyOf(item)) break;
            Place(i, iItems[least]);
            i = least;
        }
        Place(i, item);
    }

    std::vector<uint32_t> iPosition;  // per node: its item's index, or kAbsent
    std::vector<uint64_t> iItems;
};

}  // namespace Router
}  // namespace OrvalisCore
