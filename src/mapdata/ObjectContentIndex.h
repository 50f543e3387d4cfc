#pragma once
// What makes two map objects copies of one another, and an index of stored objects by it.
//
// Two objects have the same content when they have the same layer name, kind and feature
// info, the same contours point for point (the same number of contours, and in each the
// same closed flag and the same points in the same order, control points with their
// types), and the same label-and-attributes text unit for unit (so the same label and the
// same attributes in the same order). Array objects must also have the same raster and
// raster transform, whose coefficients are compared by their bits, -0 being taken as 0: a
// NaN is the same as a NaN of the same bits (so arrays alike but for NaN there are copies)
// and not as one of another payload or sign. Identifiers, user data and projections play
// no part. Nothing is near enough: a point moved by one map unit, or the same points in the
// other direction, make another object.
//
// Once it is first asked for a copy, the memory database notes the content hash and
// identifier of every object it stores in a TContentIndex, so that finding a copy of a new
// object costs one look-up however many objects lie at its spot. For that the hash takes in
// everything the comparison looks at, an array's pixels and transform among them: objects
// that differ only there (tiles of one raster on one rectangle) must not share a hash, or
// each look-up would compare the new object with all of them.
//
// The content hash is keyed with random bits drawn once per process, so that no file can
// be made of many distinct contents that share a hash; it is never stored or compared
// across processes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace OrvalisCore {

class MapObject;

// A hash of the content: equal for objects of the same content within a process; never 0.
// Its cost grows with the object's size: an array's pixel bytes are read once, a word at a
// time.
uint64_t ContentHash(const MapObject& object);
// SipHash-1-3 under the key (k0, k1) of the words, each taken as its eight bytes in
// little-endian order: what the content hash is made with.
uint64_t SipHash13(uint64_t k0, uint64_t k1, std::span<const uint64_t> words);
// True when the two objects have the same content.
bool SameContent(const MapObject& a, const MapObject& b);

// The stored objects by content hash: one slot per distinct hash, with the identifier of
// an object stored under it, in an open-addressed table (16 bytes per slot, at most three
// quarters full). Hashes under which several objects are stored (copies stored through
// InsertMapObject, or different contents whose hashes agree) also have their number of
// further objects in a small map. When the object a slot names is removed while others of
// its hash remain, the slot names none (identifier 0) until the caller finds one of them
// and sets it (SetKnown).
class TContentIndex {
public:
    struct TFound {
        bool present = false;  // some stored object has the hash
        uint64_t id = 0;       // one of them, or 0 when the one noted was removed
    };

    // Notes an object. On an allocation failure nothing changes.
    void Add(uint64_t hash, uint64_t id);
    // Forgets a noted object.
    void Remove(uint64_t hash, uint64_t id) noexcept;
    TFound Find(uint64_t hash) const noexcept;
    // Names an object of a hash that is present and names none.
    void SetKnown(uint64_t hash, uint64_t id) noexcept;
    void Clear() noexcept;
    // The number of objects noted.
    size_t Size() const noexcept { return iSize; }

private:
    struct TSlot {
        uint64_t hash = 0;  // 0: empty
        uint64_t id = 0;
    };
    static uint64_t Key(uint64_t hash) noexcept { return hash ? hash : 1; }
    size_t Position(uint64_t key) const noexcept;  // the slot of the key, or the empty slot it would take
    void Rehash(size_t capacity);
    void EraseSlot(size_t position) noexcept;

    std::vector<TSlot> iSlots;  // a power of two long, or empty
    size_t iUsed = 0;           // slots in use
    size_t iSize = 0;           // objects noted
    // By key, for keys of several objects: the number beyond the first.
    std::unordered_map<uint64_t, uint64_t> iMore;
};

}  // namespace OrvalisCore
