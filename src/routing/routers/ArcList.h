#pragma once
// AStar::TArcList: a node's arcs, each beside the node at its other end, so that a search
// reaches (and fetches) the far nodes of a node without first reading every arc.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvalisCore::AStar {

struct CArc;
struct CNode;

// An arc of a node's list and the node it leads to (the node itself for a loop).
struct TArcEnd {
    CArc* arc;
    CNode* other;
};

// Up to four arcs in place, so that the common junction needs no allocation; more in a
// vector on the heap.
class TArcList {
public:
    TArcList() = default;
    TArcList(TArcList&& other) noexcept;
    TArcList& operator=(TArcList&& other) noexcept;
    TArcList(const TArcList&) = delete;
    TArcList& operator=(const TArcList&) = delete;
    ~TArcList() { Free(); }

    size_t size() const { return OnHeap() ? iHeap->size() : iCount; }
    CArc* operator[](size_t i) const { return Ends()[i].arc; }
    const TArcEnd* begin() const { return Ends(); }
    const TArcEnd* end() const { return Ends() + size(); }
    void push_back(CArc* arc, CNode* other);
    // Removes the first occurrence; nothing when there is none.
    void remove(CArc* arc);

private:
    static constexpr uint32_t kInPlace = 4;
    static constexpr uint32_t kOnHeap = ~0u;
    bool OnHeap() const { return iCount == kOnHeap; }
    const TArcEnd* Ends() const { return OnHeap() ? iHeap->data() : iInPlace; }
    void Free();

    uint32_t iCount = 0;  // the arcs in place, or kOnHeap
    union {
        TArcEnd iInPlace[kInPlace];
        std::vector<TArcEnd>* iHeap;  // owned
    };
};

}  // namespace OrvalisCore::AStar
