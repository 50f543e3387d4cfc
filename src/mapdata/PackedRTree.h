#pragma once
// A read-only R-tree packed from a fixed set of rectangles, for searches over data that
// changes seldom. The entries are ordered along a Hilbert curve through their centres
// and grouped sixteen to a node, level by level, so every node but the last of a level is
// full and neighbours on the curve share a node: a window touches few nodes, and far
// fewer than in a tree grown one insertion at a time. Nodes are stored level by level in
// flat arrays, a node's rectangles by coordinate (one cache line per coordinate), and a
// node's children are found by arithmetic, never through a pointer.
//
// Beside each entry's rectangle the tree keeps the caller's data pointer, a 64-bit key
// and a 32-bit tag, in arrays of their own, so a search can filter by tag and order by
// key without reading the data. Entries cannot be added; one can be withdrawn (its tag
// becomes Withdrawn), and a set that changed much is rebuilt. When the entries were given
// in increasing key order, an entry is found for withdrawal by a binary search on its curve
// position and key, however many entries share its place.
//
// Overlap counts touching edges, as in RTree.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "base/Prefetch.h"
#include "base/Rect.h"

namespace OrvalisCore {

class PackedRTree {
public:
    static constexpr int32_t Fanout = 16;
    static constexpr uint32_t Withdrawn = UINT32_MAX;

    struct Entry {
        Rect rect;
        uint64_t key = 0;
        void* data = nullptr;
        uint32_t tag = 0;
    };

    // Replaces the contents with the entries (whose order does not matter; equal input
    // gives an equal tree). std::bad_alloc leaves the tree empty.
    void Build(const std::vector<Entry>& entries);
    void Clear();
    size_t Size() const { return iKeys.size(); }

    // Sets the tag of the (not yet withdrawn) entry of the rectangle and key to Withdrawn.
    // False when there is no such entry.
    bool Withdraw(const Rect& rect, uint64_t key);

    // Calls visit(index) for every entry overlapping `rect`, withdrawn ones included (their
    // tag tells); the index is valid for Key, Data and Tag.
    template <class TVisit>
    void Search(const Rect& rect, TVisit&& visit) const {
        if (!iLevels.empty()) Walk(iLevels.size() - 1, 0, rect, visit);
    }

    uint64_t Key(size_t i) const { return iKeys[i]; }
    void* Data(size_t i) const { return iData[i]; }
    void SetData(size_t i, void* data) { iData[i] = data; }
    uint32_t Tag(size_t i) const { return iTags[i]; }

private:
    // The rectangles of one node's (up to) sixteen children or entries.
    struct Block {
        int32_t minX[Fanout];
        int32_t minY[Fanout];
        int32_t maxX[Fanout];
        int32_t maxY[Fanout];

        // Bit i set when rectangle i overlaps r.
        uint32_t Overlapping(const Rect& r) const {
            uint32_t mask = 0;
            for (int32_t i = 0; i < Fanout; ++i)
                mask |= uint32_t((minX[i] <= r.maxX) & (r.minX <= maxX[i]) & (minY[i] <= r.maxY) &
                                 (r.minY <= maxY[i]))
                        << i;
            return mask;
        }
    };

    // The slots of a block that hold something: all but in the last block of a level.
    uint32_t UsedMask(size_t level, size_t block) const {
        const size_t left = iCounts[level] - block * Fanout;
        return left >= size_t(Fanout) ? (1u << Fanout) - 1 : (1u << left) - 1;
    }

    // Returns false when the visitor asked to stop (a visitor returning void never does).
    template <class TVisit>
    bool Walk(size_t level, size_t block, const Rect& rect, TVisit& visit) const {
        uint32_t mask = iLevels[level][block].Overlapping(rect) & UsedMask(level, block);
        const size_t first = block * Fanout;
        if (level == 0) {
            for (; mask; mask &= mask - 1) {
                const size_t i = first + size_t(std::countr_zero(mask));
                if constexpr (std::is_same_v<decltype(visit(i)), bool>) {
                    if (!visit(i)) return false;
                } else {
                    visit(i);
                }
            }
            return true;
        }
        // The children to be entered are asked for together, so that their misses overlap.
        for (uint32_t m = mask; m; m &= m - 1) {
            const size_t child = first + size_t(std::countr_zero(m));
            PrefetchBytes<sizeof(Block)>(&iLevels[level - 1][child]);
            if (level == 1) PrefetchBytes<Fanout * sizeof(uint32_t)>(&iTags[child * Fanout]);
        }
        for (; mask; mask &= mask - 1)
            if (!Walk(level - 1, first + size_t(std::countr_zero(mask)), rect, visit)) return false;
        return true;
    }

    // The position along the curve of the rectangle's centre within the bounds of the
    // entries' centres.
    uint32_t CurvePosition(const Rect& rect) const;

    std::vector<std::vector<Block>> iLevels;  // [0]: the entries' rectangles; last: the root
    std::vector<size_t> iCounts;              // rectangles held at each level
    std::vector<uint64_t> iKeys;
    std::vector<void*> iData;
    std::vector<uint32_t> iTags;
    std::vector<uint32_t> iCurve;  // each entry's curve position, in increasing order
    // The bounds of the entries' centres (twice the centres, exact in 64 bits).
    int64_t iLoX = 0, iLoY = 0, iHiX = 0, iHiY = 0;
    bool iKeysInOrder = false;  // entries of one curve position lie in increasing key order
};

}  // namespace OrvalisCore
