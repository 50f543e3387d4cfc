#include "mapdata/ObjectContentIndex.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <new>
#include <random>
#include <string_view>

#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

// SipHash-1-3 (one compression round a word, three at the end) over a stream of 64-bit
// words, each taken as its eight bytes in little-endian order.
class TSipHasher {
public:
    TSipHasher(uint64_t k0, uint64_t k1)
        : v0(k0 ^ 0x736F6D6570736575u),
          v1(k1 ^ 0x646F72616E646F6Du),
          v2(k0 ^ 0x6C7967656E657261u),
          v3(k1 ^ 0x7465646279746573u) {}

    void Add(uint64_t word) {
        v3 ^= word;
        Round();
        v0 ^= word;
        ++iWords;
    }
    uint64_t Finish() {
        const uint64_t last = uint64_t(iWords * 8) << 56;  // the length in bytes, modulo 256
        v3 ^= last;
        Round();
        v0 ^= last;
        v2 ^= 0xFF;
        Round();
        Round();
        Round();
        return v0 ^ v1 ^ v2 ^ v3;
    }

private:
    void Round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    uint64_t v0, v1, v2, v3;
    uint64_t iWords = 0;
};

// The key of the content hash: random, drawn once per process. Objects come from files and
// callers; with a hash known outside the process, a file could hold any number of distinct
// contents of one hash (a step that can be undone lets a point be chosen that brings the
// state back), and every look-up for a copy would compare them all. The hash lives only in
// memory, so no two processes need to agree on it.
struct TContentKey {
    uint64_t k0, k1;
};

TContentKey MakeContentKey() {
    uint64_t words[4] = {};
    try {
        std::random_device device;
        for (uint64_t& word : words) word = device();
    } catch (...) {
        // No source of random bits: the time and where this process was placed in memory.
        words[0] = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        words[1] = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
        words[2] = uint64_t(reinterpret_cast<uintptr_t>(&words));
        words[3] = uint64_t(reinterpret_cast<uintptr_t>(&MakeContentKey));
    }
    return {words[0] << 32 ^ words[1], words[2] << 32 ^ words[3]};
}

const TContentKey& ContentKey() {
    static const TContentKey key = MakeContentKey();
    return key;
}

class TContentHasher {
public:
    TContentHasher() : iSip(ContentKey().k0, ContentKey().k1) {}

    void Add(uint64_t value) { iSip.Add(value); }
    // The length, then the code units four to a word (the last one filled with zeros).
    void Add(std::u16string_view text) {
        Add(uint64_t(text.size()));
        size_t i = 0;
        for (; i + 4 <= text.size(); i += 4)
            Add(uint64_t(text[i]) | uint64_t(text[i + 1]) << 16 | uint64_t(text[i + 2]) << 32 |
                uint64_t(text[i + 3]) << 48);
        if (i < text.size()) {
            uint64_t word = 0;
            for (int32_t shift = 0; i < text.size(); ++i, shift += 16) word |= uint64_t(text[i]) << shift;
            Add(word);
        }
    }
    void Add(int32_t x, int32_t y, int32_t type) {
        Add(uint64_t(uint32_t(x)) << 32 | uint32_t(y));
        if (type != PointType::OnCurve) Add(uint64_t(1) << 63 | uint32_t(type));
    }
    // Bytes as one stream, whatever the pieces they come in: eight to a word in
    // little-endian order, read straight from memory. EndBytes fills the last word with
    // zeros; the caller hashes what fixes the number of bytes.
    void AddBytes(const uint8_t* bytes, size_t n) {
        for (; n && iPendingBytes; --n) AddPendingByte(*bytes++);
        for (; n >= 8; bytes += 8, n -= 8) {
            uint64_t word;
            std::memcpy(&word, bytes, 8);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
            Add(word);
        }
        for (; n; --n) AddPendingByte(*bytes++);
    }
    void EndBytes() {
        if (iPendingBytes) Add(iPending);
        iPending = 0;
        iPendingBytes = 0;
    }
    uint64_t Finish() { return iSip.Finish(); }

private:
    void AddPendingByte(uint8_t byte) {
        iPending |= uint64_t(byte) << (8 * iPendingBytes);
        if (++iPendingBytes == 8) EndBytes();
    }

    TSipHasher iSip;
    uint64_t iPending = 0;  // bytes not yet making a whole word
    uint32_t iPendingBytes = 0;
};

