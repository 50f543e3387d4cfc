#pragma once
// A memory resource that keeps count of the bytes it holds and of the most it held at once,
// passing each request on to new and delete: what a call given memory (the snap rounding's)
// takes at its peak, in tests and benchmarks, without counting the rest of the program.

#include <algorithm>
#include <cstddef>
#include <memory_resource>

namespace OrvalisTest {

class TCountingMemory final : public std::pmr::memory_resource {
public:
    size_t peak = 0;

private:
    void* do_allocate(size_t bytes, size_t alignment) override {
        iHeld += bytes;
        peak = std::max(peak, iHeld);
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, size_t bytes, size_t alignment) override {
        iHeld -= bytes;
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    size_t iHeld = 0;
};

}  // namespace OrvalisTest
