#pragma once
// A table from node references (stream offsets of routing records) to the numbers a search
// gives the nodes it reaches: open addressing over a power of two of slots, at most half
// full, emptied through the entries made, so that a search pays for what it touches and
// not for the size of the network. Replaces a hashed map of heap-allocated entries in the
// hierarchy routers' searches.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvalisCore {
namespace Router {

class TReferenceTable {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    // The value of a reference; kNone when it has none.
    uint32_t Find(int64_t reference) const {
        if (iSlots.empty()) return kNone;
        const size_t mask = iSlots.size() - 1;
        for (size_t slot = SlotOf(reference, mask);; slot = (slot + 1) & mask) {
            const TSlot& s = iSlots[slot];
            if (s.value == kNone) return kNone;
            if (s.reference == reference) return s.value;
        }
    }
    // Adds a reference that has no value yet.
    void Insert(int64_t reference, uint32_t value) {
        if (2 * (iUsed.size() + 1) > iSlots.size()) Grow();
        Place(reference, value);
    }
    // Find and Insert with one hashing: the reference's value (kNone when it has none) and
    // the slot where InsertAt puts it, valid until the table next changes.
    size_t Probe(int64_t reference, uint32_t& value) const {
        value = kNone;
        if (iSlots.empty()) return 0;
        const size_t mask = iSlots.size() - 1;
        for (size_t slot = SlotOf(reference, mask);; slot = (slot + 1) & mask) {
            const TSlot& s = iSlots[slot];
            if (s.value == kNone) return slot;
            if (s.reference == reference) {
                value = s.value;
                return slot;
            }
        }
    }
    void InsertAt(size_t slot, int64_t reference, uint32_t value) {
        if (2 * (iUsed.size() + 1) > iSlots.size()) return Insert(reference, value);
        iSlots[slot] = {reference, value};
        iUsed.push_back(slot);
    }
    size_t Size() const { return iUsed.size(); }
    void Clear() {
        for (const size_t slot : iUsed) iSlots[slot].value = kNone;
        iUsed.clear();
    }

private:
    struct TSlot {
        int64_t reference = 0;
        uint32_t value = kNone;
    };

    // Fibonacci hashing: references are file offsets, often multiples of small numbers.
    static size_t SlotOf(int64_t reference, size_t mask) {
        return size_t((uint64_t(reference) * 0x9E3779B97F4A7C15u) >> 32) & mask;
    }
    void Place(int64_t reference, uint32_t value) {
        const size_t mask = iSlots.size() - 1;
        size_t slot = SlotOf(reference, mask);
        while (iSlots[slot].value != kNone) slot = (slot + 1) & mask;
        iSlots[slot] = {reference, value};
        iUsed.push_back(slot);
    }
    // Twice the slots (1024 at first), every entry placed again.
    void Grow() {
        std::vector<TSlot> entries;
        entries.reserve(iUsed.size());
        for (const size_t slot : iUsed) entries.push_back(iSlots[slot]);
        iSlots.assign(std::max<size_t>(1024, 2 * iSlots.size()), TSlot{});
        iUsed.clear();
        for (const TSlot& e : entries) Place(e.reference, e.value);
    }

    std::vector<TSlot> iSlots;
    std::vector<size_t> iUsed;  // the slots holding entries
};

}  // namespace Router
}  // namespace OrvalisCore
