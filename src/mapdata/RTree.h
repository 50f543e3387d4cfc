#pragma once
// A two-dimensional R-tree over int32 rectangles: Guttman's tree with the quadratic split,
// at most 8 and (below the root) at least 4 branches per node. Leaf entries carry an
// opaque data pointer that the tree never dereferences. Node storage is recycled through
// a pool of spare nodes, so a steady stream of insertions and removals rarely allocates.
//
// Overlap counts touching edges: two rectangles overlap unless one's minimum exceeds the
// other's maximum on some axis.
//
// A tree made with locate set also keeps each node's parent and, from the first removal
// whose search for its entry grows long (entries piled on one spot, where every subtree
// overlaps), the leaf of each entry by its data pointer: from then on a removal goes
// straight to its entry and back up to the root however many entries share its rectangle.
// Trees whose removals stay quick, or that are only filled, never build that table. The
// data pointers of such a tree must be distinct and not null.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Rect.h"

namespace OrvalisCore {

class RTree {
public:
    static constexpr int32_t MaxBranches = 8;
    static constexpr int32_t MinBranches = 4;
    static constexpr int32_t SparePoolSize = 32;
    // Nodes a removal's search may enter before a locating tree builds its leaf table.
    static constexpr int32_t SearchBudget = 64;

    using Callback = std::function<bool(void* data)>;

    RTree() = default;
    explicit RTree(bool locate) : iLocate(locate) {}
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;
    ~RTree();

    void Insert(const Rect& rect, void* data);
    // Removes the leaf entry whose data pointer is `data`, looking only into subtrees whose
    // rectangle overlaps `rect` (a tree that locates its entries finds it by `data` alone).
    // False when no such entry was found.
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
        int32_t level = 0;       // 0 for leaves
        Node* next = nullptr;    // link in the spare pool and the reinsert list
        Node* parent = nullptr;  // kept in a tree that locates its entries; null at the root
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

    // The leaf of each entry by its data pointer: an open-addressed table (16 bytes a slot,
    // at most three quarters full), so that noting an entry allocates nothing but growth.
    // Its hash multiplies by an odd number drawn once per process, so that no set of data
    // pointers (identifiers that a file chose, say) can be made to pile up in one run.
    class TLeafTable {
    public:
        TLeafTable();
        Node* Find(const void* data) const noexcept;
        // Makes room for `count` entries; the only step that allocates.
        void Reserve(size_t count);
        // Notes or moves an entry; room must have been made for a new one.
        void Set(void* data, Node* leaf) noexcept;
        void Erase(const void* data) noexcept;
        void Clear() noexcept;
        size_t Size() const noexcept { return iUsed; }

    private:
        struct TSlot {
            uintptr_t key = 0;  // 0: empty
            Node* leaf = nullptr;
        };
        size_t Home(uintptr_t key) const noexcept { return size_t((uint64_t(key) * iMultiplier) >> iShift); }
        size_t Position(uintptr_t key) const noexcept;  // the key's slot, or the empty one it would take
        void Rehash(size_t capacity);

        std::vector<TSlot> iSlots;  // a power of two long, or empty
        size_t iUsed = 0;
        int32_t iShift = 64;
        uint64_t iMultiplier;
    };

    void Locate(Node* node, int32_t i);  // notes where branch i of the node points now
    void KeepLeaves();                   // builds the leaf table, at the first removal
    void NoteLeaves(Node* node);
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
    bool RemoveLocated(void* data, Node*& reinsert);
    static bool SearchIn(const Node* node, const Rect& rect, const Callback& callback, int32_t& hits);
    static bool SearchNearIn(const Node* node, const Rect& rect, int32_t tolerance, const Callback& callback,
                             int32_t& hits);

    Node* iRoot = nullptr;
    Node* iSpare = nullptr;
    int32_t iSpareCount = 0;
    bool iLocate = false;
    bool iLeavesKept = false;  // iLeaves notes every entry
    int64_t iSearchLeft = 0;   // nodes the current removal's search may still enter
    TLeafTable iLeaves;
};

}  // namespace OrvalisCore
