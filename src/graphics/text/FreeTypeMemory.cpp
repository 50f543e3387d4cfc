/*
 * Serves small requests from a fixed array of blocks threaded into a last-in, first-out list of
 * indexes and passes the rest to malloc; a pointer's address alone later tells which of the two it
 * came from.
 */
#include "graphics/text/FreeTypeMemory.h"

#include <cstdlib>
#include <cstring>

namespace OrvalisCore {

TFreeTypeMemoryPool::TFreeTypeMemoryPool() {
    for (int32_t i = 0; i < kBlocks; ++i) iNext[i] = i + 1;
}

void* TFreeTypeMemoryPool::Allocate(size_t n) {
    if (n <= kBlockSize && iHead < kBlocks) {
        const int32_t block = iHead;
        iHead = iNext[block];
        return iStorage[block];
    }
    return std::malloc(n ? n : 1);
}

void TFreeTypeMemoryPool::Free(void* p) {
    if (!Owns(p)) return std::free(p);
    const int32_t block = int32_t((static_cast<unsigned char*>(p) - iStorage[0]) / kBlockSize);
    iNext[block] = iHead;
    iHead = block;
}

void* TFreeTypeMemoryPool::Reallocate(void* p, size_t n) {
    if (!Owns(p)) return std::realloc(p, n ? n : 1);
    if (n <= kBlockSize) return p;
    void* moved = std::malloc(n);
    if (!moved) return nullptr;
    // Only requests above kBlockSize get here, so copying the whole old block cannot overrun the
    // new one.
    std::memcpy(moved, p, kBlockSize);
    Free(p);
    return moved;
}

int32_t TFreeTypeMemoryPool::FreeBlocks() const {
    int32_t count = 0;
    for (int32_t i = iHead; i < kBlocks; i = iNext[i]) ++count;
    return count;
}

}  // namespace OrvalisCore
