#pragma once
// Memory for the working arrays of one computation over a polygon: the first few kilobytes
// come from a buffer inside the object (on the caller's stack), and are not given back before
// it goes; larger requests, and all once the buffer is used up, go to the heap and back. So
// the dozens of small arrays that a small polygon needs cost no allocation, while a large
// one's arrays are freed as they grow, as they would be without it.

#include <cstddef>
#include <memory_resource>

namespace OrvalisCore {

class TScratchMemory final : public std::pmr::memory_resource {
public:
    TScratchMemory() = default;
    TScratchMemory(const TScratchMemory&) = delete;
    TScratchMemory& operator=(const TScratchMemory&) = delete;

private:
    static constexpr size_t kBufferSize = 16384;
    static constexpr size_t kLargest = 2048;  // larger requests go to the heap at once

    void* do_allocate(size_t bytes, size_t alignment) override {
        if (bytes <= kLargest && alignment <= alignof(std::max_align_t)) {
            const size_t at = (iUsed + alignment - 1) & ~(alignment - 1);
            if (at + bytes <= kBufferSize) {
                iUsed = at + bytes;
                return iBuffer + at;
            }
        }
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, size_t bytes, size_t alignment) override {
        const std::byte* b = static_cast<const std::byte*>(p);
        if (b >= iBuffer && b < iBuffer + kBufferSize) return;
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    alignas(std::max_align_t) std::byte iBuffer[kBufferSize];
    size_t iUsed = 0;
};

}  // namespace OrvalisCore
