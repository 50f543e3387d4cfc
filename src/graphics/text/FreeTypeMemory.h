#pragma once
// The memory manager handed to FreeType: requests of up to 128 bytes come from a fixed
// pool of 250 blocks while blocks are free, everything else from the heap. FreeType
// makes many small, short-lived allocations while it loads and renders glyphs.

#include <cstddef>
#include <cstdint>

namespace OrvalisCore {

class TFreeTypeMemoryPool {
public:
    static constexpr int32_t kBlocks = 250;
    static constexpr size_t kBlockSize = 128;

    TFreeTypeMemoryPool();

    void* Allocate(size_t n);
    void Free(void* p);
    // Keeps a pool block that still fits; a block outgrown moves to the heap and returns
    // to the pool. Null on failure, with p left as it was.
    void* Reallocate(void* p, size_t n);
    bool Owns(const void* p) const {
        const auto* b = static_cast<const unsigned char*>(p);
        return b >= iStorage[0] && b < iStorage[kBlocks];
    }
    int32_t FreeBlocks() const;

private:
    // The free list: the head block and each block's successor; kBlocks ends it. The
    // indexes stand apart from the storage so that every block is aligned for any type.
    int32_t iHead = 0;
    int32_t iNext[kBlocks];
    alignas(16) unsigned char iStorage[kBlocks + 1][kBlockSize];  // one past the end marks the bound
};

}  // namespace OrvalisCore
