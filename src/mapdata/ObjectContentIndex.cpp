#include "mapdata/ObjectContentIndex.h"

#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

// Folds values into 64 bits one at a time; the result is mixed once more at the end, so
// that its low bits, which choose the slot, depend on every value.
class TContentHasher {
public:
    void Add(uint64_t value) { iState = (std::rotl(iState, 26) ^ value) * 0x9E3779B97F4A7C15u; }
    void Add(std::u16string_view text) {
        Add(uint64_t(text.size()));
        Add(uint64_t(std::hash<std::u16string_view>()(text)));
    }
    void Add(int32_t x, int32_t y, int32_t type) {
        Add(uint64_t(uint32_t(x)) << 32 | uint32_t(y));
        if (type != PointType::OnCurve) Add(uint64_t(1) << 63 | uint32_t(type));
    }
    uint64_t Finish() const {
        uint64_t h = iState;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9u;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBu;
        return h ^ (h >> 31);
    }

private:
    uint64_t iState = 0x243F6A8885A308D3u;
};

bool SameRaster(const MapObject& a, const MapObject& b) {
    const Bitmap* x = a.Bitmap();
    const Bitmap* y = b.Bitmap();
    if (!x || !y) return x == y;
    if (x->Type() != y->Type() || x->Width() != y->Width() || x->Height() != y->Height()) return false;
    const std::shared_ptr<const Palette>& p = x->GetPalette();
    const std::shared_ptr<const Palette>& q = y->GetPalette();
    if (p != q && (!p || !q || *p != *q)) return false;
    const size_t rowLength = size_t((uint64_t(x->Width()) * x->BitsPerPixel() + 7) / 8);
    for (uint32_t row = 0; row < x->Height() && rowLength; ++row)
        if (std::memcmp(x->Row(row), y->Row(row), rowLength) != 0) return false;
    const TAffineTransform* s = a.BitmapTransform();
    const TAffineTransform* t = b.BitmapTransform();
    if (!s || !t) return s == t;
    return s->a == t->a && s->b == t->b && s->c == t->c && s->d == t->d && s->tx == t->tx && s->ty == t->ty;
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
    if (const Bitmap* raster = object.Bitmap()) hasher.Add(uint64_t(raster->Width()) << 32 | raster->Height());
    const uint64_t hash = hasher.Finish();
    return hash ? hash : 1;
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
