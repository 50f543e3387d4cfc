#pragma once
// Counts the heap requests of a whole program, for tests and benchmarks of what a call
// costs in memory: the bytes held now and at most, and the largest single request, with
// requests beyond a limit failing at once (so that a request out of all proportion shows
// as a failure instead of gigabytes taken from the machine). It replaces the program's
// operator new and delete, so exactly one file of a program includes it. The aligned forms
// keep their own pairs; the nothrow ones are replaced too, since the standard library's
// sorts ask for their buffers through them.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// GCC sees the replaced operators inlined and takes malloc and free as a mismatch with new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace OrvalisTest {

struct TCountingHeap {
    std::atomic<int64_t> held{0};
    std::atomic<int64_t> peak{0};
    std::atomic<size_t> largest{0};
    // Requests above this many bytes fail.
    std::atomic<size_t> limit{SIZE_MAX};

    // The peak and the largest request start again from now.
    void Reset() {
        peak = held.load();
        largest = 0;
    }
    void Hold(int64_t bytes) {
        const int64_t now = held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        int64_t most = peak.load(std::memory_order_relaxed);
        while (now > most && !peak.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
        }
    }
    void Requested(size_t size) {
        size_t most = largest.load(std::memory_order_relaxed);
        while (size > most && !largest.compare_exchange_weak(most, size, std::memory_order_relaxed)) {
        }
    }
};

inline TCountingHeap gCountingHeap;

}  // namespace OrvalisTest

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    OrvalisTest::TCountingHeap& heap = OrvalisTest::gCountingHeap;
    if (size > heap.limit.load(std::memory_order_relaxed)) return nullptr;
    void* p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    heap.Requested(size);
    heap.Hold(int64_t(malloc_usable_size(p)));
    return p;
}
void* operator new(size_t size) {
    if (void* p = operator new(size, std::nothrow)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* p) noexcept {
    if (p) OrvalisTest::gCountingHeap.Hold(-int64_t(malloc_usable_size(p)));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
