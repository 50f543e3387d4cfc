#pragma once
// The fixed caches of TECH nodes and arcs: a table of buckets of eight slots, the bucket
// chosen by the reference modulo the bucket count. A full bucket gives up the entry with
// the smallest reference, so the same references stay cached whatever the order of use.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace OrvalisCore {
namespace Router {

template <class T>
class TTECHCache {
public:
    static constexpr size_t kSlots = 8;

    explicit TTECHCache(size_t buckets) : iBuckets(buckets) {}

    std::shared_ptr<T> Find(int64_t reference) const {
        if (const TBucket* bucket = iBuckets[Index(reference)].get())
            for (const auto& slot : *bucket)
                if (slot && slot->reference == reference) return slot;
        return {};
    }
    // Keeps the entry (of a reference of 0 and above) and returns the pointer kept.
    std::shared_ptr<T> Put(std::shared_ptr<T> entry) {
        std::unique_ptr<TBucket>& place = iBuckets[Index(entry->reference)];
        if (!place) place = std::make_unique<TBucket>();
        TBucket& bucket = *place;
        size_t chosen = kSlots;
        for (size_t i = 0; i < kSlots && chosen == kSlots; i++)
            if (!bucket[i]) chosen = i;
        if (chosen == kSlots) {
            chosen = 0;
            for (size_t i = 1; i < kSlots; i++)
                if (bucket[i]->reference < bucket[chosen]->reference) chosen = i;
        }
        bucket[chosen] = std::move(entry);
        return bucket[chosen];
    }
    size_t BucketCount() const { return iBuckets.size(); }

private:
    using TBucket = std::array<std::shared_ptr<T>, kSlots>;
    size_t Index(int64_t reference) const { return size_t(uint64_t(reference) % iBuckets.size()); }

    // Buckets are made when first used: a router reading a small part of a large table
    // (or made only to list its profiles) keeps a table of null pointers.
    std::vector<std::unique_ptr<TBucket>> iBuckets;
};

}  // namespace Router
}  // namespace OrvalisCore