// The bytes of a row that hold its pixels; the rest up to the row bytes is padding.
size_t PixelBytesOfRow(const Bitmap& bitmap) {
    return size_t((uint64_t(bitmap.Width()) * bitmap.BitsPerPixel() + 7) / 8);
}

// A transform coefficient as the copy test and the hash both see it: its bits, with -0
// taken as 0. So a NaN matches a NaN of the same bits (alike arrays are copies whatever
// their transforms hold) and differs from NaNs of another payload or sign, as their bits
// do; and the hash never parts what the comparison joins, nor joins what it parts.
uint64_t CoefficientWord(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    return bits << 1 == 0 ? 0 : bits;  // all but the sign bit clear: 0 or -0
}

// AddRaster and SameRaster each name the six coefficients (the copy test runs once for
// every copy loaded, and a loop over copies of them made it a fifth slower); a seventh
// would have to be added to both.
static_assert(sizeof(TAffineTransform) == 6 * sizeof(double));

// What SameRaster compares: the type, size and palette, the bytes of each row that hold
// pixels (not the padding after them, so the row bytes play no part) and the transform.
// The pixels go in as one stream of bytes, a word at a time.
void AddRaster(TContentHasher& hasher, const Bitmap& raster, const TAffineTransform* transform) {
    hasher.Add(uint64_t(raster.Width()) << 32 | raster.Height());
    const std::shared_ptr<const Palette>& palette = raster.GetPalette();
    hasher.Add(uint64_t(raster.Type()) << 32 | (palette ? 1 : 0));
    if (palette) {
        hasher.Add(uint64_t(palette->size()));
        for (const TColor color : *palette) hasher.Add(color.Value());
    }
    const size_t rowLength = PixelBytesOfRow(raster);
    if (rowLength) {
        if (raster.RowBytes() == rowLength) {
            hasher.AddBytes(raster.Data(), rowLength * raster.Height());
        } else {
            for (uint32_t row = 0; row < raster.Height(); ++row) hasher.AddBytes(raster.Row(row), rowLength);
        }
        hasher.EndBytes();
    }
    hasher.Add(transform ? 1 : 0);
    if (transform)
        for (double value : {transform->a, transform->b, transform->c, transform->d, transform->tx, transform->ty})
            hasher.Add(CoefficientWord(value));
}

bool SameRaster(const MapObject& a, const MapObject& b) {
    const Bitmap* x = a.Bitmap();
    const Bitmap* y = b.Bitmap();
    if (!x || !y) return x == y;
    if (x->Type() != y->Type() || x->Width() != y->Width() || x->Height() != y->Height()) return false;
    const std::shared_ptr<const Palette>& p = x->GetPalette();
    const std::shared_ptr<const Palette>& q = y->GetPalette();
    if (p != q && (!p || !q || *p != *q)) return false;
    const size_t rowLength = PixelBytesOfRow(*x);
    for (uint32_t row = 0; row < x->Height() && rowLength; ++row)
        if (std::memcmp(x->Row(row), y->Row(row), rowLength) != 0) return false;
    const TAffineTransform* s = a.BitmapTransform();
    const TAffineTransform* t = b.BitmapTransform();
    if (!s || !t) return s == t;
    return CoefficientWord(s->a) == CoefficientWord(t->a) && CoefficientWord(s->b) == CoefficientWord(t->b) &&
           CoefficientWord(s->c) == CoefficientWord(t->c) && CoefficientWord(s->d) == CoefficientWord(t->d) &&
           CoefficientWord(s->tx) == CoefficientWord(t->tx) && CoefficientWord(s->ty) == CoefficientWord(t->ty);
}

}  // namespace

uint64_t ContentHash(const MapObject& object) {
    TContentHasher hasher;
    hasher.Add(object.LayerNameText().View());
    hasher.Add(uint64_t(uint32_t(object.Type())) << 32 | object.GetFeatureInfo().Value());
    hasher.Add(object.StringAttributes().View());
    const size_t contours = object.ContourCount();
    hasher.Add(uint64_t(contours));
    for (size_t i = 0; i < contours; ++i) {
        const ContourView contour = object.Contour(i);
        const size_t n = contour.PointCount();
        hasher.Add(uint64_t(n) << 1 | (contour.Closed() ? 1 : 0));
        if (const Point* points = contour.Points()) {
            for (size_t j = 0; j < n; ++j) hasher.Add(points[j].x, points[j].y, PointType::OnCurve);
        } else {
            for (size_t j = 0; j < n; ++j) {
                const OutlinePoint p = contour.Point(j);
                hasher.Add(p.x, p.y, p.type);
            }
        }
    }
    if (const Bitmap* raster = object.Bitmap()) AddRaster(hasher, *raster, object.BitmapTransform());
    const uint64_t hash = hasher.Finish();
    return hash ? hash : 1;
}

