#pragma once
// The fixed caches of routing nodes and arcs read from map files (the contraction-hierarchy
// and TECH routers'): a table of buckets of eight slots, the bucket chosen by the reference
// modulo the bucket count. A full bucket gives up the entry with the smallest reference,
// so the same references stay cached whatever the order of use.
//
// A router is made for every route calculation of a fuzz input or a navigator's new
// profile, so an empty cache must cost next to nothing: the table of bucket pointers is
// allocated when it first takes an entry, zeroed by the system (calloc) rather than by a
// loop over it, and a bucket when it first takes one. A cache that goes away empties the
// slots of the buckets it made (it lists them) and leaves its table to the thread's next
// cache of the same size, so that routers made one after another do not allocate and
// zero (or fault in) a table of up to 800 KB each. A slot keeps its entry's reference
// beside the pointer, so that looking a bucket through reads the bucket alone.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace OrvalisCore {
namespace Router {

// Tables of bucket pointers, all null, left by caches that went away: a few are kept for
// each thread, the rest freed. A cache that goes away after its thread's tables (at the
// thread's or the program's end) frees its table.
class TBucketTablePool {
public:
    // A table of count null pointers, or null when none is kept.
    static void* Take(size_t count) {
        if (iGone) return nullptr;
        TBucketTablePool& pool = OfThisThread();
        for (size_t i = 0; i < pool.iKept; i++)
            if (pool.iTables[i].count == count) {
                void* pointers = pool.iTables[i].pointers;
                pool.iTables[i] = pool.iTables[--pool.iKept];
                return pointers;
            }
        return nullptr;
    }
    // Keeps a table whose pointers are all null, or frees it.
    static void Give(void* pointers, size_t count) noexcept {
        TBucketTablePool* pool = iGone ? nullptr : &OfThisThread();
        if (pool && pool->iKept < kMaxKept) {
            pool->iTables[pool->iKept++] = {pointers, count};
        } else {
            std::free(pointers);
        }
    }

private:
    static constexpr size_t kMaxKept = 4;
    struct TTable {
        void* pointers = nullptr;
        size_t count = 0;
    };
    TBucketTablePool() = default;
    ~TBucketTablePool() {
        for (size_t i = 0; i < iKept; i++) std::free(iTables[i].pointers);
        iGone = true;
    }
    static TBucketTablePool& OfThisThread() {
        thread_local TBucketTablePool pool;
        return pool;
    }

    static inline thread_local bool iGone = false;
    std::array<TTable, kMaxKept> iTables;
    size_t iKept = 0;
};

template <class T>
class TBucketCache {
public:
    static constexpr size_t kSlots = 8;

    explicit TBucketCache(size_t buckets) : iBucketCount(buckets ? buckets : 1) {}
    TBucketCache(const TBucketCache&) = delete;
    TBucketCache& operator=(const TBucketCache&) = delete;
    ~TBucketCache() {
        if (!iBuckets) return;
        for (const size_t i : iMade) {
            delete iBuckets[i];
            iBuckets[i] = nullptr;
        }
        TBucketTablePool::Give(iBuckets, iBucketCount);
    }

    // The entry kept for the reference, or null.
    std::shared_ptr<T> Find(int64_t reference) const {
        const std::shared_ptr<T>* slot = FindSlot(reference);
        return slot ? *slot : nullptr;
    }
    // The same without a copy of the pointer; valid until the next Put.
    const std::shared_ptr<T>* FindSlot(int64_t reference) const {
        if (const TBucket* bucket = iBuckets ? iBuckets[Index(reference)] : nullptr)
            for (const TSlot& slot : *bucket)
                if (slot.entry && slot.reference == reference) return &slot.entry;
        return nullptr;
    }
    // Start loading what a look-up reads, in two stages (the bucket's place in the table,
    // then the bucket), so that the look-ups of many references known at once overlap.
    void PrefetchPlace(int64_t reference) const {
        if (iBuckets) __builtin_prefetch(&iBuckets[Index(reference)]);
    }
    void PrefetchBucket(int64_t reference) const {
        if (const TBucket* bucket = iBuckets ? iBuckets[Index(reference)] : nullptr)
            for (size_t line = 0; line < sizeof(TBucket); line += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(bucket) + line);
    }
    // Keeps the entry (of a reference of 0 and above) and returns the pointer kept, valid
    // until the next Put.
    const std::shared_ptr<T>& Put(std::shared_ptr<T> entry) {
        TBucket& bucket = Bucket(Index(entry->reference));
        size_t chosen = kSlots;
        for (size_t i = 0; i < kSlots && chosen == kSlots; i++)
            if (!bucket[i].entry) chosen = i;
        if (chosen == kSlots) {
            chosen = 0;
            for (size_t i = 1; i < kSlots; i++)
                if (bucket[i].reference < bucket[chosen].reference) chosen = i;
        }
        bucket[chosen].reference = entry->reference;
        bucket[chosen].entry = std::move(entry);
        return bucket[chosen].entry;
    }
    size_t BucketCount() const { return iBucketCount; }

private:
    struct TSlot {
        int64_t reference = 0;
        std::shared_ptr<T> entry;
    };
    using TBucket = std::array<TSlot, kSlots>;

    size_t Index(int64_t reference) const { return size_t(uint64_t(reference) % iBucketCount); }
    TBucket& Bucket(size_t i) {
        if (!iBuckets) iBuckets = static_cast<TBucket**>(TBucketTablePool::Take(iBucketCount));
        if (!iBuckets) {
            iBuckets = static_cast<TBucket**>(std::calloc(iBucketCount, sizeof(TBucket*)));
            if (!iBuckets) throw std::bad_alloc();
        }
        if (!iBuckets[i]) {
            iMade.reserve(iMade.size() + 1);  // before the bucket, so that a throw leaks nothing
            iBuckets[i] = new TBucket();
            iMade.push_back(i);
        }
        return *iBuckets[i];
    }

    size_t iBucketCount;
    TBucket** iBuckets = nullptr;
    std::vector<size_t> iMade;  // the buckets made
};

}  // namespace Router
}  // namespace OrvalisCore
