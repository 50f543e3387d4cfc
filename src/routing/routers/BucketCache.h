#pragma once
// The fixed caches of routing nodes and arcs read from map files (the contraction-hierarchy
// and TECH routers'): a table of buckets of eight slots, the bucket chosen by the reference
// modulo the bucket count. A full bucket gives up the entry with the smallest reference,
// so the same references stay cached whatever the order of use.
//
// The table is one block of buckets, so that a look-up goes from the reference straight to
// its bucket. A router is made for every route calculation of a fuzz input or a navigator's
// new profile, so an empty cache must cost next to nothing: the table is allocated when it
// first takes an entry and zeroed by the system (calloc, which maps fresh pages for a block
// this large) rather than by a loop over it, so that only the pages of buckets used are
// ever touched. A cache that goes away empties the buckets it used (it lists them) and
// leaves its table to the thread's next cache of the same size, so that routers made one
// after another do not allocate and fault in a table of their own.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace OrvalisCore {
namespace Router {

// Tables of buckets, emptied, left by caches that went away: a few are kept for
// each thread, the rest freed. A cache that goes away after its thread's tables (at the
// thread's or the program's end) frees its table.
class TBucketTablePool {
public:
    // An emptied table of count buckets, or null when none is kept.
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
    // Keeps an emptied table (all bytes zero), or frees it.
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

    explicit TBucketCache(size_t buckets)
        : iBucketCount(buckets ? buckets : 1), iReciprocal(~uint64_t(0) / iBucketCount) {}
    TBucketCache(const TBucketCache&) = delete;
    TBucketCache& operator=(const TBucketCache&) = delete;
    ~TBucketCache() {
        if (!iBuckets) return;
        for (const size_t i : iMade)
            for (TSlot& slot : iBuckets[i]) slot.Empty();
        TBucketTablePool::Give(iBuckets, iBucketCount);
    }

    // The entry kept for the reference, or null.
    std::shared_ptr<T> Find(int64_t reference) const {
        const std::shared_ptr<T>* slot = FindSlot(reference);
        return slot ? *slot : nullptr;
    }
    // The same without a copy of the pointer; valid until the next Put.
    const std::shared_ptr<T>* FindSlot(int64_t reference) const {
        if (iBuckets)
            for (const TSlot& slot : iBuckets[Index(reference)])
                if (slot.key == uint64_t(reference) + 1) return &slot.Entry();
        return nullptr;
    }
    // Starts loading the bucket a look-up reads, so that the look-ups of many references
    // known at once overlap.
    void PrefetchBucket(int64_t reference) const {
        if (!iBuckets) return;
        const char* bucket = reinterpret_cast<const char*>(&iBuckets[Index(reference)]);
        for (size_t line = 0; line < sizeof(TBucket); line += 64) __builtin_prefetch(bucket + line);
    }
    // Keeps the entry (of a reference of 0 and above) and returns the pointer kept, valid
    // until the next Put.
    const std::shared_ptr<T>& Put(std::shared_ptr<T> entry) {
        TBucket& bucket = Bucket(Index(entry->reference));
        size_t chosen = kSlots;
        for (size_t i = 0; i < kSlots && chosen == kSlots; i++)
            if (!bucket[i].key) chosen = i;
        if (chosen == kSlots) {
            chosen = 0;
            for (size_t i = 1; i < kSlots; i++)
                if (bucket[i].key < bucket[chosen].key) chosen = i;
        }
        TSlot& slot = bucket[chosen];
        if (slot.key) {
            ++iDisplaced;
            slot.Entry() = std::move(entry);
        }
        else
            ::new (static_cast<void*>(slot.entry)) std::shared_ptr<T>(std::move(entry));
        slot.key = uint64_t(slot.Entry()->reference) + 1;
        return slot.Entry();
    }
    size_t BucketCount() const { return iBucketCount; }
    // Entries given up so far: a pointer to an entry taken while this count was the same as
    // now still points to a live entry (entries leave only when displaced).
    uint64_t Displaced() const { return iDisplaced; }

private:
    // All bytes zero is an empty slot, so that a table fresh from calloc needs no pass over
    // it: the pointer is made in place when the slot first takes an entry. The key (the
    // entry's reference plus one) beside it lets a look-up read the bucket alone.
    struct TSlot {
        uint64_t key;
        alignas(std::shared_ptr<T>) unsigned char entry[sizeof(std::shared_ptr<T>)];

        std::shared_ptr<T>& Entry() { return *std::launder(reinterpret_cast<std::shared_ptr<T>*>(entry)); }
        const std::shared_ptr<T>& Entry() const {
            return *std::launder(reinterpret_cast<const std::shared_ptr<T>*>(entry));
        }
        void Empty() {
            if (key) Entry().~shared_ptr();
            key = 0;
        }
    };
    using TBucket = std::array<TSlot, kSlots>;

    // The reference modulo the bucket count, by a multiplication with the count's reciprocal
    // rather than a division (which took a good part of the searches' look-ups): the
    // quotient estimated from the reciprocal is the true one or one less.
    size_t Index(int64_t reference) const {
        const uint64_t r = uint64_t(reference);
        const uint64_t quotient = uint64_t((static_cast<unsigned __int128>(r) * iReciprocal) >> 64);
        const uint64_t rest = r - quotient * iBucketCount;
        return size_t(rest >= iBucketCount ? rest - iBucketCount : rest);
    }
    TBucket& Bucket(size_t i) {
        if (!iBuckets) iBuckets = static_cast<TBucket*>(TBucketTablePool::Take(iBucketCount));
        if (!iBuckets) {
            iBuckets = static_cast<TBucket*>(std::calloc(iBucketCount, sizeof(TBucket)));
            if (!iBuckets) throw std::bad_alloc();
        }
        // Slots fill from the first and are never emptied while the cache lasts: a bucket
        // whose first slot is empty takes its first entry now.
        if (!iBuckets[i][0].key) iMade.push_back(i);
        return iBuckets[i];
    }

    size_t iBucketCount;
    uint64_t iReciprocal;  // floor((2^64 - 1) / iBucketCount)
    TBucket* iBuckets = nullptr;
    std::vector<size_t> iMade;  // the buckets that have taken entries
    uint64_t iDisplaced = 0;
};

}  // namespace Router
}  // namespace OrvalisCore
