/*
 * Holds zeroed pixel memory, on the heap below kMappedBytes and in an anonymous mapping from that
 * size on. Map and Release report each mapping's size to an optional process-wide observer,
 * positive when made and negative when freed. A store owns its memory alone: copies duplicate it,
 * moves hand it over.
 */
#include "graphics/PixelStore.h"

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace OrvalisCore {

namespace {

std::atomic<PixelStore::MappingObserver> gObserver{nullptr};

// The pointer is loaded once, so a change between test and call cannot make it null. Release is
// noexcept and calls this, so an observer must not throw.
void Tell(int64_t bytes) {
    if (const PixelStore::MappingObserver observer = gObserver.load(std::memory_order_acquire)) observer(bytes);
}

}  // namespace

void PixelStore::SetMappingObserver(MappingObserver observer) noexcept {
    gObserver.store(observer, std::memory_order_release);
}

PixelStore::PixelStore(size_t bytes) {
    if (bytes >= kMappedBytes)
        Map(bytes);
    else
        iHeap.assign(bytes, 0);
}

void PixelStore::Map(size_t bytes) {
    // Private anonymous pages read as zero until written; nothing is made resident here.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Thrown before any member is set, so there is nothing to undo.
    if (p == MAP_FAILED) throw std::bad_alloc();
    // A huge page would make 2 MB resident for the first pixel written into it: a label
    // layer's scattered labels would make it all resident.
    madvise(p, bytes, MADV_NOHUGEPAGE);
    iMapped = static_cast<uint8_t*>(p);
    iMappedSize = bytes;
    Tell(int64_t(bytes));
}

// Copying a mapping writes all its pages, so the copy becomes resident even where the source was
// untouched.
PixelStore::PixelStore(const PixelStore& other) {
    if (other.IsMapped()) {
        Map(other.iMappedSize);
        std::memcpy(iMapped, other.iMapped, iMappedSize);
    } else {
        iHeap = other.iHeap;
    }
}

PixelStore& PixelStore::operator=(const PixelStore& other) {
    // The copy is made before the old memory goes, so a failed allocation leaves this store as it
    // was.
    if (this != &other) *this = PixelStore(other);
    return *this;
}

// Emptying the source keeps the mapping from being unmapped twice.
PixelStore::PixelStore(PixelStore&& other) noexcept
    : iHeap(std::move(other.iHeap)),
      iMapped(std::exchange(other.iMapped, nullptr)),
      iMappedSize(std::exchange(other.iMappedSize, 0)) {
    other.iHeap.clear();
}

PixelStore& PixelStore::operator=(PixelStore&& other) noexcept {
    if (this != &other) {
        // Without this the old mapping would leak when its pointer is overwritten.
        Release();
        iHeap = std::move(other.iHeap);
        other.iHeap.clear();
        iMapped = std::exchange(other.iMapped, nullptr);
        iMappedSize = std::exchange(other.iMappedSize, 0);
    }
    return *this;
}

PixelStore::~PixelStore() { Release(); }

void PixelStore::Release() noexcept {
    if (iMapped) {
        munmap(iMapped, iMappedSize);
        Tell(-int64_t(iMappedSize));
        iMapped = nullptr;
        iMappedSize = 0;
    }
    iHeap.clear();
    // Clearing alone would keep the vector's capacity.
    iHeap.shrink_to_fit();
}

}  // namespace OrvalisCore
