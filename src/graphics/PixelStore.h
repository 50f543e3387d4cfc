#pragma once
// The memory behind a bitmap's pixels, zero-filled when made.
//
// Small stores are heap vectors. Stores of kMappedBytes and more are mapped from the system
// as private anonymous memory, whose pages the system makes only when they are first
// written (without huge pages, each of which would be made whole for one pixel). That is
// what a label layer needs: it is as large as the picture it lies over (a 4096-pixel tile
// drawn in a block of 2 x 2 has one of 8192 x 8192 pixels, 268 MB), and labels cover little
// of it; written and read only where labels are (WrittenCells.h), it holds only those
// pages. A store that is drawn over whole costs the same either way.
//
// The heap does not see mapped stores: a program that counts its memory is told of each
// mapping and unmapping through SetMappingObserver.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvalisCore {

class PixelStore {
public:
    // Stores this large and larger are mapped.
    static constexpr size_t kMappedBytes = size_t(4) << 20;

    PixelStore() = default;
    // bytes zero-filled bytes. Throws std::bad_alloc when the memory cannot be had.
    explicit PixelStore(size_t bytes);
    // Takes the bytes as they are, kept on the heap whatever their size.
    explicit PixelStore(std::vector<uint8_t>&& bytes) noexcept : iHeap(std::move(bytes)) {}
    // Copies have bytes of their own, mapped or not by their size.
    PixelStore(const PixelStore& other);
    PixelStore& operator=(const PixelStore& other);
    PixelStore(PixelStore&& other) noexcept;
    PixelStore& operator=(PixelStore&& other) noexcept;
    ~PixelStore();

    uint8_t* Data() { return iMapped ? iMapped : iHeap.data(); }
    const uint8_t* Data() const { return iMapped ? iMapped : iHeap.data(); }
    size_t Size() const { return iMapped ? iMappedSize : iHeap.size(); }
    bool Empty() const { return Size() == 0; }
    bool IsMapped() const { return iMapped != nullptr; }

    // No bytes left.
    void Release() noexcept;

    // Called with +bytes after a store is mapped and -bytes after one is unmapped, from any
    // thread; null for none. For tests and benchmarks that count memory.
    using MappingObserver = void (*)(int64_t bytes);
    static void SetMappingObserver(MappingObserver observer) noexcept;

private:
    void Map(size_t bytes);

    std::vector<uint8_t> iHeap;
    uint8_t* iMapped = nullptr;
    size_t iMappedSize = 0;
};

}  // namespace OrvalisCore
