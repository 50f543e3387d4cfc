/*
 * Moves a node's arcs between an in-place array and an owned heap vector that share storage, with
 * iCount telling which is live: the fifth arc sends them to the heap, and a removal that leaves
 * four brings them back.
 */
#include "routing/routers/ArcList.h"

#include <algorithm>
#include <utility>

namespace OrvalisCore::AStar {

TArcList::TArcList(TArcList&& other) noexcept { *this = std::move(other); }

TArcList& TArcList::operator=(TArcList&& other) noexcept {
    if (this == &other) return *this;
    Free();
    // Zeroing the source's count keeps its destructor from deleting the vector taken over here.
    iCount = std::exchange(other.iCount, 0);
    if (OnHeap())
        iHeap = other.iHeap;
    else
        std::copy(other.iInPlace, other.iInPlace + iCount, iInPlace);
    return *this;
}

void TArcList::Free() {
    if (OnHeap()) delete iHeap;
    iCount = 0;
}

void TArcList::push_back(CArc* arc, CNode* other) {
    if (OnHeap()) {
        iHeap->push_back({arc, other});
    } else if (iCount < kInPlace) {
        iInPlace[iCount++] = {arc, other};
    } else {
        auto* heap = new std::vector<TArcEnd>(iInPlace, iInPlace + kInPlace);
        heap->push_back({arc, other});
        // This overwrites the in-place arcs, so the vector must already hold them.
        iHeap = heap;
        iCount = kOnHeap;
    }
}

void TArcList::remove(CArc* arc) {
    auto isArc = [arc](const TArcEnd& end) { return end.arc == arc; };
    if (OnHeap()) {
        auto i = std::find_if(iHeap->begin(), iHeap->end(), isArc);
        if (i == iHeap->end()) return;
        iHeap->erase(i);
        if (iHeap->size() == kInPlace) {
            // Saved first because the copy into iInPlace overwrites iHeap.
            std::vector<TArcEnd>* heap = iHeap;
            std::copy(heap->begin(), heap->end(), iInPlace);
            iCount = kInPlace;
            delete heap;
        }
        return;
    }
    TArcEnd* end = iInPlace + iCount;
    TArcEnd* i = std::find_if(iInPlace, end, isArc);
    if (i == end) return;
    // Closes the gap and keeps the remaining arcs in order.
    std::copy(i + 1, end, i);
    --iCount;
}

}  // namespace OrvalisCore::AStar