uint64_t SipHash13(uint64_t k0, uint64_t k1, std::span<const uint64_t> words) {
    TSipHasher hasher(k0, k1);
    for (uint64_t word : words) hasher.Add(word);
    return hasher.Finish();
}

bool SameContent(const MapObject& a, const MapObject& b) {
    if (a.Type() != b.Type() || a.GetFeatureInfo() != b.GetFeatureInfo()) return false;
    if (a.StringAttributes().View() != b.StringAttributes().View()) return false;
    if (a.LayerName() != b.LayerName() && a.LayerNameText().View() != b.LayerNameText().View()) return false;
    const size_t contours = a.ContourCount();
    if (b.ContourCount() != contours) return false;
    for (size_t i = 0; i < contours; ++i) {
        const ContourView x = a.Contour(i);
        const ContourView y = b.Contour(i);
        if (x.Closed() != y.Closed() || !(x == y)) return false;
    }
    return SameRaster(a, b);
}

size_t TContentIndex::Position(uint64_t key) const noexcept {
    const size_t mask = iSlots.size() - 1;
    size_t i = size_t(key) & mask;
    while (iSlots[i].hash != 0 && iSlots[i].hash != key) i = (i + 1) & mask;
    return i;
}

void TContentIndex::Rehash(size_t capacity) {
    std::vector<TSlot> slots(capacity);
    std::swap(slots, iSlots);
    for (const TSlot& slot : slots)
        if (slot.hash) iSlots[Position(slot.hash)] = slot;
}

void TContentIndex::Add(uint64_t hash, uint64_t id) {
    const uint64_t key = Key(hash);
    if ((iUsed + 1) * 4 > iSlots.size() * 3) Rehash(iSlots.empty() ? 16 : iSlots.size() * 2);
    TSlot& slot = iSlots[Position(key)];
    if (slot.hash == key) {
        ++iMore[key];  // the only step that may fail: nothing has changed before it
        if (slot.id == 0) slot.id = id;
    } else {
        slot = {key, id};
        ++iUsed;
    }
    ++iSize;
}

void TContentIndex::EraseSlot(size_t position) noexcept {
    // Later slots of the run move back into the gap when their home lies at or before it,
    // so that every key stays reachable from its home without gaps in between.
    const size_t mask = iSlots.size() - 1;
    size_t gap = position;
    for (size_t i = (gap + 1) & mask; iSlots[i].hash != 0; i = (i + 1) & mask) {
        const size_t home = size_t(iSlots[i].hash) & mask;
        if (((i - home) & mask) >= ((i - gap) & mask)) {
            iSlots[gap] = iSlots[i];
            gap = i;
        }
    }
    iSlots[gap] = TSlot();
    --iUsed;
}

void TContentIndex::Remove(uint64_t hash, uint64_t id) noexcept {
    if (iSlots.empty()) return;
    const uint64_t key = Key(hash);
    const size_t position = Position(key);
    TSlot& slot = iSlots[position];
    if (slot.hash != key) return;
    --iSize;
    if (const auto more = iMore.find(key); more != iMore.end()) {
        if (--more->second == 0) iMore.erase(more);
        if (slot.id == id) slot.id = 0;
        return;
    }
    EraseSlot(position);
    // A table left mostly empty by deletions gives back its memory, where that can be had.
    if (iSlots.size() > 64 && iUsed * 16 < iSlots.size()) {
        try {
            Rehash(iSlots.size() / 4);
        } catch (const std::bad_alloc&) {
        }
    }
}

TContentIndex::TFound TContentIndex::Find(uint64_t hash) const noexcept {
    if (iSlots.empty()) return {};
    const uint64_t key = Key(hash);
    const TSlot& slot = iSlots[Position(key)];
    if (slot.hash != key) return {};
    return {true, slot.id};
}

void TContentIndex::SetKnown(uint64_t hash, uint64_t id) noexcept {
    if (iSlots.empty()) return;
    const uint64_t key = Key(hash);
    TSlot& slot = iSlots[Position(key)];
    if (slot.hash == key && slot.id == 0) slot.id = id;
}

void TContentIndex::Clear() noexcept {
    std::vector<TSlot>().swap(iSlots);
    iMore.clear();
    iUsed = 0;
    iSize = 0;
}

}  // namespace OrvalisCore
