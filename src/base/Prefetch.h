#pragma once
// Asking the processor for memory that will be read soon, so that the misses of several
// independent reads (the nodes of a tree, the objects a search found) overlap.

#include <cstddef>

namespace OrvalisCore {

// The cache lines of the `bytes` bytes at p: a hint only, p may be any address.
template <size_t bytes>
inline void PrefetchBytes(const void* p) {
    static_assert(bytes > 0);
    const char* c = static_cast<const char*>(p);
    for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(c + offset);
    __builtin_prefetch(c + bytes - 1);  // a start within a line reaches one line further
}

}  // namespace OrvalisCore
