#pragma once
// A two-dimensional R-tree over int32 rectangles: Guttman's tree with the quadratic split,
// at most 8 and (below the root) at least 4 branches per node. Leaf entries carry an
// opaque data pointer that the tree never dereferences. Node storage is recycled through
// a pool of spare nodes, so a steady stream of insertions and removals rarely allocates.
//
// Overlap counts touching edges: two rectangles overlap unless one's minimum exceeds the
// other's maximum on some axis.

#include <cstdint>
#include <functional>

#include "base/Rect.h"

namespace OrvalisCore {

class RTree {
public:
    static constexpr int32_t MaxBranches = 8;
    static constexpr int32_t MinBranches = 4;
    static constexpr int32_t SparePoolSize = 32;

    using Callback = std::function<bool(void* data)>;

    RTree() = default;
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;
    ~RTree();

    void Insert(const Rect& rect, void* data);
    // Removes the leaf entry whose data pointer is `data`, looking only into subtrees whose
    // rectangle overlaps `rect`. False when no such entry was found.
    bool Remove(const Rect& rect, void* data);
    // Calls `callback` for each entry overlapping `rect` until it returns false; gives the
    // number of entries passed to it.
    int32_t Search(const Rect& rect, const Callback& callback) const;
    // As Search, but an entry qualifies only when each of its four values is within
    // `tolerance` of the same value of `rect`.
    int32_t SearchNear(const Rect& rect, int32_t tolerance, const Callback& callback) const;
    // Empties the index; its nodes go back to the spare pool, which is then trimmed.
    void RemoveAll();

    static bool NearlyEqual(const Rect& a, const Rect& b, int32_t tolerance);
    // The rectangle of all entries; (0, 0, 0, 0) when there are none.
    Rect Cover() const;
    bool IsEmpty() const { return !iRoot || iRoot->count == 0; }

private:
    friend struct RTreeInspector;  // structure checks of the tests

    struct Branch {
        Rect rect;
        void* pointer;  // child node in an inner node, data in a leaf
    };
    // The branch rectangles are kept by coordinate, so that a search reads them in few
    // cache lines and tests all eight at once. (Over-aligning nodes made the heap slower
    // than it made searches faster.)
    struct Node {
        int32_t minX[MaxBranches] = {};
        int32_t minY[MaxBranches] = {};
        int32_t maxX[MaxBranches] = {};
        int32_t maxY[MaxBranches] = {};
        int32_t count = 0;
        int32_t level = 0;     // 0 for leaves
        Node* next = nullptr;  // link in the spare pool and the reinsert list
        void* pointer[MaxBranches] = {};

        Rect RectAt(int32_t i) const { return {minX[i], minY[i], maxX[i], maxY[i]}; }
        Branch At(int32_t i) const { return {RectAt(i), pointer[i]}; }
        Node* Child(int32_t i) const { return static_cast<Node*>(pointer[i]); }
        void SetRect(int32_t i, const Rect& r) {
            minX[i] = r.minX;
            minY[i] = r.minY;
            maxX[i] = r.maxX;
            maxY[i] = r.maxY;
        }
        void Set(int32_t i, const Branch& b) {
            SetRect(i, b.rect);
            pointer[i] = b.pointer;
        }
        Rect Cover() const;
        // Bit i set when branch i overlaps `r`.
        uint32_t Overlapping(const Rect& r) const;
    };

    void TrimPool();
    void RefillPool();
    Node* TakeNode(int32_t level);
    void ReturnNode(Node* node);
    void FreeTree(Node* node);
    void ReturnTree(Node* node);

    void InsertBranch(const Branch& branch, int32_t level);
    Node* InsertAtLevel(const Branch& branch, Node* node, int32_t level);
    Node* AddBranch(const Branch& branch, Node* node);
    Node* Split(const Branch& branch, Node* node);
    bool RemoveFrom(const Rect& rect, void* data, Node* node, Node*& reinsert);
    static bool SearchIn(const Node* node, const Rect& rect, const Callback& callback, int32_t& hits);
    static bool SearchNearIn(const Node* node, const Rect& rect, int32_t tolerance, const Callback& callback,
                             int32_t& hits);

    Node* iRoot = nullptr;
    Node* iSpare = nullptr;
    int32_t iSpareCount = 0;
};

}  // namespace OrvalisCore
